// `tembra lsp` answering with the language model, over the fixture workspace of the
// model's tests (copied, so that the server reads a folder of its own): names resolved
// across units, hover, signatures, completion, rename, diagnostics as the user types,
// inactive branches, the client's configuration and FPC's syntax check on save.
#include "tests/lsp/ServerFixture.h"
#include "tests/model/Places.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

using namespace lsp_test;
using model_testing::PlaceOf;
using model_testing::TPlace;

namespace {

class ModelServer : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        std::filesystem::copy(model_testing::Fixtures(), FWorkspace.Path(), std::filesystem::copy_options::recursive);
        Launch(Capabilities(), FWorkspace.Path());
    }

    static QJsonObject Capabilities(bool markdown = true)
    {
        QJsonObject caps = FullCapabilities();
        QJsonObject text = caps.value("textDocument").toObject();
        text.insert("hover", QJsonObject {{"contentFormat", QJsonArray {markdown ? "markdown" : "plaintext"}}});
        text.insert("signatureHelp",
                    QJsonObject {{"signatureInformation",
                                  QJsonObject {{"parameterInformation", QJsonObject {{"labelOffsetSupport", true}}}}}});
        caps.insert("textDocument", text);
        return caps;
    }

    std::string File(const std::string& relative) const { return FWorkspace.File(relative); }
    std::string OpenFile(const std::string& relative)
    {
        const std::string uri = FileUri(File(relative));
        Open(uri, testing_support::ReadFile(File(relative)));
        return uri;
    }
    // The protocol's place of a pattern's "|" in a file (its lines and bytes are ASCII).
    TPlace At(const std::string& relative, const std::string& pattern) const { return PlaceOf(File(relative), pattern); }
    QJsonObject Params(const std::string& relative, const std::string& pattern) const
    {
        const TPlace p = At(relative, pattern);
        return DocumentAt(FileUri(p.Path), p.Line - 1, p.Column - 1);
    }
    // "File.pas:line:character" of a location or a range in a file, 0-based.
    static std::string Where(const QJsonObject& location)
    {
        const QJsonObject start = location.value("range").toObject().value("start").toObject();
        return std::filesystem::path(location.value("uri").toString().toStdString()).filename().string() + ":" +
               std::to_string(start.value("line").toInt()) + ":" + std::to_string(start.value("character").toInt());
    }
    std::string Where(const std::string& relative, const std::string& pattern) const
    {
        const TPlace p = At(relative, pattern);
        return std::filesystem::path(p.Path).filename().string() + ":" + std::to_string(p.Line - 1) + ":" +
               std::to_string(p.Column - 1);
    }
    std::vector<std::string> Wheres(const QJsonValue& locations) const
    {
        std::vector<std::string> out;
        for (const QJsonValue l : locations.toArray())
            out.push_back(Where(l.toObject()));
        return out;
    }
    // The diagnostics published for uri at the version, waited for.
    QJsonArray Published(const std::string& uri, int version)
    {
        const QJsonObject m = FClient->WaitFor([&](const QJsonObject& m) {
            const QJsonObject p = m.value("params").toObject();
            return m.value("method") == QJsonValue("textDocument/publishDiagnostics") &&
                   p.value("uri").toString().toStdString() == uri && p.value("version").toInt() == version;
        });
        EXPECT_FALSE(m.isEmpty()) << "no diagnostics for version " << version << " of " << uri;
        return m.value("params").toObject().value("diagnostics").toArray();
    }
    static std::vector<std::string> Codes(const QJsonArray& diagnostics)
    {
        std::vector<std::string> out;
        for (const QJsonValue d : diagnostics)
            out.push_back(d.toObject().value("code").toString().toStdString() + " " +
                          std::to_string(d.toObject().value("range").toObject().value("start").toObject().value("line").toInt()));
        return out;
    }
};

