// Each unit of golden/ through the built `tembra`, its output compared byte for byte
// with the files beside it. When a rule changes on purpose, tools/regen-golden (or
// `make golden`) writes them again and the diff shows what moved.
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string GoldenDir = testing_support::SourcePath("tests/addin/analysis/golden");

std::vector<std::string> Units()
{
    std::vector<std::string> units;
    for (const auto& entry : std::filesystem::directory_iterator(GoldenDir)) {
        if (entry.path().extension() == ".pas")
            units.push_back(entry.path().filename().string());
    }
    std::sort(units.begin(), units.end());
    return units;
}

struct Output {
    int status;
    std::string out;
};

// Runs "tembra ARGS" in the golden directory, as the regenerating command does.
Output RunTembra(const std::string& args)
{
    const std::string command =
        "cd '" + GoldenDir + "' && '" + testing_support::BinDir() + "/tembra' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Golden, EveryUnitGivesTheTagsAndTheCtagsOutputBesideIt)
{
    const std::vector<std::string> units = Units();
    ASSERT_FALSE(units.empty()) << GoldenDir;
    const struct {
        const char* command; // before the unit's name
        const char* suffix;  // of the expected output
    } outputs[] = {
        {"tags", ".tags"},
        {"ctags -f -", ".ctags"},
    };
    for (const std::string& unit : units) {
        for (const auto& o : outputs) {
            const std::string expectedPath = GoldenDir + "/" + unit + o.suffix;
            ASSERT_TRUE(std::filesystem::exists(expectedPath)) << expectedPath << ": run tools/regen-golden";
            const Output got = RunTembra(std::string(o.command) + " '" + unit + "'");
            EXPECT_EQ(got.status, 0) << unit << ": " << got.out;
            EXPECT_EQ(got.out, testing_support::ReadFile(expectedPath)) << "tembra " << o.command << " " << unit;
        }
    }
}

} // namespace
