#include "cli/Commands.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const std::string Demo = testing_support::SourcePath("data/samples/Demo.pas");

struct Result {
    int status;
    std::string out, err;
};

Result RunVerb(const std::string& verb, CommandArgs args)
{
    std::ostringstream out, err;
    args.insert(args.begin(), verb);
    const int status = RunTembra(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(TagsCommand, PrintsTheTagListThenTheBodyList)
{
    const Result r = RunVerb("tags", {Demo});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "tag\t6\t1\t0\tTFoo = class(TObject)\n"
                     "tag\t9\t2\t5\tSetX(Value: Integer);\n"
                     "tag\t11\t12\t8\tCreate;\n"
                     "tag\t12\t11\t8\tDestroy; override;\n"
                     "tag\t13\t7\t8\tX: Integer read FX write SetX;\n"
                     "tag\t16\t2\t0\tGlobal;\n"
                     "tag\t17\t3\t0\tOther: Integer; implementation\n"
                     "body\t21\t12\t0\tCreate;\n"
                     "body\t25\t11\t0\tDestroy;\n"
                     "body\t31\t2\t0\tSetX(Value: Integer);\n");
}

TEST(TagsCommand, NamesArePrintedByteForByte)
{
    testing_support::TempDir dir;
    const std::string file = dir.File("u.pas");
    testing_support::WriteFile(file, "procedure Caf\xe9(A:\tByte); \x01\\n\r\nbegin\r\n");
    const Result r = RunVerb("tags", {file});
    EXPECT_EQ(r.out, "body\t1\t2\t0\tCaf\xe9(A:\tByte); \x01\\n\n");
}

// The body lines of a large unit wait in memory up to 16 MB and beyond it in a
// temporary file; what comes out must still be every entry, in order.
TEST(TagsCommand, ManyBodiesComeOutWhole)
{
    testing_support::TempDir dir;
    const std::string file = dir.File("big.pas");
    std::string unit, tags, bodies;
    int line = 0;
    for (int i = 0; i < 900000; ++i) {
        if (i % 1000 == 0) {
            unit += "function F: Integer;\nend;\n";
            tags += "tag\t" + std::to_string(line + 1) + "\t3\t0\tF: Integer;\n";
            line += 2;
        }
        const std::string name = "Routine" + std::to_string(i) + "(A: Integer);";
        unit += "procedure TBig." + name + "\nbegin\nend;\n";
        bodies += "body\t" + std::to_string(line + 1) + "\t2\t0\t" + name + "\n";
        line += 3;
    }
    testing_support::WriteFile(file, unit);
    const Result r = RunVerb("tags", {file});
    EXPECT_EQ(r.status, 0);
    ASSERT_GT(bodies.size(), 2 * (16u << 20));
    EXPECT_TRUE(r.out == tags + bodies) << r.out.size() << " bytes, expected " << (tags + bodies).size();
}

// A name larger than the output's buffer, and one larger than the memory the body lines
// wait in, between ordinary entries.
TEST(TagsCommand, EnormousNamesComeOutWhole)
{
    testing_support::TempDir dir;
    const std::string file = dir.File("wide.pas");
    const std::string wide = "TWide = class(" + std::string(100000, 'w') + ")";
    const std::string huge = "THuge = class(" + std::string(17 << 20, 'h') + ")";
    testing_support::WriteFile(file, "procedure A;\nbegin\n" + wide + "\nend;\n" + huge +
                                         "\nvar\nprocedure B;\nbegin\n");
    const Result r = RunVerb("tags", {file});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == "tag\t3\t1\t0\t" + wide + "\nbody\t1\t2\t0\tA;\nbody\t5\t1\t0\t" + huge +
                             "\nbody\t7\t2\t0\tB;\n")
        << r.out.size() << " bytes";
}

TEST(RefsCommand, PrintsLineNumberAndEntry)
{
    Result r = RunVerb("refs", {Demo, "FX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "8\t   8 FX: Integer;\n33\t  33 FX := Value;\n");
    r = RunVerb("refs", {Demo, "SetX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(AnalysisCommands, Errors)
{
    testing_support::TempDir dir;
    const std::string missing = dir.File("missing.pas");
    struct Case {
        std::string verb;
        CommandArgs args;
        int status;
        std::string err;
    } cases[] = {
        {"tags", {missing}, 1, "tembra: " + missing + ": File not found\n"},
        {"tags", {dir.Path()}, 1, "tembra: " + dir.Path() + ": Access denied\n"},
        {"refs", {missing, "FX"}, 1, "tembra: " + missing + ": File not found\n"},
        {"tags", {}, 2, "tembra tags: FILE is required\nUsage: tembra tags [OPTIONS] FILE\n"},
        {"tags", {Demo, Demo}, 2,
         "tembra tags: The following argument was not expected: " + Demo + "\nUsage: tembra tags [OPTIONS] FILE\n"},
        {"tags", {"-x"}, 2, "tembra tags: FILE is required\nUsage: tembra tags [OPTIONS] FILE\n"},
        {"refs", {Demo}, 2, "tembra refs: NAME is required\nUsage: tembra refs [OPTIONS] FILE NAME\n"},
        {"refs", {Demo, "a", "b"}, 2,
         "tembra refs: The following argument was not expected: b\nUsage: tembra refs [OPTIONS] FILE NAME\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunVerb(c.verb, c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
