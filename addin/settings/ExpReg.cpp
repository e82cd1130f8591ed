#include "addin/settings/ExpReg.h"

#include "platform/Messages.h"
#include "platform/ShortCut.h"

#include <mutex>
#include <set>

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

// The add-in's one report of trouble with the store: an error box, once per message in
// a session (every instance meets an unreadable store again at each read).
void ReportOnce(const platform::TStoreProblem& problem)
{
    static std::mutex lock;
    static std::set<std::string> shown;
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!shown.insert(problem.Message).second)
            return;
    }
    platform::ShowError(problem.Message);
}

} // namespace

TExpRegistry::TExpRegistry()
{
    SetRootKey(platform::HKEY_USERS);
    OnStoreProblem = ReportOnce;
}

template <class T, class Read>
T TExpRegistry::ReadSetting(const std::string& name, T fallback, Read read)
{
    if (!OpenKey(KeyPath, false))
        return fallback;
    KeyCloser closer(*this);
    if (!ValueExists(name))
        return fallback;
    return read();
}

template <class Write>
void TExpRegistry::WriteSetting(Write write)
{
    if (!OpenKey(KeyPath, true))
        return;
    KeyCloser closer(*this);
    write();
}

sdk::TShortCut TExpRegistry::ReadShortCut(int n)
{
    const std::string name = Numbered("ShortCut", n);
    return ReadSetting<sdk::TShortCut>(name, 0, [&] { return platform::TextToShortCut(ReadString(name)); });
}

void TExpRegistry::WriteShortCut(int n, sdk::TShortCut shortCut)
{
    WriteSetting([&] { WriteString(Numbered("ShortCut", n), platform::ShortCutToText(shortCut)); });
}

std::string TExpRegistry::ReadAuthor()
{
    return ReadSetting<std::string>("Author", "", [&] { return ReadString("Author"); });
}

void TExpRegistry::WriteAuthor(const std::string& author)
{
    WriteSetting([&] { WriteString("Author", author); });
}

std::string TExpRegistry::ReadAuthorTag()
{
    return ReadSetting<std::string>("AuthorTAG", "", [&] { return ReadString("AuthorTAG"); });
}

void TExpRegistry::WriteAuthorTag(const std::string& tag)
{
    WriteSetting([&] { WriteString("AuthorTAG", tag); });
}

TColor TExpRegistry::ReadColor(int n)
{
    const std::string name = Numbered("Color", n);
    return ReadSetting<TColor>(name, clWhite, [&] { return ReadInteger(name); });
}

void TExpRegistry::WriteColor(int n, TColor color)
{
    WriteSetting([&] { WriteInteger(Numbered("Color", n), color); });
}

bool TExpRegistry::DeleteSetting(const std::string& name)
{
    if (!OpenKey(KeyPath, false))
        return false;
    KeyCloser closer(*this);
    return DeleteValue(name);
}

} // namespace addin
