/*
 * Starts a child process, gathers what it writes and waits for its end, in one blocking call. A
 * single pipe carries both of the child's output streams, so they come back mixed as written. The
 * order matters: spawn, close the parent's write end, read to the end, then wait for the exit
 * status.
 */
#include "model/RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace model {

namespace {

// Closes a descriptor once, on every path.
struct TFd {
    int Fd = -1;
    ~TFd() { Close(); }
    void Close()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
};

} // namespace

bool RunProgram(const std::vector<std::string>& argv, std::string& output, size_t limit)
{
    output.clear();
    if (argv.empty())
        return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    TFd readEnd{fds[0]}, writeEnd{fds[1]};
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Fd, 1);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent still holds a write end, read would not see the end of the pipe.
    writeEnd.Close();
    if (spawned != 0)
        return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.Fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Reading goes on past the limit, or the child would block on a full pipe. With limit
        // 5000, two reads of 4096 bytes add 4096 and then 904.
        if (output.size() < limit)
            output.append(buf, std::min(static_cast<size_t>(n), limit - output.size()));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace model
