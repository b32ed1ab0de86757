#pragma once

#include <QString>

#include <atomic>

// Downloads url to path, blocking until done. http and https only (redirects too, at most 5);
// the address is taken as a browser would, so spaces and non-ASCII characters are encoded.
// Limited in connect time, stall time, total time and size (see TransferLimits); an HTTP status
// of 400 or more fails.
// The file appears complete or not at all. Any failure yields false and raises nothing.
// cancel, when given, aborts the transfer as soon as it turns true. Callable from any thread.
bool DownloadFile(const QString& url, const QString& path,
                  const std::atomic_bool* cancel = nullptr);
