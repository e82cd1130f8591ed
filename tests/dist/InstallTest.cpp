// Installing into a scratch prefix as a user does (cmake --install BUILD --prefix P),
// then the installed programs run from there: the layout the add-in needs, the table
// found through the link, a user's table kept, the desktop files, manual pages and
// completion valid and complete.
#include "tembra/Version.h"
#include "tests/dist/HelpText.h"
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::Shell;
using testing_support::TRun;

namespace {

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FPrefix = std::make_unique<testing_support::TempDir>();
        FInstall = Install();
    }
    static void TearDownTestSuite() { FPrefix.reset(); }

    static TRun Install() { return Shell(std::string(CMAKE_COMMAND) + " --install " + Quote(TEMBRA_BUILD_DIR) + " --prefix " + Quote(Prefix())); }
    static std::string Prefix() { return FPrefix->Path(); }
    static std::string Path(const std::string& relative) { return Prefix() + "/" + relative; }

    // The installed program, run with a home of its own and no display.
    TRun Program(const std::string& program, const std::string& args)
    {
        return Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" + Quote(FHome.File("config")) +
                   " XDG_RUNTIME_DIR=" + Quote(FHome.Path()) + " " + Quote(Path("bin/" + program)) + " " + args);
    }

    void SetUp() override { ASSERT_EQ(FInstall.Status, 0) << FInstall.Out << FInstall.Err; }

    // The roff source of an installed manual page.
    static std::string Page(const std::string& name)
    {
        const TRun page = Shell("gzip -dc " + Quote(Path("share/man/man1/" + name)));
        EXPECT_EQ(page.Status, 0) << name << ": " << page.Err;
        return page.Out;
    }

    static std::unique_ptr<testing_support::TempDir> FPrefix;
    static TRun FInstall;
    testing_support::TempDir FHome;
};

std::unique_ptr<testing_support::TempDir> Installed::FPrefix;
TRun Installed::FInstall;

TEST_F(Installed, LaysOutTheProgramsBesideTheAddInAndItsTable)
{
    for (const char* file : {"bin/tembra", "lib/tembra/tembra-ide", "lib/tembra/TEMBRA.so", "lib/tembra/Tembra.db",
             "share/applications/tembra-ide.desktop", "share/icons/hicolor/scalable/apps/tembra-ide.svg",
             "share/icons/hicolor/48x48/apps/tembra-ide.png", "share/icons/hicolor/256x256/apps/tembra-ide.png",
             "share/metainfo/org.example.tembra.metainfo.xml", "share/man/man1/tembra.1.gz",
             "share/man/man1/tembra-ide.1.gz", "share/bash-completion/completions/tembra",
             "share/zsh/vendor-completions/_tembra",
             "share/doc/tembra/README.md", "share/doc/tembra/copyright", "share/doc/tembra/changelog.gz"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Path(file)))) << file;
    }
    EXPECT_TRUE(fs::is_symlink(Path("bin/tembra-ide")));
    EXPECT_EQ(fs::read_symlink(Path("bin/tembra-ide")), "../lib/tembra/tembra-ide");
    for (const char* program : {"bin/tembra", "lib/tembra/tembra-ide"})
        EXPECT_NE(fs::status(Path(program)).permissions() & fs::perms::owner_exec, fs::perms::none) << program;
    // The icons are pictures of their size.
    for (const char* size : {"48", "256"}) {
        const TRun file = Shell("file -b " + Quote(Path(std::string("share/icons/hicolor/") + size + "x" + size + "/apps/tembra-ide.png")));
        EXPECT_NE(file.Out.find(std::string("PNG image data, ") + size + " x " + size), std::string::npos) << file.Out;
    }
}