TEST_F(ModelServer, NamesResolvedAcrossUnits)
{
    OpenFile("src/Drawing.pas");
    EXPECT_EQ(Wheres(Result("textDocument/definition", Params("src/Drawing.pas", "TLayers = specialize TDictionary<|TGroup>;"))),
              std::vector<std::string>{Where("src/Shapes.pas", "  |TGroup = class(TShape)")});
    // The head of a method goes to its body, the body to its head.
    EXPECT_EQ(Wheres(Result("textDocument/definition", Params("src/Drawing.pas", "    procedure |Render;"))),
              std::vector<std::string>{Where("src/Drawing.pas", "procedure TDrawing.|Render;")});
    EXPECT_EQ(Wheres(Result("textDocument/declaration", Params("src/Drawing.pas", "procedure TDrawing.|Render;"))),
              std::vector<std::string>{Where("src/Drawing.pas", "    procedure |Render;")});
    EXPECT_EQ(Wheres(Result("textDocument/implementation", Params("src/Drawing.pas", "  FCanvas.|TextOut(Vec(0, 0), FTitle);"))),
              std::vector<std::string>{Where("src/canvastext.inc", "procedure TCanvas.|TextOut(const P: TVec2; const Text: string);")});
    QJsonObject refs = Params("src/Drawing.pas", "RenderGroup(Layer(FLayers.|KeyAt(I)), 0);");
    refs.insert("context", QJsonObject {{"includeDeclaration", true}});
    std::vector<std::string> got = Wheres(Result("textDocument/references", refs));
    std::vector<std::string> want = {Where("src/Collections.pas", "    function |KeyAt(Index: Integer): string;"),
                                     Where("src/Collections.pas", "function TDictionary.|KeyAt(Index: Integer): string;"),
                                     Where("src/Drawing.pas", "FLayers.TryGet(FLayers.|KeyAt(I), G)"),
                                     Where("src/Drawing.pas", "RenderGroup(Layer(FLayers.|KeyAt(I)), 0);"),
                                     Where("src/Drawing.pas", "Group := Layer(FLayers.|KeyAt(I));\n    with"),
                                     Where("src/Drawing.pas", "Group := Layer(FLayers.|KeyAt(I));\n    for J")};
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(ModelServer, HighlightsTellWritesFromReads)
{
    OpenFile("src/Drawing.pas");
    const QJsonValue h = Result("textDocument/documentHighlight", Params("src/Drawing.pas", "        Inc(|Drawn);"));
    std::set<std::pair<std::string, int>> got;
    for (const QJsonValue v : h.toArray()) {
        QJsonObject l = v.toObject();
        l.insert("uri", QString::fromStdString(FileUri(File("src/Drawing.pas"))));
        got.insert({Where(l), l.value("kind").toInt()});
    }
    EXPECT_EQ(got, (std::set<std::pair<std::string, int>>{{Where("src/Drawing.pas", "  |Drawn: Integer;\n\n  // Draws"), 2},
                                                          {Where("src/Drawing.pas", "        Inc(|Drawn);"), 2},
                                                          {Where("src/Drawing.pas", "  |Drawn := 0;"), 3}}));
}

TEST_F(ModelServer, HoverShowsTheDeclarationItsDocAndItsUnit)
{
    OpenFile("src/Drawing.pas");
    const QJsonObject hover = Result("textDocument/hover", Params("src/Drawing.pas", "  FCanvas := |TCanvas.Create;")).toObject();
    const QJsonObject contents = hover.value("contents").toObject();
    EXPECT_EQ(contents.value("kind").toString(), "markdown");
    const std::string value = contents.value("value").toString().toStdString();
    EXPECT_NE(value.find("```pascal\nTCanvas = class(TInterfacedObject, ICanvas)\n```"), std::string::npos) << value;
    EXPECT_NE(value.find("A canvas that keeps the commands drawn on it."), std::string::npos) << value;
    EXPECT_NE(value.find("unit Canvas"), std::string::npos) << value;
    EXPECT_EQ(Where(QJsonObject {{"uri", QString::fromStdString(FileUri(File("src/Drawing.pas")))}, {"range", hover.value("range")}}),
              Where("src/Drawing.pas", "  FCanvas := |TCanvas.Create;"));

    Launch(Capabilities(false), FWorkspace.Path());
    OpenFile("src/Drawing.pas");
    const QJsonObject plain = Result("textDocument/hover", Params("src/Drawing.pas", "  FCanvas := |TCanvas.Create;")).toObject();
    EXPECT_EQ(plain.value("contents").toObject().value("kind").toString(), "plaintext");
    EXPECT_EQ(plain.value("contents").toObject().value("value").toString().toStdString().rfind("TCanvas = class(", 0), 0u);
}

TEST_F(ModelServer, SignatureHelpGivesEveryOverloadAndTheActiveParameter)
{
    OpenFile("src/Drawing.pas");
    const QJsonObject help = Result("textDocument/signatureHelp", Params("src/Drawing.pas", "Distance(0, 0, |300, 60)")).toObject();
    const QJsonArray signatures = help.value("signatures").toArray();
    ASSERT_EQ(signatures.size(), 3);
    EXPECT_EQ(help.value("activeParameter").toInt(), 2);
    const QJsonObject active = signatures.at(help.value("activeSignature").toInt()).toObject();
    const std::string label = active.value("label").toString().toStdString();
    EXPECT_EQ(label, "Distance(AX: TCoord; AY: TCoord; BX: TCoord; BY: TCoord): TCoord");
    const QJsonArray third = active.value("parameters").toArray().at(2).toObject().value("label").toArray();
    EXPECT_EQ(label.substr(static_cast<size_t>(third.at(0).toInt()), static_cast<size_t>(third.at(1).toInt() - third.at(0).toInt())),
              "BX: TCoord");
}

TEST_F(ModelServer, CompletionOffersNamesInScopeMembersAfterADotAndTheTemplates)
{
    OpenFile("src/Drawing.pas");
    const auto kinds = [&](const QJsonValue& result) {
        std::map<std::string, std::set<int>> k;
        for (const QJsonValue v : result.toObject().value("items").toArray())
            k[v.toObject().value("label").toString().toStdString()].insert(v.toObject().value("kind").toInt());
        return k;
    };
    auto items = kinds(Result("textDocument/completion", Params("src/Drawing.pas", "  Drawn := 0;\n  |FCanvas.Clear;")));
    EXPECT_EQ(items["Drawn"], std::set<int>{6}) << "a local";
    EXPECT_EQ(items["RenderGroup"], std::set<int>{3}) << "a nested routine";
    EXPECT_EQ(items["FCanvas"], std::set<int>{5}) << "a field of Self";
    EXPECT_EQ(items["begin"], std::set<int>{14}) << "a keyword";
    EXPECT_EQ(items["beg"], std::set<int>{15}) << "a template";
    items = kinds(Result("textDocument/completion", Params("src/Drawing.pas", "  Sun.|Radius := 40;")));
    EXPECT_EQ(items["Radius"], std::set<int>{10});
    EXPECT_EQ(items["Describe"], std::set<int>{3}) << "the class helper's";
    EXPECT_FALSE(items.count("FRadius")) << "private to another unit";
    EXPECT_FALSE(items.count("begin")) << "no template after a dot";
}

TEST_F(ModelServer, RenameEditsEveryUnitOrSaysWhyNot)
{
    const std::string drawing = OpenFile("src/Drawing.pas");
    OpenFile("src/Geometry.pas");
    const QJsonObject prepare = Result("textDocument/prepareRename", Params("src/Geometry.pas", "function |Vec(AX, AY: TCoord): TVec2;\nfunction BoxOf")).toObject();
    EXPECT_EQ(prepare.value("placeholder").toString(), "Vec");
    QJsonObject params = Params("src/Geometry.pas", "function |Vec(AX, AY: TCoord): TVec2;\nfunction BoxOf");
    params.insert("newName", "MakeVector");
    const QJsonArray changes = Result("textDocument/rename", params).toObject().value("documentChanges").toArray();
    std::set<std::string> files;
    for (const QJsonValue c : changes) {
        const QJsonObject doc = c.toObject().value("textDocument").toObject();
        files.insert(std::filesystem::path(doc.value("uri").toString().toStdString()).filename().string());
        const bool open = doc.value("uri").toString().toStdString() == drawing;
        const bool geometry = doc.value("uri").toString().toStdString() == FileUri(File("src/Geometry.pas"));
        EXPECT_EQ(doc.value("version").isNull(), !open && !geometry) << "an open document's version, none for the others";
        for (const QJsonValue e : c.toObject().value("edits").toArray())
            EXPECT_EQ(e.toObject().value("newText").toString(), "MakeVector");
    }
    EXPECT_EQ(files, (std::set<std::string>{"Canvas.pas", "Drawing.pas", "Geometry.pas", "Helpers.pas", "Layout.pas",
                                            "Shapes.pas", "Viewer.lpr"}));

    QJsonObject clash = Params("src/Drawing.pas", "  |Drawn: Integer;\n\n  // Draws");
    clash.insert("newName", "Shape");
    const QJsonObject refused = FClient->Request("textDocument/rename", clash);
    EXPECT_EQ(ErrorCode(refused), -32803);
    EXPECT_NE(refused.value("error").toObject().value("message").toString().toStdString().find("would stand for"),
              std::string::npos)
        << Text(refused);
}

TEST_F(ModelServer, DiagnosticsAsTheUserTypes)
{
    const std::string uri = FileUri(File("src/Typed.pas"));
    Open(uri, "unit Typed;\ninterface\ntype\n  TOpen = class\n    X: Integer;\nimplementation\n"
              "procedure P; begin Y := 1; end;\nend.\n");
    EXPECT_EQ(Codes(Published(uri, 1)), (std::vector<std::string>{"missing-end 3", "unresolved 6"}));
    FClient->Notify("textDocument/didChange",
                    QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"version", 2}}},
                                 {"contentChanges", QJsonArray {QJsonObject {
                                                        {"range", QJsonObject {{"start", Position(5, 0)}, {"end", Position(5, 0)}}},
                                                        {"text", "  end;\n"}}}}});
    const QJsonArray fixed = Published(uri, 2);
    ASSERT_EQ(Codes(fixed), (std::vector<std::string>{"unresolved 7"}));
    EXPECT_EQ(fixed.at(0).toObject().value("severity").toInt(), 4) << "a hint";
    EXPECT_EQ(fixed.at(0).toObject().value("message").toString(), "'Y' is not declared");

    Launch(Capabilities(), FWorkspace.Path(), QJsonObject {{"unresolvedHints", false}});
    Open(uri, "unit Typed;\ninterface\nimplementation\nprocedure P; begin Y := 1; end;\nend.\n");
    EXPECT_TRUE(Published(uri, 1).isEmpty()) << "the hint switched off";
}

