#include "platform/Registry.h"

#include "platform/Ansi.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Registry value types, as the file's hex(N) forms number them.
constexpr uint32_t REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4;

struct RegValue {
    std::string Name;
    uint32_t Type = REG_SZ;
    std::string Data; // text without its terminating NUL; other types their raw bytes
};

struct RegKey {
    std::string Path; // as first written, full path from the root key
    std::vector<RegValue> Values;

    RegValue* Find(const std::string& name)
    {
        const std::string folded = LowerCase(name);
        for (RegValue& v : Values)
            if (LowerCase(v.Name) == folded)
                return &v;
        return nullptr;
    }
};

// Keys by folded path; "\" folds below every other character so that a key's
// children follow it directly in the file.
using RegStore = std::map<std::string, RegKey>;

std::string FoldPath(std::string_view path)
{
    std::string s = LowerCase(path);
    for (char& c : s)
        if (c == '\\')
            c = '\x01';
    return s;
}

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

// The parts of a key path; nullopt when a part is empty or holds a control character.
std::optional<std::vector<std::string>> SplitPath(std::string_view path)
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

// Adds the key of full path parts[0..n) and all its parents; false when nothing was new.
bool AddKey(RegStore& store, const std::vector<std::string>& parts)
{
    bool added = false;
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty())
            path += '\\';
        path += part;
        auto [it, inserted] = store.try_emplace(FoldPath(path));
        if (inserted) {
            it->second.Path = path;
            added = true;
        }
    }
    return added;
}

// --- the file format ----------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && LowerCase(s.substr(0, prefix.size())) == prefix;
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

class Parser {
public:
    explicit Parser(std::string_view text) : FText(text) {}

