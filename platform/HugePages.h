// Memory for what is large and filled at once, asked of the system in huge pages: the
// system then maps it a few times per 2 MB rather than 512 times, and filling memory
// from many threads at once does not have them queue in the page fault handler.
//
// Where the system gives no huge pages, or the environment variable TEMBRA_HUGEPAGES is
// "off" (to measure what they save), the memory is in ordinary pages. In a build with
// AddressSanitizer it comes from the heap instead, so that the sanitizer sees every
// byte written past it.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TEMBRA_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEMBRA_ADDRESS_SANITIZED 1
#endif
#endif

namespace platform {

// Whether this build runs under AddressSanitizer.
#ifdef TEMBRA_ADDRESS_SANITIZED
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif

// size bytes (none for 0), their values unset, starting on a huge page's boundary where
// they are in huge pages. Raises std::bad_alloc when the system has no memory to give.
// Given back as a whole when the object goes.
class THugePages {
public:
    THugePages() = default;
    explicit THugePages(size_t size);
    ~THugePages();
    THugePages(THugePages&& other) noexcept;
    THugePages& operator=(THugePages&& other) noexcept;
    THugePages(const THugePages&) = delete;
    THugePages& operator=(const THugePages&) = delete;

    char* Data() const { return FData; }
    size_t Size() const { return FSize; }

    // The size of a huge page, where memory comes in them.
    static constexpr size_t HugePage = size_t(2) << 20;

private:
    void Free() noexcept;

    char* FData = nullptr;
    size_t FSize = 0;
    size_t FMapped = 0; // what was mapped for it; 0 when it is on the heap
};

} // namespace platform
