// The highlighter's tokens: what each piece of a unit is taken for, declarations and a
// routine head's parameters among the names, every branch of a conditional read, the
// protocol's relative encoding in UTF-16 units, a range's lines, and a layer laid over
// the lexer's tokens.
#include "lsp/SemanticTokens.h"
#include "lsp/Snapshot.h"
#include "tests/lsp/ServerFixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace lsp;

namespace {

const std::string Unit = "unit Colours;\n"                                               // 0
                         "interface\n"                                                   // 1
                         "const Max = $FF; { the most }\n"                              // 2
                         "type\n"                                                        // 3
                         "  TShade = (shDark, shLight);\n"                              // 4
                         "  TPaint = class(TObject)\n"                                  // 5
                         "  private\n"                                                   // 6
                         "    FName: string;\n"                                          // 7
                         "  public\n"                                                    // 8
                         "    class function Mix(const A, B: TShade; var C: Integer): Boolean; virtual;\n" // 9
                         "    property Name: string read FName;\n"                      // 10
                         "  end;\n"                                                      // 11
                         "implementation\n"                                              // 12
                         "{$IFDEF OLD}\n"                                                // 13
                         "procedure Old;\n"                                              // 14
                         "{$ELSE}\n"                                                     // 15
                         "procedure New; // the one\n"                                  // 16
                         "{$ENDIF}\n"                                                    // 17
                         "begin\n"                                                       // 18
                         "  Private := 'it''s' + #13#10; (* two\n"                      // 19
                         "  lines *)\n"                                                  // 20
                         "end;\n"                                                        // 21
                         "end.\n";                                                       // 22

// "line:column text type[+modifiers]" of each token on the lines asked.
std::vector<std::string> Shown(const TSnapshot& snapshot, int first, int last)
{
    std::vector<std::string> out;
    for (const TSemanticToken& t : SemanticTokensOf(snapshot)->Tokens) {
        if (t.Line < first || t.Line > last)
            continue;
        // Column and Length index straight into the line's bytes, so the text shown is exactly
        // what the token covers. A token that starts or ends one place off shows up as a wrong
        // word, not just as a wrong number.
        std::string s = std::to_string(t.Line) + ":" + std::to_string(t.Column) + " "
            + std::string(snapshot.Document().Line(t.Line).substr(t.Column, t.Length)) + " " + TokenTypeNames()[t.Type];
        // Bit m of Modifiers belongs to the m-th name, so suffixes come out in the order of
        // TokenModifierNames() whatever order they were set in. Max shows "+declaration+readonly"
        // because declaration has the lower bit.
        for (size_t m = 0; m < TokenModifierNames().size(); ++m)
            if (t.Modifiers & (1u << m))
                s += "+" + TokenModifierNames()[m];
        out.push_back(s);
    }
    return out;
}

TEST(SemanticTokens, EachPieceOfTheUnitAsTheLexerAndTheScannerTellIt)
{
    const TSnapshot snapshot("file:///Colours.pas", 1, Unit);
    // The lists are compared whole, so what is absent is tested too: semicolons, commas and
    // brackets have no token, while "=" is an operator.
    EXPECT_EQ(Shown(snapshot, 0, 4), (std::vector<std::string> {
        "0:0 unit keyword", "0:5 Colours namespace+declaration",
        "1:0 interface keyword",
        "2:0 const keyword", "2:6 Max variable+declaration+readonly", "2:10 = operator", "2:12 $FF number",
        "2:17 { the most } comment",
        "3:0 type keyword",
        "4:2 TShade enum+declaration", "4:9 = operator", "4:12 shDark enumMember+declaration",
        "4:20 shLight enumMember+declaration",
    }));
    EXPECT_EQ(Shown(snapshot, 6, 10), (std::vector<std::string> {
        "6:2 private modifier",
        "7:4 FName property+declaration", "7:11 string keyword",
        "8:2 public modifier",
        "9:4 class keyword", "9:10 function keyword", "9:19 Mix method+declaration+static", "9:23 const keyword",
        "9:29 A parameter+declaration", "9:32 B parameter+declaration", "9:43 var keyword",
        "9:47 C parameter+declaration", "9:69 virtual modifier",
        "10:4 property keyword", "10:13 Name property+declaration", "10:19 string keyword",
    })) << "read and FName after it are plain names";
    // Both branches read; a comment over two lines is a token on each.
    EXPECT_EQ(Shown(snapshot, 13, 20), (std::vector<std::string> {
        "13:0 {$IFDEF OLD} macro",
        "14:0 procedure keyword", "14:10 Old function+declaration",
        "15:0 {$ELSE} macro",
        "16:0 procedure keyword", "16:15 // the one comment", // the scanner reads the first branch: New is no declaration
        "17:0 {$ENDIF} macro",
        "18:0 begin keyword",
        "19:2 Private modifier" /* first on its line: the rule cannot tell */, "19:10 := operator",
        "19:13 'it''s' string", "19:21 + operator", "19:23 #13#10 string", "19:31 (* two comment",
        "20:0   lines *) comment",
    }));
}

// The protocol's form: five numbers a token, each line and start relative to the token
// before, characters in UTF-16 units.
std::vector<std::vector<int>> Decoded(const std::string& json)
{
    // Text that is no JSON object, or has no "data", ends as an empty array here. Decoded then
    // returns no tokens, and the caller's comparison fails instead of this code.
    const QJsonArray data = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().value("data").toArray();
    std::vector<std::vector<int>> out;
    int line = 0, character = 0;
    // Stops before an incomplete group at the end. With 7 numbers the first five make a token, and
    // the check after the loop reports the two left over.
    for (qsizetype i = 0; i + 4 < data.size(); i += 5) {
        const int deltaLine = data.at(i).toInt();
        line += deltaLine;
        // The start is relative to the token before only while the line stays the same. In the
        // test below, var follows a comment at column 0 with a line step of 0 and a start of 7,
        // giving 0 + 7 = 7, and X adds 4 to give 11. The token end comes with a line step of 1, so
        // its 0 is taken as it stands.
        character = deltaLine ? data.at(i + 1).toInt() : character + data.at(i + 1).toInt();
        out.push_back({line, character, data.at(i + 2).toInt(), data.at(i + 3).toInt(), data.at(i + 4).toInt()});
    }
    // An EXPECT, since the ASSERT macros return without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(data.size() % 5, 0);
    return out;
}

TEST(SemanticTokens, RelativeUtf16ColumnsARangesLinesAndLayersOverTheTokens)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    // The comment in braces is 8 bytes but 6 UTF-16 units, because the emoji takes 4 bytes and
    // counts as 2 units. What follows on the line therefore sits two columns further left in
    // UTF-16: var is at byte 9 and at unit 7. The é at the end tests a length alone: "// é" is 5
    // bytes and 4 units.
    const TSnapshot snapshot("file:///U.pas", 1, "unit U;\n{ " + emoji + " } var X: Integer; // é\nend.\n");
    const auto all = Decoded(SemanticTokensJson(snapshot, TEncoding::Utf16, 0, std::numeric_limits<int>::max(), {}, TCancel()));
    const std::vector<std::vector<int>> expected = {
        {0, 0, 4, ttKeyword, 0}, {0, 5, 1, ttNamespace, tmDeclaration},
        {1, 0, 6, ttComment, 0}, {1, 7, 3, ttKeyword, 0}, {1, 11, 1, ttVariable, tmDeclaration},
        {1, 23, 4, ttComment, 0}, {2, 0, 3, ttKeyword, 0},
    };
    EXPECT_EQ(all, expected);
    const auto utf8 = Decoded(SemanticTokensJson(snapshot, TEncoding::Utf8, 0, std::numeric_limits<int>::max(), {}, TCancel()));
    EXPECT_EQ(utf8[2], (std::vector<int> {1, 0, 8, ttComment, 0})) << "bytes for a UTF-8 client";
    EXPECT_EQ(Decoded(SemanticTokensJson(snapshot, TEncoding::Utf16, 1, 1, {}, TCancel())),
              (std::vector<std::vector<int>>(all.begin() + 2, all.begin() + 6)));

