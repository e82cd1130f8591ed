// `tembra lsp` where clients and workspaces are unkind: "params": null, FIFOs named like
// units, a workspace folder that is the whole file system or the user's home, folders
// with more units than the index takes; and where its log goes.
#include "tests/lsp/ServerFixture.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace lsp_test;

namespace {

class ServerTrust : public ServerFixture {
protected:
    // The raw message with "params": null, as some clients send it.
    void SendWithNullParams(const std::string& method, int id = 0)
    {
        const std::string body = id ? R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":null})"
                                    : R"({"jsonrpc":"2.0","method":")" + method + R"(","params":null})";
        FClient->SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    QJsonObject WaitForIndexEnd()
    {
        return FClient->WaitFor([](const QJsonObject& m) {
            return m.value("method") == QJsonValue("$/progress")
                && m.value("params").toObject().value("value").toObject().value("kind") == QJsonValue("end");
        });
    }

    // The next window/showMessage (or logMessage) whose text holds part; empty when none came.
    QJsonObject WaitForMessage(const char* method, const std::string& part)
    {
        return FClient->WaitFor([method, part](const QJsonObject& m) {
            return m.value("method") == QJsonValue(method)
                && m.value("params").toObject().value("message").toString().toStdString().find(part) != std::string::npos;
        });
    }

    std::vector<std::string> Names(const char* query)
    {
        std::vector<std::string> found;
        for (const QJsonValue v : Result("workspace/symbol", QJsonObject {{"query", query}}).toArray())
            found.push_back(v.toObject().value("name").toString().toStdString());
        return found;
    }

    // The names once an update on a worker has brought some (none after five seconds).
    std::vector<std::string> NamesOnceIn(const char* query)
    {
        std::vector<std::string> found;
        for (int tries = 0; tries < 500 && found.empty(); ++tries) {
            if (tries)
                ::usleep(10000);
            found = Names(query);
        }
        return found;
    }

    std::string Unit(const std::string& name, const std::string& declaration)
    {
        return "unit " + name + ";\ninterface\n" + declaration + "\nimplementation\nend.\n";
    }
};

TEST_F(ServerTrust, NullParamsCountAsNoneSoShutdownAndExitEndTheServer)
{
    SendWithNullParams("shutdown", 41);
    const QJsonObject answer = FClient->Response(41);
    EXPECT_TRUE(answer.contains("result") && answer.value("result").isNull()) << Text(answer);
    SendWithNullParams("exit");
    EXPECT_EQ(FClient->WaitExit(), 0) << "exit after shutdown, both with null params";

    // A request that needs params names what is missing, as for absent ones.
    Launch(FullCapabilities(), FWorkspace.Path());
    SendWithNullParams("workspace/symbol", 42);
    const QJsonObject refused = FClient->Response(42);
    EXPECT_EQ(ErrorCode(refused), -32602) << Text(refused);
    EXPECT_THAT(Text(refused), testing::HasSubstr("Missing query"));
}

// A FIFO named like a unit, saved or reported by the watcher many times over: no worker
// may wait on it, so requests are still answered and the server still ends.
TEST_F(ServerTrust, AFifoNamedLikeAUnitIsRefusedWithoutWaiting)
{
    const std::string fifo = FWorkspace.File("Pipe.pas");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testing_support::WriteFile(FWorkspace.File("Real.pas"), Unit("Real", "procedure Walrus;"));
    Launch(FullCapabilities(), FWorkspace.Path());
    ASSERT_FALSE(WaitForIndexEnd().isEmpty()) << "the first scan passes the FIFO by";
    EXPECT_THAT(Names("walrus"), testing::ElementsAre("Walrus"));

    const QString uri = QString::fromStdString(FileUri(fifo));
    QJsonArray changes;
    for (int i = 0; i < 8; ++i)
        changes.append(QJsonObject {{"uri", uri}, {"type", i % 2 ? 2 : 1}});
    for (int round = 0; round < 8; ++round) { // more events than there are workers
        FClient->Notify("workspace/didChangeWatchedFiles", QJsonObject {{"changes", changes}});
        FClient->Notify("textDocument/didSave", QJsonObject {{"textDocument", QJsonObject {{"uri", uri}}}});
    }
    const std::string shapes = OpenShapes();
    const QJsonValue outline = Result("textDocument/documentSymbol",
                                      QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(shapes)}}}});
    EXPECT_FALSE(outline.toArray().isEmpty()) << "a request goes through the workers after the FIFO's events";
    EXPECT_FALSE(WaitForMessage("window/logMessage", "Pipe.pas: Not a regular file").isEmpty())
        << "the log says why it was left out";
    EXPECT_THAT(Names("walrus"), testing::ElementsAre("Walrus"));
    FClient->Request("shutdown");
    FClient->Notify("exit");
    EXPECT_EQ(FClient->WaitExit(), 0);
}

