#include "index/tags/TextArena.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

namespace tagindex {

namespace {

constexpr size_t BlockSize = size_t(32) << 20; // sixteen huge pages
constexpr size_t Alignment = 64;               // a cache line: threads filling pieces side by side share none

bool PiecesInBlocks()
{
    if (platform::AddressSanitized)
        return false;
    const char* setting = std::getenv("TEMBRA_ARENA");
    return setting == nullptr || std::strcmp(setting, "heap") != 0;
}

} // namespace

TTextArena::TTextArena() : FInBlocks(PiecesInBlocks()) {}

void PadThreadHeaps()
{
    // Each scanning thread's heap still grows, with the texts and lists it keeps from
    // unit to unit. A thread's heap is made as large as the pad at once; made before,
    // it grows a page at a time: for the bench tree on 15 threads 1323 mprotect calls,
    // each holding up the other threads' page faults, against 99 with the pad (tembra
    // ctags -R, all cores: 211 ms against 226 ms, medians of 25 runs taken in turn; one
    // thread gains nothing).
    static const bool padded = ::mallopt(M_TOP_PAD, 16 << 20) == 1;
    (void)padded;
}

void* TTextArena::do_allocate(size_t size, size_t alignment)
{
    const std::lock_guard lock(FLock);
    if (!FInBlocks) {
        void* p = ::operator new(size, std::align_val_t(std::max(alignment, Alignment)));
        try {
            FOnHeap.emplace(p, std::max(alignment, Alignment));
        } catch (...) {
            ::operator delete(p, std::align_val_t(std::max(alignment, Alignment)));
            throw;
        }
        return p;
    }
    alignment = std::max(alignment, Alignment);
    size = size == 0 ? alignment : (size + alignment - 1) & ~(alignment - 1);
    const size_t skip = (alignment - reinterpret_cast<uintptr_t>(FNext) % alignment) % alignment;
    if (FNext == nullptr || skip + size > FLeft) {
        if (size > BlockSize / 4) {
            // A block of its own; the rest of the last one stays in use.
            FBlocks.emplace_back(size);
            return FBlocks.back().Data();
        }
        FBlocks.emplace_back(BlockSize);
        FNext = FBlocks.back().Data();
        FLeft = BlockSize;
    } else {
        FNext += skip;
        FLeft -= skip;
    }
    void* p = FNext;
    FNext += size;
    FLeft -= size;
    return p;
}

void TTextArena::do_deallocate(void* p, size_t, size_t)
{
    if (FInBlocks)
        return; // with the arena
    const std::lock_guard lock(FLock);
    const auto piece = FOnHeap.find(p);
    if (piece != FOnHeap.end()) {
        ::operator delete(p, std::align_val_t(piece->second));
        FOnHeap.erase(piece);
    }
}

void TTextArena::Release()
{
    const std::lock_guard lock(FLock);
    for (const auto& [p, alignment] : FOnHeap)
        ::operator delete(p, std::align_val_t(alignment));
    FOnHeap.clear();
    FBlocks.clear();
    FNext = nullptr;
    FLeft = 0;
}

} // namespace tagindex
