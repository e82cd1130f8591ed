#include "index/scan/UnitText.h"

#include "platform/ByteScan.h"
#include "platform/FileRead.h"

#include <algorithm>
#include <cstring>

namespace tagindex {

namespace {

// Turns the text in place into lines ended by LF: a CR LF or a lone CR becomes one LF,
// a Ctrl-Z ends the text, and a last line without a line end gets one. Most units
// have no CR at all, and the rest are moved back over the CRs dropped. mayHoldCtrlZ:
// false for what ReadWholeText gave, which already ends before one.
void Normalize(std::string& t, bool mayHoldCtrlZ = true)
{
    if (const void* z = mayHoldCtrlZ ? std::memchr(t.data(), '\x1a', t.size()) : nullptr)
        t.resize(static_cast<size_t>(static_cast<const char*>(z) - t.data()));
    char* const s = t.data();
    const size_t size = t.size();
    const void* cr = std::memchr(s, '\r', size);
    if (cr) {
        size_t r = static_cast<size_t>(static_cast<const char*>(cr) - s), w = r;
        while (r < size) {
            // s[r] is a CR: it becomes the line's end, and an LF after it goes.
            s[w++] = '\n';
            r += r + 1 < size && s[r + 1] == '\n' ? 2 : 1;
            const size_t to = platform::bytescan::MoveBackToStop(s, r, w, size, '\r');
            w += to - r;
            r = to;
        }
        t.resize(w);
    }
    if (!t.empty() && t.back() != '\n')
        t += '\n';
}

} // namespace

const std::vector<uint32_t>& TUnitText::Starts() const
{
    if (!FStartsKnown) {
        FStarts.clear();
        const char* const s = Text.data();
        const size_t size = Text.size();
        for (size_t at = 0; at < size;) {
            FStarts.push_back(static_cast<uint32_t>(at));
            const void* lf = std::memchr(s + at, '\n', size - at);
            if (!lf)
                break;
            at = static_cast<size_t>(static_cast<const char*>(lf) - s) + 1;
        }
        FStartsKnown = true;
    }
    return FStarts;
}

void TUnitText::AddLine(std::string_view line)
{
    Starts();
    FStarts.push_back(static_cast<uint32_t>(Text.size()));
    Text.append(line);
    Text += '\n';
}

std::string_view TUnitText::Line(int n) const
{
    if (n < 1 || n > LineCount())
        return {};
    const std::vector<uint32_t>& starts = Starts();
    const size_t start = starts[static_cast<size_t>(n - 1)];
    const size_t end = n < LineCount() ? starts[static_cast<size_t>(n)] - 1 : Text.size() - 1;
    return std::string_view(Text).substr(start, end - start);
}

TUnitText UnitTextOf(std::string_view text)
{
    TUnitText unit;
    unit.Text.assign(text);
    Normalize(unit.Text);
    unit.TextChanged();
    return unit;
}

TUnitText UnitTextOf(const TLines& lines)
{
    TUnitText unit;
    size_t size = 0;
    for (const auto line : lines)
        size += line.size() + 1;
    unit.Text.reserve(size);
    for (const auto line : lines)
        unit.AddLine(line);
    return unit;
}

void LoadUnitFile(const std::string& fileName, TUnitText& unit, platform::TFileStamp* stamp)
{
    platform::ReadWholeText(fileName, unit.Text, stamp);
    Normalize(unit.Text, false);
    unit.TextChanged();
}

TUnitText LoadUnitFile(const std::string& fileName)
{
    TUnitText unit;
    LoadUnitFile(fileName, unit);
    return unit;
}

} // namespace tagindex
