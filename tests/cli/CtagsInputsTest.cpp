// What tembra ctags takes as its inputs and how it names them: repeatable options that
// leave the paths after them alone, names that hold TABs, line ends and any other byte
// (escaped as universal-ctags escapes them, valid in JSON, read back by -u), and the
// entries of a tree that are passed over with a warning.
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using testing_support::Quote;
using Result = testing_support::TRun;

Result InShell(const std::string& dir, const std::string& command)
{
    return testing_support::Shell("cd " + Quote(dir) + " && " + command);
}

Result Ctags(const std::string& dir, const std::string& args)
{
    return InShell(dir, "timeout 20 " + Quote(testing_support::BinDir() + "/tembra") + " ctags " + args);
}

bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The file fields of the entries (not the pseudo tags) of a tags file's text.
std::set<std::string> FileFields(const std::string& tags)
{
    std::set<std::string> files;
    for (const auto& line : Lines(tags))
        if (!line.starts_with("!_"))
            files.insert(line.substr(line.find('\t') + 1, line.find('\t', line.find('\t') + 1) - line.find('\t') - 1));
    return files;
}

const std::string UnitText(const std::string& name)
{
    return "unit " + name + ";\ninterface\nprocedure " + name + "Go;\nimplementation\nprocedure " + name +
           "Go;\nbegin\nend;\nend.\n";
}

class CtagsInputs : public ::testing::Test {
protected:
    testing_support::TempDir Dir;
};

