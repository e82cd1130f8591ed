#include "platform/TextFile.h"

#include "platform/FileRead.h"

#include "platform/Exceptions.h"
#include "tests/support/ScanLevels.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::TTextFileReader;

namespace {

// Every byte of a file, or of a descriptor, at most limit of them.
std::string ReadBytes(const std::string& path, size_t limit)
{
    std::string bytes;
    platform::ReadWhole(path, bytes, platform::EveryByte(limit));
    return bytes;
}

std::string ReadPipe(int fd, size_t limit)
{
    std::string bytes;
    platform::ReadToEnd(fd, bytes, limit);
    return bytes;
}

class TextFileTest : public ::testing::Test {
protected:
    testing_support::TempDir FDir;

    std::string Write(const std::string& bytes) { return FDir.Write("unit.pas", bytes); }
    std::vector<std::string> Lines(const std::string& bytes)
    {
        TTextFileReader reader(Write(bytes));
        std::vector<std::string> lines;
        std::string line;
        while (reader.ReadLine(line))
            lines.push_back(line);
        EXPECT_TRUE(reader.Eof());
        EXPECT_FALSE(reader.ReadLine(line));
        return lines;
    }
};

using LineList = std::vector<std::string>;

// The bulk searches under each form of the byte searches; the lines they should give
// are read with the plain form.
class TextFileSearch : public testing_support::TAtEachScanLevel<TextFileTest> {
protected:
    LineList PlainLines(const std::string& path)
    {
        const testing_support::TScanLevel plain(testing_support::TLevel::Plain);
        TTextFileReader reader(path);
        LineList lines;
        std::string line;
        while (reader.ReadLine(line))
            lines.push_back(line);
        return lines;
    }
};
INSTANTIATE_TEST_SUITE_P(Forms, TextFileSearch, testing_support::EachScanLevel(), testing_support::ScanLevelName);

TEST_F(TextFileTest, LineEnds)
{
    const std::string nul("a\0b", 3);
    struct Case {
        const char* what;
        std::string bytes;
        LineList lines;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"CR LF, no end on the last line", "one\r\ntwo", {"one", "two"}},
        {"lone CR", "one\rtwo\r\rthree", {"one", "two", "", "three"}},
        {"lone LF", "one\ntwo\n\nthree\n", {"one", "two", "", "three"}},
        {"LF CR is two line ends", "one\n\rtwo", {"one", "", "two"}},
        {"CR CR LF", "one\r\r\ntwo", {"one", "", "two"}},
        {"Ctrl-Z mid-line ends the file", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
        {"Ctrl-Z at a line start", "one\r\n\x1atwo\r\n", {"one"}},
        {"Ctrl-Z after CR, before its LF", "one\r\x1a\ntwo", {"one"}},
        {"NUL bytes are characters", nul + "\r\n" + nul, {nul, nul}},
        {"blank lines count", "\r\n\r\n\n", {"", "", ""}},
        {"other control bytes stay", "\t\x01\x7f\xff\r\n", {"\t\x01\x7f\xff"}},
        {"empty file", "", {}},
        {"only Ctrl-Z", "\x1a", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Lines(c.bytes), c.lines);
    }
}

TEST_F(TextFileTest, ATwentyMegabyteLineIsReadWhole)
{
    std::string line(20 << 20, 'x');
    for (size_t i = 0; i < line.size(); i += 4099)
        line[i] = static_cast<char>('a' + i % 26);
    const auto lines = Lines(line + "\r\nend\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0] == line);
    EXPECT_EQ(lines[1], "end");
}

// Opens a FIFO's writing end after ten seconds unless dropped first, so that a reader
// waiting for a writer gets one and the test fails instead of hanging the suite.
class TFifoRescue {
public:
    explicit TFifoRescue(const std::string& path)
        : FThread([this, path] {
              std::unique_lock lock(FMutex);
              if (!FWake.wait_for(lock, std::chrono::seconds(10), [this] { return FDone; })) {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                      ::close(fd);
              }
          })
    {
    }
    ~TFifoRescue()
    {
        {
            std::lock_guard lock(FMutex);
            FDone = true;
        }
        FWake.notify_one();
        FThread.join();
    }

private:
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

TEST_F(TextFileTest, AFileThatCannotBeOpened)
{
    Write("a file, not a directory");
    const std::string fifo = FDir.File("fifo.pas");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const TFifoRescue rescue(fifo);
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {FDir.File("missing.pas"), "File not found"},
        {FDir.File("missing/unit.pas"), "File not found"},
        {FDir.File("unit.pas/inner.pas"), "Path not found"},
        {FDir.Path(), "Access denied"},
        // Reading them could wait for ever (a FIFO nobody writes to) or never end.
        {fifo, "Not a regular file"},
        {"/dev/zero", "Not a regular file"},
        {"/dev/null", "Not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            TTextFileReader reader(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.path;
        }
        // Reading a file whole refuses the same files with the same causes.
        for (const auto read : {platform::ReadWholeText, platform::ReadWholeFile}) {
            std::string bytes = "left from before";
            try {
                read(c.path, bytes, nullptr);
                ADD_FAILURE() << c.path << " read whole";
            } catch (const platform::EInOutError& e) {
                EXPECT_EQ(e.Message(), c.message) << c.path << ", read whole";
            }
        }
        try {
            ReadBytes(c.path, 1 << 20);
            ADD_FAILURE() << c.path << " read as bytes";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.path << ", read as bytes";
        }
    }
    // A link to a device is the device.
    const std::string link = FDir.File("zero.dci");
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    try {
        ReadBytes(link, 1 << 20);
        ADD_FAILURE() << "a link to /dev/zero read";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "Not a regular file");
    }
}

// Read as bytes, a file is all its bytes, and no more than the ceiling its reader sets,
// whatever size the file claims.
TEST_F(TextFileTest, EveryByteIsReadUpToItsCeiling)
{
    const std::string bytes("a\r\nb\x1A c\0d\re\n", 12);
    EXPECT_EQ(ReadBytes(Write(bytes), 12), bytes); // exactly the ceiling
    EXPECT_EQ(ReadBytes(Write(""), 0), "");

    const struct {
        std::string Path;
        size_t Limit;
        const char* Message;
    } tooLarge[] = {
        {FDir.Write("small", bytes), 11, "File too large (over 11 bytes)"},
        {FDir.Write("large", std::string((1 << 20) + 1, 'x')), 1 << 20, "File too large (over 1 MiB)"},
        // It says it holds nothing, and holds more than the ceiling.
        {"/proc/self/maps", 16, "File too large (over 16 bytes)"},
    };
    for (const auto& c : tooLarge) {
        try {
            ReadBytes(c.Path, c.Limit);
            ADD_FAILURE() << c.Path << " read";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), c.Message) << c.Path;
        }
    }

    // A pipe is read to its end, and no further than its ceiling.
    for (const size_t limit : {size_t(5000), size_t(4999)}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const std::string sent(5000, 'p');
        ASSERT_EQ(::write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        ::close(ends[1]);
        try {
            EXPECT_EQ(ReadPipe(ends[0], limit), sent);
            EXPECT_EQ(limit, sent.size());
        } catch (const platform::EInOutError& e) {
            EXPECT_LT(limit, sent.size());
            EXPECT_EQ(e.Message(), "File too large (over 4999 bytes)");
        }
        ::close(ends[0]);
    }
}

