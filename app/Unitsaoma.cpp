#include "app/Unitsaoma.h"

#include "app/categorylist.h"
#include "app/designrowlayout.h"
#include "app/elidedlabel.h"
#include "app/fitlabel.h"
#include "app/resultview.h"
#include "app/settings.h"
#include "app/uiport.h"
#include "app/windowfit.h"
#include "download/Unitdown.h"
#include "download/folders.h"
#include "export/gallerypage.h"
#include "base/backgroundtask.h"
#include "listing/resultmodel.h"
#include "listing/rowordering.h"
#include "listing/statements.h"
#include "base/uicall.h"
#include "preview/previewpage.h"
#include "base/gbktext.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

Tfrmsaoma* frmsaoma = nullptr;
// The application title: the product name until a notice names another. UI thread only.
QString applicationTitleText;
const std::atomic_bool kNeverStop = false;

const QString kProductName = QStringLiteral("群码");
const QString kCaption =
    kProductName + QStringLiteral(" - 微信红包福利群二维码采集器 - 好群一扫就进");
const QString kContactLine = QStringLiteral("群码助手 · 好群天天有");
const QString kPanelContact = QStringLiteral("群码 · 每日更新  合计：");
const QString kSearchWaitText = QStringLiteral(
    "正在拉取【青柚云图】三天内所有数据，等待时间稍长点，耐心等待，勿进行其他操作！");
const QString kTodayWaitText = QStringLiteral("正在读取今日所有，略等！");

// The client area at the design size.
constexpr int kDesignWidth = 1243;
constexpr int kDesignHeight = 757;
// The smallest the middle of the window gets: room for a few rows and the preview's picture.
constexpr int kListMinimumWidth = 240;
constexpr int kMiddleMinimumHeight = 200;
// A desktop title bar is seldom taller than this.
constexpr int kTitleBarGuess = 32;

QFont fontOf(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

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
    return applicationTitleText.isEmpty() ? kProductName : applicationTitleText;
}

Tfrmsaoma::Tfrmsaoma(UiPort& port, QWidget* parent) : QMainWindow(parent), m_port(port)
{
    frmsaoma = this;
    applicationTitleText = kProductName;
    buildLayout();
    FormCreate();
}

Tfrmsaoma::~Tfrmsaoma()
{
    stopWorkers();
    // The workers use the connection, the query and the lock that die with the window.
    m_workers.waitAll();
    if (frmsaoma == this)
        frmsaoma = nullptr;
}

