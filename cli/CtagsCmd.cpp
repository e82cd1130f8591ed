// tembra ctags: a tags file from the declaration index, taking the options editors
// pass to a ctags program.
#include "cli/Commands.h"

#include "cli/Output.h"
#include "index/scan/Declarations.h"
#include "index/tags/TagsFile.h"
#include "index/tags/TextArena.h"
#include "platform/Exceptions.h"
#include "platform/FileRead.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <ostream>
#include <unistd.h>

namespace {

using namespace tagindex;

struct TCtagsArgs {
    TTagsRequest Request;
    std::vector<std::string> Lists; // -L
    std::string Format, Excmd, Sort, OutputFormat, Fields, Kinds, Extras, Languages, LanguageForce, LangMap,
        TagRelative, Recurse, Append, ListKinds, ListKindsFull;
    bool Etags = false, Number = false, Pattern = false;
    int Jobs = 0;
    // Options whose value may be left out: given or not.
    CLI::Option *RecurseOption = nullptr, *ListKindsOption = nullptr, *ListKindsFullOption = nullptr;
    CLI::Option *FieldsOption = nullptr, *FieldsPascalOption = nullptr, *KindsOption = nullptr,
                *ExtrasOption = nullptr;
};

[[noreturn]] void BadValue(const std::string& option, const std::string& value)
{
    throw CLI::ValidationError(option, "unknown value '" + cli::ValueOf(value) + "'");
}

bool YesNo(const std::string& option, const std::string& value)
{
    if (value == "yes" || value == "always" || value.empty())
        return true;
    if (value == "no" || value == "never")
        return false;
    BadValue(option, value);
}

// "Pascal", "all", "+Pascal", "Pascal,-C": only Pascal is known.
void CheckLanguages(const std::string& option, const std::string& list)
{
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string name = list.substr(start, end - start);
        if (!name.empty() && (name[0] == '+' || name[0] == '-'))
            name.erase(0, 1);
        if (name != "Pascal" && name != "all" && name != "pascal")
            throw CLI::ValidationError(option, "unknown language '" + name + "' (tembra tags Pascal only)");
        start = end + 1;
    }
}

// "Pascal:+.pp.inc" adds extensions, "Pascal:.pas.pp" replaces them.
void ApplyLangMap(const std::string& map, std::vector<std::string>& extensions)
{
    const size_t colon = map.find(':');
    const std::string language = map.substr(0, colon);
    if (colon == std::string::npos || (language != "Pascal" && language != "pascal"))
        throw CLI::ValidationError("--langmap", "only Pascal maps are known ('Pascal:+.pp.inc')");
    std::string extensionList = map.substr(colon + 1);
    if (extensionList.starts_with("+"))
        extensionList.erase(0, 1);
    else
        extensions.clear();
    for (size_t start = extensionList.find('.'); start != std::string::npos;) {
        const size_t next = extensionList.find('.', start + 1);
        extensions.push_back(extensionList.substr(start, next == std::string::npos ? std::string::npos : next - start));
        start = next;
    }
}

// universal-ctags' --list-kinds and --list-kinds-full, for editors that ask.
void ListKinds(std::ostream& out, bool full)
{
    if (full)
        out << "#LETTER NAME           ENABLED REFONLY NROLES MASTER DESCRIPTION\n";
    for (int k = 0; k < KindCount; ++k) {
        const TKindInfo& info = KindInfo(static_cast<TDeclKind>(k));
        if (full) {
            std::string name = info.Name;
            name.resize(std::max<size_t>(name.size() + 1, 15), ' ');
            out << info.Letter << "       " << name << "yes     no      0      NONE   " << info.Description << '\n';
        } else {
            out << info.Letter << "  " << info.Description << '\n';
        }
    }
}

// "Kinds: u unit, c class, ...", every kind's letter and name in the index's order, in
// lines that fit a terminal.
std::string KindsFooter()
{
    std::string text = "Kinds:", line = text;
    for (int k = 0; k < KindCount; ++k) {
        const TKindInfo& info = KindInfo(static_cast<TDeclKind>(k));
        const std::string item = std::string(1, info.Letter) + " " + info.Name + (k + 1 < KindCount ? "," : ".");
        if (line.size() + 1 + item.size() > 90) {
            text += "\n";
            line.clear();
        } else {
            text += " ";
            line += " ";
        }
        text += item;
        line += item;
    }
    return text;
}