// A file read whole has all its bytes, a text those before its Ctrl-Z; what gives no
// size (a pipe) is read to its end in steps, after what the bytes held; a failed read
// tells its cause.
TEST_F(TextFileTest, WholeFilesAndPipesAreReadToTheirEnd)
{
    std::string bytes(300000, 'x');
    for (size_t i = 0; i < bytes.size(); i += 1000)
        bytes[i] = i / 1000 % 2 == 0 ? '\0' : '\r';
    bytes[200000] = 26;
    const std::string path = Write(bytes);
    std::string read = "left from before, and longer than a line";
    platform::TFileStamp stamp;
    platform::ReadWholeFile(path, read, &stamp);
    EXPECT_TRUE(read == bytes) << read.size() << " bytes read of " << bytes.size();
    EXPECT_EQ(stamp.Size, static_cast<long long>(bytes.size()));
    platform::ReadWholeText(path, read);
    EXPECT_TRUE(read == bytes.substr(0, 200000)) << read.size() << " bytes read of 200000";

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        for (size_t at = 0; at < bytes.size(); at += 7777)
            if (::write(ends[1], bytes.data() + at, std::min<size_t>(7777, bytes.size() - at)) < 0)
                break;
        ::close(ends[1]);
    });
    std::string piped = "head:";
    platform::ReadToEnd(ends[0], piped);
    writer.join();
    ::close(ends[0]);
    EXPECT_TRUE(piped == "head:" + bytes) << piped.size() << " bytes";

    const int writeOnly = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    try {
        platform::ReadToEnd(writeOnly, piped);
        ADD_FAILURE() << "a descriptor open for writing was read";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Errno, EBADF);
    }
    ::close(writeOnly);
}

