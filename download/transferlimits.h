#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>

// How long and how much a download may take before it counts as failed.
struct TransferLimits {
    // Until the connection (and a TLS handshake) is up.
    std::chrono::milliseconds connect{10'000};
    // With no byte arriving at all, whether before the response or within the body.
    std::chrono::seconds stall{15};
    // The largest body kept, declared or not: a QR image is small, but some are big photos,
    // and a hostile host must not fill the disk.
    qint64 maxBytes = 20 * 1024 * 1024;
    // The whole transfer, redirects included: a trickling server never stalls.
    std::chrono::milliseconds total{120'000};
};

// DownloadFile with limits other than the defaults; tests use it to see a limit fail quickly.
bool downloadWithLimits(const QString& url, const QString& path, const std::atomic_bool* cancel,
                        const TransferLimits& limits);
