#include "cli/Commands.h"

#include "addin/templates/TemplateTable.h"
#include "addin/templates/TemplateText.h"
#include "tests/support/OtherIde.h"
#include "tests/support/Support.h"


#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

using namespace addin;

namespace {

using ::testing::HasSubstr;
using testing_support::ReadFile;
using testing_support::SourcePath;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result Templates(const CommandArgs& args)
{
    std::ostringstream out, err;
    CommandArgs words = args;
    words.insert(words.begin(), "templates");
    const int status = RunTembra(words, out, err);
    return {status, out.str(), err.str()};
}

TEST(TemplatesCommand, InitMakesTheStarterTableAndListShowsIt)
{
    TempDir dir;
    const Result init = Templates({"init", dir.Path()});
    EXPECT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(init.out, "created " + dir.File("Tembra.db") + " with 13 templates\n");
    const Result list = Templates({"list", dir.Path() + "/"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.substr(0, list.out.find('\n', list.out.find('\n') + 1) + 1), "beg\tbegin\nif\tif ~ then\n");
    EXPECT_NE(list.out.find("\nver\tVERSION\n"), std::string::npos);
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 13);
    EXPECT_EQ(list.out.find('\r'), std::string::npos);
}

// A missing folder is made, as the README's fresh folder needs; its missing parents
// only with -p. What init made is gone again when it fails.
TEST(TemplatesCommand, InitMakesAMissingFolderAndItsParentsOnlyWithP)
{
    TempDir dir;
    const Result fresh = Templates({ "init", dir.File("fresh") });
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.out, "created " + dir.File("fresh/Tembra.db") + " with 13 templates\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("fresh/Tembra.db")));

    const Result deep = Templates({ "init", dir.File("a/b/c") });
    EXPECT_EQ(deep.status, 1);
    EXPECT_EQ(deep.err, "tembra templates init: Cannot make " + dir.File("a/b/c") + ": " + dir.File("a")
        + " does not exist (-p makes the missing parents too)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("a")));

    const Result parents = Templates({ "init", "-p", dir.File("a/b/c") + "/" });
    EXPECT_EQ(parents.status, 0) << parents.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("a/b/c/Tembra.db")));

    // A script that fails, or a file that cannot be read, leaves no folder behind.
    WriteFile(dir.File("bad.sql"), "SELEKT 1;");
    for (const CommandArgs& args : { CommandArgs { "init", "-p", dir.File("x/y"), "--from", dir.File("bad.sql") },
             CommandArgs { "init", "-p", dir.File("x/y"), "--from", dir.File("none.tembra") } }) {
        const Result failed = Templates(args);
        EXPECT_EQ(failed.status, 1) << args[4];
        EXPECT_FALSE(std::filesystem::exists(dir.File("x"))) << args[4];
    }
    EXPECT_EQ(Templates({ "init", "--parents", dir.File("x/y") }).status, 0);
}

TEST(TemplatesCommand, InitRefusesAnExistingTable)
{
    TempDir dir;
    testing_support::WriteFile(dir.File("Tembra.db"), "my own");
    const Result init = Templates({"init", dir.Path()});
    EXPECT_EQ(init.status, 1);
    EXPECT_EQ(init.err, "tembra templates init: " + dir.File("Tembra.db") + " exists already; it is left unchanged\n");
    EXPECT_EQ(testing_support::ReadFile(dir.File("Tembra.db")), "my own");
}

TEST(TemplatesCommand, ListOfAMissingTableFails)
{
    TempDir dir;
    const Result list = Templates({"list", dir.Path()});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, "tembra templates list: there is no " + dir.File("Tembra.db") + " (tembra templates init "
        + dir.Path() + " makes one)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("Tembra.db")));
}

