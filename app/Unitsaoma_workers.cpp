// The window's side of its workers: the set they run in, the hooks the listings report through,
// and what the gallery page task reports back.
#include "app/Unitsaoma.h"

#include "app/widgets/fitlabel.h"
#include "listing/resultmodel.h"
#include "listing/rowordering.h"

#include <QAction>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

void Tfrmsaoma::stopWorkers()
{
    m_closing = true;
    m_ordering->stop();
    // A worker stuck in a long read is left behind; main() then ends the process at once.
    m_workers.stopAll();
}

bool Tfrmsaoma::hasRunningWorkers() const
{
    return m_workers.anyRunning();
}

void Tfrmsaoma::trackWorker(Worker* worker)
{
    m_workers.start(worker);
}

void Tfrmsaoma::holdButton(ListingButton button, bool release)
{
    int& holds = button == ListingButton::Search ? m_searchHolds : m_todayHolds;
    holds = std::max(0, holds + (release ? -1 : 1));
    (button == ListingButton::Search ? btnall : btn4)->setEnabled(holds == 0);
}

void Tfrmsaoma::setProgress(int position, int maximum)
{
    m_progressMaximum = maximum;
    m_progressPosition = std::clamp(position, 0, std::max(0, maximum));
    // A 0..0 range would show a busy animation; the bar is meant to look empty then.
    if (m_progressMaximum <= 0) {
        pb1->setRange(0, 1);
        pb1->setValue(0);
    } else {
        pb1->setRange(0, m_progressMaximum);
        pb1->setValue(m_progressPosition);
    }
}

void Tfrmsaoma::setTotal(int total)
{
    lblall->setFittedText(QString::number(total));
}

ListingHooks Tfrmsaoma::listingHooks()
{
    ListingHooks hooks;
    hooks.clearRows = [this] { clearList(); };
    hooks.setButtonEnabled = [this](ListingButton button, bool enabled) {
        holdButton(button, enabled);
    };
    hooks.startProgress = [this](int maximum, int position) { setProgress(position, maximum); };
    hooks.fillProgress = [this] { setProgress(m_progressMaximum, m_progressMaximum); };
    hooks.setRecords = [this](std::shared_ptr<const ListingRecords> records) {
        rows->setRecords(std::move(records));
    };
    hooks.showRows = [this](int count, bool stepProgress) {
        const int before = rows->shownCount();
        rows->showUpTo(count);
        setTotal(rows->rowCount());
        if (stepProgress)
            setProgress(m_progressPosition + rows->shownCount() - before, m_progressMaximum);
    };
    hooks.notice = [this](const QString& caption, const QString& text) {
        ShowNotice(caption, text);
    };
    hooks.error = [this](const QString& text) { ShowError(text); };
    return hooks;
}

void Tfrmsaoma::clearList()
{
    m_ordering->drop();
    rows->clear();
    setTotal(0);
    lvweixin->horizontalHeader()->setSortIndicatorShown(false); // new rows come unsorted
}

void Tfrmsaoma::recordsUnreadable(const QString& message)
{
    // The listed rows are no longer in the file as they were: they go, with a listing still
    // adding to them, and the error says why.
    if (m_closing)
        return;
    if (m_listing)
        m_listing->supersede();
    clearList();
    ShowError(message);
}

void Tfrmsaoma::startListing(ListingWorker* worker)
{
    // Quick clicks never mix two listings: the newer one takes over.
    if (m_listing)
        m_listing->supersede();
    m_listing = worker;
    trackWorker(worker);
}

void Tfrmsaoma::galleryWritten(const std::expected<void, QString>& written, const QString& file)
{
    if (m_closing)
        return;
    m_writingGallery = false;
    N7->setEnabled(true);
    if (!written) {
        ShowError(written.error());
        return;
    }
    if (!file.isEmpty())
        openOnDesktop(file);
}
