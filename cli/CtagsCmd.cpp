// tembra ctags: a tags file in the extended format editors read, one tag per class
// line, routine and property of each unit, and one per routine body.
#include "cli/Commands.h"

#include "addin/analysis/TagLst.h"
#include "addin/analysis/TagPrsr.h"
#include "addin/analysis/Tokens.h"
#include "cli/Output.h"
#include "platform/Ansi.h"
#include "platform/Exceptions.h"
#include "platform/TextFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace fs = std::filesystem;
using analysis::RTagItem;

namespace {

struct TEntry {
    std::string Name;
    const std::string* File; // as written in the tags file
    std::string Rest;        // address and extension fields
};

bool IsUnitFile(const fs::path& path)
{
    const std::string ext = platform::LowerCase(path.extension().string());
    return ext == ".pas" || ext == ".pp" || ext == ".inc" || ext == ".dpr" || ext == ".lpr";
}

// A tag name ends at the first blank or control character: a tab is a word
// character to the scanner but would break a tags line.
std::string TagName(std::string_view word)
{
    size_t n = 0;
    while (n < word.size() && static_cast<unsigned char>(word[n]) > 32)
        ++n;
    return std::string(word.substr(0, n));
}

// The type name before "=" of a class line; empty when that part is no single word
// (a comment that happens to hold the class line's four substrings).
std::string ClassName(const std::string& line)
{
    const std::string name = platform::Trim(std::string_view(line).substr(0, line.find('=')));
    return name.empty() || TagName(name) != name ? std::string() : name;
}

const char* KindName(uint8_t kind)
{
    switch (kind) {
    case analysis::tkClass: return "class";
    case analysis::tkProcedure: return "procedure";
    case analysis::tkFunction: return "function";
    case analysis::tkProperty: return "property";
    case analysis::tkConstructor: return "constructor";
    case analysis::tkDestructor: return "destructor";
    default: return nullptr;
    }
}

const char* AccessName(uint8_t visibility)
{
    switch (visibility) {
    case analysis::tvPrivate: return "private";
    case analysis::tvProtected: return "protected";
    case analysis::tvPublic: return "public";
    case analysis::tvPublished: return "published";
    default: return nullptr; // no section applies
    }
}

// The address (the line number) and the fields every tag has.
std::string Fields(const RTagItem& item)
{
    return std::to_string(item.LineNo) + ";\"\tkind:" + KindName(item.Kind) + "\tline:" + std::to_string(item.LineNo);
}

// The numbers of the lines whose first word is "end". The scanner's lists do not show
// where a class ends (its "end;" often closes no tag), and without that a routine
// after a class whose last section holds only fields would pass for a member.
std::vector<int> EndLines(const std::string& file)
{
    std::vector<int> ends;
    platform::TTextFileReader reader(file);
    std::string_view line;
    for (int n = 1; reader.ReadLine(line); ++n) {
        const std::string_view trimmed = platform::TrimLeftView(line);
        if (trimmed.size() >= 3 && analysis::FirstWord(trimmed) == "end")
            ends.push_back(n);
    }
    return ends;
}

void AddFileTags(const std::string& file, const std::string* shownName, std::vector<TEntry>& entries)
{
    analysis::TTagList tags, bodies;
    analysis::ParseDeclarations(file, tags, bodies);
    const std::vector<int> ends = EndLines(file);
    std::string className; // the class whose sections the following tags stand in
    int classEnd = 0;      // the line of its "end"
    for (int i = 0; i < tags.Count(); ++i) {
        const RTagItem& item = tags[i];
        if (item.Kind == analysis::tkClass) {
            className = ClassName(item.Name);
            const auto end = std::upper_bound(ends.begin(), ends.end(), item.LineNo);
            classEnd = end == ends.end() ? std::numeric_limits<int>::max() : *end;
            if (!className.empty())
                entries.push_back({className, shownName, Fields(item)});
            continue;
        }
        const std::string name = TagName(analysis::GetWord(item.Name, 1));
        if (name.empty() || !KindName(item.Kind))
            continue;
        std::string rest = Fields(item);
        if (!className.empty() && item.LineNo < classEnd && item.Visibility != analysis::tvNone) {
            rest += "\tclass:" + className;
            if (const char* access = AccessName(item.Visibility))
                rest += std::string("\taccess:") + access;
        }
        entries.push_back({name, shownName, std::move(rest)});
    }
    for (int i = 0; i < bodies.Count(); ++i) {
        const RTagItem& item = bodies[i];
        const std::string name = TagName(analysis::GetWord(item.Name, 1));
        if (!name.empty() && KindName(item.Kind))
            entries.push_back({name, shownName, Fields(item) + "\timplementation:body"});
    }
}

// Vim reads a relative file name in a tags file as relative to the tags file's own
// directory, so names given relative to here are rewritten relative to it.
std::string ShownName(const std::string& file, const std::string& out)
{
    const fs::path path(file);
    if (out == "-" || path.is_absolute())
        return file;
    const fs::path outDir = fs::absolute(fs::path(out)).parent_path().lexically_normal();
    const fs::path relative = fs::absolute(path).lexically_normal().lexically_relative(outDir);
    return relative.empty() ? fs::absolute(path).lexically_normal().string() : relative.string();
}

std::string ErrnoMessage(int err) { return platform::InOutErrorFromErrno(err).Message(); }

// Progress on a terminal only: "\r" updates would litter a log.
class TProgress {
public:
    TProgress(std::ostream& err, size_t total)
        : FErr(err), FTotal(total), FShow(total > 1 && &err == &std::cerr && ::isatty(STDERR_FILENO))
    {
    }
    ~TProgress()
    {
        if (FShown)
            FErr << "\r\033[K" << std::flush;
    }
    void Step(size_t done)
    {
        if (!FShow)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (FShown && now - FLast < std::chrono::milliseconds(100))
            return;
        FLast = now;
        FShown = true;
        FErr << "\rtembra: " << done << "/" << FTotal << " files" << std::flush;
    }

private:
    std::ostream& FErr;
    size_t FTotal;
    bool FShow;
    bool FShown = false;
    std::chrono::steady_clock::time_point FLast;
};

bool WriteTags(std::ostream& out, const std::vector<TEntry>& entries)
{
    out << "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
           "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
           "!_TAG_PROGRAM_NAME\ttembra\t//\n";
    for (const auto& e : entries)
        out << e.Name << '\t' << *e.File << '\t' << e.Rest << '\n';
    out.flush();
    return static_cast<bool>(out);
}

struct TCtagsOptions {
    bool Recurse = false;
    std::string OutName = "tags";
    std::vector<std::string> Inputs;
};

int Ctags(const TCtagsOptions& options, std::ostream& out, std::ostream& err)
{
    const bool recurse = options.Recurse;
    const std::string& outName = options.OutName;
    const std::vector<std::string>& inputs = options.Inputs;
    if (outName.empty())
        return cli::Fail(err, "ctags", "The output file name is empty");

    int status = 0;
    std::vector<std::string> files;
    for (const auto& input : inputs) {
        std::error_code ec;
        if (!fs::is_directory(input, ec)) {
            files.push_back(input); // a file that cannot be opened is reported when read
            continue;
        }
        if (!recurse) {
            status = cli::Fail(err, input, "Is a directory (use -R)");
            continue;
        }
        std::vector<std::string> found;
        for (fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && IsUnitFile(it->path()))
                found.push_back(it->path().string());
        }
        if (ec)
            status = cli::Fail(err, input, ErrnoMessage(ec.value()));
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }

    std::vector<std::string> shownNames;
    shownNames.reserve(files.size()); // entries point into it
    std::vector<TEntry> entries;
    {
        TProgress progress(err, files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            progress.Step(i);
            const std::string& file = files[i];
            if (file.find_first_of("\t\r\n") != std::string::npos) {
                status = cli::Fail(err, file, "A file name with a TAB or line end cannot be tagged");
                continue;
            }
            shownNames.push_back(ShownName(file, outName));
            try {
                AddFileTags(file, &shownNames.back(), entries);
            } catch (const platform::Exception& e) {
                status = cli::Fail(err, file, e.Message());
            }
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });

    if (outName == "-") {
        if (!WriteTags(out, entries))
            return cli::Fail(err, "-", "Cannot write the output");
        return status;
    }
    // Written beside the old file and renamed over it: a failure never leaves half a file.
    const std::string temp = outName + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file)
            return cli::Fail(err, outName, ErrnoMessage(errno));
        if (!WriteTags(file, entries)) {
            const int cause = errno;
            std::remove(temp.c_str());
            return cli::Fail(err, outName, ErrnoMessage(cause));
        }
    }
    if (std::rename(temp.c_str(), outName.c_str()) != 0) {
        const int cause = errno;
        std::remove(temp.c_str());
        return cli::Fail(err, outName, ErrnoMessage(cause));
    }
    return status;
}

} // namespace

namespace cli {

void AddCtagsVerb(CLI::App& app, TContext& ctx)
{
    auto options = std::make_shared<TCtagsOptions>();
    CLI::App* verb = app.add_subcommand("ctags", "Write a tags file for Vim and other editors");
    verb->add_flag("-R,--recurse", options->Recurse, "Descend into directories, tagging every Pascal file");
    verb->add_option("-f", options->OutName, "Write the tags to OUT (- for standard output; default tags)")
        ->type_name("OUT");
    verb->add_option("FILE", options->Inputs, "The units and, with -R, directories to tag")
        ->required()
        ->type_name("");
    verb->callback([options, &ctx] { ctx.Status = Ctags(*options, ctx.Out, ctx.Err); });
}

} // namespace cli
