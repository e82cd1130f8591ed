/*
 * Finds a place in a file by searching for the text around it, and writes places as short text for
 * messages. PlaceOf takes the "|" out of the pattern, looks for the rest in the file and turns the
 * offset into a line and column, both counted from 1. The fixture helpers give paths in one
 * workspace folder, for callers to pass to it.
 */
#include "tests/model/Places.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace model_testing {

TPlace PlaceOf(const std::string& path, const std::string& pattern)
{
    TPlace place;
    place.Path = path;
    const size_t bar = pattern.find('|');
    std::string plain = pattern;
    if (bar != std::string::npos)
        plain.erase(bar, 1);
    const std::string text = testing_support::ReadFile(path);
    const size_t at = text.find(plain);
    if (at == std::string::npos) {
        ADD_FAILURE() << "\"" << plain << "\" is not in " << path;
        return place;
    }
    if (text.find(plain, at + 1) != std::string::npos) {
        ADD_FAILURE() << "\"" << plain << "\" is in " << path << " more than once";
        return place;
    }
    // The "|" keeps its index once taken out: in "Shape.|Draw" it is 6, so the place is six
    // characters past the start of the match. Without a "|" the place is that start.
    const size_t offset = at + (bar == std::string::npos ? 0 : bar);
    place.Line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i)
        if (text[i] == '\n') {
            ++place.Line;
            lineStart = i + 1;
        }
    place.Column = static_cast<int>(offset - lineStart) + 1;
    return place;
}

std::string Show(const TPlace& p)
{
    return std::filesystem::path(p.Path).filename().string() + ":" + std::to_string(p.Line) + ":" +
           std::to_string(p.Column);
}

std::string Show(const model::TSpan& s)
{
    return std::filesystem::path(s.Path).filename().string() + ":" + std::to_string(s.Range.StartLine) + ":" +
           std::to_string(s.Range.StartColumn);
}

std::string Fixtures() { return testing_support::SourcePath("tests/model/fixtures/ws"); }

std::string Fixture(const std::string& relative) { return Fixtures() + "/" + relative; }

bool HaveFpcSource()
{
    std::error_code ec;
    return std::filesystem::is_directory("/usr/share/fpcsrc", ec);
}

} // namespace model_testing
