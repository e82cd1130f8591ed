// The output file's decision per target: replaced (through the safe writer, after the
// caller's check), written into (a FIFO, a device), or refused (a directory, a file the
// check refuses), the target left as it was on every refusal.
#include "platform/OutputFile.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::TOutputFile;
using platform::TOverwriteCheck;

const TOverwriteCheck StartsWithMagic{[](std::string_view head) { return head.starts_with("MAGIC"); },
                                      "not one of ours"};

void WriteAll(const std::string& path, std::string_view bytes, const TOverwriteCheck& check = {})
{
    TOutputFile out(path, check);
    out.Write(bytes);
    out.Commit();
}

TEST(OutputFile, ARegularFileIsReplacedOnlyWhenTheCheckAgrees)
{
    testing_support::TempDir dir;
    struct Case {
        std::string before;
        bool replaced;
    } cases[] = {
        {"MAGIC and more\n", true},
        {"", true}, // an empty file is never anyone's work
        {"program Main;\n", false},
        {std::string(8192, 'x') + "MAGIC", false}, // the check sees the file's start
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("out", c.before);
        ::chmod(path.c_str(), 0640);
        if (c.replaced) {
            WriteAll(path, "new\n", StartsWithMagic);
            EXPECT_EQ(testing_support::ReadFile(path), "new\n");
            EXPECT_EQ(testing_support::FileMode(path), 0640u);
        } else {
            try {
                WriteAll(path, "new\n", StartsWithMagic);
                ADD_FAILURE() << "replaced " << c.before.substr(0, 20);
            } catch (const platform::EOutputRefused& e) {
                EXPECT_EQ(e.Message(), "not one of ours");
            }
            EXPECT_EQ(testing_support::ReadFile(path), c.before);
        }
        EXPECT_EQ(testing_support::Entries(dir.Path()), std::vector<std::string>{"out"});
    }
    // Without a check any regular file is replaced; a new one is made.
    WriteAll(dir.File("out"), "any\n");
    EXPECT_EQ(testing_support::ReadFile(dir.File("out")), "any\n");
    WriteAll(dir.File("fresh"), "made\n", StartsWithMagic);
    EXPECT_EQ(testing_support::ReadFile(dir.File("fresh")), "made\n");
}

TEST(OutputFile, AFifoIsWrittenIntoAndADirectoryRefused)
{
    testing_support::TempDir dir;
    const std::string fifo = dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            read.append(buf, static_cast<size_t>(n));
        ::close(fd);
    });
    // More than the buffer holds, so some of it goes out before Commit.
    const std::string big(200000, 'b');
    {
        TOutputFile out(fifo, StartsWithMagic); // never asked: a FIFO is no file to read
        EXPECT_FALSE(out.Replaces());
        out.Write("head\n");
        out.Write(big);
        out.Write("tail\n");
        out.Commit();
    }
    reader.join();
    EXPECT_EQ(read, "head\n" + big + "tail\n");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    try {
        TOutputFile out(dir.Path());
        ADD_FAILURE() << "a directory was taken";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "Is a directory");
    }
}

// A device stays a device: as root a rename would have put a regular file there.
TEST(OutputFile, ADeviceIsWrittenInto)
{
    testing_support::TempDir dir;
    std::string device = "/dev/null";
    if (::geteuid() == 0) {
        device = dir.File("null");
        if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    TOutputFile out(device, StartsWithMagic);
    EXPECT_FALSE(out.Replaces());
    out.Write("into the device\n");
    out.Commit();
    struct stat st {};
    ASSERT_EQ(::lstat(device.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // /dev/full takes nothing: the failure is the system's.
    try {
        TOutputFile full("/dev/full");
        full.Write("x");
        full.Commit();
        ADD_FAILURE() << "/dev/full took a byte";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "No space left on device");
    }
}

} // namespace
