#pragma once

#include "base/worker.h"
#include "listing/listingrecords.h"
#include "listing/statements.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace store {
class Query;
}

// The two buttons a listing disables while it runs.
enum class ListingButton { Search, Today };

// What a listing asks of the window. Every function runs on the UI thread.
struct ListingHooks {
    // Empties the list and shows a total of 0.
    std::function<void()> clearRows;
    std::function<void(ListingButton, bool enabled)> setButtonEnabled;
    // Progress bar at position with this maximum.
    std::function<void(int maximum, int position)> startProgress;
    // Progress bar at its maximum.
    std::function<void()> fillProgress;
    // Hands over the records the listing's rows refer to, before any row is shown; a second
    // time once the whole result is known, when its first rows are those already shown.
    std::function<void(std::shared_ptr<const ListingRecords> records)> setRecords;
    // Shows the rows numbered up to count (exclusive) after those already shown, updates the
    // total; steps the progress bar by the rows added when stepProgress is set.
    std::function<void(int count, bool stepProgress)> showRows;
    // Modal: return when the user has closed them.
    std::function<void(const QString& caption, const QString& text)> notice;
    std::function<void(const QString& text)> error;
};

// The database a listing reads: the one query, and the lock that lets one listing at a time
// use it.
struct ListingStore {
    store::Query& query;
    std::mutex& lock;
};

// Common run of the three listings. A listing clears the list, disables one button, runs its
// statement, hands the result's records to the UI thread and then lets it show the rows in
// batches, each sized to take the UI thread a few milliseconds. supersede() stops it between
// batches: it adds nothing more and shows no notice, but still gives its button back.
// requestStop() stops it without touching the window again.
class ListingWorker : public Worker {
    Q_OBJECT
public:
    // Both are called on the UI thread.
    void supersede() { m_state->superseded = true; }
    void requestStop() override
    {
        m_state->closing = true;
        m_state->superseded = true;
    }

protected:
    struct Behaviour {
        ListingButton disables;
        bool stepsProgress;        // progress bar from 0 to count - 1, a step per row
        bool fillsProgressAtEnd;   // progress bar set to its maximum after the last row
        bool enablesAfterFirstRow; // gives the button back as soon as a row is listed
        bool closesQueryAtEnd;
    };

    ListingWorker(QObject* ui, ListingHooks hooks, ListingStore store, Statement statement);
    void runListing(const Behaviour& behaviour);

private:
    // Shared with the calls queued on the UI thread, which may outlive the worker.
    struct State {
        std::atomic_bool superseded = false;
        std::atomic_bool closing = false;
    };

    // Runs fn on the UI thread unless this listing has been superseded meanwhile.
    bool change(const std::function<void()>& fn);
    void giveButtonBack(ListingButton button);
    // Shows the rows after the first shown batch by batch until all are shown or the listing is
    // superseded.
    void showRows(int shown, int count, const Behaviour& behaviour);

    QObject* m_ui;
    ListingHooks m_hooks;
    ListingStore m_store;
    Statement m_statement;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_buttonGiven = false;
};

// Listing by keyword (the search box).
class chaxun : public ListingWorker {
    Q_OBJECT
public:
    chaxun(QObject* ui, ListingHooks hooks, ListingStore store, const QString& keyword);

protected:
    void run() override;
};

// Listing of one category.
class fenlei : public ListingWorker {
    Q_OBJECT
public:
    fenlei(QObject* ui, ListingHooks hooks, ListingStore store, const QString& category);

protected:
    void run() override;
};

// Listing of today's records.
class jinri : public ListingWorker {
    Q_OBJECT
public:
    jinri(QObject* ui, ListingHooks hooks, ListingStore store, const QString& today);

protected:
    void run() override;
};

inline const QString kNoticeCaption = QStringLiteral("提示信息");
inline const QString kNoRecordsText = QStringLiteral("sorry！没有相关记录！");
