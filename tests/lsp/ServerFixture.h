// A running `tembra lsp` for one test: its own template table (the starter templates),
// its own settings store (author "Jane Doe", tag "JD"), a workspace folder, and an
// initialized session with a client that can do everything the server offers.
#pragma once

#include "tests/lsp/LspClient.h"
#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lsp_test {

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Starts the server (again) and sends initialize and initialized; options go as
    // initializationOptions, arguments after "lsp", env into its environment.
    void Launch(const QJsonObject& capabilities, const std::string& root, const QJsonObject& options = {},
                const std::vector<std::string>& arguments = {}, const std::map<std::string, std::string>& env = {});
    static QJsonObject FullCapabilities();

    void Open(const std::string& uri, const std::string& text, int version = 1);
    std::string OpenShapes(); // data/samples/Shapes.pas; its URI
    // The result of a request, failing the test on an error answer.
    QJsonValue Result(const char* method, const QJsonValue& params);
    // The error code of a request's answer (0 for a result).
    int ErrorCode(const QJsonObject& response) const;

    testing_support::StoreEnv FStore;
    testing_support::TempDir FTemplates;
    testing_support::TempDir FWorkspace;
    std::unique_ptr<TLspClient> FClient;
    QJsonObject FInitializeResult;
};

std::string Text(const QJsonValue& value); // JSON text, for messages

} // namespace lsp_test
