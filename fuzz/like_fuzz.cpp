// Checks the store's LIKE matcher against the plain table-filling matcher of the tests, on UTF-16
// and on Latin-1 text, and aborts on the first disagreement.
//
// Input: the pattern, a '\n' byte, the text. Both are UTF-8, and the text's raw bytes are also
// tried as Latin-1. An input that starts with FF FE is UTF-16LE instead (the '\n' a whole unit),
// which can hold lone surrogates.
#include "store/likematch.h"
#include "tests/support/likereference.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The plain matcher takes quadratic time; longer inputs find nothing shorter ones do not.
constexpr qsizetype kMaxChars = 200;

void check(const QString& pattern, const QString& reference, bool actual, const char* form)
{
    const bool expected = likereference::matches(pattern, reference);
    if (actual == expected)
        return;
    std::fprintf(
        stderr, "LIKE mismatch on %s text: pattern \"%s\", text \"%s\": expected %d, got %d\n",
        form, pattern.toUtf8().constData(), reference.toUtf8().constData(), expected, actual);
    std::abort();
}

void checkUtf16(const QString& pattern, const QString& text)
{
    if (pattern.size() > kMaxChars || text.size() > kMaxChars)
        return;
    check(pattern, text, store::LikePattern(pattern).matches(text), "UTF-16");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (input.startsWith("\xFF\xFE")) {
        QString units;
        for (qsizetype i = 2; i + 1 < input.size(); i += 2)
            units += QChar(char16_t(uchar(input[i]) | uchar(input[i + 1]) << 8));
        const qsizetype split = units.indexOf(u'\n');
        if (split >= 0)
            checkUtf16(units.left(split), units.mid(split + 1));
        return 0;
    }
    const qsizetype split = input.indexOf('\n');
    if (split < 0)
        return 0;
    const QString pattern = QString::fromUtf8(input.left(split));
    const QByteArray textBytes = input.mid(split + 1);
    checkUtf16(pattern, QString::fromUtf8(textBytes));
    if (pattern.size() <= kMaxChars && textBytes.size() <= kMaxChars) {
        const store::LikePattern like(pattern);
        check(pattern, QString::fromLatin1(textBytes), like.matches(QLatin1StringView(textBytes)),
              "Latin-1");
    }
    return 0;
}
