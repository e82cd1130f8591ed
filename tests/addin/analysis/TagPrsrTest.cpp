#include "addin/analysis/TagPrsr.h"

#include "Scan.h"
#include "platform/Exceptions.h"
#include "platform/TextFile.h"
#include "tests/support/ScanLevels.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

using namespace analysis;
using analysis_test::Row;
using analysis_test::Rows;
using analysis_test::Unit;

namespace {

const std::vector<Row> DemoTags = {
    {"TFoo = class(TObject)", 1, 0, 6},
    {"SetX(Value: Integer);", 2, 5, 9},
    {"Create;", 12, 8, 11},
    {"Destroy; override;", 11, 8, 12},
    {"X: Integer read FX write SetX;", 7, 8, 13},
    {"Global;", 2, 0, 16},
    {"Other: Integer; implementation", 3, 0, 17},
};
const std::vector<Row> DemoBodies = {
    {"Create;", 12, 0, 21},
    {"Destroy;", 11, 0, 25},
    {"SetX(Value: Integer);", 2, 0, 31},
};

class TagPrsrTest : public ::testing::Test {
protected:
    testing_support::TempDir FDir;

    std::string Write(const std::string& bytes) { return FDir.Write("Unit.pas", bytes); }
};

TEST_F(TagPrsrTest, WorkedExampleWithCrLfAndWithLf)
{
    // The sample unit the editor opens, as it is (LF) and with CR LF.
    const std::string sample = testing_support::SourcePath("data/samples/Demo.pas");
    for (const std::string& path : {sample, Write(testing_support::WithCrLf(testing_support::ReadFile(sample)))}) {
        SCOPED_TRACE(path);
        TTagList tags, bodies;
        ParseDeclarations(path, tags, bodies);
        EXPECT_EQ(Rows(tags), DemoTags);
        EXPECT_EQ(Rows(bodies), DemoBodies);
    }
}

TEST_F(TagPrsrTest, TwoCallsAppendTwiceAfterWhatWasThere)
{
    TTagList tags, bodies;
    AddTag(tags, RTagItem{"kept", 3, 0, 0, 1});
    const std::string demo = testing_support::SourcePath("data/samples/Demo.pas");
    ParseDeclarations(demo, tags, bodies);
    ParseDeclarations(demo, tags, bodies);
    std::vector<Row> expectTags = {{"kept", 3, 0, 1}};
    expectTags.insert(expectTags.end(), DemoTags.begin(), DemoTags.end());
    expectTags.insert(expectTags.end(), DemoTags.begin(), DemoTags.end());
    std::vector<Row> expectBodies = DemoBodies;
    expectBodies.insert(expectBodies.end(), DemoBodies.begin(), DemoBodies.end());
    EXPECT_EQ(Rows(tags), expectTags);
    EXPECT_EQ(Rows(bodies), expectBodies);
}

struct ScanCase {
    const char* what;
    std::vector<std::string> lines;
    std::vector<Row> tags;
    std::vector<Row> bodies;
};

TEST_F(TagPrsrTest, ScannerEdges)
{
    const std::string longName(2000, 'A');
    const std::vector<ScanCase> cases = {
        {"capitalised keywords are ordinary words",
         {"Procedure Foo;", "begin", "TFoo = class(TObject)", "Private", "procedure A;", "end;"},
         {{"TFoo = class(TObject) Private", 1, 0, 3}, {"A;", 2, 4, 5}},
         {}},
        {"a class line needs class, =, ( and )",
         {"TFoo = class", "TBar = class of TFoo;", "class function TFoo.Make: TFoo;", "begin", "end;"},
         {},
         {}},
        {"the four substrings anywhere, also in a comment",
         {"// (see) the class = its type", "end;", "  (x) = classic", "private"},
         {{"// (see) the class = its type", 1, 0, 1}, {"(x) = classic", 1, 0, 3}},
         {}},
        {"a tab after the keyword belongs to the first word", {"procedure\tFoo;", "begin", "end;"}, {}, {}},
        {"lines under three characters change nothing; 'end' closes",
         {"procedure Foo;", "do", "  );", "//", "\t ab", "end", "private", "procedure Bar;", "x", "end;"},
         {{"Foo;", 2, 0, 1}, {"Bar;", 2, 5, 8}},
         {}},
        {"a nested head sends its outer head to the tag list",
         {"procedure Outer;", "  procedure Inner;", "  begin", "  end;", "begin", "end;"},
         {{"Outer;", 2, 0, 1}},
         {{"Inner;", 2, 0, 2}}},
        {"'var I: Integer;' continues, 'var' alone closes into the bodies",
         {"procedure Foo;", "var I: Integer;", "begin", "end;", "function Bar: Integer;", "  var  ", "begin"},
         {},
         {{"Foo; var I: Integer;", 2, 0, 1}, {"Bar: Integer;", 3, 0, 5}}},
        {"'record' anywhere ends a tag and resets the visibility",
         {"TFoo = class(TObject)", "public", "procedure A;", "FPrerecorded: Boolean;", "procedure B;", "end;",
          "procedure C;", "var R: record", "end;"},
         {{"TFoo = class(TObject)", 1, 0, 1}, {"A;", 2, 8, 3}, {"B;", 2, 0, 5}},
         {{"C;", 2, 0, 7}}},
        {"visibility keyword lines close the tag and set their code",
         {"TFoo = class(TObject)", "procedure E;", "protected", "procedure A;", "published",
          "property P: Integer read FP;", "public", "end;", "procedure G;", "begin"},
         // the closing 'end;' finds no open tag, so G keeps the public code
         {{"TFoo = class(TObject)", 1, 0, 1}, {"E;", 2, 4, 2}, {"A;", 2, 6, 4}, {"P: Integer read FP;", 7, 9, 6}},
         {{"G;", 2, 8, 9}}},
        {"a last section of fields leaves its code running; an open tag at the end is dropped",
         {"TFoo = class(TObject)", "private", "FX: Integer;", "end;", "procedure Global;", "procedure Last;"},
         {{"TFoo = class(TObject)", 1, 0, 1}, {"Global;", 2, 5, 5}},
         {}},
        {"empty names: dropped at the next start, kept by an end line, blank-led when continued",
         {"procedure", "procedure A;", "end;", "function", "  Foo: Integer;", "end;", "destructor", "end;"},
         {{"A;", 2, 0, 2}, {" Foo: Integer;", 3, 0, 4}, {"", 11, 0, 7}},
         {}},
        {"a name keeps the part after its first full stop, at most 1024 characters",
         {"  procedure TFoo.TBar.Baz;", "end;", "function " + longName, "end;"},
         {{"TBar.Baz;", 2, 0, 1}, {std::string(1023, 'A'), 3, 0, 3}},
         {}},
        {"'end.' and an end line with no open tag change nothing",
         {"private", "end;", "procedure A;", "end.", "begin"},
         {},
         {{"A; end.", 2, 5, 3}}},
        {"control bytes lead like blanks; lines between entries still count",
         {"unit U;", "// notes", "\x01\t procedure A;", "  // a comment joins the name", "\t begin", "  x := 1;",
          "    end;", "Result := 'a class (x) = y';", "  for I := 0 to 9 do", "\x1f public", "  procedure B;", "end;"},
         {{"Result := 'a class (x) = y'; for I := 0 to 9 do", 1, 0, 8}, {"B;", 2, 8, 11}},
         {{"A; // a comment joins the name", 2, 0, 3}}},
        {"only short lines", {"", "ab", " ;", "\t"}, {}, {}},
        {"an empty file", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* eol : {"\r\n", "\n"}) {
            TTagList tags, bodies;
            ParseDeclarations(Write(Unit(c.lines, eol)), tags, bodies);
            EXPECT_EQ(Rows(tags), c.tags);
            EXPECT_EQ(Rows(bodies), c.bodies);
        }
        // The same rules over lines held in memory.
        TTagList tags, bodies;
        ScanDeclarationLines(
            analysis_test::Lines(c.lines), [&](const RTagItem& t) { AddTag(tags, t); },
            [&](const RTagItem& b) { AddTag(bodies, b); });
        EXPECT_EQ(Rows(tags), c.tags);
        EXPECT_EQ(Rows(bodies), c.bodies);
    }
}

// A file is scanned with the lines that cannot matter passed over in bulk; lines held in
// memory are judged one by one. Both must give the same entries, also where lines and
// their leading blanks cross the file reader's buffer edges, whatever form the byte
// searches take (the lines are judged with the plain one).
class TagPrsrForm : public testing_support::TAtEachScanLevel<TagPrsrTest> {};
INSTANTIATE_TEST_SUITE_P(Forms, TagPrsrForm, testing_support::EachScanLevel(), testing_support::ScanLevelName);

TEST_P(TagPrsrForm, AFileGivesWhatItsLinesGive)
{
    const std::vector<std::string> pieces = {
        "procedure A;", "function B: Integer;", "property P: Integer read FP;", "constructor Create;",
        "destructor Destroy; override;", "private", "public", "protected", "published", "begin", "end;", "var",
        "var I: Integer;", "TFoo = class(TBar)", "x := (a = b); // class", "for I := 0 to 9 do", "case X of",
        "default", "R: record", "{ a comment }", "Result := F(x);", "p", "pr", "classic", "end."};
    const std::string lead[] = {"", "", "  ", "\t", "    ", "\x01 ", std::string(70, ' ')};
    const char* const eols[] = {"\r\n", "\r\n", "\n", "\r"};
    std::mt19937 random(3);
    std::string bytes;
    while (bytes.size() < (1u << 19)) {
        std::string line = lead[random() % std::size(lead)] + pieces[random() % pieces.size()];
        if (random() % 50 == 0)
            line += std::string(random() % 5000, 'y'); // a long line
        bytes += line + eols[random() % std::size(eols)];
    }
    const std::string path = Write(bytes);

    TTagList tags, bodies, lineTags, lineBodies;
    {
        const testing_support::TScanLevel plain(testing_support::TLevel::Plain);
        std::vector<std::string> lines;
        platform::TTextFileReader reader(path);
        std::string line;
        while (reader.ReadLine(line))
            lines.push_back(line);
        ScanDeclarationLines(
            analysis_test::Lines(lines), [&](const RTagItem& t) { AddTag(lineTags, t); },
            [&](const RTagItem& b) { AddTag(lineBodies, b); });
    }
    ParseDeclarations(path, tags, bodies);
    EXPECT_GT(tags.Count(), 1000);
    EXPECT_GT(bodies.Count(), 100);
    EXPECT_TRUE(Rows(tags) == Rows(lineTags)) << tags.Count() << " tags from the file, " << lineTags.Count() << " from its lines";
    EXPECT_TRUE(Rows(bodies) == Rows(lineBodies)) << bodies.Count() << " bodies from the file, " << lineBodies.Count()
                                                  << " from its lines";
}

TEST_F(TagPrsrTest, ScanHandsOverTheSameEntriesAsTheLists)
{
    const std::string demo = testing_support::SourcePath("data/samples/Demo.pas");
    TTagList tags, bodies;
    std::vector<std::string> order;
    ScanDeclarations(
        demo, [&](const RTagItem& t) { AddTag(tags, t); order.push_back("tag " + t.Name); },
        [&](const RTagItem& b) { AddTag(bodies, b); order.push_back("body " + b.Name); });
    EXPECT_EQ(Rows(tags), DemoTags);
    EXPECT_EQ(Rows(bodies), DemoBodies);
    // Entries come as the scan makes them: the first body follows the last declaration.
    ASSERT_EQ(order.size(), 10u);
    EXPECT_EQ(order[6], "tag Other: Integer; implementation");
    EXPECT_EQ(order[7], "body Create;");
}

TEST_F(TagPrsrTest, AFileThatCannotBeOpenedRaisesAndAppendsNothing)
{
    TTagList tags, bodies;
    AddTag(tags, RTagItem{"kept", 2, 0, 0, 1});
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {{FDir.File("missing.pas"), "File not found"}, {FDir.Path(), "Access denied"}};
    for (const auto& c : cases) {
        try {
            ParseDeclarations(c.path, tags, bodies);
            ADD_FAILURE() << c.path << " opened";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_EQ(tags.Count(), 1);
    EXPECT_EQ(bodies.Count(), 0);
}

TEST(TagPrsrWords, FirstWord)
{
    const std::pair<const char*, const char*> cases[] = {
        {"end;", "end"},       {"end.", "end."},         {"procedure Foo;", "procedure"},
        {"var", "var"},        {"a;b c", "a"},           {"x y;z", "x"},
        {"proc\tedure x", "proc\tedure"}, {"", ""},       {";x", ""},
    };
    for (const auto& [line, word] : cases)
        EXPECT_EQ(FirstWord(line), word) << line;
}

// Long lines are searched sixteen bytes a step: a word ending in any step, at a step's
// edge, in the last (overlapping) step, or not before the line ends.
TEST(TagPrsrWords, FirstWordOfLongLines)
{
    for (size_t size = 1; size <= 50; ++size) {
        const std::string whole(size, 'x');
        EXPECT_EQ(FirstWord(whole), whole) << size;
        for (size_t at = 0; at < size; ++at)
            for (const char end : {' ', ';'}) {
                std::string line = whole;
                line[at] = end;
                // A later space or ";" must not win over the first.
                if (at + 1 < size)
                    line[size - 1] = end == ' ' ? ';' : ' ';
                EXPECT_EQ(FirstWord(line), whole.substr(0, at)) << size << " " << at << " " << end;
            }
    }
}

TEST(TagPrsrWords, StartAndEndLines)
{
    struct Case {
        const char* line;
        bool start, end;
    } cases[] = {
        {"procedure A;", true, false},  {"function F: Integer;", true, false},
        {"property P: Integer;", true, false}, {"constructor Create;", true, false},
        {"destructor Destroy;", true, false}, {"TFoo = class(TBar)", true, false},
        {"TFoo = class;", false, false}, {"Procedure A;", false, false},
        {"end;", false, true},          {"end", false, true},       {"begin", false, true},
        {"private", false, true},       {"public", false, true},    {"protected", false, true},
        {"published", false, true},     {"var", false, true},       {"var  ", false, true},
        {"var I: Integer;", false, false}, {"TRec = packed record", false, true},
        {"FPrerecorded: Boolean;", false, true}, {"end.", false, false},
        {"End;", false, false},
    };
    for (const auto& c : cases) {
        const std::string_view line = c.line;
        const std::string_view w = FirstWord(line);
        EXPECT_EQ(IsDeclarationStart(w, line, line.find("class") != std::string_view::npos), c.start) << c.line;
        EXPECT_EQ(IsDeclarationEnd(w, c.line), c.end) << c.line;
    }
}

} // namespace
