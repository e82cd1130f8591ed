#include "cli/Commands.h"
#include "index/scan/Declarations.h"

#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string Demo = testing_support::SourcePath("data/samples/Demo.pas");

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

class InDir {
public:
    explicit InDir(const std::string& dir) : FOld(fs::current_path()) { fs::current_path(dir); }
    ~InDir() { fs::current_path(FOld); }

private:
    fs::path FOld;
};

TEST(CtagsCommand, TheWorkedExample)
{
    const Result r = Ctags({"-f", "-", "-n", Demo});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string f = "\t" + Demo + "\t";
    EXPECT_EQ(r.out, "Create" + f + "11;\"\tn\tclass:TFoo\taccess:public\n" +
                         "Create" + f + "21;\"\tn\tclass:TFoo\taccess:public\timplementation:body\n" +
                         "Demo" + f + "1;\"\tu\n" +
                         "Destroy" + f + "12;\"\td\tclass:TFoo\taccess:public\n" +
                         "Destroy" + f + "25;\"\td\tclass:TFoo\taccess:public\timplementation:body\n" +
                         "FX" + f + "8;\"\tm\tclass:TFoo\taccess:private\n" +
                         "Global" + f + "16;\"\tp\n" +
                         "Other" + f + "17;\"\tf\n" +
                         "SetX" + f + "9;\"\tp\tclass:TFoo\taccess:private\n" +
                         "SetX" + f + "31;\"\tp\tclass:TFoo\taccess:private\timplementation:body\n" +
                         "TFoo" + f + "6;\"\tc\n" +
                         "X" + f + "13;\"\tr\tclass:TFoo\taccess:public\n");
}

TEST(CtagsCommand, WalksDirectoriesAndWritesPathsRelativeToTheTagsFile)
{
    testing_support::TempDir dir;
    fs::create_directories(dir.File("src/sub"));
    fs::create_directories(dir.File("out"));
    const char* units[] = {"src/b.pas", "src/a.PAS", "src/sub/c.pp", "src/d.inc", "src/e.dpr", "src/f.lpr"};
    int n = 0;
    for (const char* u : units)
        testing_support::WriteFile(dir.File(u), "procedure P" + std::to_string(n++) + ";\r\nbegin\r\nend;\r\n");
    testing_support::WriteFile(dir.File("src/notes.txt"), "procedure Txt;\r\nbegin\r\nend;\r\n");
    testing_support::WriteFile(dir.File("src/skip.pas"), "procedure Skipped;\r\nbegin\r\nend;\r\n");
    {
        InDir here(dir.Path());
        const Result r = Ctags({"-R", "--exclude=skip.*", "-n", "-f", "out/tags", "src"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    std::vector<std::string> tags;
    for (const auto& l : SplitLines(testing_support::ReadFile(dir.File("out/tags"))))
        if (l.rfind("!_", 0) != 0)
            tags.push_back(l);
    const std::string rest = "1;\"\tp\timplementation:body";
    EXPECT_EQ(tags, (std::vector<std::string>{"P0\t../src/b.pas\t" + rest, "P1\t../src/a.PAS\t" + rest,
                                              "P2\t../src/sub/c.pp\t" + rest, "P3\t../src/d.inc\t" + rest,
                                              "P4\t../src/e.dpr\t" + rest, "P5\t../src/f.lpr\t" + rest}));
    // The tags file inside the tree it tags: the names from above it and below it.
    for (const char* input : {"src", "./src/"}) {
        InDir here(dir.Path());
        const Result r = Ctags({"-R", "--exclude=skip.*", "-n", "-f", "src/sub/tags", input});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> entries;
        for (const auto& l : SplitLines(testing_support::ReadFile(dir.File("src/sub/tags"))))
            if (l.rfind("!_", 0) != 0)
                entries.push_back(l.substr(0, l.find(';')));
        EXPECT_EQ(entries, (std::vector<std::string>{"P0\t../b.pas\t1", "P1\t../a.PAS\t1", "P2\tc.pp\t1",
                                                     "P3\t../d.inc\t1", "P4\t../e.dpr\t1", "P5\t../f.lpr\t1"}))
            << input;
    }
    // -L: the names in a list; --langmap adds what -R takes.
    testing_support::WriteFile(dir.File("list"), "src/b.pas\nsrc/notes.txt\n");
    {
        InDir here(dir.Path());
        Result r = Ctags({"-L", "list", "-n", "-f", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"P0\tsrc/b.pas\t" + rest, "Txt\tsrc/notes.txt\t" + rest}));
        r = Ctags({"-R", "--langmap=Pascal:.txt", "-n", "-f", "-", "src"});
        EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"Txt\tsrc/notes.txt\t" + rest}));
    }
    // A list is read to its end but for one that never ends; "-" is standard input.
    const std::string tembra = testing_support::Quote(testing_support::BinDir() + "/tembra");
    const auto sh = [&](const std::string& command) {
        return testing_support::Shell("cd " + testing_support::Quote(dir.Path()) + " && timeout 20 " + command);
    };
    testing_support::TRun run = sh("printf 'src/b.pas\\n' | " + tembra + " ctags -n -f - -L -");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(SplitLines(run.Out), (std::vector<std::string>{"P0\tsrc/b.pas\t" + rest}));
    run = sh(tembra + " ctags -n -f - -L /dev/zero");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "tembra: /dev/zero: File too large (over 64 MiB)\n");
}

