// Settings writers killed with SIGKILL at random points of their writes.
#include "platform/RegFormat.h"
#include "platform/Registry.h"
#include "platform/SafeFile.h"

#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testing_support::ReadFile;
using testing_support::StoreEnv;

namespace {

const char* const kKey = "Software\\Kill";

// Each trial forks a writer that stores "T<trial>" = 1, 2, 3, ... through a fresh
// TRegistry each time, as the add-in's users do, and reports each write that returned
// on a pipe. It is killed after a random delay, anywhere: waiting for the lock, in the
// middle of its temporary file, between the sync and the rename, or after it. Then:
// - the store still parses cleanly (the old file or the new, never half of one);
// - every value a completed write stored is there, this trial's and all earlier ones;
// - after the next write nothing is left in the store's directory but the store and
//   its lock, whatever temporary file the killed writer left.
TEST(RegistryKill, WritersKilledAtRandomPointsBreakNothingAndLoseNothing)
{
    constexpr int kTrials = 200;
    // A kill is not a power cut: the campaign runs on a tmpfs where there is one, with
    // each sync of the writers taking a millisecond as on a disk (through the writer's
    // fault hook, which fails nothing here). A disk's own syncs would make the run's
    // length depend on the machine's load.
    StoreEnv env(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
    struct SlowSync {
        SlowSync()
        {
            SetSafeFileFault([](TSafeFileStep step) {
                if (step == TSafeFileStep::Sync)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return 0;
            });
        }
        ~SlowSync() { SetSafeFileFault(nullptr); }
    } slowSync;
    {
        // Every write carries this, so a write takes long enough to be hit in the middle.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Padding", std::string(64 * 1024, 'p'));
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger("Calibrate", i);
    }
    const auto oneWrite = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 5;

    std::mt19937 rng(20240501);
    std::uniform_int_distribution<long> delay(0, 3 * oneWrite.count() + 200);
    std::map<std::string, int32_t> stored; // what completed writes left, trial by trial
    int broken = 0, lost = 0, leftovers = 0, hitMidWrite = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const std::string name = "T" + std::to_string(trial);
        int acks[2];
        ASSERT_EQ(::pipe(acks), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(acks[0]);
            for (int32_t k = 1;; ++k) {
                try {
                    TRegistry reg;
                    if (!reg.OpenKey(kKey, true))
                        ::_exit(2);
                    reg.WriteInteger(name, k);
                } catch (...) {
                    ::_exit(3);
                }
                if (::write(acks[1], &k, sizeof k) != sizeof k)
                    ::_exit(4);
            }
        }
        ::close(acks[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        int32_t acked = 0;
        for (int32_t k; ::read(acks[0], &k, sizeof k) == sizeof k;)
            acked = k;
        ::close(acks[0]);

        TRegText text = ParseRegText(ReadFile(env.StoreFile()));
        if (!text.Clean()) {
            ++broken;
            ADD_FAILURE() << "trial " << trial << ": line " << text.FirstBadLine << " broken";
            continue;
        }
        for (const auto& e : std::filesystem::directory_iterator(env.StoreDir()))
            hitMidWrite += e.path().filename().string().rfind(".registry.reg.tmp-", 0) == 0;

        // The values as the file holds them, read once: 0 for none.
        TRegKey& key = text.Keys[FoldPath("HKEY_CURRENT_USER\\" + std::string(kKey))];
        const auto valueOf = [&](const std::string& n) {
            const TRegValue* v = key.Find(n);
            return v && DwordOf(*v) ? static_cast<int32_t>(*DwordOf(*v)) : 0;
        };
        const int32_t now = valueOf(name);
        // The write after the last acknowledged one may have landed before the kill.
        if (now != acked && now != acked + 1) {
            ++lost;
            ADD_FAILURE() << "trial " << trial << ": " << name << " is " << now << ", a completed write stored " << acked;
        }
        if (now != 0)
            stored[name] = now;
        for (const auto& [earlier, value] : stored)
            if (valueOf(earlier) != value) {
                ++lost;
                ADD_FAILURE() << "trial " << trial << ": " << earlier << " lost";
            }

        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + std::string(kKey), true));
        reg.WriteInteger("NextWrite", trial);
        const std::string listing = env.ListStoreDir();
        if (listing != "registry.reg registry.reg.lock") {
            ++leftovers;
            ADD_FAILURE() << "trial " << trial << ": " << listing;
        }
    }
    std::printf("kill campaign (one write %ld us): %d trials, %d kills in the middle of a write, %d broken stores, "
                "%d leftover files after the next write, %d values lost\n",
        static_cast<long>(oneWrite.count()), kTrials, hitMidWrite, broken, leftovers, lost);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(leftovers, 0);
    // The campaign only shows something when kills land inside writes.
    EXPECT_GT(hitMidWrite, 0);
}

} // namespace
