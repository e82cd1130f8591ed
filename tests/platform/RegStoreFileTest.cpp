#include "platform/RegStoreFile.h"

#include "platform/Registry.h"
#include "platform/SafeFile.h"
#include "tests/support/SafeFileFaults.h"
#include "tests/support/OtherUser.h"
#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testing_support::Entries;
using testing_support::FileMode;
using testing_support::ReadFile;
using testing_support::StoreEnv;
using testing_support::WriteFile;

namespace fs = std::filesystem;

namespace {

const std::string kBroken = "REGEDIT4\r\n[HKEY_USERS\\S]\r\n\"Author\"=\"Jan\"\r\n\"Color1\"=hex:zz\r\n";
const std::string kClean = "REGEDIT4\n\n[HKEY_USERS]\n\n[HKEY_USERS\\S]\n\"Author\"=\"Jan\"\n\n";

bool IsLink(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The store file of env, recording what it reports.
struct Store {
    explicit Store(const std::string& path) : File(path, [this](const TStoreProblem& p) { Problems.push_back(p); }) {}
    std::vector<TStoreProblem> Problems;
    TRegStoreFile File;
};

// "kind: message" of the EStoreError f raises.
std::string RaisedBy(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EStoreError& e) {
        const char* kinds[] = {"unreadable", "unwritable", "set aside"};
        return std::string(kinds[e.Kind]) + ": " + e.Message();
    }
    return "nothing raised";
}

bool AddAuthor(TRegKeys& keys, const std::string& value)
{
    AddKey(keys, {"HKEY_USERS", "S"});
    keys[FoldPath("HKEY_USERS\\S")].Values.push_back({"Author", REG_SZ, value});
    return true;
}

using safefile_test::FaultScope;

TEST(RegStoreFile, ABrokenFileIsSetAsideWithEveryByteAndItsMode)
{
    StoreEnv env;
    env.WriteStore(kBroken);
    ::chmod(env.StoreFile().c_str(), 0640);
    Store store(env.StoreFile());
    const TRegKeys keys = store.File.Read();
    EXPECT_EQ(FormatRegText(keys), kClean);
    const std::string listing = env.ListStoreDir();
    const std::string bad = env.BadFile();
    ASSERT_NE(bad, "") << listing;
    EXPECT_EQ(listing, "registry.reg " + fs::path(bad).filename().string() + " registry.reg.lock");
    EXPECT_EQ(ReadFile(bad), kBroken);
    EXPECT_EQ(FileMode(bad), 0640u);
    EXPECT_EQ(ReadFile(env.StoreFile()), kClean);
    EXPECT_EQ(FileMode(env.StoreFile()), 0640u);
    ASSERT_EQ(store.Problems.size(), 1u);
    EXPECT_EQ(store.Problems[0].Kind, TStoreProblem::SetAside);
    EXPECT_EQ(store.Problems[0].Message,
              env.StoreFile() + ": line 4 cannot be read; the file was set aside as " + bad + " and read without it");
    // Judged once: the store read now is clean.
    store.File.Read();
    EXPECT_EQ(store.Problems.size(), 1u);
    EXPECT_EQ(env.ListStoreDir(), listing);
}

// Managed dotfiles: registry.reg is a link into another directory. Writes go to the
// file it points to, keep its mode and leave the link a link; a broken one is set aside
// beside the link, and the link keeps pointing at the store.
TEST(RegStoreFile, ASymlinkedStoreIsWrittenThroughAndStaysALink)
{
    StoreEnv env;
    const std::string dotfiles = env.ConfigHome() + "/dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(env.StoreDir());
    const std::string target = dotfiles + "/tembra.reg";
    fs::create_symlink("../dotfiles/tembra.reg", env.StoreFile());

    {
        TRegistry reg; // the target does not exist yet: the first write makes it
        ASSERT_TRUE(reg.OpenKey("Software", true));
        reg.WriteString("Author", "Jan");
    }
    ASSERT_TRUE(IsLink(env.StoreFile()));
    EXPECT_NE(ReadFile(target).find("\"Author\"=\"Jan\""), std::string::npos);
    ::chmod(target.c_str(), 0600);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software", true));
        reg.WriteInteger("Color1", 5);
        EXPECT_EQ(reg.ReadString("Author"), "Jan");
    }
    EXPECT_TRUE(IsLink(env.StoreFile()));
    EXPECT_EQ(fs::read_symlink(env.StoreFile()), "../dotfiles/tembra.reg");
    EXPECT_EQ(FileMode(target), 0600u);
    EXPECT_EQ(Entries(dotfiles), std::vector<std::string> {"tembra.reg"});
    EXPECT_EQ(env.ListStoreDir(), "registry.reg registry.reg.lock");

