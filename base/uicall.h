#pragma once

// The thread model.
//
// Who runs where:
// - The UI thread owns every widget, the result model and its rows, and the list's order. It
//   never reads the Access file for more than the rows it paints, and never waits on a worker
//   except when the window closes.
// - Workers (base/worker.h) run one piece of work each: a listing (chaxun, fenlei, jinri), the
//   batch download (down), and background tasks (a sort, the today filter, the gallery page).
//   The window starts them through one WorkerSet, which stops them on close: requestStop() on
//   each, then at most 2 s in all waiting for them to end.
// - A worker never touches a widget. It hands values to the UI thread with one of the two calls
//   below: runOnUi waits until the UI thread has run the call (for a value the worker needs,
//   or to keep steps in order); postToUi queues it and goes on (row reports of a batch).
//
// Stop flags: each worker has an atomic flag, set on the UI thread, read between its steps and
// by runOnUi while it waits, so a worker never hangs on a closing window. Its calls queued to
// the UI thread share the flag through a shared_ptr, since they may run after the worker has
// gone.
//
// The store lock: the window's one Connection and Query are used by one listing at a time,
// under the window's mutex (ListingStore::lock), from its statement until it has taken its
// result's records. The UI thread takes it only to open the connection, and never shows a box
// while holding it, since a listing holding it may be waiting for the UI thread. Reads of the
// listed rows do not need it: they go through the records' shared, read-only table
// (store::TableData), which is safe on any thread.
//
// Splitting in two halves: a pass over many rows runs its first half on the calling thread and
// its second on a thread of its own (base/halves.h), above a threshold and on two cores.
//
// Freeing on the pool: what holds millions of rows is destroyed on a thread of Qt's global
// pool (base/freeonpool.h), not on the UI thread.

#include <QObject>

#include <atomic>
#include <functional>

// Runs fn on the thread of context (the UI thread) and waits until it has run. The wait gives up
// when stop becomes true or context is destroyed, so a worker never hangs on a closing window;
// fn is then skipped. Returns whether fn ran. The stop flag is looked at every 20 ms while
// waiting.
bool runOnUi(QObject* context, const std::function<void()>& fn, const std::atomic_bool& stop);

// Queues fn on the thread of context without waiting; it is skipped once context is gone.
void postToUi(QObject* context, std::function<void()> fn);
