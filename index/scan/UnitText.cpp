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

// Where the CR LF line ends of the file's text t will stand once it is made lines: each
// CR LF before one moves it back a byte. A lone CR keeps its place.
void FindCrLfEnds(std::string_view t, std::vector<uint32_t>& ends)
{
    ends.clear();
    for (const char* p = t.data(); const void* cr = std::memchr(p, '\r', static_cast<size_t>(t.data() + t.size() - p));) {
        const auto at = static_cast<size_t>(static_cast<const char*>(cr) - t.data());
        if (at + 1 < t.size() && t[at + 1] == '\n')
            ends.push_back(static_cast<uint32_t>(at - ends.size()));
        p = t.data() + at + 1;
    }
}

} // namespace

size_t TUnitText::FileOffset(int n) const
{
    const size_t start = LineStart(n);
    switch (FFileEnds) {
    case TFileEnds::AsText: return start;
    case TFileEnds::AllCrLf: return start + static_cast<size_t>(n - 1);
    case TFileEnds::Mixed: break;
    }
    return start + static_cast<size_t>(std::lower_bound(FCrLfEnds.begin(), FCrLfEnds.end(), start) - FCrLfEnds.begin());
}

bool TUnitText::NormalizeKeepingFileOffsets(const std::string_view* asRead)
{
    FCrLfEnds.clear();
    FFileEnds = TFileEnds::AsText;
    const size_t size = Text.size();
    const bool lastEnded = size > 0 && (Text.back() == '\n' || Text.back() == '\r');
    Normalize(Text, false);
    TextChanged();
    // Each CR LF became one byte: how many did tells whether every line end was one
    // (most units that hold a CR), with no look at where they stood.
    const size_t gone = size - (Text.size() - (lastEnded || size == 0 ? 0 : 1));
    const size_t ends = static_cast<size_t>(LineCount()) - (lastEnded || size == 0 ? 0 : 1);
    if (gone == 0)
        return true;
    if (gone == ends) {
        FFileEnds = TFileEnds::AllCrLf;
        return true;
    }
    if (!asRead)
        return false;
    FFileEnds = TFileEnds::Mixed;
    FindCrLfEnds(*asRead, FCrLfEnds);
    return true;
}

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
    if (const void* z = std::memchr(text.data(), '\x1a', text.size()))
        unit.Text.resize(static_cast<size_t>(static_cast<const char*>(z) - text.data()));
    const std::string_view kept = text.substr(0, unit.Text.size());
    unit.NormalizeKeepingFileOffsets(&kept);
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

void LoadUnitFile(const std::string& fileName, TUnitText& unit, platform::TFileStamp* stamp, bool fileOffsets)
{
    platform::ReadWholeText(fileName, unit.Text, stamp);
    if (fileOffsets) {
        if (unit.NormalizeKeepingFileOffsets(nullptr))
            return;
        // Line ends of both kinds (rare): where the CR LFs stood is looked for in the text
        // as read, read again, so that the lines and the places come from one reading.
        thread_local std::string asRead;
        platform::ReadWholeText(fileName, asRead, stamp);
        unit.Text.assign(asRead);
        const std::string_view read(asRead);
        unit.NormalizeKeepingFileOffsets(&read);
        return;
    }
    unit.FFileEnds = TUnitText::TFileEnds::AsText;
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
