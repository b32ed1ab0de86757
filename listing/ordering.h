#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <span>
#include <vector>

// Compares two texts as the list's sort does: their GBK bytes, ASCII letters a-z folded to A-Z
// (single-byte characters only), byte by byte; a prefix comes first. Negative, 0 or positive.
int compareGbkFolded(const QByteArray& a, const QByteArray& b);

// Appends the text of the row at position to out. Called off the UI thread, from two threads at
// once for long lists.
using TextAt = std::function<void(int position, QString& out)>;

// The positions 0 .. count - 1 in the order a column click gives the rows whose texts textAt
// yields: ascending (direction +1) or descending (-1) as compareGbkFolded orders the texts' GBK
// encodings, rows with equal texts in their present order either way. Numbers compare as text.
// With a walk (a permutation of the positions, the order their texts are cheapest to read in),
// textAt(i) gives the text of the row at position (*walk)[i]. Gives up, returning nothing, once
// stop is true.
std::vector<int> sortedPositions(int count, const TextAt& textAt, int direction,
                                 const std::atomic_bool& stop,
                                 const std::vector<int>* walk = nullptr);

// The positions 0 .. numbers.size() - 1 in ascending (direction +1) or descending (-1) order of
// their numbers, equal numbers in their present order either way: the "Num" column, which sorts
// 2 before 10. Any thread; no failure.
std::vector<int> sortedByNumber(std::span<const int> numbers, int direction);
