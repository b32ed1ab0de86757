// The window's layout, style and tab order.
#include "app/Unitsaoma.h"

#include "app/Unitsaoma_texts.h"
#include "app/desktop/uiport.h"
#include "app/desktop/windowfit.h"
#include "app/widgets/designrowlayout.h"
#include "app/widgets/designunits.h"
#include "app/widgets/elidedlabel.h"
#include "app/widgets/valuelabelaccessible.h"
#include "listing/resultmodel.h"
#include "preview/previewpage.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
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
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kCaption =
    kProductName + QStringLiteral(" - 微信红包福利群二维码采集器 - 好群一扫就进");
const QString kContactLine = QStringLiteral("群码助手 · 好群天天有");
const QString kPanelContact = QStringLiteral("群码 · 每日更新  合计：");

// The client area below the menu bar as drawn (at 120 pixels per inch, see designunits.h).
constexpr int kDesignWidth = 1243;
constexpr int kDesignHeight = 757;
// The smallest the middle of the window gets: room for a few rows and the preview's picture.
constexpr int kListMinimumWidth = design(240);
// This and kListMinimumWidth are already scaled by design(), unlike kDesignWidth and
// kDesignHeight, which are in drawn units and are scaled where they are used. Scaling either
// minimum again would shrink or enlarge it twice.
constexpr int kMiddleMinimumHeight = design(200);
// A desktop title bar is seldom taller than this.
constexpr int kTitleBarGuess = 32;

// A font of the drawn character height.
QFont fontOf(const QString& family, int drawnPixels)
{
    QFont font(family);
    // A pixel size follows the same scaling as the controls' rectangles, so the text keeps its
    // proportion to its box; a point size would also depend on the screen's font resolution. Qt
    // accepts only sizes above 0.
    font.setPixelSize(design(drawnPixels));
    return font;
}

} // namespace

void Tfrmsaoma::buildLayout()
{
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // Set before any child is created: children inherit this font, and buildParameterPanel reads
    // the size hints of its labels as soon as it has made them.
    setFont(fontOf(QStringLiteral("Tahoma"), 15));

    buildMainMenu();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The window owns central from here on, and with it the controls built inside it.
    setCentralWidget(central);

    buildNavigationStrip(central);
    outer->addWidget(pnlnav);
    buildParameterPanel(central);
    outer->addWidget(pnlcanshu);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    buildCategoryPanel(central);
    middle->addWidget(pnl4);
    buildResultList(central);
    // Must follow buildResultList, which creates the list and its model, and come before any
    // handler can run: lvweixinColumnClick, N6Click and N5Click use m_ordering without a null
    // check.
    connectOrdering();
    // The stretch gives the list the width left between the two side panels, whose widths are
    // fixed.
    middle->addWidget(lvweixin, 1);
    buildResultMenu();
    buildPreviewPanel(central);
    middle->addWidget(pnl11);
    // The middle row alone has a stretch; the strips above and below it have fixed heights, so
    // extra window height goes to the list and the panels beside it.
    outer->addLayout(middle, 1);

    buildProgressBar(central);
    outer->addWidget(pb1);
    buildStatusStrip(central);
    outer->addWidget(pnl1);

    // The preview page template lives in a hidden text, as the design keeps it.
    mmo1 = new QPlainTextEdit(this);
    // It is a child of the window but in no layout, so it takes up no room. lvweixinClick reads
    // the template back from it for each preview.
    mmo1->hide();
    mmo1->setPlainText(previewTemplate().join(QLatin1Char('\n')));

    // Runs after all the builders, because connect needs the sender objects to exist.
    connectHandlers();
    applyStyle();

    // designWindowSize asks the menu bar for its size hint, so the menu must already have its
    // item. This is only the starting size; showEvent fits the window to the screen.
    resize(designWindowSize());
    setAccessibleNames();
    chainTabOrder();
    edtci->setFocus(); // the keyword comes first
}

void Tfrmsaoma::buildMainMenu()
{
    // The ampersand marks the next character as the keyboard mnemonic and is not part of the text
    // shown.
    N5 = menuBar()->addAction(QStringLiteral("【&清除缓存】"));
}

