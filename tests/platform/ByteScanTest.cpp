// Every form of the byte searches against a reference written out here byte by byte,
// on random text from small alphabets of the bytes each search tells apart, from every
// start and at every length around the vector widths. A search that promises to read
// nothing past its range gets its range at the very end of an allocation of its own
// (the sanitizer build then reports any byte read past it); one that may load bytes
// past it gets them filled with bytes that would change its answer.
#include "platform/ByteScan.h"

#include "tests/support/ScanLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bs = platform::bytescan;
using namespace std::literals;
using testing_support::TLevel;

namespace {

// text alone in an allocation, then pad bytes of fill: what a search sees.
class TBytes {
public:
    explicit TBytes(std::string_view text, size_t pad = 0, char fill = 0)
        : FSize(text.size()), FData(new char[text.size() + pad])
    {
        std::memcpy(FData.get(), text.data(), text.size());
        std::memset(FData.get() + text.size(), fill, pad);
    }
    char* Data() { return FData.get(); }
    const char* Begin() const { return FData.get(); }
    const char* End() const { return FData.get() + FSize; }
    size_t Size() const { return FSize; }

private:
    size_t FSize;
    std::unique_ptr<char[]> FData;
};

std::string RandomText(std::mt19937& random, std::string_view alphabet, size_t size)
{
    std::string s(size, ' ');
    for (char& c : s)
        c = alphabet[random() % alphabet.size()];
    return s;
}

// Sizes around every vector width and step, and a few longer ones.
std::vector<size_t> Sizes()
{
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 140; ++n)
        sizes.push_back(n);
    for (const size_t n : {255, 256, 257, 1000, 4099})
        sizes.push_back(n);
    return sizes;
}

bool RefIsIdentifierByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 128;
}
bool RefIsStop(char c) { return c == '\r' || c == '\n' || c == 26; }

class ByteScanTest : public testing_support::TAtEachScanLevel<> {
protected:
    std::mt19937 FRandom{42};
};

TEST_P(ByteScanTest, IdentifierEndAndFindEitherFromEveryStart)
{
    // The bytes next to the ranges the vector form compares: '@' '[' '`' '{' around the
    // letters, '/' ':' around the digits, and bytes 127 and 128.
    const std::string idBytes = std::string("aAzZ_09@[`{/:~ \n") + "\x7f\x80\xe9\xff";
    const std::string eitherBytes = "ab'\nxy";
    for (const size_t size : Sizes()) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 3; ++round) {
            // Mostly identifier bytes, so that words run across the steps.
            std::string text = RandomText(FRandom, idBytes, size);
            for (char& c : text)
                if (FRandom() % 4 != 0)
                    c = "aZ_5\xe9"[FRandom() % 5];
            const TBytes ids(text);
            const std::string quoted = RandomText(FRandom, eitherBytes, size);
            const TBytes either(quoted);
            for (size_t p = 0; p <= size; p += p < 40 ? 1 : 7) {
                size_t want = p;
                while (want < size && RefIsIdentifierByte(static_cast<unsigned char>(text[want])))
                    ++want;
                ASSERT_EQ(bs::IdentifierEnd(ids.Begin(), p, size), want) << "from " << p;
                const size_t found = quoted.find_first_of("'\n", p);
                ASSERT_EQ(bs::FindEither(either.Begin(), p, size, '\'', '\n'), found == std::string::npos ? size : found)
                    << "from " << p;
            }
        }
    }
}

TEST_P(ByteScanTest, LineStopsMasksAndLineEnds)
{
    for (const size_t size : Sizes()) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 3; ++round) {
            const std::string text = RandomText(FRandom, round == 2 ? "xxxxxxx\r"sv : "\r\n\x1axy "sv, size);
            const TBytes bytes(text);
            for (size_t p = 0; p <= size; p += p < 40 ? 1 : 5) {
                const size_t stop = static_cast<size_t>(
                    std::find_if(text.begin() + static_cast<std::ptrdiff_t>(p), text.end(), RefIsStop) - text.begin());
                ASSERT_EQ(bs::FindLineStop(bytes.Begin() + p, bytes.End()), bytes.Begin() + stop) << "from " << p;
                uint64_t mask = 0;
                for (size_t i = 0; i < std::min<size_t>(size - p, 64); ++i)
                    mask |= RefIsStop(text[p + i]) ? uint64_t(1) << i : 0;
                ASSERT_EQ(bs::LineStopMask(bytes.Begin() + p, size - p), mask) << "from " << p;
                // The line ends of a range without Ctrl-Z that starts no CR LF's LF.
                if (text.find('\x1a', p) != std::string::npos || (p > 0 && text[p - 1] == '\r' && text[p] == '\n'))
                    continue;
                size_t ends = 0;
                for (size_t i = p; i < size; ++i)
                    ends += text[i] == '\r' || (text[i] == '\n' && (i == p || text[i - 1] != '\r'));
                ASSERT_EQ(bs::CountLineEnds(bytes.Begin() + p, bytes.End()), ends) << "from " << p;
            }
        }
    }
    // Enough CRs in one place that a vector form's per-byte counts would overflow
    // were they not added up in time.
    const std::string many(300 * 16, '\r');
    const TBytes bytes(many);
    EXPECT_EQ(bs::CountLineEnds(bytes.Begin(), bytes.End()), many.size());
}

