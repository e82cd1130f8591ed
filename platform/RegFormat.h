// The registry store's text format, that of a registry export, as pure functions over
// bytes:
//
//   REGEDIT4
//
//   [HKEY_USERS\.Default\Software\ZAF\Key Templates]
//   "Author"="Jan \"JD\" Doe"
//   "Color1"=dword:00ffffff
//
// Keys are full paths from a root key; key and value names compare without case
// (letters A-Z). Text values keep their bytes exactly (Windows-1252); text holding a
// CR, LF or NUL byte is written as hex(1):... so that it survives a line-based file.
// Other value types (hex:, hex(N):) are kept as they are.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// The name of a root key ("HKEY_USERS"), "" for an unknown one.
std::string RootKeyName(HKEY rootKey);

// Value types, as the file's hex(N) forms number them.
constexpr uint32_t REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4;

struct TRegValue {
    std::string Name;
    uint32_t Type = REG_SZ;
    std::string Data; // text without its terminating NUL; other types their raw bytes
};

// The four bytes a 32-bit integer value holds (least significant first), and back:
// nullopt unless v is such a value.
std::string DwordBytes(uint32_t n);
std::optional<uint32_t> DwordOf(const TRegValue& v);

struct TRegKey {
    std::string Path; // as first written, full path from the root key
    std::vector<TRegValue> Values;

    // The value of that name (without case), or null.
    TRegValue* Find(std::string_view name);
    // Removes it; false when there was none.
    bool Remove(std::string_view name);
};

// Keys by FoldPath of their path, so a key's children follow it directly.
using TRegKeys = std::map<std::string, TRegKey>;

// The map key of a path: without case, "\" sorting below every other character.
std::string FoldPath(std::string_view path);
// The parts of a key path ("" has none); nullopt when a part is empty or holds a
// control character.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);
// Adds the key of the full path parts (root first) and its parents; false when it
// existed already.
bool AddKey(TRegKeys& keys, const std::vector<std::string>& parts);

// What the text held. A line that cannot be read is left out with everything that
// depends on it (the values below a key line that cannot be read); the rest is kept.
// A text that does not begin with the "REGEDIT4" line is no store at all: nothing is
// read from it.
struct TRegText {
    TRegKeys Keys;
    int FirstBadLine = 0; // 1-based; 0 when every line was read
    int BadLines = 0;     // lines left out
    bool NoStore = false; // no "REGEDIT4" line where it belongs
    bool Clean() const { return FirstBadLine == 0; }
};

// A value's data as the file writes it after the "=": text quoted, dword:0000ffff, or
// hex(N):41,42,00 (text holding a CR, LF or NUL, other types). With textAsHex, text is
// written in the hex(1) form whatever it holds.
std::string FormatValueData(const TRegValue& value, bool textAsHex = false);
// Data on one line as FormatValueData writes it (any case, blanks allowed), as a value
// without a name; nullopt for anything else.
std::optional<TRegValue> ParseValueData(std::string_view data);

// Reads lines ending in LF or CR LF, after an optional UTF-8 byte order mark; blank
// lines and lines starting with ";" are skipped, and a Ctrl-Z that only line ends
// follow ends the text (DOS tools append one).
TRegText ParseRegText(std::string_view text);
// The text of keys, in their map's order, LF line ends. ParseRegText reads it back
// cleanly and to the same keys.
std::string FormatRegText(const TRegKeys& keys);

} // namespace platform
