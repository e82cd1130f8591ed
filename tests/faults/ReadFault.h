// Read errors on demand, through the read() of ReadFault.c: linked into the fault
// tests' own program, and preloaded into the programs they run.
#pragma once

#include "tests/support/Support.h"

#include <cstdlib>
#include <string>

namespace fault_test {

// While it lives, reads of path in this program fail with EIO once `after` of its
// bytes have been read.
class TReadFault {
public:
    TReadFault(const std::string& path, long long after)
    {
        ::setenv("TEMBRA_READ_FAULT_PATH", path.c_str(), 1);
        ::setenv("TEMBRA_READ_FAULT_AFTER", std::to_string(after).c_str(), 1);
    }
    ~TReadFault()
    {
        ::unsetenv("TEMBRA_READ_FAULT_PATH");
        ::unsetenv("TEMBRA_READ_FAULT_AFTER");
    }
    TReadFault(const TReadFault&) = delete;
    TReadFault& operator=(const TReadFault&) = delete;
};

// The environment that makes a program started by the shell fail reads of path after
// `after` bytes: the shim preloaded, the two variables set.
inline std::string ReadFaultEnv(const std::string& path, long long after)
{
    return testing_support::PreloadEnv(TEMBRA_READ_FAULT_SHIM) + " TEMBRA_READ_FAULT_PATH='" + path +
           "' TEMBRA_READ_FAULT_AFTER=" + std::to_string(after) + " ";
}

// The environment that makes every open() of path (spelled as the program spells it)
// in a program started by the shell fail with "Too many open files".
inline std::string OpenFaultEnv(const std::string& path)
{
    return testing_support::PreloadEnv(TEMBRA_READ_FAULT_SHIM) + " TEMBRA_OPEN_FAULT_PATH='" + path + "' ";
}

} // namespace fault_test
