#include "platform/RegFormat.h"

#include "platform/Ansi.h"
#include "platform/TextAppend.h"

#include <cstdio>

namespace platform {

namespace {

const struct {
    HKEY Key;
    const char* Name;
} kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};

bool IsRootName(const std::string& upper)
{
    for (const auto& r : kRoots)
        if (upper == r.Name)
            return true;
    return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits; nullopt for anything else.
std::optional<uint32_t> HexNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    uint32_t n = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        n = n * 16 + static_cast<uint32_t>(d);
    }
    return n;
}

bool IsText(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// A quoted text starting at s[pos] == '"'; pos moves past the closing quote. "\\" and
// "\"" are escapes; a backslash before any other character stands for itself.
std::optional<std::string> ParseQuoted(std::string_view s, size_t& pos)
{
    std::string out;
    for (size_t i = pos + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return out;
        }
        if (c == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            if (next == '\\' || next == '"') {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return std::nullopt;
}

// The bytes of "41,42,\" pieces, one per line: two hex digits each, separated by
// commas; every piece but the last ends in "\". nullopt when they are not such a list.
std::optional<std::string> ParseHexList(const std::vector<std::string_view>& pieces)
{
    std::string bytes;
    for (size_t p = 0; p < pieces.size(); ++p) {
        std::string_view part = TrimBlanks(pieces[p]);
        const bool more = p + 1 < pieces.size();
        if (more != (!part.empty() && part.back() == '\\'))
            return std::nullopt;
        if (more)
            part = TrimBlanks(part.substr(0, part.size() - 1));
        size_t i = 0;
        while (i < part.size()) {
            if (i + 1 >= part.size())
                return std::nullopt;
            const int hi = HexDigit(part[i]), lo = HexDigit(part[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes += static_cast<char>(hi * 16 + lo);
            i += 2;
            while (i < part.size() && IsBlank(part[i]))
                ++i;
            if (i < part.size()) {
                if (part[i] != ',')
                    return std::nullopt;
                ++i;
                while (i < part.size() && IsBlank(part[i]))
                    ++i;
                if (i >= part.size() && !more)
                    return std::nullopt; // a trailing comma with nothing after it
            }
        }
    }
    return bytes;
}

class Parser {
public:
    explicit Parser(std::string_view text) : FText(text) {}

    TRegText Parse()
    {
        if (FText.substr(0, 3) == "\xEF\xBB\xBF")
            FText.remove_prefix(3);
        CutCtrlZ();
        std::string_view line;
        bool header = false;
        TRegKey* key = nullptr;
        while (NextLine(line)) {
            const int lineNo = FLineNo;
            const std::string_view t = TrimBlanks(line);
            if (t.empty() || t.front() == ';')
                continue;
            if (!header) {
                if (t != "REGEDIT4") {
                    FResult.NoStore = true;
                    Bad(lineNo, 1);
                    for (std::string_view rest; NextLine(rest);)
                        if (!TrimBlanks(rest).empty())
                            ++FResult.BadLines;
                    break;
                }
                header = true;
                continue;
            }
            if (t.front() == '[') {
                // Whatever follows a key that cannot be read belongs to no key.
                key = t.back() == ']' ? KeyOfLine(t.substr(1, t.size() - 2)) : nullptr;
                if (!key)
                    Bad(lineNo, 1);
            } else if (t.front() == '"' || t.front() == '@') {
                int lines = 1;
                if (!ValueOfLine(key, t, lines))
                    Bad(lineNo, lines);
            } else {
                Bad(lineNo, 1);
            }
        }
        return std::move(FResult);
    }

private:
    void CutCtrlZ()
    {
        for (;;) {
            const size_t last = FText.find_last_not_of(" \t\r\n");
            if (last == std::string_view::npos || FText[last] != '\x1A')
                return;
            FText = FText.substr(0, last);
        }
    }

    bool NextLine(std::string_view& line)
    {
        if (FPos >= FText.size())
            return false;
        size_t end = FText.find('\n', FPos);
        if (end == std::string_view::npos)
            end = FText.size();
        line = FText.substr(FPos, end - FPos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        FPos = end + 1;
        ++FLineNo;
        return true;
    }

    void Bad(int lineNo, int lines)
    {
        if (FResult.FirstBadLine == 0)
            FResult.FirstBadLine = lineNo;
        FResult.BadLines += lines;
    }

    TRegKey* KeyOfLine(std::string_view path)
    {
        auto parts = SplitKeyPath(path);
        if (!parts || parts->empty())
            return nullptr;
        const std::string root = UpperCase((*parts)[0]);
        if (!IsRootName(root))
            return nullptr;
        (*parts)[0] = root;
        AddKey(FResult.Keys, *parts);
        std::string full;
        for (const std::string& p : *parts)
            full += (full.empty() ? "" : "\\") + p;
        return &FResult.Keys[FoldPath(full)];
    }

    // A value line into key (none: the line cannot be read, but a hex value's further
    // lines are still its own); lines counts the lines it took.
    bool ValueOfLine(TRegKey* key, std::string_view t, int& lines)
    {
        TRegValue value;
        size_t pos = 0;
        if (t.front() == '@') {
            pos = 1;
        } else {
            auto quoted = ParseQuoted(t, pos);
            if (!quoted)
                return false;
            value.Name = std::move(*quoted);
        }
        while (pos < t.size() && IsBlank(t[pos]))
            ++pos;
        if (pos >= t.size() || t[pos] != '=')
            return false;
        const std::string_view rest = TrimBlanks(t.substr(pos + 1));
        if (!rest.empty() && rest.front() == '"') {
            size_t p = 0;
            auto text = ParseQuoted(rest, p);
            if (!text || p != rest.size())
                return false;
            value.Type = REG_SZ;
            value.Data = std::move(*text);
        } else if (StartsText(rest, "dword:")) {
            const auto n = HexNumber(TrimBlanks(rest.substr(6)));
            if (!n)
                return false;
            value.Type = REG_DWORD;
            value.Data = DwordBytes(*n);
        } else if (StartsText(rest, "hex")) {
            // "hex:..." is binary, "hex(N):..." of type N (in hex); a trailing "\"
            // continues the list on the next line.
            std::vector<std::string_view> pieces {rest};
            for (std::string_view next; TrimBlanks(pieces.back()).ends_with('\\') && NextLine(next);)
                pieces.push_back(next);
            lines = static_cast<int>(pieces.size());
            if (!key)
                return false;
            std::string_view s = rest.substr(3);
            value.Type = REG_BINARY;
            if (!s.empty() && s.front() == '(') {
                const size_t close = s.find(')');
                const auto type = close == std::string_view::npos ? std::nullopt : HexNumber(s.substr(1, close - 1));
                if (!type)
                    return false;
                value.Type = *type;
                s.remove_prefix(close + 1);
            }
            if (s.empty() || s.front() != ':')
                return false;
            pieces[0] = s.substr(1);
            auto bytes = ParseHexList(pieces);
            if (!bytes)
                return false;
            if (IsText(value.Type) && !bytes->empty() && bytes->back() == '\0')
                bytes->pop_back();
            value.Data = std::move(*bytes);
        } else {
            return false;
        }
        if (!key)
            return false;
        if (TRegValue* old = key->Find(value.Name))
            *old = std::move(value);
        else
            key->Values.push_back(std::move(value));
        return true;
    }

    std::string_view FText;
    size_t FPos = 0;
    int FLineNo = 0;
    TRegText FResult;
};

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

std::string HexList(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string FormatValue(const TRegValue& v)
{
    return (v.Name.empty() ? std::string("@") : Quote(v.Name)) + '=' + FormatValueData(v);
}

} // namespace

std::string FormatValueData(const TRegValue& v, bool textAsHex)
{
    std::string line;
    if (v.Type == REG_SZ && !textAsHex && v.Data.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) {
        line += Quote(v.Data);
    } else if (const auto n = DwordOf(v)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", *n);
        line += buf;
    } else {
        if (v.Type == REG_BINARY) {
            line += "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%x):", v.Type);
            line += buf;
        }
        line += HexList(IsText(v.Type) ? v.Data + '\0' : v.Data);
    }
    return line;
}

std::optional<TRegValue> ParseValueData(std::string_view data)
{
    if (data.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    // Read as the file reads a value line, so both take the same forms.
    const TRegText text = ParseRegText("REGEDIT4\n\n[HKEY_USERS]\n@=" + std::string(data) + "\n");
    if (!text.Clean() || text.Keys.size() != 1 || text.Keys.begin()->second.Values.size() != 1)
        return std::nullopt;
    return text.Keys.begin()->second.Values.front();
}

std::string RootKeyName(HKEY rootKey)
{
    for (const auto& r : kRoots)
        if (r.Key == rootKey)
            return r.Name;
    return std::string();
}

std::string DwordBytes(uint32_t n)
{
    std::string data;
    for (int i = 0; i < 4; ++i)
        data += static_cast<char>((n >> (8 * i)) & 0xFF);
    return data;
}

std::optional<uint32_t> DwordOf(const TRegValue& v)
{
    if (v.Type != REG_DWORD || v.Data.size() != 4)
        return std::nullopt;
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = n * 256 + static_cast<unsigned char>(v.Data[static_cast<size_t>(i)]);
    return n;
}

TRegValue* TRegKey::Find(std::string_view name)
{
    for (TRegValue& v : Values)
        if (SameText(v.Name, name))
            return &v;
    return nullptr;
}

bool TRegKey::Remove(std::string_view name)
{
    const TRegValue* v = Find(name);
    if (!v)
        return false;
    Values.erase(Values.begin() + (v - Values.data()));
    return true;
}

std::string FoldPath(std::string_view path)
{
    std::string s = LowerCase(path);
    for (char& c : s)
        if (c == '\\')
            c = '\x01';
    return s;
}

std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path)
{
    std::vector<std::string> parts;
    if (path.empty())
        return parts;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        if (part.empty())
            return std::nullopt;
        for (unsigned char c : part)
            if (c < 32)
                return std::nullopt;
        parts.emplace_back(part);
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

bool AddKey(TRegKeys& keys, const std::vector<std::string>& parts)
{
    bool added = false;
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty())
            path += '\\';
        path += part;
        auto [it, inserted] = keys.try_emplace(FoldPath(path));
        if (inserted) {
            it->second.Path = path;
            added = true;
        }
    }
    return added;
}

TRegText ParseRegText(std::string_view text) { return Parser(text).Parse(); }

std::string FormatRegText(const TRegKeys& keys)
{
    std::string out = "REGEDIT4\n\n";
    for (const auto& [folded, key] : keys) {
        out += '[' + key.Path + "]\n";
        for (const TRegValue& v : key.Values)
            out += FormatValue(v) + '\n';
        out += '\n';
    }
    return out;
}

} // namespace platform