// Settles what the separate options say into the request; usage errors are thrown.
void Settle(TCtagsArgs& a)
{
    TTagsOptions& o = a.Request.Options;
    try {
        if (!a.Format.empty()) {
            if (a.Format != "1" && a.Format != "2")
                BadValue("--format", a.Format);
            o.FileFormat = a.Format == "1" ? 1 : 2;
        }
        if (a.Number)
            o.Excmd = TExcmd::Number;
        if (a.Pattern)
            o.Excmd = TExcmd::Pattern;
        if (!a.Excmd.empty()) {
            if (a.Excmd == "number" || a.Excmd == "n")
                o.Excmd = TExcmd::Number;
            else if (a.Excmd == "pattern" || a.Excmd == "p" || a.Excmd == "mix" || a.Excmd == "mixed" || a.Excmd == "m")
                o.Excmd = TExcmd::Pattern; // every tag here is a definition: mixed gives patterns
            else if (a.Excmd == "combine" || a.Excmd == "c")
                o.Excmd = TExcmd::Combine;
            else
                BadValue("--excmd", a.Excmd);
        }
        if (!a.Sort.empty()) {
            if (a.Sort == "yes")
                o.Sort = TSortOrder::Sorted;
            else if (a.Sort == "no")
                o.Sort = TSortOrder::Unsorted;
            else if (a.Sort == "foldcase")
                o.Sort = TSortOrder::FoldCase;
            else
                BadValue("--sort", a.Sort);
        }
        if (a.Etags)
            o.Format = TOutputFormat::Etags;
        if (!a.OutputFormat.empty()) {
            if (a.OutputFormat == "u-ctags")
                o.Format = TOutputFormat::UCtags;
            else if (a.OutputFormat == "e-ctags")
                o.Format = TOutputFormat::ECtags;
            else if (a.OutputFormat == "etags")
                o.Format = TOutputFormat::Etags;
            else if (a.OutputFormat == "json")
                o.Format = TOutputFormat::Json;
            else
                BadValue("--output-format", a.OutputFormat);
        }
        if (a.Request.Output.empty())
            throw CLI::ValidationError("-f", "the output file name is empty");
        // Like universal-ctags: no pseudo tags on standard output unless asked for.
        o.Pseudo = a.Request.Output != "-";
        if (o.Format == TOutputFormat::Etags && a.Request.Output == "tags")
            a.Request.Output = "TAGS";
        if (a.FieldsOption->count() > 0 || a.FieldsPascalOption->count() > 0)
            ApplyFieldsOption(cli::ValueOf(a.Fields), o.Fields);
        if (a.KindsOption->count() > 0)
            ApplyKindsOption(cli::ValueOf(a.Kinds), o.Kinds);
        if (a.ExtrasOption->count() > 0)
            ApplyExtrasOption(cli::ValueOf(a.Extras), o);
    } catch (const platform::Exception& e) {
        throw CLI::ValidationError(e.Message());
    }
    if (!a.Languages.empty())
        CheckLanguages("--languages", a.Languages);
    if (!a.LanguageForce.empty())
        CheckLanguages("--language-force", a.LanguageForce);
    if (!a.LangMap.empty())
        ApplyLangMap(a.LangMap, a.Request.Extensions);
    if (!a.TagRelative.empty())
        a.Request.TagRelative = YesNo("--tag-relative", a.TagRelative);
    if (a.RecurseOption->count() > 0)
        a.Request.Recurse = YesNo("--recurse", a.Recurse);
    if (!a.Append.empty() && YesNo("--append", a.Append))
        throw CLI::ValidationError("--append", "appending is not supported; -u updates the file");
    if (a.Jobs < 0)
        throw CLI::ValidationError("-j", "the number of threads must be 1 or more");
    a.Request.Threads = static_cast<unsigned>(a.Jobs);
}

// Far more names than any tree holds: a list that goes on past it (-L /dev/zero) is no list.
constexpr size_t ListLimit = size_t(64) << 20;

// A -L list's bytes: "-" is standard input; a pipe (-L <(find ...)) is read to its end.
std::string ListText(const std::string& list)
{
    std::string text;
    if (list == "-") {
        platform::ReadToEnd(STDIN_FILENO, text, ListLimit);
        return text;
    }
    const int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw platform::InOutErrorFromErrno(errno);
    try {
        platform::ReadToEnd(fd, text, ListLimit);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return text;
}

// The names of a -L list, one a line. False (reported) when a list cannot be read.
bool ReadLists(TCtagsArgs& a, std::ostream& err)
{
    for (const auto& list : a.Lists) {
        std::string text;
        try {
            text = ListText(list);
        } catch (const platform::EInOutError& e) {
            cli::Fail(err, list, e.Message());
            return false;
        }
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                a.Request.Inputs.push_back(std::move(line));
        }
    }
    return true;
}

int Ctags(TCtagsArgs& a, std::ostream& out, std::ostream& err)
{
    if (a.ListKindsOption->count() > 0 || a.ListKindsFullOption->count() > 0) {
        for (const std::string* l : {&a.ListKinds, &a.ListKindsFull})
            if (!l->empty() && *l != "Pascal" && *l != "all")
                throw CLI::ValidationError("--list-kinds", "unknown language '" + *l + "'");
        ListKinds(out, a.ListKindsFullOption->count() > 0);
        return 0;
    }
    if (!ReadLists(a, err))
        return 1;
    if (a.Request.Inputs.empty())
        throw CLI::RequiredError("FILE");
    tagindex::PadThreadHeaps();
    try {
        cli::TOutput output(out);
        const TTagsReport report =
            MakeTags(a.Request, [&](std::string_view bytes) { output.Write(bytes); });
        if (a.Request.Output == "-")
            output.Flush();
        for (const auto& w : report.Warnings)
            err << "tembra: warning: " << w << '\n';
        for (const auto& e : report.Errors)
            err << "tembra: " << e << '\n';
        return report.Errors.empty() ? 0 : 1;
    } catch (const platform::Exception& e) {
        return cli::Fail(err, a.Request.Output, e.Message());
    }
}

} // namespace

