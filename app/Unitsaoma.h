#pragma once

#include "app/widgets/categorylist.h"
#include "base/workerset.h"
#include "app/widgets/fitlabel.h"
#include "app/widgets/resultview.h"
#include "listing/Unitchaxun.h"
#include "store/connection.h"
#include "store/query.h"

#include <QMainWindow>
#include <QPointer>

#include <expected>
#include <memory>
#include <mutex>

class BackgroundTask;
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

    // Workers that have not ended yet.
    bool hasRunningWorkers() const;

    // The client area the window has at its design size, before the screen is taken into account.
    static QSize designSize();
    // Fits the window to its screen's available area (frame included), keeping the design
    // size where the area holds it. Until frameKnown, a window without a frame is given a guess.
    void placeOnScreen(bool frameKnown);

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
    // Layout, style and tab order (Unitsaoma_layout.cpp). buildLayout creates the controls
    // strip by strip, top to bottom, each build step one strip or panel.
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
    void trackWorker(Worker* worker);
    void stopWorkers();
    // Creates the sort and today filter of the list and shows what they report.
    void connectOrdering();
    ListingHooks listingHooks();
    void startListing(ListingWorker* worker);
    void holdButton(ListingButton button, bool release);
    void setProgress(int position, int maximum);
    void setTotal(int total);
    // Empties the list, stopping a sort or filter on its way.
    void clearList();
    // The file changed or is damaged under the listed rows: clears the list and says so.
    void recordsUnreadable(const QString& message);
    // What the batch download asks of the window.
    DownloadHooks downloadHooks();
    // The task that writes the gallery page of the listed rows into file and reports to
    // galleryWritten, or to recordsUnreadable when the file changed under the list.
    BackgroundTask* galleryPageTask(std::shared_ptr<RowsSnapshot> listed, const QString& category,
                                    const QString& file);
    void galleryWritten(const std::expected<void, QString>& written, const QString& file);

    UiPort& m_port;
    bool m_shown = false;
    bool m_placed = false;
    QRect m_placedAt;
    bool m_closing = false;
    std::mutex m_storeLock;
    QPointer<ListingWorker> m_listing;
    RowOrdering* m_ordering = nullptr;
    bool m_writingGallery = false;
    WorkerSet m_workers;
    int m_searchHolds = 0;
    int m_todayHolds = 0;
    int m_progressPosition = 0;
    int m_progressMaximum = 0;
};

// The notice helper the rest of the program calls: ShowNotice on the one window.
void ShowNotice(const QString& caption, const QString& text);

// The application title: the caption of the last notice, before any the product name. Every
// message and error box is captioned with it.
QString ApplicationTitle();
