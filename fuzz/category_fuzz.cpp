// The category file reader on any bytes: GBK decoding and the split into lines. Every category
// it gives must be one non-empty line without its line end.
//
// Input: the file's bytes.
#include "base/gbktext.h"
#include "fuzz/memoryfile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const MemoryFile file("category_fuzz.txt", data, size);
    if (file.valid()) {
        const auto categories = base::readCategoryFile(file.path());
        if (!categories)
            std::abort(); // the file is there and readable
        for (const QString& category : *categories) {
            if (category.isEmpty() || category.contains(u'\n') || category.endsWith(u'\r'))
                std::abort();
        }
    }
    return 0;
}