// Installed stripped (make install), the programs are as small as in the package; the
// plain install (make install-debug) keeps their symbols for a debugger.
TEST_F(Installed, AStrippedInstallDropsTheSymbolsAndThePlainOneKeepsThem)
{
    testing_support::TempDir stripped;
    const TRun install = Shell(std::string(CMAKE_COMMAND) + " --install " + Quote(TEMBRA_BUILD_DIR) + " --prefix "
        + Quote(stripped.Path()) + " --strip");
    ASSERT_EQ(install.Status, 0) << install.Out << install.Err;
    for (const char* program : {"bin/tembra", "lib/tembra/tembra-ide", "lib/tembra/TEMBRA.so"}) {
        SCOPED_TRACE(program);
        const TRun small = Shell("file -b " + Quote(stripped.Path() + "/" + program));
        EXPECT_NE(small.Out.find(", stripped"), std::string::npos) << small.Out;
        EXPECT_EQ(Shell("readelf -S -W " + Quote(stripped.Path() + "/" + program)).Out.find(" .comment "), std::string::npos);
        const TRun full = Shell("file -b " + Quote(Path(program)));
        EXPECT_NE(full.Out.find(", not stripped"), std::string::npos) << full.Out;
        EXPECT_LT(fs::file_size(stripped.Path() + "/" + program), fs::file_size(Path(program)));
    }
    // The stripped add-in still offers its entry point, and the programs still run.
    EXPECT_NE(Shell("nm -D --defined-only " + Quote(stripped.Path() + "/lib/tembra/TEMBRA.so")).Out.find(" INITEXPERT0017\n"),
        std::string::npos);
    EXPECT_EQ(Shell(Quote(stripped.Path() + "/bin/tembra") + " --version").Out, std::string("tembra ") + tembra::Version + "\n");
}

TEST_F(Installed, TheCommandRunsAndReadsTheTableTheAddInReads)
{
    TRun r = Program("tembra", "--version");
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, std::string("tembra ") + tembra::Version + "\n");

    r = Program("tembra", "tags " + Quote(testing_support::SourcePath("data/samples/Demo.pas")));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind("tag\t", 0), 0u) << r.Out;

    // Found on the PATH and run from elsewhere, it still lists the table beside the
    // installed tembra-ide: the link leads it there.
    r = Shell("cd / && PATH=" + Quote(Path("bin")) + ":$PATH tembra templates list");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind("beg\tbegin\n", 0), 0u) << r.Out;
}

TEST_F(Installed, TheIdeLoadsTheInstalledAddInAndItsTable)
{
    TRun r = Program("tembra-ide", "--version");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, std::string("tembra-ide ") + tembra::Version + "\n");

    testing_support::WriteFile(FHome.File("Demo.pas"),
        testing_support::ReadFile(testing_support::SourcePath("data/samples/Demo.pas")));
    const std::string start = "-platform offscreen --quit-after-first-paint " + Quote(FHome.File("Demo.pas"));
    r = Program("tembra-ide", start);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind("first paint after ", 0), 0u) << r.Out;
    // Any message box, the add-in's or the editor's, would be printed here.
    EXPECT_EQ(r.Err.find("plain:"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("error:"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("Cannot load"), std::string::npos) << r.Err;

    // Without the installed table the add-in says so: it was loaded, and looked there.
    fs::rename(Path("lib/tembra/Tembra.db"), Path("lib/tembra/Tembra.db.aside"));
    r = Program("tembra-ide", start);
    fs::rename(Path("lib/tembra/Tembra.db.aside"), Path("lib/tembra/Tembra.db"));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("plain:TEMBRA.DLL: unable to open database file"), std::string::npos) << r.Err;
}

TEST_F(Installed, AnotherInstallKeepsTheUsersTable)
{
    const std::string table = Path("lib/tembra/Tembra.db");
    testing_support::WriteFile(table, "the user's own templates");
    const TRun again = Install();
    ASSERT_EQ(again.Status, 0) << again.Err;
    EXPECT_NE(again.Out.find("Keeping: " + table), std::string::npos) << again.Out;
    EXPECT_EQ(testing_support::ReadFile(table), "the user's own templates");
    // A missing table comes back from the starter templates.
    fs::remove(table);
    ASSERT_EQ(Install().Status, 0);
    const TRun list = Program("tembra", "templates list");
    EXPECT_EQ(list.Status, 0) << list.Err;
    EXPECT_EQ(list.Out.rfind("beg\tbegin\n", 0), 0u) << list.Out;
}

