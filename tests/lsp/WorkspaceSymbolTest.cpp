// workspace/symbol on a workspace the test writes: the ranking as a user sees it, and
// what is said when more names match than the answer holds.
#include "tests/lsp/ServerFixture.h"

#include <QJsonArray>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace lsp_test;

namespace {

class WorkspaceSymbol : public ServerFixture {
protected:
    // Starts the server and waits for the end of its $/progress, so a query after it is asked of a
    // finished index. The tests write their files before this call. A failed ASSERT here leaves
    // only this helper, not the test.
    void Index()
    {
        Launch(FullCapabilities(), FWorkspace.Path());
        ASSERT_FALSE(FClient->WaitFor([](const QJsonObject& m) {
                                 return m.value("method") == QJsonValue("$/progress")
                                     && m.value("params").toObject().value("value").toObject().value("kind") == QJsonValue("end");
                             }).isEmpty());
    }
    // Keeps the order of the answer, which is the ranking the tests compare.
    std::vector<std::string> Names(const char* query)
    {
        std::vector<std::string> found;
        for (const QJsonValue v : Result("workspace/symbol", QJsonObject {{"query", query}}).toArray())
            found.push_back(v.toObject().value("name").toString().toStdString());
        return found;
    }
};

TEST_F(WorkspaceSymbol, CamelHumpsComeFirst)
{
    testing_support::WriteFile(FWorkspace.File("Writers.pas"), "unit Writers;\ninterface\ntype\n"
                                                               "  TestExtendedTimeDateWriter = class end;\n"
                                                               "  TextDecodeAndTimeWrapper = class end;\n"
                                                               "  TTextDateWriter = class end;\n"
                                                               "  TBaseWriter = class end;\n"
                                                               "implementation\nend.\n");
    Index();
    // TBaseWriter is left out because it has no "x" for the query's second letter.
    EXPECT_THAT(Names("TxtDateWr"),
                testing::ElementsAre("TTextDateWriter", "TestExtendedTimeDateWriter", "TextDecodeAndTimeWrapper"));
    EXPECT_THAT(Names("writer"), testing::ElementsAre("Writers", "TBaseWriter", "TTextDateWriter", "TestExtendedTimeDateWriter"));
}

TEST_F(WorkspaceSymbol, AListCutAtItsLimitIsSaidToBeIncomplete)
{
    std::string unit = "unit Many;\ninterface\n";
    // With NotEvery this makes 301 names that hold "every", 45 more than the 256 an answer
    // carries.
    for (int i = 0; i < 300; ++i)
        unit += "procedure Every" + std::to_string(i) + ";\n";
    unit += "procedure NotEvery;\nimplementation\nend.\n";
    testing_support::WriteFile(FWorkspace.File("Many.pas"), unit);
    Index();
    // What the log said of a query, once the answer to a request after it came.
    const auto incomplete = [this](const std::string& query) {
        // Shutdown serves as that later request, and the server is asked no more queries after it,
        // so Index runs again before the next one.
        FClient->Request("shutdown");
        const std::string said = "workspace/symbol \"" + query + "\": the 256 best of more matches; type more of the name to see others";
        for (const QJsonObject& m : FClient->Seen())
            if (m.value("params").toObject().value("message").toString().toStdString() == said)
                return true;
        return false;
    };
    EXPECT_EQ(Names("every").size(), 256u) << "names that begin with it fill the list";
    EXPECT_TRUE(incomplete("every"));
    Index();
    // Of 0 to 299, the numbers with a 2 are 19 below 100, 19 from 100 to 199 and the hundred from
    // 200 on: 138, under the limit, so no message is expected.
    EXPECT_EQ(Names("ery2").size(), 138u) << "every name with a 2 after its letters";
    EXPECT_FALSE(incomplete("ery2"));
    Index();
    EXPECT_EQ(Names("ery").size(), 256u) << "names that hold it, more than fit";
    EXPECT_TRUE(incomplete("ery"));
}

} // namespace
