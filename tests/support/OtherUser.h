// Tests that need file modes to bind. Root passes every permission check, so as root
// such a test does its work as nobody (65534); as any other user it does it as itself.
// Nobody may reach neither the build tree (often under a 0700 home) nor the test's
// files unless they are made for it: a program nobody runs is first copied to a
// directory of its own that every user can reach, and a test whose files nobody
// cannot reach skips, saying why.
#pragma once

#include "tests/support/Support.h"

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_support {

constexpr uid_t NobodyId = 65534;

// Whether the tests run as root: the work that modes must bind then runs as nobody.
bool RunAsRoot();

// What f returns, run in a forked child that file modes bind: as root the child
// drops to nobody first. "child failed: ..." when it cannot.
std::string AsAnOrdinaryUser(const std::function<std::string()>& f);

// A built program (a name in BinDir()) run by an ordinary user from the shell.
class TOrdinaryUserProgram {
public:
    // reach: the paths the program must get at (the test's directories), each checked.
    TOrdinaryUserProgram(const std::string& program, const std::vector<std::string>& reach);
    TOrdinaryUserProgram(const TOrdinaryUserProgram&) = delete;
    TOrdinaryUserProgram& operator=(const TOrdinaryUserProgram&) = delete;

    // Empty when the program can run; otherwise why not, for GTEST_SKIP.
    const std::string& Why() const { return FWhy; }
    // The words that start the program as that user, for a shell command line:
    // "setpriv ... '<copy>'" as root, the built program's quoted path otherwise.
    std::string Command() const;
    // As Command, with an environment set first (VAR='value' words).
    std::string Command(const std::string& env) const;

private:
    TempDir FDir;
    std::string FProgram;
    std::string FWhy;
};

} // namespace testing_support