TEST_F(Installed, DesktopEntryAppStreamDataAndManPagesValidate)
{
    const TRun desktop = Shell("desktop-file-validate " + Quote(Path("share/applications/tembra-ide.desktop")));
    EXPECT_EQ(desktop.Status, 0) << desktop.Out << desktop.Err;
    // Hints are advice; warnings and errors are faults.
    EXPECT_EQ(desktop.Out.find("error:"), std::string::npos) << desktop.Out;
    EXPECT_EQ(desktop.Out.find("warning:"), std::string::npos) << desktop.Out;

    const TRun appstream =
        Shell("appstreamcli validate --no-net --pedantic " + Quote(Path("share/metainfo/org.example.tembra.metainfo.xml")));
    EXPECT_EQ(appstream.Status, 0) << appstream.Out << appstream.Err;
    EXPECT_NE(appstream.Out.find("Validation was successful"), std::string::npos) << appstream.Out;

    for (const char* page : {"tembra.1.gz", "tembra-ide.1.gz"}) {
        SCOPED_TRACE(page);
        const TRun man = Shell("MANWIDTH=80 man --warnings -E UTF-8 -l " + Quote(Path(std::string("share/man/man1/") + page)));
        EXPECT_EQ(man.Status, 0);
        EXPECT_EQ(man.Err, "");
        EXPECT_NE(man.Out.find(tembra::Version), std::string::npos) << "the version in the page's footer";
        // A control character in the source, where an escape was meant, shows as a
        // stray letter ("IHHHHP") or not at all.
        const std::string source = Page(page);
        EXPECT_EQ(source.find_first_of(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x1b\x7f", 14)),
            std::string::npos);
    }
    const TRun shortcut = Shell("MANWIDTH=200 man -E UTF-8 -l " + Quote(Path("share/man/man1/tembra.1.gz")) + " | col -b | tr -s ' \\n\\t' '   '");
    EXPECT_NE(shortcut.Out.find("or as 0xHHHH, the author's name"), std::string::npos) << shortcut.Out;
}

// Each option and command that a --help prints is in the manual page, so one added later
// cannot be left out of it.
TEST_F(Installed, ManPagesNameEveryCommandAndOptionTheHelpPrints)
{
    const std::string tembraPage = dist_test::ManText(Page("tembra.1.gz"));
    // Every help of tembra: the program's, each command's and each subcommand's.
    std::vector<std::string> helps = {""};
    for (size_t i = 0; i < helps.size(); ++i) {
        const std::string command = helps[i];
        const TRun help = Program("tembra", command + " --help");
        ASSERT_EQ(help.Status, 0) << command << help.Err;
        const dist_test::THelpNames names = dist_test::ReadHelp(help.Out);
        EXPECT_FALSE(names.Options.empty()) << command;
        for (const std::string& option : names.Options)
            EXPECT_TRUE(dist_test::HasWord(tembraPage, option)) << "tembra" << command << ": " << option;
        for (const std::string& sub : names.Commands) {
            EXPECT_TRUE(dist_test::HasWord(tembraPage, sub)) << "tembra" << command << ": " << sub;
            if (sub != "help")
                helps.push_back(command + " " + sub);
        }
    }
    EXPECT_GT(helps.size(), 1u) << "tembra --help names its commands";

    const std::string idePage = dist_test::ManText(Page("tembra-ide.1.gz"));
    const TRun help = Program("tembra-ide", "--help");
    ASSERT_EQ(help.Status, 0) << help.Err;
    const dist_test::THelpNames names = dist_test::ReadHelp(help.Out);
    EXPECT_FALSE(names.Options.empty());
    for (const std::string& option : names.Options)
        EXPECT_TRUE(dist_test::HasWord(idePage, option)) << "tembra-ide: " << option;
}

// bash, with the installed completion loaded and the installed tembra on the PATH,
// offers each command and option the helps print, and file names where a command
// takes files.
TEST_F(Installed, BashCompletesEveryCommandAndOption)
{
    testing_support::WriteFile(FHome.File("Demo.pas"), "unit Demo;\n");
    const auto complete = [&](const std::string& words) {
        const std::string script = "source " + Quote(Path("share/bash-completion/completions/tembra")) +
            " && fn=$(complete -p tembra | sed 's/.* -F \\([^ ]*\\) .*/\\1/')" +
            " && COMP_WORDS=(tembra " + words + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1))" +
            " && { $fn; printf '%s\\n' \"${COMPREPLY[@]}\"; }";
        const TRun r = Shell("cd " + Quote(FHome.Path()) + " && PATH=" + Quote(Path("bin")) + ":$PATH bash --norc -c " +
                             Quote(script));
        EXPECT_EQ(r.Status, 0) << words << ": " << r.Err;
        return "\n" + r.Out;
    };
    const auto offers = [](const std::string& reply, const std::string& word) {
        return reply.find("\n" + word + "\n") != std::string::npos;
    };

    std::vector<std::string> commands = {""};
    for (size_t i = 0; i < commands.size(); ++i) {
        const std::string command = commands[i];
        const dist_test::THelpNames names = dist_test::ReadHelp(Program("tembra", command + " --help").Out);
        const std::string options = complete(command + " -");
        for (const std::string& option : names.Options)
            EXPECT_TRUE(offers(options, option)) << "tembra" << command << " " << option << ":" << options;
        const std::string subs = complete(command + " ''");
        for (const std::string& sub : names.Commands) {
            EXPECT_TRUE(offers(subs, sub)) << "tembra" << command << " " << sub << ":" << subs;
            if (sub != "help")
                commands.push_back(command + " " + sub);
        }
    }
    EXPECT_TRUE(offers(complete("tags De"), "Demo.pas"));
    EXPECT_TRUE(offers(complete("ctags -R -f out -- De"), "Demo.pas"));
    EXPECT_TRUE(offers(complete("help ''"), "ctags"));
    EXPECT_TRUE(offers(complete("ctags --output-format ''"), "etags"));
}

