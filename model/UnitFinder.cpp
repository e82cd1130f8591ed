/*
 * Indexes the source files under the workspace, the search paths and the FPC sources, and finds
 * the file for a unit name or an include name. Walk visits folders and hands each source file to
 * Index, which stores it once in FAll and enters its id in the maps by unit name and by file name.
 * When several files share a name, lookups rank them by place, fit for the target and nearness to
 * the asking file. Walk and Index take no lock themselves: after construction their callers hold
 * FLock alone, while searches in the maps share it.
 */
#include "model/UnitFinder.h"

#include "model/Files.h"
#include "platform/Ansi.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace model {

namespace {

// The extension comes with its dot. A dot in a folder's name does not count: "a.b/unit" has its
// last slash after the dot and gives "".
std::string_view Extension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot))
        return {};
    return name.substr(dot);
}

std::string FileNameOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// stat follows links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Counts bytes, not whole folder names: "/a/foo" and "/a/fob" share 5. That is good enough to rank
// files by nearness, not to tell whether one folder holds another.
size_t CommonPrefix(std::string_view a, std::string_view b)
{
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

// The byte after the root must be a slash, or "/src/app" would seem to hold
// "/src/application/x.pas". The size test comes first and keeps that byte in range; the root
// itself is not below itself.
bool Below(const std::string& path, const std::string& root)
{
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
           (root.back() == '/' || path[root.size()] == '/');
}

} // namespace

bool IsUnitFileName(std::string_view name)
{
    const std::string ext = platform::LowerCase(Extension(name));
    return ext == ".pas" || ext == ".pp" || ext == ".p" || ext == ".lpr" || ext == ".dpr";
}

bool IsSourceFileName(std::string_view name)
{
    return IsUnitFileName(name) || platform::LowerCase(Extension(name)) == ".inc";
}

// Adds up points for each part of the path, so the result says how well its folders suit the
// target. For linux on x86_64, "/rtl/linux/x86_64/a.pp" gets 8 + 4 = 12 and "/rtl/win32/a.pp" gets
// -20. Parts are put in small letters before the comparison, but the target's names are taken as
// they are.
int TUnitFinder::TargetFit(std::string_view path, const TTarget& target)
{
    static const std::unordered_set<std::string> systems = {
        "aix", "amiga", "android", "aros", "atari", "beos", "darwin", "dragonfly", "embedded", "emx", "freebsd",
        "freertos", "gba", "go32v2", "haiku", "ios", "iphonesim", "java", "linux", "macos", "macosclassic", "morphos",
        "msdos", "msxdos", "nativent", "nds", "netbsd", "netware", "netwlibc", "openbsd", "os2", "palmos", "qnx",
        "sinclairql", "solaris", "symbian", "wasi", "watcom", "wii", "win", "win16", "win32", "win64", "wince",
        "zxspectrum", "os2units", "winunits-base", "winunits-jedi", "cocoaint", "univint", "palmunits",
        "amunits", "arosunits", "morphunits", "gbaunits", "ndsunits", "wiiunits", "tosunits", "xforms"};
    static const std::unordered_set<std::string> cpus = {
        "aarch64", "arm", "avr", "i386", "i8086", "jvm", "m68k", "mips", "mipsel", "mips64", "mips64el", "powerpc",
        "powerpc64", "riscv32", "riscv64", "sparc", "sparc64", "x86_64", "xtensa", "z80", "wasm32", "loongarch64"};
    static const std::unordered_set<std::string> asides = {"tests", "test", "examples", "example", "demo", "demos",
                                                           "utils", "fpmake", "tools"};
    // Names the systems that are not unix-like; for every other target a "unix" folder earns
    // points.
    const bool unixLike = target.Os != "win32" && target.Os != "win64" && target.Os != "wince" &&
                          target.Os != "go32v2" && target.Os != "msdos" && target.Os != "os2" && target.Os != "emx";
    int fit = 0;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string part = platform::LowerCase(path.substr(at, end - at));
        at = end + 1;
        // The order of these tests matters. The target's own system and processor are in the sets
        // below as well, so they must be matched before the branch that takes 20 off. The same
        // "unix" folder gives 4 for linux and -20 for win64.
        if (part == target.Os)
            fit += 8;
        else if (part == "unix" && unixLike)
            fit += 4;
        else if ((part == "linux" && target.Os == "android") || (part == "bsd" && target.Os.find("bsd") != std::string::npos))
            fit += 6;
        else if (part == target.Cpu)
            fit += 4;
        else if (part == "x86" && (target.Cpu == "x86_64" || target.Cpu == "i386"))
            fit += 2;
        else if ((part == "win" || part == "winunits-base" || part == "winunits-jedi") &&
                 (target.Os == "win32" || target.Os == "win64"))
            fit += 6;
        else if (systems.count(part) || cpus.count(part) || part == "unix")
            fit -= 20;
        else if (asides.count(part))
            fit -= 5;
    }
    return fit;
}

