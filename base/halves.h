#pragma once

#include <cstddef>
#include <thread>

namespace base {

// Runs part(0, 0, count / 2) on this thread and part(1, count / 2, count) on a thread of its own
// at once when count is at least splitFrom and the machine has a second core (below that a
// second thread costs more than it saves), else part(0, 0, count). Returns the number of parts.
// The passes over a table's rows and a list's rows share the work this way.
template <typename Part> int inTwoHalves(std::size_t count, std::size_t splitFrom, Part&& part)
{
    if (count < splitFrom || std::thread::hardware_concurrency() < 2) {
        part(0, std::size_t(0), count);
        return 1;
    }
    const std::size_t half = count / 2;
    std::thread second([&] { part(1, half, count); });
    part(0, std::size_t(0), half);
    second.join();
    return 2;
}

} // namespace base