void Tfrmsaoma::buildNavigationStrip(QWidget* central)
{
    // Top strip: contact line and the announcement page.
    pnlnav = new QFrame(central);
    pnlnav->setObjectName(QStringLiteral("pnlnav"));
    pnlnav->setFixedHeight(design(49));
    auto* navLayout = new QHBoxLayout(pnlnav);
    navLayout->setContentsMargins(0, 0, 0, 0);
    auto* contact = new QLabel(kContactLine, pnlnav);
    contact->setObjectName(QStringLiteral("contact"));
    contact->setFixedWidth(design(377));
    contact->setAlignment(Qt::AlignCenter);
    contact->setFont(fontOf(QStringLiteral("Tahoma"), 17));
    navLayout->addWidget(contact);
    // The pane comes from the port, which is also what FormCreate uses to load the announcement
    // into it; the window itself knows it only as a QWidget.
    embdwb1 = m_port.createBrowser(pnlnav);
    embdwb1->setObjectName(QStringLiteral("embdwb1"));
    // The pane shows a page; the keyboard has nothing to do there.
    embdwb1->setFocusPolicy(Qt::NoFocus);
    // The contact label has a fixed width, so the stretch hands the page the rest of the strip.
    navLayout->addWidget(embdwb1, 1);
}

void Tfrmsaoma::buildParameterPanel(QWidget* central)
{
    // The controls keep their design places; on a narrow screen the gaps close first, then the
    // keyword box, the download button and the contact line before "合计：" narrow.
    pnlcanshu = new QFrame(central);
    pnlcanshu->setObjectName(QStringLiteral("pnlcanshu"));
    pnlcanshu->setFixedHeight(design(73));
    auto* row = new DesignRowLayout(design(kDesignWidth), design(73), pnlcanshu);
    // Takes x and y in drawn units and scales them itself, while the height comes from the label's
    // size hint, already in real pixels. The label is returned so that the caller can give it an
    // object name.
    const auto addLabel = [&](const QString& text, int x, int y) {
        auto* label = new QLabel(text, pnlcanshu);
        row->addDesignWidget(label, QRect(design(x), design(y), 0, label->sizeHint().height()));
        return label;
    };
    addLabel(QStringLiteral("输入关键词："), 31, 25)
        ->setObjectName(QStringLiteral("keywordCaption"));
    edtci = new QLineEdit(QStringLiteral("包"), pnlcanshu);
    edtci->setFont(fontOf(QStringLiteral("Tahoma"), 17));
    // The last argument is the least width the control may be narrowed to: 120 drawn units here
    // against 263 at full width, and 75 against 153 for the download button. Controls added
    // without it keep their width.
    row->addDesignWidget(edtci, design(QRect(127, 20, 263, 29)), design(120));
    btnall = new QPushButton(QStringLiteral("搜索"), pnlcanshu);
    row->addDesignWidget(btnall, design(QRect(398, 18, 75, 32)));
    btn4 = new QPushButton(QStringLiteral("今日全部"), pnlcanshu);
    row->addDesignWidget(btn4, design(QRect(483, 18, 102, 32)));
    // Narrowed, the contact line gives up its start and keeps "合计：" beside the total.
    auto* contact = new HeadElidedLabel(kPanelContact, pnlcanshu);
    contact->setObjectName(QStringLiteral("totalCaption"));
    // The size hints and the text advance are measured in real pixels, so only x and y go through
    // design(). The least width is what the ellipsis and "合计：" need, plus 2 pixels.
    row->addDesignWidget(
        contact,
        QRect(design(597), design(26), contact->sizeHint().width(), contact->sizeHint().height()),
        contact->fontMetrics().horizontalAdvance(QStringLiteral("…合计：")) + 2);
    // The totals keep their places; their boxes end before what stands to their right.
    lblall = new FitLabel(QStringLiteral("0"), fontOf(QStringLiteral("Arial"), 18), pnlcanshu);
    lblall->setObjectName(QStringLiteral("lblall"));
    // Drawn from 792 to 792 + 46 = 838, which leaves 4 units before the caption at 842. A wider
    // box would run into it.
    row->addDesignWidget(lblall, design(QRect(792, 24, 46, 22)));
    addLabel(QStringLiteral("下载："), 842, 26)->setObjectName(QStringLiteral("remainingCaption"));
    lblshengyu = new FitLabel(QStringLiteral("0"), fontOf(QStringLiteral("Arial"), 18), pnlcanshu);
    lblshengyu->setObjectName(QStringLiteral("lblshengyu"));
    // Ends at 892 + 59 = 951, again 4 units before its neighbour, the download button at 955.
    row->addDesignWidget(lblshengyu, design(QRect(892, 24, 59, 22)));
    btndown = new QPushButton(QStringLiteral("下载"), pnlcanshu);
    btndown->setToolTip(QStringLiteral("下载右侧列表中的"));
    row->addDesignWidget(btndown, design(QRect(955, 18, 153, 32)), design(75));
    btnopen = new QPushButton(QStringLiteral("打开目录"), pnlcanshu);
    btnopen->setToolTip(QStringLiteral("文件下载后的目录"));
    // The last control ends at 1111 + 105 = 1216 of the 1243 drawn units, leaving 27 at the right
    // edge.
    row->addDesignWidget(btnopen, design(QRect(1111, 18, 105, 32)));
}

