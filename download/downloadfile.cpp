#include "download/downloadfile.h"

#include "base/atomicfile.h"
#include "download/transferlimits.h"

#include <QByteArray>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace {

constexpr long kMaxRedirects = 5;
// How often the transfer loop looks at the cancel flag while the network is quiet.
constexpr int kPollMs = 100;

bool curlReady()
{
    // Once per process and thread-safe; never cleaned up, as a worker may still be downloading
    // while the program exits.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiCleanup {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

// The easy handle must leave the multi handle before either is cleaned up.
class Attached {
public:
    Attached(CURLM* multi, CURL* easy)
        : m_multi(multi), m_easy(easy), m_ok(curl_multi_add_handle(multi, easy) == CURLM_OK)
    {}
    ~Attached()
    {
        if (m_ok)
            curl_multi_remove_handle(m_multi, m_easy);
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
    bool ok() const { return m_ok; }

private:
    CURLM* m_multi;
    CURL* m_easy;
    bool m_ok;
};

// The image is written through base::AtomicFile: every write is checked, the file takes its
// name only once the transfer is whole and is removed otherwise, so readers of path never see
// part of an image. Unlike the pages it is not synced to disk, which costs milliseconds a file,
// a tenth of a batch's pause per row; an image lost to a power cut is simply fetched again.
struct Sink {
    base::AtomicFile* file;
    qint64 maxBytes;
    qint64 written = 0;
};

size_t writeBody(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<Sink*>(target);
    const auto bytes = static_cast<qint64>(size * count);
    // A short count makes libcurl end the transfer with a write error. The cap is checked here
    // too, as CURLOPT_MAXFILESIZE_LARGE (before libcurl 8.4) only looks at a declared length.
    if (bytes > sink->maxBytes - sink->written || !sink->file->write(QByteArrayView(data, bytes)))
        return 0;
    sink->written += bytes;
    return size * count;
}

// What a browser sends for an address with spaces or non-ASCII characters, which libcurl refuses
// or sends raw: those percent-encoded, an existing escape not encoded twice, the host in ACE form.
QByteArray wireAddress(const QString& url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    return parsed.isValid() ? parsed.toEncoded() : QByteArray();
}

bool cancelled(const std::atomic_bool* cancel)
{
    return cancel && cancel->load();
}

} // namespace

bool downloadWithLimits(const QString& url, const QString& path, const std::atomic_bool* cancel,
                        const TransferLimits& limits)
{
    if (!curlReady() || cancelled(cancel))
        return false;

    base::AtomicFile file(path, base::AtomicFile::Sync::No);
    if (!file.open())
        return false;

    const std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
    const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
    if (!easy || !multi)
        return false;

    const QByteArray address = wireAddress(url);
    if (address.isEmpty())
        return false;
    Sink sink{&file, limits.maxBytes};
    CURL* handle = easy.get();
    CURLcode setup = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (setup == CURLE_OK)
            setup = curl_easy_setopt(handle, option, value);
    };
    set(CURLOPT_URL, address.constData());
    // A record's address must not reach local files or other services, redirected or not.
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    // Refuses a declared length over the cap before any of the body is written.
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    // An error page is not an image: stop before its body is written.
    set(CURLOPT_FAILONERROR, 1L);
    // Called from worker threads; timeouts must not rely on signals.
    set(CURLOPT_NOSIGNAL, 1L);
    // Some image hosts refuse requests that carry no user agent.
    set(CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux x86_64) qunma/1.0");
    set(CURLOPT_WRITEFUNCTION, &writeBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    if (setup != CURLE_OK)
        return false;

    const Attached attached(multi.get(), handle);
    if (!attached.ok())
        return false;
    // Driven here rather than by curl_easy_perform, which would look at a progress callback
    // only about once a second while the network is quiet; this loop sees a cancel within kPollMs.
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            return false;
        if (!running)
            break;
        if (cancelled(cancel))
            return false;
        if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK)
            return false;
    }

    CURLcode result = CURLE_FAILED_INIT;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    }
    if (result != CURLE_OK)
        return false;
    // FAILONERROR lets some authentication answers through, and a redirect without a target
    // ends on a 3xx: only a success status carries the image.
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status < 200
        || status >= 300)
        return false;
    return file.commit().has_value();
}

bool DownloadFile(const QString& url, const QString& path, const std::atomic_bool* cancel)
{
    return downloadWithLimits(url, path, cancel, TransferLimits{});
}