TEST_F(ModelServer, InactiveBranchesAreGreyedAndFlaggedUnnecessary)
{
    const std::string uri = OpenFile("src/Export.pas");
    const TPlace inactive = At("src/Export.pas", "  |LineEnd = #13#10;");
    const QJsonArray diagnostics = Published(uri, 1);
    const auto it = std::find_if(diagnostics.begin(), diagnostics.end(), [&](const QJsonValue& d) {
        return d.toObject().value("code") == QJsonValue("inactive");
    });
    ASSERT_NE(it, diagnostics.end());
    EXPECT_EQ((*it).toObject().value("tags").toArray(), QJsonArray {1});
    EXPECT_EQ((*it).toObject().value("range").toObject().value("start").toObject().value("line").toInt(), inactive.Line - 1);
    // The branch's line is one comment token, from the first column.
    const QJsonArray data = Result("textDocument/semanticTokens/range",
                                   QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}},
                                                {"range", QJsonObject {{"start", Position(inactive.Line - 1, 0)},
                                                                       {"end", Position(inactive.Line - 1, 40)}}}})
                                .toObject().value("data").toArray();
    ASSERT_EQ(data.size(), 5) << Text(data);
    EXPECT_EQ(data.at(1).toInt(), 0);
    EXPECT_EQ(data.at(2).toInt(), 19);
    EXPECT_EQ(data.at(3).toInt(), 14) << "comment";
}