// The order of the walks decides a file's origin, as Index keeps the first entry for a path: a
// file under a root that also lies in a unit path stays a workspace file. Roots and FPC's folders
// are read with all their subfolders, search paths only at their top level.
TUnitFinder::TUnitFinder(TFinderOptions options) : FOptions(std::move(options))
{
    for (const std::string& root : FOptions.Roots)
        Walk(root, TOrigin::Workspace, true);
    for (const std::string& dir : FOptions.UnitPaths)
        Walk(dir, TOrigin::SearchPath, false);
    for (const std::string& dir : FOptions.IncludePaths)
        Walk(dir, TOrigin::SearchPath, false);
    if (!FOptions.FpcSource.empty()) {
        Walk(FOptions.FpcSource + "/rtl", TOrigin::Fpc, true);
        Walk(FOptions.FpcSource + "/packages", TOrigin::Fpc, true);
    }
    // Sorting once is enough, because only workspace walks add to this list and they all run here.
    std::sort(FLazarusFiles.begin(), FLazarusFiles.end());
}

void TUnitFinder::Walk(const std::string& root, TOrigin origin, bool recursive)
{
    // With an error code the iterators do not throw: a folder that cannot be opened just yields
    // nothing. The code is tested right after increment has set it again, so a failed check of one
    // entry does not stop the walk, while a failed step does.
    std::error_code ec;
    if (!recursive) {
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
            if (IsSourceFileName(it->path().filename().string()) && it->is_regular_file(ec))
                Index(it->path().string(), origin);
        return;
    }
    // Links to folders are not followed by default, so a link back up the tree cannot make the
    // walk endless.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name[0] == '.') {
            // Keeps the iterator out of hidden folders such as ".git"; it has to be said before
            // the next increment.
            if (it->is_directory(ec))
                it.disable_recursion_pending();
            continue;
        }
        if (IsSourceFileName(name) && it->is_regular_file(ec)) {
            Index(it->path().string(), origin);
        } else if (origin == TOrigin::Workspace) {
            const std::string ext = platform::LowerCase(Extension(name));
            if ((ext == ".lpi" || ext == ".lpk") && it->is_regular_file(ec))
                FLazarusFiles.push_back(it->path().string());
        }
    }
}

// Holds the lock alone during the walks too, so no search in the maps sees a folder half indexed.
// A folder already listed is not walked again.
void TUnitFinder::AddSearchPaths(const std::vector<std::string>& units, const std::vector<std::string>& includes)
{
    std::unique_lock lock(FLock);
    for (const auto* list : {&units, &includes}) {
        for (const std::string& dir : *list) {
            auto& to = list == &units ? FOptions.UnitPaths : FOptions.IncludePaths;
            if (std::find(to.begin(), to.end(), dir) != to.end())
                continue;
            to.push_back(dir);
            Walk(dir, TOrigin::SearchPath, false);
        }
    }
}

void TUnitFinder::Index(const std::string& path, TOrigin origin)
{
    // Paths are told apart by their text, and a known one keeps its id and origin.
    if (FIds.count(path))
        return;
    const std::string name = FileNameOf(path);
    int fit = 0;
    // Only the part after the source folder is scored, so a folder above it that happens to be
    // called "linux" or "tests" has no effect. Files of other origins keep a fit of 0.
    if (origin == TOrigin::Fpc)
        fit = TargetFit(std::string_view(path).substr(FOptions.FpcSource.size()), FOptions.Target);
    // An id is a position in FAll, so entries there must never be moved or erased.
    const auto id = static_cast<uint32_t>(FAll.size());
    FAll.push_back({path, origin, fit});
    FIds.emplace(path, id);
    FFiles[platform::LowerCase(name)].push_back(id);
    // Just the last extension goes: "System.SysUtils.pas" is found as "system.sysutils". Include
    // files get no entry here.
    if (IsUnitFileName(name))
        FUnits[platform::LowerCase(name.substr(0, name.size() - Extension(name).size()))].push_back(id);
}