TEST(CtagsCommand, SortOrders)
{
    testing_support::TempDir dir;
    std::string unit;
    for (const char* name : {"beta", "Beta", "_b", "Zed", "alpha", "a", "ab", "A1", "b2"})
        unit += std::string("procedure ") + name + ";\n";
    testing_support::WriteFile(dir.File("s.pas"), unit);
    auto names = [&](const CommandArgs& extra) {
        CommandArgs args = {"-n", "-f", "-"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(dir.File("s.pas"));
        std::vector<std::string> r;
        for (const auto& l : SplitLines(Ctags(args).out))
            r.push_back(l.substr(0, l.find('\t')));
        return r;
    };
    EXPECT_EQ(names({"--sort=yes"}), (std::vector<std::string>{"A1", "Beta", "Zed", "_b", "a", "ab", "alpha", "b2", "beta"}));
    EXPECT_EQ(names({}), (std::vector<std::string>{"a", "A1", "ab", "alpha", "b2", "beta", "Beta", "Zed", "_b"}));
    EXPECT_EQ(names({"--sort=no"}), (std::vector<std::string>{"beta", "Beta", "_b", "Zed", "alpha", "a", "ab", "A1", "b2"}));
    // Long names that agree far into them, and names equal but for case, which fold
    // to one name and then keep their order in the unit.
    const std::string n = "TheVeryLongIdentifierNam";
    unit.clear();
    for (const std::string& name : {n + "eB", n + "eA", n, n + "eAx", "t" + n.substr(1) + "eA", n + "ea"})
        unit += "procedure " + name + ";\n";
    testing_support::WriteFile(dir.File("s.pas"), unit);
    EXPECT_EQ(names({"--sort=yes"}), (std::vector<std::string>{n, n + "eA", n + "eAx", n + "eB", n + "ea", "t" + n.substr(1) + "eA"}));
    EXPECT_EQ(names({}),
              (std::vector<std::string>{n, n + "eA", "t" + n.substr(1) + "eA", n + "ea", n + "eAx", n + "eB"}));
    // The header tells the order written.
    for (const auto& [sort, value] : {std::pair<std::string, std::string>{"yes", "1"}, {"no", "0"}, {"foldcase", "2"}}) {
        const Result r = Ctags({"--sort=" + sort, "--extras=+p", "-f", "-", dir.File("s.pas")});
        EXPECT_NE(r.out.find("!_TAG_FILE_SORTED\t" + value + "\t"), std::string::npos) << sort;
    }
}

TEST(CtagsCommand, UsageErrorsExitTwo)
{
    const std::vector<CommandArgs> cases = {
        {},
        {"-R"},
        {Demo, "-f"},
        {"-x", Demo},
        {"--totally-unknown", Demo},
        {"--sort=sideways", Demo},
        {"--excmd=regex", Demo},
        {"--output-format=xml", Demo},
        {"--fields=+Q", Demo},
        {"--kinds-Pascal=+j", Demo},
        {"--languages=C", Demo},
        {"--format=3", Demo},
        {"--append=yes", Demo},
    };
    for (const auto& args : cases) {
        const Result r = Ctags(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("Usage: tembra ctags"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const Result r = Ctags({"--list-kinds=Pascal"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("c  classes\n"), std::string::npos);
    EXPECT_NE(r.out.find("e  enumeration values\n"), std::string::npos);
}

} // namespace

namespace {

// The kind letters are written once, in the index: the help's list is made from them,
// and the README's list (in the same order) and --list-kinds must say the same.
TEST(CtagsCommand, TheKindsAreListedAsTheIndexHasThem)
{
    std::vector<std::string> index;
    for (int k = 0; k < tagindex::KindCount; ++k) {
        const tagindex::TKindInfo& info = tagindex::KindInfo(static_cast<tagindex::TDeclKind>(k));
        index.push_back(std::string(1, info.Letter) + " " + info.Name);
    }

    const std::string readme = testing_support::ReadFile(testing_support::SourcePath("README.md"));
    const std::string intro = "The kinds (`tembra ctags --list-kinds`):\n\n";
    const size_t start = readme.find(intro);
    ASSERT_NE(start, std::string::npos) << "the README no longer lists the kinds";
    std::vector<std::string> listed;
    std::istringstream block(readme.substr(start + intro.size()));
    for (std::string line; std::getline(block, line) && line.starts_with("    ");) {
        std::istringstream words(line);
        for (std::string letter, name; words >> letter >> name;)
            listed.push_back(letter + " " + name);
    }
    EXPECT_EQ(listed, index);

    const Result help = Ctags({"--help"});
    const size_t kinds = help.out.find("Kinds:");
    ASSERT_NE(kinds, std::string::npos);
    std::string footer = help.out.substr(kinds + 6);
    std::vector<std::string> helped;
    std::istringstream items(footer);
    for (std::string letter, name; items >> letter >> name;)
        helped.push_back(letter + " " + name.substr(0, name.size() - 1)); // without its "," or "."
    EXPECT_EQ(helped, index);

    std::vector<std::string> listKinds;
    for (const auto& line : SplitLines(Ctags({"--list-kinds"}).out)) {
        const size_t space = line.find("  ");
        const tagindex::TDeclKind kind = static_cast<tagindex::TDeclKind>(listKinds.size());
        listKinds.push_back(line.substr(0, space) + " " + tagindex::KindInfo(kind).Name);
        EXPECT_EQ(line.substr(space + 2), tagindex::KindInfo(kind).Description);
    }
    EXPECT_EQ(listKinds, index);
}

} // namespace
