#include "platform/Registry.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// The full path parts of key, relative to current (or the root when key starts with
// "\" or current is null); nullopt for a path that cannot name a key.
std::optional<std::vector<std::string>> FullParts(HKEY root, const std::string* current, std::string key)
{
    const std::string rootName = RootKeyName(root);
    if (rootName.empty())
        return std::nullopt;
    if (!key.empty() && key.front() == '\\') {
        key.erase(0, 1);
        current = nullptr;
    }
    if (!key.empty() && key.back() == '\\')
        key.pop_back();
    std::string rel = current && !current->empty() ? (key.empty() ? *current : *current + '\\' + key) : key;
    auto parts = SplitKeyPath(rel);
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

bool ValidValueName(const std::string& name)
{
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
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

TRegistry::TRegistry() : FRootKey(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY rootKey)
{
    if (rootKey != FRootKey) {
        CloseKey();
        FRootKey = rootKey;
    }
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

TRegStoreFile TRegistry::StoreFile() { return TRegStoreFile(StoreFileName(), OnStoreProblem); }

bool TRegistry::WithStore(const std::function<void(TRegStoreFile& file)>& op)
{
    TRegStoreFile file = StoreFile();
    try {
        op(file);
        return true;
    } catch (const EStoreError& e) {
        if (OnStoreProblem)
            OnStoreProblem({e.Kind, e.Message()});
        return false;
    }
}

bool TRegistry::KeyExists(const std::string& key)
{
    const auto parts = FullParts(FRootKey, FOpen ? &FCurrentPath : nullptr, key);
    if (!parts)
        return false;
    if (parts->size() == 1)
        return true; // a root key always exists
    bool exists = false;
    WithStore([&](TRegStoreFile& file) { exists = file.Read().count(FoldPath(JoinFrom(*parts, 0))) != 0; });
    return exists;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    const auto parts = FullParts(FRootKey, FOpen ? &FCurrentPath : nullptr, key);
    if (!parts)
        return false;
    bool exists = parts->size() == 1;
    const bool ok = WithStore([&](TRegStoreFile& file) {
        if (!exists)
            exists = file.Read().count(FoldPath(JoinFrom(*parts, 0))) != 0;
        if (!exists && canCreate)
            file.Update([&](TRegKeys& keys) { return AddKey(keys, *parts); });
        else if (exists && canCreate)
            file.CheckWritable(); // as a key opened for full access needs; a read-only store still reads
        exists = exists || canCreate;
    });
    if (!ok || !exists)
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

std::optional<TRegValue> TRegistry::FindValue(const std::string& name)
{
    if (!FOpen)
        return std::nullopt;
    const std::string rootName = RootKeyName(FRootKey);
    std::optional<TRegValue> found;
    WithStore([&](TRegStoreFile& file) {
        TRegKeys keys = file.Read();
        const auto it = keys.find(FoldPath(FCurrentPath.empty() ? rootName : rootName + '\\' + FCurrentPath));
        if (it == keys.end())
            return;
        if (const TRegValue* v = it->second.Find(name))
            found = *v;
    });
    return found;
}

bool TRegistry::ValueExists(const std::string& name) { return FindValue(name).has_value(); }

std::string TRegistry::ReadString(const std::string& name)
{
    const auto v = FindValue(name);
    if (!v)
        return std::string();
    if (v->Type != REG_SZ && v->Type != REG_EXPAND_SZ)
        InvalidType(name);
    return v->Data;
}

int32_t TRegistry::ReadInteger(const std::string& name)
{
    const auto v = FindValue(name);
    if (!v)
        throw ERegistryException("Failed to get data for '" + name + "'");
    const auto n = DwordOf(*v);
    if (!n)
        InvalidType(name);
    return static_cast<int32_t>(*n);
}

void TRegistry::WriteValue(TRegValue value)
{
    const std::string name = value.Name;
    if (!FOpen || !ValidValueName(name))
        SetFailed(name);
    const auto parts = FullParts(FRootKey, nullptr, FCurrentPath);
    if (!parts)
        SetFailed(name);
    const bool ok = WithStore([&](TRegStoreFile& file) {
        file.Update([&](TRegKeys& keys) {
            AddKey(keys, *parts);
            TRegKey& key = keys[FoldPath(JoinFrom(*parts, 0))];
            if (TRegValue* old = key.Find(name)) {
                if (old->Type == value.Type && old->Data == value.Data)
                    return false;
                old->Type = value.Type; // the name keeps the case it was first written with
                old->Data = std::move(value.Data);
            } else {
                key.Values.push_back(std::move(value));
            }
            return true;
        });
    });
    if (!ok)
        SetFailed(name);
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    WriteValue(TRegValue {name, REG_SZ, value});
}

void TRegistry::WriteInteger(const std::string& name, int32_t value)
{
    WriteValue(TRegValue {name, REG_DWORD, DwordBytes(static_cast<uint32_t>(value))});
}

bool TRegistry::DeleteValue(const std::string& name)
{
    if (!FOpen)
        return false;
    const auto parts = FullParts(FRootKey, nullptr, FCurrentPath);
    if (!parts)
        return false;
    bool found = false;
    const bool ok = WithStore([&](TRegStoreFile& file) {
        file.Update([&](TRegKeys& keys) {
            const auto it = keys.find(FoldPath(JoinFrom(*parts, 0)));
            found = it != keys.end() && it->second.Remove(name);
            return found;
        });
    });
    return ok && found;
}

} // namespace platform
