// The symbol search's ranking: names whose words begin with the typed letters above
// names that merely hold them, and what does not hold them in order not at all.
#include "lsp/FuzzyMatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace lsp;

namespace {

// The names ranked by the matcher, best first; those it refuses left out.
std::vector<std::string> Ranked(const std::string& query, std::vector<std::string> names)
{
    const TFuzzyMatcher matcher(query);
    std::vector<std::pair<int, std::string>> scored;
    for (const std::string& name : names)
        if (const auto score = matcher.Score(name))
            scored.emplace_back(*score, name);
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> ranked;
    for (const auto& s : scored)
        ranked.push_back(s.second);
    return ranked;
}

TEST(FuzzyMatch, WordStartsRankAboveLettersPickedFromInsideWords)
{
    const struct {
        const char* Query;
        std::vector<std::string> Names; // in name order, as the index holds them
        std::vector<std::string> Expected;
    } cases[] = {
        // Each of the others holds the letters in order, and comes first by name.
        {"TxtDateWr",
         {"TestExtendedTimeDateWriter", "TextDecodeAndTimeWrapper", "TTextDateWriter", "TxtDefaultAppendTextWriter"},
         {"TTextDateWriter", "TestExtendedTimeDateWriter", "TxtDefaultAppendTextWriter", "TextDecodeAndTimeWrapper"}},
        {"txtdatewr", // the same without capitals
         {"TestExtendedTimeDateWriter", "TTextDateWriter"},
         {"TTextDateWriter", "TestExtendedTimeDateWriter"}},
        {"hsrv", {"HashServiceRevision", "HTTPServer"}, {"HTTPServer", "HashServiceRevision"}}, // HTTP, Server
        {"gcnt", {"Counting", "GetCount", "GetCountry"}, {"GetCount", "GetCountry"}}, // Counting holds no "g"
        {"ls3", {"LoadStock3", "ListStack13", "Lines3"}, {"LoadStock3", "Lines3", "ListStack13"}},
        {"sh.pa", {"TShape.Paint", "TShapePainter", "TShape.PaintAll"}, {"TShape.Paint", "TShape.PaintAll"}},
        {"zzq", {"Zebra", "Quiz"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ranked(c.Query, c.Names), c.Expected) << c.Query;
}

TEST(FuzzyMatch, EveryNameThatHoldsTheLettersInOrderMatchesAndNoOther)
{
    const TFuzzyMatcher matcher("abc");
    for (const char* name : {"abc", "ABC", "aXbXc", "xxAbxC", "a_b.c"})
        EXPECT_TRUE(matcher.Score(name).has_value()) << name;
    for (const char* name : {"", "ab", "acb", "cba", "bca"})
        EXPECT_FALSE(matcher.Score(name).has_value()) << name;
    EXPECT_TRUE(TFuzzyMatcher("").Score("anything").has_value());
    EXPECT_TRUE(TFuzzyMatcher("a b").Score("TAbc").has_value()) << "blanks in the query are passed over";
    // Random names and queries from a few letters, so that most hold them in order.
    std::mt19937 random(5);
    const std::string letters = "aAbB._1";
    for (int step = 0; step < 20000; ++step) {
        std::string name, query;
        for (size_t n = random() % 12; n > 0; --n)
            name += letters[random() % letters.size()];
        for (size_t n = 1 + random() % 5; n > 0; --n)
            query += letters[random() % letters.size()];
        size_t at = 0;
        bool inOrder = true;
        for (const char c : query) {
            const auto lower = [](char x) { return x >= 'A' && x <= 'Z' ? static_cast<char>(x + 32) : x; };
            while (at < name.size() && lower(name[at]) != lower(c))
                ++at;
            inOrder = inOrder && at < name.size();
            ++at;
        }
        ASSERT_EQ(TFuzzyMatcher(query).Score(name).has_value(), inOrder) << query << " in " << name;
    }
    // Past the lengths that count, matching stops but never fails on what is left.
    const std::string longName(200, 'x');
    EXPECT_FALSE(TFuzzyMatcher("y").Score(longName).has_value());
    EXPECT_TRUE(TFuzzyMatcher(std::string(100, 'x')).Score(longName).has_value());
}

} // namespace