// The bulk searches must give exactly the lines and numbers a plain line-by-line search
// gives, also where lines, CR LF pairs and matches straddle the reader's buffer.
TEST_P(TextFileSearch, ReadLineContainingAgreesWithReadLine)
{
    const std::string needle = "Go";
    const char alphabet[] = {'a', 'G', 'o', ' ', '\r', '\n', 'G', 'o', 'x', ';'};
    std::mt19937 random(7);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::string bytes;
        const size_t size = round < 2 ? 3000 : (3u << 20) + 17;
        while (bytes.size() < size) {
            const size_t longest = round < 2 ? 40 : 5000;
            if (random() % 100 < 2)
                bytes.append(static_cast<size_t>(random() % longest), 'y'); // a long line
            else
                bytes += alphabet[random() % sizeof alphabet];
        }
        if (round == 3)
            bytes[(2u << 20) + 5] = 26;
        // A CR LF pair and a match across the reader's buffer edges (a power of two
        // of at most a megabyte).
        if (bytes.size() > (1u << 20) + 2) {
            bytes[(1u << 20) - 1] = '\r';
            bytes[1u << 20] = '\n';
            bytes[(1u << 17) - 1] = 'G';
            bytes[1u << 17] = 'o';
        }
        const std::string path = Write(bytes);

        std::vector<std::pair<long long, std::string>> expected, got;
        long long number = 0;
        for (const std::string& line : PlainLines(path)) {
            ++number;
            if (line.find(needle) != std::string::npos)
                expected.emplace_back(number, line);
        }
        {
            TTextFileReader reader(path);
            std::string_view line;
            long long n = 0;
            while (reader.ReadLineContaining(needle, line, n))
                got.emplace_back(n, std::string(line));
        }
        // ReadLine with the needle watched says the same of every line.
        std::vector<std::pair<long long, std::string>> watched;
        {
            TTextFileReader reader(path);
            reader.Watch(needle);
            std::string_view line;
            long long n = 0;
            while (reader.ReadLine(line)) {
                ++n;
                if (reader.LineHolds())
                    watched.emplace_back(n, std::string(line));
            }
        }
        EXPECT_GT(expected.size(), 10u);
        EXPECT_TRUE(expected == got) << expected.size() << " lines expected, " << got.size() << " found";
        EXPECT_TRUE(expected == watched) << expected.size() << " lines expected, " << watched.size() << " watched";
    }
}

