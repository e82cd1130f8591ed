// tembra settings: where the add-in's settings live and what it reads from them.
#include "cli/Commands.h"

#include "addin/settings/ExpReg.h"
#include "platform/Ansi.h"
#include "platform/Exceptions.h"
#include "platform/ShortCut.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <functional>
#include <ostream>

namespace {

std::string Hex(const char* format, unsigned value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// One line per value, name TAB value(s):
//   ShortCut1<TAB>0x6054<TAB>Shift+Ctrl+T
//   Author<TAB>text (shown as UTF-8)
//   Color1<TAB>00FFFFFF   (00BBGGRR)
// A value that cannot be read gets no line; its error goes to err (after the path and the
// values before it) and the exit status is 1.
int Show(std::ostream& out, std::ostream& err)
{
    out << platform::TRegistry::StoreFileName() << '\n';
    TExpRegistry settings;
    int status = 0;
    const auto show = [&](const std::string& name, const std::function<std::string()>& read) {
        try {
            const std::string text = read();
            out << name << '\t' << text << '\n';
        } catch (const platform::Exception& e) {
            err << "tembra: settings: " << e.Message() << '\n';
            status = 1;
        }
    };
    for (int n = 1; n <= 4; ++n)
        show("ShortCut" + std::to_string(n), [&] {
            const sdk::TShortCut shortCut = settings.ReadShortCut(n);
            return Hex("0x%04X", shortCut) + '\t' + platform::ShortCutToText(shortCut);
        });
    show("Author", [&] { return platform::AnsiToUtf8(settings.ReadAuthor()); });
    show("AuthorTAG", [&] { return platform::AnsiToUtf8(settings.ReadAuthorTag()); });
    for (int n = 1; n <= 5; ++n)
        show("Color" + std::to_string(n), [&] { return Hex("%08X", static_cast<unsigned>(settings.ReadColor(n))); });
    return status;
}

} // namespace

namespace cli {

void AddSettingsVerb(CLI::App& app, TContext& ctx)
{
    CLI::App* verb = app.add_subcommand("settings", "Print where the add-in's settings live and the values it reads");
    verb->footer("One line per value: name TAB value; a shortcut as its number and its text, a colour as 00BBGGRR.");
    verb->callback([&ctx] { ctx.Status = Show(ctx.Out, ctx.Err); });
}

} // namespace cli
