// The registry store's file parser, through the store's public interface on a store file
// holding the input bytes.
//
// The key read is the first bracketed line of the input, the value the first quoted name
// after it, so the fuzzer can reach values that exist. Then, whatever the bytes:
// - reading never changes the file, except that an unparsable one is moved aside whole;
// - a file that gave a key or a value was parsable, so it is never moved aside;
// - values written afterwards read back exactly, and the store written then is one the
//   parser takes: writing again moves nothing aside, and what was read before reads the
//   same after the writes.
#include "fuzz/FuzzSupport.h"

#include "addin/settings/ExpReg.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using addin::TExpRegistry;
using platform::ERegistryException;
using platform::TRegistry;

const std::string& StoreDir()
{
    static const std::string dir = [] {
        const std::string home = fuzz::ScratchDir();
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        const std::string d = home + "/tembra";
        fs::create_directories(d);
        FUZZ_CHECK(TRegistry::StoreFileName() == d + "/registry.reg");
        return d;
    }();
    return dir;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The files an unparsable store was moved to.
std::vector<std::string> BadFiles()
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(StoreDir()))
        if (e.path().filename().string().rfind("registry.reg.bad-", 0) == 0)
            out.push_back(e.path().string());
    return out;
}

// What reading a value gave: its text or the error that raised, its number if it had one.
struct Reading {
    bool Exists = false;
    std::string Text;
    std::optional<int32_t> Number;
    bool operator==(const Reading&) const = default;
};

Reading Read(TRegistry& reg, const std::string& name)
{
    Reading r;
    r.Exists = reg.ValueExists(name);
    try {
        r.Text = reg.ReadString(name);
    } catch (const ERegistryException& e) {
        r.Text = std::string("error: ") + e.what();
    }
    try {
        r.Number = reg.ReadInteger(name);
    } catch (const ERegistryException&) {
    }
    return r;
}

// The root and path of the first "[...]" line; HKEY_USERS and the settings key without one.
struct Target {
    platform::HKEY Root = platform::HKEY_USERS;
    std::string Path = TExpRegistry::KeyPath;
    std::string Value = "Author";
};

Target TargetOf(std::string_view in)
{
    Target t;
    size_t pos = 0;
    bool keySeen = false;
    while (pos < in.size()) {
        size_t end = in.find('\n', pos);
        if (end == std::string_view::npos)
            end = in.size();
        std::string_view line = in.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (!keySeen && line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string_view full = line.substr(1, line.size() - 2);
            const size_t slash = full.find('\\');
            const std::string root(full.substr(0, slash));
            for (platform::HKEY k = 0x80000000u; k <= 0x80000006u; ++k) {
                std::string name = TRegistry::RootKeyName(k);
                if (!name.empty() && name.size() == root.size() &&
                    std::equal(name.begin(), name.end(), root.begin(),
                               [](char a, char b) { return a == (b >= 'a' && b <= 'z' ? b - 32 : b); }))
                    t.Root = k;
            }
            t.Path = slash == std::string_view::npos ? std::string() : std::string(full.substr(slash + 1));
            keySeen = true;
        } else if (keySeen && line.size() >= 2 && line.front() == '"') {
            const size_t close = line.find('"', 1);
            if (close != std::string_view::npos) {
                t.Value = std::string(line.substr(1, close - 1));
                break;
            }
        }
    }
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string& dir = StoreDir();
    for (const auto& e : fs::directory_iterator(dir))
        fs::remove(e.path());
    const std::string store = dir + "/registry.reg";
    fuzz::WriteBytes(store, bytes);
    const Target target = TargetOf(bytes);

    // Reading.
    bool sawSomething = false;
    std::string openedPath;
    std::optional<Reading> before;
    {
        TRegistry reg;
        reg.SetRootKey(target.Root);
        if (reg.OpenKey(target.Path, false)) {
            // A key below the root exists only in a store that parsed.
            openedPath = reg.CurrentPath();
            sawSomething = !openedPath.empty();
            before = Read(reg, target.Value);
            sawSomething = sawSomething || before->Exists;
        }
        FUZZ_CHECK(reg.KeyExists("\\")); // a root key always exists
        reg.KeyExists(target.Path + "\\Sub");
    }
    {
        TExpRegistry settings;
        // A value of the wrong type raises; that is the settings' contract, not a fault.
        for (int n = 1; n <= 4; ++n) {
            try {
                const sdk::TShortCut s = settings.ReadShortCut(n);
                FUZZ_CHECK((s & 0x1F00) == 0);
            } catch (const ERegistryException&) {
            }
        }
        try {
            settings.ReadAuthor();
            settings.ReadAuthorTag();
        } catch (const ERegistryException&) {
        }
        for (int n = 1; n <= 5; ++n) {
            try {
                settings.ReadColor(n);
            } catch (const ERegistryException&) {
            }
        }
    }
    std::vector<std::string> bad = BadFiles();
    FUZZ_CHECK(bad.size() <= 1);
    if (bad.empty()) {
        FUZZ_CHECK(fs::exists(store) && ReadAll(store) == bytes); // reading writes nothing
    } else {
        FUZZ_CHECK(!sawSomething);
        FUZZ_CHECK(ReadAll(bad[0]) == bytes); // moved aside whole
        FUZZ_CHECK(!fs::exists(store));
    }

    // Writing, with a text of the input's last bytes (any byte, line ends and NUL too).
    const std::string text = bytes.substr(bytes.size() > 24 ? bytes.size() - 24 : 0);
    int32_t number = 0;
    for (size_t i = 0; i < 4 && i < size; ++i)
        number = static_cast<int32_t>(static_cast<uint32_t>(number) << 8 | data[i]);
    {
        TRegistry reg;
        reg.SetRootKey(target.Root);
        FUZZ_CHECK(reg.OpenKey("\\Software\\Fuzz", true));
        reg.WriteString("Text", text);
        reg.WriteInteger("Number", number);
    }
    if (target.Value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) {
        // A new value beside the one read, in the same key: the key's other values stay.
        TRegistry reg;
        reg.SetRootKey(target.Root);
        if (reg.OpenKey(target.Path, true))
            reg.WriteString("Other" + target.Value, "x");
    }
    // The reads already judged the file: the writes move nothing more aside.
    FUZZ_CHECK(BadFiles() == bad);
    {
        TRegistry reg;
        reg.SetRootKey(target.Root);
        FUZZ_CHECK(reg.OpenKey("Software\\Fuzz", false));
        FUZZ_CHECK(reg.ReadString("Text") == text);
        FUZZ_CHECK(reg.ReadInteger("Number") == number);
        // Writing again parses what the last write made: nothing more is moved aside.
        reg.WriteString("Again", text + "!");
        FUZZ_CHECK(reg.ReadString("Again") == text + "!");
    }
    FUZZ_CHECK(BadFiles() == bad);
    // What was read before reads the same, unless the writes above replaced it.
    std::string folded = openedPath;
    for (char& c : folded)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if (before && bad.empty() && folded != "software\\fuzz") {
        TRegistry reg;
        reg.SetRootKey(target.Root);
        FUZZ_CHECK(reg.OpenKey(target.Path, false));
        FUZZ_CHECK(Read(reg, target.Value) == *before);
    }
    return 0;
}
