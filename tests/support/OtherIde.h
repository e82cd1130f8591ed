// Another IDE writing to a template table from a thread of its own, as a second
// tembra-ide applying its settings does: it takes the write lock, runs its statements,
// holds the lock for a while and commits.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TOtherIde {
public:
    // Returns once the lock is held. begin is how the lock is taken.
    TOtherIde(const std::string& file, int holdMs, std::vector<std::string> statements = {},
        std::string begin = "BEGIN EXCLUSIVE");
    // Waits for the commit.
    ~TOtherIde() { Join(); }
    TOtherIde(const TOtherIde&) = delete;
    TOtherIde& operator=(const TOtherIde&) = delete;
    void Join()
    {
        if (FThread.joinable())
            FThread.join();
    }

private:
    std::thread FThread;
};

} // namespace testing_support