TEST(TemplatesCommand, WrongUsage)
{
    const struct {
        CommandArgs Args;
        const char* Err;
    } cases[] = {
        {{}, "tembra templates: A subcommand is required\nUsage: tembra templates [OPTIONS] SUBCOMMAND\n"},
        {{"init"}, "tembra templates init: DIR is required\nUsage: tembra templates init [OPTIONS] DIR\n"},
        {{"init", "a", "b"},
         "tembra templates init: The following argument was not expected: b\n"
         "Usage: tembra templates init [OPTIONS] DIR\n"},
        {{"list", "a", "b"},
         "tembra templates list: The following argument was not expected: b\n"
         "Usage: tembra templates list [OPTIONS] [DIR]\n"},
        {{"drop", "a"}, "tembra templates: A subcommand is required\nUsage: tembra templates [OPTIONS] SUBCOMMAND\n"},
        {{"import"}, "tembra templates import: FILE is required\nUsage: tembra templates import [OPTIONS] FILE [DIR]\n"},
        {{"import", "--keep", "--rename", "a.dci"},
         "tembra templates import: --keep excludes --rename\nUsage: tembra templates import [OPTIONS] FILE [DIR]\n"},
        {{"import", "a.txt"},
         "tembra templates import: cannot tell the format of a.txt from its name; give --format=dci|vscode|tembra\n"},
        {{"import", "--format=xml", "a.dci"}, "tembra templates import: unknown format 'xml' (dci|vscode|tembra)\n"},
        {{"export", "-o", "out.txt"},
         "tembra templates export: cannot tell the format of out.txt from its name; give --format=dci|vscode|tembra\n"},
        {{"init", "a", "--format=dci"}, "tembra templates init: --format needs --from FILE\n"},
    };
    for (const auto& c : cases) {
        const Result r = Templates(c.Args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.Err);
    }
}

// A directory with a table made from text, for the import and export tests.
struct TableDir {
    explicit TableDir(const std::string& text = "# no templates\n")
    {
        WriteFile(Dir.File("seed.tembra"), text);
        const Result init = Templates({ "init", Dir.Path(), "--from", Dir.File("seed.tembra") });
        EXPECT_EQ(init.status, 0) << init.err;
    }
    std::string Rows() const
    {
        const Result out = Templates({ "export", Dir.Path() });
        EXPECT_EQ(out.status, 0) << out.err;
        return out.out;
    }
    TempDir Dir;
};

TEST(TemplatesCommand, ExportThenImportGivesTheSameTableInEveryFormat)
{
    TableDir starter(StarterTemplatesText());
    const std::string text = starter.Rows();
    EXPECT_EQ(text, WriteTemplateText(StarterTemplates()));
    for (const char* ext : { "tembra", "dci", "json", "code-snippets" }) {
        SCOPED_TRACE(ext);
        const std::string file = starter.Dir.File(std::string("out.") + ext);
        const Result exported = Templates({ "export", starter.Dir.Path(), "-o", file });
        ASSERT_EQ(exported.status, 0) << exported.err;
        const bool snippets = std::string(ext) == "json" || std::string(ext) == "code-snippets";
        // The version stamp is Tembra's alone: the other editors' files leave it out, and say so.
        const bool stamp = std::string(ext) == "tembra";
        EXPECT_EQ(exported.out, "exported " + std::to_string(stamp ? 13 : 12) + " templates to " + file + "\n");
        EXPECT_EQ(exported.err, stamp ? "" : std::string("tembra templates export: ver: VERSION, a version stamp, has no ")
                + (snippets ? "snippet" : ".dci") + " form: left out\n");
        TableDir empty;
        const Result imported = Templates({ "import", file, empty.Dir.Path() });
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(imported.out, "imported " + std::to_string(stamp ? 13 : 12) + " templates into " + empty.Dir.File("Tembra.db") + "\n");
        EXPECT_EQ(imported.err, "");
        std::string expected = text;
        if (!stamp)
            expected.erase(expected.find("[ver]\n"));
        EXPECT_EQ(empty.Rows(), expected);
    }
}