TEST_F(ModelServer, TheClientsConfigurationSetsTheDefines)
{
    QJsonObject caps = Capabilities();
    QJsonObject workspace = caps.value("workspace").toObject();
    workspace.insert("configuration", true);
    caps.insert("workspace", workspace);
    FClient.reset();
    std::vector<std::string> argv {testing_support::BinDir() + "/tembra", "lsp", "--templates", FTemplates.Path()};
    FClient = std::make_unique<TLspClient>(argv, std::map<std::string, std::string>{{"XDG_CONFIG_HOME", FStore.ConfigHome()}});
    bool asked = false;
    FClient->OnRequest = [&](const QJsonObject& request) -> QJsonValue {
        if (request.value("method") != QJsonValue("workspace/configuration"))
            return QJsonValue::Null;
        asked = true;
        return QJsonArray {QJsonObject {{"undefines", QJsonArray {"UNIX"}}}};
    };
    ASSERT_TRUE(FClient->Request("initialize", QJsonObject {{"processId", QJsonValue::Null},
                                                           {"rootUri", QString::fromStdString(FileUri(FWorkspace.Path()))},
                                                           {"capabilities", caps}})
                    .contains("result"));
    FClient->Notify("initialized");
    const std::string uri = OpenFile("src/Export.pas");
    Published(uri, 1);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Wheres(Result("textDocument/definition", Params("src/Export.pas", "  FLines.LineBreak := |LineEnd;"))),
              std::vector<std::string>{Where("src/Export.pas", "  |LineEnd = #13#10;")})
        << "UNIX taken away: the other branch holds";
}

