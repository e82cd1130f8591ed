// Memory for what a scan keeps until the tags file is written: the entries of
// thousands of units. It comes in large blocks of huge pages (platform/HugePages.h), and
// it goes back all at once with the arena: giving back one piece does nothing.
//
// A standard memory resource: what the scan fills are std::pmr containers given one.
// In a build with AddressSanitizer, or with the environment variable TEMBRA_ARENA set
// to "heap" (to measure what the arena saves), every piece is a heap allocation of its
// own, so the sanitizer sees each one and a piece given back is freed at once.
#pragma once

#include "platform/HugePages.h"

#include <cstddef>
#include <memory_resource>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tagindex {

class TTextArena : public std::pmr::memory_resource {
public:
    TTextArena();
    ~TTextArena() override { Release(); }
    TTextArena(const TTextArena&) = delete;
    TTextArena& operator=(const TTextArena&) = delete;

    // Every piece back: nothing allocated from the arena is used after.
    void Release();
    // Whether the pieces come from blocks (false: each from the heap).
    bool InBlocks() const { return FInBlocks; }

private:
    // Safe from several threads at once. Raises std::bad_alloc when the system has no
    // memory to give.
    void* do_allocate(size_t size, size_t alignment) override;
    void do_deallocate(void* p, size_t size, size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    const bool FInBlocks;
    std::mutex FLock;
    std::vector<platform::THugePages> FBlocks;
    char* FNext = nullptr; // the free rest of the last block
    size_t FLeft = 0;
    std::unordered_map<void*, size_t> FOnHeap; // the pieces and their alignments, when not in blocks
};

// Has every thread's heap that is made from now on start at 16 MB: a setting of the
// whole process, for a scan on many threads, made before its threads start (a heap made
// before keeps growing a page at a time). TextArena.cpp gives the measurements.
void PadThreadHeaps();

} // namespace tagindex
