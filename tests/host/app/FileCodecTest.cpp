// From file bytes to the editor's buffer and back: UTF-8 with CR LF inside, the file's
// own encoding and line ends outside.
#include "host/app/FileCodec.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using app::TEncoding;
using app::TLineEnd;

struct CodecCase {
    const char* Name;
    std::string File;
    std::string Buffer;
    TEncoding Encoding;
    bool Bom;
    TLineEnd LineEnd;
};

const CodecCase Cases[] = {
    {"lf", "unit A;\ninterface\n", "unit A;\r\ninterface\r\n", TEncoding::Utf8, false, TLineEnd::Lf},
    {"crlf", "unit A;\r\ninterface\r\n", "unit A;\r\ninterface\r\n", TEncoding::Utf8, false, TLineEnd::CrLf},
    {"cr", "unit A;\rinterface\r", "unit A;\r\ninterface\r\n", TEncoding::Utf8, false, TLineEnd::Cr},
    {"no line end", "unit A;", "unit A;", TEncoding::Utf8, false, TLineEnd::Lf},
    {"empty", "", "", TEncoding::Utf8, false, TLineEnd::Lf},
    {"blank lines", "\n\n\n", "\r\n\r\n\r\n", TEncoding::Utf8, false, TLineEnd::Lf},
    // Mixed line ends stay as they are: converting them could not be undone.
    {"mixed line ends", "a\r\nb\nc\rd", "a\r\nb\nc\rd", TEncoding::Utf8, false, TLineEnd::Mixed},
    {"utf-8 accents", "{ Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9 }\n", "{ Gr\xC3\xBC\xC3\x9F" "e, caf\xC3\xA9 }\r\n",
        TEncoding::Utf8, false, TLineEnd::Lf},
    {"utf-8 beyond windows-1252", "s := '\xD0\x9F\xD1\x80\xD0\xB8 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80';\n",
        "s := '\xD0\x9F\xD1\x80\xD0\xB8 \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80';\r\n", TEncoding::Utf8, false,
        TLineEnd::Lf},
    {"utf-8 bom", "\xEF\xBB\xBFunit \xCE\xB1;\n", "unit \xCE\xB1;\r\n", TEncoding::Utf8, true, TLineEnd::Lf},
    {"nul bytes", std::string("a\0b\n", 4), std::string("a\0b\r\n", 5), TEncoding::Utf8, false, TLineEnd::Lf},
    {"c1 control in utf-8", "\xC2\x80\n", "\xC2\x80\r\n", TEncoding::Utf8, false, TLineEnd::Lf},
    // Bytes above 127 that stand alone: Windows-1252, each its character in the buffer.
    {"windows-1252", "{ caf\xE9 \x80 \x93q\x94 }\n", "{ caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D }\r\n",
        TEncoding::Windows1252, false, TLineEnd::Lf},
    {"cut utf-8 sequence", "abc\xC3" "def\n", "abc\xC3\x83" "def\r\n", TEncoding::Windows1252, false, TLineEnd::Lf},
    {"the five bytes windows-1252 leaves out", "\x81\x8D\x8F\x90\x9D\r\n", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\r\n",
        TEncoding::Windows1252, false, TLineEnd::CrLf},
    {"letters at the ends", "\xE9" "0123456789abcdef\xE8\xEA" "0123456\xFC",
        "\xC3\xA9" "0123456789abcdef\xC3\xA8\xC3\xAA" "0123456\xC3\xBC", TEncoding::Windows1252, false, TLineEnd::Lf},
    // UTF-8 beside stray bytes: no one encoding explains it, so its bytes are kept.
    {"mixed", "{ Caf\xC3\xA9 and caf\xE9 }\n", "{ Caf\xC3\xA9 and caf\xE9 }\r\n", TEncoding::Mixed, false, TLineEnd::Lf},
    {"stray byte first", "caf\xE9 { \xD0\xAF }\r\n", "caf\xE9 { \xD0\xAF }\r\n", TEncoding::Mixed, false, TLineEnd::CrLf},
    {"mixed with a bom", "\xEF\xBB\xBF{ caf\xE9 }\n", "{ caf\xE9 }\r\n", TEncoding::Mixed, true, TLineEnd::Lf},
};

