/*
 * Gets a block of memory as a private anonymous mapping cut to start on a 2 MB boundary, or from
 * the heap under AddressSanitizer, and gives it back when its owner goes. FMapped tells the two
 * apart: it stays 0 for the heap and for an empty object, and Free chooses between munmap and
 * operator delete by it. A move hands over all three fields, so one object at a time owns the
 * block.
 */
#include "platform/HugePages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

bool Advised()
{
    // Read once, at the first mapping; a later change to the environment has no effect.
    static const bool advised = [] {
        const char* setting = std::getenv("TEMBRA_HUGEPAGES");
        return setting == nullptr || std::strcmp(setting, "off") != 0;
    }();
    return advised;
}

} // namespace

THugePages::THugePages(size_t size) : FSize(size)
{
    if (size == 0)
        return;
    if (AddressSanitized) {
        FData = static_cast<char*>(::operator new(size));
        return;
    }
    // A huge page more than asked for, then what lies before its first boundary and
    // after the pages asked for given back: the system backs only whole, aligned huge
    // pages.
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t pages = (size + page - 1) / page * page;
    const size_t mapped = pages + HugePage;
    void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    char* const start = static_cast<char*>(map);
    // The outer remainder turns an aligned start into a head of 0. A start 4 KB past a boundary
    // gives a head of 2 MB - 4 KB, which leaves a tail of 4 KB to unmap after the pages.
    const size_t head = (HugePage - reinterpret_cast<uintptr_t>(start) % HugePage) % HugePage;
    if (head > 0)
        ::munmap(start, head);
    if (mapped - head > pages)
        ::munmap(start + head + pages, mapped - head - pages);
    FData = start + head;
    FMapped = pages;
    if (Advised())
        ::madvise(FData, size, MADV_HUGEPAGE); // only advice: small pages work too
}

THugePages::~THugePages() { Free(); }

THugePages::THugePages(THugePages&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FMapped(std::exchange(other.FMapped, 0))
{
}

THugePages& THugePages::operator=(THugePages&& other) noexcept
{
    if (this != &other) {
        Free();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FMapped = std::exchange(other.FMapped, 0);
    }
    return *this;
}

void THugePages::Free() noexcept
{
    if (FMapped > 0)
        ::munmap(FData, FMapped);
    else
        ::operator delete(FData);
    // With the fields cleared, a second call does nothing.
    FData = nullptr;
    FSize = FMapped = 0;
}

} // namespace platform
