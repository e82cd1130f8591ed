// `tembra lsp` driven as a child process over pipes, as an editor drives it.
#include "tests/lsp/ServerFixture.h"

#include "addin/core/HeaderText.h"
#include "addin/templates/TemplateTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <map>
#include <set>
#include <sstream>

using namespace addin;

using namespace lsp_test;
using testing_support::SourcePath;

namespace {

struct Spot {
    int Line, Begin, End;
    bool operator==(const Spot&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Spot& s) { return os << s.Line << ":" << s.Begin << "-" << s.End; }

std::vector<Spot> Spots(const QJsonValue& locations)
{
    std::vector<Spot> spots;
    for (const QJsonValue l : locations.toArray()) {
        const QJsonObject range = l.toObject().value("range").toObject();
        const QJsonObject start = range.value("start").toObject(), end = range.value("end").toObject();
        EXPECT_EQ(start.value("line"), end.value("line"));
        spots.push_back({start.value("line").toInt(), start.value("character").toInt(), end.value("character").toInt()});
    }
    return spots;
}

// Every symbol of a DocumentSymbol tree with its path ("TShape/Paint"), in tree order.
void Flatten(const QJsonArray& symbols, const std::string& prefix, std::vector<std::pair<std::string, QJsonObject>>& out)
{
    for (const QJsonValue v : symbols) {
        const QJsonObject s = v.toObject();
        const std::string path = prefix + s.value("name").toString().toStdString();
        out.emplace_back(path, s);
        Flatten(s.value("children").toArray(), path + "/", out);
    }
}

int StartLine(const QJsonObject& symbol, const char* range = "range")
{
    return symbol.value(range).toObject().value("start").toObject().value("line").toInt();
}

std::string Output(const std::string& command)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[4096];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    if (p)
        ::pclose(p);
    return out;
}

std::string LeadingIdentifier(const std::string& s)
{
    size_t n = 0;
    while (n < s.size() && (std::isalnum(static_cast<unsigned char>(s[n])) || s[n] == '_'))
        ++n;
    return s.substr(0, n);
}

// Applies one TextEdit to a text held as lines joined with "\n" (the protocol's
// positions, here all ASCII).
std::string Apply(const std::string& text, const QJsonObject& edit)
{
    const QJsonObject start = edit.value("range").toObject().value("start").toObject();
    const QJsonObject end = edit.value("range").toObject().value("end").toObject();
    const auto offset = [&text](const QJsonObject& p) {
        size_t at = 0;
        for (int l = 0; l < p.value("line").toInt(); ++l)
            at = text.find('\n', at) + 1;
        return at + static_cast<size_t>(p.value("character").toInt());
    };
    std::string result = text;
    result.replace(offset(start), offset(end) - offset(start), edit.value("newText").toString().toStdString());
    return result;
}

class ServerTest : public ServerFixture {};

TEST(ServerLifecycle, InitializeShutdownExitAndTheExitCodes)
{
    const auto start = [] {
        return std::make_unique<TLspClient>(std::vector<std::string> {testing_support::BinDir() + "/tembra", "lsp"});
    };
    auto client = start();
    // Before initialize a request is refused; a notification is dropped.
    QJsonObject r = client->Request("textDocument/documentSymbol", QJsonObject {});
    EXPECT_EQ(r.value("error").toObject().value("code").toInt(), -32002) << Text(r);
    client->Notify("textDocument/didOpen", QJsonObject {});
    r = client->Request("initialize", QJsonObject {{"capabilities", QJsonObject {}}});
    const QJsonObject caps = r.value("result").toObject().value("capabilities").toObject();
    EXPECT_EQ(caps.value("positionEncoding").toString(), "utf-16");
    EXPECT_EQ(caps.value("textDocumentSync").toObject().value("change").toInt(), 2) << "incremental";
    for (const char* provider : {"documentSymbolProvider", "definitionProvider", "implementationProvider",
                                 "referencesProvider", "workspaceSymbolProvider", "foldingRangeProvider", "selectionRangeProvider"})
        EXPECT_TRUE(caps.value(provider).toBool()) << provider;
    EXPECT_EQ(Text(caps.value("executeCommandProvider").toObject().value("commands")),
              R"(["tembra.insertFileHeader","tembra.insertSeparator"])");
    EXPECT_TRUE(caps.contains("completionProvider"));
    EXPECT_TRUE(caps.contains("codeActionProvider"));
    r = client->Request("initialize", QJsonObject {{"capabilities", QJsonObject {}}});
    EXPECT_EQ(r.value("error").toObject().value("code").toInt(), -32600) << Text(r);
    client->Notify("initialized");
    r = client->Request("shutdown");
    EXPECT_TRUE(r.contains("result") && r.value("result").isNull()) << Text(r);
    r = client->Request("workspace/symbol", QJsonObject {{"query", "x"}});
    EXPECT_EQ(r.value("error").toObject().value("code").toInt(), -32600) << "after shutdown: " << Text(r);
    client->Notify("exit");
    EXPECT_EQ(client->WaitExit(), 0);

    // exit without shutdown: 1; the input ending without shutdown: 1 as well.
    client = start();
    client->Request("initialize", QJsonObject {{"capabilities", QJsonObject {}}});
    client->Notify("exit");
    EXPECT_EQ(client->WaitExit(), 1);
    client = start();
    client->Request("initialize", QJsonObject {{"capabilities", QJsonObject {}}});
    client->CloseInput();
    EXPECT_EQ(client->WaitExit(), 1);
    EXPECT_EQ(client->Stderr().find("Content-Length"), std::string::npos) << "nothing but the log on stderr";
}

TEST_F(ServerTest, DocumentSymbolsHoldWhatCtagsListsAsATreeInFileOrder)
{
    const std::string uri = OpenShapes();
    const QJsonArray tree =
        Result("textDocument/documentSymbol", QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}}})
            .toArray();
    std::vector<std::pair<std::string, QJsonObject>> all;
    Flatten(tree, "", all);

    // Every tag `tembra ctags` writes for the unit is a symbol on the same line.
    const std::string tags = Output(testing_support::BinDir() + "/tembra ctags -f - " + SourcePath("data/samples/Shapes.pas"));
    std::istringstream lines(tags);
    int checked = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '!')
            continue;
        const std::string name = LeadingIdentifier(line.substr(0, line.find('\t')));
        // NAME TAB FILE TAB LINE;" ...: the address is the line number.
        const size_t address = line.find('\t', line.find('\t') + 1);
        ASSERT_NE(address, std::string::npos) << line;
        const int lineNo = std::stoi(line.substr(address + 1));
        bool found = false;
        for (const auto& [path, symbol] : all) {
            const std::string shown = symbol.value("name").toString().toStdString();
            const std::string bare = shown.substr(shown.rfind('.') == std::string::npos ? 0 : shown.rfind('.') + 1);
            found = found || (bare == name && StartLine(symbol, "selectionRange") == lineNo - 1);
        }
        EXPECT_TRUE(found) << "ctags lists " << name << " on line " << lineNo;
        ++checked;
    }
    EXPECT_GT(checked, 50);

    // Siblings in file order, children inside their parent.
    const std::function<void(const QJsonArray&, int, int)> ordered = [&](const QJsonArray& list, int from, int to) {
        int last = -1;
        for (const QJsonValue v : list) {
            const QJsonObject s = v.toObject();
            const int line = StartLine(s);
            EXPECT_GE(line, last) << s.value("name").toString().toStdString();
            EXPECT_GE(line, from);
            EXPECT_LE(s.value("range").toObject().value("end").toObject().value("line").toInt(), to);
            last = line;
            ordered(s.value("children").toArray(), line,
                    s.value("range").toObject().value("end").toObject().value("line").toInt());
        }
    };
    ordered(tree, 0, 1 << 30);

    // Kinds, sections and places of a few.
    struct Expected {
        const char* path;
        int kind;
        const char* detail;
        int line;      // of the range's start and the selection
        int nameStart; // the selection's first character
    };
    const Expected expected[] = {
        {"TShapeKind", 10, "", 12, 2},
        {"TShapeKind/skEllipse", 22, "", 12, 29},
        {"TShape", 5, "", 18, 2},
        {"TShape/FBounds", 8, "private", 20, 4},
        {"TShape/SetBounds", 6, "private", 25, 14},
        {"TShape/GetKind", 6, "protected", 31, 13},
        {"TShape/Create", 9, "public", 33, 16},
        {"TShape/Destroy", 6, "public", 34, 15},
        {"TShape/Bounds", 7, "public", 39, 13},
        {"TShape/Selected", 7, "published", 45, 13},
        {"TShapeList/Shapes", 7, "public", 99, 13},
        {"ShapeKindName", 12, "", 104, 9},
        {"KindNames", 14, "", 110, 2},
        {"TEllipse.Paint", 6, "public", 252, 19},
    };
    std::map<std::string, QJsonObject> byPath;
    for (const auto& [path, symbol] : all)
        byPath.emplace(path, symbol); // the first of equal paths (a forward class, then the class)
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        ASSERT_TRUE(byPath.count(e.path));
        const QJsonObject s = byPath[e.path];
        EXPECT_EQ(s.value("kind").toInt(), e.kind);
        EXPECT_EQ(s.value("detail").toString().toStdString(), e.detail);
        EXPECT_EQ(StartLine(s), e.line);
        EXPECT_EQ(StartLine(s, "selectionRange"), e.line);
        EXPECT_EQ(s.value("selectionRange").toObject().value("start").toObject().value("character").toInt(), e.nameStart);
    }
    // A class's range runs from its head to its end line.
    EXPECT_EQ(byPath["TShape"].value("range").toObject().value("end").toObject().value("line").toInt(), 46);
}

