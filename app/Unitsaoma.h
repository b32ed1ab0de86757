#pragma once

#include "app/categorylist.h"
#include "base/workerset.h"
#include "app/fitlabel.h"
#include "app/resultview.h"
#include "listing/Unitchaxun.h"
#include "store/connection.h"
#include "store/query.h"

#include <QMainWindow>
#include <QPointer>

#include <mutex>

class BackgroundTask;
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
    void buildLayout();
    void buildParameterPanel(QWidget* central);
    void setAccessibleNames();
    void chainTabOrder();
    QList<QWidget*> tabStops() const;
    // Opens a folder or page on the desktop; says so in an error box when that fails.
    void openOnDesktop(const QString& path);
    QString pathInWorkDir(const QString& relative) const;
    ListingHooks listingHooks();
    void startListing(ListingWorker* worker);
    void trackWorker(Worker* worker);
    void stopWorkers();
    void holdButton(ListingButton button, bool release);
    void setProgress(int position, int maximum);
    void setTotal(int total);
    void galleryWritten(const std::expected<void, QString>& written, const QString& file);
    // Empties the list, stopping a sort or filter on its way.
    void clearList();
    // The file changed or is damaged under the listed rows: clears the list and says so.
    void recordsUnreadable(const QString& message);

    UiPort& m_port;
    bool m_shown = false;
    bool m_placed = false;
    QRect m_placedAt;
    bool m_placementSettled = false;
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
