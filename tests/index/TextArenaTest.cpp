#include "index/tags/Tags.h"
#include "index/tags/TagsOrder.h"
#include "index/tags/TextArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>

using namespace tagindex;

namespace {

// Pieces asked for from several threads at once, small ones and ones larger than a
// block, each filled with its own bytes: afterwards every piece still holds its own,
// so none overlapped another, and each is aligned as asked and for any type.
TEST(TextArena, PiecesFromSeveralThreadsNeverOverlap)
{
    struct TPiece {
        unsigned char* At;
        size_t Size;
        size_t Alignment;
        unsigned char Fill;
    };
    TTextArena arena;
    constexpr int Threads = 4;
    std::vector<std::vector<TPiece>> pieces(Threads);
    std::vector<std::jthread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 3000; ++i) {
                // Now and then a piece larger than a block, and empty ones.
                const size_t size = i % 1000 == 7 ? (size_t(20) << 20) + random() % 4096
                                    : i % 500 == 3 ? 0
                                                   : 1 + random() % 6000;
                const size_t alignment = i % 7 == 5 ? 256 : alignof(std::max_align_t);
                auto* at = static_cast<unsigned char*>(arena.allocate(size, alignment));
                const auto fill = static_cast<unsigned char>(t * 61 + i);
                std::memset(at, fill, size);
                pieces[t].push_back({at, size, alignment, fill});
            }
        });
    workers.clear();
    for (const auto& ofThread : pieces)
        for (const TPiece& p : ofThread) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p.At) % p.Alignment, 0u);
            for (size_t i = 0; i < p.Size; i += 97)
                ASSERT_EQ(p.At[i], p.Fill);
            if (p.Size > 0) {
                ASSERT_EQ(p.At[p.Size - 1], p.Fill);
            }
        }
}

// Entries kept in an arena: a move takes the arena along, also a move into entries made
// empty (as a scan's results are moved into place); a copy is on the heap and reads
// right once the arena's memory is gone, and one made without an arena is the same.
TEST(TextArena, ACopyOfEntriesOutlivesTheArena)
{
    const TUnitText unit = UnitTextOf("unit Shapes;\ninterface\ntype\n  TShape = class\n    procedure Paint;\n"
                                      "  end;\nimplementation\nprocedure TShape.Paint;\nbegin\nend;\nend.\n");
    const std::vector<TDeclaration> declarations = ScanUnitText(unit);
    const TFileTags onHeap = FormatTags(declarations, unit, "shapes.pas", TTagsOptions());
    ASSERT_EQ(onHeap.Entries.size(), 4u);
    std::pmr::memory_resource* const heap = std::pmr::get_default_resource();
    EXPECT_EQ(onHeap.Text.get_allocator().resource(), heap);

    TFileTags copy, assigned;
    std::vector<TFileTags> placed(2);
    {
        TTextArena arena;
        TFileTags kept = FormatTags(declarations, unit, "shapes.pas", TTagsOptions(), &arena);
        const TFileTags moved = std::move(kept);
        EXPECT_EQ(moved.Text.get_allocator().resource(), &arena);
        EXPECT_EQ(moved.Entries.get_allocator().resource(), &arena);
        placed[1] = FormatTags(declarations, unit, "shapes.pas", TTagsOptions(), &arena);
        EXPECT_EQ(placed[1].Text.get_allocator().resource(), &arena);
        EXPECT_EQ(placed[1].Entries.get_allocator().resource(), &arena);
        TSortKeys keys;
        keys = SortKeysOf(moved, 1, false, &arena);
        EXPECT_EQ(keys.get_allocator().resource(), &arena);
        EXPECT_EQ(keys.size(), 4u);
        // A swap, as the sort gives keys back, swaps their memory too.
        TSortKeys given;
        given.swap(keys);
        EXPECT_EQ(given.get_allocator().resource(), &arena);
        EXPECT_EQ(given.size(), 4u);
        EXPECT_EQ(keys.get_allocator().resource(), heap);
        EXPECT_TRUE(keys.empty());
        given = TSortKeys();
        copy = TFileTags(moved);
        assigned = moved;
        EXPECT_EQ(moved.Text, onHeap.Text);
        placed[1] = TFileTags();
        arena.Release();
    }
    for (const TFileTags* t : {&copy, &assigned}) {
        EXPECT_EQ(t->Text.get_allocator().resource(), heap);
        EXPECT_EQ(t->Entries.get_allocator().resource(), heap);
        EXPECT_EQ(t->Text, onHeap.Text);
        ASSERT_EQ(t->Entries.size(), onHeap.Entries.size());
        for (size_t i = 0; i < t->Entries.size(); ++i) {
            EXPECT_EQ(t->Line(t->Entries[i]), onHeap.Line(onHeap.Entries[i]));
            EXPECT_EQ(t->Name(t->Entries[i]), onHeap.Name(onHeap.Entries[i]));
        }
    }
}

// In the sanitizer build every piece is a heap allocation of its own, so a write past
// the end of one is caught at once; in blocks, it would land in the next piece unseen.
TEST(TextArenaDeathTest, AWritePastAPieceIsCaughtInTheSanitizerBuild)
{
    if (!platform::AddressSanitized)
        GTEST_SKIP() << "AddressSanitizer sees into the arena in the sanitizer build only (make test-sanitize)";
    TTextArena arena;
    EXPECT_FALSE(arena.InBlocks());
    auto* piece = static_cast<volatile char*>(arena.allocate(10));
    piece[9] = 'x'; // its own last byte: no finding
    EXPECT_DEATH(
        {
            for (int i = 10; i < 40; ++i)
                piece[i] = 'x';
        },
        "heap-buffer-overflow");
}

} // namespace
