/*
 * Builds the shared case-fold table once, on the first call, even when threads race.
 */
#include "store/liketext.h"

#include <memory>

namespace store {

const char16_t* bmpFolds()
{
    static const std::unique_ptr<char16_t[]> folds = [] {
        auto table = std::make_unique<char16_t[]>(0x10000);
        // A char16_t counter would wrap to 0 and never end.
        for (char32_t c = 0; c < 0x10000; ++c) {
            const char32_t folded = QChar::toCaseFolded(c);
            table[c] = folded < 0x10000 ? char16_t(folded) : 0;
        }
        return table;
    }();
    return folds.get();
}

} // namespace store
