// Running a program as a user does in a shell: its status, standard output and
// standard error; standard input empty.
#pragma once

#include "tests/support/Support.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace testing_support {

struct TRun {
    int Status = -1; // the exit status; -1 when the program did not exit
    std::string Out;
    std::string Err;
};

// A word for the shell, whatever it holds.
inline std::string Quote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs command, a line for /bin/sh.
inline TRun Shell(const std::string& command)
{
    TempDir dir;
    const std::string line = "(" + command + ") >" + Quote(dir.File("out")) + " 2>" + Quote(dir.File("err")) +
                             " </dev/null";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(dir.File("out")),
            ReadFile(dir.File("err"))};
}

} // namespace testing_support