TEST_P(ByteScanTest, HoldsEachOfThreeBytes)
{
    for (const size_t size : Sizes()) {
        SCOPED_TRACE(size);
        for (int round = 0; round < 6; ++round) {
            // Few of the three bytes, so that lines lacking one are common.
            std::string text = RandomText(FRandom, "xyz ;", size);
            for (const char c : {'=', '(', ')'})
                if (size > 0 && FRandom() % 3 != 0)
                    text[FRandom() % size] = c;
            const bool want = text.find('=') != std::string::npos && text.find('(') != std::string::npos &&
                              text.find(')') != std::string::npos;
            const TBytes bytes(text);
            ASSERT_EQ(bs::HoldsEach(std::string_view(bytes.Begin(), size), '=', '(', ')'), want) << text;
        }
    }
}

TEST_P(ByteScanTest, FindTextAndHoldsText)
{
    const std::string longNeedle = "GoGoGxGoGoGoGoGoGoGoGoGoGoGoGoGoGoGoGo";
    for (const std::string_view needle : {std::string_view("G"), std::string_view("Go"), std::string_view("GoG"),
                                          std::string_view(longNeedle)}) {
        SCOPED_TRACE(needle);
        for (const size_t size : Sizes()) {
            SCOPED_TRACE(size);
            for (int round = 0; round < 2; ++round) {
                std::string text = RandomText(FRandom, "Gox", size);
                if (needle.size() > 3 && size > needle.size() && round == 1)
                    text.replace(FRandom() % (size - needle.size()), needle.size(), needle.substr(0, needle.size() - 1));
                const TBytes bytes(text);
                // The bytes HoldsText may load past its range hold the needle itself.
                std::string padding;
                while (padding.size() < bs::HoldsTextOverread)
                    padding.append(needle);
                const TBytes padded(text + padding.substr(0, bs::HoldsTextOverread));
                for (size_t p = 0; p <= size; p += p < 40 ? 1 : 9) {
                    const size_t at = text.find(needle, p);
                    const char* found = bs::FindText(bytes.Begin() + p, bytes.End(), needle);
                    ASSERT_EQ(found, at == std::string::npos ? nullptr : bytes.Begin() + at) << "from " << p;
                    ASSERT_EQ(bs::HoldsText(padded.Begin() + p, padded.Begin() + size, needle), at != std::string::npos)
                        << "from " << p;
                }
            }
        }
    }
}

TEST_P(ByteScanTest, MoveBackToStopMovesALineOverTheBytesAlreadyRead)
{
    for (const size_t size : Sizes()) {
        SCOPED_TRACE(size);
        const std::string text = RandomText(FRandom, "abcdefgh\r", size);
        for (size_t r = 0; r <= size; r += r < 40 ? 1 : 11) {
            for (const size_t back : {0, 1, 15, 16, 17, 40}) {
                if (back > r)
                    continue;
                const size_t w = r - back;
                TBytes bytes(text);
                const size_t to = bs::MoveBackToStop(bytes.Data(), r, w, size, '\r');
                const size_t cr = text.find('\r', r);
                ASSERT_EQ(to, cr == std::string::npos ? size : cr) << "r " << r << ", w " << w;
                ASSERT_EQ(std::string_view(bytes.Begin() + w, to - r), std::string_view(text).substr(r, to - r))
                    << "r " << r << ", w " << w;
                // Nothing before w, and nothing from the stop on, is written over.
                ASSERT_EQ(std::string_view(bytes.Begin(), w), std::string_view(text).substr(0, w));
                ASSERT_EQ(std::string_view(bytes.Begin() + to, size - to), std::string_view(text).substr(to));
            }
        }
    }
}