// Gives every workspace file, even where several have the same unit name. The sort makes the
// result independent of the map's order.
std::vector<std::string> TUnitFinder::WorkspaceUnits() const
{
    std::shared_lock lock(FLock);
    std::vector<std::string> out;
    for (const auto& [name, files] : FUnits)
        for (const uint32_t f : files)
            if (FAll[f].Origin == TOrigin::Workspace)
                out.push_back(FAll[f].Path);
    std::sort(out.begin(), out.end());
    return out;
}

// At most one file for each unit name. With an empty folder as the place to be near to, all common
// prefixes are 0 and nearness decides nothing.
std::vector<std::string> TUnitFinder::LibraryUnits() const
{
    std::shared_lock lock(FLock);
    std::vector<std::string> out;
    for (const auto& [name, files] : FUnits)
        if (const TFile* best = Best(files, "", true))
            out.push_back(best->Path);
    std::sort(out.begin(), out.end());
    return out;
}

// Takes no lock, and must not, as Added calls it while holding FLock.
bool TUnitFinder::InWorkspace(const std::string& path) const
{
    return std::any_of(FOptions.Roots.begin(), FOptions.Roots.end(),
                       [&](const std::string& root) { return Below(path, root); });
}

// Returns null when the list is empty or nothing in it qualifies. The pointer leads into FAll,
// which can move when a file is added, so callers copy the path before they release the lock.
const TUnitFinder::TFile* TUnitFinder::Best(const std::vector<uint32_t>& files, const std::string& nearDir, bool library) const
{
    const TFile* best = nullptr;
    // Workspace and search paths before FPC's own; then the one for the target, the
    // nearest to the user, the shortest. For the library: no workspace file, and no
    // file of another system or processor (they never build for the target; they are
    // read only when a unit names them).
    const auto better = [&](const TFile& a, const TFile& b) {
        const bool fa = a.Origin == TOrigin::Fpc, fb = b.Origin == TOrigin::Fpc;
        if (fa != fb)
            return !fa;
        if (a.Fit != b.Fit)
            return a.Fit > b.Fit;
        const size_t pa = CommonPrefix(a.Path, nearDir), pb = CommonPrefix(b.Path, nearDir);
        if (pa != pb)
            return pa > pb;
        if (a.Path.size() != b.Path.size())
            return a.Path.size() < b.Path.size();
        // The last resort, which makes the choice the same whatever order the files were indexed
        // in.
        return a.Path < b.Path;
    };
    for (const uint32_t id : files) {
        const TFile& f = FAll[id];
        // One foreign folder costs 20, so even with 8 points for the right system the file stays
        // out at -12. Two folders such as "tests" and "utils" reach -10 and drop out as well; a
        // single one, at -5, does not.
        if (library && (f.Origin == TOrigin::Workspace || f.Fit <= -10))
            continue;
        if (!best || better(f, *best))
            best = &f;
    }
    return best;
}

// The asking file's own folder wins, then the unit paths in their given order, and only then the
// ranking in Best. An unknown name, or one whose files were all removed, gives "".
std::string TUnitFinder::FindUnit(std::string_view name, const std::string& fromPath) const
{
    std::shared_lock lock(FLock);
    const auto it = FUnits.find(platform::LowerCase(name));
    if (it == FUnits.end())
        return {};
    const std::vector<uint32_t>& files = it->second;
    const std::string fromDir = DirOf(fromPath);
    for (const uint32_t f : files)
        if (DirOf(FAll[f].Path) == fromDir)
            return FAll[f].Path;
    for (const std::string& dir : FOptions.UnitPaths)
        for (const uint32_t f : files)
            if (DirOf(FAll[f].Path) == dir)
                return FAll[f].Path;
    const TFile* best = Best(files, fromDir);
    return best ? best->Path : std::string();
}

