// How a file's bytes become the editor's buffer and back.
//
// The buffer is Windows-1252 text with CR LF line ends. A file that is valid UTF-8 and
// whose characters all exist in Windows-1252 is converted for the buffer and written
// back as UTF-8 (a byte-order mark is kept); any other file is buffered byte for byte.
// A file whose lines all end alike (CR LF, LF or CR) gets CR LF in the buffer and its
// own line ends back on save. A file that mixes line ends keeps them as they are in
// the buffer, since converting them could not be undone on save. Decoding and then
// encoding an unedited buffer gives the file's bytes back exactly.
#pragma once

#include <string>
#include <string_view>

namespace app {

enum class TLineEnd {
    CrLf,
    Lf,
    Cr,
    Mixed, // left alone in the buffer and on save
};

struct TFileFormat {
    bool Utf8 = true;  // converted from and to UTF-8; false: bytes as they are
    bool Bom = false;  // a UTF-8 byte-order mark starts the file
    TLineEnd LineEnd = TLineEnd::Lf; // a file without line ends takes this platform's LF
};

struct TDecodedFile {
    std::string Text;
    TFileFormat Format;
};

TDecodedFile DecodeFile(std::string_view bytes);
std::string EncodeFile(std::string_view text, const TFileFormat& format);

// Short names for the status bar: "UTF-8", "UTF-8 BOM", "Windows-1252"; "CRLF", "LF", "CR", "Mixed".
const char* EncodingName(const TFileFormat& format);
const char* LineEndName(TLineEnd lineEnd);

} // namespace app
