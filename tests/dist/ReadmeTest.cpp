// What the README says, held to what the programs do: the Edit menu the built add-in
// fills, and its shell examples of tembra run as they stand, from an installation.
#include "host/headless/HeadlessHost.h"
#include "host/kit/ExpertLoader.h"
#include "tests/support/Shell.h"
#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::Shell;
using testing_support::TRun;

namespace {

std::string Readme() { return testing_support::ReadFile(testing_support::SourcePath("README.md")); }

std::string Number(size_t n)
{
    static const char* const words[] = { "no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine" };
    return n < 10 ? words[n] : std::to_string(n);
}

std::string WithoutAccessKey(std::string caption)
{
    std::erase(caption, '&');
    return caption;
}

// The menu as the README describes it: how many commands and separators the add-in
// puts into the Edit menu, after the editor's Undo and Redo, and each command by the
// caption it shows.
TEST(Readme, NamesTheMenuTheAddInFills)
{
    testing_support::StoreEnv store;
    testing_support::TempDir exeDir;
    testing_support::SetExeDir(exeDir.Path());
    headless::Host host;
    kit::ExpertLoader loader(host.Services(), host.Menu());
    ASSERT_TRUE(loader.Load(testing_support::BinDir() + "/TEMBRA.so"));
    const auto& items = host.Menu().Find("EditMenu")->Children();
    ASSERT_GT(items.size(), 2u);
    EXPECT_EQ(items[0]->Name, "EditUndoItem");
    EXPECT_EQ(items[1]->Name, "EditRedoItem");

    const std::string readme = Readme();
    size_t commands = 0, separators = 0;
    for (size_t i = 2; i < items.size(); ++i) {
        if (items[i]->Caption == "-") {
            ++separators;
            continue;
        }
        ++commands;
        const std::string caption = WithoutAccessKey(items[i]->Caption);
        EXPECT_NE(readme.find("- **" + caption + "** "), std::string::npos) << caption << " in the README's list";
    }
    const std::string count = Number(commands) + " commands and " + Number(separators) + " separators";
    EXPECT_NE(readme.find(count), std::string::npos) << count;
    EXPECT_NE(readme.find("The Edit menu holds Undo and Redo, then Tembra's items"), std::string::npos);
}

// The README's blocks of shell examples that run tembra, each run as a user would:
// from an installation on the PATH, in a fresh home.
struct TExample {
    std::string Block;
    std::vector<std::string> Files; // paths it names that a machine has or has not
};

std::vector<TExample> TembraExamples(const std::string& readme)
{
    std::vector<TExample> examples;
    std::istringstream lines(readme);
    std::string line, block;
    bool inSh = false, tembraOnly = true;
    std::vector<std::string> files;
    while (std::getline(lines, line)) {
        if (!inSh && line == "```sh") {
            inSh = true;
            block.clear();
            files.clear();
            tembraOnly = true;
        } else if (inSh && line == "```") {
            inSh = false;
            if (tembraOnly && !block.empty())
                examples.push_back({ block, files });
        } else if (inSh) {
            const std::string command = line.substr(0, line.find('#'));
            if (command.find_first_not_of(' ') == std::string::npos)
                continue;
            tembraOnly = tembraOnly && command.rfind("tembra ", 0) == 0;
            std::istringstream words(command);
            for (std::string w; words >> w;)
                if (w.rfind("/usr/", 0) == 0)
                    files.push_back(w);
            block += line + "\n";
        }
    }
    return examples;
}

TEST(Readme, ItsTembraExamplesRunAsTheyStand)
{
    const std::vector<TExample> examples = TembraExamples(Readme());
    ASSERT_GE(examples.size(), 2u) << "the templates and the tags examples";
    for (const TExample& example : examples)
        for (const std::string& file : example.Files)
            if (!fs::exists(file))
                GTEST_SKIP() << "the README's example reads " << file
                             << ", which is not here (tools/install-deps installs lazarus-src-2.2)";

    testing_support::TempDir prefix, home;
    const TRun install = Shell(std::string(CMAKE_COMMAND) + " --install " + Quote(TEMBRA_BUILD_DIR) + " --prefix "
        + Quote(prefix.Path()));
    ASSERT_EQ(install.Status, 0) << install.Out << install.Err;
    // Units to tag.
    fs::create_directories(home.File("src"));
    for (const char* unit : { "Demo.pas", "Shapes.pas" })
        fs::copy_file(testing_support::SourcePath(std::string("data/samples/") + unit), home.File(std::string("src/") + unit));

    for (const TExample& example : examples) {
        SCOPED_TRACE(example.Block);
        const TRun r = Shell("cd " + Quote(home.Path()) + " && env HOME=" + Quote(home.Path()) + " XDG_CONFIG_HOME="
            + Quote(home.File(".config")) + " XDG_STATE_HOME=" + Quote(home.File(".local/state")) + " PATH="
            + Quote(prefix.File("bin")) + ":$PATH bash -e -c " + Quote(example.Block));
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    }
    // What they said they would make is there.
    for (const char* made : { "templates/Tembra.db", "copy/Tembra.db", "mine.code-snippets", "templates.tembra", "tags", "TAGS" })
        EXPECT_TRUE(fs::is_regular_file(home.File(made))) << made;
}

} // namespace
