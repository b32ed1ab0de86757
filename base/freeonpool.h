#pragma once

#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace base {

// Hands value to a thread of Qt's global pool, where it is destroyed. Freeing millions of rows
// takes long enough to be felt on the UI thread.
template <typename T> void freeOnPool(T&& value)
{
    auto holder = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    QThreadPool::globalInstance()->start([holder] { auto dying = std::move(*holder); });
}

} // namespace base