TEST_F(ServerTest, DefinitionImplementationAndReferencesOnATableOfPositions)
{
    const std::string uri = OpenShapes();
    struct Case {
        const char* what;
        int line, character;
        std::vector<Spot> definition, implementation, references;
    };
    const std::vector<Case> cases = {
        {"a method's head: its body, the property that writes with it", 25, 16, {{181, 17, 26}}, {{181, 17, 26}},
         {{39, 46, 55}}},
        {"a call of a global function", 170, 9, {{105, 9, 19}}, {{118, 9, 19}}, {{170, 7, 17}, {183, 13, 23}, {304, 22, 32}}},
        {"the end of an identifier counts", 170, 17, {{105, 9, 19}}, {{118, 9, 19}}, {{170, 7, 17}, {183, 13, 23}, {304, 22, 32}}},
        {"a virtual method called through its class: the class's, its overriding bodies", 369, 18, {{36, 14, 19}},
         {{221, 21, 26}, {252, 19, 24}, {266, 21, 26}}, {{369, 16, 21}}},
        {"a field: its declaration, and every use of it", 145, 4, {{23, 4, 10}}, {{23, 4, 10}},
         {{41, 36, 42}, {138, 2, 8}, {145, 2, 8}, {164, 5, 11}, {165, 4, 10}}},
        {"a blank line", 1, 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject at = DocumentAt(uri, c.line, c.character);
        EXPECT_EQ(Spots(Result("textDocument/definition", at)), c.definition);
        EXPECT_EQ(Spots(Result("textDocument/implementation", at)), c.implementation);
        QJsonObject refs = at;
        refs.insert("context", QJsonObject {{"includeDeclaration", false}});
        EXPECT_EQ(Spots(Result("textDocument/references", refs)), c.references);
        for (const QJsonValue l : Result("textDocument/definition", at).toArray())
            EXPECT_EQ(l.toObject().value("uri").toString().toStdString(), uri);
    }
    // With the declaration: the declaration's and the body's lines join the finder's.
    QJsonObject refs = DocumentAt(uri, 170, 9);
    refs.insert("context", QJsonObject {{"includeDeclaration", true}});
    EXPECT_EQ(Spots(Result("textDocument/references", refs)),
              (std::vector<Spot> {{105, 9, 19}, {118, 9, 19}, {170, 7, 17}, {183, 13, 23}, {304, 22, 32}}));
}

TEST_F(ServerTest, PositionsCountUtf16UnitsAccentsAndCharactersOutsideTheBmp)
{
    // "Zähle": the a-umlaut is 2 bytes, 1 unit; the emoji 4 bytes, 2 units.
    const std::string uri = FileUri(FWorkspace.File("Umlaut.pas"));
    Open(uri, "procedure Zähle;\n"
              "begin\n"
              "end;\n"
              "{ \xF0\x9F\x98\x80 } Zähle; Zähle;\n");
    EXPECT_EQ(Spots(Result("textDocument/definition", DocumentAt(uri, 3, 15))), (std::vector<Spot> {{0, 10, 15}}));
    EXPECT_EQ(Spots(Result("textDocument/implementation", DocumentAt(uri, 3, 8))), (std::vector<Spot> {{0, 10, 15}}));
    QJsonObject refs = DocumentAt(uri, 0, 12);
    refs.insert("context", QJsonObject {{"includeDeclaration", false}});
    EXPECT_EQ(Spots(Result("textDocument/references", refs)), (std::vector<Spot> {{3, 7, 12}, {3, 14, 19}}));

    // An incremental change placed in units after the emoji: "Zähle;" becomes "Zähle2;"
    // on the last line, and a second change on the result of the first.
    FClient->Notify("textDocument/didChange",
                    QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"version", 2}}},
                                 {"contentChanges",
                                  QJsonArray {QJsonObject {{"range", QJsonObject {{"start", Position(3, 19)}, {"end", Position(3, 19)}}},
                                                           {"text", "2"}},
                                              QJsonObject {{"range", QJsonObject {{"start", Position(0, 15)}, {"end", Position(0, 15)}}},
                                                           {"text", "2"}}}}});
    // Now the head declares Zähle2 and only the last call names it.
    EXPECT_EQ(Spots(Result("textDocument/definition", DocumentAt(uri, 3, 16))), (std::vector<Spot> {{0, 10, 16}}));
    refs = DocumentAt(uri, 0, 12);
    refs.insert("context", QJsonObject {{"includeDeclaration", false}});
    EXPECT_EQ(Spots(Result("textDocument/references", refs)), (std::vector<Spot> {{3, 14, 20}}));
    // A character inside the surrogate pair stands before the emoji; one past the end of
    // a line stands at its end.
    EXPECT_EQ(Spots(Result("textDocument/definition", DocumentAt(uri, 0, 400))), (std::vector<Spot> {{0, 10, 16}}));

    // A whole-text change replaces everything.
    FClient->Notify("textDocument/didChange",
                    QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"version", 3}}},
                                 {"contentChanges", QJsonArray {QJsonObject {{"text", "procedure \xF0\x9F\x98\x80Go;\r\nbegin\r\n"}}}}});
    EXPECT_EQ(Spots(Result("textDocument/definition", DocumentAt(uri, 0, 11))), (std::vector<Spot> {{0, 10, 14}}));
}

