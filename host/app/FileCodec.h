// How a file's bytes become the editor's buffer and back.
//
// The editor keeps every unit as UTF-8 text with CR LF line ends, and each file in its
// own encoding:
//   UTF-8, with or without a byte-order mark: a file that is valid UTF-8 (an ASCII file
//     too). The buffer holds its bytes, the mark left out.
//   Windows-1252: a file that is not UTF-8 and holds no UTF-8 sequence at all, as
//     Windows-1252 text with letters above 127 does. Each byte becomes its character;
//     every byte has one, so the file comes back byte for byte.
//   Mixed: a file that is not valid UTF-8 yet holds UTF-8 sequences beside bytes that
//     start none, which no one encoding explains. The buffer holds its bytes as they
//     are (the editor shows a stray byte as that byte) and saves them as they are.
// A file whose lines all end alike (CR LF, LF or CR) gets CR LF in the buffer and its
// own line ends back on save. A file that mixes line ends keeps them as they are in
// the buffer, since converting them could not be undone on save. Decoding and then
// encoding an unedited buffer gives the file's bytes back exactly.
#pragma once

#include "host/kit/TextBuffer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

enum class TLineEnd {
    CrLf,
    Lf,
    Cr,
    Mixed, // left alone in the buffer and on save
};

enum class TEncoding {
    Utf8,
    Windows1252,
    Mixed, // bytes as they are
};

struct TFileFormat {
    TEncoding Encoding = TEncoding::Utf8;
    bool Bom = false;  // a UTF-8 byte-order mark starts the file (UTF-8 or Mixed)
    TLineEnd LineEnd = TLineEnd::Lf; // a file without line ends takes this platform's LF
};

struct TDecodedFile {
    std::string Text;
    TFileFormat Format;
};

TDecodedFile DecodeFile(std::string_view bytes);
// The file read in the encoding the user chose, whatever it holds: UTF-8 that is not
// valid keeps its bytes (Mixed). bom: saves of the UTF-8 text start with a byte-order
// mark (one the file starts with is left out of the buffer either way).
TDecodedFile DecodeFileAs(std::string_view bytes, TEncoding encoding, bool bom);

// The file's bytes for the buffer's text. UTF-8 turns a stray byte into the character
// it is in Windows-1252. Throws platform::Exception "Windows-1252 has no character
// U+042F (line 3, column 12)" when the text holds one the encoding lacks.
std::string EncodeFile(std::string_view text, const TFileFormat& format);

// The text with each byte that starts no UTF-8 sequence turned into the Windows-1252
// character it stands for, as a save in UTF-8 writes it.
std::string StrayBytesAsWindows1252(std::string_view text);

// A character of the buffer's text that the encoding cannot hold: where it starts, its
// code point, its line and column (1-based, in characters).
struct TUnheld {
    size_t Offset = 0;
    char32_t CodePoint = 0;
    int Line = 1;
    int Column = 1;
};
std::optional<TUnheld> FirstUnheld(std::string_view text, TEncoding encoding);
// Whether a character can be written in the encoding.
bool Holds(TEncoding encoding, char32_t codePoint);

// How the add-in's view reads the unit's file (host/kit/AnsiView.h).
kit::TTextEncoding TextEncoding(const TFileFormat& format);

// Short names for the status bar: "UTF-8", "UTF-8 BOM", "Windows-1252", "Mixed bytes",
// "Mixed bytes BOM"; "CRLF", "LF", "CR", "Mixed". EncodingOfName reads the encoding's
// names back (false for another name, format then unchanged).
const char* EncodingName(const TFileFormat& format);
bool EncodingOfName(std::string_view name, TFileFormat& format);
const char* LineEndName(TLineEnd lineEnd);

} // namespace app
