#pragma once

// The window's design names, in plain words. The window is Tfrmsaoma in Unitsaoma ("saoma",
// 扫码: scan a code); its controls keep the short names they were designed with: a kind prefix
// (btn button, lbl label, edt edit box, lst list box, lv list view, pnl panel, pb progress bar,
// mmo hidden text, wb browser, N menu item, pm pop-up menu) and a role, often in pinyin.
//
// From the top of the window down:
//   pnlnav      top strip: the maker's contact line and, beside it, embdwb1.
//   embdwb1     browser pane showing the announcement page (AnnouncementUrl); not a Tab stop.
//   pnlcanshu   parameter panel (参数), the row of search and download controls below the strip.
//   edtci       keyword box (词), "包" at start; Enter in it runs btnallClick, as "搜索" does.
//   btnall      "搜索": lists the rows matching the keyword (worker chaxun).
//   btn4        "今日全部": lists today's rows (worker jinri).
//   lblall      total (合计): the number of rows in the list.
//   lblshengyu  remaining (剩余), captioned "下载：": the downloads the running batch has left.
//   btndown     "下载": downloads the image of every listed row (worker down).
//   btnopen     "打开目录": shows the download folder Files/ in the file manager.
//   pnl4        category panel at the left: the header "分类" above lstfenlei.
//   lstfenlei   category list (分类), one line of data/list.txt each; a category clicked or
//               picked with the keyboard is listed (worker fenlei).
//   pnl11       preview panel at the right: a hint, wb2 (with the panel's caption in its place
//               until the first preview), and the image width line.
//   wb2         preview browser pane: shows data/yulan.html, the page written for the row
//               clicked (or reached with the keyboard) in lvweixin, which shows that row's QR
//               image; not a Tab stop.
//   lblkuan     image width (宽) in pixels the preview page shows the QR image at: wb2's width
//               less 2, set at start ("图片宽度：" beside it).
//   lvweixin    result list (微信, WeChat): one row per record, columns "Num" (the row's number
//               in its listing, from 0), then the record's fields (see wxq* below), "状态" (the
//               download status) after "二维码"; a header click sorts (SortColumn,
//               SortDirection). Its rows live in the model `rows`.
//   pb1         progress bar: of a category or today listing, and of a batch download.
//   pnl1        status strip at the bottom: "操作分类：" lblfenlei, and "版本：" lblnum.
//   lblfenlei   the last category clicked, "未选择" until one is; names the gallery page.
//   lblnum      the version shown in the status strip, the design's fixed "10110".
// Menus:
//   N5          the main menu's one item, "【清除缓存】" (clear cache): once OK is answered,
//               deletes Files/ with every batch folder and gallery page in it and makes it
//               again empty; whatever the answer, empties the list and the total.
//   pm1         the result list's pop-up menu: "快捷方式" (no action), N6, N7, N8, N9.
//   N6          "只保留今天的数据": keeps only the rows published today (the today filter).
//   N7          "生成网页格式（无法预览时可以用此）": writes the gallery page, the QR images of
//               every listed row, as Files/<lblfenlei>list.html, and opens it in the browser.
//   N8          "复制入群链接": copies the QR code texts (join links) of the listed rows that
//               have one to the clipboard, one a line, in list order.
//   N9          "导出表格": writes the listed rows with their statuses and codes as
//               Files/<lblfenlei>list.csv and opens it.
// Not shown:
//   mmo1        hidden text holding the preview page's template, which lvweixinClick fills in.
//   con1        the connection to the Access file data/data.mdb, opened when first shown.
//   qry1        the one query on con1 that every listing runs its statement on, one listing at
//               a time (m_storeLock).
//
// Workers (base/worker.h), one-shot threads named after their job; the window starts them and
// keeps track of them in a WorkerSet (m_workers), which stops them when it closes:
//   chaxun      keyword listing (查询, query): the rows whose wxqlist, wxqjianjie or wxqcity
//               contains the keyword; disables "今日全部" while it runs.
//   fenlei      category listing (分类): the rows whose wxqlist is the category; disables
//               "今日全部" while it runs.
//   jinri       today listing (今日): the rows whose wxqfabu contains today's date
//               (yyyy-mm-dd); disables "搜索" until its first rows are shown.
//   down        batch download: saves each listed row's image as 1.jpg, 2.jpg... into a new
//               folder under Files/, marks the row's "状态" by the QR code found in it and by
//               the history of codes earlier batches saved (Files/history.sqlite), and opens
//               the folder at the end.
// Listings show the newest first (wxqfabu descending). The sort, the today filter, the
// gallery page and the table run as background tasks (base/backgroundtask.h) in the same WorkerSet.
//
// The table erweima (二维码, QR code) of data/data.mdb, one record per advertised chat group
// ("wxq": 微信群, WeChat group). Its fields, with the list column each is shown in:
//   wxqjianjie  "标题"      title, a short description of the group (简介)
//   wxqfabu     "发布时间"  publish time (发布); its text holds the date as yyyy-mm-dd
//   wxqlist     "类型"      category, one of the lines of data/list.txt
//   wxqcity     "城市"      city
//   wxqimgweb   "二维码"    web address of the group's QR image
//   wxqyuan     "来源"      source (源): the site the record was gathered from

