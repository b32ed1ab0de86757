#pragma once

#include <QString>

#include <optional>
#include <vector>

// One record of the erweima table for a fixture; nullopt is NULL.
struct ErweimaRecord {
    std::optional<QString> jianjie;
    std::optional<QString> fabu;
    std::optional<QString> list;
    std::optional<QString> city;
    std::optional<QString> imgweb;
    std::optional<QString> yuan;
};

// Writes an Access file holding the table erweima (id long, then the six text fields) with
// our Jet4 writer. Returns an empty string on success, else the writer's message.
QString writeErweimaDb(const QString& path, const std::vector<ErweimaRecord>& records);