class CodecCases : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecCases, DecodesAndSavesTheSameBytesBack)
{
    const CodecCase& c = GetParam();
    const app::TDecodedFile decoded = app::DecodeFile(c.File);
    EXPECT_EQ(decoded.Text, c.Buffer);
    EXPECT_EQ(decoded.Format.Encoding, c.Encoding);
    EXPECT_EQ(decoded.Format.Bom, c.Bom);
    EXPECT_EQ(decoded.Format.LineEnd, c.LineEnd);
    EXPECT_EQ(app::EncodeFile(decoded.Text, decoded.Format), c.File) << "an unedited save changes the file";
}

INSTANTIATE_TEST_SUITE_P(Files, CodecCases, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<CodecCase>& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(FileCodec, NewLinesTakeTheFilesOwnLineEnds)
{
    const std::string buffer = "a\r\nb\r\n";
    EXPECT_EQ(app::EncodeFile(buffer, {TEncoding::Utf8, false, TLineEnd::Lf}), "a\nb\n");
    EXPECT_EQ(app::EncodeFile(buffer, {TEncoding::Utf8, false, TLineEnd::Cr}), "a\rb\r");
    EXPECT_EQ(app::EncodeFile(buffer, {TEncoding::Utf8, false, TLineEnd::CrLf}), "a\r\nb\r\n");
    EXPECT_EQ(app::EncodeFile(buffer, {TEncoding::Utf8, false, TLineEnd::Mixed}), "a\r\nb\r\n");
}

// Every byte a Windows-1252 file may hold has a character, and comes back as that byte.
TEST(FileCodec, EveryByteOfAWindows1252FileComesBack)
{
    std::string file;
    for (int c = 0; c < 256; ++c)
        if (c != '\r' && c != '\n')
            file += static_cast<char>(c);
    file += "\r\nend.\r\n";
    const app::TDecodedFile decoded = app::DecodeFile(file);
    ASSERT_EQ(decoded.Format.Encoding, TEncoding::Windows1252);
    EXPECT_EQ(app::EncodeFile(decoded.Text, decoded.Format), file);
    const app::TDecodedFile again = app::DecodeFileAs(file, TEncoding::Windows1252, false);
    EXPECT_EQ(again.Text, decoded.Text);
}

TEST(FileCodec, TypedLettersAreSavedInTheFilesEncoding)
{
    const std::string buffer = "x := '\xC3\xA9\xE2\x82\xAC';\r\n";
    EXPECT_EQ(app::EncodeFile(buffer, {TEncoding::Utf8, false, TLineEnd::Lf}), "x := '\xC3\xA9\xE2\x82\xAC';\n");
    EXPECT_EQ(app::EncodeFile(buffer, {TEncoding::Utf8, true, TLineEnd::Lf}), "\xEF\xBB\xBFx := '\xC3\xA9\xE2\x82\xAC';\n");
    EXPECT_EQ(app::EncodeFile(buffer, {TEncoding::Windows1252, false, TLineEnd::Lf}), "x := '\xE9\x80';\n");
    // A mixed unit keeps its stray bytes and writes new text as UTF-8.
    EXPECT_EQ(app::EncodeFile("caf\xE9 \xC3\xA9\r\n", {TEncoding::Mixed, false, TLineEnd::Lf}), "caf\xE9 \xC3\xA9\n");
    // Saved as UTF-8 at last, its stray bytes become the characters they are in Windows-1252.
    EXPECT_EQ(app::EncodeFile("caf\xE9 \xC3\xA9\r\n", {TEncoding::Utf8, false, TLineEnd::Lf}), "caf\xC3\xA9 \xC3\xA9\n");
    // And saved as Windows-1252, they are that code page's bytes already.
    EXPECT_EQ(app::EncodeFile("caf\xE9 \xC3\xA9\r\n", {TEncoding::Windows1252, false, TLineEnd::Lf}), "caf\xE9 \xE9\n");
}

TEST(FileCodec, Windows1252RefusesACharacterItLacksAndSaysWhere)
{
    const std::string buffer = "unit A;\r\n  s := '\xE2\x82\xAC\xD0\xAF\xE6\xBC\xA2';\r\n";
    const std::optional<app::TUnheld> unheld = app::FirstUnheld(buffer, TEncoding::Windows1252);
    ASSERT_TRUE(unheld);
    EXPECT_EQ(unheld->CodePoint, U'\u042F');
    EXPECT_EQ(unheld->Line, 2);
    EXPECT_EQ(unheld->Column, 10) << "after the euro sign, one character";
    EXPECT_EQ(unheld->Offset, buffer.find("\xD0\xAF"));
    EXPECT_FALSE(app::FirstUnheld(buffer, TEncoding::Utf8));
    EXPECT_FALSE(app::FirstUnheld("caf\xC3\xA9 \xE2\x80\x94\r\n", TEncoding::Windows1252));
    try {
        app::EncodeFile(buffer, {TEncoding::Windows1252, false, TLineEnd::Lf});
        ADD_FAILURE() << "encoded";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Windows-1252 has no character U+042F (line 2, column 10)");
    }
    EXPECT_FALSE(app::Holds(TEncoding::Windows1252, U'\U0001F600'));
    EXPECT_TRUE(app::Holds(TEncoding::Windows1252, U'\u0178'));
    EXPECT_TRUE(app::Holds(TEncoding::Utf8, U'\U0001F600'));
}

// Reopen with Encoding: the bytes read as the user says.
TEST(FileCodec, AFileReadInTheEncodingTheUserChose)
{
    const struct {
        const char* Name;
        std::string File;
        TEncoding Chosen;
        bool Bom;
        std::string Buffer;
        TEncoding Encoding;
    } cases[] = {
        {"utf-8 as windows-1252", "caf\xC3\xA9\n", TEncoding::Windows1252, false, "caf\xC3\x83\xC2\xA9\r\n",
            TEncoding::Windows1252},
        {"windows-1252 as utf-8 keeps its bytes", "caf\xE9\n", TEncoding::Utf8, false, "caf\xE9\r\n", TEncoding::Mixed},
        {"a mark read as windows-1252", "\xEF\xBB\xBFx\n", TEncoding::Windows1252, false, "\xC3\xAF\xC2\xBB\xC2\xBFx\r\n",
            TEncoding::Windows1252},
        {"a mark dropped", "\xEF\xBB\xBFx\n", TEncoding::Utf8, false, "x\r\n", TEncoding::Utf8},
        {"a mark added", "x\n", TEncoding::Utf8, true, "x\r\n", TEncoding::Utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const app::TDecodedFile decoded = app::DecodeFileAs(c.File, c.Chosen, c.Bom);
        EXPECT_EQ(decoded.Text, c.Buffer);
        EXPECT_EQ(decoded.Format.Encoding, c.Encoding);
        EXPECT_EQ(decoded.Format.Bom, c.Bom);
        EXPECT_EQ(decoded.Format.LineEnd, TLineEnd::Lf);
    }
    EXPECT_EQ(app::EncodeFile("x\r\n", app::DecodeFileAs("\xEF\xBB\xBFx\n", TEncoding::Utf8, false).Format), "x\n");
    EXPECT_EQ(app::EncodeFile("x\r\n", app::DecodeFileAs("x\n", TEncoding::Utf8, true).Format), "\xEF\xBB\xBFx\n");
}

TEST(FileCodec, EncodingNamesReadBack)
{
    for (const TEncoding encoding : {TEncoding::Utf8, TEncoding::Windows1252, TEncoding::Mixed})
        for (const bool bom : {false, true}) {
            if (encoding == TEncoding::Windows1252 && bom)
                continue;
            const app::TFileFormat format{encoding, bom, TLineEnd::Cr};
            app::TFileFormat read{TEncoding::Utf8, false, TLineEnd::Cr};
            ASSERT_TRUE(app::EncodingOfName(app::EncodingName(format), read)) << app::EncodingName(format);
            EXPECT_EQ(read.Encoding, encoding) << app::EncodingName(format);
            EXPECT_EQ(read.Bom, bom) << app::EncodingName(format);
        }
    app::TFileFormat format{TEncoding::Mixed, true, TLineEnd::Cr};
    EXPECT_FALSE(app::EncodingOfName("Latin-1", format));
    EXPECT_EQ(format.Encoding, TEncoding::Mixed);
    EXPECT_EQ(std::string(app::EncodingName({TEncoding::Utf8, true})), "UTF-8 BOM");
    EXPECT_EQ(std::string(app::EncodingName({TEncoding::Windows1252, false})), "Windows-1252");
}

} // namespace
