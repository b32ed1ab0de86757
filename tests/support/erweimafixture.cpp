/*
 * Turns records into a one-table file by driving the Jet4 writer through create, one addRow per
 * record and finish; the first step that fails ends the run and its message is returned.
 */
#include "tests/support/erweimafixture.h"

#include "tests/support/erweima.h"

namespace {

jet4::Cell cell(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    return value->toStdString();
}

} // namespace

QString writeErweimaDb(const QString& path, const std::vector<ErweimaRecord>& records)
{
    auto writer = jet4::TableWriter::create(path.toStdString(), "erweima", jet4::erweimaColumns());
    if (!writer)
        return QString::fromStdString(writer.error());
    // One buffer serves all rows; its seven slots must keep the column order of erweimaColumns().
    std::vector<jet4::Cell> cells(7);
    long id = 0;
    for (const ErweimaRecord& r : records) {
        // Ids count from 1, so an error for the first record reads "record 1: ...".
        cells[0] = std::to_string(++id);
        cells[1] = cell(r.jianjie);
        cells[2] = cell(r.fabu);
        cells[3] = cell(r.list);
        cells[4] = cell(r.city);
        cells[5] = cell(r.imgweb);
        cells[6] = cell(r.yuan);
        if (auto added = (*writer)->addRow(cells); !added)
            return QStringLiteral("record %1: %2")
                .arg(id)
                .arg(QString::fromStdString(added.error()));
    }
    if (auto done = (*writer)->finish(); !done)
        return QString::fromStdString(done.error());
    return {};
}