    // A layer greys "var X: Integer;": its token stands in place of those under it.
    const TTokenLayer inactive = [](const TSnapshot&, const TCancel&) {
        // Byte 9 is the v of var, and the 15 bytes reach through the semicolon. The expected
        // answer below has this token at column 7, since layers speak in bytes and the conversion
        // to UTF-16 comes after them.
        return std::vector<TSemanticToken> {{1, 9, 15, ttComment, 0}}; // in bytes
    };
    // The tokens of var and X are gone, not cut or doubled, and the comments on either side of the
    // layer's token stay as they were.
    EXPECT_EQ(Decoded(SemanticTokensJson(snapshot, TEncoding::Utf16, 0, std::numeric_limits<int>::max(), {inactive}, TCancel())),
              (std::vector<std::vector<int>> {{0, 0, 4, ttKeyword, 0}, {0, 5, 1, ttNamespace, tmDeclaration},
                                              {1, 0, 6, ttComment, 0}, {1, 7, 15, ttComment, 0}, {1, 23, 4, ttComment, 0},
                                              {2, 0, 3, ttKeyword, 0}}));
}

// Adds nothing to the fixture; TEST_F takes the suite's name from its class. Each test under it
// starts with a server running and initialized by SetUp.
class SemanticTokensServer : public lsp_test::ServerFixture {};