// What each shell offers where a verb takes a value: the words an option takes, files
// of the extensions the verb reads (and folders to go into), folders, the settings'
// names, the verbs below those named. The same cases for bash and zsh.
struct TOffer {
    std::string Typed;                  // the line after "tembra ", up to the cursor
    std::vector<std::string> Offered;   // the last part of a path for a file
    std::vector<std::string> NotOffered;
};

const std::vector<TOffer>& Offers()
{
    static const std::vector<TOffer> offers = {
        {"templates import --format ", {"dci", "vscode", "tembra"}, {"1", "2", "sql"}},
        {"templates import --format=", {"dci", "vscode", "tembra"}, {}},
        {"templates init --format ", {"sql", "dci", "vscode", "tembra"}, {}},
        {"templates export --format=v", {"vscode"}, {"dci"}},
        {"ctags --format ", {"1", "2"}, {"dci"}},
        {"ctags --output-format=", {"u-ctags", "e-ctags", "etags", "json"}, {}},
        {"ctags --sort ", {"yes", "no", "foldcase"}, {}},
        {"ctags --recurse=", {"yes", "no"}, {}},
        {"templates import data/", {"templates.tembra", "snippets.json", "old.DCI"}, {"notes.txt"}},
        {"templates import ", {"data", "-"}, {"Demo.pas", "notes.txt"}},
        {"templates init --from data/", {"seed.sql", "templates.tembra"}, {"notes.txt"}},
        {"templates export -o data/", {"snippets.json"}, {"notes.txt"}},
        {"templates list ", {"data"}, {"Demo.pas"}},
        {"lsp --templates ", {"data"}, {"Demo.pas"}},
        {"tags ", {"Demo.pas", "data"}, {"notes.txt"}},
        {"ctags -R ", {"Demo.pas", "Main.lpr", "data"}, {"notes.txt"}},
        {"ctags -f ", {"notes.txt", "-"}, {}},
        {"settings set ", {"ShortCut1", "ShortCut4", "Author", "AuthorTAG", "Color1", "Color5"}, {"set"}},
        {"settings unset Auth", {"Author", "AuthorTAG"}, {"Color1"}},
        {"help ", {"templates", "ctags", "settings"}, {"import"}},
        {"help templates ", {"init", "list", "import", "export"}, {"tags"}},
        {"help settings ", {"set", "unset"}, {"init"}},
        {"templates ", {"init", "list", "import", "export"}, {"tags"}},
        {"templates import -", {"--format", "--replace", "--keep", "--rename"}, {"--update"}},
        {"templates init -", {"-p", "--parents", "--from"}, {}},
    };
    return offers;
}

