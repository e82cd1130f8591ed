// tembra settings: where the add-in's settings live and what it reads from them; set and
// unset write one value through the same store as the settings dialog.
#include "cli/Commands.h"

#include "addin/settings/ExpReg.h"
#include "platform/Ansi.h"
#include "platform/Exceptions.h"
#include "platform/RegFormat.h"
#include "platform/ShortCut.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using addin::TExpRegistry;
using addin::TColor;

namespace {

// The eleven values, in the order they are printed.
struct TSetting {
    std::string Name;
    enum TKind { ShortCut, Text, Color } Kind;
    int N; // of "ShortCut"+N and "Color"+N
};

const std::vector<TSetting>& AllSettings()
{
    static const std::vector<TSetting> all = [] {
        std::vector<TSetting> v;
        for (int n = 1; n <= 4; ++n)
            v.push_back({"ShortCut" + std::to_string(n), TSetting::ShortCut, n});
        v.push_back({"Author", TSetting::Text, 0});
        v.push_back({"AuthorTAG", TSetting::Text, 0});
        for (int n = 1; n <= 5; ++n)
            v.push_back({"Color" + std::to_string(n), TSetting::Color, n});
        return v;
    }();
    return all;
}

// name without case, as the store compares it; null for none of the eleven.
const TSetting* FindSetting(const std::string& name)
{
    for (const TSetting& s : AllSettings())
        if (platform::SameText(s.Name, name))
            return &s;
    return nullptr;
}

std::string Hex(const char* format, unsigned value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// What the store reported while the verb ran, each message once.
class TStoreProblems {
public:
    void Attach(TExpRegistry& settings)
    {
        settings.OnStoreProblem = [this](const platform::TStoreProblem& p) {
            if (std::none_of(FList.begin(), FList.end(), [&](const auto& q) { return q.Message == p.Message; }))
                FList.push_back(p);
        };
    }
    bool Unreadable() const
    {
        return std::any_of(FList.begin(), FList.end(), [](const auto& p) { return p.Kind == platform::TStoreProblem::Unreadable; });
    }
    // Prints them; 1 when there was any (the store was not as its user left it), else 0.
    int Report(std::ostream& err) const
    {
        for (const auto& p : FList)
            err << "tembra: settings: " << p.Message << '\n';
        return FList.empty() ? 0 : 1;
    }

private:
    std::vector<platform::TStoreProblem> FList;
};

// A text value as the listing shows it: as UTF-8, or, when it holds a control byte (a
// line break would start a line of its own, a tab look like the next column), as the
// store writes such text: hex(1): and its Windows-1252 bytes, 00 last.
std::string ShownText(const std::string& ansi)
{
    const bool plain = std::none_of(ansi.begin(), ansi.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (plain)
        return platform::AnsiToUtf8(ansi);
    return platform::FormatValueData({std::string(), platform::REG_SZ, ansi}, true);
}

// One line per value, name TAB value(s):
//   ShortCut1<TAB>0x6054<TAB>Shift+Ctrl+T
//   Author<TAB>text (shown as UTF-8; hex(1):4a,0a,44,00 when it holds a control byte)
//   Color1<TAB>00FFFFFF   (00BBGGRR)
// A value that cannot be read gets no line; its error goes to err (after the path and the
// values before it) and the exit status is 1. A store that cannot be read shows no values.
int Show(std::ostream& out, std::ostream& err)
{
    out << platform::TRegistry::StoreFileName() << '\n';
    TExpRegistry settings;
    TStoreProblems problems;
    problems.Attach(settings);
    // The file is judged once before any value: an unreadable store has none to show.
    settings.KeyExists(TExpRegistry::KeyPath);
    if (problems.Unreadable())
        return problems.Report(err);
    int status = 0;
    for (const TSetting& s : AllSettings()) {
        try {
            std::string text;
            switch (s.Kind) {
            case TSetting::ShortCut: {
                const sdk::TShortCut shortCut = settings.ReadShortCut(s.N);
                text = Hex("0x%04X", shortCut) + '\t' + platform::ShortCutToText(shortCut);
                break;
            }
            case TSetting::Text:
                text = ShownText(s.Name == "Author" ? settings.ReadAuthor() : settings.ReadAuthorTag());
                break;
            case TSetting::Color:
                text = Hex("%08X", static_cast<unsigned>(settings.ReadColor(s.N)));
                break;
            }
            out << s.Name << '\t' << text << '\n';
        } catch (const platform::Exception& e) {
            err << "tembra: settings: " << e.Message() << '\n';
            status = 1;
        }
    }
    return std::max(status, problems.Report(err));
}

std::optional<unsigned> HexDigits(const std::string& text, size_t from, size_t minDigits, size_t maxDigits)
{
    const size_t n = text.size() - std::min(from, text.size());
    if (n < minDigits || n > maxDigits)
        return std::nullopt;
    unsigned value = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value;
}

[[noreturn]] void BadValue(const TSetting& s, const std::string& why)
{
    throw CLI::ValidationError(s.Name + ": " + why);
}

// VALUE in the form Show prints it: a shortcut as its text ("" for none) or as 0xHHHH.
sdk::TShortCut ShortCutValue(const TSetting& s, const std::string& value)
{
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        const auto n = HexDigits(value, 2, 1, 4);
        if (!n || (*n & 0x1F00) != 0)
            BadValue(s, "'" + value + "' is not a shortcut value (0xHHHH: a key code plus 2000 Shift, 4000 Ctrl, 8000 Alt)");
        const auto shortCut = static_cast<sdk::TShortCut>(*n);
        // The store keeps the text: a key without one would be stored as no shortcut.
        if (shortCut != 0 && platform::ShortCutToText(shortCut).empty())
            BadValue(s, "the key of " + value + " has no shortcut text, so it cannot be stored");
        return shortCut;
    }
    if (value.empty())
        return 0;
    const sdk::TShortCut shortCut = platform::TextToShortCut(value);
    if (shortCut == 0)
        BadValue(s, "'" + value + "' names no key (for example Shift+Ctrl+T, Alt+F1, or 0x6054)");
    return shortCut;
}

TColor ColorValue(const TSetting& s, const std::string& value)
{
    const auto n = HexDigits(value, 0, 8, 8);
    if (!n)
        BadValue(s, "'" + value + "' is not a colour (8 hex digits, 00BBGGRR)");
    return static_cast<TColor>(*n);
}

std::string TextValue(const TSetting& s, const std::string& value)
{
    // The form the listing shows a text with control bytes in.
    if (value.size() >= 7 && platform::LowerCase(value.substr(0, 7)) == "hex(1):") {
        const auto data = platform::ParseValueData(value);
        if (!data || data->Type != platform::REG_SZ)
            BadValue(s, "'" + value + "' is not text in the hex(1) form (hex(1):41,0a,42,00)");
        return data->Data;
    }
    if (!platform::CanEncodeAnsi(value))
        BadValue(s, "the text must be UTF-8 of characters that Windows-1252 has");
    return platform::Utf8ToAnsi(value);
}

const TSetting& SettingNamed(const std::string& name)
{
    const TSetting* s = FindSetting(name);
    if (!s)
        throw CLI::ValidationError("'" + name + "' is not a setting (ShortCut1 to ShortCut4, Author, AuthorTAG, Color1 to Color5)");
    return *s;
}

// Checks the value first, so a bad one changes nothing.
int Set(const std::string& name, const std::string& value, std::ostream& err)
{
    const TSetting& s = SettingNamed(name);
    std::function<void(TExpRegistry&)> write;
    switch (s.Kind) {
    case TSetting::ShortCut:
        write = [&s, v = ShortCutValue(s, value)](TExpRegistry& settings) { settings.WriteShortCut(s.N, v); };
        break;
    case TSetting::Text:
        write = [&s, v = TextValue(s, value)](TExpRegistry& settings) {
            s.Name == "Author" ? settings.WriteAuthor(v) : settings.WriteAuthorTag(v);
        };
        break;
    case TSetting::Color:
        write = [&s, v = ColorValue(s, value)](TExpRegistry& settings) { settings.WriteColor(s.N, v); };
        break;
    }
    TExpRegistry settings;
    TStoreProblems problems;
    problems.Attach(settings);
    try {
        write(settings);
    } catch (const platform::Exception& e) {
        problems.Report(err);
        err << "tembra: settings: " << e.Message() << '\n';
        return 1;
    }
    return problems.Report(err);
}

int Unset(const std::string& name, std::ostream& err)
{
    const TSetting& s = SettingNamed(name);
    TExpRegistry settings;
    TStoreProblems problems;
    problems.Attach(settings);
    settings.DeleteSetting(s.Name); // a value that was never there is unset already
    return problems.Report(err);
}

} // namespace

namespace cli {

std::vector<std::string> SettingNames()
{
    std::vector<std::string> names;
    for (const TSetting& s : AllSettings())
        names.push_back(s.Name);
    return names;
}

void AddSettingsVerb(CLI::App& app, TContext& ctx)
{
    CLI::App* verb = app.add_subcommand("settings", "Print where the add-in's settings live and the values it reads");
    verb->footer("One line per value: name TAB value; a shortcut as its number and its text, a colour as 00BBGGRR; "
                 "a text holding a line break, a tab or another control character as the store writes such text, "
                 "hex(1): and its Windows-1252 bytes ending in 00.");

    auto args = std::make_shared<std::pair<std::string, std::string>>(); // NAME, VALUE
    CLI::App* set = verb->add_subcommand("set", "Store one value, as the settings dialog does");
    set->add_option("NAME", args->first, "ShortCut1-4, Author, AuthorTAG or Color1-5 (any case)")
        ->required()
        ->type_name("");
    set->add_option("VALUE", args->second,
           "As 'tembra settings' prints it: Shift+Ctrl+T or 0x6054, UTF-8 text or hex(1):..., 00BBGGRR")
        ->required()
        ->type_name("");
    set->footer("A shortcut as its text (Shift+Ctrl+T, any case; '' for none) or as 0xHHHH; Author and AuthorTAG "
                "as UTF-8 text of Windows-1252 characters, or as the listing shows a text with control characters "
                "(hex(1):4a,0a,44,00); a colour as 8 hex digits, 00BBGGRR.");
    set->callback([args, &ctx] { ctx.Status = Set(args->first, args->second, ctx.Err); });

    CLI::App* unset = verb->add_subcommand("unset", "Remove one value, so the add-in reads its default");
    unset->add_option("NAME", args->first, "ShortCut1-4, Author, AuthorTAG or Color1-5 (any case)")
        ->required()
        ->type_name("");
    unset->footer("The value then reads as its default: no shortcut, empty text, white.");
    unset->callback([args, &ctx] { ctx.Status = Unset(args->first, ctx.Err); });

    verb->callback([&ctx, verb] {
        if (verb->get_subcommands().empty())
            ctx.Status = Show(ctx.Out, ctx.Err);
    });
}

} // namespace cli
