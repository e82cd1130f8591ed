#include "lsp/Protocol.h"

#include <QJsonDocument>

#include <limits>

namespace lsp {

void InvalidParams(const std::string& message) { throw ERpcError(ErrorCodes::InvalidParams, message); }

namespace {

QJsonValue Field(const QJsonObject& object, const char* name, const std::string& path)
{
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined())
        InvalidParams("Missing " + path);
    return value;
}

} // namespace

QJsonObject ObjectField(const QJsonObject& object, const char* name, const std::string& path)
{
    const QJsonValue value = Field(object, name, path);
    if (!value.isObject())
        InvalidParams(path + " must be an object");
    return value.toObject();
}

std::string StringField(const QJsonObject& object, const char* name, const std::string& path)
{
    const QJsonValue value = Field(object, name, path);
    if (!value.isString())
        InvalidParams(path + " must be a string");
    return S(value.toString());
}

int IntField(const QJsonObject& object, const char* name, const std::string& path)
{
    const QJsonValue value = Field(object, name, path);
    const double d = value.toDouble(-1);
    // The protocol's uinteger: whole, not negative, within 32 bits.
    if (!value.isDouble() || d < 0 || d != static_cast<double>(static_cast<long long>(d))
        || d > std::numeric_limits<int>::max())
        InvalidParams(path + " must be an unsigned integer");
    return static_cast<int>(d);
}

QJsonObject ParamsObject(const QJsonValue& params)
{
    if (params.isUndefined())
        return {}; // absent: each field it lacks is named where it is needed
    if (!params.isObject())
        InvalidParams("params must be an object");
    return params.toObject();
}

std::string Compact(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    QJsonArray wrapped {value};
    const std::string text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact).toStdString();
    return text.substr(1, text.size() - 2);
}

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::string S(const QString& text) { return text.toUtf8().toStdString(); }

} // namespace lsp
