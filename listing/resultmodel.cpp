#include "listing/resultmodel.h"

#include <array>

namespace {

const std::array<QString, ResultModel::ColumnCount> kCaptions = {
    QStringLiteral("Num"),  QStringLiteral("标题"),   QStringLiteral("发布时间"),
    QStringLiteral("类型"), QStringLiteral("城市"),   QStringLiteral("二维码"),
    QStringLiteral("状态"), QStringLiteral("来源"),
};

} // namespace

ResultModel::ResultModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ResultRow& row = m_rows[index.row()];
    if (role == Qt::DisplayRole)
        return row.column(index.column());
    if (role == Qt::ToolTipRole && index.column() == ResultRow::Status + 1
        && !row.decodedText.isEmpty())
        return row.decodedText;
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= ColumnCount)
        return {};
    return kCaptions[section];
}

const ResultRow* ResultModel::rowAt(int position) const
{
    if (position < 0 || position >= rowCount())
        return nullptr;
    return &m_rows[position];
}

void ResultModel::clear()
{
    replaceAll({});
}

void ResultModel::append(std::vector<ResultRow> rows)
{
    if (rows.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    if (m_rows.empty())
        m_rows = std::move(rows);
    else
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
    endInsertRows();
}

void ResultModel::replaceAll(std::vector<ResultRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

bool ResultModel::setStatus(int position, const QString& status, const QString& decodedText)
{
    if (position < 0 || position >= rowCount())
        return false;
    m_rows[position].sub[ResultRow::Status] = status;
    m_rows[position].decodedText = decodedText;
    const QModelIndex cell = index(position, ResultRow::Status + 1);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ToolTipRole});
    return true;
}
