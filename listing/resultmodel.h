#pragma once

#include "listing/listingrecords.h"
#include "listing/resultrow.h"
#include "listing/rowssnapshot.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>

// The rows of the result list, with the eight columns "Num", "标题" ... "来源". A row is a
// reference: its number, by which the listing's records give its texts (read when the view
// asks for them) and the list keeps its status, and its position. Lives on the UI thread.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
signals:
    // Once a listing, when a text asked for could not be read (see damage()), after the call
    // that met it.
    void recordsDamaged(const QString& message);

public:
    static constexpr int ColumnCount = 8;

    explicit ResultModel(QObject* parent = nullptr);
    ~ResultModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The text in column (0 = caption) of the row at position, which must exist.
    QString text(int position, int column) const;
    // The QR code text the last download found for the row at position, or "".
    QString decodedText(int position) const;
    // Where that code was first saved, as the download gave it, or "".
    QString firstSaved(int position) const;
    // Why a text read since the listing began came back empty: the file changed or is damaged.
    // "" while every read succeeded.
    QString damage() const;

    // Swaps in an empty list; the old rows are freed on another thread.
    void clear();
    // Starts a listing's rows: records gives their texts; showUpTo then lists them. Called again
    // with records whose first rows are those shown, the listing goes on with them.
    void setRecords(std::shared_ptr<const ListingRecords> records);
    // Appends the listing's rows numbered from shownCount() up to count (exclusive).
    void showUpTo(int count);
    int shownCount() const { return m_shown; }

    // The rows now listed, for a worker. Statuses are copied only when asked for.
    RowsSnapshot snapshot(bool withStatuses) const;
    // Changes with every clear(): a result computed from an older list no longer applies.
    quint64 generation() const { return m_generation; }
    // Puts the rows numbered numbers (a new order of, or a choice from, the rows that stood at
    // positions 0 .. basedOn - 1) in their place; rows listed after basedOn follow them as they
    // are. Ignored when the list has been cleared since generation.
    void applyOrder(quint64 generation, std::vector<int> numbers, int basedOn);

    // Interns status, so every row holds only an index, and keeps the QR code text behind it
    // with where the code was first saved. The status cell's tool tip is savedNote, when given,
    // over the code's text; none without a code. False when there is no row at position.
    bool setStatus(int position, const QString& status, const QString& decodedText = {},
                   const QString& savedNote = {}, const QString& firstSaved = {});

private:
    // The order, copied first when a snapshot still shares it.
    std::vector<int>& ownOrder();
    ListedRow listedRow(int number) const
    {
        return m_rows.empty() ? ListedRow{} : m_rows[size_t(number)];
    }

    std::shared_ptr<const ListingRecords> m_records;
    int m_shown = 0;               // the listing's rows shown so far
    std::vector<ListedRow> m_rows; // by number; empty while no row has a status
    std::shared_ptr<std::vector<int>> m_order;
    QStringList m_statusTexts;
    struct Decoded {
        QString text;
        QString savedNote;
        QString firstSaved;
    };
    std::vector<Decoded> m_decoded; // ListedRow::decoded - 1
    // The code found for the row at position, or null.
    const Decoded* decodedAt(int position) const;
    quint64 m_generation = 0;
    mutable bool m_damageReported = false;
};
