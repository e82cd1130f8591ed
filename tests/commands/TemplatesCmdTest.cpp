#include "cli/Commands.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using testing_support::TempDir;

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
    EXPECT_EQ(list.err, "tembra templates list: unable to open database file\n");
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
    };
    for (const auto& c : cases) {
        const Result r = Templates(c.Args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.Err);
    }
}

} // namespace