TEST_F(ServerTest, Utf8PositionsWhenTheClientOffersThem)
{
    QJsonObject caps = FullCapabilities();
    caps.insert("general", QJsonObject {{"positionEncodings", QJsonArray {"utf-8", "utf-16"}}});
    Launch(caps, FWorkspace.Path());
    EXPECT_EQ(FInitializeResult.value("capabilities").toObject().value("positionEncoding").toString(), "utf-8");
    const std::string uri = FileUri(FWorkspace.File("Umlaut.pas"));
    Open(uri, "procedure Zähle;\nbegin\nend;\n{ \xF0\x9F\x98\x80 } Zähle; Zähle;\n");
    EXPECT_EQ(Spots(Result("textDocument/definition", DocumentAt(uri, 3, 18))), (std::vector<Spot> {{0, 10, 16}}));
    QJsonObject refs = DocumentAt(uri, 0, 12);
    refs.insert("context", QJsonObject {{"includeDeclaration", false}});
    EXPECT_EQ(Spots(Result("textDocument/references", refs)), (std::vector<Spot> {{3, 9, 15}, {3, 17, 23}}));
}

// The template items of a completion list, by key; the names the language model adds
// are others' to test.
std::map<std::string, QJsonObject> CompletionItems(const QJsonValue& result)
{
    constexpr int SnippetKind = 15;
    std::map<std::string, QJsonObject> items;
    for (const QJsonValue v : result.toObject().value("items").toArray())
        if (v.toObject().value("kind").toInt() == SnippetKind)
            items.emplace(v.toObject().value("label").toString().toStdString(), v.toObject());
    return items;
}

