#pragma once

#include <QObject>

#include <atomic>
#include <functional>

// Runs fn on the thread of context (the UI thread) and waits until it has run. The wait gives up
// when stop becomes true or context is destroyed, so a worker never hangs on a closing window;
// fn is then skipped. Returns whether fn ran.
bool runOnUi(QObject* context, const std::function<void()>& fn, const std::atomic_bool& stop);

// Queues fn on the thread of context without waiting; it is skipped once context is gone.
void postToUi(QObject* context, std::function<void()> fn);
