/*
 * Turns compiler configs and Lazarus XML into lists of existing folders, symbols and package
 * names. Config text is read line by line with a stack of open conditionals; Lazarus files go
 * through expat, whose callbacks fill one reader object that tracks the open elements. Both ways
 * end in the same steps: a path is made absolute from the folder of the file that names it, then
 * added if it exists and is not listed yet. The order of the folder lists matters, since it is the
 * order of the search.
 */
#include "model/SearchPaths.h"

#include "index/scan/ScanWords.h"
#include "model/Files.h"
#include "platform/Ansi.h"
#include "platform/FileRead.h"
#include "platform/TextFile.h"

#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace model {

namespace {

std::string Home()
{
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// A folder as given, made absolute from base and with "a/../b" taken out.
std::string Absolute(std::string path, const std::string& base)
{
    // Backslashes go first, so that the steps below see one kind of separator. From base "/etc",
    // "..\lib\x\" becomes "/etc/../lib/x/", then "/lib/x/", and "/lib/x" once the last slash is
    // off.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path[0] == '~')
        path = Home() + path.substr(1);
    fs::path p(path);
    if (p.is_relative())
        p = fs::path(base) / p;
    std::string out = p.lexically_normal().string();
    // Without a trailing slash, two spellings of one folder compare equal in AddFolder. The root
    // "/" stays as it is.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

// Adds a folder, or for "dir/*" each folder in dir; only what exists.
void AddFolder(std::vector<std::string>& to, const std::string& folder)
{
    if (folder.size() >= 2 && folder.compare(folder.size() - 2, 2, "/*") == 0) {
        const std::string dir = folder.substr(0, folder.size() - 2);
        std::error_code ec;
        std::vector<std::string> subs;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec))
                subs.push_back(it->path().string());
        // A directory iterator gives entries in no set order; sorting keeps the search order the
        // same from run to run.
        std::sort(subs.begin(), subs.end());
        for (const std::string& s : subs)
            if (std::find(to.begin(), to.end(), s) == to.end())
                to.push_back(s);
        return;
    }
    if (folder.find('*') != std::string::npos || !IsDirectory(folder))
        return;
    if (std::find(to.begin(), to.end(), folder) == to.end())
        to.push_back(folder);
}

// fpc.cfg's macros: $fpcversion, $fpctarget, ... (any case).
std::string ConfigMacros(std::string text, const TTarget& target)
{
    const std::pair<const char*, std::string> macros[] = {
        {"$fpcfullversion", target.Version}, {"$fpcversion", target.Version},
        {"$fpctarget", target.Cpu + "-" + target.Os}, {"$fpccpu", target.Cpu}, {"$fpcos", target.Os},
        {"$fpcsubarch", ""}, {"$fpcmemorymodel", ""}};
    for (const auto& [name, value] : macros) {
        for (;;) {
            const std::string lower = platform::LowerCase(text);
            const size_t at = lower.find(name);
            if (at == std::string::npos)
                break;
            text.replace(at, std::string_view(name).size(), value);
        }
    }
    return text;
}

// Reads one config file into out, and calls itself for #INCLUDE. The defines are shared by all the
// files, so a symbol set in an included file counts in the lines after the #INCLUDE; the stack of
// open conditionals is each file's own. A file that cannot be read adds nothing.
void ReadConfig(const std::string& path, const TTarget& target, TDefines& defines, TSearchPaths& out, int depth)
{
    // The first file has depth 0. The limit also ends a file that includes itself.
    if (depth > 8)
        return;
    std::string text;
    try {
        platform::ReadWholeText(path, text);
    } catch (const std::exception&) {
        return;
    }
    const std::string dir = fs::path(path).parent_path().string();
    // Each open #IFDEF: whether its branch is read, and whether the code around it is.
    struct TOpen {
        bool Parent, Active;
    };
    std::vector<TOpen> open;
    // The innermost entry is enough, as its Active already takes the code around it into account.
    const auto active = [&] { return open.empty() || open.back().Active; };
    std::istringstream lines(text);
    for (std::string raw; std::getline(lines, raw);) {
        const std::string line = platform::Trim(raw);
        if (line.empty())
            continue;
        if (line[0] == '#') {
            std::string word, arg;
            std::istringstream in(line.substr(1));
            in >> word >> arg;
            word = platform::LowerCase(word);
            // Conditionals are tracked in skipped code too; otherwise an inner #ENDIF would close
            // the outer #IFDEF.
            if (word == "ifdef" || word == "ifndef") {
                const bool parent = active();
                const bool holds = defines.Defined(arg) == (word == "ifdef");
                open.push_back({parent, parent && holds});
            } else if (word == "else") {
                // In skipped code Parent is false, so #ELSE cannot turn reading on there.
                if (!open.empty())
                    open.back().Active = open.back().Parent && !open.back().Active;
            } else if (word == "endif") {
                if (!open.empty())
                    open.pop_back();
            } else if (!active()) {
                continue;
            } else if (word == "define") {
                // Seen by later #IFDEF lines only; unlike a -d option, it does not reach
                // out.Defines.
                defines.Define(arg);
            } else if (word == "undef") {
                defines.Undefine(arg);
            } else if (word == "include") {
                ReadConfig(Absolute(ConfigMacros(arg, target), dir), target, defines, out, depth + 1);
            }
            continue; // a comment, #WRITE, #CFGDIR
        }
        if (!active() || line[0] != '-' || line.size() < 3)
            continue;
        const std::string option = line.substr(0, 3);
        const std::string value = ConfigMacros(platform::Trim(line.substr(3)), target);
        if (option == "-Fu")
            AddFolder(out.Units, Absolute(value, dir));
        else if (option == "-Fi")
            AddFolder(out.Includes, Absolute(value, dir));
        else if (line.compare(0, 2, "-d") == 0) {
            const std::string symbol = platform::Trim(line.substr(2));
            defines.Define(symbol);
            out.Defines.push_back(symbol);
        } else if (line.compare(0, 2, "-u") == 0) {
            defines.Undefine(platform::Trim(line.substr(2)));
            out.Undefines.push_back(platform::Trim(line.substr(2)));
        }
    }
}

// The options of a compiler command line written in a project: "-Fu../x -dDEBUG".
void ReadOptions(const std::string& options, const std::string& dir, TSearchPaths& out)
{
    // There are no conditionals here, so symbols are only listed, not tested. A bare "-d" or "-u"
    // names no symbol and is passed over.
    std::istringstream in(options);
    for (std::string o; in >> o;) {
        if (o.compare(0, 3, "-Fu") == 0)
            AddFolder(out.Units, Absolute(o.substr(3), dir));
        else if (o.compare(0, 3, "-Fi") == 0)
            AddFolder(out.Includes, Absolute(o.substr(3), dir));
        else if (o.compare(0, 2, "-d") == 0 && o.size() > 2)
            out.Defines.push_back(o.substr(2));
        else if (o.compare(0, 2, "-u") == 0 && o.size() > 2)
            out.Undefines.push_back(o.substr(2));
    }
}

// What is gathered from a Lazarus file while expat reads it.
struct TLazarusReader {
    std::vector<std::string> Path; // the open elements
    std::string Dir;
    // Borrowed from the caller of ReadLazarus; it must live until parsing ends, as Expand reads
    // it.
    const TTarget* Target = nullptr;
    std::string LazarusDir;
    TSearchPaths Out;
    std::vector<std::string> FileDirs;
    std::string Name;

