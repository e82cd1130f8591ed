// Memory for what a scan keeps until the tags file is written: the entries of
// thousands of units. It comes in large blocks advised to the system as huge pages,
// so that the system maps it some dozens of times rather than tens of thousands, and
// it goes back all at once with the arena: giving back one piece does nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace tagindex {

class TTextArena {
public:
    TTextArena() = default;
    ~TTextArena() { Release(); }
    TTextArena(const TTextArena&) = delete;
    TTextArena& operator=(const TTextArena&) = delete;

    // size bytes, aligned for any type; safe from several threads at once. Raises
    // std::bad_alloc when the system has no memory to give.
    void* Allocate(size_t size);
    // Every block back to the system: nothing allocated from the arena is used after.
    void Release();

private:
    void* Map(size_t size);

    struct TBlock {
        void* At;
        size_t Size;
    };
    std::mutex FLock;
    std::vector<TBlock> FBlocks;
    char* FNext = nullptr; // the free rest of the last block
    size_t FLeft = 0;
};

// Allocates from an arena, or from the heap when it has none (as a default one): the
// containers an arena fills and those filled elsewhere are of one type. A copy is made
// on the heap, so it may outlive the arena; a move takes the arena along.
template <class T> struct TArenaAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    TArenaAllocator() = default;
    explicit TArenaAllocator(TTextArena* arena) : Arena(arena) {}
    template <class U> TArenaAllocator(const TArenaAllocator<U>& other) : Arena(other.Arena) {}

    T* allocate(size_t n)
    {
        return Arena ? static_cast<T*>(Arena->Allocate(n * sizeof(T))) : std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n)
    {
        if (!Arena)
            std::allocator<T>().deallocate(p, n);
    }
    TArenaAllocator select_on_container_copy_construction() const { return {}; }
    template <class U> bool operator==(const TArenaAllocator<U>& other) const { return Arena == other.Arena; }

    TTextArena* Arena = nullptr;
};

} // namespace tagindex