namespace cli {

void AddCtagsVerb(CLI::App& app, TContext& ctx)
{
    auto a = std::make_shared<TCtagsArgs>();
    CLI::App* verb = app.add_subcommand("ctags", "Write a tags file for Vim, Neovim, Emacs and other editors");
    TTagsRequest& r = a->Request;
    verb->add_flag("-R", r.Recurse, "Descend into directories, tagging every Pascal file (.pas .pp .inc .dpr .lpr)");
    a->RecurseOption = verb->add_option("--recurse", a->Recurse, "yes or no: the same as -R")->expected(0, 1)->type_name("[=yes|no]");
    verb->add_option("-f,-o", r.Output, "Write the tags to OUT (- for standard output; default tags, TAGS with -e)")
        ->type_name("OUT");
    // Repeatable options take one value each time: the words after it are inputs.
    verb->add_option("-L", a->Lists, "Tag the files and directories named in LIST, one a line (- for standard input)")
        ->type_name("LIST")
        ->allow_extra_args(false);
    verb->add_flag("-e", a->Etags, "Write an Emacs TAGS file (the same as --output-format=etags)");
    verb->add_option("--output-format", a->OutputFormat, "u-ctags (default), e-ctags, etags or json")
        ->type_name("FORMAT");
    verb->add_option("--format", a->Format, "1 (no extension fields) or 2 (default)")->type_name("N");
    verb->add_option("--excmd", a->Excmd, "How a tag's line is found: number (default), pattern or combine")
        ->type_name("HOW");
    verb->add_flag("-n", a->Number, "The same as --excmd=number");
    verb->add_flag("-N", a->Pattern, "The same as --excmd=pattern");
    a->FieldsOption = verb->add_option("--fields", a->Fields, "Extension fields, as universal-ctags takes them (+n-a, nksSaime, *)")
        ->type_name("FIELDS");
    a->FieldsPascalOption = verb->add_option("--fields-Pascal", a->Fields, "The same as --fields")->type_name("FIELDS");
    a->KindsOption = verb->add_option("--kinds-Pascal,--pascal-kinds", a->Kinds,
                     "The kinds to tag: letters or {names} of --list-kinds, with + and -")
        ->type_name("KINDS");
    a->ExtrasOption = verb->add_option("--extras,--extra", a->Extras, "+q: also TShape.Paint for each member; +p/-p: pseudo tags")
        ->type_name("EXTRAS");
    verb->add_option("--sort", a->Sort, "foldcase (default: case-insensitive order, as Pascal names are), yes (by bytes) or no")->type_name("HOW");
    verb->add_option("--languages", a->Languages, "Pascal (the only one known)")->type_name("LIST");
    verb->add_option("--language-force", a->LanguageForce, "Pascal (the only one known)")->type_name("LANG");
    verb->add_option("--langmap", a->LangMap, "Which names -R takes: Pascal:+.ext adds, Pascal:.ext... replaces")
        ->type_name("MAP");
    verb->add_option("--exclude", r.Excludes, "Leave out names or paths matching the glob PATTERN (repeatable)")
        ->type_name("PATTERN")
        ->allow_extra_args(false);
    verb->add_option("--tag-relative", a->TagRelative, "yes (default): names relative to the tags file's directory")
        ->type_name("yes|no");
    verb->add_option("--pattern-length-limit", r.Options.PatternLengthLimit,
                     "Cut search patterns after N bytes (0: never; default 96)")
        ->type_name("N");
    verb->add_option("--append", a->Append, "no (appending is not supported; -u updates)")->type_name("no");
    verb->add_flag("-u,--update", r.Update,
                   "Rescan only the inputs changed since OUT was written; keep the rest of OUT");
    verb->add_option("-j,--jobs", a->Jobs, "Scan on N threads (default: every core)")->type_name("N");
    a->ListKindsOption = verb->add_option("--list-kinds", a->ListKinds, "Print the kind letters and exit")
        ->expected(0, 1)
        ->type_name("[=Pascal]");
    a->ListKindsFullOption = verb->add_option("--list-kinds-full", a->ListKindsFull, "Print the kinds in a table and exit")
        ->expected(0, 1)
        ->type_name("[=Pascal]");
    verb->add_option("FILE", r.Inputs, "The units and, with -R, directories to tag")->type_name("");
    verb->footer(KindsFooter());
    verb->callback([a, &ctx] {
        Settle(*a);
        ctx.Status = Ctags(*a, ctx.Out, ctx.Err);
    });
}

} // namespace cli