// What an item puts in place of the key.
std::string NewText(const QJsonObject& item) { return item.value("textEdit").toObject().value("newText").toString().toStdString(); }

TEST_F(ServerTest, CompletionOffersTheStarterTemplatesAsSnippets)
{
    const std::string uri = OpenShapes();
    auto items = CompletionItems(Result("textDocument/completion", DocumentAt(uri, 2, 0)));
    std::set<std::string> keys;
    for (const auto& [key, item] : items)
        keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string> {"beg", "case", "class", "for", "func", "if", "ife", "proc", "rep", "tryf",
                                            "trye", "ver", "while"}));
    for (const auto& [key, item] : items) {
        EXPECT_EQ(item.value("kind").toInt(), 15) << key;
        EXPECT_EQ(item.value("insertTextFormat").toInt(), 2) << key;
        EXPECT_EQ(item.value("filterText").toString().toStdString(), key);
        EXPECT_FALSE(item.contains("insertText")) << key << ": a client would take it for the text to match";
        EXPECT_EQ(Text(item.value("textEdit").toObject().value("range")),
                  R"({"end":{"character":0,"line":2},"start":{"character":0,"line":2}})") << "nothing typed yet";
    }
    EXPECT_EQ(NewText(items["beg"]), "begin\n  $0\nend;");
    EXPECT_EQ(NewText(items["if"]), "if $0 then\nbegin\nend;");
    // Shapes.pas has no history line: version 0, then the author's tag and a blank.
    EXPECT_EQ(NewText(items["ver"]), "V0JD ");

    // The stamp comes from the editor's text, not from the file on disk.
    const std::string other = FileUri(FWorkspace.File("Versioned.pas"));
    Open(other, "{ $History:: $\n* *****************  Version 7  *****************\n}\nunit Versioned;\n");
    items = CompletionItems(Result("textDocument/completion", DocumentAt(other, 3, 0)));
    EXPECT_EQ(NewText(items["ver"]), "V8JD ");

    // A table with a template that holds what snippets escape, changed while the server runs.
    {
        TTemplateDatabase db(FTemplates.Path() + "/");
        QSqlQuery q(db.Database());
        ASSERT_TRUE(q.exec("INSERT INTO \"Tembra\" (\"KEY STRING\", \"TEMPLATE\") VALUES ('hex', "
                           "'Mask := $FF; {$IFDEF X}~ #$0D' || char(13) || char(10) || 'x\\y~z' || char(0) || '!')"));
    }
    items = CompletionItems(Result("textDocument/completion", DocumentAt(uri, 2, 0)));
    ASSERT_TRUE(items.count("hex")) << "the table is read again when it changed";
    EXPECT_EQ(NewText(items["hex"]), "Mask := \\$FF; {\\$IFDEF X\\}$0 #\\$0D\nx\\\\yz!") << "the NUL dropped";
}

