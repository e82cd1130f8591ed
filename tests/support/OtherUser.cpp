#include "tests/support/OtherUser.h"

#include "tests/support/Shell.h"

#include <filesystem>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

const std::string AsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

} // namespace

bool RunAsRoot() { return ::geteuid() == 0; }

std::string AsAnOrdinaryUser(const std::function<std::string()>& f)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "child failed: no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (RunAsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0))
            ::_exit(3);
        const std::string out = f();
        const bool written = ::write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "child failed: " + std::to_string(status);
}

TOrdinaryUserProgram::TOrdinaryUserProgram(const std::string& program, const std::vector<std::string>& reach)
{
    const std::string built = BinDir() + "/" + program;
    if (!RunAsRoot()) {
        FProgram = built;
        return;
    }
    if (Shell("command -v setpriv").Status != 0) {
        FWhy = "running as root, and setpriv (util-linux) is not installed to run " + program + " as nobody";
        return;
    }
    // mkdtemp made it 0700; the program, linked to no library of the build, runs alone.
    FProgram = FDir.File(program);
    std::error_code ec;
    std::filesystem::copy_file(built, FProgram, ec);
    if (ec || ::chmod(FDir.Path().c_str(), 0755) != 0 || ::chmod(FProgram.c_str(), 0755) != 0) {
        FWhy = "cannot copy " + built + " for nobody to run: " + ec.message();
        return;
    }
    std::vector<std::string> paths = reach;
    paths.insert(paths.begin(), FProgram);
    for (const std::string& path : paths) {
        // Every directory above it searchable by nobody, whatever the modes say.
        if (Shell(AsNobody + "test -e " + Quote(path)).Status != 0) {
            FWhy = "nobody (" + std::to_string(NobodyId) + "), who runs " + program + " in place of root, cannot reach " +
                   path + " (a directory above it is private); set TMPDIR to a directory every user can reach";
            return;
        }
    }
}

std::string TOrdinaryUserProgram::Command() const { return Command(std::string()); }

std::string TOrdinaryUserProgram::Command(const std::string& env) const
{
    if (!RunAsRoot())
        return (env.empty() ? std::string() : "env " + env + " ") + Quote(FProgram);
    return AsNobody + "env " + env + (env.empty() ? "" : " ") + Quote(FProgram);
}

} // namespace testing_support
