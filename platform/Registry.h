// The registry store: the per-user stand-in for the system registry, in one text file
// at StoreFileName() (its format in RegFormat.h, its handling on disk in RegStoreFile.h).
//
// Every operation reads the file afresh, so a value written through one instance is
// seen at once by any other, in this process or another; every write is one
// read-modify-write of the file under its lock.
//
// Trouble with the file itself (it cannot be read, cannot be written, or was broken and
// set aside) goes to OnStoreProblem as well as giving the operation's usual result.
#pragma once

#include "platform/Exceptions.h"
#include "platform/RegFormat.h"
#include "platform/RegStoreFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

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

    // Hears of trouble with the store's file, each time an operation meets it: a file
    // that cannot be read (the operation finds nothing and writes nothing), a store that
    // cannot be written (writes fail as above), a broken file set aside. Empty: nobody
    // is told.
    TStoreProblemEvent OnStoreProblem;

    // $XDG_CONFIG_HOME/tembra/registry.reg (XDG_CONFIG_HOME unset or relative:
    // ~/.config), read from the environment at each call.
    static std::string StoreFileName();

private:
    TRegStoreFile StoreFile();
    // The open key's value of name as the store holds it now; nullopt when missing.
    std::optional<TRegValue> FindValue(const std::string& name);
    void WriteValue(TRegValue value);
    // Runs op on the store's file; false, with OnStoreProblem told, when the store
    // cannot be read or written.
    bool WithStore(const std::function<void(TRegStoreFile& file)>& op);

    HKEY FRootKey;
    bool FOpen = false;
    std::string FCurrentPath;
};

} // namespace platform
