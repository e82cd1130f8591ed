#include "addin/templates/GetSSVer.h"

#include "platform/Exceptions.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace addin;
using testing_support::TempDir;
using testing_support::WriteFile;

struct VersionCase {
    const char* line;
    int expected;
};

TEST(VersionFromLine, Table)
{
    const VersionCase cases[] = {
        {"Version 12", 13},
        {"Version12", 3}, // exactly one character after the word goes, here the 1
        {"*****************  Version 7  *****************", 8},
        {"* Version 7 *", 8},
        {"Version **41**", 42},
        {"Version\t5\r", 6},
        {"Version -3", -2},
        {"Version -1", 0},
        {"Version +4", 5},
        {"Version --3", 0}, // one sign only
        {"Version +-3", 0},
        {"Version -+3", 0},
        {"Version - 3", 0},
        {"Version 0", 1},
        {"Version", 0},
        {"Version ", 0},
        {"Version abc", 0},
        {"Version 1.2", 0},
        {"Version 12 by JD", 0},
        {"Version 0x10", 0},
        {"version 12", 0}, // the word is case-sensitive
        {"no word here 12", 0},
        {"", 0},
        {"VersionVersion 9", 0}, // the first occurrence decides: "ersion 9" is no number
        {"x Version 9 Version 3", 0},
        {"Version 2147483646", 2147483647},
        {"Version 2147483647", 0}, // no next version fits
        {"Version 99999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionFromLine(c.line), c.expected) << '"' << c.line << '"';
}

struct FileCase {
    const char* name;
    const char* bytes;
    int expected;
};

TEST(GetSSVersion, FirstLineWithANumberDecides)
{
    const FileCase cases[] = {
        {"none", "unit A;\r\ninterface\r\nend.\r\n", 0},
        {"empty", "", 0},
        {"history",
            "{ $History:: A.pas $\r\n"
            "*\r\n"
            "* *****************  Version 7  *****************\r\n"
            "* User: JD  Date: 1.02.98\r\n"
            "* *****************  Version 6  *****************\r\n",
            8},
        {"number later", "// Version control below\r\n* Version 3\r\n* Version 9\r\n", 4},
        {"negative goes on", "Version -5\r\nVersion 2\r\n", 3},
        {"two signs are no number", "* Version --3\r\n* Version 6\r\n", 7},
        {"last line read when none is positive", "Version 5x\r\nVersion -5\r\n", -4},
        {"last line without a version", "Version -5\r\nend.\r\n", 0},
        {"LF line ends", "unit A;\nVersion 1\nVersion 2\n", 2},
        {"Ctrl-Z ends the file", "unit A;\r\n\x1a" "Version 4\r\n", 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".pas");
        WriteFile(path, c.bytes);
        EXPECT_EQ(GetSSVersion(path), c.expected) << c.name;
    }
}

TEST(GetSSVersion, LinesHeldInMemoryFollowTheSameRule)
{
    const struct {
        std::vector<std::string> lines;
        int expected;
        size_t read; // lines handed over before the search ends
    } cases[] = {
        {{}, 0, 0},
        {{"unit A;", "end."}, 0, 2},
        {{"// Version control below", "* Version 3", "* Version 9"}, 4, 2},
        {{"Version 5x", "Version -5"}, -4, 2},
        {{"Version -5", "end."}, 0, 2},
    };
    for (const auto& c : cases) {
        size_t next = 0;
        const int version = GetSSVersionOfLines([&](std::string_view& line) {
            if (next == c.lines.size())
                return false;
            line = c.lines[next++];
            return true;
        });
        EXPECT_EQ(version, c.expected) << testing::PrintToString(c.lines);
        EXPECT_EQ(next, c.read) << testing::PrintToString(c.lines);
    }
    EXPECT_EQ(VersionStamp(8, "JD"), "V8JD ");
    EXPECT_EQ(VersionStamp(0, ""), "V0 ");
}

TEST(GetSSVersion, AFileThatCannotBeOpenedRaises)
{
    TempDir dir;
    try {
        GetSSVersion(dir.File("Never saved.pas"));
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "File not found");
    }
    EXPECT_THROW(GetSSVersion(dir.Path()), platform::EInOutError);
}

} // namespace
