// The one number writer and the one JSON string writer: what they write is read back
// the same, and the JSON is valid for a real parser (Qt's) whatever bytes it is given.
#include "platform/TextAppend.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <climits>

namespace {

std::string Json(std::string_view value)
{
    std::string s;
    platform::AppendJsonString(s, value);
    return s;
}

// value in a JSON array, parsed by Qt: the string it reads, or a failure.
::testing::AssertionResult ParsesTo(const std::string& json, const QString& expected)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]"), &error);
    if (error.error != QJsonParseError::NoError)
        return ::testing::AssertionFailure() << json << ": " << error.errorString().toStdString() << " at "
                                             << error.offset;
    const QString got = doc.array().at(0).toString();
    if (got != expected)
        return ::testing::AssertionFailure() << json << " reads as " << got.toStdString();
    return ::testing::AssertionSuccess();
}

TEST(TextAppend, EveryByteMakesValidJsonThatReadsBack)
{
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string value = "a" + std::string(1, static_cast<char>(b)) + "z";
        const std::string json = Json(value);
        // A byte that is no UTF-8 on its own stands for the character of its value.
        EXPECT_TRUE(ParsesTo(json, QString("a") + QChar(b) + "z"));
        EXPECT_EQ(platform::JsonStringAt(json, 1), value);
    }
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string json = Json(all);
    EXPECT_EQ(platform::JsonStringAt(json, 1), all);
    QString latin1;
    for (int b = 0; b < 256; ++b)
        latin1 += QChar(b);
    EXPECT_TRUE(ParsesTo(json, latin1));
}

TEST(TextAppend, Utf8IsKeptAndBrokenSequencesEscaped)
{
    struct Case {
        std::string value, json;
    } cases[] = {
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"\xe2\x82\xac 5", "\"\xe2\x82\xac 5\""},       // the euro sign
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""}, // beyond the 16-bit plane
        {"\xc3", "\"\\u00c3\""},                       // a sequence cut short
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},            // an overlong "/"
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""}, // a surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""}, // above U+10FFFF
        {"\xe9t\xe9", "\"\\u00e9t\\u00e9\""},          // Windows-1252
        {"\"q\" \\ \x01\n\t\x7f", "\"\\\"q\\\" \\\\ \\u0001\\u000a\\u0009\x7f\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Json(c.value), c.json);
        EXPECT_EQ(platform::JsonStringAt(c.json, 1), c.value);
    }
    // Shorter escapes another writer uses read back too.
    EXPECT_EQ(platform::JsonStringAt("\"a\\nb\\tc\\/d\\u0041\"", 1), "a\nb\tc/dA");
}

TEST(TextAppend, Numbers)
{
    for (const long long n : {0LL, 7LL, -1LL, 4294967295LL, 4294967296LL, LLONG_MAX, LLONG_MIN}) {
        std::string s = "x";
        platform::AppendNumber(s, n);
        EXPECT_EQ(s, "x" + std::to_string(n));
        char buf[platform::MaxNumberSize];
        EXPECT_EQ(std::string(buf, platform::PutNumber(buf, n)), std::to_string(n));
    }
}

} // namespace