// What a client gets for the key typed before the cursor: the edit covers the key, and
// without snippets the further lines stand under the key's column, as Apply template
// puts them.
TEST_F(ServerTest, EachTemplateReplacesTheKeyTypedAndClientsWithoutSnippetsGetIndentedPlainLines)
{
    const QJsonObject plain {};
    const QJsonObject asIs {{"textDocument", QJsonObject {{"completion", QJsonObject {{"completionItem", QJsonObject {
        {"snippetSupport", true}, {"insertTextModeSupport", QJsonObject {{"valueSet", QJsonArray {1, 2}}}}}}}}}}};
    const struct {
        const char* What;
        const QJsonObject& Capabilities;
        std::string Line;
        const char* Key;
        int Start; // of the edit's range, which ends at the line's end (the cursor)
        std::string NewText;
        int Mode; // insertTextMode, 0 for none
    } cases[] = {
        {"a key typed at an indented line's end", plain, "    tryf", "tryf", 4, "try\n      \n    finally\n    end;", 1},
        {"half a key", plain, "    tr", "tryf", 4, "try\n      \n    finally\n    end;", 1},
        {"a key after code and a tab", plain, "\tx := be", "beg", 6, "begin\n\t       \n\t     end;", 1},
        {"a key after an accent", plain, "  { é } if", "if", 8, "if  then\n        begin\n        end;", 1},
        {"a key after a symbol", plain, "  x:=tr", "tryf", 5, "try\n       \n     finally\n     end;", 1},
        {"a key in capitals", plain, "  TRYF", "tryf", 2, "try\n    \n  finally\n  end;", 1},
        {"another key's word", plain, "  foo", "tryf", 2, "try\n    \n  finally\n  end;", 1},
        {"a snippet client that keeps the text as it is", asIs, "    tryf", "tryf", 4,
         "try\n      $0\n    finally\n    end;", 1},
        {"a snippet client that indents", FullCapabilities(), "    tryf", "tryf", 4, "try\n  $0\nfinally\nend;", 0},
    };
    for (const auto& c : cases) {
        Launch(c.Capabilities, FWorkspace.Path());
        const std::string uri = FileUri(FWorkspace.File("Typed.pas"));
        Open(uri, "unit Typed;\nimplementation\nprocedure P;\nbegin\n" + c.Line + "\nend;\nend.\n");
        const int character = static_cast<int>(QString::fromStdString(c.Line).size());
        auto items = CompletionItems(Result("textDocument/completion", DocumentAt(uri, 4, character)));
        ASSERT_TRUE(items.count(c.Key)) << c.What;
        const QJsonObject& item = items[c.Key];
        EXPECT_EQ(item.value("filterText").toString().toStdString(), c.Key) << c.What;
        EXPECT_EQ(item.value("insertTextFormat").toInt(), &c.Capabilities == &plain ? 1 : 2) << c.What;
        EXPECT_EQ(Text(item.value("textEdit").toObject().value("range")),
                  R"({"end":{"character":)" + std::to_string(character) + R"(,"line":4},"start":{"character":)"
                      + std::to_string(c.Start) + R"(,"line":4}})")
            << c.What;
        EXPECT_EQ(NewText(item), c.NewText) << c.What;
        EXPECT_EQ(NewText(item).find('\0'), std::string::npos) << c.What;
        EXPECT_EQ(item.value("insertTextMode").toInt(), c.Mode) << c.What;
    }
}

