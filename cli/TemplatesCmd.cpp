// tembra templates: make the shipped template table, and show a table as the add-in
// loads it.
#include "cli/Commands.h"

#include "addin/templates/TemplateTable.h"
#include "addin/templates/TmplList.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>

namespace {

std::string AsDir(const std::string& dir)
{
    return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

int Init(const std::string& dir, std::ostream& out, std::ostream& err)
{
    try {
        CreateTemplateTable(dir, TemplateSeedScript());
        TTemplateList list;
        ReadTemplateTable(dir, list);
        out << "created " << TemplateFilePath(dir) << " with " << list.Count() << " templates\n";
        return 0;
    } catch (const platform::Exception& e) {
        err << "tembra templates init: " << e.Message() << '\n';
        return 1;
    }
}

// One line per template, in the add-in's order: key TAB first line of the text, as
// UTF-8. Rows read before an error are still listed.
int List(const std::string& dir, std::ostream& out, std::ostream& err)
{
    TTemplateList list;
    int status = 0;
    try {
        ReadTemplateTable(dir, list);
    } catch (const platform::Exception& e) {
        err << "tembra templates list: " << e.Message() << '\n';
        status = 1;
    }
    for (int i = 0; i < list.Count(); ++i) {
        TTemplateItemRec item;
        list.GetTemplate(i, item);
        const std::string first = item.Template.substr(0, item.Template.find('\r'));
        out << platform::AnsiToUtf8(item.Key) << '\t' << platform::AnsiToUtf8(first) << '\n';
    }
    return status;
}

} // namespace

namespace cli {

void AddTemplatesVerb(CLI::App& app, TContext& ctx)
{
    CLI::App* verb = app.add_subcommand("templates", "Make and show template tables (Tembra.db)");
    verb->require_subcommand(1);

    auto initDir = std::make_shared<std::string>();
    CLI::App* init = verb->add_subcommand("init", "Make DIR/Tembra.db holding the starter templates; never overwrites");
    init->add_option("DIR", *initDir, "The directory")->required()->type_name("");
    init->callback([initDir, &ctx] { ctx.Status = Init(AsDir(*initDir), ctx.Out, ctx.Err); });

    auto listDir = std::make_shared<std::string>();
    CLI::App* list = verb->add_subcommand("list", "Print each template's key and first line, in the add-in's order");
    list->add_option("DIR", *listDir, "The directory holding Tembra.db (default: beside tembra-ide)")->type_name("");
    list->callback([listDir, &ctx] {
        // Without DIR, the table beside this program, where tembra-ide finds its own.
        const std::string dir =
            listDir->empty() ? platform::ExtractFilePath(platform::Application().ExeName()) : AsDir(*listDir);
        ctx.Status = List(dir, ctx.Out, ctx.Err);
    });
}

} // namespace cli
