#include "tests/lsp/ServerFixture.h"

#include "addin/settings/ExpReg.h"
#include "addin/templates/TemplateTable.h"
#include "addin/templates/TemplateText.h"

#include <QJsonDocument>

using namespace addin;

namespace lsp_test {

std::string Text(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    return QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact).toStdString();
}

void ServerFixture::SetUp()
{
    TExpRegistry settings;
    settings.WriteAuthor("Jane Doe");
    settings.WriteAuthorTag("JD");
    CreateTemplateTable(FTemplates.Path() + "/", StarterTemplates());
    Launch(FullCapabilities(), FWorkspace.Path());
}

QJsonObject ServerFixture::FullCapabilities()
{
    return QJsonObject {
        {"textDocument", QJsonObject {{"documentSymbol", QJsonObject {{"hierarchicalDocumentSymbolSupport", true}}},
                                      {"completion", QJsonObject {{"completionItem", QJsonObject {{"snippetSupport", true}}}}}}},
        {"workspace", QJsonObject {{"applyEdit", true}, {"workspaceEdit", QJsonObject {{"documentChanges", true}}}}},
        {"window", QJsonObject {{"workDoneProgress", true}}},
    };
}

void ServerFixture::Launch(const QJsonObject& capabilities, const std::string& root, const QJsonObject& options,
                           const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env)
{
    std::vector<std::string> argv {testing_support::BinDir() + "/tembra", "lsp", "--templates", FTemplates.Path()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> environment = env;
    environment.emplace("XDG_CONFIG_HOME", FStore.ConfigHome());
    FClient = std::make_unique<TLspClient>(argv, environment);
    QJsonObject params {{"processId", QJsonValue::Null},
                        {"rootUri", QString::fromStdString(FileUri(root))},
                        {"capabilities", capabilities}};
    if (!options.isEmpty())
        params.insert("initializationOptions", options);
    const QJsonObject response = FClient->Request("initialize", params);
    ASSERT_TRUE(response.contains("result")) << Text(response) << FClient->Stderr();
    FInitializeResult = response.value("result").toObject();
    FClient->Notify("initialized");
}

void ServerFixture::Open(const std::string& uri, const std::string& text, int version)
{
    FClient->Notify("textDocument/didOpen",
                    QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)},
                                                               {"languageId", "pascal"},
                                                               {"version", version},
                                                               {"text", QString::fromStdString(text)}}}});
}

std::string ServerFixture::OpenShapes()
{
    const std::string path = testing_support::SourcePath("data/samples/Shapes.pas");
    const std::string uri = FileUri(path);
    Open(uri, testing_support::ReadFile(path));
    return uri;
}

QJsonValue ServerFixture::Result(const char* method, const QJsonValue& params)
{
    const QJsonObject response = FClient->Request(method, params);
    EXPECT_TRUE(response.contains("result")) << method << ": " << Text(response) << FClient->Stderr();
    return response.value("result");
}

int ServerFixture::ErrorCode(const QJsonObject& response) const
{
    return response.value("error").toObject().value("code").toInt();
}

} // namespace lsp_test
