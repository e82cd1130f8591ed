// tembra templates: make a template table, show it as the add-in loads it, and move
// templates in and out of it in other editors' formats.
#include "cli/Commands.h"

#include "addin/templates/SqlScript.h"
#include "addin/templates/TemplateExchange.h"
#include "addin/templates/TemplateImport.h"
#include "addin/templates/TemplateTable.h"
#include "addin/templates/TemplateText.h"
#include "addin/templates/TmplList.h"
#include "cli/Output.h"
#include "cli/TemplateDir.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileRead.h"
#include "platform/OutputFile.h"
#include "platform/SafeFile.h"
#include "platform/TextFile.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace addin;

namespace {

using cli::TContext;

// Usage errors of a verb's own: status 2, as CLI11's.
class EUsage : public platform::Exception {
public:
    using Exception::Exception;
};

// "dci|vscode|tembra", for messages.
std::string FormatNames()
{
    std::string names;
    for (const TFormatName& format : TemplateFormats())
        names += (names.empty() ? "" : "|") + std::string(format.Name);
    return names;
}

std::string Utf8(const std::string& ansi) { return platform::AnsiToUtf8(ansi); }

// A whole file's bytes; "-" is standard input. Only a regular file is read (a FIFO
// would wait, a device never end), and no more of it than a template file can hold.
std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    try {
        if (path == "-")
            platform::ReadToEnd(STDIN_FILENO, bytes, TemplateFileLimit);
        else
            platform::ReadWhole(path, bytes, platform::EveryByte(TemplateFileLimit));
    } catch (const platform::EInOutError& e) {
        throw platform::Exception("Cannot read " + (path == "-" ? std::string("standard input") : path) + ": "
            + e.Message());
    }
    return bytes;
}

// The format named by --format, else by the file's extension.
TTemplateFormat ChosenFormat(const std::string& option, const std::string& file)
{
    if (!option.empty()) {
        if (const auto format = FormatNamed(option))
            return *format;
        throw EUsage("unknown format '" + option + "' (" + FormatNames() + ")");
    }
    if (const auto format = FormatOfPath(file))
        return *format;
    throw EUsage("cannot tell the format of " + file + " from its name; give --format=" + FormatNames());
}

void PrintNotes(std::ostream& err, const char* verb, const TTemplateNotes& notes)
{
    for (const TTemplateNote& note : notes)
        err << "tembra templates " << verb << ": " << (note.Key.empty() ? std::string() : Utf8(note.Key) + ": ")
            << Utf8(note.What) << ": " << Utf8(note.Done) << '\n';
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

// dir's table into list; the engine's error (a file that is no table, a damaged page)
// names the file it is about.
void ReadTable(const std::string& dir, TTemplateList& list)
{
    try {
        ReadTemplateTable(dir, list);
    } catch (const platform::EDatabaseError& e) {
        throw platform::Exception(TemplateFilePath(dir) + ": " + e.Message());
    }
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

// Makes dir when it is missing (its missing parents too with parents), and removes
// what it made unless Keep is called: a failed init leaves no empty folder behind.
class TMadeDirs {
public:
    TMadeDirs(const std::string& dir, bool parents)
    {
        namespace fs = std::filesystem;
        fs::path path = fs::path(dir).lexically_normal();
        if (path.has_filename() == false && path.has_parent_path())
            path = path.parent_path(); // "a/b/" is the folder a/b
        std::vector<fs::path> missing;
        std::error_code ec;
        for (fs::path at = path; !at.empty() && !fs::exists(fs::symlink_status(at, ec)); at = at.parent_path()) {
            missing.push_back(at);
            if (at == at.parent_path())
                break;
        }
        if (missing.size() > 1 && !parents)
            throw platform::Exception("Cannot make " + path.string() + ": " + missing.back().string()
                + " does not exist (-p makes the missing parents too)");
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (::mkdir(it->c_str(), 0777) == 0)
                FMade.insert(FMade.begin(), *it);
            else if (errno != EEXIST) // made meanwhile by another: it stays
                throw platform::Exception("Cannot make " + it->string() + ": " + std::strerror(errno));
        }
    }
    ~TMadeDirs()
    {
        for (const std::filesystem::path& made : FMade) // innermost first
            ::rmdir(made.c_str());
    }
    TMadeDirs(const TMadeDirs&) = delete;
    TMadeDirs& operator=(const TMadeDirs&) = delete;
    void Keep() { FMade.clear(); }

private:
    std::vector<std::filesystem::path> FMade;
};

void Init(const std::string& dir, const std::string& from, const std::string& formatName, bool parents,
    std::ostream& out, std::ostream& err)
{
    // The templates are read first: a file that cannot be read makes no folder.
    const bool script = !from.empty()
        && (formatName == SqlScriptFormat
            || (formatName.empty() && platform::SameText(platform::ExtractFileExt(from), SqlScriptExtension)));
    std::string sql;
    std::vector<TTemplateItemRec> rows;
    if (from.empty()) {
        if (!formatName.empty())
            throw EUsage("--format needs --from FILE");
        rows = StarterTemplates();
    } else if (script) {
        sql = ReadBytes(from);
    } else {
        rows = ReadRows(from, ChosenFormat(formatName, from), "init", err);
    }
    TMadeDirs made(dir, parents);
    if (script) {
        try {
            CreateTemplateTable(dir, sql);
        } catch (const ESqlScriptError& e) {
            throw platform::Exception(from + ": " + e.Message()); // the script's own line
        }
    } else
        CreateTemplateTable(dir, rows);
    made.Keep();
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
        cli::RequireTemplateFile(dir);
        ReadTable(dir, list);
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
    cli::RequireTemplateFile(dir); // import adds to a table, it never makes one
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
    cli::RequireTemplateFile(dir);
    TTemplateList list;
    ReadTable(dir, list);
    const TTemplateFile file = WriteTemplates(format, TemplateRows(list));
    PrintNotes(err, "export", file.Notes);
    if (args.Output.empty() || args.Output == "-") {
        out.write(file.Bytes.data(), static_cast<std::streamsize>(file.Bytes.size()));
        out.flush();
        if (!out)
            throw platform::Exception(cli::OutputFailure(out));
        return;
    }
    try {
        platform::TOutputFile output(args.Output);
        output.Write(file.Bytes);
        output.Commit();
    } catch (const platform::Exception& e) {
        throw platform::Exception("Cannot write " + args.Output + ": " + e.Message());
    }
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
        bool Parents = false;
    };
    auto initArgs = std::make_shared<TInitArgs>();
    CLI::App* init = verb->add_subcommand("init",
        "Make DIR/Tembra.db holding the starter templates, or those of FILE; never overwrites");
    init->add_option("DIR", initArgs->Dir, "The directory (made when missing)")->required()->type_name("");
    init->add_flag("-p,--parents", initArgs->Parents, "Make DIR's missing parent directories too");
    init->add_option("--from", initArgs->From, "Take the templates from FILE (.tembra, .dci, .json, or an .sql script)")
        ->type_name("FILE");
    init->add_option("--format", initArgs->Format, "FILE's format when its name does not tell: sql|dci|vscode|tembra")
        ->type_name("FORMAT");
    init->callback([initArgs, &ctx] {
        ctx.Status = Reporting("init", ctx.Err, [&] {
            Init(TemplateDirArg(initArgs->Dir), initArgs->From, initArgs->Format, initArgs->Parents, ctx.Out, ctx.Err);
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