TEST(TemplatesCommand, KeysTheTableHasNeedToBeToldWhatToDo)
{
    TableDir dir("[beg]\nbegin\n[if]\nif\n");
    WriteFile(dir.Dir.File("in.tembra"), "[beg]\nmine\n[new]\nfresh\n[if]\nmine too\n");
    const std::string in = dir.Dir.File("in.tembra");
    const std::string db = dir.Dir.File("Tembra.db");
    const Result refused = Templates({ "import", in, dir.Dir.Path() });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "tembra templates import: keys already in the table: beg, if; nothing was imported (--replace "
                           "overwrites them, --keep keeps the table's, --rename imports them under a new key)\n");
    EXPECT_EQ(dir.Rows(), WriteTemplateText({ { "beg", "begin" }, { "if", "if" } }));

    const struct {
        const char* Option;
        const char* Out;
        const char* Err;
        std::vector<TTemplateItemRec> Rows;
    } cases[] = {
        { "--keep", "imported 1 templates into DB (2 kept)\n",
            "tembra templates import: beg: in the table already: the table's kept\n"
            "tembra templates import: if: in the table already: the table's kept\n",
            { { "beg", "begin" }, { "if", "if" }, { "new", "fresh" } } },
        { "--rename", "imported 3 templates into DB (2 renamed)\n",
            "tembra templates import: beg: in the table already: imported as beg2\n"
            "tembra templates import: if: in the table already: imported as if2\n",
            { { "beg", "begin" }, { "if", "if" }, { "beg2", "mine" }, { "new", "fresh" }, { "if2", "mine too" } } },
        { "--replace", "imported 1 templates into DB (2 replaced)\n",
            "tembra templates import: beg: in the table already: replaced\n"
            "tembra templates import: if: in the table already: replaced\n",
            { { "beg", "mine" }, { "if", "mine too" }, { "new", "fresh" } } },
    };
    for (const auto& c : cases) {
        TableDir fresh("[beg]\nbegin\n[if]\nif\n");
        const Result r = Templates({ "import", c.Option, in, fresh.Dir.Path() });
        std::string out = c.Out;
        out.replace(out.find("DB"), 2, fresh.Dir.File("Tembra.db"));
        EXPECT_EQ(r.status, 0) << c.Option;
        EXPECT_EQ(r.out, out) << c.Option;
        EXPECT_EQ(r.err, c.Err) << c.Option;
        EXPECT_EQ(fresh.Rows(), WriteTemplateText(c.Rows)) << c.Option;
    }
}

TEST(TemplatesCommand, ImportNeverMakesATableAndSaysWhatIsWrongWithAFile)
{
    TempDir dir;
    WriteFile(dir.File("in.tembra"), "[a]\nb\n");
    const Result noTable = Templates({ "import", dir.File("in.tembra"), dir.Path() });
    EXPECT_EQ(noTable.status, 1);
    EXPECT_EQ(noTable.err, "tembra templates import: there is no " + dir.File("Tembra.db") + " (tembra templates init "
        + dir.Path() + " makes one)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("Tembra.db")));

    TableDir table;
    WriteFile(table.Dir.File("bad.json"), "{ \"a\": { \"prefix\": \"x\" \"body\": 1 } }");
    const Result bad = Templates({ "import", table.Dir.File("bad.json"), table.Dir.Path() });
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "tembra templates import: " + table.Dir.File("bad.json") + ": line 1: unterminated object\n");
    const Result missing = Templates({ "import", table.Dir.File("none.dci"), table.Dir.Path() });
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tembra templates import: Cannot read " + table.Dir.File("none.dci") + ": File not found\n");
    EXPECT_EQ(table.Rows(), WriteTemplateText({}));
}

TEST(TemplatesCommand, ImportReportsWhatHadNoTembraForm)
{
    TableDir table;
    const std::string dci = SourcePath("tests/addin/templates/fixtures/Lazarus.dci");
    const Result r = Templates({ "import", "--format=dci", dci, table.Dir.Path() });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "imported 56 templates into " + table.Dir.File("Tembra.db") + "\n");
    EXPECT_THAT(r.err, HasSubstr("tembra templates import: b: $AddSemicolon(): dropped\n"));
    EXPECT_THAT(r.err, HasSubstr("tembra templates import: fun: $Param(ResultType): kept its name ResultType as text\n"));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 23);
}

TEST(TemplatesCommand, ImportWaitsForAndThenReportsALockHeldByARunningIde)
{
    TableDir table("[beg]\nbegin\n");
    WriteFile(table.Dir.File("in.tembra"), "[new]\nx\n");
    testing_support::TOtherIde ide(table.Dir.File("Tembra.db"), TemplateBusyTimeoutMs + 1000);
    const auto start = std::chrono::steady_clock::now();
    const Result r = Templates({ "import", table.Dir.File("in.tembra"), table.Dir.Path() });
    const auto waited = std::chrono::steady_clock::now() - start;
    ide.Join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tembra templates import: " + table.Dir.File("Tembra.db")
            + " is locked by another program (a tembra-ide applying its settings?): database is locked; nothing was imported\n");
    EXPECT_GE(waited, std::chrono::milliseconds(TemplateBusyTimeoutMs - 100)) << "it did not wait";
    EXPECT_EQ(table.Rows(), WriteTemplateText({ { "beg", "begin" } }));
}