// The line of the plain split a reader should give next: the first from next on that
// begins (after its bytes up to 32) with one of words or holds watched; lines.size()
// for none.
size_t NextStartingWith(const LineList& lines, size_t next, const std::vector<std::string_view>& words,
                        std::string_view watched)
{
    for (; next < lines.size(); ++next) {
        const std::string& line = lines[next];
        if (!watched.empty() && line.find(watched) != std::string::npos)
            return next;
        size_t i = 0;
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32)
            ++i;
        for (const std::string_view w : words)
            if (!w.empty() && line.compare(i, w.size(), w) == 0)
                return next;
    }
    return next;
}

// The bulk line-start search against the plain split, taking turns with ReadLine as the
// declaration scanner does, where blanks before a line's first byte, CR LF pairs and the
// lines themselves cross the 64-byte steps and the reader's buffer edges.
TEST_P(TextFileSearch, ReadLineStartingWithAgreesWithReadLine)
{
    // Watched texts the search finds in its own 64-byte steps, up to the longest it
    // takes there, and one longer, which it looks for apart.
    const std::string longest = "cl" + std::string(60, 'x') + "a" + "c";
    const std::string longer = longest + "l";
    struct Case {
        const char* what;
        std::vector<std::string_view> words;
        std::string_view watched;
        size_t size;
        std::string_view planted = {}; // put in now and then, whole or but its last byte
    } cases[] = {
        {"words of two bytes and a watched text", {"pf", "fa"}, "cl", 30000},
        {"no words: the watched lines only", {}, "a", 3000},
        {"no watched text", {"p", "fx", "d"}, "", 3000},
        {"words that begin no line: empty, blank-led, with a line end", {"p", "", " a", "\rp", "a\nb", "x\x1a"}, "", 3000},
        {"more first bytes than one vector compare takes", {"p", "f", "c", "d", "a", "x", "y", "z"}, "", 3000},
        {"across buffer refills", {"pf", "f"}, "cl", (3u << 20) + 17},
        {"across buffer refills, many first bytes", {"p", "f", "c", "d", "a", "x", "y"}, "cl", (1u << 20) + 5},
        {"rare words: long passes between the lines found", {"y"}, "", 200000},
        {"a watched text of three bytes, whose first and last bytes often match alone", {"pf", "d"}, "cla", 30000},
        {"a watched text that begins with a blank, before a line's first byte", {"p", "c"}, " c", 30000},
        {"the longest watched text found in the steps", {"pf", "f"}, longest, 30000, longest},
        {"a watched text longer than that", {"pf", "f"}, longer, 30000, longer},
        {"the longest watched text found in the steps, across buffer refills", {"pf"}, longest, (1u << 20) + 5, longest},
        {"first bytes that share their low four bits", {"p", "a", "q", "x"}, "", 30000},
        {"a first byte above 127", {"\xe9t", "p"}, "cl", 30000, "\xe9tx"},
    };
    const char alphabet[] = {'p', 'f', 'c', 'l', 'a', 'x', ' ', ' ', ' ', '\t', '\0', '\x1f', '\r', '\n', '\r', '\n'};
    std::mt19937 random(11);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        while (bytes.size() < c.size) {
            const unsigned pick = random() % 100;
            if (pick == 0 && random() % 100 == 0 && c.size > 100000)
                bytes.append(300000, 'y'); // a line longer than the reader's buffer
            else if (pick < 2)
                bytes.append(static_cast<size_t>(random() % (c.size > 100000 ? 3000 : 100)), 'y'); // a long line
            else if (pick < 6)
                bytes.append(static_cast<size_t>(random() % 90), ' '); // a long run of blanks
            else if (pick < 7 && !c.planted.empty())
                bytes.append(c.planted.substr(0, c.planted.size() - random() % 2));
            else
                bytes += alphabet[random() % sizeof alphabet];
        }
        // At the reader's buffer edges (a power of two of at most a megabyte): a CR
        // whose LF is in the next buffer, then blanks that cross the next edge before
        // an initial.
        if (c.size > (1u << 20) + 2) {
            bytes.replace((1u << 20) - 1, 2, "\r\n");
            bytes.replace((1u << 19) - 1, 6, "\r  \t p");
            bytes.replace((1u << 18) - 2, 4, "\n\r\np");
        }
        const std::string path = Write(bytes);
        const LineList lines = PlainLines(path);
        TTextFileReader reader(path);
        reader.Watch(c.watched);
        const platform::TLineStarts starts(c.words);
        size_t next = 0;
        size_t found = 0;
        for (int turn = 0;; ++turn) {
            SCOPED_TRACE(turn);
            std::string_view line;
            if (turn % 3 == 2) {
                // The scanner reads every line while a declaration is open.
                if (!reader.ReadLine(line))
                    break;
                ASSERT_LT(next, lines.size());
                EXPECT_EQ(line, lines[next]);
                ++next;
                continue;
            }
            long long count = 100;
            const bool got = reader.ReadLineStartingWith(starts, line, count);
            const size_t expected = NextStartingWith(lines, next, c.words, c.watched);
            ASSERT_EQ(got, expected < lines.size());
            if (!got) {
                EXPECT_EQ(count, 100 + static_cast<long long>(lines.size() - next));
                break;
            }
            ASSERT_EQ(count, 100 + static_cast<long long>(expected - next + 1));
            ASSERT_EQ(line, lines[expected]);
            const bool holds = !c.watched.empty() && line.find(c.watched) != std::string_view::npos;
            // LineHolds tells of the line read last, also once Eof has read on.
            if (turn % 2 == 1)
                reader.Eof();
            EXPECT_EQ(reader.LineHolds(), holds);
            next = expected + 1;
            ++found;
        }
        EXPECT_TRUE(reader.Eof());
        EXPECT_GT(found, 10u);
    }
}