TEST_F(ServerTest, CommandsWriteTheAddInsTextsThroughApplyEdit)
{
    const std::string uri = OpenShapes();
    std::string text = testing_support::ReadFile(SourcePath("data/samples/Shapes.pas"));
    std::vector<QJsonObject> edits;
    bool accept = true;
    FClient->OnRequest = [&](const QJsonObject& request) -> QJsonValue {
        if (request.value("method").toString() != "workspace/applyEdit")
            return QJsonValue::Null;
        const QJsonArray changes = request.value("params").toObject().value("edit").toObject().value("documentChanges").toArray();
        EXPECT_EQ(changes.size(), 1);
        const QJsonObject change = changes.at(0).toObject();
        EXPECT_EQ(change.value("textDocument").toObject().value("uri").toString().toStdString(), uri);
        for (const QJsonValue e : change.value("edits").toArray())
            edits.push_back(e.toObject());
        return accept ? QJsonObject {{"applied", true}} : QJsonObject {{"applied", false}, {"failureReason", "read-only"}};
    };
    const QJsonValue done = Result("workspace/executeCommand",
                                   QJsonObject {{"command", "tembra.insertSeparator"},
                                                {"arguments", QJsonArray {QString::fromStdString(uri), Position(10, 7)}}});
    EXPECT_TRUE(done.isNull());
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(Text(edits[0].value("range")), R"({"end":{"character":0,"line":10},"start":{"character":0,"line":10}})");
    EXPECT_EQ(edits[0].value("newText").toString().toStdString(), "//" + std::string(70, '-') + "//\n");

    // The client applies it and tells the server; the header then goes before line 1.
    text = Apply(text, edits[0]);
    FClient->Notify("textDocument/didChange",
                    QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"version", 2}}},
                                 {"contentChanges", QJsonArray {QJsonObject {{"text", QString::fromStdString(text)}}}}});
    edits.clear();
    Result("workspace/executeCommand",
           QJsonObject {{"command", "tembra.insertFileHeader"}, {"arguments", QJsonArray {QString::fromStdString(uri)}}});
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(Text(edits[0].value("range")), R"({"end":{"character":0,"line":0},"start":{"character":0,"line":0}})");
    const std::string header = edits[0].value("newText").toString().toStdString();
    std::vector<std::string> lines;
    std::istringstream in(header);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 15u) << header;
    EXPECT_EQ(lines[0], "{" + std::string(74, '*'));
    EXPECT_EQ(lines[2], "* Copyright \xC2\xA9 ZAF Systems" + std::string(47, ' ') + "$ *");
    EXPECT_EQ(lines[5], "* File.......: Shapes.pas" + std::string(46, ' ') + " $ *");
    EXPECT_EQ(lines[6], "* Author.....: Jane Doe" + std::string(48, ' ') + " $ *");
    EXPECT_EQ(lines[7], "* Date.......: " + HeaderDate() + std::string(56 - HeaderDate().size(), ' ') + " $ *");
    EXPECT_EQ(lines[14], std::string(74, '*') + "}");
    EXPECT_EQ(header.back(), '\n');
    EXPECT_EQ(header.find('\r'), std::string::npos) << "an LF unit gets LF line ends";

    // A client that does not apply the edit: the command fails, saying why.
    accept = false;
    const QJsonObject refused = FClient->Request(
        "workspace/executeCommand",
        QJsonObject {{"command", "tembra.insertFileHeader"}, {"arguments", QJsonArray {QString::fromStdString(uri)}}});
    EXPECT_EQ(ErrorCode(refused), -32803);
    EXPECT_THAT(refused.value("error").toObject().value("message").toString().toStdString(), testing::HasSubstr("read-only"));
}

TEST_F(ServerTest, CodeActionsOfferTheTwoCommands)
{
    const std::string uri = OpenShapes();
    const QJsonObject params {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}},
                              {"range", QJsonObject {{"start", Position(7, 3)}, {"end", Position(7, 3)}}},
                              {"context", QJsonObject {{"diagnostics", QJsonArray {}}}}};
    const QJsonArray actions = Result("textDocument/codeAction", params).toArray();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0].toObject().value("command").toObject().value("command").toString(), "tembra.insertFileHeader");
    const QJsonObject separator = actions[1].toObject().value("command").toObject();
    EXPECT_EQ(separator.value("command").toString(), "tembra.insertSeparator");
    EXPECT_EQ(Text(separator.value("arguments")), "[\"" + uri + R"(",{"character":0,"line":7}])");
    QJsonObject only = params;
    only.insert("context", QJsonObject {{"diagnostics", QJsonArray {}}, {"only", QJsonArray {"quickfix"}}});
    EXPECT_EQ(Result("textDocument/codeAction", only).toArray().size(), 0);
}