TEST_F(ModelServer, TheCompilersSyntaxCheckOnSave)
{
    if (std::system("command -v fpc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "fpc is not installed (tools/install-deps installs fp-compiler)";
    Launch(Capabilities(), FWorkspace.Path(), QJsonObject {{"syntaxCheckOnSave", true}, {"unresolvedHints", false}});
    const std::string path = File("src/Wrong.pas");
    const std::string text = "unit Wrong;\n{$mode objfpc}{$H+}\ninterface\nimplementation\nuses Geometry;\n"
                             "procedure P;\nvar V: TVec2;\nbegin\n  V := 'text';\nend;\nend.\n";
    testing_support::WriteFile(path, text);
    const std::string uri = FileUri(path);
    Open(uri, text);
    Published(uri, 1);
    FClient->Notify("textDocument/didSave", QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}}});
    const QJsonObject m = FClient->WaitFor(
        [&](const QJsonObject& m) {
            if (m.value("method") != QJsonValue("textDocument/publishDiagnostics"))
                return false;
            for (const QJsonValue d : m.value("params").toObject().value("diagnostics").toArray())
                if (d.toObject().value("source") == QJsonValue("fpc"))
                    return true;
            return false;
        },
        60000);
    ASSERT_FALSE(m.isEmpty()) << FClient->Stderr();
    for (const QJsonValue d : m.value("params").toObject().value("diagnostics").toArray()) {
        const QJsonObject o = d.toObject();
        if (o.value("source") != QJsonValue("fpc"))
            continue;
        EXPECT_EQ(o.value("range").toObject().value("start").toObject().value("line").toInt(), 8);
        EXPECT_EQ(o.value("severity").toInt(), 1);
        EXPECT_NE(o.value("message").toString().toStdString().find("Incompatible types"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(File("src/Wrong.ppu"))) << "the compiler writes nothing beside the unit";
}

} // namespace