// --exclude and -L are given once per value: the words after them are inputs, and each
// time given adds to what they hold.
TEST_F(CtagsInputs, RepeatableOptionsLeaveThePathsAfterThem)
{
    fs::create_directories(Dir.File("src/skip"));
    testing_support::WriteFile(Dir.File("src/A.pas"), UnitText("A"));
    testing_support::WriteFile(Dir.File("src/B.pas"), UnitText("B"));
    testing_support::WriteFile(Dir.File("src/skip/C.pas"), UnitText("C"));
    testing_support::WriteFile(Dir.File("list"), "src/B.pas\n");
    testing_support::WriteFile(Dir.File("list2"), "src/skip/C.pas\n");
    struct Case {
        std::string args;
        std::set<std::string> files;
    } cases[] = {
        {"-f - --exclude=x.pas src/A.pas", {"src/A.pas"}},
        {"-f - --exclude x.pas src/A.pas src/B.pas", {"src/A.pas", "src/B.pas"}},
        {"-f - -R --exclude=B.pas src", {"src/A.pas", "src/skip/C.pas"}},
        {"-f - -R --exclude=B.pas --exclude skip src", {"src/A.pas"}},
        {"-f - -R --exclude '*/skip' src", {"src/A.pas", "src/B.pas"}},
        {"-f - -L list src/A.pas", {"src/A.pas", "src/B.pas"}},
        {"-f - -L list -L list2", {"src/B.pas", "src/skip/C.pas"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Ctags(Dir.Path(), c.args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(FileFields(r.Out), c.files);
    }
}

// Units whose names hold a TAB, a line end, a backslash or another control byte are
// tagged, their names escaped as universal-ctags escapes them, and -u finds the tree
// unchanged afterwards (the names read back are the files' own).
TEST_F(CtagsInputs, NamesWithTabsAndLineEndsAreEscaped)
{
    fs::create_directory(Dir.File("t"));
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a\tb.pas", "t/a\\tb.pas"},   {"c\nd.pas", "t/c\\nd.pas"},   {"e\\f.pas", "t/e\\\\f.pas"},
        {"g\rh.pas", "t/g\\rh.pas"},   {"i\x01j.pas", "t/i\\x01j.pas"}, {"k\x1bl.pas", "t/k\\x1Bl.pas"},
        {"m\x7fn.pas", "t/m\\x7Fn.pas"}, {"o\fp.pas", "t/o\\fp.pas"},   {"plain.pas", "t/plain.pas"},
    };
    std::set<std::string> expected;
    for (size_t i = 0; i < names.size(); ++i) {
        testing_support::WriteFile(Dir.File("t/" + names[i].first), UnitText("U" + std::to_string(i)));
        expected.insert(names[i].second);
    }
    Result r = Ctags(Dir.Path(), "-R t");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    const std::string tags = testing_support::ReadFile(Dir.File("tags"));
    EXPECT_EQ(FileFields(tags), expected);
    // No name breaks a line into other fields: each entry's third field is its line.
    for (const auto& line : Lines(tags)) {
        if (line.starts_with("!_"))
            continue;
        const size_t second = line.find('\t', line.find('\t') + 1);
        EXPECT_TRUE(line.compare(second + 1, 3, "1;\"") == 0 || line.compare(second + 1, 3, "3;\"") == 0 ||
                    line.compare(second + 1, 3, "5;\"") == 0)
            << line;
    }
    // universal-ctags, where it is installed, names them the same way.
    if (Have("ctags") && InShell(Dir.Path(), "ctags --version | grep -q 'Universal Ctags'").Status == 0) {
        const Result theirs = InShell(Dir.Path(), "ctags -R -f - t");
        ASSERT_EQ(theirs.Status, 0) << theirs.Err;
        EXPECT_EQ(FileFields(theirs.Out), expected);
    }

    struct stat before {}, after {};
    ASSERT_EQ(::stat(Dir.File("tags").c_str(), &before), 0);
    r = Ctags(Dir.Path(), "-R -u t");
    EXPECT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(::stat(Dir.File("tags").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged tree's tags file was written again";
    EXPECT_EQ(testing_support::ReadFile(Dir.File("tags")), tags);
    // One unit changed: the others' entries are taken from the file, under their names.
    testing_support::WriteFile(Dir.File("t/plain.pas"), UnitText("Changed"));
    r = Ctags(Dir.Path(), "-R -u t");
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string updated = testing_support::ReadFile(Dir.File("tags"));
    r = Ctags(Dir.Path(), "-R -f whole t");
    EXPECT_EQ(testing_support::ReadFile(Dir.File("whole")), updated);
}

// The older form cannot hold such a name: that file is left out with a warning, the
// run goes on. Emacs' form holds it as it is.
TEST_F(CtagsInputs, FormsWithoutEscapes)
{
    fs::create_directory(Dir.File("t"));
    testing_support::WriteFile(Dir.File("t/a\tb.pas"), UnitText("Tab"));
    testing_support::WriteFile(Dir.File("t/plain.pas"), UnitText("Plain"));
    Result r = Ctags(Dir.Path(), "-R --output-format=e-ctags -f - t");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "tembra: warning: t/a\tb.pas: A file name with a TAB or line end cannot be written in the e-ctags "
                     "format; skipped\n");
    EXPECT_EQ(FileFields(r.Out), std::set<std::string>{"t/plain.pas"});
    r = Ctags(Dir.Path(), "-R -e -f - t");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("\f\nt/a\tb.pas,"), std::string::npos) << r.Out;
}

// Under -R a FIFO or a device named like a unit, and a loop of links, are passed over
// with a warning; the rest of the tree is tagged and the status is 0.
TEST_F(CtagsInputs, WhatATreeWalkPassesOverIsSaid)
{
    fs::create_directory(Dir.File("t"));
    testing_support::WriteFile(Dir.File("t/A.pas"), UnitText("A"));
    ASSERT_EQ(::mkfifo(Dir.File("t/pipe.pas").c_str(), 0600), 0);
    fs::create_symlink("y.pas", Dir.File("t/x.pas"));
    fs::create_symlink("x.pas", Dir.File("t/y.pas"));
    fs::create_symlink("gone.pas", Dir.File("t/dangling.pas")); // nothing there: no input, nothing to say
    fs::create_symlink("pipe.pas", Dir.File("t/z.pas"));
    for (const std::string args : {"-R t", "-R -u t"}) {
        SCOPED_TRACE(args);
        const Result r = Ctags(Dir.Path(), args);
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Err, "tembra: warning: t/pipe.pas: Not a regular file; skipped\n"
                         "tembra: warning: t/x.pas: Too many levels of symbolic links; skipped\n"
                         "tembra: warning: t/y.pas: Too many levels of symbolic links; skipped\n"
                         "tembra: warning: t/z.pas: Not a regular file; skipped\n");
        EXPECT_EQ(FileFields(testing_support::ReadFile(Dir.File("tags"))), std::set<std::string>{"t/A.pas"});
    }
}

// Every line of the JSON output is valid JSON however its names are made: a name of
// control bytes (the pseudo tag that names the input too), of bytes that are no UTF-8.
// Checked by a real JSON parser; -u reads the names back.
TEST_F(CtagsInputs, JsonLinesAreValidWhateverTheNames)
{
    std::string parser;
    if (Have("jq"))
        parser = "jq -c . ";
    else if (Have("python3"))
        parser = "python3 -c 'import json,sys\nfor l in open(sys.argv[1],\"rb\"): json.loads(l)' ";
    else
        GTEST_SKIP() << "neither jq nor python3 is installed";
    fs::create_directory(Dir.File("t"));
    // Every byte a file name may hold, in names of at most 255 bytes.
    std::string low, high;
    for (int b = 1; b < 128; ++b)
        if (b != '/')
            low += static_cast<char>(b);
    for (int b = 128; b < 256; ++b)
        high += static_cast<char>(b);
    testing_support::WriteFile(Dir.File("t/" + low + ".pas"), UnitText("Low"));
    testing_support::WriteFile(Dir.File("t/" + high + ".pas"), UnitText("High"));
    testing_support::WriteFile(Dir.File("t/\x01.pas"), UnitText("Soh"));
    testing_support::WriteFile(Dir.File("t/caf\xc3\xa9.pas"), UnitText("Utf8"));
    Result r = Ctags(Dir.Path(), "-R --output-format=json -f tags.json t");
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = InShell(Dir.Path(), parser + "tags.json > /dev/null");
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string json = testing_support::ReadFile(Dir.File("tags.json"));
    EXPECT_NE(json.find("\"path\": \"t/\\u0001.pas\""), std::string::npos);
    EXPECT_NE(json.find("\"path\": \"t/caf\xc3\xa9.pas\""), std::string::npos); // UTF-8 kept as it is
    // Each unit's three entries and the stamp that names it.
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = json.find(what); at != std::string::npos; at = json.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("{\"_type\": \"tag\""), 4u * 3);
    EXPECT_EQ(count("\"TAG_TEMBRA_INPUT\""), 4u);
    struct stat before {}, after {};
    ASSERT_EQ(::stat(Dir.File("tags.json").c_str(), &before), 0);
    r = Ctags(Dir.Path(), "-R -u --output-format=json -f tags.json t");
    EXPECT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(::stat(Dir.File("tags.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the names read back are not the files' own";
}

} // namespace
