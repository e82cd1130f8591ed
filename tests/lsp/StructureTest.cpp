// foldingRange and selectionRange on a unit the test writes: which lines fold, which
// line stays in sight, and how a selection grows from a name to the whole text.
#include "tests/lsp/ServerFixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lsp_test;

namespace {

const std::string Unit = "unit Folds;\n"                     // 0
                         "\n"                                // 1
                         "interface\n"                       // 2
                         "\n"                                // 3
                         "uses\n"                            // 4
                         "  Classes,\n"                      // 5
                         "  SysUtils;\n"                     // 6
                         "\n"                                // 7
                         "type\n"                            // 8
                         "  TKind = (\n"                     // 9
                         "    kdOne,\n"                      // 10
                         "    kdTwo);\n"                     // 11
                         "  TShape = class(TObject)\n"       // 12
                         "    procedure Paint;\n"            // 13
                         "  end;\n"                          // 14
                         "\n"                                // 15
                         "implementation\n"                  // 16
                         "\n"                                // 17
                         "{$REGION 'Painting'}\n"            // 18
                         "// Paints the shape:\n"            // 19
                         "// twice, for the shadow.\n"       // 20
                         "procedure TShape.Paint;\n"         // 21
                         "var\n"                             // 22
                         "  I: Integer;\n"                   // 23
                         "begin\n"                           // 24
                         "  for I := 1 to 2 do\n"            // 25
                         "  begin\n"                         // 26
                         "    Draw(I); { one\n"              // 27
                         "      and the other }\n"           // 28
                         "  end;\n"                          // 29
                         "end;\n"                            // 30
                         "{$ENDREGION}\n"                    // 31
                         "\n"                                // 32
                         "end.\n";                           // 33

class Structure : public ServerFixture {
protected:
    QJsonObject Document() const { return QJsonObject {{"uri", QString::fromStdString(FUri)}}; }
    std::string FUri = FileUri("/nowhere/Folds.pas");
};

// "start-end kind" of each fold, with the characters when the client takes them.
std::vector<std::string> Folds(const QJsonValue& result)
{
    std::vector<std::string> out;
    for (const QJsonValue v : result.toArray()) {
        const QJsonObject f = v.toObject();
        std::string s = std::to_string(f.value("startLine").toInt());
        if (f.contains("startCharacter"))
            s += ":" + std::to_string(f.value("startCharacter").toInt());
        s += "-" + std::to_string(f.value("endLine").toInt());
        if (f.contains("endCharacter"))
            s += ":" + std::to_string(f.value("endCharacter").toInt());
        if (f.contains("kind"))
            s += " " + f.value("kind").toString().toStdString();
        out.push_back(s);
    }
    return out;
}

TEST_F(Structure, FoldsKeepTheirClosersInSight)
{
    const QJsonObject lines {{"textDocument", QJsonObject {{"foldingRange", QJsonObject {{"lineFoldingOnly", true}}}}}};
    Launch(lines, FWorkspace.Path());
    Open(FUri, Unit);
    EXPECT_EQ(Folds(Result("textDocument/foldingRange", QJsonObject {{"textDocument", Document()}})),
              (std::vector<std::string> {
                  "4-6 imports",  // uses ... ; folds whole
                  "9-11",         // an enumeration over three lines
                  "12-13",        // the class, its "end;" in sight
                  "18-30 region", // {$ENDREGION} in sight
                  "19-20 comment",
                  "21-29",        // the routine from its head; its "end;" in sight
                  "24-29",        // its begin
                  "26-28",
                  "27-28 comment", // a comment folds whole
              }));
    EXPECT_EQ(ErrorCode(FClient->Request("textDocument/foldingRange", QJsonObject {{"textDocument", QJsonObject {{"uri", "file:///never.pas"}}}})),
              -32602);

    // A client that takes characters gets them; one with a limit no more ranges than it.
    const QJsonObject limited {{"textDocument", QJsonObject {{"foldingRange", QJsonObject {{"rangeLimit", 2}}}}}};
    Launch(limited, FWorkspace.Path());
    Open(FUri, Unit);
    EXPECT_EQ(Folds(Result("textDocument/foldingRange", QJsonObject {{"textDocument", Document()}})),
              (std::vector<std::string> {"4:0-6:11 imports", "9:2-11:11"}));
}

TEST_F(Structure, ASelectionGrowsFromTheNameToTheWholeText)
{
    Open(FUri, Unit);
    const QJsonValue result = Result(
        "textDocument/selectionRange",
        QJsonObject {{"textDocument", Document()}, {"positions", QJsonArray {Position(27, 6), Position(0, 0)}}});
    ASSERT_EQ(result.toArray().size(), 2);
    std::vector<std::string> chain;
    for (QJsonObject s = result.toArray().at(0).toObject(); !s.isEmpty(); s = s.value("parent").toObject())
        chain.push_back(Text(s.value("range")));
    const auto range = [](int l1, int c1, int l2, int c2) {
        return R"({"end":{"character":)" + std::to_string(c2) + R"(,"line":)" + std::to_string(l2)
            + R"(},"start":{"character":)" + std::to_string(c1) + R"(,"line":)" + std::to_string(l1) + "}}";
    };
    EXPECT_EQ(chain, (std::vector<std::string> {
                         range(27, 4, 27, 8),   // Draw
                         range(27, 4, 27, 18),  // the line's text
                         range(26, 2, 29, 5),   // begin ... end of the loop
                         range(24, 0, 30, 3),   // the routine's begin ... end
                         range(21, 0, 30, 4),   // the routine from its head
                         range(18, 0, 31, 12),  // the region
                         range(0, 0, 34, 0),    // all of it, to the empty line after the last line end
                     }));
    const QJsonObject top = result.toArray().at(1).toObject();
    EXPECT_EQ(Text(top.value("range")), range(0, 0, 0, 4)) << "the unit's first word";
}

} // namespace