#include "app/widgets/categorylist.h"
#include "app/widgets/fitlabel.h"
#include "app/widgets/resultview.h"
#include "base/workerset.h"
#include "listing/Unitchaxun.h"
#include "store/connection.h"
#include "store/query.h"

#include <QMainWindow>
#include <QPointer>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class BackgroundTask;
class BlockTexts;
struct DownloadHooks;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class ResultModel;
class RowOrdering;
struct RowsSnapshot;
class UiPort;

// The program's one window. Controls keep their design names; each user action is a handler
// named after its control and event.
class Tfrmsaoma : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrmsaoma(UiPort& port, QWidget* parent = nullptr);
    ~Tfrmsaoma() override;

    // Sets the application title to caption, then shows text in a modal box captioned with it.
    void ShowNotice(const QString& caption, const QString& text);
    // Shows an error in the standard error box.
    void ShowError(const QString& text);

    // Whether a worker the window started has not ended yet (one left running at close).
    bool hasRunningWorkers() const;

    // The client area below the menu bar at the design size, in logical pixels, before the
    // screen is taken into account.
    static QSize designSize();
    // The window at its design size: the client area and the menu bar above it.
    QSize designWindowSize() const;
    // Fits the window to its screen's available area (frame included), keeping the design
    // size where the area holds it. Until frameKnown, a window without a frame is given a guess.
    void placeOnScreen(bool frameKnown);
    // Whether the window has taken its second look at its place, the one once its frame is
    // known; until then its place may still change by itself.
    bool placementSettled() const { return m_placementSettled; }

    // Handlers.
    void FormCreate();
    void FormShow();
    bool FormCloseQuery();
    void btnallClick();
    void btn4Click();
    void lstfenleiClick();
    void lvweixinClick();
    void lvweixinColumnClick(int column);
    void N6Click();
    void N7Click();
    void N8Click();
    void N9Click();
    void btndownClick();
    void btnopenClick();
    void N5Click();

    // The controls.
    QFrame* pnlnav = nullptr;
    QWidget* embdwb1 = nullptr;
    QFrame* pnlcanshu = nullptr;
    QLineEdit* edtci = nullptr;
    QPushButton* btnall = nullptr;
    QPushButton* btn4 = nullptr;
    FitLabel* lblall = nullptr;
    FitLabel* lblshengyu = nullptr;
    QPushButton* btndown = nullptr;
    QPushButton* btnopen = nullptr;
    QFrame* pnl4 = nullptr;
    CategoryList* lstfenlei = nullptr;
    QFrame* pnl11 = nullptr;
    QWidget* wb2 = nullptr;
    // The panel's caption, shown where wb2 stands until the first row is previewed.
    QLabel* pnl11Caption = nullptr;
    QLabel* lblkuan = nullptr;
    ResultView* lvweixin = nullptr;
    ResultModel* rows = nullptr;
    QProgressBar* pb1 = nullptr;
    QFrame* pnl1 = nullptr;
    QLabel* lblfenlei = nullptr;
    QLabel* lblnum = nullptr;
    QAction* N5 = nullptr;
    QMenu* pm1 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QAction* N9 = nullptr;
    QPlainTextEdit* mmo1 = nullptr;

    store::Connection con1;
    store::Query qry1{con1};

    int SortColumn = 0;
    int SortDirection = 0;

