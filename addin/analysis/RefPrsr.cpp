#include "addin/analysis/RefPrsr.h"

#include "addin/analysis/Tokens.h"
#include "platform/Ansi.h"
#include "platform/TextFile.h"

#include <array>

namespace analysis {

namespace {

constexpr std::array<std::string_view, 6> Excluded = {"*", "procedure", "function", "constructor",
                                                      "destructor", "property"};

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

RTagItem ReferenceEntry(long long lineNo, std::string_view line)
{
    RTagItem item;
    item.Name = EntryText(lineNo, platform::TrimLeftView(line));
    item.Kind = tkReference;
    item.Visibility = tvNone;
    item.LineNo = static_cast<int32_t>(lineNo);
    return item;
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
    return WordPosition(trimmed, name) > 0;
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
        if (LineMentions(line, name))
            onRef(ReferenceEntry(lineNo, line));
    }
}

void ScanReferenceLines(const TLineSource& nextLine, std::string_view name, const TTagSink& onRef)
{
    long long lineNo = 0;
    std::string_view line;
    while (nextLine(line)) {
        ++lineNo;
        if (LineMentions(line, name))
            onRef(ReferenceEntry(lineNo, line));
    }
}

void FindReferences(const std::string& fileName, const std::string& name, TTagList& refs)
{
    ScanReferences(fileName, name, [&](const RTagItem& item) { AddTag(refs, item); });
}

} // namespace analysis