// LineHolds tells of the line read last even when an Eof since has read the buffer it
// was in over: here each watched line ends where one of the buffer sizes a reader may
// use (a power of two up to a megabyte) ends, and the next buffer holds no watched text.
TEST_P(TextFileSearch, LineHoldsTellsOfTheLineReadLastAfterEofReadsOn)
{
    std::string bytes;
    for (size_t edge = 1u << 12; edge <= 1u << 20; edge <<= 1) {
        while (bytes.size() + 16 < edge)
            bytes += "xxxxxxx\n";
        bytes += "cl" + std::string(edge - 1 - bytes.size() - 2, 'y') + "\n";
    }
    bytes += "xxxxxxx\n";
    const std::string path = Write(bytes);
    for (const bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "ReadLineStartingWith" : "ReadLine");
        TTextFileReader reader(path);
        reader.Watch("cl");
        const platform::TLineStarts none({});
        std::string_view line;
        long long count = 0;
        int watched = 0;
        while (bulk ? reader.ReadLineStartingWith(none, line, count) : reader.ReadLine(line)) {
            const bool holds = line.substr(0, 2) == "cl";
            reader.Eof();
            EXPECT_EQ(reader.LineHolds(), holds);
            watched += holds ? 1 : 0;
        }
        EXPECT_EQ(watched, 9);
    }
}