void Tfrmsaoma::buildLayout()
{
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setFont(fontOf(QStringLiteral("Tahoma"), 15));

    N5 = menuBar()->addAction(QStringLiteral("【&清除缓存】"));
    connect(N5, &QAction::triggered, this, &Tfrmsaoma::N5Click);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    // Top strip: contact line and the announcement page.
    pnlnav = new QFrame(central);
    pnlnav->setObjectName(QStringLiteral("pnlnav"));
    pnlnav->setFixedHeight(49);
    auto* navLayout = new QHBoxLayout(pnlnav);
    navLayout->setContentsMargins(0, 0, 0, 0);
    auto* contact = new QLabel(kContactLine, pnlnav);
    contact->setObjectName(QStringLiteral("contact"));
    contact->setFixedWidth(377);
    contact->setAlignment(Qt::AlignCenter);
    contact->setFont(fontOf(QStringLiteral("Tahoma"), 17));
    navLayout->addWidget(contact);
    embdwb1 = m_port.createBrowser(pnlnav);
    embdwb1->setObjectName(QStringLiteral("embdwb1"));
    navLayout->addWidget(embdwb1, 1);
    outer->addWidget(pnlnav);

    buildParameterPanel(central);
    outer->addWidget(pnlcanshu);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);

    // Category panel.
    pnl4 = new QFrame(central);
    pnl4->setObjectName(QStringLiteral("pnl4"));
    pnl4->setFixedWidth(177);
    auto* catLayout = new QVBoxLayout(pnl4);
    catLayout->setContentsMargins(0, 0, 0, 0);
    catLayout->setSpacing(0);
    auto* catHeader = new QLabel(QStringLiteral("分类"), pnl4);
    catHeader->setObjectName(QStringLiteral("catHeader"));
    catHeader->setFixedHeight(34);
    catHeader->setAlignment(Qt::AlignCenter);
    catLayout->addWidget(catHeader);
    lstfenlei = new CategoryList(pnl4);
    lstfenlei->setObjectName(QStringLiteral("lstfenlei"));
    lstfenlei->setFrameShape(QFrame::NoFrame);
    lstfenlei->setUniformItemSizes(true);
    catLayout->addWidget(lstfenlei);
    middle->addWidget(pnl4);

    // Result list.
    rows = new ResultModel(this);
    lvweixin = new ResultView(central);
    lvweixin->setMinimumSize(kListMinimumWidth, kMiddleMinimumHeight);
    lvweixin->setObjectName(QStringLiteral("lvweixin"));
    lvweixin->setModel(rows);
    lvweixin->setShowGrid(true);
    lvweixin->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvweixin->setSelectionMode(QAbstractItemView::SingleSelection);
    lvweixin->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvweixin->setFont(fontOf(QStringLiteral("Arial"), 13));
    const int widths[ResultModel::ColumnCount] = {40, 240, 90, 90, 80, 60, 60, 80};
    for (int c = 0; c < ResultModel::ColumnCount; ++c)
        lvweixin->setColumnWidth(c, widths[c]);
    lvweixin->setContextMenuPolicy(Qt::CustomContextMenu);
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
    middle->addWidget(lvweixin, 1);

    pm1 = new QMenu(this);
    pm1->addAction(QStringLiteral("快捷方式"));
    pm1->addSeparator();
    N6 = pm1->addAction(QStringLiteral("只保留今天的数据"));
    pm1->addSeparator();
    N7 = pm1->addAction(QStringLiteral("生成网页格式（无法预览时可以用此）"));

    // Preview panel.
    pnl11 = new QFrame(central);
    pnl11->setObjectName(QStringLiteral("pnl11"));
    pnl11->setFixedWidth(286);
    auto* previewLayout = new QVBoxLayout(pnl11);
    previewLayout->setContentsMargins(2, 0, 2, 0);
    previewLayout->setSpacing(0);
    auto* previewHint = new QLabel(QStringLiteral("无法预览可以右键生成网页格式"), pnl11);
    previewHint->setFixedHeight(24);
    previewHint->setAlignment(Qt::AlignCenter);
    previewLayout->addWidget(previewHint);
    wb2 = m_port.createBrowser(pnl11);
    wb2->setObjectName(QStringLiteral("wb2"));
    wb2->setFixedWidth(282);
    // The panes show pages; the keyboard has nothing to do there.
    wb2->setFocusPolicy(Qt::NoFocus);
    embdwb1->setFocusPolicy(Qt::NoFocus);
    previewLayout->addWidget(wb2, 1);
    auto* widthStrip = new QWidget(pnl11);
    widthStrip->setFixedHeight(41);
    auto* widthLayout = new QHBoxLayout(widthStrip);
    widthLayout->setContentsMargins(0, 0, 0, 0);
    widthLayout->addStretch(1);
    auto* widthCaption = new QLabel(QStringLiteral("图片宽度："), widthStrip);
    widthCaption->setFixedWidth(145);
    widthCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    widthLayout->addWidget(widthCaption);
    lblkuan = new QLabel(QStringLiteral("lblkuan"), widthStrip);
    lblkuan->setObjectName(QStringLiteral("lblkuan"));
    widthLayout->addWidget(lblkuan);
    previewLayout->addWidget(widthStrip);
    middle->addWidget(pnl11);
    outer->addLayout(middle, 1);

    pb1 = new QProgressBar(central);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setFixedHeight(12);
    pb1->setTextVisible(false);
    outer->addWidget(pb1);
    setProgress(0, 0);

    // Status strip.
    pnl1 = new QFrame(central);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(31);
    auto* statusLayout = new QHBoxLayout(pnl1);
    statusLayout->setContentsMargins(10, 0, 10, 0);
    statusLayout->setSpacing(0);
    auto* categoryCaption = new QLabel(QStringLiteral("  操作分类："), pnl1);
    categoryCaption->setFixedWidth(85);
    statusLayout->addWidget(categoryCaption);
    lblfenlei = new QLabel(QStringLiteral("未选择"), pnl1);
    lblfenlei->setObjectName(QStringLiteral("lblfenlei"));
    statusLayout->addWidget(lblfenlei);
    statusLayout->addStretch(1);
    auto* versionCaption = new QLabel(QStringLiteral("    版本："), pnl1);
    versionCaption->setFixedWidth(64);
    statusLayout->addWidget(versionCaption);
    lblnum = new QLabel(QStringLiteral("10110"), pnl1);
    lblnum->setFont(fontOf(QStringLiteral("Arial"), 15));
    lblnum->setMinimumWidth(41);
    statusLayout->addWidget(lblnum);
    outer->addWidget(pnl1);

    // The preview page template lives in a hidden text, as the design keeps it.
    mmo1 = new QPlainTextEdit(this);
    mmo1->hide();
    mmo1->setPlainText(previewTemplate().join(QLatin1Char('\n')));

    connect(btnall, &QPushButton::clicked, this, &Tfrmsaoma::btnallClick);
    connect(edtci, &QLineEdit::returnPressed, this, &Tfrmsaoma::btnallClick);
    connect(btn4, &QPushButton::clicked, this, &Tfrmsaoma::btn4Click);
    connect(lstfenlei, &QListWidget::itemClicked, this, &Tfrmsaoma::lstfenleiClick);
    connect(lstfenlei, &CategoryList::pickedByKeyboard, this, &Tfrmsaoma::lstfenleiClick);
    connect(lvweixin, &QAbstractItemView::clicked, this, &Tfrmsaoma::lvweixinClick);
    connect(lvweixin, &ResultView::rowReachedByKeyboard, this, &Tfrmsaoma::lvweixinClick);
    connect(lvweixin->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Tfrmsaoma::lvweixinColumnClick);
    connect(lvweixin, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pm1->popup(lvweixin->viewport()->mapToGlobal(at)); });
    connect(N6, &QAction::triggered, this, &Tfrmsaoma::N6Click);
    connect(N7, &QAction::triggered, this, &Tfrmsaoma::N7Click);
    connect(btndown, &QPushButton::clicked, this, &Tfrmsaoma::btndownClick);
    connect(btnopen, &QPushButton::clicked, this, &Tfrmsaoma::btnopenClick);

    setStyleSheet(QStringLiteral(
        "QMainWindow, #central { background: white; }"
        "#pnlnav, #pnlcanshu { background: #f3f6fa; border-bottom: 1px solid #c9d3df; }"
        "#contact { color: red; }"
        "#pnl4 { background: white; border-right: 1px solid #c9d3df; }"
        "#catHeader { background: #87ceeb; color: #12324a; }"
        "#lstfenlei::item { height: 18px; }"
        "#lstfenlei::item:selected { background: #3d7fd6; color: white; }"
        "#pnl11 { background: #f3f6fa; border-left: 1px solid #c9d3df; }"
        "#pnl1 { background: white; border-top: 1px solid #c9d3df; }"
        "#lblfenlei { color: blue; }"
        "#lblall { color: green; }"
        "#lblshengyu { color: red; }"
        "QPushButton { background: #e8eef6; border: 1px solid #9fb3cc; border-radius: 3px; }"
        "QPushButton:hover { background: #d6e4f5; }"
        "QPushButton:focus { border: 2px solid #1a56b0; background: #d6e4f5; }"
        "QLineEdit:focus, #lstfenlei:focus, #lvweixin:focus { border: 1px solid #1a56b0; }"
        "QPushButton:disabled { color: #9a9a9a; background: #eeeeee; }"
        "QProgressBar { border: 0; background: #eeeeee; }"
        "QProgressBar::chunk { background: #3d7fd6; }"));

    resize(designSize());
    setAccessibleNames();
    chainTabOrder();
    edtci->setFocus(); // the keyword comes first
}

