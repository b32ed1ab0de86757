#pragma once

#include "listing/resultrow.h"

#include <QAbstractTableModel>

#include <vector>

// The rows of the result list, with the eight columns "Num", "标题" ... "来源". Lives on the UI
// thread; rows arrive in batches from the listings.
class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 8;

    explicit ResultModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<ResultRow>& rows() const { return m_rows; }
    const ResultRow* rowAt(int position) const;

    void clear();
    void append(std::vector<ResultRow> rows);
    // Replaces every row at once (after a sort or a filter).
    void replaceAll(std::vector<ResultRow> rows);
    // Sets the status of the row at position and the QR code text behind it (the status cell's
    // tool tip; none when empty). False when there is no row at position.
    bool setStatus(int position, const QString& status, const QString& decodedText = {});

private:
    std::vector<ResultRow> m_rows;
};