protected:
    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab walk the controls in reading order and never stop in the browser panes.
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Layout, style and tab order (Unitsaoma_layout.cpp). buildLayout creates the controls top
    // to bottom, a step per strip, panel or menu.
    void buildLayout();
    void buildMainMenu();
    void buildNavigationStrip(QWidget* central);
    void buildParameterPanel(QWidget* central);
    void buildCategoryPanel(QWidget* central);
    void buildResultList(QWidget* central);
    void buildResultMenu();
    void buildPreviewPanel(QWidget* central);
    void buildProgressBar(QWidget* central);
    void buildStatusStrip(QWidget* central);
    void applyStyle();
    void setAccessibleNames();
    void chainTabOrder();
    QList<QWidget*> tabStops() const;
    // Each control's event runs its handler.
    void connectHandlers();
    // Opens a folder or page on the desktop; says so in an error box when that fails.
    void openOnDesktop(const QString& path);
    QString pathInWorkDir(const QString& relative) const;

    // The workers' side of the window (Unitsaoma_workers.cpp).
    // Starts worker in m_workers; it deletes itself when it ends.
    void trackWorker(Worker* worker);
    // Closing: stops the sort and filter, asks every worker to stop and waits up to 2 s in all
    // for them; one stuck in a long read is left running.
    void stopWorkers();
    // Creates the sort and today filter of the list and shows what they report.
    void connectOrdering();
    ListingHooks listingHooks();
    void startListing(ListingWorker* worker);
    // A listing takes (release false) or gives back its button; it is enabled when no listing
    // holds it.
    void holdButton(ListingButton button, bool release);
    void setProgress(int position, int maximum);
    void setTotal(int total);
    // Empties the list, stopping a sort or filter on its way.
    void clearList();
    // The file changed or is damaged under the listed rows: clears the list and says so.
    void recordsUnreadable(const QString& message);
    // What the batch download asks of the window.
    DownloadHooks downloadHooks();
    // Writes file from the listed rows: texts holds a reader of each column asked for; check
    // after each row sets halt once the list's file fails or the task is stopped.
    using ListedWriter = std::function<std::expected<void, QString>(
        const std::vector<std::unique_ptr<BlockTexts>>& texts, const std::function<void()>& check,
        std::atomic_bool& halt)>;
    // The task that writes file with write on the listed rows' columns and reports to
    // exportWritten, which enables item again, or to recordsUnreadable when the file changed
    // under the list.
    BackgroundTask* exportTask(QAction* item, std::shared_ptr<RowsSnapshot> listed,
                               std::vector<int> columns, const QString& file, ListedWriter write);
    BackgroundTask* galleryPageTask(std::shared_ptr<RowsSnapshot> listed, const QString& category,
                                    const QString& file);
    // Each listed row's code and first save, by position.
    using RowCodes = std::vector<std::pair<QString, QString>>;
    BackgroundTask* tableFileTask(std::shared_ptr<RowsSnapshot> listed,
                                  std::shared_ptr<const RowCodes> codes, const QString& file);
    void exportWritten(QAction* item, const std::expected<void, QString>& written,
                       const QString& file);

    UiPort& m_port;
    bool m_shown = false;
    bool m_placed = false;
    QRect m_placedAt;
    bool m_placementSettled = false;
    bool m_closing = false;
    std::mutex m_storeLock;
    // The newest listing; the next one supersedes it.
    QPointer<ListingWorker> m_listing;
    RowOrdering* m_ordering = nullptr;
    // Every worker started: listings, batches, and the background tasks (sort, today filter,
    // gallery page, table).
    WorkerSet m_workers;
    int m_searchHolds = 0;
    int m_todayHolds = 0;
    int m_progressPosition = 0;
    int m_progressMaximum = 0;
};

// ShowNotice on the one window, from any thread: the box opens on the UI thread and the caller
// waits until it is closed; without a window it does nothing. The workers do not call it: their
// notices reach the window through their hooks (ListingHooks, DownloadHooks).
void ShowNotice(const QString& caption, const QString& text);

// The application title: the caption of the last notice, before any the product name. Every
// message and error box is captioned with it.
QString ApplicationTitle();
