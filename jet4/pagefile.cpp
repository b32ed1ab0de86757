#include "jet4/pagefile.h"

#include "jet4/rc4.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet4 {

namespace {

FileIdentity identityOfStat(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

Error systemError(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return {Error::Kind::Missing, {}};
    if (error == EACCES || error == EPERM)
        return {Error::Kind::NoPermission, {}};
    return {Error::Kind::Io, std::strerror(error)};
}

// pread may return fewer bytes than asked, so this loops until length is used up; end of file (0)
// counts as failure, and an interrupted call is repeated.
bool readAll(int fd, std::uint8_t* out, size_t length, off_t at)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, out, length, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        length -= size_t(got);
        at += got;
    }
    return true;
}

} // namespace

std::expected<FileIdentity, Error> identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::unexpected(systemError(errno));
    return identityOfStat(st);
}

std::expected<std::unique_ptr<PageFile>, Error> PageFile::open(const std::string& path)
{
    std::unique_ptr<PageFile> file(new PageFile);
    file->m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->m_fd < 0)
        return std::unexpected(systemError(errno));
    struct stat st {};
    if (::fstat(file->m_fd, &st) != 0)
        return std::unexpected(systemError(errno));
    if (S_ISDIR(st.st_mode))
        return std::unexpected(Error{Error::Kind::IsDirectory, {}});
    file->m_identity = identityOfStat(st);

    std::uint8_t header[256] = {};
    const ssize_t got = ::pread(file->m_fd, header, sizeof header, 0);
    if (got < 0)
        return std::unexpected(systemError(errno));
    static const std::uint8_t magic[4] = {0x00, 0x01, 0x00, 0x00};
    const bool isAccess = got >= 0x20 && std::memcmp(header, magic, 4) == 0
                          && (std::memcmp(header + 4, "Standard Jet DB", 16) == 0
                              || std::memcmp(header + 4, "Standard ACE DB", 16) == 0);
    if (!isAccess)
        return std::unexpected(Error{Error::Kind::NotAccess, {}});
    file->m_version = header[0x14];
    if (file->m_version > format::VersionAce17)
        return std::unexpected(Error{Error::Kind::Unsupported, {}});
    file->m_layout = file->isJet3() ? &format::Jet3Layout : &format::Jet4Layout;

    const std::uint32_t pageSize = file->pageSize();
    if (st.st_size < off_t(3) * pageSize || st.st_size % pageSize != 0
        || size_t(got) < sizeof header)
        return std::unexpected(Error{Error::Kind::Truncated, {}});
    // Page numbers are 24 bits in a page/row pointer; no Access file has more pages.
    if (st.st_size / pageSize > 0xFFFFFF)
        return std::unexpected(Error{Error::Kind::Unsupported, {}});
    file->m_pageCount = std::uint32_t(st.st_size / pageSize);

    const int maskLength =
        file->isJet3() ? format::HeaderMaskLengthJet3 : format::HeaderMaskLengthJet4;
    rc4Xor(format::HeaderKey, sizeof format::HeaderKey, header + format::HeaderMaskStart,
           size_t(maskLength));
    file->m_codePage = format::get16(header + format::HeaderCodePage);
    file->m_dbKey = format::get32(header + format::HeaderDbKey);

    std::uint8_t catalogType = 0xFF;
    std::vector<std::uint8_t> page(pageSize);
    if (file->readPages(format::CatalogTableDefPage, 1, page.data()))
        catalogType = page[0];
    if (catalogType != format::PageTableDef)
        return std::unexpected(Error{Error::Kind::NoCatalog, {}});
    return file;
}

PageFile::~PageFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PageFile::readPages(std::uint32_t first, std::uint32_t count, std::uint8_t* out) const
{
    if (first >= m_pageCount || count > m_pageCount - first)
        return false;
    const size_t pageSize = m_layout->pageSize;
    if (!readAll(m_fd, out, size_t(count) * pageSize, off_t(first) * off_t(pageSize)))
        return false;
    // A file written over in place since it was opened may hold other rows where these were:
    // its size or time tells, and the pages read are not used. Checked after the read, so a
    // write during it shows too.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || identityOfStat(st) != m_identity)
        return false;
    if (m_dbKey != 0) {
        for (std::uint32_t n = 0; n < count; ++n) {
            if (first + n == 0)
                continue;
            const std::uint32_t key = m_dbKey ^ (first + n);
            const std::uint8_t keyBytes[4] = {std::uint8_t(key), std::uint8_t(key >> 8),
                                              std::uint8_t(key >> 16), std::uint8_t(key >> 24)};
            rc4Xor(keyBytes, 4, out + n * pageSize, pageSize);
        }
    }
    return true;
}

PageCursor::PageCursor(const PageFile& file, std::uint32_t windowPages)
    : m_file(file), m_windowPages(std::max<std::uint32_t>(1, windowPages))
{}

const std::uint8_t* PageCursor::page(std::uint32_t number)
{
    const std::uint32_t pageSize = m_file.pageSize();
    if (m_count > 0 && number >= m_first && number - m_first < m_count)
        return m_bytes.data() + size_t(number - m_first) * pageSize;
    if (number >= m_file.pageCount())
        return nullptr;
    // Windows start at multiples of their size: with 64-page windows in a 150-page file, page 130
    // loads pages 128 to 149, 22 in all.
    const std::uint32_t first = number - number % m_windowPages;
    const std::uint32_t count = std::min(m_windowPages, m_file.pageCount() - first);
    m_bytes.resize(size_t(count) * pageSize);
    // The buffer is about to be overwritten, so the old window is forgotten first; after a failed
    // read no later call can take its bytes for valid pages.
    m_count = 0;
    if (!m_file.readPages(first, count, m_bytes.data()))
        return nullptr;
    m_first = first;
    m_count = count;
    return m_bytes.data() + size_t(number - first) * pageSize;
}

} // namespace jet4