// What FindLineStartingWith should give, worked out a byte at a time: the first byte
// that is its line's first above 32 and begins one of words, or where watch begins.
const char* RefLineStart(const char* p, const char* end, const std::vector<std::string_view>& words,
                         std::string_view watch, size_t& ends)
{
    ends = 0;
    bool lineStart = true, beforeFirst = true;
    for (const char* q = p; q < end; ++q) {
        if (lineStart)
            beforeFirst = true;
        lineStart = false;
        const auto u = static_cast<unsigned char>(*q);
        if (beforeFirst && u > 32) {
            beforeFirst = false;
            for (const std::string_view w : words)
                if (!w.empty() && static_cast<unsigned char>(w[0]) > 32 &&
                    std::none_of(w.begin(), w.end(), RefIsStop) && std::string_view(q, end - q).starts_with(w))
                    return q;
        }
        if (!watch.empty() && std::string_view(q, end - q).starts_with(watch))
            return q;
        if (*q == '\r' || *q == '\n') {
            ends += *q == '\r' || q == p || q[-1] != '\r';
            lineStart = true;
        }
    }
    return end;
}

TEST_P(ByteScanTest, FindLineStartingWithTheWordsOrTheWatchedText)
{
    const std::string longest = "cl" + std::string(bs::WindowWatchLimit - 4, 'x') + "ac";
    struct Case {
        const char* what;
        std::vector<std::string_view> words;
        std::string_view watch;
    } cases[] = {
        {"words and a watched text", {"pf", "fa", "c"}, "cl"},
        {"no watched text", {"p", "fx", "d"}, ""},
        {"a watched text only", {}, "la"},
        {"a watched text that begins with a blank", {"p"}, " c"},
        {"a watched text as long as the steps take", {"pf"}, longest},
        {"words that begin no line", {"", " a", "\rp", "a\nb", "p"}, ""},
        {"more first bytes than a vector compare takes", {"p", "f", "c", "d", "a", "x"}, "cl"},
        {"first bytes that share their low four bits, and one above 127", {"p", "a", "q", "\xe9t"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bs::TLineStarts starts(c.words);
        for (const size_t size : Sizes()) {
            SCOPED_TRACE(size);
            for (int round = 0; round < 4; ++round) {
                // Dense with the bytes the search looks for, or with blanks and line
                // ends, where what it looks for is rare and found steps later.
                std::string text = RandomText(FRandom, "pfcladxq\xe9t   \t\0\x1f\r\n\r\n"sv, size);
                if (round >= 2)
                    for (char& ch : text)
                        if (FRandom() % 200 != 0)
                            ch = "xy    \t\0\x1f\r\n\r\n"sv[FRandom() % 12];
                if (round % 2 == 1 && size > 70)
                    text.replace(FRandom() % (size - 70), c.watch.size(), c.watch);
                text += '\n'; // a range ends with a line end
                // What the search may load past its range: the start of a line that
                // would qualify, again and again.
                std::string padding;
                while (padding.size() < bs::LineStartOverread)
                    padding += "\npf" + std::string(c.watch);
                const TBytes bytes(text + padding.substr(0, bs::LineStartOverread));
                const char* const end = bytes.Begin() + text.size();
                size_t wantEnds = 0, ends = 0;
                const char* want = RefLineStart(bytes.Begin(), end, c.words, c.watch, wantEnds);
                const char* got = bs::FindLineStartingWith(bytes.Begin(), end, starts, c.watch, end, ends);
                ASSERT_EQ(got - bytes.Begin(), want - bytes.Begin()) << text;
                ASSERT_EQ(ends, wantEnds) << text;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ByteScanTest, testing_support::EachScanLevel(), testing_support::ScanLevelName);

TEST(ByteScanLevel, TheNamedFormNoWiderThanTheProcessorRuns)
{
    const TLevel widest = bs::Widest();
    EXPECT_EQ(bs::LevelNamed(nullptr), widest);
    EXPECT_EQ(bs::LevelNamed("plain"), TLevel::Plain);
    EXPECT_EQ(bs::LevelNamed("sse2"), std::min(TLevel::Sse2, widest));
    EXPECT_EQ(bs::LevelNamed("avx2"), std::min(TLevel::Avx2, widest));
    for (const char* none : {"", "AVX2", "avx", "sse2 "})
        EXPECT_EQ(bs::LevelNamed(none), widest) << none;
    // As the program started, unless the environment named a form.
    if (std::getenv("TEMBRA_BYTESCAN") == nullptr) {
        EXPECT_EQ(bs::Level(), widest);
    }
    const TLevel before = bs::UseLevel(TLevel::Avx2);
    EXPECT_EQ(bs::Level(), widest) << "a form wider than the processor runs gives the widest";
    bs::UseLevel(before);
}

} // namespace
