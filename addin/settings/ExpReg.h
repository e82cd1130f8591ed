// The settings store: every user setting of the add-in, as named values under
// HKEY_USERS\.Default\Software\ZAF\Key Templates of the registry store.
//
// No key is kept open between calls: each read opens the key without creating it and
// gives the default when the key or value is missing; each write opens it, creating
// it and its parents, and does nothing when that fails. A value of the wrong type
// raises "Invalid data type for '<name>'"; a refused write raises "Failed to set data
// for '<name>'". Every user makes and frees its own instance.
//
// Trouble with the store's file (it cannot be read or written, or a broken one was set
// aside) is shown in an error box, each message once while the add-in is loaded; the
// operations then go on as above. A user that reports otherwise replaces OnStoreProblem.
#pragma once

#include "platform/Registry.h"
#include "sdk/ToolIntf.h"

#include <cstdint>
#include <string>

namespace addin {

using TColor = int32_t; // 00BBGGRR
constexpr TColor clWhite = 0x00FFFFFF;

class TExpRegistry : public platform::TRegistry {
public:
    TExpRegistry();

    // "ShortCut"+N, stored as shortcut text; 0 when missing.
    sdk::TShortCut ReadShortCut(int n);
    void WriteShortCut(int n, sdk::TShortCut shortCut);
    // "Author"; empty when missing.
    std::string ReadAuthor();
    void WriteAuthor(const std::string& author);
    // "AuthorTAG"; empty when missing.
    std::string ReadAuthorTag();
    void WriteAuthorTag(const std::string& tag);
    // "Color"+N, a 32-bit integer; 16777215 (white) when missing.
    TColor ReadColor(int n);
    void WriteColor(int n, TColor color);
    // Removes the value name (as the store compares, without case), so that it reads as
    // its default again; false when there was none or it cannot be removed.
    bool DeleteSetting(const std::string& name);

    static constexpr const char* KeyPath = ".Default\\Software\\ZAF\\Key Templates";

private:
    // Opens the key without creating it, reads the value with read when it exists,
    // closes the key; fallback when the key or the value is missing.
    template <class T, class Read>
    T ReadSetting(const std::string& name, T fallback, Read read);
    // Opens the key, creating it, runs write and closes the key; nothing when the key
    // cannot be opened.
    template <class Write>
    void WriteSetting(Write write);
};

} // namespace addin