    // Looks through the whole chain of open elements, the current one included; Is looks at the
    // current one alone.
    bool Under(const char* element) const
    {
        return std::find_if(Path.begin(), Path.end(), [&](const std::string& e) {
                   return tagindex::scan::TFoldedEqual()(e, element);
               }) != Path.end();
    }
    bool Is(const char* element) const { return !Path.empty() && tagindex::scan::TFoldedEqual()(Path.back(), element); }

    // A path with Lazarus' macros replaced; "" when it holds one not known here.
    std::string Expand(std::string value) const
    {
        const std::pair<const char*, std::string> macros[] = {
            {"$(targetos)", Target->Os}, {"$(targetcpu)", Target->Cpu}, {"$(projpath)", Dir}, {"$(pkgdir)", Dir},
            {"$(lazarusdir)", LazarusDir}, {"$(fpcver)", Target->Version}};
        for (const auto& [name, replacement] : macros) {
            for (;;) {
                const size_t at = platform::LowerCase(value).find(name);
                if (at == std::string::npos)
                    break;
                // An unknown value must not be replaced by nothing: with no LazarusDir,
                // "$(LazarusDir)/lcl" would turn into "/lcl", another folder.
                if (replacement.empty())
                    return {};
                value.replace(at, std::string_view(name).size(), replacement);
            }
        }
        return value.find("$(") == std::string::npos ? value : std::string();
    }

    void Folders(const std::string& list, std::vector<std::string>& to) const
    {
        std::istringstream in(list);
        for (std::string part; std::getline(in, part, ';');) {
            const std::string expanded = Expand(platform::Trim(part));
            // An empty part, as in "a;;b", is left out here; Absolute would turn it into the
            // file's own folder.
            if (!expanded.empty())
                AddFolder(to, Absolute(expanded, Dir));
        }
    }