void Tfrmsaoma::buildCategoryPanel(QWidget* central)
{
    pnl4 = new QFrame(central);
    pnl4->setObjectName(QStringLiteral("pnl4"));
    pnl4->setFixedWidth(design(177));
    auto* catLayout = new QVBoxLayout(pnl4);
    catLayout->setContentsMargins(0, 0, 0, 0);
    catLayout->setSpacing(0);
    auto* catHeader = new QLabel(QStringLiteral("分类"), pnl4);
    catHeader->setObjectName(QStringLiteral("catHeader"));
    catHeader->setFixedHeight(design(34));
    catHeader->setAlignment(Qt::AlignCenter);
    catLayout->addWidget(catHeader);
    // Created empty; FormCreate adds the categories once the whole layout stands.
    lstfenlei = new CategoryList(pnl4);
    lstfenlei->setObjectName(QStringLiteral("lstfenlei"));
    lstfenlei->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one item and use that size for the rest. It holds because the style
    // sheet gives the items one fixed height.
    lstfenlei->setUniformItemSizes(true);
    catLayout->addWidget(lstfenlei);
}

void Tfrmsaoma::buildResultList(QWidget* central)
{
    // Parented to the window, because a view does not take ownership of the model it is given.
    rows = new ResultModel(this);
    lvweixin = new ResultView(central);
    lvweixin->setMinimumSize(kListMinimumWidth, kMiddleMinimumHeight);
    lvweixin->setObjectName(QStringLiteral("lvweixin"));
    // Must come before the column widths, since the header has no sections until there is a model.
    // It also creates the selection model that lvweixinClick asks for the selected row.
    lvweixin->setModel(rows);
    lvweixin->setShowGrid(true);
    // lvweixinClick depends on this and the next setting: selectedRows() returns only rows
    // selected across all their columns, and single selection means there is at most one.
    lvweixin->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvweixin->setSelectionMode(QAbstractItemView::SingleSelection);
    lvweixin->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvweixin->setFont(fontOf(QStringLiteral("Arial"), 13));
    // One width per model column, in drawn units. They add up to 740, against the 780 that the
    // side panels leave at the design size (1243 - 177 - 286). A new column needs a width here
    // too: a missing initializer would count as 0.
    const int widths[ResultModel::ColumnCount] = {40, 240, 90, 90, 80, 60, 60, 80};
    for (int c = 0; c < ResultModel::ColumnCount; ++c)
        lvweixin->setColumnWidth(c, design(widths[c]));
    // Without this policy the view does not emit customContextMenuRequested, and the pop-up menu
    // would never open.
    lvweixin->setContextMenuPolicy(Qt::CustomContextMenu);
}

void Tfrmsaoma::buildResultMenu()
{
    // Only built here; connectHandlers attaches the handlers and opens the menu at the mouse
    // position. N7 and N9 are disabled while the file each of them writes is being made.
    pm1 = new QMenu(this);
    // The returned action is not kept, as nothing is connected to it; it only heads the menu.
    pm1->addAction(QStringLiteral("快捷方式"));
    pm1->addSeparator();
    N6 = pm1->addAction(QStringLiteral("只保留今天的数据"));
    pm1->addSeparator();
    N7 = pm1->addAction(QStringLiteral("生成网页格式（无法预览时可以用此）"));
    pm1->addSeparator();
    N8 = pm1->addAction(QStringLiteral("复制入群链接"));
    N9 = pm1->addAction(QStringLiteral("导出表格"));
}

