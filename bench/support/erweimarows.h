#pragma once

#include "tests/support/erweima.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

// The erweima-shaped rows the benchmarks write: titles, categories and cities come from pools
// of random Chinese text made up front, so that making a row costs little beside writing or
// reading it. The same index always gives the same row.
class ErweimaRows {
public:
    ErweimaRows()
    {
        std::mt19937 rng(7);
        for (int i = 0; i < 4096; ++i) {
            m_titles.push_back(chinese(rng, 40));
            m_categories.push_back(chinese(rng, 6));
            m_cities.push_back(chinese(rng, 3));
        }
    }

    // Row i (0-based); the returned cells are reused by the next call.
    const std::vector<jet4::Cell>& row(long i)
    {
        char date[32];
        // Publish times seldom repeat, as real ones do.
        std::snprintf(date, sizeof date, "2024-%02ld-%02ld %02ld:%02ld:%02ld", 1 + i % 12,
                      1 + i % 28, i / 7 % 24, i / 13 % 60, i / 17 % 60);
        m_cells[0] = std::to_string(i + 1);
        m_cells[1] = m_titles[size_t(i) % m_titles.size()];
        m_cells[2] = std::string(date);
        m_cells[3] = m_categories[size_t(i * 7) % m_categories.size()];
        m_cells[4] = i % 10 ? jet4::Cell(m_cities[size_t(i * 13) % m_cities.size()]) : std::nullopt;
        m_cells[5] = "http://img.example.com/qr/" + std::to_string(i) + ".jpg";
        m_cells[6] = "www.example.com";
        return m_cells;
    }

    // A category some rows have (the pool also holds empty ones).
    const std::string& someCategory() const
    {
        for (const std::string& c : m_categories)
            if (!c.empty())
                return c;
        return m_categories[0];
    }

private:
    static std::string chinese(std::mt19937& rng, int maxChars)
    {
        std::uniform_int_distribution<int> len(0, maxChars);
        std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
        std::string s;
        for (int n = len(rng); n > 0; --n) {
            const int c = cp(rng);
            s += char(0xE0 | (c >> 12));
            s += char(0x80 | ((c >> 6) & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
        return s;
    }

    std::vector<std::string> m_titles, m_categories, m_cities;
    std::vector<jet4::Cell> m_cells = std::vector<jet4::Cell>(7);
};