TEST_F(SemanticTokensServer, TheLegendAndTheAnswersOfFullAndRange)
{
    const QJsonObject provider = FInitializeResult.value("capabilities").toObject().value("semanticTokensProvider").toObject();
    QJsonArray types;
    for (const std::string& name : TokenTypeNames())
        types.append(QString::fromStdString(name));
    // A token carries its type as an index into this list, so the order matters as much as the
    // names. An array comparison checks both.
    EXPECT_EQ(provider.value("legend").toObject().value("tokenTypes").toArray(), types);
    EXPECT_TRUE(provider.value("full").toBool());
    EXPECT_TRUE(provider.value("range").toBool());

    const std::string uri = lsp_test::FileUri(FWorkspace.File("Colours.pas"));
    // Nothing here writes Colours.pas to the workspace; the server gets the text from this
    // message.
    Open(uri, Unit);
    const QJsonObject document {{"uri", QString::fromStdString(uri)}};
    const QJsonValue full = Result("textDocument/semanticTokens/full", QJsonObject {{"textDocument", document}});
    // The same text under the same URI, read in this process, gives the tokens to measure the
    // server's answer against.
    const TSnapshot snapshot(uri, 1, Unit);
    // The lexer's tokens, but for the branch {$IFDEF OLD} leaves out: the language
    // model greys it, one token for its line.
    const auto raw = Decoded(SemanticTokensJson(snapshot, TEncoding::Utf16, 0, std::numeric_limits<int>::max(), {}, TCancel()));
    std::vector<std::vector<int>> expected;
    for (const auto& t : raw) {
        if (t[0] == 14 && (expected.empty() || expected.back()[0] != 14))
            expected.push_back({14, 0, 14, ttComment, 0});
        if (t[0] != 14)
            expected.push_back(t);
    }
    EXPECT_EQ(Decoded(lsp_test::Text(full)), expected);
    const QJsonValue range = Result("textDocument/semanticTokens/range",
                                    QJsonObject {{"textDocument", document},
                                                 {"range", QJsonObject {{"start", lsp_test::Position(4, 0)}, {"end", lsp_test::Position(4, 30)}}}});
    EXPECT_EQ(Decoded(lsp_test::Text(range)),
              (std::vector<std::vector<int>> {{4, 2, 6, ttEnum, tmDeclaration}, {4, 9, 1, ttOperator, 0},
                                              {4, 12, 6, ttEnumMember, tmDeclaration}, {4, 20, 7, ttEnumMember, tmDeclaration}}));
}

} // namespace
