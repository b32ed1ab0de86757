#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace base {

struct CategoryFile {
    QStringList categories;
    // The numbers (from 1) of the lines that were not text and were left out, in order.
    QList<int> skippedLines;
};

// The category file: one category a line (ended by CR LF, LF or a lone CR), blank lines and
// line ends dropped. Read as the design's Windows string list reads it: in the encoding a
// byte-order mark names (UTF-8, UTF-16 LE or BE), else GBK (code page 936). A file without a
// mark that is not GBK throughout but is UTF-8 throughout is read as UTF-8, as editors here
// save it. A line that does not decode strictly, or holds a control character (NUL, TAB...),
// an unpaired surrogate or a private-use character (GBK's user-defined codes, which no font
// shows), is skipped and its number kept. The error names the file and the reason.
std::expected<CategoryFile, QString> readCategoryFile(const QString& path);

// The box for skipped lines, empty when there are none: "分类文件“<path>”第 3 行不是有效的
// 文本，已跳过"; up to three numbers are listed, more are counted ("第 3、7、9 行等 5 行").
QString skippedLinesText(const QString& path, const QList<int>& skippedLines);

} // namespace base
