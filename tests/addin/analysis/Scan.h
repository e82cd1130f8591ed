// Small helpers for the analysis tests: a unit written from lines, lists as rows.
#pragma once

#include "addin/analysis/TagLst.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace analysis_test {

// One entry as the tests compare it.
struct Row {
    std::string Name;
    int Kind;
    int Visibility;
    int LineNo;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "{\"" << r.Name << "\", " << r.Kind << ", " << r.Visibility << ", " << r.LineNo << "}";
}

inline std::vector<Row> Rows(const analysis::TTagList& list)
{
    std::vector<Row> rows;
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list[i].Reserved, 0);
        rows.push_back({list[i].Name, list[i].Kind, list[i].Visibility, list[i].LineNo});
    }
    return rows;
}

// The lines joined with CR LF, each line ended.
inline std::string Unit(const std::vector<std::string>& lines, const std::string& eol = "\r\n")
{
    std::string text;
    for (const auto& l : lines)
        text += l + eol;
    return text;
}

// The lines handed over one by one, as an editor's buffer would give them.
inline analysis::TLineSource Lines(const std::vector<std::string>& lines)
{
    return [&lines, i = size_t(0)](std::string_view& line) mutable {
        if (i == lines.size())
            return false;
        line = lines[i++];
        return true;
    };
}

} // namespace analysis_test
