#include "jet4/textcodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using jet4::DecodedText;
using jet4::decodeText;
using jet4::encodeText;
using jet4::MaxCompressedChars;
using jet4::TextEncoding;

// The text a decoded value reads as, in UTF-16 code units.
std::u16string textOf(const DecodedText& d)
{
    std::u16string out;
    if (d.encoding == TextEncoding::Latin1) {
        for (size_t i = 0; i < d.size; ++i)
            out.push_back(char16_t(d.data[i]));
        return out;
    }
    EXPECT_EQ(d.encoding, TextEncoding::Utf16);
    EXPECT_EQ(d.size % 2, 0u);
    for (size_t i = 0; i + 1 < d.size; i += 2)
        out.push_back(char16_t(d.data[i] | d.data[i + 1] << 8));
    return out;
}

// Shown by gtest when a case fails: the code units in hex.
std::string unitsOf(const std::u16string& s)
{
    std::string out;
    char buf[8];
    for (char16_t c : s.substr(0, 16)) {
        std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return s.size() > 16 ? out + "… (" + std::to_string(s.size()) + " units)" : out;
}

struct RoundTrip {
    const char* name;
    std::u16string text;
    bool compressed; // whether the encoder uses the one-byte form
};

std::vector<RoundTrip> roundTrips()
{
    return {
        {"empty", u"", false},
        {"one ASCII character", u"a", false},
        {"two ASCII characters", u"ab", false},
        {"three ASCII characters", u"abc", true},
        {"ASCII", u"Hello, world! 0123456789 ~", true},
        {"Latin-1", u"caf\u00E9 na\u00EFve \u00FF\u00FE\u00A0", true},
        {"lowest character", u"\u0001\u0001\u0001", true},
        {"highest one-byte character", u"\u00FF\u00FF\u00FF", true},
        {"lowest two-byte character", u"ab\u0100", false},
        {"CJK", u"\u7EA2\u5305\u798F\u5229\u7FA4", false},
        {"CJK with a zero low byte", u"\u4E00\u4E01\u4E00", false},
        {"mixed runs", u"abc\u7EA2\u5305def\u798F\u5229 ghi", false},
        {"mixed runs starting wide", u"\u7EA2abc", false},
        {"highest BMP character", u"x\uFFFFy", false},
        {"replacement character", u"\uFFFD\uFFFD\uFFFD", false},
        {"zero and text", std::u16string(u"ab\0cd", 5), false},
        {"longest compressed", std::u16string(MaxCompressedChars, u'x'), true},
        {"one past the longest compressed", std::u16string(MaxCompressedChars + 1, u'x'), false},
        {"long CJK", std::u16string(5000, u'\u4E2D'), false},
    };
}

TEST(Jet4TextCodec, EncodingThenDecodingGivesTheTextBack)
{
    std::vector<std::uint8_t> stored;
    std::vector<std::uint16_t> wide;
    for (const RoundTrip& c : roundTrips()) {
        SCOPED_TRACE(c.name);
        encodeText(c.text, stored);
        const bool marked = stored.size() >= 2 && stored[0] == 0xFF && stored[1] == 0xFE;
        EXPECT_EQ(marked, c.compressed);
        EXPECT_EQ(stored.size(), c.compressed ? c.text.size() + 2 : c.text.size() * 2);
        const std::u16string back = textOf(decodeText(stored, wide));
        EXPECT_EQ(back, c.text) << unitsOf(back) << "\nwant " << unitsOf(c.text);
    }
}

// What Access writes that our encoder does not: runs switched by 00 bytes.
struct Stored {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::u16string text;
    TextEncoding encoding;
};

std::vector<Stored> storedForms()
{
    return {
        {"nothing", {}, u"", TextEncoding::Utf16},
        {"the marker alone", {0xFF, 0xFE}, u"", TextEncoding::Latin1},
        {"one-byte run", {0xFF, 0xFE, 'a', 'b', 'c'}, u"abc", TextEncoding::Latin1},
        {"plain with an odd last byte", {'a', 0, 'b'}, u"a", TextEncoding::Utf16},
        {"a two-byte run in the middle",
         {0xFF, 0xFE, 'a', 'b', 0, 0x2D, 0x4E, 0x87, 0x65, 0, 'c'},
         u"ab\u4E2D\u6587c",
         TextEncoding::Utf16},
        {"a two-byte run at the start",
         {0xFF, 0xFE, 0, 0x2D, 0x4E},
         u"\u4E2D",
         TextEncoding::Utf16},
        {"a two-byte run cut off", {0xFF, 0xFE, 'a', 0, 0x2D}, u"a", TextEncoding::Utf16},
        {"switches with nothing between", {0xFF, 0xFE, 0, 0, 'z'}, u"z", TextEncoding::Utf16},
        {"a trailing switch", {0xFF, 0xFE, 'x', 'y', 0}, u"xy", TextEncoding::Utf16},
        {"plain U+FEFF A, read as compressed", {0xFF, 0xFE, 'A', 0}, u"A", TextEncoding::Utf16},
    };
}

TEST(Jet4TextCodec, DecodesEveryStoredForm)
{
    std::vector<std::uint16_t> wide;
    for (const Stored& c : storedForms()) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = decodeText(c.bytes, wide);
        EXPECT_EQ(decoded.encoding, c.encoding);
        const std::u16string text = textOf(decoded);
        EXPECT_EQ(text, c.text) << unitsOf(text) << "\nwant " << unitsOf(c.text);
    }
}

TEST(Jet4TextCodec, ReadsInPlaceWhenItCan)
{
    std::vector<std::uint16_t> wide;
    const std::vector<std::uint8_t> compressed = {0xFF, 0xFE, 'a', 'b', 'c'};
    EXPECT_EQ(decodeText(compressed, wide).data, compressed.data() + 2);
    const std::vector<std::uint8_t> plain = {0x2D, 0x4E};
    EXPECT_EQ(decodeText(plain, wide).data, plain.data());
}

} // namespace