void Tfrmsaoma::buildParameterPanel(QWidget* central)
{
    // The controls keep their design places; on a narrow screen the gaps close first, then the
    // keyword box, the download button and the contact line before "合计：" narrow.
    pnlcanshu = new QFrame(central);
    pnlcanshu->setObjectName(QStringLiteral("pnlcanshu"));
    pnlcanshu->setFixedHeight(73);
    auto* row = new DesignRowLayout(kDesignWidth, 73, pnlcanshu);
    const auto addLabel = [&](const QString& text, int x, int y) {
        auto* label = new QLabel(text, pnlcanshu);
        row->addDesignWidget(label, QRect(x, y, 0, label->sizeHint().height()));
        return label;
    };
    addLabel(QStringLiteral("输入关键词："), 31, 25)
        ->setObjectName(QStringLiteral("keywordCaption"));
    edtci = new QLineEdit(QStringLiteral("包"), pnlcanshu);
    edtci->setFont(fontOf(QStringLiteral("Tahoma"), 17));
    row->addDesignWidget(edtci, QRect(127, 20, 263, 29), 120);
    btnall = new QPushButton(QStringLiteral("搜索"), pnlcanshu);
    row->addDesignWidget(btnall, QRect(398, 18, 75, 32));
    btn4 = new QPushButton(QStringLiteral("今日全部"), pnlcanshu);
    row->addDesignWidget(btn4, QRect(483, 18, 102, 32));
    // Narrowed, the contact line gives up its start and keeps "合计：" beside the total.
    auto* contact = new HeadElidedLabel(kPanelContact, pnlcanshu);
    contact->setObjectName(QStringLiteral("totalCaption"));
    row->addDesignWidget(contact,
                         QRect(597, 26, contact->sizeHint().width(), contact->sizeHint().height()),
                         contact->fontMetrics().horizontalAdvance(QStringLiteral("…合计：")) + 2);
    // The totals keep their places; their boxes end before what stands to their right.
    lblall = new FitLabel(QStringLiteral("0"), fontOf(QStringLiteral("Arial"), 18), pnlcanshu);
    lblall->setObjectName(QStringLiteral("lblall"));
    row->addDesignWidget(lblall, QRect(792, 24, 46, 22));
    addLabel(QStringLiteral("下载："), 842, 26)->setObjectName(QStringLiteral("remainingCaption"));
    lblshengyu = new FitLabel(QStringLiteral("0"), fontOf(QStringLiteral("Arial"), 18), pnlcanshu);
    lblshengyu->setObjectName(QStringLiteral("lblshengyu"));
    row->addDesignWidget(lblshengyu, QRect(892, 24, 59, 22));
    btndown = new QPushButton(QStringLiteral("下载"), pnlcanshu);
    btndown->setToolTip(QStringLiteral("下载右侧列表中的"));
    row->addDesignWidget(btndown, QRect(955, 18, 153, 32), 75);
    btnopen = new QPushButton(QStringLiteral("打开目录"), pnlcanshu);
    btnopen->setToolTip(QStringLiteral("文件下载后的目录"));
    row->addDesignWidget(btnopen, QRect(1111, 18, 105, 32));
}