TEST_P(TextFileSearch, ReadLineStartingWithStopsAtCtrlZ)
{
    // Ctrl-Z ends the text wherever it falls: in a line, before its LF, among the blanks
    // before an initial; the last line may have no line end.
    struct Case {
        const char* what;
        std::string bytes;
        LineList lines; // the lines that begin with "p", in turn
        long long count; // the lines counted in all
    } cases[] = {
        {"mid-line", "x\r\n  p1\r\nx\r\np2\x1a more\r\np3\r\n", {"  p1", "p2"}, 4},
        {"after a CR", "p1\r\x1a\np2", {"p1"}, 1},
        {"among blanks", "x\r\n \x1a p1\r\n", {}, 2},
        {"last line without an end", "x\ny\n\t p9", {"\t p9"}, 3},
        {"nothing matches", "x\r\ny\r\n\r\n", {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTextFileReader reader(Write(c.bytes));
        LineList got;
        std::string_view line;
        long long count = 0;
        while (reader.ReadLineStartingWith(platform::TLineStarts({"p"}), line, count))
            got.emplace_back(line);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(count, c.count);
        EXPECT_TRUE(reader.Eof());
    }
}

TEST_F(TextFileTest, ReadLineContainingCountsEveryLine)
{
    const std::string path = Write("a\r\nGo\r\nb\rc\nd\r\n");
    TTextFileReader reader(path);
    std::string_view line;
    long long n = 0;
    ASSERT_TRUE(reader.ReadLineContaining("Go", line, n));
    EXPECT_EQ(line, "Go");
    EXPECT_EQ(n, 2);
    EXPECT_FALSE(reader.ReadLineContaining("Go", line, n));
    EXPECT_EQ(n, 5);
    // A needle with a line end is in no line; an empty one is in every line.
    TTextFileReader again(path);
    n = 0;
    EXPECT_FALSE(again.ReadLineContaining("a\r\nGo", line, n));
    EXPECT_EQ(n, 5);
    TTextFileReader third(path);
    n = 0;
    ASSERT_TRUE(third.ReadLineContaining("", line, n));
    EXPECT_EQ(line, "a");
    EXPECT_EQ(n, 1);
}

// The host's file view: the text read in place of a file's bytes, for the files it
// takes, and only for files that opened.
TEST_F(TextFileTest, AFileViewIsReadInPlaceOfTheBytesOfTheFilesItTakes)
{
    const std::string viewed = FDir.Write("Viewed.pas", "unit Viewed;\r\nx := 'bytes';\r\n");
    const std::string other = FDir.Write("Other.pas", "unit Other;\nOther\n");
    // Longer than one read of the file, so the view is read in several parts too.
    std::string view = "unit Viewed;\r\n";
    for (int i = 0; i < 20000; ++i)
        view += "  s := '?????? " + std::to_string(i) + "';\r\n";
    view += "end.\r\n";
    std::vector<std::string> asked;
    struct Restore {
        platform::TFileView Old;
        ~Restore() { platform::SetFileView(std::move(Old)); }
    } restore{platform::SetFileView([&](const std::string& fileName, std::string& text) {
        asked.push_back(fileName);
        if (fileName != viewed)
            return false;
        text = view;
        return true;
    })};

    {
        TTextFileReader reader(viewed);
        std::string line;
        size_t lines = 0;
        std::string last;
        while (reader.ReadLine(line)) {
            ++lines;
            last = line;
        }
        EXPECT_EQ(lines, 20002u);
        EXPECT_EQ(last, "end.");
    }
    {
        TTextFileReader reader(viewed);
        std::string_view line;
        long long count = 0;
        ASSERT_TRUE(reader.ReadLineContaining("19999", line, count));
        EXPECT_EQ(line, "  s := '?????? 19999';");
        EXPECT_EQ(count, 20001);
    }
    {
        TTextFileReader reader(other);
        std::string line;
        ASSERT_TRUE(reader.ReadLine(line));
        EXPECT_EQ(line, "unit Other;") << "a file the view does not take is read as it is";
    }
    asked.clear();
    try {
        TTextFileReader reader(FDir.File("Missing.pas"));
        ADD_FAILURE() << "opened";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "File not found");
    }
    EXPECT_TRUE(asked.empty()) << "a file that cannot be opened fails as it is, the view not asked";

    platform::SetFileView([](const std::string&, std::string&) -> bool { throw std::runtime_error("view failed"); });
    TTextFileReader reader(viewed);
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "x := 'bytes';") << "a view that fails leaves the bytes";
}

} // namespace
