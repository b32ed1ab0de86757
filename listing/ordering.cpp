#include "listing/ordering.h"

#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

bool isGbkLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

unsigned char foldAscii(unsigned char byte) {
    return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
}

// Folds in place; afterwards a plain unsigned byte comparison gives compareGbkFolded's order.
// Two texts share their lead/trail positions up to their first difference, so folding each
// on its own cannot change which byte decides.
void foldGbk(QByteArray& bytes) {
    char* data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (isGbkLeadByte(byte))
            ++i; // the trail byte may lie in 'a'..'z' and stays as it is
        else
            data[i] = static_cast<char>(foldAscii(byte));
    }
}

int compareBytes(const QByteArray& a, const QByteArray& b) {
    const qsizetype common = std::min(a.size(), b.size());
    if (const int c = std::memcmp(a.constData(), b.constData(), size_t(common)))
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

int compareGbkFolded(const QByteArray& a, const QByteArray& b) {
    const qsizetype common = std::min(a.size(), b.size());
    bool trail = false;
    for (qsizetype i = 0; i < common; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (!trail) {
            ca = foldAscii(ca);
            cb = foldAscii(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Equal bytes: both texts are at the same kind of position in the next step too.
        trail = !trail && isGbkLeadByte(ca);
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void sortRows(std::vector<ResultRow>& rows, int column, int direction) {
    if (column < 0 || column > ResultRow::SubItemCount)
        return;

    // One encoding per cell: the comparisons then work on ready, folded bytes.
    QStringEncoder encoder("GBK");
    std::vector<QByteArray> keys;
    keys.reserve(rows.size());
    for (const ResultRow& row : rows) {
        encoder.resetState();
        QByteArray key = encoder.encode(row.column(column));
        foldGbk(key);
        keys.push_back(std::move(key));
    }

    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const bool descending = direction < 0;
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const int c = compareBytes(keys[x], keys[y]);
        return descending ? c > 0 : c < 0;
    });

    std::vector<ResultRow> sorted;
    sorted.reserve(rows.size());
    for (const size_t i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

std::vector<ResultRow> keepPublishedOn(std::vector<ResultRow> rows, const QString& today) {
    std::vector<ResultRow> kept;
    kept.reserve(rows.size());
    for (ResultRow& row : rows) {
        if (row.sub[ResultRow::Published].contains(today))
            kept.push_back(std::move(row));
    }
    return kept;
}
