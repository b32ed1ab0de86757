// The window: start-up, showing and closing, and the handlers of its controls.
#include "app/Unitsaoma.h"

#include "app/Unitsaoma_texts.h"
#include "app/desktop/uiport.h"
#include "app/settings.h"
#include "base/backgroundtask.h"
#include "base/categoryfile.h"
#include "base/gbktext.h"
#include "base/uicall.h"
#include "download/Unitdown.h"
#include "download/folders.h"
#include "export/gallerypage.h"
#include "export/tablefile.h"
#include "listing/resultmodel.h"
#include "listing/rowordering.h"
#include "preview/previewpage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// Set by the window's constructor and cleared by its destructor; the free ShowNotice goes through
// it to reach the window.
Tfrmsaoma* frmsaoma = nullptr;
// The application title: the product name until a notice names another. UI thread only.
QString applicationTitleText;
// The stop flag handed to runOnUi by a caller that nothing interrupts: being const, it stays false
// for the life of the program.
const std::atomic_bool kNeverStop = false;

// Used by btnallClick for an empty keyword only; a search with a keyword starts without a box.
const QString kSearchWaitText = QStringLiteral(
    "正在拉取【青柚云图】三天内所有数据，等待时间稍长点，耐心等待，勿进行其他操作！");
const QString kTodayWaitText = QStringLiteral("正在读取今日所有，略等！");

} // namespace

void ShowNotice(const QString& caption, const QString& text)
{
    // Callable from any thread: the box always opens on the UI thread, and the caller waits.
    if (frmsaoma)
        runOnUi(
            frmsaoma, [&] { frmsaoma->ShowNotice(caption, text); }, kNeverStop);
}

QString ApplicationTitle()
{
    // The fallback covers a call made before the constructor has set the title, and a notice whose
    // caption was empty, since the member ShowNotice stores the caption as it comes.
    return applicationTitleText.isEmpty() ? kProductName : applicationTitleText;
}

Tfrmsaoma::Tfrmsaoma(UiPort& port, QWidget* parent) : QMainWindow(parent), m_port(port)
{
    // The order matters: FormCreate loads a page into embdwb1, fills lstfenlei and reads the width
    // of wb2, so buildLayout must have created them. The database is not touched here; FormShow
    // opens it.
    frmsaoma = this;
    applicationTitleText = kProductName;
    buildLayout();
    FormCreate();
}

Tfrmsaoma::~Tfrmsaoma()
{
    // stopWorkers gives up after its time limit, so the wait without a limit must follow before
    // the members go.
    stopWorkers();
    // The workers use the connection, the query and the lock that die with the window.
    m_workers.waitAll();
    // Another window may have registered itself since; only this window's own registration is
    // withdrawn.
    if (frmsaoma == this)
        frmsaoma = nullptr;
}

void Tfrmsaoma::connectHandlers()
{
    // Called once, from buildLayout, after every control and menu item exists. A second call would
    // connect each signal again and run each handler twice per event.
    connect(N5, &QAction::triggered, this, &Tfrmsaoma::N5Click);
    connect(btnall, &QPushButton::clicked, this, &Tfrmsaoma::btnallClick);
    connect(edtci, &QLineEdit::returnPressed, this, &Tfrmsaoma::btnallClick);
    connect(btn4, &QPushButton::clicked, this, &Tfrmsaoma::btn4Click);
    connect(lstfenlei, &QListWidget::itemClicked, this, &Tfrmsaoma::lstfenleiClick);
    connect(lstfenlei, &CategoryList::pickedByKeyboard, this, &Tfrmsaoma::lstfenleiClick);
    connect(lvweixin, &QAbstractItemView::clicked, this, &Tfrmsaoma::lvweixinClick);
    connect(lvweixin, &ResultView::rowReachedByKeyboard, this, &Tfrmsaoma::lvweixinClick);
    connect(lvweixin->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tfrmsaoma::lvweixinColumnClick);
    // An item view reports this position relative to its viewport, not to the whole widget, so the
    // viewport does the mapping; otherwise the menu would open off by the header's height.
    connect(lvweixin, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pm1->popup(lvweixin->viewport()->mapToGlobal(at)); });
    connect(N6, &QAction::triggered, this, &Tfrmsaoma::N6Click);
    connect(N7, &QAction::triggered, this, &Tfrmsaoma::N7Click);
    connect(N8, &QAction::triggered, this, &Tfrmsaoma::N8Click);
    connect(N9, &QAction::triggered, this, &Tfrmsaoma::N9Click);
    connect(btndown, &QPushButton::clicked, this, &Tfrmsaoma::btndownClick);
    connect(btnopen, &QPushButton::clicked, this, &Tfrmsaoma::btnopenClick);
}

