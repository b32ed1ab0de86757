// Text forms of the cells the reader keeps: numbers in C notation, date/times as
// "yyyy-mm-dd hh:mm:ss" (with ".fffffff" for a Date/Time Extended value that has a fraction),
// Yes/No as True/False, text decoded from how it was stored, other bytes as upper-case hex.

#include "store/tabledata.h"

#include "jet4/format.h"

#include <QDate>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <cstring>

namespace store {

namespace {

namespace fmt = jet4::format;

void appendStored(QString& out, std::span<const std::uint8_t> bytes, jet4::TextEncoding encoding,
                  std::uint16_t codePage)
{
    switch (encoding) {
    case jet4::TextEncoding::Latin1:
        out.append(QLatin1StringView(reinterpret_cast<const char*>(bytes.data()),
                                     qsizetype(bytes.size())));
        return;
    case jet4::TextEncoding::Utf16: {
        // Fewer than two bytes hold no UTF-16 unit, so nothing is appended.
        if (bytes.size() < 2)
            return;
        const qsizetype at = out.size();
        out.resize(at + qsizetype(bytes.size() / 2));
        // The bytes are copied as they are into the grown string, and the mask drops an odd last
        // byte: 5 bytes add two characters and copy 4 bytes.
        std::memcpy(out.data() + at, bytes.data(), bytes.size() & ~size_t(1));
        return;
    }
    case jet4::TextEncoding::CodePage: {
        // Jet 3 files name their code page; 0 means the Western one Access used by default.
        const QByteArray name = "CP" + QByteArray::number(codePage ? codePage : 1252);
        QStringDecoder decoder(name.constData());
        const QByteArrayView view(reinterpret_cast<const char*>(bytes.data()),
                                  qsizetype(bytes.size()));
        // When Qt has no decoder of that name the bytes are read as Latin-1, so the cell still
        // yields one character a byte instead of nothing.
        out.append(decoder.isValid() ? decoder.decode(view) : QString::fromLatin1(view));
        return;
    }
    }
}

// Copies the value out of the cell, since p need not be aligned for T and a cast pointer could not
// be read then.
template <typename T> T load(const std::uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T> void appendNumber(QString& out, T value)
{
    // to_chars ignores the locale and, for float and double, writes the shortest digits that read
    // back to the same value. Since T stays float for a float cell, 0.1f prints as 0.1 and not as
    // its longer double expansion.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(QLatin1StringView(text, result.ptr - text));
}

void appendDateTime(QString& out, const std::uint8_t* p)
{
    const double days = load<double>(p);
    // NaN, infinities and day counts beyond the bound append nothing; the cast to qint64 below
    // relies on this check.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return;
    // Before 1899-12-30 the whole part counts days back and the fraction is still the time.
    qint64 day = qint64(days);
    // The cast truncates toward zero, so day and fraction part correctly on both sides of the
    // epoch: -1.25 gives day -1 and 0.25 * 86400 = 21600 seconds, which is 1899-12-29 06:00:00.
    qint64 seconds = std::llround(std::fabs(days - double(day)) * 86400.0);
    // Rounding can reach a full day: 1.999999 leaves 86399.9 seconds, which rounds to 86400 and
    // becomes day 2 at 00:00:00 instead of an hour of 24. The day moves forward for negative
    // values too, as the time of day always runs forward.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    const QDate date = QDate(1899, 12, 30).addDays(day);
    char text[40];
    const int n =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld", date.year(),
                      date.month(), date.day(), seconds / 3600, seconds / 60 % 60, seconds % 60);
    out.append(QLatin1StringView(text, n));
}

// A scaled integer: digits with a decimal point scale places from the right.
void appendScaled(QString& out, bool negative, unsigned __int128 magnitude, int scale)
{
    // A 128-bit magnitude has at most 39 digits, and a scale up to 38 pads to no more than 39, so
    // callers must keep scale within that.
    char digits[48];
    int n = 0;
    do {
        digits[n++] = char('0' + int(magnitude % 10));
        // Digits come out lowest first, and the loop goes on past zero until one stands before the
        // point: magnitude 5 at scale 4 collects five digits and prints 0.0005.
        magnitude /= 10;
    } while (magnitude != 0 || n <= scale);
    if (negative)
        out.append(u'-');
    for (int i = n - 1; i >= 0; --i) {
        out.append(QLatin1Char(digits[i]));
        if (i == scale && scale > 0)
            out.append(u'.');
    }
}

// Date/Time Extended: digits of days since 0001-01-01 and of 100 ns ticks since midnight.
void appendExtDateTime(QString& out, const std::uint8_t* p)
{
    const auto number = [&](int at, std::int64_t& value) {
        value = 0;
        for (int i = at; i < at + fmt::ExtDateDigits; ++i) {
            // Checking value before it is multiplied keeps value * 10 + 9 within 64 bits, so a
            // long run of digits fails instead of overflowing.
            if (p[i] < '0' || p[i] > '9' || value > (INT64_MAX - 9) / 10)
                return false;
            value = value * 10 + (p[i] - '0');
        }
        return true;
    };
    constexpr std::int64_t ticksPerDay = 864000000000;
    std::int64_t days = 0;
    std::int64_t ticks = 0;
    // The cell is the day digits, a colon and the tick digits. If any part is malformed or out of
    // range nothing is appended, and number() must succeed before days or ticks is used.
    if (!number(0, days) || p[fmt::ExtDateDigits] != ':' || !number(fmt::ExtDateDigits + 1, ticks)
        || ticks >= ticksPerDay || days > 3652058) // 9999-12-31
        return;
    const QDate date = QDate(1, 1, 1).addDays(days);
    const std::int64_t seconds = ticks / 10000000;
    const std::int64_t fraction = ticks % 10000000;
    char text[48];
    int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld", date.year(),
                          date.month(), date.day(), (long long)(seconds / 3600),
                          (long long)(seconds / 60 % 60), (long long)(seconds % 60));
    // The fraction is padded to seven places because it counts ticks: 10000005 ticks are 1 second
    // and 5 ticks, printed as 00:00:01.0000005. A whole second gets no point.
    if (fraction != 0)
        n += std::snprintf(text + n, sizeof text - size_t(n), ".%07lld", (long long)fraction);
    out.append(QLatin1StringView(text, n));
}

void appendHex(QString& out, std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const qsizetype at = out.size();
    out.resize(at + 2 * qsizetype(bytes.size()));
    QChar* d = out.data() + at;
    for (const std::uint8_t b : bytes) {
        *d++ = QLatin1Char(digits[b >> 4]);
        *d++ = QLatin1Char(digits[b & 15]);
    }
}

// The first three groups are stored as little-endian numbers and the last eight bytes in printing
// order, so a cell starting 33 22 11 00 prints as {00112233-.
void appendGuid(QString& out, const std::uint8_t* p)
{
    char text[40];
    const int n = std::snprintf(
        text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", fmt::get32(p),
        fmt::get16(p + 4), fmt::get16(p + 6), p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    out.append(QLatin1StringView(text, n));
}

} // namespace

// Goes through the same decoding as text cells in appendCellText, so both give equal text for
// equal bytes.
QString decodeStoredText(const jet4::StoredText& text, std::uint16_t codePage)
{
    QString out;
    appendStored(out, {reinterpret_cast<const std::uint8_t*>(text.bytes.data()), text.bytes.size()},
                 text.encoding, codePage);
    return out;
}

// Gives the text without copying it, so the view must not outlive the bytes in cells. The result
// is empty for NULL, for columns that are not text, and for code page text, which has to be
// decoded into a new string first.
std::optional<TextView> cellTextView(const jet4::ColumnCells& cells, size_t row,
                                     const jet4::Column& column)
{
    const std::uint8_t type = column.type;
    if (cells.isNull(row) || (type != fmt::TypeText && type != fmt::TypeMemo))
        return std::nullopt;
    const auto bytes = cells.bytes(row);
    switch (cells.encoding(row)) {
    case jet4::TextEncoding::Latin1:
        return QLatin1StringView(reinterpret_cast<const char*>(bytes.data()),
                                 qsizetype(bytes.size()));
    case jet4::TextEncoding::Utf16:
        // Cells start at even offsets, so UTF-16 is aligned.
        return QStringView(reinterpret_cast<const char16_t*>(bytes.data()),
                           qsizetype(bytes.size() / 2));
    case jet4::TextEncoding::CodePage:
        break;
    }
    return std::nullopt;
}

// Appends to out and leaves what it holds. NULL appends nothing, so a caller that must tell it
// from empty text has to ask cells.isNull.
void appendCellText(QString& out, const jet4::ColumnCells& cells, size_t row, const jet4::Column& c,
                    std::uint16_t codePage)
{
    if (cells.isNull(row))
        return;
    const auto bytes = cells.bytes(row);
    const std::uint8_t* p = bytes.data();
    switch (c.type) {
    case fmt::TypeBool:
        out.append(p[0] ? QStringView(u"True") : QStringView(u"False"));
        return;
    case fmt::TypeByte:
        appendNumber(out, int(p[0]));
        return;
    case fmt::TypeInteger:
        appendNumber(out, load<std::int16_t>(p));
        return;
    case fmt::TypeLong:
    case fmt::TypeComplex:
        appendNumber(out, load<std::int32_t>(p));
        return;
    case fmt::TypeBigInt:
        appendNumber(out, load<std::int64_t>(p));
        return;
    case fmt::TypeFloat:
        appendNumber(out, load<float>(p));
        return;
    case fmt::TypeDouble:
        appendNumber(out, load<double>(p));
        return;
    case fmt::TypeMoney: {
        const std::int64_t value = load<std::int64_t>(p);
        // The value is widened to unsigned before it is negated, so even the lowest 64-bit number
        // has a magnitude. A stored -12345 becomes 12345 with a minus sign and prints as -1.2345.
        const unsigned __int128 magnitude =
            value < 0 ? -(unsigned __int128)value : (unsigned __int128)value;
        appendScaled(out, value < 0, magnitude, 4);
        return;
    }
    case fmt::TypeNumeric:
    case fmt::TypeScaledNumeric: {
        // A sign byte, then four little-endian 32-bit words, the most significant first; a
        // calculated decimal has its scale before them.
        const bool scaled = c.type == fmt::TypeScaledNumeric;
        const std::uint8_t* v = scaled ? p + 1 : p;
        unsigned __int128 magnitude = 0;
        for (int w = 0; w < 4; ++w)
            magnitude = magnitude << 32 | fmt::get32(v + 1 + 4 * w);
        // The top bit of the sign byte marks a negative number. The cap of 38 keeps appendScaled
        // within its digit buffer.
        appendScaled(out, v[0] & 0x80, magnitude, std::min<int>(scaled ? p[0] : c.scale, 38));
        return;
    }
    case fmt::TypeDateTime:
        appendDateTime(out, p);
        return;
    case fmt::TypeExtDateTime:
        appendExtDateTime(out, p);
        return;
    case fmt::TypeGuid:
        appendGuid(out, p);
        return;
    case fmt::TypeText:
    case fmt::TypeMemo:
        appendStored(out, bytes, cells.encoding(row), codePage);
        return;
    default:
        appendHex(out, bytes);
        return;
    }
}

} // namespace store