// Kate starts a server with the home folder as its root when there is no project.
TEST_F(ServerTrust, TheFileSystemsRootOrTheHomeFolderIsNotWalkedOnlyOpenUnitsAreIndexed)
{
    testing_support::TempDir home;
    testing_support::WriteFile(home.File("Stray.pas"), Unit("Stray", "procedure Narwhal;"));
    const struct {
        std::string Root;
        const char* Why;
    } cases[] = {
        {"/", "is the file system's root"},
        {home.Path(), "is your home folder"},
        {home.Path() + "/", "is your home folder"},
        {std::filesystem::path(home.Path()).parent_path().string(), "is a folder that holds your home folder"},
    };
    for (const auto& c : cases) {
        // The bound keeps a failure small: it would index the first units it met.
        Launch(FullCapabilities(), c.Root, QJsonObject {{"maxIndexedUnits", 20}}, {}, {{"HOME", home.Path()}});
        const QJsonObject shown = WaitForMessage("window/showMessage", c.Why);
        ASSERT_FALSE(shown.isEmpty()) << c.Root;
        EXPECT_EQ(shown.value("params").toObject().value("type").toInt(), 2) << "a warning";
        EXPECT_THAT(Text(shown), testing::HasSubstr("only the open units are indexed"));
        const QJsonObject end = WaitForIndexEnd();
        EXPECT_THAT(Text(end), testing::HasSubstr("0 units")) << c.Root;
        EXPECT_THAT(Names("narwhal"), testing::IsEmpty()) << c.Root;
    }

    // What the user opens is found, while it is open.
    const std::string opened = FileUri(home.File("Opened.pas"));
    Open(opened, Unit("Opened", "procedure Manatee;"));
    EXPECT_THAT(NamesOnceIn("manatee"), testing::ElementsAre("Manatee"));
    FClient->Notify("textDocument/didClose", QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(opened)}}}});
    EXPECT_THAT(Names("manatee"), testing::IsEmpty()) << "closed: out of the index";

    // A folder inside the home folder is a project, walked as before.
    testing_support::TempDir project(home.Path());
    testing_support::WriteFile(project.File("Inside.pas"), Unit("Inside", "procedure Dugong;"));
    Launch(FullCapabilities(), project.Path(), {}, {}, {{"HOME", home.Path()}});
    EXPECT_THAT(Text(WaitForIndexEnd()), testing::HasSubstr("1 units"));
    EXPECT_THAT(Names("dugong"), testing::ElementsAre("Dugong"));
}

