/*
 * Checks how raw bytes in a category file become a list of categories plus the numbers of the
 * lines that were skipped. Test bytes go to a real file in a temporary folder and are read back
 * through base::readCategoryFile, so decoding and line splitting run together. The wording of the
 * skipped-lines message is checked on its own from given numbers, and read failures are checked
 * for naming the path.
 */
#include "base/categoryfile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The encoder adds no byte-order mark by default, so cases that need one prepend its bytes
// themselves.
QByteArray utf16(const QString& text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

class CategoryFileTest : public ::testing::Test {
protected:
    // Each call truncates and rewrites the same file, so a test can read many inputs in turn. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    base::CategoryFile read(const QByteArray& bytes)
    {
        EXPECT_TRUE(writeAll(path, bytes));
        auto file = base::readCategoryFile(path);
        // error() is evaluated only when the check fails; calling it on a result that holds a
        // value would be undefined.
        EXPECT_TRUE(file.has_value()) << file.error().toStdString();
        return file.value_or(base::CategoryFile{});
    }

    QTemporaryDir dir;
    // Must stay declared after dir, whose folder its initializer uses.
    const QString path = dir.filePath("list.txt");
};

TEST_F(CategoryFileTest, LinesAndLineEnds)
{
    // CR LF and LF mixed, blank lines, a last line without an end.
    EXPECT_EQ(read("\xba\xec\xb0\xfc\xc8\xba\r\n\r\nQQ\xc8\xba\n\n \nlast").categories,
              (QStringList{"红包群", "QQ群", " ", "last"}));
    // A lone CR ends a line too, also before CR LF: no category keeps a CR.
    EXPECT_EQ(read("a\rb\r\r\nc\r").categories, (QStringList{"a", "b", "c"}));
    // An empty file is a successful read with no categories, not an error.
    EXPECT_EQ(read("").categories, QStringList());
}

// What is not text is skipped line by line, counted as an editor numbers lines (blank ones
// too), and the good lines around it stay.
TEST_F(CategoryFileTest, LinesThatAreNotTextAreSkippedAndNumbered)
{
    const QByteArray hongbao = "\xba\xec\xb0\xfc"; // 红包 in GBK
    const QString utf8Text = QStringLiteral("宝妈群\r\n红包群\r\n");
    // Inputs containing NUL bytes need an explicit length or a QByteArray source, since a plain
    // literal would end at the first NUL. In the last case the bytes are a NUL b NUL CR NUL LF
    // NUL: the NUL between CR and LF makes them two line ends, giving three lines, each with a
    // NUL.
    const struct Case {
        const char* name;
        QByteArray bytes;
        QStringList categories;
        QList<int> skipped;
    } cases[] = {
        {"invalid sequences between good lines",
         hongbao + "\r\n\x81\x20x\r\n\r\nQQ\r\n\xff\xff\r\n\xba\r\n" + hongbao,
         {"红包", "QQ", "红包"},
         {2, 5, 6}},
        {"random bytes", QByteArray::fromHex("8f3a00c7e1ff10fe0a9d9e7f0b80fa"), {}, {1, 2}},
        {"NUL bytes", hongbao + QByteArray("\0a\nb\0\r\nok", 9), {"ok"}, {1, 2}},
        {"control characters", "tab\there\r\nbell\a\r\nfine", {"fine"}, {1, 2}},
        {"a cut-off character ends the file", hongbao + "\r\n" + hongbao + "\xba", {"红包"}, {2}},
        {"UTF-8 without a mark", utf8Text.toUtf8(), {"宝妈群", "红包群"}, {}},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8Text.toUtf8(), {"宝妈群", "红包群"}, {}},
        {"UTF-8 with a mark and a bad line",
         "\xEF\xBB\xBFok\n\xc3\n\xe4\xb8\xad",
         {"ok", "中"},
         {2}},
        {"UTF-16 LE with a mark",
         "\xFF\xFE" + utf16(utf8Text + "last", QStringConverter::Utf16LE),
         {"宝妈群", "红包群", "last"},
         {}},
        {"UTF-16 BE with a mark, a lone surrogate and an odd byte",
         QByteArray("\xFE\xFF\x00\x61\x00\x0A\xD8\x00\x00\x0A\x00\x62\x00", 13),
         {"a"},
         {2, 3}},
        {"a mark starting a later line, and a line of a mark alone",
         "\xEF\xBB\xBF"
         "a\n\xEF\xBB\xBF\n\xEF\xBB\xBF"
         "b",
         {"a", "b"},
         {}},
        {"UTF-16 without a mark", utf16("ab\r\n", QStringConverter::Utf16LE), {}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const base::CategoryFile file = read(c.bytes);
        EXPECT_EQ(file.categories, c.categories) << c.name;
        EXPECT_EQ(file.skippedLines, c.skipped) << c.name;
    }
}

// Three numbers are listed in full; five become the first three followed by the total, 5.
TEST_F(CategoryFileTest, SkippedLinesText)
{
    const struct {
        QList<int> lines;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{3}, "分类文件“/d/list.txt”第 3 行不是有效的文本，已跳过"},
        {{3, 7, 9}, "分类文件“/d/list.txt”第 3、7、9 行不是有效的文本，已跳过"},
        {{3, 7, 9, 12, 40}, "分类文件“/d/list.txt”第 3、7、9 行等 5 行不是有效的文本，已跳过"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::skippedLinesText("/d/list.txt", c.lines), QString::fromUtf8(c.text));
}

TEST_F(CategoryFileTest, MissingFileNamesTheFile)
{
    // The fixture's folder is new for each test, so list.txt does not exist yet.
    const auto missing = base::readCategoryFile(path);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().contains("list.txt"));

    // A folder in place of the file cannot be read either.
    const auto folder = base::readCategoryFile(dir.path());
    ASSERT_FALSE(folder.has_value());
    EXPECT_TRUE(folder.error().contains(dir.path()));
}

} // namespace