void Tfrmsaoma::setAccessibleNames()
{
    edtci->setAccessibleName(QStringLiteral("输入关键词"));
    btnall->setAccessibleName(QStringLiteral("搜索"));
    btn4->setAccessibleName(QStringLiteral("今日全部"));
    btndown->setAccessibleName(QStringLiteral("下载"));
    btnopen->setAccessibleName(QStringLiteral("打开目录"));
    lstfenlei->setAccessibleName(QStringLiteral("分类"));
    lvweixin->setAccessibleName(QStringLiteral("结果列表"));
    lblall->setAccessibleName(QStringLiteral("合计"));
    lblshengyu->setAccessibleName(QStringLiteral("下载"));
    lblshengyu->setAccessibleDescription(QStringLiteral("剩余下载数"));
    pb1->setAccessibleName(QStringLiteral("进度"));
    wb2->setAccessibleName(QStringLiteral("二维码预览"));
    embdwb1->setAccessibleName(QStringLiteral("公告"));
    lblfenlei->setAccessibleName(QStringLiteral("操作分类"));
    lblkuan->setAccessibleName(QStringLiteral("图片宽度"));
}

QList<QWidget*> Tfrmsaoma::tabStops() const
{
    return {edtci, btnall, btn4, btndown, btnopen, lstfenlei, lvweixin};
}

