#pragma once

#include "listing/listingrecords.h"
#include "listing/resultrow.h"
#include "store/firstfailure.h"

#include <QStringList>

#include <memory>
#include <vector>

// The list as it stood at one moment, for a worker to read while the list goes on: the rows at
// positions 0 .. count - 1. Immutable and self-contained.
struct RowsSnapshot {
    std::shared_ptr<const ListingRecords> records;
    std::shared_ptr<const std::vector<int>> order; // numbers by position
    int count = 0;
    // Only when taken with statuses; empty too while no row has one.
    std::vector<ListedRow> rows;
    QStringList statusTexts;

    // Appends the text in column (0 = caption, c > 0 = sub-item c - 1) of the row at position.
    void appendText(int position, int column, QString& out) const;
    // The positions in the order of their rows in the file, where texts the table does not keep
    // are read fastest: a walk for BlockTexts.
    std::vector<int> fileOrder() const;
};

// One column of a snapshot's rows for work that goes over them in one order from one or two
// threads (a sort, the gallery page, the table file): the rows are read a block at a time, from
// the file in file order where the table does not keep the column. Each reader keeps its own
// block for each of two threads, so readers of several columns read in turn on one thread
// each read a block once. The first read that fails is kept in failure(); its rows read as
// empty.
class BlockTexts {
public:
    // walk: the order the rows are gone over in, as positions; without one, by position.
    BlockTexts(std::shared_ptr<const RowsSnapshot> rows, int column,
               std::shared_ptr<const std::vector<int>> walk = nullptr);
    ~BlockTexts();
    BlockTexts(const BlockTexts&) = delete;
    BlockTexts& operator=(const BlockTexts&) = delete;
    // Appends the text of the i-th row of the walk.
    void appendText(int i, QString& out) const;
    // The store's message for the first read that failed, or "".
    QString failure() const { return m_failure.message(); }
    bool failed() const { return m_failure.failed(); }

private:
    std::shared_ptr<const RowsSnapshot> m_rows;
    int m_column;
    std::shared_ptr<const std::vector<int>> m_walk;
    struct Blocks;
    std::unique_ptr<Blocks> m_blocks; // the block each thread read last
    mutable store::FirstFailure m_failure;
};
