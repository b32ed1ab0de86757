#include "jet4/writer/cellvalues.h"

#include "jet4/textcodec.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstring>

namespace jet4::writer {

namespace {

std::string hexCodePoint(char32_t c)
{
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::uint32_t(c), 16);
    std::string hex(buf, end);
    for (auto& ch : hex)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (hex.size() < 4)
        hex.insert(0, 4 - hex.size(), '0');
    return "U+" + hex;
}

std::string invalidAt(std::string_view s, const unsigned char* at)
{
    return "is not valid UTF-8 (byte "
           + std::to_string(at - reinterpret_cast<const unsigned char*>(s.data()) + 1) + ")";
}

// Why the decoded code point c (character number `at` of the text) cannot be stored, or "".
std::string refusedCodePoint(char32_t c, size_t at)
{
    if (c > 0xFFFF)
        return "contains " + hexCodePoint(c) + " (character " + std::to_string(at)
               + "), outside the Basic Multilingual Plane; Jet4 text holds only UCS-2";
    if (c == 0)
        return "contains U+0000 (character " + std::to_string(at)
               + "), which readers take for the end of the text";
    return {};
}

} // namespace

std::string decodeUtf8(std::string_view s, std::u16string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        char32_t c = *p;
        int extra = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07;
            extra = 3;
        } else {
            return invalidAt(s, p);
        }
        const auto* start = p;
        ++p;
        if (end - p < extra)
            return "is not valid UTF-8 (truncated sequence at the end)";
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return invalidAt(s, start);
            c = (c << 6) | (*p & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (c < kMin[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return invalidAt(s, start);
        if (auto refused = refusedCodePoint(c, out.size() + 1); !refused.empty())
            return refused;
        out.push_back(char16_t(c));
    }
    if (!out.empty() && out.front() == 0xFEFF)
        return "starts with U+FEFF (byte order mark), which readers mistake for the "
               "compressed-text marker";
    return {};
}

std::optional<std::int32_t> parseLong(std::string_view s)
{
    std::int32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

std::optional<double> parseDateTime(std::string_view s)
{
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':'
        || s[16] != ':')
        return std::nullopt;
    auto num = [&](size_t pos, size_t len) -> int {
        int v = 0;
        for (size_t i = pos; i < pos + len; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
    const int hh = num(11, 2), mi = num(14, 2), ss = num(17, 2);
    if (y < 100 || m < 1 || m > 12 || d < 1 || hh < 0 || hh > 23 || mi < 0 || mi > 59 || ss < 0
        || ss > 59)
        return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(unsigned(m)),
                                          std::chrono::day(unsigned(d))};
    if (!ymd.ok())
        return std::nullopt;
    constexpr std::chrono::sys_days kEpoch = std::chrono::year_month_day{
        std::chrono::year(1899), std::chrono::December, std::chrono::day(30)};
    const long days = (std::chrono::sys_days(ymd) - kEpoch).count();
    const double fraction = (hh * 3600 + mi * 60 + ss) / 86400.0;
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

std::string validateName(const std::string& name, std::u16string& units)
{
    if (name.empty())
        return "is empty";
    if (auto err = decodeUtf8(name, units); !err.empty())
        return err;
    if (units.size() > kMaxNameChars)
        return "is longer than " + std::to_string(kMaxNameChars) + " characters";
    if (units.front() == u' ')
        return "starts with a space";
    for (char16_t c : units) {
        if (c < 0x20 || c == 0x7F)
            return "contains a control character";
        if (c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']')
            return "contains one of . ! ` [ ], which Access does not allow in names";
    }
    return {};
}

bool sameNameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x))
               == std::tolower(static_cast<unsigned char>(y));
    });
}

namespace {

// A Text or Memo cell as its Jet 4 text.
std::expected<void, std::string> textValue(const ColumnSpec& spec, const std::string& text,
                                           std::u16string& units, Bytes& out)
{
    if (auto err = decodeUtf8(text, units); !err.empty())
        return std::unexpected("the text " + err);
    if (spec.type == ColumnType::Text && units.size() > size_t(spec.textChars))
        return std::unexpected("the text has " + std::to_string(units.size())
                               + " characters; the column holds at most "
                               + std::to_string(spec.textChars));
    if (spec.type == ColumnType::Memo && units.size() * 2 > kMaxMemoBytes)
        return std::unexpected("the memo has " + std::to_string(units.size())
                               + " characters; at most " + std::to_string(kMaxMemoBytes / 2)
                               + " fit");
    encodeText(units, out);
    return {};
}

} // namespace

std::expected<void, std::string> cellValue(const ColumnSpec& spec, const std::string& text,
                                           std::u16string& units, Bytes& out)
{
    switch (spec.type) {
    case ColumnType::Long: {
        auto n = parseLong(text);
        if (!n)
            return std::unexpected("'" + text
                                   + "' is not a whole number from -2147483648 to 2147483647");
        out.resize(4);
        put32(out.data(), std::uint32_t(*n));
        break;
    }
    case ColumnType::DateTime: {
        auto d = parseDateTime(text);
        if (!d)
            return std::unexpected("'" + text
                                   + "' is not a date and time of the form yyyy-mm-dd hh:mm:ss "
                                     "(years 100 to 9999)");
        out.resize(8);
        std::memcpy(out.data(), &*d, 8);
        break;
    }
    case ColumnType::Text:
    case ColumnType::Memo:
        return textValue(spec, text, units, out);
    }
    return {};
}

} // namespace jet4::writer