void Tfrmsaoma::chainTabOrder()
{
    const QList<QWidget*> stops = tabStops();
    for (qsizetype i = 0; i + 1 < stops.size(); ++i)
        QWidget::setTabOrder(stops[i], stops[i + 1]);
}

bool Tfrmsaoma::focusNextPrevChild(bool next)
{
    // The browser panes hold focusable widgets of their own; the walk keeps to the controls,
    // round the window, passing over the disabled ones.
    const QList<QWidget*> stops = tabStops();
    const qsizetype count = stops.size();
    qsizetype at = stops.indexOf(QApplication::focusWidget());
    if (at < 0)
        at = next ? count - 1 : 0;
    for (qsizetype step = 1; step <= count; ++step) {
        QWidget* candidate = stops[(at + (next ? step : count - step)) % count];
        if (candidate->isEnabled() && candidate->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QMainWindow::focusNextPrevChild(next);
}

QSize Tfrmsaoma::designSize()
{
    return {kDesignWidth, kDesignHeight};
}

void Tfrmsaoma::placeOnScreen(bool frameKnown)
{
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // Before the window manager has framed the window its frame is unknown; a title bar and a
    // thin border are assumed, and the window is placed again once the real frame is known
    // (none at all where no window manager runs).
    QMargins frame(frameGeometry().left() - geometry().left(),
                   geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(),
                   frameGeometry().bottom() - geometry().bottom());
    if (frame.isNull() && !frameKnown) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        const int titleBar = std::max(
            kTitleBarGuess, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
        frame = QMargins(border, titleBar + border, border, border);
    }
    const QSize minimum = minimumSizeHint().expandedTo(minimumSize());
    const QRect wanted = startGeometry(designSize(), minimum, screen->availableGeometry(), frame);
    setGeometry(wanted);
    m_placedAt = wanted;
}

QString Tfrmsaoma::pathInWorkDir(const QString& relative) const
{
    return QDir::currentPath() + relative;
}

void Tfrmsaoma::ShowNotice(const QString& caption, const QString& text)
{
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
    EnsureDir(pathInWorkDir(QStringLiteral("/Files")));
    if (auto categories = base::readCategoryFile(pathInWorkDir(QStringLiteral("/data/list.txt"))))
        lstfenlei->addItems(*categories);
    else
        ShowError(categories.error()); // the rest of start-up still runs
    lblkuan->setText(QString::number(wb2->width() - 2));
}

void Tfrmsaoma::showEvent(QShowEvent* event)
{
    if (!m_placed && !isMaximized() && !isFullScreen()) {
        m_placed = true;
        placeOnScreen(false);
        // Once framed, placed again with the real frame, unless the user has moved it meanwhile.
        QTimer::singleShot(300, this, [this] {
            if (!isMaximized() && !isFullScreen() && geometry() == m_placedAt)
                placeOnScreen(true);
            m_placementSettled = true;
        });
    }
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tfrmsaoma::FormShow()
{
    std::expected<void, QString> opened;
    {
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
    m_closing = true;
    stopWorkers();
    event->accept();
}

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

void Tfrmsaoma::btnallClick()
{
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
    if (!item || !item->isSelected())
        return;
    startListing(new fenlei(this, listingHooks(), {qry1, m_storeLock}, item->text()));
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
    const QString address = rows->text(position, 1 + ResultRow::ImageUrl);
    if (!rows->damage().isEmpty())
        return; // the list reports it
    const QStringList page =
        buildPreviewPage(mmo1->toPlainText().split(QLatin1Char('\n')), address, lblkuan->text());
    const QString file = pathInWorkDir(QStringLiteral("/data/yulan.html"));
    if (auto written = base::writeGbkLines(file, page); !written) {
        ShowError(written.error());
        return;
    }
    m_port.navigate(wb2, QUrl::fromLocalFile(file));
}

void Tfrmsaoma::lvweixinColumnClick(int column)
{
    SortColumn = column;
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
    if (m_writingGallery)
        return;
    auto listed = std::make_shared<RowsSnapshot>(rows->snapshot(false));
    const QString category = lblfenlei->text();
    const QString file = pathInWorkDir(QStringLiteral("/Files/") + galleryFileName(category));
    const QString host = QString::fromUtf8(ImageHost);
    auto* task = new BackgroundTask(
        [this, listed, category, file, host](const std::atomic_bool& stop) mutable {
            // Addresses are read a block at a time; a file that changed under the list stops the
            // page before it replaces an earlier one.
            std::atomic_bool halt = false;
            std::expected<void, QString> written;
            {
                const BlockTexts addresses(listed, 1 + ResultRow::ImageUrl);
                written = writeGalleryPage(
                    file, category, listed->count,
                    [&](int position, QString& out) {
                        addresses.appendText(position, out);
                        if (stop || addresses.failed())
                            halt = true;
                    },
                    host, halt);
                if (const QString failure = addresses.failure(); !failure.isEmpty()) {
                    listed.reset();
                    if (!stop)
                        postToUi(this, [this, failure] {
                            galleryWritten({}, QString()); // nothing to open
                            recordsUnreadable(failure);
                        });
                    return;
                }
            }
            listed.reset();
            if (!stop)
                postToUi(this, [this, written, file] { galleryWritten(written, file); });
        });
    m_writingGallery = true;
    N7->setEnabled(false);
    trackWorker(task);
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

void Tfrmsaoma::btndownClick()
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
    hooks.setStatus = [this](int position, const QString& status, const QString& decodedText) {
        return rows->setStatus(position, status, decodedText);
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
    hooks.finished = [this] { btndown->setEnabled(true); };
    trackWorker(new down(this, std::move(hooks), pathInWorkDir(QStringLiteral("/Files"))));
    btndown->setEnabled(false);
}

void Tfrmsaoma::btnopenClick()
{
    openOnDesktop(pathInWorkDir(QStringLiteral("/Files")));
}

void Tfrmsaoma::openOnDesktop(const QString& path)
{
    m_port.open(path, [window = QPointer<Tfrmsaoma>(this), path] {
        if (window && !window->m_closing)
            window->ShowError(QStringLiteral("无法打开：") + QDir::toNativeSeparators(path));
    });
}

void Tfrmsaoma::N5Click()
{
    if (m_port.askOkCancel(this, QStringLiteral("警告"),
                           QStringLiteral("真的确认清除本地数据吗?"))) {
        const QString root = pathInWorkDir(QStringLiteral("/Files"));
        DeleteDir(root);
        EnsureDir(root);
    }
    setTotal(0);
    m_ordering->drop();
    rows->clear();
}
