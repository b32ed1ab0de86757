// The window's side of its workers: the set they run in, the hooks the listings report through,
// and what the gallery page task reports back.
#include "app/Unitsaoma.h"

#include "app/settings.h"
#include "app/widgets/fitlabel.h"
#include "base/backgroundtask.h"
#include "base/uicall.h"
#include "download/Unitdown.h"
#include "export/gallerypage.h"
#include "export/tablefile.h"
#include "listing/resultmodel.h"
#include "listing/rowordering.h"

#include <QAction>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <optional>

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

void Tfrmsaoma::connectOrdering()
{
    m_ordering = new RowOrdering(
        *rows, [this](BackgroundTask* task) { trackWorker(task); }, this);
    connect(m_ordering, &RowOrdering::sorted, this, [this](int column, int direction) {
        lvweixin->horizontalHeader()->setSortIndicatorShown(true);
        lvweixin->horizontalHeader()->setSortIndicator(
            column, direction == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(m_ordering, &RowOrdering::filtered, this, [this] { setTotal(rows->rowCount()); });
    connect(m_ordering, &RowOrdering::failed, this, &Tfrmsaoma::recordsUnreadable);
    connect(rows, &ResultModel::recordsDamaged, this, &Tfrmsaoma::recordsUnreadable);
    // The list stays usable meanwhile; the cursor tells that a new order is on its way.
    connect(m_ordering, &RowOrdering::busyChanged, this, [this](bool busy) {
        if (busy)
            lvweixin->viewport()->setCursor(Qt::BusyCursor);
        else
            lvweixin->viewport()->unsetCursor();
    });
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

DownloadHooks Tfrmsaoma::downloadHooks()
{
    DownloadHooks hooks;
    hooks.rowCount = [this] { return rows->rowCount(); };
    hooks.imageAddress = [this](int position) -> std::optional<QString> {
        if (position < 0 || position >= rows->rowCount())
            return std::nullopt;
        QString address = rows->text(position, 1 + ResultRow::ImageUrl);
        // An address the changed file could not give ends the batch as a missing one does.
        if (!rows->damage().isEmpty())
            return std::nullopt;
        return address;
    };
    hooks.rowDetails = [this](int position) {
        return RowDetails{rows->text(position, 1 + ResultRow::Title),
                          rows->text(position, 1 + ResultRow::Category),
                          rows->text(position, 1 + ResultRow::Published)};
    };
    hooks.setStatus = [this](int position, const RowMark& mark) {
        return rows->setStatus(position, mark.status, mark.code, mark.savedNote, mark.firstSaved);
    };
    hooks.setTotal = [this](int total) { setTotal(total); };
    hooks.setRemaining = [this](int remaining) {
        lblshengyu->setFittedText(QString::number(remaining));
    };
    // The batch measures itself; whatever listing or filter came before, it ends full.
    hooks.resetProgress = [this](int count) { setProgress(0, count); };
    hooks.stepProgress = [this] { setProgress(m_progressPosition + 1, m_progressMaximum); };
    hooks.notice = [this](const QString& caption, const QString& text) {
        ShowNotice(caption, text);
    };
    hooks.openFolder = [this](const QString& folder) { openOnDesktop(folder); };
    hooks.error = [this](const QString& text) { ShowError(text); };
    hooks.finished = [this] { btndown->setEnabled(true); };
    return hooks;
}

BackgroundTask* Tfrmsaoma::exportTask(QAction* item, std::shared_ptr<RowsSnapshot> listed,
                                      std::vector<int> columns, const QString& file,
                                      ListedWriter write)
{
    return new BackgroundTask([this, item, listed, columns = std::move(columns), file,
                               write = std::move(write)](const std::atomic_bool& stop) mutable {
        // Texts are read a block at a time; a file that changed under the list stops the
        // writer before it replaces an earlier file.
        std::atomic_bool halt = false;
        std::expected<void, QString> written;
        QString failure;
        {
            std::vector<std::unique_ptr<BlockTexts>> texts;
            for (const int column : columns)
                texts.push_back(std::make_unique<BlockTexts>(listed, column));
            const auto check = [&] {
                for (const auto& column : texts) {
                    if (column->failed())
                        halt = true;
                }
                if (stop)
                    halt = true;
            };
            written = write(texts, check, halt);
            for (const auto& column : texts) {
                if (failure.isEmpty())
                    failure = column->failure();
            }
        }
        listed.reset();
        if (stop)
            return;
        if (!failure.isEmpty()) {
            postToUi(this, [this, item, failure] {
                exportWritten(item, {}, QString()); // nothing to open
                recordsUnreadable(failure);
            });
            return;
        }
        postToUi(this, [this, item, written, file] { exportWritten(item, written, file); });
    });
}

BackgroundTask* Tfrmsaoma::galleryPageTask(std::shared_ptr<RowsSnapshot> listed,
                                           const QString& category, const QString& file)
{
    const QString host = QString::fromUtf8(ImageHost);
    const int count = listed->count;
    return exportTask(
        N7, std::move(listed), {1 + ResultRow::ImageUrl}, file,
        [file, category, host, count](const auto& texts, const auto& check, auto& halt) {
            return writeGalleryPage(
                file, category, count,
                [&](int position, QString& out) {
                    texts[0]->appendText(position, out);
                    check();
                },
                host, halt);
        });
}

BackgroundTask* Tfrmsaoma::tableFileTask(std::shared_ptr<RowsSnapshot> listed,
                                         std::shared_ptr<const RowCodes> codes, const QString& file)
{
    // The number and status are the list's own; the rest are read from the file.
    const std::vector<int> columns = {0,
                                      1 + ResultRow::Title,
                                      1 + ResultRow::Published,
                                      1 + ResultRow::Category,
                                      1 + ResultRow::City,
                                      1 + ResultRow::ImageUrl,
                                      1 + ResultRow::Status};
    const int count = listed->count;
    return exportTask(N9, std::move(listed), columns, file,
                      [file, codes, count](const auto& texts, const auto& check, auto& halt) {
                          return writeTableFile(
                              file, count,
                              [&](int position, QStringList& cells) {
                                  QString cell;
                                  for (const auto& column : texts) {
                                      cell.clear();
                                      column->appendText(position, cell);
                                      cells.append(cell);
                                  }
                                  cells << (*codes)[size_t(position)].first
                                        << (*codes)[size_t(position)].second;
                                  check();
                              },
                              halt);
                      });
}

void Tfrmsaoma::exportWritten(QAction* item, const std::expected<void, QString>& written,
                              const QString& file)
{
    if (m_closing)
        return;
    item->setEnabled(true);
    if (!written) {
        ShowError(written.error());
        return;
    }
    if (!file.isEmpty())
        openOnDesktop(file);
}
