// The text-file line reader against the plain line split, through every way of reading:
// whole lines, views, lines holding a text or starting with one of some bytes (with
// their counts), Eof, and the watched text's LineHolds, mixed in any order.
//
// Input: [shape][back][needle length][needle][4 bytes of operations][file bytes].
// With bit 16 of the shape a filler goes in front of the file bytes, ending just before
// the reader's buffer boundary, so line ends, CR LF pairs and Ctrl-Z land across a refill.
// Bits 32 and 64 choose the form of the byte searches the reader runs on (plain, SSE2,
// AVX2, or the widest), so every form meets every input.
#include "fuzz/FuzzSupport.h"

#include "platform/Exceptions.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr size_t ReaderBuffer = size_t(1) << 17; // the reader's refill size

std::string Filler(uint8_t shape, uint8_t back)
{
    if (!(shape & 16))
        return std::string(); // most inputs: the file bytes alone, which run fast
    const size_t length = ReaderBuffer * ((shape & 4) ? 2 : 1) - back;
    // One long line, then a few short ones up to the boundary: few lines to check.
    std::string_view unit;
    switch (shape & 3) {
    case 0: unit = "\r"; break;      // empty CR lines
    case 1: unit = "x"; break;        // the long line goes on across the boundary
    case 2: unit = "ab\r\n"; break;  // CR LF lines
    default: unit = "abc\n"; break;  // LF lines
    }
    std::string out(length - 64, 'x');
    out += '\n';
    while (out.size() < length)
        out.append(unit.substr(0, length - out.size()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view in(reinterpret_cast<const char*>(data), size);
    auto take = [&](size_t n) {
        const std::string_view part = in.substr(0, n);
        in.remove_prefix(part.size());
        return part;
    };
    auto byte = [&] {
        const std::string_view b = take(1);
        return b.empty() ? uint8_t(0) : static_cast<uint8_t>(b[0]);
    };
    const uint8_t shape = byte();
    const uint8_t back = byte();
    const std::string needle(take(byte() % 8));
    uint32_t ops = 0;
    for (const char c : take(4))
        ops = ops << 8 | static_cast<uint8_t>(c);
    const std::string bytes = Filler(shape, back) + std::string(in);
    const bool watch = shape & 8;
    const platform::bytescan::TLevel forms[] = {platform::bytescan::TLevel::Plain, platform::bytescan::TLevel::Sse2,
                                                    platform::bytescan::TLevel::Avx2, platform::bytescan::Widest()};
    platform::bytescan::UseLevel(forms[(shape >> 5) & 3]);

    const std::string path = fuzz::ScratchDir() + "/unit.pas";
    fuzz::WriteBytes(path, bytes);
    const std::vector<std::string> lines = fuzz::ReferenceLines(bytes);

    platform::TTextFileReader reader(path);
    if (watch)
        reader.Watch(needle);
    size_t next = 0;           // the reference line the reader should give next
    bool holdsKnown = true;    // LineHolds is defined by the last read
    bool holds = false;
    auto expectHolds = [&](const std::string& line) {
        // A needle holding a line end, or an empty one, is in no line.
        holds = watch && !needle.empty() && line.find(needle) != std::string::npos;
        holdsKnown = true;
    };

    // Both ReadLine overloads must give the next line of the plain split.
    auto readLine = [&](auto line) {
        const bool got = reader.ReadLine(line);
        FUZZ_CHECK(got == (next < lines.size()));
        if (got) {
            FUZZ_CHECK(line == lines[next]);
            expectHolds(lines[next]);
            ++next;
        }
    };

    // A bulk read must give the next line of the plain split that matches, adding the
    // lines it read and passed over to the count the caller held (1000). Gives that
    // line's index, or lines.size() for none.
    auto bulk = [&](bool got, std::string_view line, long long count, auto&& matches) {
        size_t j = next;
        while (j < lines.size() && !matches(lines[j]))
            ++j;
        FUZZ_CHECK(got == (j < lines.size()));
        if (got) {
            FUZZ_CHECK(line == lines[j]);
            FUZZ_CHECK(count == 1000 + static_cast<long long>(j - next + 1));
            next = j + 1;
            return j;
        }
        FUZZ_CHECK(count == 1000 + static_cast<long long>(lines.size() - next));
        next = lines.size();
        return next;
    };

    for (int step = 0; step < 10; ++step, ops >>= 3) {
        switch (ops & 7) {
        case 0:
            readLine(std::string());
            break;
        case 1:
        case 5:
            readLine(std::string_view());
            break;
        case 2: {
            long long count = 1000; // counts are added to what the caller holds
            std::string_view line;
            const bool got = reader.ReadLineContaining(needle, line, count);
            bulk(got, line, count, [&](const std::string& l) { return l.find(needle) != std::string::npos; });
            holdsKnown = false;
            break;
        }
        case 3:
        case 4: {
            // Words cut from the needle: the next line whose first bytes above 32 begin
            // one of them, or that holds the watched needle.
            auto part = [&](size_t at, size_t n) {
                return at < needle.size() ? std::string_view(needle).substr(at, n) : std::string_view();
            };
            const std::vector<std::string_view> words = {part(0, 2), part(2, 1), part(3, 1), part(4, 1), part(5, 8)};
            long long count = 1000;
            std::string_view line;
            const bool got = reader.ReadLineStartingWith(platform::TLineStarts(words), line, count);
            const size_t j = bulk(got, line, count, [&](const std::string& l) {
                if (watch && !needle.empty() && l.find(needle) != std::string::npos)
                    return true;
                size_t i = 0;
                while (i < l.size() && static_cast<unsigned char>(l[i]) <= 32)
                    ++i;
                for (const std::string_view w : words)
                    if (!w.empty() && static_cast<unsigned char>(w[0]) > 32 && l.compare(i, w.size(), w) == 0)
                        return true;
                return false;
            });
            if (j < lines.size())
                expectHolds(lines[j]);
            else
                holdsKnown = false;
            break;
        }
        default:
            FUZZ_CHECK(reader.Eof() == (next == lines.size()));
            break;
        }
        if (holdsKnown)
            FUZZ_CHECK(reader.LineHolds() == holds);
    }
    std::string_view line;
    while (next < lines.size()) {
        FUZZ_CHECK(reader.ReadLine(line));
        FUZZ_CHECK(line == lines[next]);
        ++next;
    }
    FUZZ_CHECK(!reader.ReadLine(line));
    FUZZ_CHECK(reader.Eof());
    return 0;
}
