// tembra templates: make the shipped template table, and show a table as the add-in
// loads it.
#include "cli/Commands.h"

#include "addin/templates/TemplateTable.h"
#include "addin/templates/TmplList.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <ostream>

using addin::CreateTemplateTable;
using addin::ReadTemplateTable;
using addin::TemplateFilePath;
using addin::TemplateSeedScript;
using addin::TTemplateItemRec;
using addin::TTemplateList;

namespace {

constexpr const char* Usage = "usage: tembra templates init DIR\n"
                              "       tembra templates list [DIR]\n";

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

int RunTemplatesCommand(const CommandArgs& args, std::ostream& out, std::ostream& err)
{
    if (args.size() == 2 && args[0] == "init")
        return Init(AsDir(args[1]), out, err);
    if ((args.size() == 1 || args.size() == 2) && args[0] == "list") {
        // Without DIR, the table beside this program, where tembra-ide finds its own.
        const std::string dir = args.size() == 2 ? AsDir(args[1]) : platform::ExtractFilePath(platform::Application().ExeName());
        return List(dir, out, err);
    }
    err << Usage;
    return 2;
}
