#pragma once

#include "jet4/error.h"
#include "jet4/format.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace jet4 {

// What tells that a file was replaced or rewritten since it was opened.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSec = 0;
    long modifiedNsec = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::expected<FileIdentity, Error> identityOf(const std::string& path);

// An Access file opened for reading pages. The header is checked on open: the file must be
// an Access database of a known version whose size is a whole number of pages. Reads go
// through pread, so a file that shrinks while it is read gives an error instead of a signal,
// and a file written over gives one too.
// Thread-safe: any number of PageCursors may read at once.
class PageFile {
public:
    static std::expected<std::unique_ptr<PageFile>, Error> open(const std::string& path);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const format::Layout& layout() const { return *m_layout; }
    std::uint32_t pageSize() const { return m_layout->pageSize; }
    std::uint32_t pageCount() const { return m_pageCount; }
    std::uint8_t version() const { return m_version; }
    bool isJet3() const { return m_version == format::VersionJet3; }
    // The code page Jet 3 text is stored in.
    std::uint16_t codePage() const { return m_codePage; }
    const FileIdentity& identity() const { return m_identity; }

    // Reads count whole pages from first into out; false when they are not all there or the
    // file has changed since it was opened.
    bool readPages(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const;

private:
    PageFile() = default;

    int m_fd = -1;
    const format::Layout* m_layout = &format::Jet4Layout;
    std::uint32_t m_pageCount = 0;
    std::uint8_t m_version = 0;
    std::uint16_t m_codePage = 0;
    std::uint32_t m_dbKey = 0;
    FileIdentity m_identity;
};

// Reads pages through a small window of consecutive pages, so that a scan over a table's
// pages costs one system call per window. The pointer page() returns stays valid until the
// next call.
class PageCursor {
public:
    explicit PageCursor(const PageFile& file, std::uint32_t windowPages = 64);
    // Null when the page is past the end of the file or cannot be read.
    const std::uint8_t* page(std::uint32_t number);

private:
    const PageFile& m_file;
    std::uint32_t m_windowPages;
    std::uint32_t m_first = 0;
    std::uint32_t m_count = 0;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace jet4
