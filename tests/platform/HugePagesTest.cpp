#include "platform/HugePages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

using platform::THugePages;

namespace {

size_t PageSize() { return static_cast<size_t>(::sysconf(_SC_PAGESIZE)); }

// Whether the page holding at is mapped in this process.
bool Mapped(const char* at)
{
    const uintptr_t page = reinterpret_cast<uintptr_t>(at) / PageSize() * PageSize();
    unsigned char resident = 0;
    return ::mincore(reinterpret_cast<void*>(page), PageSize(), &resident) == 0 || errno != ENOMEM;
}

// Memory of sizes that are no multiple of a page or of a huge page: all of it can be
// written, it starts on a huge page's boundary, and nothing around it stays mapped,
// neither the room taken to align it nor, once it goes, the memory itself.
TEST(HugePages, EverySizeIsWholeAlignedAndGivenBackWhole)
{
    if (platform::AddressSanitized)
        GTEST_SKIP() << "in the sanitizer build the memory comes from the heap";
    const size_t page = PageSize();
    for (const size_t size : {size_t(1), page - 1, page, page + 1, THugePages::HugePage - 1, THugePages::HugePage,
                              THugePages::HugePage + 17, (size_t(33) << 20) + 4097}) {
        SCOPED_TRACE(size);
        const char* at = nullptr;
        {
            THugePages memory(size);
            ASSERT_NE(memory.Data(), nullptr);
            EXPECT_EQ(memory.Size(), size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(memory.Data()) % THugePages::HugePage, 0u);
            memory.Data()[0] = 'a';
            memory.Data()[size - 1] = 'z';
            EXPECT_EQ(memory.Data()[0], size > 1 ? 'a' : 'z');
            EXPECT_EQ(memory.Data()[size - 1], 'z');
            at = memory.Data();
            const char* const pagesEnd = at + (size + page - 1) / page * page;
            EXPECT_FALSE(Mapped(pagesEnd)) << "the room after it stays mapped";
            EXPECT_FALSE(Mapped(at - page)) << "the room before it stays mapped";
        }
        EXPECT_FALSE(Mapped(at)) << "it stays mapped once it went";
    }
}

TEST(HugePages, AMoveTakesTheMemoryAlong)
{
    THugePages first(100);
    char* const at = first.Data();
    std::memset(at, 'x', 100);
    THugePages second(std::move(first));
    EXPECT_EQ(second.Data(), at);
    EXPECT_EQ(second.Size(), 100u);
    EXPECT_EQ(first.Data(), nullptr);
    EXPECT_EQ(first.Size(), 0u);
    THugePages third(10);
    third = std::move(second);
    EXPECT_EQ(third.Data(), at);
    EXPECT_EQ(third.Data()[99], 'x');
    EXPECT_EQ(THugePages(0).Data(), nullptr);
}

} // namespace
