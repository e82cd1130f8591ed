#include "index/UnitText.h"

#include "platform/TextFile.h"

namespace tagindex {

namespace {

void AddLine(TUnitText& unit, std::string_view line)
{
    unit.LineStarts.push_back(static_cast<uint32_t>(unit.Text.size()));
    unit.Text.append(line);
    unit.Text += '\n';
}

} // namespace

std::string_view TUnitText::Line(int n) const
{
    if (n < 1 || n > LineCount())
        return {};
    const size_t start = LineStarts[static_cast<size_t>(n - 1)];
    const size_t end = n < LineCount() ? LineStarts[static_cast<size_t>(n)] - 1 : Text.size() - 1;
    return std::string_view(Text).substr(start, end - start);
}

TUnitText UnitTextOf(std::string_view text)
{
    TUnitText unit;
    unit.Text.reserve(text.size() + 1);
    size_t start = 0;
    const size_t stop = std::min(text.find('\x1a'), text.size());
    while (start < stop) {
        const size_t end = std::min(text.find_first_of("\r\n", start), stop);
        AddLine(unit, text.substr(start, end - start));
        start = end + 1;
        if (end < stop && text[end] == '\r' && start < stop && text[start] == '\n')
            ++start;
    }
    return unit;
}

TUnitText UnitTextOf(const TLines& lines)
{
    TUnitText unit;
    size_t size = 0;
    for (const auto line : lines)
        size += line.size() + 1;
    unit.Text.reserve(size);
    unit.LineStarts.reserve(lines.size());
    for (const auto line : lines)
        AddLine(unit, line);
    return unit;
}

TUnitText LoadUnitFile(const std::string& fileName)
{
    platform::TTextFileReader reader(fileName);
    TUnitText unit;
    std::string_view line;
    while (reader.ReadLine(line))
        AddLine(unit, line);
    return unit;
}

} // namespace tagindex