TEST_F(ServerTest, BadInputIsAnsweredWithErrorsAndTheServerLivesOn)
{
    const std::string uri = OpenShapes();
    const auto nullIdError = [this](const std::string& raw) {
        FClient->SendRaw(raw);
        const QJsonObject answer = FClient->WaitFor([](const QJsonObject& m) { return m.value("id").isNull() && m.contains("error"); });
        return answer.value("error").toObject().value("code").toInt();
    };
    // Broken framing: the header block is passed over and reading goes on after it.
    EXPECT_EQ(nullIdError("Content-Type: application/json\r\n\r\n"), -32700);
    EXPECT_EQ(nullIdError("Content-Length: twelve\r\n\r\n"), -32700);
    EXPECT_EQ(nullIdError("garbage without a colon\r\n\r\n"), -32700);
    // A body that is no JSON, and JSON that is no message.
    const std::string junk = "{\"jsonrpc\": \"2.0\", \"id\": 5, \"method\":";
    EXPECT_EQ(nullIdError("Content-Length: " + std::to_string(junk.size()) + "\r\n\r\n" + junk), -32700);
    EXPECT_EQ(nullIdError("Content-Length: 7\r\n\r\n[1,2,3]"), -32600);

    const auto code = [this](const char* method, const QJsonValue& params) {
        const QJsonObject r = FClient->Request(method, params);
        EXPECT_FALSE(r.isEmpty()) << method << ": no answer";
        return ErrorCode(r);
    };
    EXPECT_EQ(code("textDocument/frobnicate", QJsonObject {}), -32601);
    EXPECT_EQ(code("textDocument/definition", QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}}}),
              -32602) << "no position";
    EXPECT_EQ(code("textDocument/definition",
                   QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}},
                                {"position", QJsonObject {{"line", "ten"}, {"character", 0}}}}),
              -32602);
    EXPECT_EQ(code("textDocument/references", QJsonArray {1, 2}), -32602);
    EXPECT_EQ(code("textDocument/documentSymbol", QJsonObject {{"textDocument", QJsonObject {{"uri", "file:///never/opened.pas"}}}}),
              -32602);
    EXPECT_EQ(code("workspace/executeCommand", QJsonObject {{"command", "tembra.frobnicate"}}), -32602);
    // A message without jsonrpc, and a request with an id of the wrong type.
    FClient->Send(QJsonObject {{"id", 77}, {"method", "shutdown"}});
    EXPECT_EQ(ErrorCode(FClient->Response(77)), -32600);
    const std::string badId = R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})";
    EXPECT_EQ(nullIdError("Content-Length: " + std::to_string(badId.size()) + "\r\n\r\n" + badId), -32600);
    // Notifications with bad params are only logged.
    FClient->Notify("textDocument/didChange", QJsonObject {{"textDocument", QJsonObject {{"uri", "file:///never.pas"}}}});

    // Still serving, and the document still as it was.
    EXPECT_EQ(Spots(Result("textDocument/definition", DocumentAt(uri, 170, 9))), (std::vector<Spot> {{105, 9, 19}}));
    const QJsonObject logged = FClient->WaitFor([](const QJsonObject& m) {
        return m.value("method") == QJsonValue("window/logMessage")
            && m.value("params").toObject().value("message").toString().contains("Document not open: file:///never.pas");
    });
    EXPECT_FALSE(logged.isEmpty()) << "the log tells why the notification did nothing";
}

TEST_F(ServerTest, ACancelledRequestIsAnsweredAsCancelled)
{
    // A unit long enough that looking for references takes a while.
    std::string big;
    for (int i = 0; i < 400000; ++i)
        big += "  Value := Compute(Value, " + std::to_string(i) + "); // a line that mentions nothing else\n";
    const std::string uri = FileUri(FWorkspace.File("Big.pas"));
    Open(uri, big);
    Result("textDocument/definition", DocumentAt(uri, 0, 0)); // the text is in before the race starts
    QJsonObject refs = DocumentAt(uri, 0, 4);
    refs.insert("context", QJsonObject {{"includeDeclaration", false}});
    const int id = FClient->Start("textDocument/references", refs);
    FClient->Notify("$/cancelRequest", QJsonObject {{"id", id}});
    const QJsonObject answer = FClient->Response(id);
    EXPECT_EQ(ErrorCode(answer), -32800) << Text(answer).substr(0, 200);
    // Cancelling what is answered already, or never was, changes nothing.
    FClient->Notify("$/cancelRequest", QJsonObject {{"id", 9999}});
    EXPECT_EQ(Result("textDocument/definition", DocumentAt(uri, 0, 4)).toArray().size(), 0);
}

