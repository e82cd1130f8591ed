#include "addin/analysis/RefPrsr.h"

#include "Scan.h"
#include "platform/Exceptions.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

using namespace analysis;
using analysis_test::Row;
using analysis_test::Rows;
using analysis_test::Unit;

namespace {

class RefPrsrTest : public ::testing::Test {
protected:
    testing_support::TempDir FDir;

    std::string Write(const std::string& bytes) { return FDir.Write("Unit.pas", bytes); }
    std::vector<Row> Find(const std::string& bytes, const std::string& name)
    {
        TTagList refs;
        FindReferences(Write(bytes), name, refs);
        return Rows(refs);
    }
};

struct MentionCase {
    const char* line;
    bool mentions;
    const char* entry; // the entry's text for a line of the file, line 1
};

const MentionCase SetXCases[] = {
    {"  SetX(1);", true, "   1 SetX(1);"},
    {"SetX", true, "   1 SetX"},
    {"X := SetX;", true, "   1 X := SetX;"},
    {"X:=SetX;", false, nullptr},
    {"Self.SetX(2);", true, "   1 Self.SetX(2);"},
    {"\tSetX(9);", true, "   1 SetX(9);"},
    {"A := B * SetX(3);", false, nullptr},
    {"procedure TFoo.SetX(Value: Integer);", false, nullptr},
    {"property X: Integer read FX write SetX;", false, nullptr},
    {"SetXY(1);", false, nullptr},
    {"setx(1);", false, nullptr},
    {"FList[SetX] := nil;", false, nullptr},
    {"Dysfunctional := SetX;", false, nullptr},
    {"SetX; { a function call }", false, nullptr},
    {"  SetX  ", true, "   1 SetX  "},
    {"  *SetX", false, nullptr},
    {"", false, nullptr},
};

TEST_F(RefPrsrTest, SetXLines)
{
    for (const auto& c : SetXCases) {
        SCOPED_TRACE(std::string("line '") + c.line + "'");
        EXPECT_EQ(LineMentions(c.line, "SetX"), c.mentions);
        const auto rows = Find(Unit({c.line}), "SetX");
        TTagList held;
        const std::vector<std::string> lines = {"x", c.line};
        ScanReferenceLines(analysis_test::Lines(lines), "SetX", [&](const RTagItem& r) { AddTag(held, r); });
        if (c.mentions) {
            EXPECT_EQ(rows, (std::vector<Row>{{c.entry, 0, 0, 1}}));
            std::string second = c.entry;
            second[3] = '2';
            EXPECT_EQ(Rows(held), (std::vector<Row>{{second, 0, 0, 2}}));
        } else {
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(held.Count(), 0);
        }
    }
}

TEST_F(RefPrsrTest, WorkedExample)
{
    // The sample unit the editor opens, as it is (LF) and with CR LF.
    const std::string sample = testing_support::SourcePath("data/samples/Demo.pas");
    for (const std::string& fixture : {sample, Write(testing_support::WithCrLf(testing_support::ReadFile(sample)))}) {
        SCOPED_TRACE(fixture);
        TTagList refs;
        FindReferences(fixture, "FX", refs);
        EXPECT_EQ(Rows(refs), (std::vector<Row>{{"   8 FX: Integer;", 0, 0, 8}, {"  33 FX := Value;", 0, 0, 33}}));
        refs.ClearTags();
        FindReferences(fixture, "SetX", refs);
        EXPECT_EQ(refs.Count(), 0);
        FindReferences(fixture, "TFoo", refs);
        EXPECT_EQ(Rows(refs), (std::vector<Row>{{"   6 TFoo = class(TObject)", 0, 0, 6}}));
    }
}

TEST_F(RefPrsrTest, LineNumberWidths)
{
    std::vector<std::string> lines(12345, "x");
    lines[6] = "Go;";
    lines[98] = "Go;";
    lines[999] = "Go;";
    lines[12344] = "  Go;";
    EXPECT_EQ(Find(Unit(lines), "Go"), (std::vector<Row>{{"   7 Go;", 0, 0, 7},
                                                         {"  99 Go;", 0, 0, 99},
                                                         {"1000 Go;", 0, 0, 1000},
                                                         {"12345 Go;", 0, 0, 12345}}));
}

TEST_F(RefPrsrTest, EmptyNameFindsNothing)
{
    EXPECT_FALSE(LineMentions("anything", ""));
    EXPECT_FALSE(LineMentions("", ""));
    EXPECT_TRUE(Find(Unit({"a", "", "b c"}), "").empty());
}

TEST_F(RefPrsrTest, ALongLineGivesItsWholeEntryAndTheSearchGoesOn)
{
    const std::string longLine = "Go(" + std::string(9995, 'a') + ");";
    ASSERT_EQ(longLine.size(), 10000u);
    const auto rows = Find(Unit({longLine, "Go;"}), "Go");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Name, "   1 " + longLine);
    EXPECT_EQ(rows[1], (Row{"   2 Go;", 0, 0, 2}));
}

TEST_F(RefPrsrTest, TwoCallsAppendTwice)
{
    const std::string path = Write(Unit({"Go;", "x", "Go(1);"}, "\n"));
    TTagList refs;
    AddTag(refs, RTagItem{"kept", 0, 0, 0, 9});
    FindReferences(path, "Go", refs);
    FindReferences(path, "Go", refs);
    EXPECT_EQ(Rows(refs), (std::vector<Row>{{"kept", 0, 0, 9},
                                            {"   1 Go;", 0, 0, 1},
                                            {"   3 Go(1);", 0, 0, 3},
                                            {"   1 Go;", 0, 0, 1},
                                            {"   3 Go(1);", 0, 0, 3}}));
}

TEST_F(RefPrsrTest, LinesAreCountedAcrossEveryLineEnd)
{
    // CR LF, lone CR and lone LF each end one line; Ctrl-Z ends the file.
    const std::string bytes = std::string("Go;\r\n\r\nx\rGo(1);\ny\n\nGo(2);\r") + "Go(3);\x1a" + "Go(4);\r\n";
    EXPECT_EQ(Find(bytes, "Go"), (std::vector<Row>{{"   1 Go;", 0, 0, 1},
                                                   {"   4 Go(1);", 0, 0, 4},
                                                   {"   7 Go(2);", 0, 0, 7},
                                                   {"   8 Go(3);", 0, 0, 8}}));
}

TEST_F(RefPrsrTest, AFileThatCannotBeOpenedRaises)
{
    TTagList refs;
    try {
        FindReferences(FDir.File("missing.pas"), "Go", refs);
        ADD_FAILURE() << "opened";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "File not found");
    }
    EXPECT_THROW(FindReferences(FDir.File("missing.pas"), "", refs), platform::EInOutError);
    EXPECT_EQ(refs.Count(), 0);
}

} // namespace
