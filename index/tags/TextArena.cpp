#include "index/tags/TextArena.h"

#include <new>
#include <sys/mman.h>

namespace tagindex {

namespace {

constexpr size_t BlockSize = size_t(32) << 20; // sixteen huge pages
constexpr size_t Alignment = 64;               // a cache line: threads filling pieces side by side share none

} // namespace

void* TTextArena::Map(size_t size)
{
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    ::madvise(p, size, MADV_HUGEPAGE); // only advice: small pages work too
    try {
        FBlocks.push_back({p, size});
    } catch (...) {
        ::munmap(p, size);
        throw;
    }
    return p;
}

void* TTextArena::Allocate(size_t size)
{
    size = size == 0 ? Alignment : (size + Alignment - 1) & ~(Alignment - 1);
    std::lock_guard lock(FLock);
    if (size > FLeft) {
        if (size > BlockSize / 4)
            return Map(size); // a block of its own; the rest of the last one stays in use
        FNext = static_cast<char*>(Map(BlockSize));
        FLeft = BlockSize;
    }
    void* p = FNext;
    FNext += size;
    FLeft -= size;
    return p;
}

void TTextArena::Release()
{
    std::lock_guard lock(FLock);
    for (const TBlock& b : FBlocks)
        ::munmap(b.At, b.Size);
    FBlocks.clear();
    FNext = nullptr;
    FLeft = 0;
}

} // namespace tagindex