    WriteFile(target, kBroken);
    Store store(env.StoreFile());
    EXPECT_EQ(FormatRegText(store.File.Read()), kClean);
    EXPECT_TRUE(IsLink(env.StoreFile()));
    EXPECT_EQ(ReadFile(target), kClean);
    EXPECT_EQ(FileMode(target), 0600u);
    ASSERT_EQ(store.Problems.size(), 1u);
    const std::string bad = env.BadFile();
    EXPECT_EQ(store.Problems[0].Message,
              env.StoreFile() + ": line 4 cannot be read; the file was set aside as " + bad + " and read without it");
    EXPECT_EQ(ReadFile(bad), kBroken);
    EXPECT_EQ(Entries(dotfiles), std::vector<std::string> {"tembra.reg"});
}

// Where the store links to another file system, the broken file cannot get a second
// name beside the link: it is copied there, mode and all.
TEST(RegStoreFile, ABrokenStoreOnAnotherFileSystemIsCopiedAside)
{
    if (::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm to be another file system";
    StoreEnv env;
    testing_support::TempDir elsewhere("/dev/shm");
    struct stat here {}, there {};
    ::stat(env.ConfigHome().c_str(), &here);
    ::stat(elsewhere.Path().c_str(), &there);
    if (here.st_dev == there.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system as " << env.ConfigHome();
    const std::string target = elsewhere.File("tembra.reg");
    WriteFile(target, kBroken);
    ::chmod(target.c_str(), 0600);
    fs::create_directories(env.StoreDir());
    fs::create_symlink(target, env.StoreFile());
    Store store(env.StoreFile());
    EXPECT_EQ(FormatRegText(store.File.Read()), kClean);
    const std::string bad = env.BadFile();
    ASSERT_NE(bad, "");
    EXPECT_FALSE(IsLink(bad));
    EXPECT_EQ(ReadFile(bad), kBroken);
    EXPECT_EQ(FileMode(bad), 0600u);
    EXPECT_TRUE(IsLink(env.StoreFile()));
    EXPECT_EQ(ReadFile(target), kClean);
    EXPECT_EQ(env.ListStoreDir(), "registry.reg " + fs::path(bad).filename().string() + " registry.reg.lock");
    ASSERT_EQ(store.Problems.size(), 1u);
    EXPECT_EQ(store.Problems[0].Kind, TStoreProblem::SetAside);
}

// A writer killed mid-write leaves its temporary file. Temporary files are made only
// under the lock, so the lock's next holder removes them; a reader, which takes no
// lock, never does (the file may be a live writer's). Names that only look alike stay.
TEST(RegStoreFile, TheNextWriterRemovesTemporariesOfKilledWriters)
{
    StoreEnv env;
    const std::string dotfiles = env.ConfigHome() + "/dotfiles";
    fs::create_directories(dotfiles);
    env.WriteStore(kClean);
    fs::rename(env.StoreFile(), dotfiles + "/tembra.reg");
    fs::create_symlink(dotfiles + "/tembra.reg", env.StoreFile());
    const std::string stale[] = {
        env.StoreDir() + "/.registry.reg.tmp-Ab3dE9",
        env.StoreDir() + "/registry.reg.tmp-Zz0099", // the name earlier versions used
        env.StoreDir() + "/.registry.reg.bad-20240101T000000Z.tmp-q1W2e3",
        dotfiles + "/.tembra.reg.tmp-xY7zQ1",
    };
    const std::string kept[] = {
        env.StoreDir() + "/registry.reg.bad-20240101T000000Z",
        env.StoreDir() + "/.registry.reg.tmp-Ab3dE",
        env.StoreDir() + "/.registry.reg.tmp-Ab3dE9x",
        env.StoreDir() + "/.registry.reg.tmp-Ab-dE9",
        env.StoreDir() + "/.registry.regx.tmp-Ab3dE9",
        env.StoreDir() + "/.other.tmp-Ab3dE9",
        dotfiles + "/.registry.rug.tmp-Ab3dE9",
        dotfiles + "/notes.txt",
    };
    for (const auto& f : stale)
        WriteFile(f, "half a store");
    for (const auto& f : kept)
        WriteFile(f, "not a temporary");
    fs::create_directory(env.StoreDir() + "/.registry.reg.tmp-Dir123");

    Store store(env.StoreFile());
    EXPECT_EQ(FormatRegText(store.File.Read()), kClean);
    for (const auto& f : stale)
        EXPECT_TRUE(fs::exists(f)) << f;

    store.File.Update([](TRegKeys& keys) { return AddAuthor(keys, "Ann"); });
    for (const auto& f : stale)
        EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : kept)
        EXPECT_EQ(ReadFile(f), "not a temporary") << f;
    EXPECT_TRUE(fs::is_directory(env.StoreDir() + "/.registry.reg.tmp-Dir123"));
    EXPECT_TRUE(store.Problems.empty());
}

// Unreadable is an error, never an empty store: nothing is written over it.
TEST(RegStoreFile, AFileThatCannotBeReadRaisesAndIsNeverWritten)
{
    StoreEnv env;
    fs::create_directories(env.StoreFile()); // a directory where the file belongs
    Store store(env.StoreFile());
    const std::string isDir = "unreadable: Cannot read " + env.StoreFile() + ": Is a directory";
    EXPECT_EQ(RaisedBy([&] { store.File.Read(); }), isDir);
    EXPECT_EQ(RaisedBy([&] { store.File.Update([](TRegKeys& keys) { return AddAuthor(keys, "x"); }); }), isDir);
    EXPECT_TRUE(fs::is_directory(env.StoreFile()));

    // Mode 000: its owner may not read it.
    fs::remove(env.StoreFile());
    fs::remove(env.StoreFile() + ".lock"); // root's, from above
    env.WriteStore(kClean);
    ::chmod(env.StoreFile().c_str(), 0);
    ::chmod(env.ConfigHome().c_str(), 0711);
    ::chmod(env.StoreDir().c_str(), 0777);
    // Owned by the user the check runs as when root runs the tests (root reads anything).
    [[maybe_unused]] const int owned = ::chown(env.StoreFile().c_str(), 65534, 65534);
    const std::string result = testing_support::AsAnOrdinaryUser([&] {
        Store other(env.StoreFile());
        return RaisedBy([&] { other.File.Read(); }) + "\n"
            + RaisedBy([&] { other.File.Update([](TRegKeys& keys) { return AddAuthor(keys, "x"); }); });
    });
    const std::string denied = "unreadable: Cannot read " + env.StoreFile() + ": Permission denied";
    EXPECT_EQ(result, denied + "\n" + denied);
    ::chmod(env.StoreFile().c_str(), 0600);
    EXPECT_EQ(ReadFile(env.StoreFile()), kClean);
}

TEST(RegStoreFile, AWriteThatFailsSaysWhyAndLeavesTheStore)
{
    StoreEnv env;
    env.WriteStore(kClean);
    Store store(env.StoreFile());
    {
        FaultScope full([](TSafeFileStep step) { return step == TSafeFileStep::Write ? ENOSPC : 0; });
        EXPECT_EQ(RaisedBy([&] { store.File.Update([](TRegKeys& keys) { return AddAuthor(keys, "Ann"); }); }),
                  "unwritable: Cannot write " + env.StoreFile() + ": No space left on device");
    }
    EXPECT_EQ(ReadFile(env.StoreFile()), kClean);
    EXPECT_EQ(env.ListStoreDir(), "registry.reg registry.reg.lock");

    fs::remove(env.StoreFile() + ".lock");
    fs::create_directory(env.StoreFile() + ".lock");
    EXPECT_EQ(RaisedBy([&] { store.File.CheckWritable(); }),
              "unwritable: Cannot lock " + env.StoreFile() + ".lock: Is a directory");
    EXPECT_EQ(RaisedBy([&] { store.File.Update([](TRegKeys& keys) { return AddAuthor(keys, "Ann"); }); }),
              "unwritable: Cannot lock " + env.StoreFile() + ".lock: Is a directory");
    EXPECT_EQ(FormatRegText(store.File.Read()), kClean); // a store that cannot be written still reads
    EXPECT_TRUE(store.Problems.empty());
}

// Setting a broken file aside writes the store afresh. When that write fails, the file
// stays as it was, with no second name, and what it holds still reads.
TEST(RegStoreFile, ABrokenFileThatCannotBeSetAsideStillReadsAndIsNotWritten)
{
    StoreEnv env;
    env.WriteStore(kBroken);
    Store store(env.StoreFile());
    {
        FaultScope full([](TSafeFileStep step) { return step == TSafeFileStep::Create ? ENOSPC : 0; });
        EXPECT_EQ(FormatRegText(store.File.Read()), kClean);
        EXPECT_EQ(RaisedBy([&] { store.File.Update([](TRegKeys& keys) { return AddAuthor(keys, "Ann"); }); }),
                  "unwritable: Cannot set " + env.StoreFile() + " aside: No space left on device");
    }
    EXPECT_EQ(ReadFile(env.StoreFile()), kBroken);
    EXPECT_EQ(env.ListStoreDir(), "registry.reg registry.reg.lock");
    ASSERT_EQ(store.Problems.size(), 1u);
    EXPECT_EQ(store.Problems[0].Kind, TStoreProblem::Unwritable);
    EXPECT_EQ(store.Problems[0].Message, "Cannot set " + env.StoreFile() + " aside: No space left on device");
}

} // namespace

