#include "platform/TextFile.h"

#include "platform/Exceptions.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::TTextFileReader;

namespace {

class TextFileTest : public ::testing::Test {
protected:
    testing_support::TempDir FDir;

    std::string Write(const std::string& bytes)
    {
        const std::string path = FDir.File("unit.pas");
        testing_support::WriteFile(path, bytes);
        return path;
    }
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
        std::string bytes = "left from before";
        try {
            platform::ReadWholeText(c.path, bytes);
            ADD_FAILURE() << c.path << " read whole";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.path << ", read whole";
        }
    }
}

// The bulk searches must give exactly the lines and numbers a plain line-by-line search
// gives, also where lines, CR LF pairs and matches straddle the reader's buffer.
TEST_F(TextFileTest, ReadLineContainingAgreesWithReadLine)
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
        {
            TTextFileReader reader(path);
            std::string line;
            long long n = 0;
            while (reader.ReadLine(line)) {
                ++n;
                if (line.find(needle) != std::string::npos)
                    expected.emplace_back(n, line);
            }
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

} // namespace