    // Called for each opening tag. The name is pushed first, so that Is and Under can see it, and
    // before any return, since EndElement pops one name for each closing tag.
    void Element(const std::string& name, const char** attributes)
    {
        Path.push_back(name);
        std::string value;
        bool hasValue = false;
        for (const char** a = attributes; a && *a; a += 2)
            if (std::string_view(a[0]) == "Value") {
                value = a[1];
                hasValue = true;
            }
        if (!hasValue)
            return;
        if (Under("SearchPaths") && Is("OtherUnitFiles"))
            Folders(value, Out.Units);
        else if (Under("SearchPaths") && Is("IncludeFiles"))
            Folders(value, Out.Includes);
        else if (Under("CompilerOptions") && Is("CustomOptions"))
            ReadOptions(Expand(value), Dir, Out);
        else if (Is("PackageName") && (Under("RequiredPackages") || Under("RequiredPkgs")))
            Out.Packages.push_back(value);
        else if (Is("Filename") && (Under("Files") || Under("Units"))) {
            const std::string file = Expand(value);
            if (!file.empty()) {
                // Units are searched by folder, so only the file's parent folder is kept, and
                // once.
                const std::string folder = fs::path(Absolute(file, Dir)).parent_path().string();
                if (std::find(FileDirs.begin(), FileDirs.end(), folder) == FileDirs.end())
                    FileDirs.push_back(folder);
            }
        } else if (Is("Name") && Path.size() >= 2 && tagindex::scan::TFoldedEqual()(Path[Path.size() - 2], "Package"))
            Name = value;
    }
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<TLazarusReader*>(data)->Element(name, attributes);
}

void XMLCALL EndElement(void* data, const XML_Char*)
{
    auto* reader = static_cast<TLazarusReader*>(data);
    if (!reader->Path.empty())
        reader->Path.pop_back();
}

TLazarusReader ReadLazarus(const std::string& path, const TTarget& target, const std::string& lazarusDir)
{
    std::string text;
    platform::ReadWholeText(path, text);
    TLazarusReader reader;
    reader.Dir = fs::path(Absolute(path, ".")).parent_path().string();
    reader.Target = &target;
    reader.LazarusDir = lazarusDir;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser)
        return reader;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, StartElement, EndElement);
    // expat takes the length as an int, and 64 MiB (67108864 bytes) fits in one. The last argument
    // says that this is the whole document, so elements left open count as an error.
    const bool parsed = XML_Parse(parser, text.data(), static_cast<int>(std::min<size_t>(text.size(), 64u << 20)), 1) !=
                        XML_STATUS_ERROR;
    XML_ParserFree(parser);
    // What was gathered before the error is dropped, so a broken file gives nothing rather than
    // half of its paths.
    if (!parsed)
        return TLazarusReader();
    return reader;
}

} // namespace

// Appends what is not listed yet. Entries already present keep their place, so this object's
// folders are searched before those of more.
void TSearchPaths::Add(const TSearchPaths& more)
{
    const auto add = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
        for (const std::string& s : from)
            if (std::find(to.begin(), to.end(), s) == to.end())
                to.push_back(s);
    };
    add(Units, more.Units);
    add(Includes, more.Includes);
    add(Defines, more.Defines);
    add(Undefines, more.Undefines);
    add(Packages, more.Packages);
}

std::string FpcConfigFile()
{
    std::vector<std::string> candidates;
    if (const char* dir = std::getenv("PPC_CONFIG_PATH"))
        candidates.push_back(std::string(dir) + "/fpc.cfg");
    // Without a home folder the name would be "/.fpc.cfg", at the root.
    if (!Home().empty())
        candidates.push_back(Home() + "/.fpc.cfg");
    candidates.push_back("/etc/fpc.cfg");
    for (const std::string& c : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(c, ec))
            return c;
    }
    return {};
}

TSearchPaths ReadFpcConfig(const std::string& path, const TTarget& target)
{
    TSearchPaths out;
    // The starting symbols decide the #IFDEF lines but are not listed in out.Defines, which gets
    // the -d options alone.
    TDefines defines = TargetDefines(target);
    ReadConfig(path, target, defines, out, 0);
    return out;
}

TSearchPaths ReadLazarusFile(const std::string& path, const TTarget& target, const std::string& lazarusDir)
{
    TLazarusReader reader = ReadLazarus(path, target, lazarusDir);
    // A package's own files' folders are searched like its other unit folders.
    for (const std::string& dir : reader.FileDirs)
        AddFolder(reader.Out.Units, dir);
    return reader.Out;
}

std::string LazarusPackageName(const std::string& path)
{
    try {
        // The whole file is parsed, folders too, but only the name is kept.
        return ReadLazarus(path, BuiltInTarget(), "").Name;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace model
