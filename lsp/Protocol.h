// JSON-RPC as the protocol uses it: error codes, the error a handler raises, and reading
// the parameters of a message with errors that say which field was wrong.
#pragma once

#include "platform/Exceptions.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <string>

namespace lsp {

namespace ErrorCodes {
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int InternalError = -32603;
constexpr int ServerNotInitialized = -32002;
constexpr int RequestFailed = -32803;
constexpr int RequestCancelled = -32800;
} // namespace ErrorCodes

// An error answer to a request: the code and the message the client sees.
class ERpcError : public platform::Exception {
public:
    ERpcError(int code, std::string message) : Exception(std::move(message)), Code(code) {}
    int Code;
};

// Raised where a request's work finds that the client cancelled it.
class ERequestCancelled : public ERpcError {
public:
    ERequestCancelled() : ERpcError(ErrorCodes::RequestCancelled, "Request cancelled") {}
};

[[noreturn]] void InvalidParams(const std::string& message);

// Members of a parameter object; each raises InvalidParams naming the field when it is
// missing or of the wrong type. path is the field's place for the message ("position").
QJsonObject ObjectField(const QJsonObject& object, const char* name, const std::string& path);
std::string StringField(const QJsonObject& object, const char* name, const std::string& path);
int IntField(const QJsonObject& object, const char* name, const std::string& path);
// The parameters of a request or notification as an object; absent ones as an empty
// object, anything else InvalidParams.
QJsonObject ParamsObject(const QJsonValue& params);

// A value as JSON text, for messages and tests.
std::string Compact(const QJsonValue& value);

QString Q(const std::string& utf8);
std::string S(const QString& text);

} // namespace lsp
