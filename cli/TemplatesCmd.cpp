// tembra templates: make a template table, show it as the add-in loads it, and move
// templates in and out of it in other editors' formats.
#include "cli/Commands.h"

#include "addin/templates/TemplateExchange.h"
#include "addin/templates/TemplateImport.h"
#include "addin/templates/TemplateTable.h"
#include "addin/templates/TemplateText.h"
#include "addin/templates/TmplList.h"
#include "cli/TemplateDir.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileRead.h"
#include "platform/SafeFile.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <unistd.h>

using namespace addin;

namespace {

using cli::TContext;

// Usage errors of a verb's own: status 2, as CLI11's.
class EUsage : public platform::Exception {
public:
    using Exception::Exception;
};

constexpr const char* FormatNames = "dci|vscode|tembra";

std::string Utf8(const std::string& ansi) { return platform::AnsiToUtf8(ansi); }

// A whole file's bytes; "-" is standard input.
std::string ReadBytes(const std::string& path)
{
    const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw platform::Exception("Cannot read " + path + ": " + platform::InOutErrorFromErrno(errno).Message());
    std::string bytes;
    try {
        platform::ReadToEnd(fd, bytes);
    } catch (const platform::EInOutError& e) {
        if (fd != STDIN_FILENO)
            ::close(fd);
        throw platform::Exception("Cannot read " + path + ": " + e.Message());
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    return bytes;
}

// The format named by --format, else by the file's extension.
TTemplateFormat ChosenFormat(const std::string& option, const std::string& file)
{
    if (!option.empty()) {
        if (const auto format = FormatNamed(option))
            return *format;
        throw EUsage("unknown format '" + option + "' (" + FormatNames + ")");
    }
    if (const auto format = FormatOfPath(file))
        return *format;
    throw EUsage("cannot tell the format of " + file + " from its name; give --format=" + FormatNames);
}

void PrintNotes(std::ostream& err, const char* verb, const TTemplateNotes& notes)
{
    for (const TTemplateNote& note : notes)
        err << "tembra templates " << verb << ": " << Utf8(note.Key) << ": " << Utf8(note.What) << ": "
            << Utf8(note.Done) << '\n';
}

// The rows of file in its format, its notes reported on err.
std::vector<TTemplateItemRec> ReadRows(const std::string& file, TTemplateFormat format, const char* verb,
    std::ostream& err)
{
    const std::string bytes = ReadBytes(file);
    TTemplateSet set;
    try {
        set = ReadTemplates(format, bytes);
    } catch (const ETemplateFormatError& e) {
        throw platform::Exception(file + ": " + e.Message());
    }
    PrintNotes(err, verb, set.Notes);
    return std::move(set.Items);
}

// The table must be there: import adds to a table, it never makes one.
void RequireTable(const std::string& dir)
{
    const std::string path = TemplateFilePath(dir);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw platform::Exception("there is no " + path + " (tembra templates init makes one)");
}

// Runs one verb's work: a failure is reported as "tembra templates VERB: message".
int Reporting(const char* verb, std::ostream& err, const std::function<void()>& work)
{
    try {
        work();
        return 0;
    } catch (const EUsage& e) {
        err << "tembra templates " << verb << ": " << e.Message() << '\n';
        return 2;
    } catch (const platform::Exception& e) {
        err << "tembra templates " << verb << ": " << e.Message() << '\n';
        return 1;
    }
}

void Init(const std::string& dir, const std::string& from, const std::string& formatName, std::ostream& out,
    std::ostream& err)
{
    if (from.empty()) {
        if (!formatName.empty())
            throw EUsage("--format needs --from FILE");
        CreateTemplateTable(dir, StarterTemplates());
    } else if (formatName == "sql" || (formatName.empty() && platform::SameText(platform::ExtractFileExt(from), ".sql"))) {
        CreateTemplateTable(dir, ReadBytes(from));
    } else {
        CreateTemplateTable(dir, ReadRows(from, ChosenFormat(formatName, from), "init", err));
    }
    TTemplateList list;
    ReadTemplateTable(dir, list);
    out << "created " << TemplateFilePath(dir) << " with " << list.Count() << " templates\n";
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
        out << Utf8(item.Key) << '\t' << Utf8(first) << '\n';
    }
    return status;
}

struct TImportArgs {
    std::string File;
    std::string Dir;
    std::string Format;
    bool Replace = false;
    bool Keep = false;
    bool Rename = false;
};

std::string KeyList(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ", ") + Utf8(key);
    return text;
}

void Import(const TImportArgs& args, std::ostream& out, std::ostream& err)
{
    const TTemplateFormat format = ChosenFormat(args.Format, args.File);
    const std::string dir = cli::TemplateDirArg(args.Dir);
    RequireTable(dir);
    const std::vector<TTemplateItemRec> rows = ReadRows(args.File, format, "import", err);
    const TKeyConflict conflict = args.Replace ? TKeyConflict::Replace
        : args.Keep                            ? TKeyConflict::Keep
        : args.Rename                          ? TKeyConflict::Rename
                                               : TKeyConflict::Refuse;
    TImportResult result;
    try {
        result = ImportTemplates(dir, rows, conflict);
    } catch (const ETemplateKeysExist& e) {
        throw platform::Exception("keys already in the table: " + KeyList(e.Keys)
            + "; nothing was imported (--replace overwrites them, --keep keeps the table's, --rename imports them"
              " under a new key)");
    } catch (const ETemplateTableLocked& e) {
        throw platform::Exception(TemplateFilePath(dir) + " is locked by another program (a tembra-ide applying its"
            " settings?): " + e.Message() + "; nothing was imported");
    } catch (const platform::EDatabaseError& e) {
        throw platform::Exception(TemplateFilePath(dir) + ": " + e.Message() + "; nothing was imported");
    }
    PrintNotes(err, "import", result.Notes);
    out << "imported " << result.Added << " templates into " << TemplateFilePath(dir);
    std::string counts;
    for (const auto& [n, what] : { std::pair { result.Replaced, "replaced" }, { result.Kept, "kept" },
             { result.Renamed, "renamed" } })
        if (n > 0)
            counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    out << (counts.empty() ? "" : " (" + counts + ")") << '\n';
}