bool Tfrmsaoma::focusNextPrevChild(bool next)
{
    // The browser panes hold focusable widgets of their own; the walk keeps to the controls,
    // round the window, passing over the disabled ones.
    const QList<QWidget*> stops = tabStops();
    const qsizetype count = stops.size();
    qsizetype at = stops.indexOf(QApplication::focusWidget());
    // When the focus is on none of the stops, the start is chosen so that the first step lands on
    // an end. With 7 stops, forwards starts at 6 and reaches (6 + 1) % 7 = 0; backwards starts at
    // 0 and reaches (0 + 6) % 7 = 6.
    if (at < 0)
        at = next ? count - 1 : 0;
    for (qsizetype step = 1; step <= count; ++step) {
        // Going back adds count - step rather than subtracting step, because % of a negative
        // number is negative in C++. From stop 2 of 7, the first step back gives (2 + 6) % 7 = 1.
        // The last step returns to the starting stop, so a lone enabled control keeps the focus.
        QWidget* candidate = stops[(at + (next ? step : count - step)) % count];
        if (candidate->isEnabled() && candidate->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QMainWindow::focusNextPrevChild(next);
}

QString Tfrmsaoma::pathInWorkDir(const QString& relative) const
{
    // Plain concatenation: relative must begin with a slash, as in "/Files". The current directory
    // is read afresh on each call.
    return QDir::currentPath() + relative;
}

void Tfrmsaoma::ShowNotice(const QString& caption, const QString& text)
{
    // Stored first, because ApplicationTitle() on the next line must already return the new
    // caption. ShowError reads the title but leaves it unchanged.
    applicationTitleText = caption;
    m_port.message(this, ApplicationTitle(), text);
}

void Tfrmsaoma::ShowError(const QString& text)
{
    m_port.error(this, ApplicationTitle(), text);
}

void Tfrmsaoma::FormCreate()
{
    m_port.navigate(embdwb1, QUrl(QString::fromUtf8(AnnouncementUrl)));
    // Each failure is told and the rest of start-up still runs.
    if (auto made = EnsureDir(pathInWorkDir(QStringLiteral("/Files"))); !made)
        ShowError(made.error());
    const QString listFile = pathInWorkDir(QStringLiteral("/data/list.txt"));
    // A file that is read with some lines skipped still fills the list with the categories that
    // were good; the skipped lines are reported besides.
    if (auto read = base::readCategoryFile(listFile)) {
        lstfenlei->addItems(read->categories);
        if (!read->skippedLines.isEmpty())
            ShowError(base::skippedLinesText(listFile, read->skippedLines));
    } else {
        ShowError(read.error());
    }
    // No layout has run yet, so this relies on the fixed width buildPreviewPanel gave the pane. A
    // pane 226 wide gives "224"; lvweixinClick passes this text on to the preview page.
    lblkuan->setText(QString::number(wb2->width() - 2));
}

void Tfrmsaoma::showEvent(QShowEvent* event)
{
    // A window first shown maximized or full screen keeps that geometry, and m_placed stays false,
    // so a later show at normal size can still place it.
    if (!m_placed && !isMaximized() && !isFullScreen()) {
        m_placed = true;
        placeOnScreen(false);
        // Once framed, placed again with the real frame, unless the user has moved it meanwhile.
        QTimer::singleShot(300, this, [this] {
            if (!isMaximized() && !isFullScreen() && geometry() == m_placedAt)
                placeOnScreen(true);
            // Set even when the second placing was skipped, since either way the window no longer
            // moves by itself.
            m_placementSettled = true;
        });
    }
    QMainWindow::showEvent(event);
    if (!m_shown) {
        // Set before the call: FormShow may open an error box, whose event loop could deliver
        // another show event.
        m_shown = true;
        FormShow();
    }
}

void Tfrmsaoma::FormShow()
{
    std::expected<void, QString> opened;
    {
        // The same lock goes to each listing together with qry1, which runs on this connection.
        std::lock_guard lock(m_storeLock);
        con1.setConnectionString(
            store::connectionStringFor(pathInWorkDir(QStringLiteral("/data/data.mdb"))));
        opened = con1.open();
    }
    // Shown without the lock: the box runs events a listing may be waiting for.
    if (!opened)
        ShowError(opened.error());
}

bool Tfrmsaoma::FormCloseQuery()
{
    return m_port.askYesNo(this, QStringLiteral("执行确认"), QStringLiteral("您要关闭吗？"));
}

void Tfrmsaoma::closeEvent(QCloseEvent* event)
{
    if (!m_closing && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Set before the wait in stopWorkers. From here on a further close event asks no question, and
    // the failure callback in openOnDesktop opens no box.
    m_closing = true;
    stopWorkers();
    event->accept();
}

void Tfrmsaoma::btnallClick()
{
    // The listing starts before the modal box below, so it need not wait for the user to close it.
    // The keyword is read here, on the UI thread, and handed over as text.
    startListing(new chaxun(this, listingHooks(), {qry1, m_storeLock}, edtci->text()));
    if (edtci->text().isEmpty())
        ShowNotice(kNoticeCaption, kSearchWaitText);
}

void Tfrmsaoma::btn4Click()
{
    const QString today = m_port.now().date().toString(QStringLiteral("yyyy-MM-dd"));
    startListing(new jinri(this, listingHooks(), {qry1, m_storeLock}, today));
    ShowNotice(kNoticeCaption, kTodayWaitText);
}

void Tfrmsaoma::lstfenleiClick()
{
    const QListWidgetItem* item = lstfenlei->currentItem();
    // An item can be current without being selected, for instance after its selection was cleared;
    // that starts no listing.
    if (!item || !item->isSelected())
        return;
    startListing(new fenlei(this, listingHooks(), {qry1, m_storeLock}, item->text()));
    // N7Click and N9Click take their file names from this label.
    lblfenlei->setText(item->text());
}

void Tfrmsaoma::lvweixinClick()
{
    const QModelIndexList selected = lvweixin->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const int position = selected.first().row();
    if (position >= rows->rowCount())
        return;
    // Column 0 is the row number "Num", so the record's fields are shifted by one in the model.
    const QString address = rows->text(position, 1 + ResultRow::ImageUrl);
    if (!rows->damage().isEmpty())
        return; // the list reports it
    // Splitting at line ends undoes the join with which buildLayout stored the template.
    const QStringList page =
        buildPreviewPage(mmo1->toPlainText().split(QLatin1Char('\n')), address, lblkuan->text());
    const QString file = pathInWorkDir(QStringLiteral("/data/yulan.html"));
    // When the page cannot be written, the pane is not sent to it and keeps what it showed.
    if (auto written = base::writeGbkLines(file, page); !written) {
        ShowError(written.error());
        return;
    }
    m_port.navigate(wb2, QUrl::fromLocalFile(file));
    pnl11Caption->hide();
}

void Tfrmsaoma::lvweixinColumnClick(int column)
{
    SortColumn = column;
    // From its initial 0 the direction becomes 1, then alternates between -1 and 1. It is shared
    // by all columns: a first click on column 2 sorts with 1, and a click on column 5 after it
    // sorts with -1.
    SortDirection = SortDirection == 1 ? -1 : 1;
    m_ordering->sort(SortColumn, SortDirection);
}

void Tfrmsaoma::N6Click()
{
    m_ordering->keepPublishedOn(m_port.now().date().toString(QStringLiteral("yyyy-MM-dd")));
}

void Tfrmsaoma::N7Click()
{
    // One page at a time; the command is disabled until it is written.
    if (!N7->isEnabled())
        return;
    // Taken on the UI thread before the task exists; the shared pointer keeps it alive after this
    // handler returns.
    auto listed = std::make_shared<RowsSnapshot>(rows->snapshot(false));
    const QString category = lblfenlei->text();
    const QString file = pathInWorkDir(QStringLiteral("/Files/") + galleryFileName(category));
    BackgroundTask* task = galleryPageTask(std::move(listed), category, file);
    N7->setEnabled(false);
    trackWorker(task);
}

void Tfrmsaoma::N8Click()
{
    QStringList links;
    // Rows without a code are passed over and repeated codes are kept, so the count in the notice
    // is the number of lines copied, not of rows.
    for (int position = 0; position < rows->rowCount(); ++position) {
        if (const QString code = rows->decodedText(position); !code.isEmpty())
            links.append(code);
    }
    // Nothing to copy leaves whatever the user had on the clipboard.
    if (links.isEmpty()) {
        ShowNotice(kNoticeCaption, QStringLiteral("列表中没有可复制的入群链接"));
        return;
    }
    QGuiApplication::clipboard()->setText(links.join(QLatin1Char('\n')));
    ShowNotice(kNoticeCaption, QStringLiteral("已复制 %1 个入群链接").arg(links.size()));
}

void Tfrmsaoma::N9Click()
{
    // One table at a time, as with the gallery page. The codes are the list's own, taken now;
    // the record texts are read on the task's thread.
    if (!N9->isEnabled())
        return;
    auto listed = std::make_shared<RowsSnapshot>(rows->snapshot(true));
    auto codes = std::make_shared<RowCodes>();
    codes->reserve(size_t(listed->count));
    // A row without a code still gets its entry, so that index n in codes and position n in listed
    // mean the same row.
    for (int position = 0; position < listed->count; ++position)
        codes->emplace_back(rows->decodedText(position), rows->firstSaved(position));
    const QString file =
        pathInWorkDir(QStringLiteral("/Files/") + tableFileName(lblfenlei->text()));
    BackgroundTask* task = tableFileTask(std::move(listed), std::move(codes), file);
    N9->setEnabled(false);
    trackWorker(task);
}

void Tfrmsaoma::btndownClick()
{
    trackWorker(new down(this, downloadHooks(), pathInWorkDir(QStringLiteral("/Files"))));
    btndown->setEnabled(false);
}

void Tfrmsaoma::btnopenClick()
{
    openOnDesktop(pathInWorkDir(QStringLiteral("/Files")));
}

void Tfrmsaoma::openOnDesktop(const QString& path)
{
    // The callback may run after the window is gone. The QPointer is null by then, and path is
    // captured by value.
    m_port.open(path, [window = QPointer<Tfrmsaoma>(this), path] {
        if (window && !window->m_closing)
            window->ShowError(QStringLiteral("无法打开：") + QDir::toNativeSeparators(path));
    });
}

void Tfrmsaoma::N5Click()
{
    DeleteLeftovers left;
    std::expected<void, QString> remade;
    // On Cancel, left and remade keep their initial values, so neither error box below opens.
    if (m_port.askOkCancel(this, QStringLiteral("警告"),
                           QStringLiteral("真的确认清除本地数据吗?"))) {
        const QString root = pathInWorkDir(QStringLiteral("/Files"));
        DeleteDir(root, &left);
        remade = EnsureDir(root);
    }
    setTotal(0);
    // Dropped before the rows are cleared, so that a sort or filter still under way does not meet
    // an emptied list.
    m_ordering->drop();
    rows->clear();
    // What was deleted stays deleted; the user learns what was not, instead of finding it later.
    if (left.count > 0)
        ShowError(
            QStringLiteral("有 %1 个文件无法删除，第一个：%2").arg(left.count).arg(left.first));
    if (!remade)
        ShowError(remade.error());
}
