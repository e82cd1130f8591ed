#include "index/tags/TagsOrder.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

using namespace tagindex;

namespace {

// Files of entries whose names make the order hard: one name repeated so often that
// its run of ties crosses many ranges, long names alike in their first 24 bytes and
// more, names of 15 to 17 and of 23 to 25 bytes alike as far as they go, names that differ only in
// case or end where another goes on, a NUL, bytes above 127, names of few letters that
// part at any byte, and files with no entries at all.
std::vector<TFileTags> HardFiles()
{
    std::mt19937 random(7);
    const std::string longHead = "TCustomerLedgerEntryRecordFor"; // 29 bytes
    const std::vector<std::string> names = {
        "Create", "create", "CREATE", "Create2", "Creat", "a", "Z", "_x", "\xc3\xa9t\xc3\xa9", "\x7f",
        longHead + "Alpha", longHead + "alpha", longHead + "Alph", longHead, longHead + "AlphaBeta",
        "TShape", "TShapes", "tshape", longHead.substr(0, 15), longHead.substr(0, 16), longHead.substr(0, 17),
        longHead.substr(0, 23), longHead.substr(0, 24), longHead.substr(0, 25),
        "TCustomerLedgerentry", std::string("Ab\0", 3), "Ab", std::string("Ab\0c", 4)};
    std::vector<TFileTags> files(700);
    for (size_t f = 0; f < files.size(); ++f) {
        if (f % 97 == 3)
            continue; // no entries
        const size_t count = 1 + random() % 190;
        for (size_t e = 0; e < count; ++e) {
            // A third of all entries is the same name: its ties decide ranges' edges.
            std::string name = random() % 3 == 0 ? "Paint" : names[random() % names.size()] + (random() % 4 == 0 ? std::to_string(random() % 50) : "");
            if (random() % 4 == 0) {
                // Few letters, many lengths: names alike up to any byte, differing at the
                // next; the letters at the edges of the small ones, and one above 127
                // whose low seven bits are a small letter.
                name.assign(1 + random() % 30, 'a');
                for (char& c : name)
                    c = "aAzZ_`{\xe1"[random() % 8];
            }
            const std::string line = name + "\tunit" + std::to_string(f) + ".pas\t" + std::to_string(e + 1) + ";\"\tp";
            files[f].Add(line, 0, name.size());
        }
    }
    return files;
}

std::string Folded(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

// The order written out plainly: by the name's bytes (folded or not), ties in input order.
std::string Expected(const std::vector<TFileTags>& files, bool fold)
{
    struct TLine {
        std::string Name;
        std::string_view Line;
    };
    std::vector<TLine> all;
    for (const auto& f : files)
        for (const auto& e : f.Entries) {
            const std::string name(f.Name(e));
            all.push_back({fold ? Folded(name) : name, std::string_view(f.Text).substr(e.At, e.Size + 1)});
        }
    std::stable_sort(all.begin(), all.end(), [](const TLine& a, const TLine& b) { return a.Name < b.Name; });
    std::string text;
    for (const auto& l : all)
        text += l.Line;
    return text;
}

std::string Written(const std::vector<TFileTags>& files, std::vector<TSortKeys> keys, bool fold,
                    unsigned threads)
{
    std::string text;
    WriteSortedLines(files, keys, fold, threads, [&](std::string_view piece) { text.append(piece); });
    return text;
}

TEST(TagsOrder, EveryThreadCountGivesTheOrderByNameThenInput)
{
    const std::vector<TFileTags> files = HardFiles();
    size_t entries = 0;
    for (const auto& f : files)
        entries += f.Entries.size();
    ASSERT_GT(entries, 8u * 8192) << "too few entries to be cut into ranges";
    for (const bool fold : {false, true}) {
        const std::string expected = Expected(files, fold);
        // Keys made ahead for some files, as a scan makes them, and here for the rest,
        // as for the files an update keeps.
        std::vector<TSortKeys> some(files.size());
        for (size_t i = 0; i < files.size(); i += 2)
            some[i] = SortKeysOf(files[i], i, fold);
        for (const unsigned threads : {1u, 2u, 3u, 8u, 16u}) {
            EXPECT_TRUE(Written(files, {}, fold, threads) == expected) << threads << " threads, fold " << fold;
            EXPECT_TRUE(Written(files, some, fold, threads) == expected) << threads << " threads, fold " << fold;
        }
    }
}

TEST(TagsOrder, FewEntriesAndNone)
{
    std::vector<TFileTags> files(3);
    files[1].Add("b\tx.pas\t1", 0, 1);
    files[1].Add("a\tx.pas\t2", 0, 1);
    files[2].Add("a\ty.pas\t1", 0, 1);
    for (const unsigned threads : {1u, 4u}) {
        EXPECT_EQ(Written(files, {}, false, threads), "a\tx.pas\t2\na\ty.pas\t1\nb\tx.pas\t1\n");
        EXPECT_EQ(Written(std::vector<TFileTags>(2), {}, false, threads), "");
    }
}

// A sink that fails (a full disk) ends the writing with its error, on every thread
// count, and no thread is left waiting for a turn that never comes.
TEST(TagsOrder, AFailingSinkStopsEveryThread)
{
    const std::vector<TFileTags> files = HardFiles();
    for (const unsigned threads : {1u, 2u, 16u}) {
        int pieces = 0;
        std::vector<TSortKeys> keys;
        try {
            WriteSortedLines(files, keys, false, threads, [&](std::string_view) {
                if (++pieces == 3)
                    throw platform::Exception("No space left on device");
            });
            ADD_FAILURE() << "no error with " << threads << " threads";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), "No space left on device");
        }
        EXPECT_EQ(pieces, 3) << threads << " threads";
    }
}

} // namespace
