// The category file reader on any bytes: the byte-order marks, strict decoding and the split
// into lines. Every category it gives must be one non-empty line of text without its line end
// or any control character, and the skipped lines' numbers must rise.
//
// Input: the file's bytes.
#include "base/categoryfile.h"
#include "fuzz/memoryfile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file("category_fuzz.txt", data, size);
    if (file.valid()) {
        const auto read = base::readCategoryFile(file.path());
        if (!read)
            std::abort(); // the file is there and readable
        for (const QString& category : read->categories) {
            if (category.isEmpty() || !category.isValidUtf16())
                std::abort();
            for (const QChar c : category) {
                if (c.category() == QChar::Other_Control)
                    std::abort();
            }
        }
        int last = 0;
        for (const int line : read->skippedLines) {
            if (line <= last || qsizetype(line) > qsizetype(size) + 1)
                std::abort();
            last = line;
        }
        if (!read->skippedLines.isEmpty()
            && base::skippedLinesText(file.path(), read->skippedLines).isEmpty())
            std::abort();
    }
    return 0;
}
