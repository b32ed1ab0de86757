#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

namespace store {

// The LIKE matcher compares case-folded code points. These readers hand them out from either form
// a cell is kept in, so one matcher serves both. Positions are storage units; both directions
// split the text at the same code point boundaries, and a read never crosses the limit it is given.

// The case folds of the BMP as one table: a lookup costs less than Qt's own table walk, and the
// matcher folds every character it reads. An entry of 0 (but U+0000's own) means "ask Qt".
const char16_t* bmpFolds();

inline char32_t foldBmp(const char16_t* folds, char16_t c)
{
    const char16_t folded = folds[c];
    return folded != 0 || c == 0 ? folded : QChar::toCaseFolded(char32_t(c));
}

inline char32_t foldCodePoint(char32_t c)
{
    return c < 0x10000 ? foldBmp(bmpFolds(), char16_t(c)) : QChar::toCaseFolded(c);
}

class Utf16Text {
public:
    explicit Utf16Text(QStringView text)
        : m_units(text.utf16()), m_size(text.size()), m_folds(bmpFolds())
    {}

    qsizetype size() const { return m_size; }

    // Reads the code point at i < end (a lone surrogate stands for itself) and moves past it.
    char32_t next(qsizetype& i, qsizetype end) const
    {
        const char16_t unit = m_units[i++];
        if (QChar::isHighSurrogate(unit) && i < end && QChar::isLowSurrogate(m_units[i]))
            return QChar::toCaseFolded(QChar::surrogateToUcs4(unit, m_units[i++]));
        return foldBmp(m_folds, unit);
    }

    // Reads the code point that ends at i > begin and moves before it.
    char32_t previous(qsizetype& i, qsizetype begin) const
    {
        const char16_t unit = m_units[--i];
        if (QChar::isLowSurrogate(unit) && i > begin && QChar::isHighSurrogate(m_units[i - 1])) {
            --i;
            return QChar::toCaseFolded(QChar::surrogateToUcs4(m_units[i], unit));
        }
        return foldBmp(m_folds, unit);
    }

private:
    const char16_t* m_units;
    qsizetype m_size;
    const char16_t* m_folds;
};

class Latin1Text {
public:
    explicit Latin1Text(QLatin1StringView text)
        : m_bytes(reinterpret_cast<const uchar*>(text.data())), m_size(text.size()),
          m_folds(bmpFolds())
    {}

    qsizetype size() const { return m_size; }
    // Folding may leave Latin-1 (the micro sign folds to the Greek mu), hence code points.
    char32_t next(qsizetype& i, qsizetype /*end*/) const { return foldBmp(m_folds, m_bytes[i++]); }
    char32_t previous(qsizetype& i, qsizetype /*begin*/) const
    {
        return foldBmp(m_folds, m_bytes[--i]);
    }

private:
    const uchar* m_bytes;
    qsizetype m_size;
    const char16_t* m_folds;
};

} // namespace store
