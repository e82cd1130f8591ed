// The server's document model: code units, byte offsets and the line index kept
// through incremental edits; the snippet form of a template.
#include "lsp/Document.h"
#include "lsp/Templates.h"

#include <gtest/gtest.h>

#include <random>

using namespace lsp;

namespace {

const std::string Emoji = "\xF0\x9F\x98\x80"; // U+1F600: 4 bytes, a surrogate pair

TEST(Document, CodeUnitsAndBytes)
{
    struct Case {
        std::string line;
        size_t utf16;
    } cases[] = {
        {"", 0}, {"abc", 3}, {"Zähle", 5}, {Emoji, 2}, {"a" + Emoji + "é" + Emoji + "z", 7}, {"\xFF" "a", 2}, // a stray byte is one unit
        {"\xE2\x82", 2}, // a sequence cut short: each byte one unit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnitsOf(c.line, TEncoding::Utf16), c.utf16) << c.line;
        EXPECT_EQ(UnitsOf(c.line, TEncoding::Utf8), c.line.size()) << c.line;
        EXPECT_EQ(BytesFor(c.line, c.utf16, TEncoding::Utf16), c.line.size()) << c.line;
        EXPECT_EQ(BytesFor(c.line, c.utf16 + 5, TEncoding::Utf16), c.line.size()) << "past the end: " << c.line;
    }
    const std::string line = "a" + Emoji + "é" + Emoji + "z";
    const struct {
        size_t units, bytes;
    } steps[] = {{0, 0}, {1, 1}, {2, 1} /* inside the pair: before it */, {3, 5}, {4, 7}, {5, 7}, {6, 11}, {7, 12}};
    for (const auto& s : steps)
        EXPECT_EQ(BytesFor(line, s.units, TEncoding::Utf16), s.bytes) << s.units;
    EXPECT_EQ(BytesFor(line, 6, TEncoding::Utf8), 5u) << "a UTF-8 offset inside a character stays before it";
    EXPECT_TRUE(IsValidUtf8("Zähle" + Emoji));
    EXPECT_FALSE(IsValidUtf8("Gr\xFC\xDF" "e"));
}

TEST(Document, LinesEndAtCrLfCrAndLf)
{
    const TDocument d("file:///a.pas", 1, "one\r\ntwo\rthree\n\nfour");
    ASSERT_EQ(d.LineCount(), 5);
    const char* lines[] = {"one", "two", "three", "", "four"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d.Line(i), lines[i]);
    EXPECT_EQ(d.Line(5), "");
    EXPECT_EQ(TDocument("u", 1, "a\n").LineCount(), 2) << "a last line end opens an empty line";
    EXPECT_EQ(TDocument("u", 1, "").LineCount(), 1);
    EXPECT_EQ(d.LineEnd(), "\r\n");
    EXPECT_EQ(TDocument("u", 1, "a\nb\r\n").LineEnd(), "\n");
    EXPECT_EQ(TDocument("u", 1, "one line").LineEnd(), "\r\n");
    // Positions past a line's end or past the last line.
    EXPECT_EQ(d.Offset({1, 99}, TEncoding::Utf16), 8u);
    EXPECT_EQ(d.Offset({9, 0}, TEncoding::Utf16), d.Text().size());
    EXPECT_EQ(d.PositionOf(9, TEncoding::Utf16), (TPosition {2, 0}));
}

// Edits of every kind, also those that split or join a CR LF, keep the line index equal
// to that of the same text indexed afresh.
TEST(Document, IncrementalEditsKeepTheLineIndex)
{
    std::mt19937 random(7);
    const std::vector<std::string> pieces = {"", "x", "\r", "\n", "\r\n", "é", Emoji, "ab\ncd", "\r\r\n\n", "end;\r\n"};
    TDocument d("u", 1, "unit A;\r\ninterface\r\n\r\nprocedure P;\nbegin\rend;\n");
    std::string text = d.Text();
    for (int step = 0; step < 3000; ++step) {
        const TDocument fresh("u", 1, text);
        ASSERT_EQ(d.LineCount(), fresh.LineCount()) << "step " << step;
        const int line1 = static_cast<int>(random() % static_cast<unsigned>(d.LineCount() + 1));
        const int line2 = std::min(d.LineCount(), line1 + static_cast<int>(random() % 3));
        const TPosition start {line1, static_cast<int>(random() % 6)};
        TPosition end {line2, static_cast<int>(random() % 6)};
        if (end.Line == start.Line && end.Character < start.Character)
            end.Character = start.Character;
        const std::string& piece = pieces[random() % pieces.size()];
        const size_t s = fresh.Offset(start, TEncoding::Utf16), e = fresh.Offset(end, TEncoding::Utf16);
        text.replace(s, e - s, piece);
        d.Replace({start, end}, piece, TEncoding::Utf16);
        ASSERT_EQ(d.Text(), text) << "step " << step;
        const TDocument after("u", 1, text);
        ASSERT_EQ(d.LineCount(), after.LineCount()) << "step " << step;
        for (int i = 0; i < d.LineCount(); ++i) {
            ASSERT_EQ(d.LineStart(i), after.LineStart(i)) << "step " << step << " line " << i;
            ASSERT_EQ(d.Line(i), after.Line(i)) << "step " << step << " line " << i;
        }
    }
}

TEST(Templates, SnippetText)
{
    const struct {
        std::string text, snippet, plain;
    } cases[] = {
        {"begin\r\n  ~\r\nend;", "begin\n  $0\nend;", "begin\n  \nend;"},
        {"~a~b~", "$0ab", "ab"}, // the first marker places the cursor, the others go
        {"X := $FF;", "X := \\$FF;", "X := $FF;"},
        {"{$IFDEF DEBUG}~{$ENDIF}", "{\\$IFDEF DEBUG\\}$0{\\$ENDIF\\}", "{$IFDEF DEBUG}{$ENDIF}"},
        {"a\\b #$0D", "a\\\\b #\\$0D", "a\\b #$0D"},
        {"\t~\r\n", "\t$0\n", "\t\n"},
        {"x\ry", "x\n", "x\n"},     // the character after a CR is skipped, whatever it is
        {"caf\xE9", "café", "café"}, // Windows-1252 text becomes UTF-8
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnippetText(c.text), c.snippet) << c.text;
        EXPECT_EQ(PlainText(c.text), c.plain) << c.text;
    }
}

} // namespace
