/*
 * Matches one run of tokens, each taking exactly one character, at the start, at the end or at the
 * leftmost place within a text. Tokens are added first; prepareSearch then builds what findIn
 * reads: a failure table when the tokens are all literals, otherwise bit masks telling which
 * tokens accept a character. matchForward and matchBackward test the tokens one by one and use
 * neither. Where the masks would grow too large they are left empty, and masksFor works each one
 * out as it is needed, with the same result.
 */
#include "store/likesegment.h"

#include "store/liketext.h"

#include <algorithm>

namespace store {

namespace {

// Past these sizes the tables cost more memory, or more time to build, than the per-character
// masks they save; a LIKE keyword never comes near them.
constexpr size_t kMaxMaskWords = size_t(1) << 20;
constexpr size_t kMaxMaskWork = size_t(1) << 24;
constexpr size_t kMaxSubTables = 1024;

constexpr char32_t kCodePoints = 0x110000;
constexpr char32_t kBlock = 256;

} // namespace

void LikeSegment::addLiteral(char32_t folded) {
    m_tokens.push_back({Token::Kind::Literal, false, folded});
}

void LikeSegment::addAnyOne() {
    m_tokens.push_back({Token::Kind::AnyOne});
    m_allLiterals = false;
}

void LikeSegment::addSet(bool negated, const std::vector<Range>& ranges) {
    // The token records where its ranges will start, so it must be added before they are appended.
    // A set with no ranges accepts nothing, or any character when negated.
    m_tokens.push_back({Token::Kind::Set, negated, 0, int(m_ranges.size()), int(ranges.size())});
    m_ranges.insert(m_ranges.end(), ranges.begin(), ranges.end());
    m_allLiterals = false;
}

void LikeSegment::prepareSearch() {
    if (m_tokens.empty())
        return;
    if (m_allLiterals)
        buildFailures();
    else
        buildMasks();
}

// m_failures[k] is the length of the longest proper prefix that also ends at token k: aabaa gives
// 0, 1, 0, 1, 2.
void LikeSegment::buildFailures() {
    m_failures.assign(m_tokens.size(), 0);
    int border = 0;
    for (size_t k = 1; k < m_tokens.size(); ++k) {
        while (border > 0 && m_tokens[k].ch != m_tokens[border].ch)
            border = m_failures[border - 1];
        if (m_tokens[k].ch == m_tokens[border].ch)
            ++border;
        m_failures[k] = border;
    }
}

void LikeSegment::buildMasks() {
    m_words = int((m_tokens.size() + 63) / 64);
    // Cuts the code points into intervals within which no token tells two apart. Tokens a, _ and
    // [0-9] give the bounds 0, 0x30, 0x3A, 0x61 and 0x62: five intervals, so five masks.
    std::vector<char32_t> bounds = {0};
    for (const Token& token : m_tokens) {
        if (token.kind == Token::Kind::Literal) {
            bounds.push_back(token.ch);
            bounds.push_back(token.ch + 1);
        }
    }
    for (const Range& range : m_ranges) {
        bounds.push_back(range.low);
        bounds.push_back(range.high + 1);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // Bounds past the last code point cut nothing a text can hold.
    while (bounds.back() >= kCodePoints)
        bounds.pop_back();

    const size_t intervals = bounds.size();
    if (intervals * size_t(m_words) > kMaxMaskWords ||
        intervals * (m_tokens.size() + m_ranges.size()) > kMaxMaskWork)
        return;

    // An entry of 0 or more is the interval of a whole 256-character block; a negative one is
    // ~index of a sub-table with an interval for each character. The ~ keeps sub-table 0 (-1)
    // apart from interval 0.
    m_blockIntervals.assign(kCodePoints / kBlock, 0);
    size_t interval = 0; // the one holding the code point looked at
    for (char32_t block = 0; block < kCodePoints / kBlock; ++block) {
        const char32_t first = block * kBlock;
        while (interval + 1 < intervals && bounds[interval + 1] <= first)
            ++interval;
        if (interval + 1 == intervals || bounds[interval + 1] >= first + kBlock) {
            m_blockIntervals[block] = int(interval);
            continue;
        }
        if (m_subIntervals.size() / kBlock == kMaxSubTables) {
            // m_masks is still empty here, which is what makes masksFor test the tokens instead.
            m_blockIntervals.clear();
            m_subIntervals.clear();
            return;
        }
        m_blockIntervals[block] = ~int(m_subIntervals.size() / kBlock);
        for (char32_t c = first; c < first + kBlock; ++c) {
            // Bounds are distinct, so at most one interval starts at each character and one step
            // is enough.
            if (interval + 1 < intervals && bounds[interval + 1] <= c)
                ++interval;
            m_subIntervals.push_back(int(interval));
        }
    }

    // For a, _ and [0-9] the masks are 2, 6, 2, 3 and 2: bit 1 throughout for _, bit 2 for the
    // digits, bit 0 for a.
    m_masks.assign(intervals * size_t(m_words), 0);
    for (size_t k = 0; k < intervals; ++k) {
        // Every code point of the interval is accepted by the same tokens as its first one.
        quint64* mask = &m_masks[k * size_t(m_words)];
        for (size_t t = 0; t < m_tokens.size(); ++t) {
            if (accepts(m_tokens[t], bounds[k]))
                mask[t / 64] |= quint64(1) << (t % 64);
        }
    }
}

bool LikeSegment::accepts(const Token& token, char32_t folded) const {
    switch (token.kind) {
    case Token::Kind::Literal:
        return token.ch == folded;
    case Token::Kind::AnyOne:
        return true;
    case Token::Kind::Set: {
        bool inSet = false;
        for (int r = token.firstRange; r < token.firstRange + token.rangeCount && !inSet; ++r)
            inSet = m_ranges[r].low <= folded && folded <= m_ranges[r].high;
        return inSet != token.negated;
    }
    }
    return false;
}

// The result points into m_masks or at scratch, which then needs m_words words and is overwritten
// by the next call.
const quint64* LikeSegment::masksFor(char32_t folded, quint64* scratch) const {
    if (!m_masks.empty()) {
        const int block = m_blockIntervals[folded / kBlock];
        const int interval =
            block >= 0 ? block : m_subIntervals[size_t(~block) * kBlock + folded % kBlock];
        return &m_masks[size_t(interval) * size_t(m_words)];
    }
    std::fill(scratch, scratch + m_words, 0);
    for (size_t t = 0; t < m_tokens.size(); ++t) {
        if (accepts(m_tokens[t], folded))
            scratch[t / 64] |= quint64(1) << (t % 64);
    }
    return scratch;
}

// pos moves even when the match fails, so a caller must not go on with it after false.
template <typename Text>
bool LikeSegment::matchForward(const Text& text, qsizetype& pos, qsizetype end) const {
    for (const Token& token : m_tokens) {
        if (pos >= end || !accepts(token, text.next(pos, end)))
            return false;
    }
    return true;
}

// LikePattern passes as begin the place where the first segment stopped, so the two cannot share
// characters: a%a does not match a.
template <typename Text>
bool LikeSegment::matchBackward(const Text& text, qsizetype begin, qsizetype& end) const {
    for (auto token = m_tokens.rbegin(); token != m_tokens.rend(); ++token) {
        if (end <= begin || !accepts(*token, text.previous(end, begin)))
            return false;
    }
    return true;
}

template <typename Text>
bool LikeSegment::findIn(const Text& text, qsizetype& pos, qsizetype end) const {
    if (m_tokens.empty())
        return true;
    return m_allLiterals ? findLiterals(text, pos, end) : findShiftAnd(text, pos, end);
}

template <typename Text>
bool LikeSegment::findLiterals(const Text& text, qsizetype& pos, qsizetype end) const {
    const int length = int(m_tokens.size());
    int matched = 0;
    // A character takes at least one unit, so fewer units than characters still wanted means no
    // occurrence can fit any more.
    for (qsizetype i = pos; end - i >= length - matched;) {
        const char32_t c = text.next(i, end);
        // On a mismatch only matched shrinks; i never goes back. Finding aab in aaab, the third a
        // drops matched from 2 to 1, counts it up to 2 again, and b completes it.
        while (matched > 0 && m_tokens[matched].ch != c)
            matched = m_failures[matched - 1];
        if (m_tokens[matched].ch == c && ++matched == length) {
            pos = i;
            return true;
        }
    }
    return false;
}

// Bit t of state is set when the last t + 1 characters match tokens 0 to t. With a, _ and [0-9],
// the text ab7 takes state through 1, 2 and 4, and 4 is the found bit.
template <typename Text>
bool LikeSegment::findShiftAnd(const Text& text, qsizetype& pos, qsizetype end) const {
    // Every token takes one character, so the first occurrence to end is also the leftmost.
    const size_t last = m_tokens.size() - 1;
    const quint64 found = quint64(1) << (last % 64);
    if (m_words == 1) {
        quint64 scratch = 0;
        quint64 state = 0;
        for (qsizetype i = pos; i < end;) {
            state = ((state << 1) | 1) & *masksFor(text.next(i, end), &scratch);
            if (state & found) {
                pos = i;
                return true;
            }
        }
        return false;
    }
    std::vector<quint64> state(size_t(m_words), 0);
    std::vector<quint64> scratch(m_masks.empty() ? size_t(m_words) : 0);
    for (qsizetype i = pos; i < end;) {
        const quint64* mask = masksFor(text.next(i, end), scratch.data());
        quint64 carry = 1;
        for (int w = 0; w < m_words; ++w) {
            // Bit 63 moves into the next word, so a match can pass from token 63 to token 64.
            const quint64 out = state[w] >> 63;
            state[w] = ((state[w] << 1) | carry) & mask[w];
            carry = out;
        }
        if (state[last / 64] & found) {
            pos = i;
            return true;
        }
    }
    return false;
}

// The templates are defined here, so each text type that other sources use needs its
// instantiations here.
template bool LikeSegment::matchForward(const Utf16Text&, qsizetype&, qsizetype) const;
template bool LikeSegment::matchForward(const Latin1Text&, qsizetype&, qsizetype) const;
template bool LikeSegment::matchBackward(const Utf16Text&, qsizetype, qsizetype&) const;
template bool LikeSegment::matchBackward(const Latin1Text&, qsizetype, qsizetype&) const;
template bool LikeSegment::findIn(const Utf16Text&, qsizetype&, qsizetype) const;
template bool LikeSegment::findIn(const Latin1Text&, qsizetype&, qsizetype) const;

} // namespace store
