// Each unit of golden/ through the built `tembra`, its output compared byte for byte
// with the files beside it. When a rule changes on purpose, tools/regen-golden (or
// `make golden`) writes them again and the diff shows what moved.
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::Quote;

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
            // In the golden directory, as the regenerating command runs it.
            const testing_support::TRun got = testing_support::Shell("cd " + Quote(GoldenDir) + " && " +
                Quote(testing_support::BinDir() + "/tembra") + " " + o.command + " " + Quote(unit));
            EXPECT_EQ(got.Status, 0) << unit << ": " << got.Err;
            EXPECT_EQ(got.Err, "") << unit;
            EXPECT_EQ(got.Out, testing_support::ReadFile(expectedPath)) << "tembra " << o.command << " " << unit;
        }
    }
}

} // namespace
