// From file bytes to the editor's buffer and back: Windows-1252 with CR LF inside,
// the file's own encoding and line ends outside.
#include "host/app/FileCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using app::TLineEnd;

struct CodecCase {
    const char* Name;
    std::string File;
    std::string Buffer;
    bool Utf8;
    bool Bom;
    TLineEnd LineEnd;
};

const CodecCase Cases[] = {
    {"lf", "unit A;\ninterface\n", "unit A;\r\ninterface\r\n", true, false, TLineEnd::Lf},
    {"crlf", "unit A;\r\ninterface\r\n", "unit A;\r\ninterface\r\n", true, false, TLineEnd::CrLf},
    {"cr", "unit A;\rinterface\r", "unit A;\r\ninterface\r\n", true, false, TLineEnd::Cr},
    {"no line end", "unit A;", "unit A;", true, false, TLineEnd::Lf},
    {"empty", "", "", true, false, TLineEnd::Lf},
    {"blank lines", "\n\n\n", "\r\n\r\n\r\n", true, false, TLineEnd::Lf},
    // Mixed line ends stay as they are: converting them could not be undone.
    {"mixed", "a\r\nb\nc\rd", "a\r\nb\nc\rd", true, false, TLineEnd::Mixed},
    {"utf-8 accents", "{ Grüße, café }\n", "{ Gr\xFC\xDF" "e, caf\xE9 }\r\n", true, false, TLineEnd::Lf},
    {"utf-8 only in 1252", "{ \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D }\r\n", "{ \x80 \x93q\x94 }\r\n", true, false,
        TLineEnd::CrLf},
    {"utf-8 bom", "\xEF\xBB\xBFunit \xC3\xA9;\n", "unit \xE9;\r\n", true, true, TLineEnd::Lf},
    // Not UTF-8: a Windows-1252 file is buffered byte for byte.
    {"ansi", "{ caf\xE9 }\n", "{ caf\xE9 }\r\n", false, false, TLineEnd::Lf},
    // UTF-8 with a character Windows-1252 lacks: bytes as they are.
    {"utf-8 beyond 1252", "{ \xCE\xB1\xCE\xB2 }\n", "{ \xCE\xB1\xCE\xB2 }\r\n", false, false, TLineEnd::Lf},
    {"bom beyond 1252", "\xEF\xBB\xBF\xCE\xB1\r\n", "\xEF\xBB\xBF\xCE\xB1\r\n", false, false, TLineEnd::CrLf},
    {"nul bytes", std::string("a\0b\n", 4), std::string("a\0b\r\n", 5), true, false, TLineEnd::Lf},
    // Runs of letters between ASCII, across eight-byte steps, at either end.
    {"accents at the ends", "\xC3\xA9" "0123456789abcdef\xC3\xA8\xC3\xAA" "0123456\xC3\xBC",
        "\xE9" "0123456789abcdef\xE8\xEA" "0123456\xFC", true, false, TLineEnd::Lf},
    {"cut utf-8 sequence", "abc\xC3" "def\n", "abc\xC3" "def\r\n", false, false, TLineEnd::Lf},
    // U+0080 has no Windows-1252 byte (0x80 is the euro sign): bytes as they are.
    {"c1 control in utf-8", "\xC2\x80\n", "\xC2\x80\r\n", false, false, TLineEnd::Lf},
    // The five bytes Windows-1252 leaves out stand for the C1 controls of their number.
    {"the five undefined bytes in utf-8", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\n", "\x81\x8D\x8F\x90\x9D\r\n",
        true, false, TLineEnd::Lf},
};

class CodecCases : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CodecCases, DecodesAndSavesTheSameBytesBack)
{
    const CodecCase& c = GetParam();
    const app::TDecodedFile decoded = app::DecodeFile(c.File);
    EXPECT_EQ(decoded.Text, c.Buffer);
    EXPECT_EQ(decoded.Format.Utf8, c.Utf8);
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
    const app::TFileFormat lf{true, false, TLineEnd::Lf};
    const app::TFileFormat cr{true, false, TLineEnd::Cr};
    const app::TFileFormat crlf{true, false, TLineEnd::CrLf};
    const app::TFileFormat mixed{true, false, TLineEnd::Mixed};
    const std::string buffer = "a\r\nb\r\n";
    EXPECT_EQ(app::EncodeFile(buffer, lf), "a\nb\n");
    EXPECT_EQ(app::EncodeFile(buffer, cr), "a\rb\r");
    EXPECT_EQ(app::EncodeFile(buffer, crlf), "a\r\nb\r\n");
    EXPECT_EQ(app::EncodeFile(buffer, mixed), "a\r\nb\r\n");
}

// A buffer holding every byte, saved as UTF-8 (its file was UTF-8) and opened again,
// is the same buffer: no byte lacks a character.
TEST(FileCodec, EveryByteSavedAsUtf8OpensAsTheSameBuffer)
{
    std::string buffer;
    for (int c = 0; c < 256; ++c)
        if (c != '\r' && c != '\n')
            buffer += static_cast<char>(c);
    buffer += "\r\nend.\r\n";
    for (const bool bom : { false, true }) {
        const std::string file = app::EncodeFile(buffer, app::TFileFormat{true, bom, TLineEnd::Lf});
        const app::TDecodedFile reopened = app::DecodeFile(file);
        EXPECT_EQ(reopened.Text, buffer);
        EXPECT_TRUE(reopened.Format.Utf8);
        EXPECT_EQ(reopened.Format.Bom, bom);
        EXPECT_EQ(app::EncodeFile(reopened.Text, reopened.Format), file);
    }
}

TEST(FileCodec, TypedWindows1252LettersAreSavedAsUtf8OrAsBytes)
{
    const std::string buffer = "x := '\xE9\x80';\r\n";
    EXPECT_EQ(app::EncodeFile(buffer, app::TFileFormat{true, false, TLineEnd::Lf}), "x := '\xC3\xA9\xE2\x82\xAC';\n");
    EXPECT_EQ(app::EncodeFile(buffer, app::TFileFormat{true, true, TLineEnd::Lf}),
        "\xEF\xBB\xBFx := '\xC3\xA9\xE2\x82\xAC';\n");
    EXPECT_EQ(app::EncodeFile(buffer, app::TFileFormat{false, false, TLineEnd::Lf}), "x := '\xE9\x80';\n");
}

} // namespace
