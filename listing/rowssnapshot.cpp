#include "listing/rowssnapshot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

namespace {

constexpr int kStatusColumn = 1 + ResultRow::Status;
constexpr int kBlockRows = 1 << 18; // rows scattered over the file share its pages

// Rows [begin, end) of the walk, their texts end to end.
struct ReadBlock {
    int begin = 0;
    int end = 0;
    QString texts;
    std::vector<qsizetype> ends;
};

} // namespace

// A block for each of the first two threads that read; the owner of a slot is set once, so a
// thread finds its own without a lock. A third thread (none reads so today) reads row by row.
struct BlockTexts::Blocks {
    struct Slot {
        std::atomic<std::thread::id> owner{};
        ReadBlock block;
    };
    std::array<Slot, 2> perThread;

    ReadBlock* ofThisThread()
    {
        const std::thread::id me = std::this_thread::get_id();
        for (Slot& slot : perThread) {
            std::thread::id owner = slot.owner.load(std::memory_order_acquire);
            if (owner == me)
                return &slot.block;
            if (owner == std::thread::id() && slot.owner.compare_exchange_strong(owner, me))
                return &slot.block;
        }
        return nullptr;
    }
};

void RowsSnapshot::appendText(int position, int column, QString& out) const
{
    const int number = (*order)[position];
    if (column == 0)
        out += QString::number(number);
    else if (column == kStatusColumn)
        out += statusTexts.value(rows.empty() ? 0 : int(rows[number].status));
    else
        records->appendText(number, column - 1, out);
}

std::vector<int> RowsSnapshot::fileOrder() const
{
    // Table rows are unique within a listing: placing each position at its row sorts them in
    // one pass.
    std::vector<int> atRow(size_t(records ? records->tableRowCount() : 0), -1);
    for (int p = 0; p < count; ++p)
        atRow[size_t(records->tableRow((*order)[size_t(p)]))] = p;
    std::vector<int> walk;
    walk.reserve(size_t(count));
    for (int p : atRow) {
        if (p >= 0)
            walk.push_back(p);
    }
    return walk;
}

BlockTexts::BlockTexts(std::shared_ptr<const RowsSnapshot> rows, int column,
                       std::shared_ptr<const std::vector<int>> walk)
    : m_rows(std::move(rows)), m_column(column), m_walk(std::move(walk)),
      m_blocks(std::make_unique<Blocks>())
{}

BlockTexts::~BlockTexts() = default;

void BlockTexts::appendText(int position, QString& out) const
{
    if (m_column == 0 || m_column == kStatusColumn) {
        m_rows->appendText(m_walk ? (*m_walk)[size_t(position)] : position, m_column, out);
        return;
    }
    ReadBlock* own = m_blocks->ofThisThread();
    ReadBlock once;
    ReadBlock& block = own ? *own : once;
    thread_local std::vector<int> numbers;
    if (!own || position < block.begin || position >= block.end) {
        block.begin = position;
        block.end = std::min(position + (own ? kBlockRows : 1), m_rows->count);
        block.texts.resize(0);
        block.ends.clear();
        numbers.resize(size_t(block.end - block.begin));
        for (int i = block.begin; i < block.end; ++i)
            numbers[size_t(i - block.begin)] =
                (*m_rows->order)[size_t(m_walk ? (*m_walk)[size_t(i)] : i)];
        if (auto read = m_rows->records->readTexts(numbers, m_column - 1, block.texts, block.ends);
            !read) {
            m_failure.note(read.error());
            block.texts.resize(0);
            block.ends.assign(size_t(block.end - block.begin), 0);
        }
    }
    const size_t i = size_t(position - block.begin);
    const qsizetype start = i == 0 ? 0 : block.ends[i - 1];
    out.append(QStringView(block.texts).sliced(start, block.ends[i] - start));
}