// Tries the including file's folder, then the include paths, both on the disk itself, and falls
// back to the index. Backslashes become slashes first, as sources may be written with either.
std::string TUnitFinder::FindInclude(const std::string& name, const std::string& dir) const
{
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    if (n.empty())
        return {};
    const bool hasExtension = !Extension(n).empty();
    const auto tryIn = [&](const std::string& folder) -> std::string {
        // A name that starts with a slash is used as it is, whatever the folder.
        const std::string base = n[0] == '/' ? n : folder + "/" + n;
        std::vector<std::string> candidates{base};
        // On a system whose names have case, a file written "Foo.INC" is often "foo.inc".
        const size_t slash = base.rfind('/');
        // Only the file's name is put in small letters, not its folders. For "Foo" in "/src" the
        // order is "/src/Foo", "/src/foo", "/src/Foo.inc", "/src/foo.inc", then the same pairs
        // with .pp and .pas.
        candidates.push_back(base.substr(0, slash + 1) + platform::LowerCase(base.substr(slash + 1)));
        if (!hasExtension)
            for (const char* ext : {".inc", ".pp", ".pas"}) {
                candidates.push_back(base + ext);
                candidates.push_back(base.substr(0, slash + 1) + platform::LowerCase(base.substr(slash + 1)) + ext);
            }
        // The first candidate on the disk wins. Normalizing works on the text alone:
        // "/src/../inc/a.inc" becomes "/inc/a.inc".
        for (const std::string& c : candidates)
            if (IsRegularFile(c))
                return fs::path(c).lexically_normal().string();
        return {};
    };
    if (std::string found = tryIn(dir); !found.empty())
        return found;
    for (const std::string& folder : FOptions.IncludePaths)
        if (std::string found = tryIn(folder); !found.empty())
            return found;
    // Anywhere in the tree, the nearest to the including file: FPC's own sources and
    // many packages pass their include folders to the compiler on its command line.
    std::shared_lock lock(FLock);
    // Folders written in the name are dropped here, since the index knows files by their bare
    // names.
    const std::string file = platform::LowerCase(FileNameOf(n));
    for (const std::string& candidate : hasExtension ? std::vector<std::string>{file}
                                                     : std::vector<std::string>{file + ".inc", file + ".pp", file + ".pas", file}) {
        const auto it = FFiles.find(candidate);
        if (it == FFiles.end())
            continue;
        const TFile* best = nullptr;
        for (const uint32_t id : it->second) {
            const TFile& f = FAll[id];
            if (!best) {
                best = &f;
                continue;
            }
            // Unlike in Best, nearness comes before fit, and origin plays no part. From
            // "/fpc/rtl/linux", a file below that folder shares 14 bytes and one in
            // "/fpc/rtl/win64" only 9. On a full tie the file indexed first stays.
            const size_t pf = CommonPrefix(f.Path, dir), pb = CommonPrefix(best->Path, dir);
            if (pf != pb ? pf > pb : f.Fit != best->Fit ? f.Fit > best->Fit : f.Path.size() < best->Path.size())
                best = &f;
        }
        if (best)
            return best->Path;
    }
    return {};
}

// Does not look at the disk, so the caller vouches that the file exists. A path already indexed
// changes nothing.
void TUnitFinder::Added(const std::string& path)
{
    if (!IsSourceFileName(FileNameOf(path)))
        return;
    std::unique_lock lock(FLock);
    Index(path, InWorkspace(path) ? TOrigin::Workspace : TOrigin::SearchPath);
}

void TUnitFinder::Removed(const std::string& path)
{
    std::unique_lock lock(FLock);
    const auto it = FIds.find(path);
    if (it == FIds.end())
        return;
    const uint32_t id = it->second;
    FIds.erase(it);
    // Takes the id out of every list but leaves the entry in FAll, so the other ids keep their
    // meaning. Lists may end up empty, which the lookups allow for. If the path is added again, it
    // gets a new id.
    for (auto* map : {&FUnits, &FFiles})
        for (auto& [name, files] : *map)
            files.erase(std::remove(files.begin(), files.end(), id), files.end());
}

} // namespace model