namespace {

// A writer that rewrites the store in place holds the lock until its last byte is in:
// a read meanwhile waits for it, and never takes the half it finds for the store.
TEST(RegStoreFile, AReadWaitsForAWriterThatHoldsTheLock)
{
    StoreEnv env;
    const std::string path = env.ConfigHome() + "/tembra/registry.reg";
    fs::create_directories(env.ConfigHome() + "/tembra");
    const std::string half = "REGEDIT4\n\n[HKEY_USERS\\S]\n\"Author\"=\"Jan\"\n";
    const std::string whole = half + "\"AuthorTAG\"=\"JAN\"\n\n";
    WriteFile(path, whole);
    const int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, half.data(), half.size()), static_cast<ssize_t>(half.size()));
        ::close(fd);
    }
    Store store(path);
    TRegKeys read;
    std::thread reader([&] { read = store.File.Read(); });
    // Long enough for a reader that does not wait to have read the half.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string rest = whole.substr(half.size());
        ASSERT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        ::close(fd);
    }
    ::close(lock);
    reader.join();
    const auto key = read.find(FoldPath("HKEY_USERS\\S"));
    ASSERT_NE(key, read.end());
    ASSERT_EQ(key->second.Values.size(), 2u);
    EXPECT_EQ(key->second.Values[1].Name, "AuthorTAG");
    EXPECT_TRUE(store.Problems.empty());
}

} // namespace