TEST(TemplatesCommand, WithoutDirTheTableBesideTembraIde)
{
    TableDir table("[beg]\nbegin\n");
    testing_support::SetExeDir(table.Dir.Path());
    WriteFile(table.Dir.File("in.tembra"), "[new]\nx\n");
    EXPECT_EQ(Templates({ "import", table.Dir.File("in.tembra") }).status, 0);
    const Result out = Templates({ "export" });
    EXPECT_EQ(out.out, WriteTemplateText({ { "beg", "begin" }, { "new", "x" } }));
    EXPECT_EQ(Templates({ "list" }).out, "beg\tbegin\nnew\tx\n");
}

TEST(TemplatesCommand, ExportWritesItsFileWholeThroughALink)
{
    TableDir table("[beg]\nbegin\n  ~\nend;\n");
    WriteFile(table.Dir.File("real.dci"), "old");
    std::filesystem::create_symlink(table.Dir.File("real.dci"), table.Dir.File("link.dci"));
    const Result r = Templates({ "export", table.Dir.Path(), "-o", table.Dir.File("link.dci") });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(table.Dir.File("link.dci")));
    EXPECT_EQ(ReadFile(table.Dir.File("real.dci")), "[beg | begin]\nbegin\n  |\nend;\n");
    const Result stdoutDci = Templates({ "export", "--format=dci", table.Dir.Path() });
    EXPECT_EQ(stdoutDci.out, "[beg | begin]\nbegin\n  |\nend;\n");
    const Result noDir = Templates({ "export", table.Dir.File("nowhere") });
    EXPECT_EQ(noDir.status, 1);
    EXPECT_EQ(noDir.err, "tembra templates export: there is no " + table.Dir.File("nowhere") + "/Tembra.db (tembra templates init "
        + table.Dir.File("nowhere") + " makes one)\n");
}

// The script runs as SQLite reads it: a trigger's body and quoted names keep their ";".
TEST(TemplatesCommand, InitFromAScriptWithATriggerAndQuotedNames)
{
    TempDir dir;
    WriteFile(dir.File("seed.sql"), std::string(TemplateTableSchema) + R"(
CREATE TABLE "notes;" (n TEXT);
CREATE TRIGGER `stamp;it` AFTER INSERT ON Tembra BEGIN
  INSERT INTO "notes;" VALUES (NEW."KEY STRING" || ';');
  UPDATE Tembra SET TEMPLATE = TEMPLATE || char(13, 10) || 'end;' WHERE ID = NEW.ID;
END;
INSERT INTO Tembra ("KEY STRING", TEMPLATE) VALUES ('beg', 'begin');
INSERT INTO Tembra ("KEY STRING", TEMPLATE) VALUES ('a;b', 'x');
)");
    const Result init = Templates({ "init", dir.Path(), "--from", dir.File("seed.sql") });
    EXPECT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(init.out, "created " + dir.File("Tembra.db") + " with 2 templates\n");
    EXPECT_EQ(Templates({ "export", dir.Path() }).out,
        WriteTemplateText({ { "beg", "begin\r\nend;" }, { "a;b", "x\r\nend;" } }));
    const Result broken = Templates({ "init", dir.File("no/sub"), "--from", dir.File("seed.sql") });
    EXPECT_EQ(broken.status, 1);

    TempDir bad;
    WriteFile(bad.File("bad.sql"), std::string(TemplateTableSchema) + "\nCREATE TRIGGER t AFTER INSERT ON Tembra BEGIN\n  SELEKT 1;\nEND;\n");
    const Result failed = Templates({ "init", bad.Path(), "--from", bad.File("bad.sql") });
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "tembra templates init: " + bad.File("bad.sql") + ": line 3: near \"SELEKT\": syntax error\n");
    EXPECT_FALSE(std::filesystem::exists(bad.File("Tembra.db")));
}

// A shared script that would make a file elsewhere (a missing ~/.ssh/authorized_keys
// whose text values hold lines sshd reads) makes nothing at all.
TEST(TemplatesCommand, InitFromAScriptWritesOnlyItsOwnTable)
{
    TempDir dir, home;
    const std::string keys = home.File("authorized_keys");
    WriteFile(dir.File("shared.sql"), std::string(TemplateTableSchema) + "\nINSERT INTO Tembra VALUES (1, 'beg', 'begin');\n"
        "ATTACH DATABASE '" + keys + "' AS p;\nCREATE TABLE p.t (x);\nINSERT INTO p.t VALUES ('\nssh-ed25519 AAAA x\n');\n");
    const Result init = Templates({ "init", dir.Path(), "--from", dir.File("shared.sql") });
    EXPECT_EQ(init.status, 1);
    EXPECT_EQ(init.err, "tembra templates init: " + dir.File("shared.sql") + ": line 3: a table script may not attach the database file '" + keys
        + "' (it makes and fills the tables, indexes and triggers of its own database only)\n");
    EXPECT_FALSE(std::filesystem::exists(keys));
    EXPECT_FALSE(std::filesystem::exists(dir.File("Tembra.db")));
}

