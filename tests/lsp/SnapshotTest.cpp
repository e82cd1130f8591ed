// The analyses kept beside one version of a document: made once however many threads
// ask, shared by a copy of the version, made again after an edit but for the
// declarations that follow it.
#include "lsp/Declared.h"
#include "lsp/Snapshot.h"
#include "lsp/UnitModel.h"
#include "lsp/VersionCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace lsp;

namespace {

// In the first test Made is the value the counter had when the object was made, so a result tells
// which run of the making function it came from: 1 for the first, 2 for the one after Clear.
struct TCounted {
    int Made;
};

TEST(VersionCache, EachResultIsMadeOnceAndKeptApartByItsType)
{
    TVersionCache cache;
    // Atomic because make may run on whichever of the eight threads comes first, and on several if
    // the cache failed to hold them back; the count then still adds up.
    std::atomic<int> made {0};
    const auto make = [&made] { return std::make_shared<const TCounted>(TCounted {++made}); };
    std::vector<std::jthread> threads;
    std::vector<std::shared_ptr<const TCounted>> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = cache.Get<TCounted>(make); });
    // Destroying a jthread joins it, so the reads of made and seen below come after the last
    // write. It is also needed because seen, declared later, would otherwise be destroyed before
    // the threads that write to it were joined.
    threads.clear();
    EXPECT_EQ(made, 1) << "eight threads asked at once: one made it, the others waited for it";
    for (const auto& s : seen)
        EXPECT_EQ(s, seen[0]);

    EXPECT_EQ(cache.Find<int>(), nullptr) << "another type has a slot of its own";
    cache.Put<int>(std::make_shared<const int>(7));
    EXPECT_EQ(*cache.Find<int>(), 7);
    // The pointers are compared, not the contents: a second make would give another object, and
    // seen still holds the first, so its address cannot be used again.
    EXPECT_EQ(cache.Get<TCounted>(make), seen[0]) << "putting one result leaves the others";

    const TVersionCache copy(cache);
    EXPECT_EQ(copy.Find<TCounted>(), seen[0]) << "a copy of the version shares what was made";
    cache.Clear();
    EXPECT_EQ(cache.Find<TCounted>(), nullptr);
    EXPECT_EQ(cache.Get<TCounted>(make)->Made, 2) << "after Clear the result is made again";
    EXPECT_EQ(copy.Find<TCounted>()->Made, 1) << "the copy keeps its own";
}

TEST(VersionCache, AFailedMakeLeavesTheSlotEmptyForTheNextCaller)
{
    TVersionCache cache;
    // The return type is written out since a body that only throws would be deduced as void.
    EXPECT_THROW(cache.Get<TCounted>([]() -> std::shared_ptr<const TCounted> { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(cache.Find<TCounted>(), nullptr);
    EXPECT_EQ(cache.Get<TCounted>([] { return std::make_shared<const TCounted>(TCounted {3}); })->Made, 3);
}

const char* const Unit = "unit Shapes;\n"
                         "interface\n"
                         "procedure Paint;\n"
                         "implementation\n"
                         "procedure Paint;\n"
                         "begin\n"
                         "  // draws\n"
                         "end;\n"
                         "end.\n";

TEST(Snapshot, AnEditMakesTheAnalysesAgainOfTheNewText)
{
    TSnapshot snapshot("file:///Shapes.pas", 1, Unit);
    ASSERT_EQ(Declarations(snapshot, "Paint"), (std::vector<TSpan> {{2, 10, 15}}));
    const auto lists = UnitModelOf(snapshot);
    EXPECT_EQ(UnitModelOf(snapshot), lists) << "asked twice, made once";

    // "Paint" in the interface becomes "Draw": nothing of the version before may answer.
    snapshot.Replace({{2, 10}, {2, 15}}, "Draw", TEncoding::Utf16);
    EXPECT_NE(UnitModelOf(snapshot), lists);
    EXPECT_EQ(Declarations(snapshot, "Draw"), (std::vector<TSpan> {{2, 10, 14}}));
    EXPECT_EQ(Declarations(snapshot, "Paint"), (std::vector<TSpan> {{4, 10, 15}})) << "only its body is left";

    snapshot.SetText("unit Other;\ninterface\nvar Paint: Integer;\nimplementation\nend.\n");
    EXPECT_EQ(Declarations(snapshot, "Draw"), std::vector<TSpan> {});
    EXPECT_EQ(Declarations(snapshot, "Paint"), (std::vector<TSpan> {{2, 4, 9}}));
}

TEST(Snapshot, AnEditInACommentCarriesTheDeclarationsOverAndNothingElse)
{
    TSnapshot snapshot("file:///Shapes.pas", 1, Unit);
    const auto declared = DeclaredOf(snapshot);
    const auto lists = UnitModelOf(snapshot);
    const TSnapshot held(snapshot); // a request still working on the version before
    EXPECT_EQ(DeclaredOf(held), declared);

    // Column 9 stands before the last letter of the comment's "draws", and the empty range makes
    // this an insertion: the line becomes "  // draw its" and stays a comment.
    snapshot.Replace({{6, 9}, {6, 9}}, " it", TEncoding::Utf16);
    // Find looks without making; DeclaredOf would make a missing result and hide that it was lost.
    EXPECT_NE(snapshot.Cache().Find<TDeclared>(), nullptr) << "the same tokens: the declarations follow the edit";
    EXPECT_EQ(snapshot.Cache().Find<TUnitModel>(), nullptr) << "the add-in's lists are made again";
    EXPECT_EQ(DeclaredOf(held), declared) << "the version a request holds keeps its own";
    EXPECT_EQ(UnitModelOf(held), lists);

    snapshot.Replace({{4, 0}, {4, 0}}, "function F: Integer;\nbegin\nend;\n", TEncoding::Utf16);
    const auto names = [&] {
        std::vector<std::string> list;
        for (const tagindex::TDeclaration& d : DeclaredOf(snapshot)->List)
            list.push_back(d.Name);
        return list;
    };
    EXPECT_EQ(names(), (std::vector<std::string> {"Shapes", "Paint", "F", "Paint"})) << "a new routine: scanned again";
}

} // namespace