TEST_F(ServerTest, WorkspaceSymbolsFromTheFoldersUnitsKeptUpToDate)
{
    testing_support::WriteFile(FWorkspace.File("Shapes.pas"), testing_support::ReadFile(SourcePath("data/samples/Shapes.pas")));
    // A Windows-1252 unit with CR LF: its names reach the client as UTF-8.
    testing_support::WriteFile(FWorkspace.File("Gruss.pas"), "unit Gruss;\r\ninterface\r\nprocedure Gr\xFC\xDF" "e;\r\nimplementation\r\nend.\r\n");
    testing_support::WriteFile(FWorkspace.File(".hidden.pas"), "unit Hidden;\ninterface\nprocedure Secret;\nimplementation\nend.\n");
    Launch(FullCapabilities(), FWorkspace.Path());
    const QJsonObject end = FClient->WaitFor([](const QJsonObject& m) {
        return m.value("method") == QJsonValue("$/progress")
            && m.value("params").toObject().value("value").toObject().value("kind") == QJsonValue("end");
    });
    ASSERT_FALSE(end.isEmpty()) << "the index reports its end";
    const auto names = [this](const char* query) {
        std::vector<std::string> found;
        for (const QJsonValue v : Result("workspace/symbol", QJsonObject {{"query", query}}).toArray())
            found.push_back(v.toObject().value("name").toString().toStdString());
        return found;
    };
    // Prefix matches first (in name order), then names that hold its letters in order, best
    // first (two alike: the shorter).
    EXPECT_THAT(names("tshapel"), testing::ElementsAre("TShapeList", "TShapeList", "TShapeList.Add", "TShapeList.BeginUpdate",
                                                       "TShapeList.Clear", "TShapeList.Create", "TShapeList.Delete",
                                                       "TShapeList.Destroy", "TShapeList.DoChange", "TShapeList.EndUpdate",
                                                       "TShapeList.GetCount", "TShapeList.GetShape", "TShapeList.PaintAll",
                                                       "TShapeList.ShapeAt", "TShapeClass", "TShape.SetSelected"));
    EXPECT_THAT(names("hittest"), testing::ElementsAre("HitTest", "HitTest", "TShape.HitTest", "TEllipse.HitTest"));
    EXPECT_THAT(names("nrmrct"), testing::ElementsAre("NormalRect", "NormalRect"));
    EXPECT_THAT(names("grü"), testing::ElementsAre("Grüße"));
    EXPECT_THAT(names("secret"), testing::Not(testing::Contains("Secret"))) << "hidden folders and files are left out";
    const QJsonObject first = Result("workspace/symbol", QJsonObject {{"query", "ShapeKindName"}}).toArray().at(0).toObject();
    EXPECT_EQ(first.value("kind").toInt(), 12);
    EXPECT_EQ(first.value("location").toObject().value("uri").toString().toStdString(), FileUri(FWorkspace.File("Shapes.pas")));
    EXPECT_EQ(Text(first.value("location").toObject().value("range")),
              R"({"end":{"character":22,"line":104},"start":{"character":9,"line":104}})");

    // A new unit reported by the client's watcher, a saved one, a deleted one.
    testing_support::WriteFile(FWorkspace.File("Added.pas"), "unit Added;\ninterface\nconst Zebra = 1;\nimplementation\nend.\n");
    FClient->Notify("workspace/didChangeWatchedFiles",
                    QJsonObject {{"changes", QJsonArray {QJsonObject {{"uri", QString::fromStdString(FileUri(FWorkspace.File("Added.pas")))}, {"type", 1}},
                                                         QJsonObject {{"uri", QString::fromStdString(FileUri(FWorkspace.File("Gruss.pas")))}, {"type", 3}}}}});
    const std::string saved = FileUri(FWorkspace.File("Saved.pas"));
    Open(saved, "unit Saved;\ninterface\nvar Yak: Integer;\nimplementation\nend.\n");
    FClient->Notify("textDocument/didSave", QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(saved)}}}});
    std::vector<std::string> zebra, yak, gruss;
    for (int tries = 0; tries < 500 && (zebra.empty() || yak.empty() || !gruss.empty()); ++tries) {
        if (tries > 0)
            ::usleep(10000);
        zebra = names("zebra");
        yak = names("yak");
        gruss = names("grü");
    }
    EXPECT_THAT(zebra, testing::ElementsAre("Zebra"));
    EXPECT_THAT(yak, testing::ElementsAre("Yak"));
    EXPECT_TRUE(gruss.empty());
}

TEST_F(ServerTest, AClientWithoutTreesGetsAFlatList)
{
    Launch(QJsonObject {}, FWorkspace.Path());
    const std::string uri = OpenShapes();
    const QJsonArray list =
        Result("textDocument/documentSymbol", QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}}})
            .toArray();
    bool found = false;
    for (const QJsonValue v : list) {
        const QJsonObject s = v.toObject();
        EXPECT_FALSE(s.contains("children"));
        if (s.value("name") == QJsonValue("FBounds")) {
            found = true;
            EXPECT_EQ(s.value("containerName").toString(), "TShape");
            EXPECT_EQ(s.value("location").toObject().value("uri").toString().toStdString(), uri);
        }
    }
    EXPECT_TRUE(found);
}

} // namespace
