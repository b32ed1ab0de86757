#pragma once

#include "listing/resultrow.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Compares two texts as the list's sort does: their GBK bytes, ASCII letters a-z folded to A-Z
// (single-byte characters only), byte by byte; a prefix comes first. Negative, 0 or positive.
int compareGbkFolded(const QByteArray& a, const QByteArray& b);

// Sorts rows by column (0 = caption, c > 0 = sub-item c - 1) in direction +1 (ascending) or
// -1 (descending), comparing with compareGbkFolded; numbers compare as text. Stable.
void sortRows(std::vector<ResultRow>& rows, int column, int direction);

// The rows whose publish time contains today ("yyyy-mm-dd"), in their order, captions kept.
std::vector<ResultRow> keepPublishedOn(std::vector<ResultRow> rows, const QString& today);
