#include "addin/analysis/RefPrsr.h"

#include "addin/analysis/Tokens.h"
#include "platform/Ansi.h"
#include "platform/TextFile.h"

#include <array>

namespace analysis {

namespace {

constexpr std::array<std::string_view, 6> Excluded = {"*", "procedure", "function", "constructor",
                                                      "destructor", "property"};

bool HasWord(std::string_view text, std::string_view name)
{
    size_t i = 0;
    const size_t len = text.size();
    while (i < len) {
        const size_t start = text.find_first_not_of(Delimiters, i);
        if (start == std::string_view::npos)
            return false;
        size_t end = text.find_first_of(Delimiters, start);
        if (end == std::string_view::npos)
            end = len;
        if (text.substr(start, end - start) == name)
            return true;
        i = end;
    }
    return false;
}

// "%4d %s" without the 4096-character limit of a formatted result: a long line gives
// its whole entry.
std::string EntryText(long long lineNo, std::string_view trimmed)
{
    std::string number = std::to_string(lineNo);
    std::string text;
    text.reserve(5 + number.size() + trimmed.size());
    if (number.size() < 4)
        text.append(4 - number.size(), ' ');
    text += number;
    text += ' ';
    text += trimmed;
    return text;
}

} // namespace

bool LineMentions(std::string_view line, std::string_view name)
{
    if (name.empty() || line.find(name) == std::string_view::npos)
        return false;
    const std::string_view trimmed = platform::TrimLeftView(line);
    if (trimmed == name)
        return true;
    for (const std::string_view part : Excluded)
        if (trimmed.find(part) != std::string_view::npos)
            return false;
    return HasWord(trimmed, name);
}

void ScanReferences(const std::string& fileName, std::string_view name, const TTagSink& onRef)
{
    platform::TTextFileReader reader(fileName);
    if (name.empty())
        return; // no line mentions it
    long long lineNo = 0;
    std::string_view line;
    // Only lines that hold the name can mention it; the reader passes over the rest.
    while (reader.ReadLineContaining(name, line, lineNo)) {
        if (!LineMentions(line, name))
            continue;
        RTagItem item;
        item.Name = EntryText(lineNo, platform::TrimLeftView(line));
        item.Kind = tkReference;
        item.Visibility = tvNone;
        item.LineNo = static_cast<int32_t>(lineNo);
        onRef(item);
    }
}

void FindReferences(const std::string& fileName, const std::string& name, TTagList& refs)
{
    ScanReferences(fileName, name, [&](const RTagItem& item) { AddTag(refs, item); });
}

} // namespace analysis
