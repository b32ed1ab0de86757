#pragma once

#include <QString>

#include <atomic>
#include <chrono>

// How long a download may wait on the network before it counts as failed.
struct TransferLimits {
    // Until the connection (and a TLS handshake) is up.
    std::chrono::milliseconds connect{10'000};
    // With no byte arriving at all, whether before the response or within the body.
    std::chrono::seconds stall{15};
};

// DownloadFile with limits other than the defaults; tests use it to see a stall fail quickly.
bool downloadWithLimits(const QString& url, const QString& path, const std::atomic_bool* cancel,
                        const TransferLimits& limits);
