#include "addin/settings/ExpReg.h"

#include "platform/ShortCut.h"

namespace addin {

namespace {

// Closes the key on every way out of an operation, also when a read raises.
class KeyCloser {
public:
    explicit KeyCloser(platform::TRegistry& reg) : FReg(reg) {}
    ~KeyCloser() { FReg.CloseKey(); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    platform::TRegistry& FReg;
};

std::string Numbered(const char* name, int n) { return name + std::to_string(n); }

} // namespace

TExpRegistry::TExpRegistry() { SetRootKey(platform::HKEY_USERS); }

sdk::TShortCut TExpRegistry::ReadShortCut(int n)
{
    const std::string name = Numbered("ShortCut", n);
    if (!OpenKey(KeyPath, false))
        return 0;
    KeyCloser closer(*this);
    if (!ValueExists(name))
        return 0;
    return platform::TextToShortCut(ReadString(name));
}

void TExpRegistry::WriteShortCut(int n, sdk::TShortCut shortCut)
{
    if (!OpenKey(KeyPath, true))
        return;
    KeyCloser closer(*this);
    WriteString(Numbered("ShortCut", n), platform::ShortCutToText(shortCut));
}

std::string TExpRegistry::ReadAuthor()
{
    if (!OpenKey(KeyPath, false))
        return std::string();
    KeyCloser closer(*this);
    if (!ValueExists("Author"))
        return std::string();
    return ReadString("Author");
}

void TExpRegistry::WriteAuthor(const std::string& author)
{
    if (!OpenKey(KeyPath, true))
        return;
    KeyCloser closer(*this);
    WriteString("Author", author);
}

std::string TExpRegistry::ReadAuthorTag()
{
    if (!OpenKey(KeyPath, false))
        return std::string();
    KeyCloser closer(*this);
    if (!ValueExists("AuthorTAG"))
        return std::string();
    return ReadString("AuthorTAG");
}

void TExpRegistry::WriteAuthorTag(const std::string& tag)
{
    if (!OpenKey(KeyPath, true))
        return;
    KeyCloser closer(*this);
    WriteString("AuthorTAG", tag);
}

TColor TExpRegistry::ReadColor(int n)
{
    const std::string name = Numbered("Color", n);
    if (!OpenKey(KeyPath, false))
        return clWhite;
    KeyCloser closer(*this);
    if (!ValueExists(name))
        return clWhite;
    return ReadInteger(name);
}

void TExpRegistry::WriteColor(int n, TColor color)
{
    if (!OpenKey(KeyPath, true))
        return;
    KeyCloser closer(*this);
    WriteInteger(Numbered("Color", n), color);
}

} // namespace addin
