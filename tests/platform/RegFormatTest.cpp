#include "platform/RegFormat.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace platform;

namespace {

// The values of one key of a parse, as "name=data" lines, for comparing.
std::string ValuesOf(const TRegText& text, const std::string& path)
{
    const auto it = text.Keys.find(FoldPath(path));
    if (it == text.Keys.end())
        return "no key";
    std::string out;
    for (const TRegValue& v : it->second.Values)
        out += v.Name + "=" + v.Data + ";";
    return out;
}

TEST(RegFormat, TheIntegerCodec)
{
    EXPECT_EQ(DwordBytes(0xFFFFFFFEu), std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(DwordBytes(0x00FF8000u), std::string("\x00\x80\xFF\x00", 4));
    EXPECT_EQ(DwordOf({"n", REG_DWORD, std::string("\x01\x02\x03\x04", 4)}), 0x04030201u);
    EXPECT_EQ(DwordOf({"n", REG_DWORD, "\x01\x02\x03"}), std::nullopt);
    EXPECT_EQ(DwordOf({"n", REG_BINARY, std::string("\x01\x02\x03\x04", 4)}), std::nullopt);
    const TRegText text = ParseRegText("REGEDIT4\n[HKEY_USERS\\S]\n\"N\"=dword:fffffffe\n");
    EXPECT_EQ(text.Keys.at(FoldPath("HKEY_USERS\\S")).Values.at(0).Data, DwordBytes(0xFFFFFFFEu));
}

// A text that does not begin with the REGEDIT4 line is no store: nothing is read, and
// the line where the header belonged is the bad one.
TEST(RegFormat, ATextThatIsNoStoreGivesNothing)
{
    std::mt19937 rng(11);
    std::string noise;
    for (int i = 0; i < 4096; ++i)
        noise += static_cast<char>(rng() % 256);
    const struct {
        std::string Text;
        int Line;
    } cases[] = {
        {"garbage", 1},
        {"REGEDIT5\n[HKEY_USERS\\S]\n\"A\"=\"x\"\n", 1},
        {"\n; a comment\n\nWindows Registry Editor Version 5.00\n[HKEY_USERS\\S]\n", 4},
        {std::string("\0\xFF\xFE garbage [[[ \"\"\"=", 18), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TRegText text = ParseRegText(c.Text);
        EXPECT_TRUE(text.NoStore);
        EXPECT_EQ(text.FirstBadLine, c.Line);
        EXPECT_TRUE(text.Keys.empty());
    }
    const TRegText text = ParseRegText(noise);
    EXPECT_TRUE(text.NoStore);
    EXPECT_TRUE(text.Keys.empty());
    // An empty text, or one of blank and comment lines only, is an empty store.
    for (const char* empty : {"", "\n\r\n", "; nothing yet\n", "\x1A"}) {
        const TRegText t = ParseRegText(empty);
        EXPECT_TRUE(t.Clean() && !t.NoStore && t.Keys.empty()) << empty;
    }
}

// A value line that cannot be read costs that value only: the values before and after
// it are read, and its line number is reported.
TEST(RegFormat, ABadValueLineIsLeftOutAlone)
{
    const std::string bad[] = {
        "\"Color1\"=dword:-1",
        "\"Color1\"=dword:123456789",
        "\"Color1\"=dword:12x4",
        "\"Color1\"=dword:",
        "\"Color1\"=hex:zz",
        "\"Color1\"=hex:4",
        "\"Color1\"=hex:41,",
        "\"Color1\"=hex(zz):41",
        "\"Color1\"=hex(123456789):41",
        "\"Color1\"=hex(1):41;42",
        "\"Color1\"=\"unterminated",
        "\"Color1\"=\"ends in escape\\\"",
        "\"Color1\"=\"x\" trailing",
        "\"Color1\"",
        "\"Color1\"=-",
        "\"Color1\"=42",
        "\"Color1=\"x\"",
        "plain words",
        "\x1A", // a Ctrl-Z with more lines after it ends nothing
    };
    for (const std::string& line : bad) {
        SCOPED_TRACE(line);
        const TRegText text = ParseRegText("REGEDIT4\r\n[HKEY_USERS\\S]\r\n\"A\"=\"kept\"\r\n" + line
                                           + "\r\n\"Z\"=\"kept too\"\r\n");
        EXPECT_FALSE(text.NoStore);
        EXPECT_EQ(text.FirstBadLine, 4);
        EXPECT_EQ(text.BadLines, 1);
        EXPECT_EQ(ValuesOf(text, "HKEY_USERS\\S"), "A=kept;Z=kept too;");
    }
}

// What belongs to a line that cannot be read goes with it: the further lines of a hex
// value, the values below a key line. Only the first bad line's number is kept, with
// the count of the lines left out.
TEST(RegFormat, WhatDependsOnABadLineIsLeftOutWithIt)
{
    const struct {
        std::string Lines;
        int First, Count;
    } cases[] = {
        {"\"Blob\"=hex:41,\\\n  zz,42\n", 3, 2},
        {"\"Blob\"=hex:zz,\\\n  41,\\\n  42\n", 3, 3},
        {"[HKEY_NOWHERE\\Software]\n\"Lost\"=\"x\"\n", 3, 2},
        {"[HKEY_USERS\\Unterminated\n\"Lost\"=\"x\"\n", 3, 2},
        {"[HKEY_USERS\\\\Empty]\n\"Lost\"=\"x\"\n", 3, 2},
        {"[-HKEY_USERS\\Deleted]\n\"Lost\"=\"x\"\n", 3, 2},
        {"[HKEY_USERS\\S\x01]\n\"Lost\"=\"x\"\n", 3, 2},
        {"[HKEY_USERS\\Good]\n\"Bad\"=dword:x\n\"B\"=\"b\"\n[HKEY_NOWHERE]\n\"C\"=\"c\"\n", 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines);
        const TRegText text = ParseRegText("REGEDIT4\n[HKEY_USERS\\S]\n" + c.Lines + "[HKEY_USERS\\T]\n\"After\"=\"read\"\n");
        EXPECT_EQ(text.FirstBadLine, c.First);
        EXPECT_EQ(text.BadLines, c.Count);
        EXPECT_EQ(ValuesOf(text, "HKEY_USERS\\T"), "After=read;");
        for (const auto& [folded, key] : text.Keys)
            for (const TRegValue& v : key.Values)
                EXPECT_TRUE(v.Name != "Lost" && v.Name != "Blob" && v.Name != "C") << v.Name;
    }
    // The text ends where a hex value should go on.
    const TRegText cut = ParseRegText("REGEDIT4\n[HKEY_USERS\\S]\n\"A\"=\"a\"\n\"Blob\"=hex:41,\\\n");
    EXPECT_EQ(cut.FirstBadLine, 4);
    EXPECT_EQ(cut.BadLines, 1);
    EXPECT_EQ(ValuesOf(cut, "HKEY_USERS\\S"), "A=a;");
    // A value before any key belongs to none.
    const TRegText early = ParseRegText("REGEDIT4\n\"Author\"=\"x\"\n[HKEY_USERS\\S]\n\"A\"=\"a\"\n");
    EXPECT_EQ(early.FirstBadLine, 2);
    EXPECT_EQ(ValuesOf(early, "HKEY_USERS\\S"), "A=a;");
}

// DOS tools end a text file with Ctrl-Z; with only line ends or blanks after it, it ends
// the text.
TEST(RegFormat, ATrailingCtrlZEndsTheText)
{
    const std::string body = "REGEDIT4\r\n\r\n[HKEY_USERS\\S]\r\n\"Color1\"=dword:000000ff";
    for (const std::string& tail : {std::string("\x1A"), std::string("\r\n\x1A"), std::string("\r\n\x1A\r\n"),
                                    std::string("\r\n\x1A\x1A"), std::string("\r\n\x1A \t")}) {
        const TRegText text = ParseRegText(body + tail);
        EXPECT_TRUE(text.Clean()) << text.FirstBadLine;
        EXPECT_EQ(ValuesOf(text, "HKEY_USERS\\S"), "Color1=" + DwordBytes(0xFF) + ";");
    }
    // A text value may end in the byte itself: its closing quote comes after it.
    TRegKeys keys;
    AddKey(keys, {"HKEY_USERS", "S"});
    keys[FoldPath("HKEY_USERS\\S")].Values.push_back({"Odd", REG_SZ, "ends in \x1A"});
    const TRegText back = ParseRegText(FormatRegText(keys));
    EXPECT_TRUE(back.Clean());
    EXPECT_EQ(ValuesOf(back, "HKEY_USERS\\S"), "Odd=ends in \x1A;");
}

TEST(RegFormat, WhatIsFormattedReadsBackTheSame)
{
    TRegKeys keys;
    AddKey(keys, {"HKEY_USERS", ".Default", "Software"});
    AddKey(keys, {"HKEY_CURRENT_USER", "Other"});
    auto& values = keys[FoldPath("HKEY_USERS\\.Default\\Software")].Values;
    values = {{"Text", REG_SZ, "quote \" backslash \\ end \\"},
              {"Lines", REG_SZ, std::string("a\r\nb\0c", 6)},
              {"", REG_SZ, "default"},
              {"N", REG_DWORD, DwordBytes(0x80000000u)},
              {"Blob", REG_BINARY, std::string("\x00\xFF", 2)},
              {"Wide", REG_EXPAND_SZ, "%PATH%"},
              {"Odd", 0x42, "xyz"}};
    const std::string text = FormatRegText(keys);
    EXPECT_EQ(text, "REGEDIT4\n\n[HKEY_CURRENT_USER]\n\n[HKEY_CURRENT_USER\\Other]\n\n[HKEY_USERS]\n\n"
                    "[HKEY_USERS\\.Default]\n\n[HKEY_USERS\\.Default\\Software]\n"
                    "\"Text\"=\"quote \\\" backslash \\\\ end \\\\\"\n"
                    "\"Lines\"=hex(1):61,0d,0a,62,00,63,00\n"
                    "@=\"default\"\n"
                    "\"N\"=dword:80000000\n"
                    "\"Blob\"=hex:00,ff\n"
                    "\"Wide\"=hex(2):25,50,41,54,48,25,00\n"
                    "\"Odd\"=hex(42):78,79,7a\n\n");
    const TRegText back = ParseRegText(text);
    EXPECT_TRUE(back.Clean());
    EXPECT_EQ(FormatRegText(back.Keys), text);
}

} // namespace
