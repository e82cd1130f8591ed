// The completion's table of values, held to the tree tembra parses: it knows every
// option's value and every argument there is, nothing that is not there, and each word
// it offers is one the verb takes (and a word beside them one it refuses).
#include "cli/Completion.h"

#include "addin/templates/TemplateTable.h"
#include "cli/Commands.h"
#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <CLI/CLI.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace {

using cli::TValueHint;
using testing_support::TempDir;

struct TRun {
    int Status;
    std::string Err;
};

TRun Tembra(const CommandArgs& args)
{
    std::ostringstream out, err;
    // The language server reads standard input: here it finds its end at once.
    const int input = ::dup(0);
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(none, 0);
    ::close(none);
    const int status = RunTembra(args, out, err);
    ::dup2(input, 0);
    ::close(input);
    return { status, err.str() };
}

// Each verb path of the tree with the names the hint table knows its options and
// arguments by; only those that take a value.
std::map<std::pair<std::string, std::string>, CLI::Option*> Valued(CLI::App& app, const std::string& path = "")
{
    std::map<std::pair<std::string, std::string>, CLI::Option*> valued;
    for (CLI::Option* option : app.get_options()) {
        if (option->get_items_expected_max() == 0)
            continue; // a flag
        const std::string name = !option->get_lnames().empty() ? "--" + option->get_lnames().front()
            : !option->get_snames().empty()                   ? "-" + option->get_snames().front()
                                                                : option->get_name(true);
        valued[{ path, name }] = option;
    }
    for (CLI::App* verb : app.get_subcommands([](CLI::App*) { return true; }))
        for (const auto& entry : Valued(*verb, path.empty() ? verb->get_name() : path + " " + verb->get_name()))
            valued.insert(entry);
    return valued;
}

TEST(Completion, TheHintTableKnowsExactlyTheValuesAndArgumentsOfTheTree)
{
    std::ostringstream out, err;
    cli::TContext ctx { out, err };
    CLI::App app(cli::TembraDescription, "tembra");
    cli::AddTembraVerbs(app, ctx);
    const auto valued = Valued(app);
    std::set<std::pair<std::string, std::string>> hinted;
    for (const auto& name : cli::HintedNames())
        hinted.insert(name);
    for (const auto& [name, option] : valued)
        EXPECT_TRUE(hinted.count(name)) << "tembra " << name.first << " " << name.second << " has no hint";
    for (const auto& name : hinted)
        EXPECT_TRUE(valued.count(name)) << "the hint for tembra " << name.first << " " << name.second
                                        << " names nothing tembra parses";
    EXPECT_GT(valued.size(), 30u);
    // The scripts are written from the same tree; a valued option without a hint would
    // stop them.
    EXPECT_NE(cli::BashCompletion(app).find("'templates import --format') _tembra_words \"$3\" dci vscode tembra ;;"),
        std::string::npos);
    EXPECT_NE(cli::ZshCompletion(app).find("'--format=[FILE'\\''s format when its name does not tell: "
                                           "dci|vscode|tembra]:format:(dci vscode tembra)'"),
        std::string::npos);
}

// A place where each verb can run: a unit, a table, a file of each template format.
class CompletionWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::WriteFile(FDir.File("Demo.pas"),
            testing_support::ReadFile(testing_support::SourcePath("data/samples/Demo.pas")));
        ASSERT_EQ(Tembra({ "templates", "init", FDir.File("table") }).Status, 0);
        for (const char* format : { "dci", "vscode", "tembra" })
            ASSERT_EQ(Tembra({ "templates", "export", "--format", format, "-o", File(format), FDir.File("table") }).Status, 0);
        testing_support::WriteFile(File("sql"), std::string(addin::TemplateTableSchema) + "\nINSERT INTO Tembra VALUES (1, 'a', 'b');\n");
    }

    std::string File(const std::string& format) const { return FDir.File("templates." + format); }
    std::string NewDir() { return FDir.File("new" + std::to_string(++FDirs)); }

    // A command line that gives option (or argument) of path the value word, with what
    // else it needs to run.
    CommandArgs Using(const std::string& path, const std::string& option, const std::string& word)
    {
        if (path == "ctags")
            return { "ctags", option + "=" + word, "-f", FDir.File("tags"), FDir.File("Demo.pas") };
        if (path == "templates export")
            return { "templates", "export", option + "=" + word, "-o", FDir.File("out"), FDir.File("table") };
        if (path == "templates import") {
            const std::string dir = NewDir();
            Tembra({ "templates", "init", "--from", File("sql"), dir });
            return { "templates", "import", option + "=" + word, File(word), dir };
        }
        if (path == "templates init")
            return { "templates", "init", option + "=" + word, "--from", File(word), NewDir() };
        if (path == "lsp")
            return { "lsp", option + "=" + word };
        if (path == "settings set" || path == "settings unset") {
            const std::string value = word.rfind("ShortCut", 0) == 0 ? "Ctrl+A" : word.rfind("Color", 0) == 0 ? "00FFFFFF" : "x";
            return path == "settings set" ? CommandArgs { "settings", "set", word, value } : CommandArgs { "settings", "unset", word };
        }
        ADD_FAILURE() << "no command line for tembra " << path << " " << option;
        return {};
    }

    TempDir FDir;
    testing_support::StoreEnv FStore;
    int FDirs = 0;
};

TEST_F(CompletionWords, EachWordOfferedIsOneTheVerbTakesAndAWordBesideThemIsRefused)
{
    int words = 0;
    for (const auto& [path, name] : cli::HintedNames()) {
        const TValueHint& hint = cli::ValueHint(path, name);
        if (hint.Kind != TValueHint::Word)
            continue;
        for (const std::string& word : hint.Words) {
            const CommandArgs args = Using(path, name, word);
            const TRun r = Tembra(args);
            // The server, its input ended before the client said exit, ends with 1 as the
            // protocol asks; any other verb that takes the word succeeds.
            EXPECT_EQ(r.Status, path == "lsp" ? 1 : 0) << "tembra " << path << " " << name << " " << word << ": " << r.Err;
            ++words;
        }
        const TRun beside = Tembra(Using(path, name, hint.Words.front() + "x"));
        EXPECT_EQ(beside.Status, 2) << "tembra " << path << " " << name << " " << hint.Words.front() << "x";
    }
    EXPECT_GT(words, 40);
}

// The files offered are those the verb takes by their names: each extension tells the
// format without --format.
TEST_F(CompletionWords, EachExtensionOfferedTellsTheVerbTheFormat)
{
    for (const auto& [path, name] : cli::HintedNames()) {
        const TValueHint& hint = cli::ValueHint(path, name);
        if (hint.Kind != TValueHint::File || (path != "templates import" && path != "templates init"))
            continue;
        for (const std::string& extension : hint.Extensions) {
            SCOPED_TRACE(path + " " + name + " " + extension);
            // A file of that name holding what its format holds.
            std::string format = extension == ".dci" ? "dci" : extension == ".tembra" ? "tembra" : extension == ".sql" ? "sql" : "vscode";
            const std::string file = FDir.File("named" + extension);
            std::filesystem::copy_file(File(format), file, std::filesystem::copy_options::overwrite_existing);
            const std::string dir = NewDir();
            const TRun r = path == "templates init"
                ? Tembra({ "templates", "init", "--from", file, dir })
                : (Tembra({ "templates", "init", "--from", File("sql"), dir }), Tembra({ "templates", "import", file, dir }));
            EXPECT_EQ(r.Status, 0) << r.Err;
        }
    }
}

} // namespace
