#include "index/UnitText.h"

#include "platform/TextFile.h"

#include <algorithm>

namespace tagindex {

namespace {

void AddLine(TUnitText& unit, std::string_view line)
{
    unit.LineStarts.push_back(static_cast<uint32_t>(unit.Text.size()));
    unit.Text.append(line);
    unit.Text += '\n';
}

// Turns the text in place into lines ended by LF: a CR LF or a lone CR becomes one LF,
// a Ctrl-Z ends the text, and a last line without a line end gets one.
void Normalize(TUnitText& unit)
{
    std::string& t = unit.Text;
    const size_t size = std::min(t.find('\x1a'), t.size());
    unit.LineStarts.clear();
    size_t w = 0;
    bool lineStart = true;
    for (size_t r = 0; r < size; ++r) {
        if (lineStart) {
            unit.LineStarts.push_back(static_cast<uint32_t>(w));
            lineStart = false;
        }
        const char c = t[r];
        if (c == '\r') {
            t[w++] = '\n';
            if (r + 1 < size && t[r + 1] == '\n')
                ++r;
            lineStart = true;
        } else {
            t[w++] = c;
            lineStart = c == '\n';
        }
    }
    t.resize(w);
    if (!t.empty() && t.back() != '\n')
        t += '\n';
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
    unit.Text.assign(text);
    Normalize(unit);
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
    // The platform's reader refuses what is no regular file and raises on a read error.
    platform::TTextFileReader reader(fileName);
    TUnitText unit;
    std::string_view line;
    while (reader.ReadLine(line))
        AddLine(unit, line);
    return unit;
}

} // namespace tagindex