void Tfrmsaoma::buildPreviewPanel(QWidget* central)
{
    pnl11 = new QFrame(central);
    pnl11->setObjectName(QStringLiteral("pnl11"));
    pnl11->setFixedWidth(design(286));
    auto* previewLayout = new QVBoxLayout(pnl11);
    previewLayout->setContentsMargins(design(2), 0, design(2), 0);
    previewLayout->setSpacing(0);
    auto* previewHint = new QLabel(QStringLiteral("无法预览可以右键生成网页格式"), pnl11);
    previewHint->setFixedHeight(design(24));
    previewHint->setAlignment(Qt::AlignCenter);
    previewLayout->addWidget(previewHint);
    wb2 = m_port.createBrowser(pnl11);
    wb2->setObjectName(QStringLiteral("wb2"));
    // The panel less its margins, as drawn (286 - 2 × 2); scaled, 282 would no longer fit.
    wb2->setFixedWidth(design(286) - 2 * design(2));
    // The pane shows a page; the keyboard has nothing to do there.
    wb2->setFocusPolicy(Qt::NoFocus);
    // The panel's caption stands where the preview will be, until the first row is previewed.
    auto* previewCell = new QGridLayout;
    previewCell->addWidget(wb2, 0, 0);
    pnl11Caption = new QLabel(QStringLiteral("点击右侧列表预览二维码"), pnl11);
    pnl11Caption->setObjectName(QStringLiteral("pnl11Caption"));
    pnl11Caption->setAlignment(Qt::AlignCenter);
    pnl11Caption->setWordWrap(true);
    // Both widgets share cell (0, 0), so they overlap. The caption was created after wb2 under the
    // same parent and therefore lies on top, and its white background from the style sheet covers
    // the pane until lvweixinClick hides it.
    previewCell->addWidget(pnl11Caption, 0, 0);
    previewLayout->addLayout(previewCell, 1);
    auto* widthStrip = new QWidget(pnl11);
    widthStrip->setFixedHeight(design(41));
    auto* widthLayout = new QHBoxLayout(widthStrip);
    widthLayout->setContentsMargins(0, 0, 0, 0);
    // Pushes the caption and the value to the right end of the strip.
    widthLayout->addStretch(1);
    auto* widthCaption = new QLabel(QStringLiteral("图片宽度："), widthStrip);
    widthCaption->setFixedWidth(design(145));
    widthCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    widthLayout->addWidget(widthCaption);
    // This text is only a placeholder: FormCreate replaces it with the number before the window is
    // shown.
    lblkuan = new QLabel(QStringLiteral("lblkuan"), widthStrip);
    lblkuan->setObjectName(QStringLiteral("lblkuan"));
    widthLayout->addWidget(lblkuan);
    previewLayout->addWidget(widthStrip);
}

void Tfrmsaoma::buildProgressBar(QWidget* central)
{
    pb1 = new QProgressBar(central);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setFixedHeight(design(12));
    pb1->setTextVisible(false);
    setProgress(0, 0);
}

void Tfrmsaoma::buildStatusStrip(QWidget* central)
{
    pnl1 = new QFrame(central);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(design(31));
    auto* statusLayout = new QHBoxLayout(pnl1);
    statusLayout->setContentsMargins(design(10), 0, design(10), 0);
    statusLayout->setSpacing(0);
    auto* categoryCaption = new QLabel(QStringLiteral("  操作分类："), pnl1);
    categoryCaption->setFixedWidth(design(85));
    statusLayout->addWidget(categoryCaption);
    // Until a category is clicked, N7Click and N9Click build their file names from this initial
    // text.
    lblfenlei = new QLabel(QStringLiteral("未选择"), pnl1);
    lblfenlei->setObjectName(QStringLiteral("lblfenlei"));
    statusLayout->addWidget(lblfenlei);
    // Takes the free width, keeping the category at the left edge and the version at the right.
    statusLayout->addStretch(1);
    auto* versionCaption = new QLabel(QStringLiteral("    版本："), pnl1);
    versionCaption->setFixedWidth(design(64));
    statusLayout->addWidget(versionCaption);
    lblnum = new QLabel(QStringLiteral("10110"), pnl1);
    lblnum->setFont(fontOf(QStringLiteral("Arial"), 15));
    lblnum->setMinimumWidth(design(41));
    statusLayout->addWidget(lblnum);
}

void Tfrmsaoma::applyStyle()
{
    // The # selectors match the object names given in the builders; renaming a control there
    // silently drops its rule here. The one placeholder, %1, receives the scaled item height,
    // while borders stay in plain pixels. Among rules of equal weight the later one wins, so the
    // order counts: a button both focused and under the mouse keeps the 2px focus border because
    // :focus follows :hover, and :disabled comes after both.
    setStyleSheet(
        QStringLiteral(
            "QMainWindow, #central { background: white; }"
            "#pnlnav, #pnlcanshu { background: #f3f6fa; border-bottom: 1px solid #c9d3df; }"
            "#contact { color: red; }"
            "#pnl4 { background: white; border-right: 1px solid #c9d3df; }"
            "#catHeader { background: #87ceeb; color: #12324a; }"
            "#lstfenlei::item { height: %1px; }"
            "#lstfenlei::item:selected { background: #3d7fd6; color: white; }"
            "#pnl11 { background: #f3f6fa; border-left: 1px solid #c9d3df; }"
            "#pnl1 { background: white; border-top: 1px solid #c9d3df; }"
            "#pnl11Caption { background: white; color: #555555; }"
            "#lblfenlei { color: blue; }"
            "#lblall { color: green; }"
            "#lblshengyu { color: red; }"
            "QPushButton { background: #e8eef6; border: 1px solid #9fb3cc; border-radius: 3px; }"
            "QPushButton:hover { background: #d6e4f5; }"
            "QPushButton:focus { border: 2px solid #1a56b0; background: #d6e4f5; }"
            "QLineEdit:focus, #lstfenlei:focus, #lvweixin:focus { border: 1px solid #1a56b0; }"
            "QPushButton:disabled { color: #9a9a9a; background: #eeeeee; }"
            "QProgressBar { border: 0; background: #eeeeee; }"
            "QProgressBar::chunk { background: #3d7fd6; }")
            .arg(design(18)));
}