    std::optional<RegStore> Parse()
    {
        RegStore store;
        if (FText.substr(0, 3) == "\xEF\xBB\xBF")
            FText.remove_prefix(3);
        std::string_view line;
        bool header = false;
        RegKey* key = nullptr;
        while (NextLine(line)) {
            const std::string_view t = TrimBlanks(line);
            if (t.empty() || t.front() == ';')
                continue;
            if (!header) {
                if (t != "REGEDIT4")
                    return std::nullopt;
                header = true;
                continue;
            }
            if (t.front() == '[') {
                if (t.back() != ']')
                    return std::nullopt;
                key = ParseKeyLine(store, t.substr(1, t.size() - 2));
                if (!key)
                    return std::nullopt;
            } else if (t.front() == '"' || t.front() == '@') {
                if (!key || !ParseValueLine(*key, t))
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
        return store;
    }

private:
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
        return true;
    }

    static RegKey* ParseKeyLine(RegStore& store, std::string_view path)
    {
        auto parts = SplitPath(path);
        if (!parts || parts->empty())
            return nullptr;
        const std::string root = UpperCase((*parts)[0]);
        bool known = false;
        for (const auto& r : kRoots)
            if (root == r.Name)
                known = true;
        if (!known)
            return nullptr;
        (*parts)[0] = root;
        AddKey(store, *parts);
        std::string full;
        for (const std::string& p : *parts)
            full += (full.empty() ? "" : "\\") + p;
        return &store[FoldPath(full)];
    }

    bool ParseValueLine(RegKey& key, std::string_view t)
    {
        std::string name;
        size_t pos = 0;
        if (t.front() == '@') {
            pos = 1;
        } else {
            auto quoted = ParseQuoted(t, pos);
            if (!quoted)
                return false;
            name = std::move(*quoted);
        }
        while (pos < t.size() && IsBlank(t[pos]))
            ++pos;
        if (pos >= t.size() || t[pos] != '=')
            return false;
        ++pos;
        while (pos < t.size() && IsBlank(t[pos]))
            ++pos;
        RegValue value;
        value.Name = name;
        const std::string_view rest = t.substr(pos);
        if (!rest.empty() && rest.front() == '"') {
            size_t p = 0;
            auto text = ParseQuoted(rest, p);
            if (!text || !TrimBlanks(rest.substr(p)).empty())
                return false;
            value.Type = REG_SZ;
            value.Data = std::move(*text);
        } else if (StartsWithNoCase(rest, "dword:")) {
            const std::string_view digits = TrimBlanks(rest.substr(6));
            if (digits.empty() || digits.size() > 8)
                return false;
            uint32_t n = 0;
            for (char c : digits) {
                const int d = HexDigit(c);
                if (d < 0)
                    return false;
                n = n * 16 + static_cast<uint32_t>(d);
            }
            value.Type = REG_DWORD;
            for (int i = 0; i < 4; ++i)
                value.Data += static_cast<char>((n >> (8 * i)) & 0xFF);
        } else if (StartsWithNoCase(rest, "hex")) {
            if (!ParseHex(rest.substr(3), value))
                return false;
        } else {
            return false;
        }
        if (RegValue* old = key.Find(name))
            *old = std::move(value);
        else
            key.Values.push_back(std::move(value));
        return true;
    }

    // "hex:..." (binary) or "hex(N):..." with N in hexadecimal; bytes as two hex digits
    // separated by commas, continued on the next line after a trailing "\".
    bool ParseHex(std::string_view s, RegValue& value)
    {
        value.Type = REG_BINARY;
        if (!s.empty() && s.front() == '(') {
            const size_t close = s.find(')');
            if (close == std::string_view::npos || close == 1 || close > 9)
                return false;
            uint32_t type = 0;
            for (char c : s.substr(1, close - 1)) {
                const int d = HexDigit(c);
                if (d < 0)
                    return false;
                type = type * 16 + static_cast<uint32_t>(d);
            }
            value.Type = type;
            s.remove_prefix(close + 1);
        }
        if (s.empty() || s.front() != ':')
            return false;
        s.remove_prefix(1);
        std::string bytes;
        for (;;) {
            std::string_view part = TrimBlanks(s);
            const bool more = !part.empty() && part.back() == '\\';
            if (more)
                part = TrimBlanks(part.substr(0, part.size() - 1));
            size_t i = 0;
            while (i < part.size()) {
                if (i + 1 >= part.size())
                    return false;
                const int hi = HexDigit(part[i]), lo = HexDigit(part[i + 1]);
                if (hi < 0 || lo < 0)
                    return false;
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                while (i < part.size() && IsBlank(part[i]))
                    ++i;
                if (i < part.size()) {
                    if (part[i] != ',')
                        return false;
                    ++i;
                    while (i < part.size() && IsBlank(part[i]))
                        ++i;
                    if (i >= part.size() && !more)
                        return false; // a trailing comma with nothing after it
                }
            }
            if (!more)
                break;
            std::string_view next;
            if (!NextLine(next))
                return false;
            s = next;
        }
        if ((value.Type == REG_SZ || value.Type == REG_EXPAND_SZ) && !bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        value.Data = std::move(bytes);
        return true;
    }

    std::string_view FText;
    size_t FPos = 0;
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

std::string FormatValue(const RegValue& v)
{
    std::string line = v.Name.empty() ? std::string("@") : Quote(v.Name);
    line += '=';
    const bool text = v.Type == REG_SZ || v.Type == REG_EXPAND_SZ;
    if (v.Type == REG_SZ && v.Data.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) {
        line += Quote(v.Data);
    } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
        uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = n * 256 + static_cast<unsigned char>(v.Data[static_cast<size_t>(i)]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        line += buf;
    } else {
        if (v.Type == REG_BINARY) {
            line += "hex:";
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "hex(%x):", v.Type);
            line += buf;
        }
        line += HexList(text ? v.Data + '\0' : v.Data);
    }
    return line;
}

std::string Serialize(const RegStore& store)
{
    std::string out = "REGEDIT4\n\n";
    for (const auto& [folded, key] : store) {
        out += '[' + key.Path + "]\n";
        for (const RegValue& v : key.Values)
            out += FormatValue(v) + '\n';
        out += '\n';
    }
    return out;
}

// --- the file on disk ----------------------------------------------------------------

// The whole file; "" when it does not exist; nullopt when it exists but cannot be read.
std::optional<std::string> ReadBytes(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string DirOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

void SyncDir(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Replaces the file in one step: a reader sees the old bytes or the new, never a mix.
bool ReplaceFile(const std::string& path, const std::string& bytes)
{
    std::string tmp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777); // the user's choice of access survives a write
    const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncDir(DirOf(path));
    return true;
}

// Keeps an unreadable store for its owner to inspect instead of overwriting it.
void MoveAside(const std::string& path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    std::string target = path + ".bad-" + stamp;
    for (int i = 1; ::access(target.c_str(), F_OK) == 0; ++i)
        target = path + ".bad-" + stamp + "-" + std::to_string(i);
    ::rename(path.c_str(), target.c_str());
}

// The exclusive lock of the store, held while the object lives.
class StoreLock {
public:
    explicit StoreLock(const std::string& storePath)
    {
        std::error_code ec;
        std::filesystem::create_directories(DirOf(storePath), ec);
        FFd = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd < 0)
            return;
        while (::flock(FFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(FFd);
                FFd = -1;
                return;
            }
        }
    }
    ~StoreLock()
    {
        if (FFd >= 0)
            ::close(FFd); // drops the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return FFd >= 0; }

private:
    int FFd = -1;
};

// Reads and parses the store under the lock held by the caller; an unparsable file is
// moved aside and an empty store returned. nullopt when the file cannot be read (then
// nothing may be written, or its values would be lost).
std::optional<RegStore> LoadLocked(const std::string& path)
{
    const auto bytes = ReadBytes(path);
    if (!bytes)
        return std::nullopt;
    if (auto store = Parser(*bytes).Parse())
        return store;
    MoveAside(path);
    return RegStore();
}

// The store as it is now, for reading; unreadable counts as empty.
RegStore Load()
{
    const std::string path = TRegistry::StoreFileName();
    const auto bytes = ReadBytes(path);
    if (!bytes)
        return RegStore();
    if (auto store = Parser(*bytes).Parse())
        return std::move(*store);
    // Another process may have just replaced it; decide under the lock.
    StoreLock lock(path);
    if (!lock.Held())
        return RegStore();
    return LoadLocked(path).value_or(RegStore());
}

// One read-modify-write of the store. change returns whether it changed anything.
template <class Change>
bool Update(Change change)
{
    const std::string path = TRegistry::StoreFileName();
    StoreLock lock(path);
    if (!lock.Held())
        return false;
    auto store = LoadLocked(path);
    if (!store)
        return false;
    if (!change(*store))
        return true;
    return ReplaceFile(path, Serialize(*store));
}

bool ValidValueName(const std::string& name)
{
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

} // namespace

// --- TRegistry -----------------------------------------------------------------------

TRegistry::TRegistry() : FRootKey(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY rootKey)
{
    if (rootKey != FRootKey) {
        CloseKey();
        FRootKey = rootKey;
    }
}

std::string TRegistry::RootKeyName(HKEY rootKey)
{
    for (const auto& r : kRoots)
        if (r.Key == rootKey)
            return r.Name;
    return std::string();
}

std::string TRegistry::StoreFileName()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : "";
        }
        base = std::string(home) + "/.config";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/tembra/registry.reg";
}

namespace {

// The full path parts of key, relative to current (or the root when key starts with
// "\" or current is null); nullopt for a path that cannot name a key.
std::optional<std::vector<std::string>> FullParts(HKEY root, const std::string* current, std::string key)
{
    const std::string rootName = TRegistry::RootKeyName(root);
    if (rootName.empty())
        return std::nullopt;
    if (!key.empty() && key.front() == '\\') {
        key.erase(0, 1);
        current = nullptr;
    }
    if (!key.empty() && key.back() == '\\')
        key.pop_back();
    std::string rel = current && !current->empty() ? (key.empty() ? *current : *current + '\\' + key) : key;
    auto parts = SplitPath(rel);
    if (!parts)
        return std::nullopt;
    parts->insert(parts->begin(), rootName);
    return parts;
}

std::string JoinFrom(const std::vector<std::string>& parts, size_t from)
{
    std::string out;
    for (size_t i = from; i < parts.size(); ++i)
        out += (out.empty() ? "" : "\\") + parts[i];
    return out;
}

} // namespace

bool TRegistry::KeyExists(const std::string& key)
{
    const auto parts = FullParts(FRootKey, FOpen ? &FCurrentPath : nullptr, key);
    if (!parts)
        return false;
    if (parts->size() == 1)
        return true; // a root key always exists
    return Load().count(FoldPath(JoinFrom(*parts, 0))) != 0;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    const auto parts = FullParts(FRootKey, FOpen ? &FCurrentPath : nullptr, key);
    if (!parts)
        return false;
    bool exists = parts->size() == 1 || Load().count(FoldPath(JoinFrom(*parts, 0))) != 0;
    if (!exists && canCreate) {
        exists = Update([&](RegStore& store) { return AddKey(store, *parts); });
    } else if (exists && canCreate) {
        // Opening to write needs a store that can be written, as a key opened for full
        // access does; a read-only store still reads.
        StoreLock lock(StoreFileName());
        exists = lock.Held();
    }
    if (!exists)
        return false;
    FOpen = true;
    FCurrentPath = JoinFrom(*parts, 1);
    return true;
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FCurrentPath.clear();
}

namespace {

// The open key's value of name as the store holds it now; nullopt when missing.
std::optional<RegValue> FindValue(HKEY root, bool open, const std::string& current, const std::string& name)
{
    if (!open)
        return std::nullopt;
    const std::string rootName = TRegistry::RootKeyName(root);
    if (rootName.empty())
        return std::nullopt;
    RegStore store = Load();
    const auto it = store.find(FoldPath(current.empty() ? rootName : rootName + '\\' + current));
    if (it == store.end())
        return std::nullopt;
    if (RegValue* v = it->second.Find(name))
        return *v;
    return std::nullopt;
}

[[noreturn]] void InvalidType(const std::string& name)
{
    throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void SetFailed(const std::string& name)
{
    throw ERegistryException("Failed to set data for '" + name + "'");
}

} // namespace

bool TRegistry::ValueExists(const std::string& name)
{
    return FindValue(FRootKey, FOpen, FCurrentPath, name).has_value();
}

std::string TRegistry::ReadString(const std::string& name)
{
    const auto v = FindValue(FRootKey, FOpen, FCurrentPath, name);
    if (!v)
        return std::string();
    if (v->Type != REG_SZ && v->Type != REG_EXPAND_SZ)
        InvalidType(name);
    return v->Data;
}

int32_t TRegistry::ReadInteger(const std::string& name)
{
    const auto v = FindValue(FRootKey, FOpen, FCurrentPath, name);
    if (!v)
        throw ERegistryException("Failed to get data for '" + name + "'");
    if (v->Type != REG_DWORD || v->Data.size() != 4)
        InvalidType(name);
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i)
        n = n * 256 + static_cast<unsigned char>(v->Data[static_cast<size_t>(i)]);
    return static_cast<int32_t>(n);
}

namespace {

void WriteValue(HKEY root, bool open, const std::string& current, RegValue value)
{
    const std::string name = value.Name;
    if (!open || !ValidValueName(name))
        SetFailed(name);
    const auto parts = FullParts(root, nullptr, current);
    if (!parts)
        SetFailed(name);
    const bool ok = Update([&](RegStore& store) {
        AddKey(store, *parts);
        RegKey& key = store[FoldPath(JoinFrom(*parts, 0))];
        if (RegValue* old = key.Find(name)) {
            if (old->Type == value.Type && old->Data == value.Data)
                return false;
            old->Type = value.Type; // the name keeps the case it was first written with
            old->Data = std::move(value.Data);
        } else {
            key.Values.push_back(std::move(value));
        }
        return true;
    });
    if (!ok)
        SetFailed(name);
}

} // namespace

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    WriteValue(FRootKey, FOpen, FCurrentPath, RegValue {name, REG_SZ, value});
}

void TRegistry::WriteInteger(const std::string& name, int32_t value)
{
    const auto n = static_cast<uint32_t>(value);
    std::string data;
    for (int i = 0; i < 4; ++i)
        data += static_cast<char>((n >> (8 * i)) & 0xFF);
    WriteValue(FRootKey, FOpen, FCurrentPath, RegValue {name, REG_DWORD, data});
}

bool TRegistry::DeleteValue(const std::string& name)
{
    if (!FOpen)
        return false;
    const auto parts = FullParts(FRootKey, nullptr, FCurrentPath);
    if (!parts)
        return false;
    bool found = false;
    const bool ok = Update([&](RegStore& store) {
        const auto it = store.find(FoldPath(JoinFrom(*parts, 0)));
        if (it == store.end())
            return false;
        const std::string folded = LowerCase(name);
        auto& values = it->second.Values;
        for (auto v = values.begin(); v != values.end(); ++v) {
            if (LowerCase(v->Name) == folded) {
                values.erase(v);
                found = true;
                return true;
            }
        }
        return false;
    });
    return ok && found;
}

} // namespace platform