// What stands where the table should be is said as it is: nothing, a link that leads
// round in a loop or nowhere, something that is no regular file. Each verb that reads
// the table says the same, and makes nothing.
// The command a message offers is one a shell takes as it stands.
TEST(TemplatesCommand, TheOfferedCommandIsQuotedForTheShell)
{
    TempDir dir;
    const std::string odd = dir.File("my templates's");
    std::filesystem::create_directory(odd);
    const Result list = Templates({ "list", odd });
    EXPECT_EQ(list.err, "tembra templates list: there is no " + odd + "/Tembra.db (tembra templates init '" + dir.Path()
        + "/my templates'\\''s' makes one)\n");
}

TEST(TemplatesCommand, WhatStandsInsteadOfATableIsNamed)
{
    const struct {
        const char* Kind;
        std::function<void(const std::string& file)> Make;
        std::string Says; // after the file's path
    } cases[] = {
        { "nothing", [](const std::string&) {}, "" },
        { "a loop", [](const std::string& file) { ASSERT_EQ(::symlink("Tembra.db", file.c_str()), 0); },
            " is a symbolic link in a loop: following it never reaches a file" },
        { "two links in a loop",
            [](const std::string& file) {
                ASSERT_EQ(::symlink("Other.db", file.c_str()), 0);
                ASSERT_EQ(::symlink("Tembra.db", (file.substr(0, file.rfind('/')) + "/Other.db").c_str()), 0);
            },
            " is a symbolic link in a loop: following it never reaches a file" },
        { "a dangling link", [](const std::string& file) { ASSERT_EQ(::symlink("/var/lib/nowhere/Tembra.db", file.c_str()), 0); },
            " is a symbolic link to /var/lib/nowhere/Tembra.db, which does not exist (tembra templates init /var/lib/nowhere"
            " makes it)" },
        { "a relative dangling link",
            [](const std::string& file) { ASSERT_EQ(::symlink("../shared/Tembra.db", file.c_str()), 0); },
            " is a symbolic link to ../shared/Tembra.db, which does not exist (tembra templates init " },
        { "a file that is no table", [](const std::string& file) { WriteFile(file, std::string(4096, 'x')); },
            ": file is not a database" },
        { "a FIFO", [](const std::string& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, ": Not a regular file" },
        { "a directory", [](const std::string& file) { std::filesystem::create_directory(file); }, ": Not a regular file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        TempDir dir;
        const std::string file = dir.File("Tembra.db");
        c.Make(file);
        const std::vector<std::string> before = testing_support::Entries(dir.Path());
        const std::string says = c.Says.empty()
            ? "there is no " + file + " (tembra templates init " + dir.Path() + " makes one)"
            : file + c.Says;
        WriteFile(dir.File("in.tembra"), "[a]\nb\n");
        // The relative link's table would be made beside the link's folder.
        const std::string expected = std::string(c.Kind) == "a relative dangling link"
            ? says + std::filesystem::path(dir.Path()).parent_path().string() + "/shared makes it)"
            : says;
        for (const CommandArgs& args : { CommandArgs { "list", dir.Path() }, CommandArgs { "export", dir.Path() },
                 CommandArgs { "import", dir.File("in.tembra"), dir.Path() } }) {
            const Result r = Templates(args);
            EXPECT_EQ(r.status, 1) << args[0];
            EXPECT_EQ(r.out, "") << args[0];
            // import words the engine's error its own way, with what it did not do.
            EXPECT_EQ(r.err, "tembra templates " + args[0] + ": " + expected
                    + (args[0] == "import" && std::string(c.Kind) == "a file that is no table" ? "; nothing was imported" : "")
                    + "\n");
        }
        std::vector<std::string> after = testing_support::Entries(dir.Path());
        std::erase(after, "in.tembra");
        EXPECT_EQ(after, before);
    }
}

} // namespace