void Tfrmsaoma::setAccessibleNames()
{
    // These names are for assistive tools such as screen readers and are independent of the object
    // names, which serve the style sheet. The labels must already stand beside their captions, so
    // this runs after the builders.
    edtci->setAccessibleName(QStringLiteral("输入关键词"));
    btnall->setAccessibleName(QStringLiteral("搜索"));
    btn4->setAccessibleName(QStringLiteral("今日全部"));
    btndown->setAccessibleName(QStringLiteral("下载"));
    btnopen->setAccessibleName(QStringLiteral("打开目录"));
    lstfenlei->setAccessibleName(QStringLiteral("分类"));
    lvweixin->setAccessibleName(QStringLiteral("结果列表"));
    // The values read as themselves, each labelled by the caption before it; "下载：" is also
    // the button's text, so the remaining count says what it counts.
    for (QLabel* value : std::initializer_list<QLabel*>{lblall, lblshengyu, lblfenlei, lblkuan})
        labelByCaptionBefore(value);
    lblshengyu->setAccessibleDescription(QStringLiteral("剩余下载数"));
    // The progress bar and the two browser panes have no caption on screen that could label them,
    // so they are named directly.
    pb1->setAccessibleName(QStringLiteral("进度"));
    wb2->setAccessibleName(QStringLiteral("二维码预览"));
    embdwb1->setAccessibleName(QStringLiteral("公告"));
}

QList<QWidget*> Tfrmsaoma::tabStops() const
{
    // The single source for the keyboard order: chainTabOrder gives it to Qt and
    // focusNextPrevChild walks it. A new control that should be reachable with Tab has to be added
    // here, at its place in the reading order. The pointers are null until the builders have run.
    return {edtci, btnall, btn4, btndown, btnopen, lstfenlei, lvweixin};
}

void Tfrmsaoma::chainTabOrder()
{
    const QList<QWidget*> stops = tabStops();
    // Links neighbours pairwise, so 7 stops take 6 calls. They must run from first to last,
    // because each call places its second widget right after its first. The bound i + 1 < size
    // also makes a list of one or none do nothing.
    for (qsizetype i = 0; i + 1 < stops.size(); ++i)
        QWidget::setTabOrder(stops[i], stops[i + 1]);
}

QSize Tfrmsaoma::designSize()
{
    // The one place where the drawn client size is converted to logical pixels; callers must not
    // scale the result again.
    return design(QSize(kDesignWidth, kDesignHeight));
}

QSize Tfrmsaoma::designWindowSize() const
{
    // The design's client area leaves the menu bar out; Qt's window holds it.
    return designSize() + QSize(0, menuBar()->sizeHint().height());
}

void Tfrmsaoma::placeOnScreen(bool frameKnown)
{
    const QScreen* screen = this->screen();
    // Without a screen the geometry and m_placedAt both stay as they were.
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
        // The larger value wins: a style reporting 24 still gives 32, and one reporting 40 gives
        // 40.
        const int titleBar = std::max(
            kTitleBarGuess, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
        // The top margin holds the title bar and the border above it: with a border of 4 and a
        // title bar of 32 it is 36.
        frame = QMargins(border, titleBar + border, border, border);
    }
    // Takes the larger of the layout's minimum and any minimum set on the window itself,
    // separately for width and height: 900 × 500 and 0 × 600 give 900 × 600.
    const QSize minimum = minimumSizeHint().expandedTo(minimumSize());
    const QRect wanted =
        startGeometry(designWindowSize(), minimum, screen->availableGeometry(), frame);
    setGeometry(wanted);
    // Remembered for the timer in showEvent, which places the window again only while geometry()
    // still equals this rectangle; any move or resize by the user makes them differ.
    m_placedAt = wanted;
}
