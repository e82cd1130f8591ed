// The registry store: the per-user stand-in for the system registry.
//
// One text file in the format of a registry export ("REGEDIT4"), at StoreFileName():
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
// Other value types found in the file (hex:, hex(N):) are kept as they are.
//
// Every read reads the file afresh, so a value written through one instance is seen at
// once by any other, in this process or another. Every write is a read-modify-write
// under an exclusive lock (flock on "registry.reg.lock" beside the file), written to a
// temporary file, flushed and renamed into place: concurrent writers never lose each
// other's values, and a crash leaves the old file or the new one, never half of one.
// A file that cannot be parsed is moved aside as "registry.reg.bad-<time>" and the
// store starts afresh.
#pragma once

#include "platform/Exceptions.h"

#include <cstdint>
#include <string>

namespace platform {

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

class TRegistry {
public:
    // Root key HKEY_CURRENT_USER, no key open.
    TRegistry();
    virtual ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Changing the root closes the open key. An unknown root makes every OpenKey fail.
    void SetRootKey(HKEY rootKey);
    HKEY RootKey() const { return FRootKey; }

    // Opens key: from the root when it starts with "\" or no key is open, else below
    // the open key. With canCreate a missing key is created with all its parents (that
    // is a write to the store). False, with the previous key still open, when the key is
    // missing and may not be created, when the name is not a valid path (an empty part, a
    // control character), or with canCreate when the store cannot be written (a store
    // that cannot be written still reads).
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    // The open key's path below the root ("" when none is open).
    const std::string& CurrentPath() const { return FCurrentPath; }
    bool HasCurrentKey() const { return FOpen; }
    // Whether key (a path as for OpenKey) exists; opens nothing.
    bool KeyExists(const std::string& key);

    // Values of the open key. Without an open key, nothing exists.
    bool ValueExists(const std::string& name);
    // "" when the value is missing; "Invalid data type for '<name>'" when it is not text.
    std::string ReadString(const std::string& name);
    // "Failed to get data for '<name>'" when missing; "Invalid data type for '<name>'"
    // when it is not a 32-bit integer.
    int32_t ReadInteger(const std::string& name);
    // Replace or add the value. "Failed to set data for '<name>'" when no key is open,
    // the name cannot be stored (CR, LF or NUL in it) or the store cannot be written.
    // A key deleted meanwhile by another process is created again.
    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int32_t value);
    // Removes the value; false when it did not exist or the store cannot be written.
    bool DeleteValue(const std::string& name);

    // $XDG_CONFIG_HOME/tembra/registry.reg (XDG_CONFIG_HOME unset or relative:
    // ~/.config), read from the environment at each call.
    static std::string StoreFileName();
    // The name of the root key ("HKEY_USERS"), "" for an unknown one.
    static std::string RootKeyName(HKEY rootKey);

private:
    HKEY FRootKey;
    bool FOpen = false;
    std::string FCurrentPath;
};

} // namespace platform
