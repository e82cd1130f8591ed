#include "cli/HugePageHeap.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* Tunable = "glibc.malloc.hugetlb";

bool SystemOffersHugePages()
{
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(f, modes);
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// An update mostly finds the tree as it was, or rescans a few files: starting again
// would cost it more than the huge pages save.
bool AsksForUpdate(char** argv)
{
    for (char** a = argv + 2; *a != nullptr; ++a)
        if (std::strcmp(*a, "-u") == 0 || std::strcmp(*a, "--update") == 0)
            return true;
    return false;
}

} // namespace

void StartAgainWithHugePageHeap(char** argv)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (argv[0] == nullptr || argv[1] == nullptr || std::strcmp(argv[1], "ctags") != 0 || AsksForUpdate(argv))
        return;
    const char* set = std::getenv("GLIBC_TUNABLES");
    if ((set != nullptr && std::strstr(set, Tunable) != nullptr) || !SystemOffersHugePages())
        return;
    // Also when started again: a tunable set to anything is never changed here.
    std::string tunables = set != nullptr && *set != '\0' ? std::string(set) + ":" : std::string();
    tunables += std::string(Tunable) + "=1";
    if (::setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
        return;
    // The program's own file by name, not /proc/self/exe: under a tool such as
    // valgrind that would be the tool's own program, which cannot run by itself.
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n > 0) {
        self.resize(static_cast<size_t>(n));
        ::execv(self.c_str(), argv);
    }
    // Not started again: the command runs with the heap it has. So does a further
    // command this one might start, which is why the tunable is taken back.
    if (set != nullptr)
        ::setenv("GLIBC_TUNABLES", set, 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}