struct TExportArgs {
    std::string Dir;
    std::string Output;
    std::string Format;
};

void Export(const TExportArgs& args, std::ostream& out, std::ostream& err)
{
    const TTemplateFormat format = args.Output.empty() && args.Format.empty()
        ? TTemplateFormat::Text
        : ChosenFormat(args.Format, args.Output);
    const std::string dir = cli::TemplateDirArg(args.Dir);
    RequireTable(dir);
    TTemplateList list;
    ReadTemplateTable(dir, list);
    const TTemplateFile file = WriteTemplates(format, TemplateRows(list));
    PrintNotes(err, "export", file.Notes);
    if (args.Output.empty() || args.Output == "-") {
        out.write(file.Bytes.data(), static_cast<std::streamsize>(file.Bytes.size()));
        out.flush();
        if (!out)
            throw platform::Exception("Cannot write the output");
        return;
    }
    platform::WriteFileSafely(args.Output, file.Bytes);
    out << "exported " << file.Count << " templates to " << args.Output << '\n';
}

} // namespace

namespace cli {

void AddTemplatesVerb(CLI::App& app, TContext& ctx)
{
    CLI::App* verb = app.add_subcommand("templates", "Make, show, import and export template tables (Tembra.db)");
    verb->require_subcommand(1);

    struct TInitArgs {
        std::string Dir, From, Format;
    };
    auto initArgs = std::make_shared<TInitArgs>();
    CLI::App* init = verb->add_subcommand("init",
        "Make DIR/Tembra.db holding the starter templates, or those of FILE; never overwrites");
    init->add_option("DIR", initArgs->Dir, "The directory")->required()->type_name("");
    init->add_option("--from", initArgs->From, "Take the templates from FILE (.tembra, .dci, .json, or an .sql script)")
        ->type_name("FILE");
    init->add_option("--format", initArgs->Format, "FILE's format when its name does not tell: sql|dci|vscode|tembra")
        ->type_name("FORMAT");
    init->callback([initArgs, &ctx] {
        ctx.Status = Reporting("init", ctx.Err, [&] {
            Init(TemplateDirArg(initArgs->Dir), initArgs->From, initArgs->Format, ctx.Out, ctx.Err);
        });
    });

    auto listDir = std::make_shared<std::string>();
    CLI::App* list = verb->add_subcommand("list", "Print each template's key and first line, in the add-in's order");
    list->add_option("DIR", *listDir, "The directory holding Tembra.db (default: beside tembra-ide)")->type_name("");
    list->callback([listDir, &ctx] { ctx.Status = List(TemplateDirArg(*listDir), ctx.Out, ctx.Err); });

    auto importArgs = std::make_shared<TImportArgs>();
    CLI::App* import = verb->add_subcommand("import",
        "Add the templates of FILE (Lazarus .dci, VS Code snippets .json/.code-snippets, .tembra) to DIR/Tembra.db");
    import->add_option("FILE", importArgs->File, "The file to import (- for standard input)")->required()->type_name("");
    import->add_option("DIR", importArgs->Dir, "The directory holding Tembra.db (default: beside tembra-ide)")
        ->type_name("");
    import->add_option("--format", importArgs->Format, "FILE's format when its name does not tell: dci|vscode|tembra")
        ->type_name("FORMAT");
    CLI::Option* replace = import->add_flag("--replace", importArgs->Replace, "A key the table has takes the imported text");
    CLI::Option* keep = import->add_flag("--keep", importArgs->Keep, "A key the table has keeps its text; the import's is skipped");
    CLI::Option* rename = import->add_flag("--rename", importArgs->Rename, "A key the table has is imported as key2, key3, ...");
    replace->excludes(keep)->excludes(rename);
    keep->excludes(rename);
    import->callback([importArgs, &ctx] {
        ctx.Status = Reporting("import", ctx.Err, [&] { Import(*importArgs, ctx.Out, ctx.Err); });
    });

    auto exportArgs = std::make_shared<TExportArgs>();
    CLI::App* exporting = verb->add_subcommand("export",
        "Write the templates of DIR/Tembra.db as a .tembra text (the default), a Lazarus .dci or VS Code snippets");
    exporting->add_option("DIR", exportArgs->Dir, "The directory holding Tembra.db (default: beside tembra-ide)")
        ->type_name("");
    exporting->add_option("-o,--output", exportArgs->Output, "Write FILE (replaced whole or not at all) instead of standard output")
        ->type_name("FILE");
    exporting->add_option("--format", exportArgs->Format, "The format when FILE's name does not tell: dci|vscode|tembra")
        ->type_name("FORMAT");
    exporting->callback([exportArgs, &ctx] {
        ctx.Status = Reporting("export", ctx.Err, [&] { Export(*exportArgs, ctx.Out, ctx.Err); });
    });
}

} // namespace cli