// The home the completion cases run in: units, template files and others.
void MakeCompletionHome(const testing_support::TempDir& home)
{
    fs::create_directories(home.File("data"));
    for (const char* file : {"Demo.pas", "Main.lpr", "notes.txt", "data/templates.tembra", "data/snippets.json",
             "data/old.DCI", "data/seed.sql", "data/notes.txt"})
        testing_support::WriteFile(home.File(file), "");
}

std::set<std::string> LastParts(const std::string& lines)
{
    std::set<std::string> parts;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        while (line.size() > 1 && line.back() == '/')
            line.pop_back();
        parts.insert(line.substr(line.find_last_of('/') == std::string::npos || line == "-" ? 0 : line.find_last_of('/') + 1));
    }
    return parts;
}

void ExpectOffers(const TOffer& offer, const std::set<std::string>& got, const char* shell)
{
    for (const std::string& word : offer.Offered)
        EXPECT_TRUE(got.count(word)) << shell << ": tembra " << offer.Typed << " offers " << word;
    for (const std::string& word : offer.NotOffered)
        EXPECT_FALSE(got.count(word)) << shell << ": tembra " << offer.Typed << " does not offer " << word;
}

TEST_F(Installed, BashOffersTheValuesEachVerbTakes)
{
    MakeCompletionHome(FHome);
    for (const TOffer& offer : Offers()) {
        // The words as bash splits them: at blanks, and around the "=" of an option.
        std::string words;
        std::istringstream typed(offer.Typed);
        std::vector<std::string> parts;
        for (std::string w; typed >> w;)
            parts.push_back(w);
        if (offer.Typed.back() == ' ')
            parts.push_back("");
        for (const std::string& part : parts) {
            const size_t eq = part.find('=');
            words += " " + (eq != std::string::npos && part.rfind("--", 0) == 0
                                ? Quote(part.substr(0, eq)) + " = " + Quote(part.substr(eq + 1))
                                : Quote(part));
        }
        const std::string script = "source " + Quote(Path("share/bash-completion/completions/tembra")) +
            " && COMP_WORDS=(tembra" + words + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1))" +
            " && { _tembra; printf '%s\\n' \"${COMPREPLY[@]}\"; }";
        const TRun r = Shell("cd " + Quote(FHome.Path()) + " && PATH=" + Quote(Path("bin")) + ":$PATH bash --norc -c " +
                             Quote(script));
        EXPECT_EQ(r.Status, 0) << offer.Typed << ": " << r.Err;
        ExpectOffers(offer, LastParts(r.Out), "bash");
    }
}

TEST_F(Installed, ZshOffersTheValuesEachVerbTakes)
{
    if (Shell("zsh -fc 'zmodload zsh/zpty'").Status != 0)
        GTEST_SKIP() << "zsh with its zpty module is not installed (tools/install-deps installs zsh)";
    MakeCompletionHome(FHome);
    std::string lines;
    for (const TOffer& offer : Offers())
        lines += " " + Quote("tembra " + offer.Typed);
    const TRun r = Shell("cd " + Quote(FHome.Path()) + " && PATH=" + Quote(Path("bin")) + ":$PATH timeout 120 zsh -f " +
                         Quote(testing_support::SourcePath("tests/dist/fixtures/ZshCompletions.zsh")) + " " +
                         Quote(Path("share/zsh/vendor-completions")) + lines);
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    // Each line's matches follow it.
    std::map<std::string, std::string> hits;
    std::string current;
    std::istringstream out(r.Out);
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("LINE:", 0) == 0)
            current = line.substr(5);
        else if (line.rfind("HIT:", 0) == 0)
            hits[current] += line.substr(4) + "\n";
    }
    for (const TOffer& offer : Offers())
        ExpectOffers(offer, LastParts(hits["tembra " + offer.Typed]), "zsh");
}

} // namespace