TEST_F(ServerTrust, TheIndexTakesNoMoreUnitsThanItsBoundAndSaysSo)
{
    for (const char* name : {"Ant", "Bee", "Cat", "Dog", "Eel"})
        testing_support::WriteFile(FWorkspace.File(std::string(name) + ".pas"),
                                   Unit(name, std::string("procedure Zz") + name + ";"));
    Launch(FullCapabilities(), FWorkspace.Path(), QJsonObject {{"maxIndexedUnits", 3}}, {"--log-level", "debug"});
    const QJsonObject shown = WaitForMessage("window/showMessage", "more than 3 units");
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_THAT(Text(shown), testing::HasSubstr("maxIndexedUnits"));
    EXPECT_THAT(Text(WaitForIndexEnd()), testing::HasSubstr("3 units, 6 declarations (the bound on units reached)"));
    const std::vector<std::string> in = Names("zz");
    ASSERT_EQ(in.size(), 3u);

    // A new unit the watcher reports stays out too; a changed one that is in is read again.
    const std::string kept = FWorkspace.File(in[0].substr(2) + ".pas"); // "ZzBee": Bee.pas
    testing_support::WriteFile(FWorkspace.File("Fox.pas"), Unit("Fox", "procedure ZzFox;"));
    testing_support::WriteFile(kept, Unit("Kept", "procedure ZzAnteater;"));
    FClient->Notify("workspace/didChangeWatchedFiles",
                    QJsonObject {{"changes", QJsonArray {QJsonObject {{"uri", QString::fromStdString(FileUri(FWorkspace.File("Fox.pas")))}, {"type", 1}},
                                                         QJsonObject {{"uri", QString::fromStdString(FileUri(kept))}, {"type", 2}}}}});
    EXPECT_THAT(NamesOnceIn("zzanteater"), testing::ElementsAre("ZzAnteater"));
    EXPECT_FALSE(WaitForMessage("window/logMessage", "Fox.pas left out: the bound on units is reached").isEmpty());
    EXPECT_THAT(Names("zzfox"), testing::IsEmpty());

    // Without the option, the default bound takes them all.
    Launch(FullCapabilities(), FWorkspace.Path());
    EXPECT_THAT(Text(WaitForIndexEnd()), testing::HasSubstr("6 units, 12 declarations\""));
}

TEST_F(ServerTrust, TheLogGoesToTheClientAtTheLevelAskedNothingToStandardError)
{
    const auto logged = [this](const std::string& part) { return WaitForMessage("window/logMessage", part); };
    FClient->Notify("textDocument/didChange", QJsonObject {{"textDocument", QJsonObject {{"uri", "file:///never.pas"}}}});
    const QJsonObject warning = logged("Document not open: file:///never.pas");
    ASSERT_FALSE(warning.isEmpty());
    EXPECT_EQ(warning.value("params").toObject().value("type").toInt(), 2);
    const QJsonObject ready = logged("workspace index ready");
    EXPECT_EQ(ready.value("params").toObject().value("type").toInt(), 3) << Text(ready);
    FClient->Notify("$/unknown/thing");
    FClient->Notify("tembra/unknownNotification");
    FClient->Request("shutdown"); // answered after every entry the notifications before it made
    for (const QJsonObject& m : FClient->Seen())
        EXPECT_THAT(Text(m), testing::Not(testing::HasSubstr("ignored notification"))) << "a debug entry at level info";
    FClient->Notify("exit");
    EXPECT_EQ(FClient->WaitExit(), 0);
    EXPECT_EQ(FClient->Stderr(), "");

    Launch(FullCapabilities(), FWorkspace.Path(), {}, {"--log-level", "debug"});
    FClient->Notify("tembra/unknownNotification");
    const QJsonObject debug = logged("ignored notification tembra/unknownNotification");
    ASSERT_FALSE(debug.isEmpty());
    EXPECT_EQ(debug.value("params").toObject().value("type").toInt(), 4);

    Launch(FullCapabilities(), FWorkspace.Path(), {}, {"--log-level", "error"});
    FClient->Notify("textDocument/didChange", QJsonObject {{"textDocument", QJsonObject {{"uri", "file:///never.pas"}}}});
    FClient->Request("shutdown");
    for (const QJsonObject& m : FClient->Seen())
        EXPECT_NE(m.value("method"), QJsonValue("window/logMessage")) << "only errors at level error: " << Text(m);
}

} // namespace
