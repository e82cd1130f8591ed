#include "tests/addin/core/CommandFixture.h"

#include <string>
#include <vector>

namespace {

using namespace addin;
using AExpertCheckTest = CommandTest;

struct CheckCase {
    const char* name;
    const char* path;
    bool open;
    bool result;
    std::vector<std::string> messages;
};

TEST_F(AExpertCheckTest, CheckCurrentFile)
{
    const std::string onDisk = Dir.File("OnDisk.pas");
    testing_support::WriteFile(onDisk, "unit OnDisk;\r\n");
    const CheckCase cases[] = {
        {"open unit", "/src/Unit1.pas", true, true, {}},
        {"upper-case extension", "/src/UNIT2.PAS", true, true, {}},
        {"open project", "/src/Project1.dpr", true, false, {"plain:Pascal source must have focus"}},
        {"dot in a directory", "/src/a.pas/Makefile", true, false, {"plain:Pascal source must have focus"}},
        {"no file at all", "", false, false, {"plain:Pascal source must have focus", "error:Can't open "}},
        {"unit neither open nor openable", "/nowhere/Unit3.pas", false, false, {"error:Can't open /nowhere/Unit3.pas"}},
        {"project neither open nor openable", "/nowhere/Project1.dpr", false, false,
            {"plain:Pascal source must have focus", "error:Can't open /nowhere/Project1.dpr"}},
        {"unit on disk, opened", onDisk.c_str(), false, true, {}},
    };
    for (const auto& c : cases) {
        if (c.open)
            Host->OpenDocument(c.path, "unit X;\r\n");
        else
            Host->SetCurrentFile(c.path);
        testing_support::ClearMessages();
        bool result = !c.result;
        Run([&] { result = Expert().CheckCurrentFile(); });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(testing_support::Messages(), c.messages) << c.name;
    }
    EXPECT_TRUE(ToolServices->IsFileOpen(onDisk));
}

} // namespace
