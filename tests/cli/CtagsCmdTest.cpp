#include "cli/Commands.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string Demo = testing_support::SourcePath("tests/analysis/fixtures/Demo.pas");
const std::string Header = "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
                           "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
                           "!_TAG_PROGRAM_NAME\ttembra\t//\n";

struct Result {
    int status;
    std::string out, err;
};

Result Ctags(const CommandArgs& args)
{
    std::ostringstream out, err;
    CommandArgs words = args;
    words.insert(words.begin(), "ctags");
    const int status = RunTembra(words, out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs with dir as the working directory, as a user in that directory would.
class InDir {
public:
    explicit InDir(const std::string& dir) : FOld(fs::current_path()) { fs::current_path(dir); }
    ~InDir() { fs::current_path(FOld); }

private:
    fs::path FOld;
};

TEST(CtagsCommand, TheWorkedExample)
{
    const Result r = Ctags({"-f", "-", Demo});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string f = "\t" + Demo + "\t";
    EXPECT_EQ(r.out, Header + "Create" + f + "11;\"\tkind:constructor\tline:11\tclass:TFoo\taccess:public\n" +
                         "Create" + f + "21;\"\tkind:constructor\tline:21\timplementation:body\n" +
                         "Destroy" + f + "12;\"\tkind:destructor\tline:12\tclass:TFoo\taccess:public\n" +
                         "Destroy" + f + "25;\"\tkind:destructor\tline:25\timplementation:body\n" +
                         "Global" + f + "16;\"\tkind:procedure\tline:16\n" +
                         "Other" + f + "17;\"\tkind:function\tline:17\n" +
                         "SetX" + f + "9;\"\tkind:procedure\tline:9\tclass:TFoo\taccess:private\n" +
                         "SetX" + f + "31;\"\tkind:procedure\tline:31\timplementation:body\n" +
                         "TFoo" + f + "6;\"\tkind:class\tline:6\n" +
                         "X" + f + "13;\"\tkind:property\tline:13\tclass:TFoo\taccess:public\n");
}

TEST(CtagsCommand, SectionsClassesAndNames)
{
    testing_support::TempDir dir;
    testing_support::WriteFile(dir.File("u.pas"),
                               "type\n"
                               "  TBase = class(TObject)\n"
                               "    procedure Early;\n"           // before any section: no access
                               "  protected\n"
                               "    function Get\tThing: Integer;\n" // a tab ends the tag name
                               "  published\n"
                               "    property Size: Integer read FSize;\n"
                               "  end;\n"
                               "  TRec = record\n"
                               "  private\n"
                               "    procedure InRecord;\n"        // a section, but no class
                               "  end;\n"
                               "// (a) the class = comment\n"     // a class line with no type name
                               "procedure\n"                      // an empty name gives no tag
                               "end;\n"
                               "procedure zeta; begin end;\n"
                               "procedure _under;\n"
                               "procedure Alpha;\n"
                               "begin\n"
                               "  TLast = class(TBase)\n"
                               "  private\n"
                               "    FX: Integer;\n"
                               "  end;\n"
                               "procedure AfterLast;\n"         // past the class's end: no member
                               "end;\n");
    const Result r = Ctags({"-f", "-", dir.File("u.pas")});
    EXPECT_EQ(r.status, 0);
    const std::string f = "\t" + dir.File("u.pas") + "\t";
    EXPECT_EQ(r.out, Header + "AfterLast" + f + "24;\"\tkind:procedure\tline:24\n" + "Alpha" + f + "18;\"\tkind:procedure\tline:18\timplementation:body\n" +
                         "Early" + f + "3;\"\tkind:procedure\tline:3\tclass:TBase\n" +
                         "Get" + f + "5;\"\tkind:function\tline:5\tclass:TBase\taccess:protected\n" +
                         "InRecord" + f + "11;\"\tkind:procedure\tline:11\n" +
                         "Size" + f + "7;\"\tkind:property\tline:7\tclass:TBase\taccess:published\n" +
                         "TBase" + f + "2;\"\tkind:class\tline:2\n" +
                         "TLast" + f + "20;\"\tkind:class\tline:20\n" +
                         "_under" + f + "17;\"\tkind:procedure\tline:17\n" +
                         "zeta" + f + "16;\"\tkind:procedure\tline:16\n");
}

TEST(CtagsCommand, WalksDirectoriesAndWritesPathsRelativeToTheTagsFile)
{
    testing_support::TempDir dir;
    fs::create_directories(dir.File("src/sub"));
    fs::create_directories(dir.File("out"));
    const char* units[] = {"src/b.pas", "src/a.PAS", "src/sub/c.pp", "src/d.inc", "src/e.dpr", "src/f.lpr"};
    int n = 0;
    for (const char* u : units)
        testing_support::WriteFile(dir.File(u), "procedure P" + std::to_string(n++) + ";\r\nbegin\r\n");
    testing_support::WriteFile(dir.File("src/notes.txt"), "procedure Txt;\r\nbegin\r\n");
    {
        InDir here(dir.Path());
        const Result r = Ctags({"-R", "-f", "out/tags", "src"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const auto lines = SplitLines(testing_support::ReadFile(dir.File("out/tags")));
    ASSERT_EQ(lines.size(), 9u);
    const std::vector<std::string> tags(lines.begin() + 3, lines.end());
    const std::string rest = "1;\"\tkind:procedure\tline:1\timplementation:body";
    EXPECT_EQ(tags, (std::vector<std::string>{
                        "P0\t../src/b.pas\t" + rest, "P1\t../src/a.PAS\t" + rest, "P2\t../src/sub/c.pp\t" + rest,
                        "P3\t../src/d.inc\t" + rest, "P4\t../src/e.dpr\t" + rest, "P5\t../src/f.lpr\t" + rest}));
    // The default output is ./tags; names are kept as given there.
    {
        InDir here(dir.Path());
        const Result r = Ctags({"src/b.pas"});
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_EQ(testing_support::ReadFile(dir.File("tags")), Header + "P0\tsrc/b.pas\t" + rest + "\n");
}

TEST(CtagsCommand, SortedInByteOrderAndWellFormed)
{
    testing_support::TempDir dir;
    std::string unit;
    for (const char* name : {"beta", "Beta", "_b", "Zed", "alpha", "a", "ab", "A1", "\xe9t\xe9", "b2"})
        unit += std::string("procedure ") + name + ";\nend;\n";
    testing_support::WriteFile(dir.File("s.pas"), unit);
    testing_support::WriteFile(dir.File("t.pas"), "procedure alpha;\nbegin\n");
    const Result r = Ctags({"-f", "-", dir.File("s.pas"), dir.File("t.pas")});
    ASSERT_EQ(r.status, 0);
    const auto lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 3u + 11u);
    const std::regex tagLine(R"(([^\t]+)\t([^\t]+)\t([0-9]+);"((\t[a-z]+:[^\t]*)+))");
    std::vector<std::string> names;
    for (size_t i = 3; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, tagLine)) << lines[i];
        EXPECT_NE(m[4].str().find("\tline:" + m[3].str()), std::string::npos) << lines[i];
        names.push_back(m[1]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A1", "Beta", "Zed", "_b", "a", "ab", "alpha", "alpha", "b2",
                                               "beta", "\xe9t\xe9"}));
    // Equal names keep the order of the files given.
    EXPECT_NE(lines[9].find("s.pas"), std::string::npos);
    EXPECT_NE(lines[10].find("t.pas"), std::string::npos);
}

TEST(CtagsCommand, Errors)
{
    testing_support::TempDir dir;
    const std::string missing = dir.File("missing.pas");
    fs::create_directories(dir.File("src"));
    struct Case {
        CommandArgs args;
        int status;
        std::string err;
    } cases[] = {
        {{"-f", "-", missing, Demo}, 1, "tembra: " + missing + ": File not found\n"},
        {{"-f", "-", dir.File("src"), Demo}, 1, "tembra: " + dir.File("src") + ": Is a directory (use -R)\n"},
        {{}, 2, "tembra ctags: FILE is required\n" "Usage: tembra ctags [OPTIONS] FILE...\n"},
        {{"-R"}, 2, "tembra ctags: FILE is required\n" "Usage: tembra ctags [OPTIONS] FILE...\n"},
        {{Demo, "-f"}, 2, "tembra ctags: -f: 1 required OUT missing\n" "Usage: tembra ctags [OPTIONS] FILE...\n"},
        {{"-x", Demo}, 2, "tembra ctags: The following argument was not expected: -x\n" "Usage: tembra ctags [OPTIONS] FILE...\n"},
    };
    for (const auto& c : cases) {
        const Result r = Ctags(c.args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_EQ(r.err, c.err);
        if (c.status == 1) { // the files that could be read are still tagged
            EXPECT_NE(r.out.find("TFoo\t" + Demo + "\t6;\""), std::string::npos);
        }
    }
    // An output that cannot be written: reported, and no partial file left behind.
    const Result r = Ctags({"-f", dir.File("nodir/tags"), Demo});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tembra: " + dir.File("nodir/tags") + ": File not found\n");
    EXPECT_FALSE(fs::exists(dir.File("nodir")));
}

// Universal Ctags' own reader looks names up by binary search, so it finds every name
// only in a file that is sorted the way the header says.
TEST(CtagsCommand, ReadtagsFindsEveryName)
{
    if (std::system("command -v readtags >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "readtags is not installed";
    testing_support::TempDir dir;
    std::string unit;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        // Mixed case and punctuation so byte order and case order differ.
        names.push_back(std::string(i % 3 == 0 ? "Z" : i % 3 == 1 ? "a" : "_") + std::to_string(i * 7919 % 1000));
        unit += "procedure " + names.back() + ";\nbegin\nend;\n";
    }
    testing_support::WriteFile(dir.File("u.pas"), unit);
    {
        InDir here(dir.Path());
        ASSERT_EQ(Ctags({"u.pas"}).status, 0);
    }
    std::string command = "cd '" + dir.Path() + "' && readtags -t tags";
    for (const auto& n : names)
        command += " " + n;
    command += " > found";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto found = SplitLines(testing_support::ReadFile(dir.File("found")));
    ASSERT_EQ(found.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(found[i], names[i] + "\tu.pas\t" + std::to_string(3 * i + 1)) << names[i];
}

// The tags file as an editor uses it: Vim jumps to the declaration, then to the body.
TEST(CtagsCommand, VimFindsTheTags)
{
    if (std::system("command -v vim >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "vim is not installed";
    testing_support::TempDir dir;
    fs::copy_file(Demo, dir.File("Demo.pas"));
    {
        InDir here(dir.Path());
        ASSERT_EQ(Ctags({"Demo.pas"}).status, 0);
    }
    const std::string out = dir.File("out");
    testing_support::WriteFile(dir.File("jump.vim"), "tag SetX\n"
                                                     "let r = [line('.')]\n"
                                                     "tnext\n"
                                                     "call add(r, line('.'))\n"
                                                     "tag TFoo\n"
                                                     "call add(r, line('.'))\n"
                                                     "tag X\n"
                                                     "call add(r, line('.'))\n"
                                                     "call add(r, expand('%:t'))\n"
                                                     "call writefile(r, '" + out + "')\n"
                                                     "qa!\n");
    const std::string script = "cd '" + dir.Path() + "' && vim -es -u NONE -i NONE -N -S jump.vim </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(testing_support::ReadFile(out), "9\n31\n6\n13\nDemo.pas\n");
}

} // namespace
