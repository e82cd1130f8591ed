// The workspace's units: found, read on every core, kept, and read again one by one.
// The questions asked of them are in Queries.cpp and Edits.cpp.
#include "model/Workspace.h"

#include "index/scan/ParallelScan.h"
#include "index/scan/ScanWords.h"
#include "model/Files.h"
#include "platform/Ansi.h"
#include "platform/FileRead.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <malloc.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace model {

namespace {

// The newest of the folders below base whose names are versions ("3.2.2"), the
// target's version first.
std::string VersionFolder(const std::string& base, const std::string& preferred)
{
    // A folder for the preferred version ends the search at once, whatever other versions lie
    // beside it. The lookups for Lazarus pass "" and so go straight to the listing.
    if (!preferred.empty() && IsDirectory(base + "/" + preferred))
        return base + "/" + preferred;
    std::vector<std::string> versions;
    std::error_code ec;
    // With the error code forms nothing is thrown: a base that does not exist sets ec, the loop
    // body never runs and the result is "".
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Only names that begin with a digit count, so "3.2.2" is kept and "default" is not. The
        // cast is needed because isdigit is undefined for negative char values.
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])) && it->is_directory(ec))
            versions.push_back(it->path().string());
    }
    std::sort(versions.begin(), versions.end());
    return versions.empty() ? std::string() : versions.back();
}

// How many full analyses of units without an editor's text stay in FCache; AnalysisOf drops the
// front one when a ninth comes in.
constexpr size_t CachedAnalyses = 8;

} // namespace

// Blocks of 4 MiB (4 << 20 = 4,194,304 bytes) and more get a mapping of their own, which goes back
// to the system when freed. Setting the threshold also stops glibc from adjusting it by itself.
void KeepHeapsSmall() { mallopt(M_MMAP_THRESHOLD, 4 << 20); }

// One per path asked for, made by EntryOf and held by pointer in FEntries. Tried with a null Unit
// means the file could not be read; it is not tried again until SetText or FileChanged touches the
// entry.
struct TWorkspace::TEntry {
    std::mutex Lock;                        // held while the unit is read
    std::shared_ptr<const TUnit> Unit;      // what other units see of it
    std::shared_ptr<const TAnalysis> Full;  // of an editor's text: everything
    bool Tried = false;                     // read, or found unreadable
};

// Given to ReadSource so that include files, too, come from an editor's text before the disk.
// FindInclude uses FFinder without making it, so MakeFinder must have run before any source is
// read.
struct TWorkspace::TAccess : TSourceAccess {
    TWorkspace& Owner;
    explicit TAccess(TWorkspace& owner) : Owner(owner) {}
    bool ReadText(const std::string& path, std::string& text) const override
    {
        bool found = false;
        text = Owner.FileText(path, &found);
        return found;
    }
    std::string FindInclude(const std::string& name, const std::string& dir) const override
    {
        return Owner.FFinder->FindInclude(name, dir);
    }
};

TWorkspace::TWorkspace(TSettings settings) : FSettings(std::move(settings)), FAccess(std::make_unique<TAccess>(*this))
{
    // "/home/u/p//" becomes "/home/u/p"; the size test leaves a root of "/" as it is.
    for (std::string& root : FSettings.Roots)
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
}

// Defined here, where TEntry is a complete type, because destroying the pointers in FEntries needs
// it.
TWorkspace::~TWorkspace() = default;

// Settles the target, the search paths and FFinder at the first need. Threads that come meanwhile
// wait in call_once; if the body throws, the next caller runs it again. Whatever uses FFinder or
// UnitDefines has to come after this.
void TWorkspace::MakeFinder()
{
    std::call_once(FFinderMade, [&] {
        // Has to come first: the finder's options, the compiler's configuration and the choice of
        // the source folder below all depend on the target.
        if (FSettings.AskCompiler)
            FSettings.Target = InstalledTarget();
        TFinderOptions options;
        options.Roots = FSettings.Roots;
        options.Target = FSettings.Target;
        FPaths.Units = FSettings.SearchPaths;
        FPaths.Includes = FSettings.IncludePaths;
        FPaths.Defines = FSettings.Defines;
        FPaths.Undefines = FSettings.Undefines;
        if (FSettings.FpcConfig) {
            const std::string cfg = FpcConfigFile();
            if (!cfg.empty())
                FPaths.Add(ReadFpcConfig(cfg, FSettings.Target));
        }
        options.UnitPaths = FPaths.Units;
        options.IncludePaths = FPaths.Includes;
        // "auto" prefers the sources of the target's own version; when no version folder exists
        // the option becomes "", which means none. Any other value is taken as it stands.
        if (FSettings.FpcSource == "auto")
            options.FpcSource = VersionFolder("/usr/share/fpcsrc", FSettings.Target.Version);
        else
            options.FpcSource = FSettings.FpcSource;
        // The workspace is walked here, before the projects' paths are known, because that walk is
        // what finds the .lpi and .lpk files. Their paths follow through AddSearchPaths.
        FFinder = std::make_unique<TUnitFinder>(options);
        // Leaves only the lambda; call_once still counts the work as done.
        if (!FSettings.Projects)
            return;
        std::string lazarus = FSettings.LazarusDir;
        if (lazarus == "auto") {
            lazarus = VersionFolder("/usr/lib/lazarus", "");
            if (lazarus.empty())
                lazarus = VersionFolder("/usr/share/lazarus", "");
        }
        // The projects' and packages' own paths, then those of the packages they
        // require, found below the workspace or in Lazarus' folder.
        TSearchPaths projects;
        std::vector<std::string> packages;
        for (const std::string& file : FFinder->LazarusFiles()) {
            // A project file that cannot be read is passed over, so that one broken file does not
            // cost the others their paths.
            try {
                projects.Add(ReadLazarusFile(file, FSettings.Target, lazarus));
            } catch (const std::exception&) {
            }
        }
        // emplace keeps the first file learnt for a name. The workspace's packages are learnt
        // before those of Lazarus, so a package of the user's wins over one of the same name
        // there.
        std::unordered_map<std::string, std::string> known; // package name in small letters -> .lpk
        const auto learn = [&](const std::vector<std::string>& files) {
            // The list holds projects as well as packages; only names ending in .lpk, in any case,
            // are packages.
            for (const std::string& f : files)
                if (f.size() > 4 && platform::LowerCase(f.substr(f.size() - 4)) == ".lpk")
                    known.emplace(platform::LowerCase(LazarusPackageName(f)), f);
        };
        learn(FFinder->LazarusFiles());
        bool lazarusKnown = false;
        std::unordered_set<std::string> read;
        // Adding a package's paths can lengthen projects.Packages during the loop, hence an index
        // and a fresh size() each time: if A requires B, B is reached in a later round. The limit
        // of 256 counts places in the list, repeated names included.
        for (size_t i = 0; i < projects.Packages.size() && i < 256; ++i) {
            const std::string name = platform::LowerCase(projects.Packages[i]);
            // Also ends circles, such as A requiring B and B requiring A.
            if (!read.insert(name).second)
                continue;
            // The walk through Lazarus' folder is costly, so it waits for the first package the
            // workspace lacks and is made once at most.
            if (!known.count(name) && !lazarusKnown && !lazarus.empty()) {
                lazarusKnown = true;
                std::vector<std::string> lpks;
                std::error_code ec;
                for (fs::recursive_directory_iterator it(lazarus, fs::directory_options::skip_permission_denied, ec), end;
                     !ec && it != end; it.increment(ec))
                    if (it->path().extension() == ".lpk")
                        lpks.push_back(it->path().string());
                // Directory order is unspecified, and learn keeps the first file of a name;
                // sorting makes that choice the same on each run.
                std::sort(lpks.begin(), lpks.end());
                learn(lpks);
            }
            const auto it = known.find(name);
            if (it == known.end())
                continue;
            try {
                const TSearchPaths more = ReadLazarusFile(it->second, FSettings.Target, lazarus);
                projects.Add(more);
            } catch (const std::exception&) {
            }
        }
        // The finder was given its paths by value, so it has to be told separately; FPaths is what
        // UnitDefines reads.
        FPaths.Add(projects);
        FFinder->AddSearchPaths(projects.Units, projects.Includes);
    });
}

// Builds a fresh set on each call, so nothing one unit's reading defines carries over to the next.
// Undefines come last and so win over a define of the same name.
TDefines TWorkspace::UnitDefines() const
{
    TDefines d = TargetDefines(FSettings.Target);
    for (const std::string& def : FPaths.Defines) {
        // Accepts NAME, NAME=value and NAME:=value. In "LEVEL:=3" the colon is at 5 and "="
        // follows it, so the value starts at 7; in "LEVEL=3" it starts at 6. Both give "3".
        const size_t eq = def.find_first_of("=:");
        if (eq == std::string::npos)
            d.Define(def);
        else
            d.Define(def.substr(0, eq), def.substr(def[eq] == ':' && eq + 1 < def.size() && def[eq + 1] == '=' ? eq + 2
                                                                                                            : eq + 1));
    }
    for (const std::string& u : FPaths.Undefines)
        d.Undefine(u);
    return d;
}

// An editor's text goes before the file on disk. A failed read gives "", the same as an empty
// file, so a caller who must tell them apart needs found, which may be null.
std::string TWorkspace::FileText(const std::string& path, bool* found) const
{
    {
        // Held only for the lookup and the copy; the disk is read without it, so a slow file does
        // not hold up SetText.
        std::shared_lock lock(FLock);
        const auto it = FTexts.find(path);
        if (it != FTexts.end()) {
            if (found)
                *found = true;
            return it->second;
        }
    }
    std::string text;
    try {
        platform::ReadWholeText(path, text);
        if (found)
            *found = true;
    } catch (const std::exception&) {
        if (found)
            *found = false;
        // Drops whatever part was read before the failure.
        text.clear();
    }
    return text;
}

// Keeps nothing and takes no entry's lock, so worker threads can run it side by side. Null means
// the file could not be read. SetText and AnalysisOf ask for steps, ReadSummary does not.
std::shared_ptr<TAnalysis> TWorkspace::Read(const std::string& path, bool steps)
{
    MakeFinder();
    bool found = false;
    const std::string text = FileText(path, &found);
    if (!found)
        return nullptr;
    TDefines defines = UnitDefines();
    return Analyse(ReadSource(path, text, defines, FSettings.Target, *FAccess), steps);
}

// The usual case, a known path, needs only the shared lock. Otherwise the slot is looked up again
// under the exclusive one, as another thread may have filled it in between. The reference stays
// good after the lock is gone: a rehash moves the pointers, not the entries.
TWorkspace::TEntry& TWorkspace::EntryOf(const std::string& path)
{
    {
        std::shared_lock lock(FLock);
        if (const auto it = FEntries.find(path); it != FEntries.end())
            return *it->second;
    }
    std::unique_lock lock(FLock);
    auto& slot = FEntries[path];
    if (!slot)
        slot = std::make_unique<TEntry>();
    return *slot;
}

std::shared_ptr<const TUnit> TWorkspace::Load(TEntry& entry, const std::string& path)
{
    // Held through the whole read, so a second thread asking for the same unit waits and shares
    // the result. ReadSummary must therefore never ask for this entry.
    std::lock_guard lock(entry.Lock);
    if (!entry.Tried) {
        // Set before the read, so that a file that fails is not read again at each question.
        entry.Tried = true;
        entry.Unit = ReadSummary(path);
    }
    return entry.Unit;
}

std::shared_ptr<const TUnit> TWorkspace::UnitOf(const std::string& path)
{
    // An empty path is the finder's answer for "not found"; it must not get an entry.
    if (path.empty())
        return nullptr;
    return Load(EntryOf(path), path);
}

// Tries the file given by an "in" clause, then the path remembered for this folder, then the
// finder.
std::shared_ptr<const TUnit> TWorkspace::UnitNamed(const TUnit& from, std::string_view name)
{
    MakeFinder();
    for (const TUse& use : from.Uses)
        if (!use.InFile.Empty() && tagindex::scan::TFoldedEqual()(from.Text(use.Name), name)) {
            std::string file(from.Text(use.InFile));
            // An "in" path may be written with backslashes and is relative to the using unit: from
            // /p/src/a.pas, '..\lib\b.pas' leads to /p/lib/b.pas.
            std::replace(file.begin(), file.end(), '\\', '/');
            const std::string path = file[0] == '/' ? file : fs::path(DirOf(from.Path) + "/" + file).lexically_normal().string();
            // When that file cannot be read, the search goes on by name.
            if (auto u = UnitOf(path))
                return u;
        }
    // The folder is part of the key because the search starts in the using unit's own folder: the
    // same name may mean another file elsewhere.
    const std::string key = DirOf(from.Path) + "\n" + platform::LowerCase(name);
    std::string path;
    {
        std::lock_guard lock(FFoundLock);
        const auto it = FFound.find(key);
        if (it != FFound.end())
            path = it->second;
    }
    if (path.empty()) {
        path = FFinder->FindUnit(name, from.Path);
        // A miss is not remembered, so a unit that turns up later can be found.
        if (path.empty())
            return nullptr;
        std::lock_guard lock(FFoundLock);
        FFound[key] = path;
    }
    return UnitOf(path);
}

// The full analysis lives only as long as this call; what goes back is the smaller summary.
std::shared_ptr<TUnit> TWorkspace::ReadSummary(const std::string& path)
{
    const auto analysis = Read(path, false);
    if (!analysis)
        return nullptr;
    std::shared_ptr<TUnit> summary = Summary(*analysis->Unit);
    // Only the workspace's units are searched for references.
    if (!FFinder->InWorkspace(path)) {
        summary->NameHashes.clear();
        // clear() alone would keep the memory reserved.
        summary->NameHashes.shrink_to_fit();
    }
    return summary;
}

void TWorkspace::ReadAll(const std::vector<std::string>& paths, const std::function<void(size_t, size_t)>& progress,
                         std::vector<std::shared_ptr<const TUnit>>* read)
{
    // Worker threads only read; what is kept is made here, on one thread, so that no
    // worker's heap keeps a unit among the much larger texts it read and freed: once
    // they are done, their heaps go back to the system whole.
    std::vector<std::string> todo;
    std::vector<TEntry*> entries;
    for (const std::string& p : paths) {
        TEntry& e = EntryOf(p);
        std::lock_guard lock(e.Lock);
        if (!e.Tried) {
            todo.push_back(p);
            entries.push_back(&e);
        }
    }
    std::vector<std::shared_ptr<TUnit>> made(todo.size());
    std::atomic<size_t> done {0};
    std::mutex progressLock;
    const unsigned threads = FSettings.Threads ? FSettings.Threads : tagindex::DefaultThreads();
    // Each worker writes only its own made[i], which needs no lock.
    tagindex::ForEachInParallel(todo.size(), threads, [&](size_t i) {
        made[i] = ReadSummary(todo[i]);
        const size_t n = ++done;
        // For 600 units this reports at 256, 512 and 600. The lock keeps the calls from
        // overlapping but does not put them in order.
        if (progress && (n % 256 == 0 || n == todo.size())) {
            std::lock_guard lock(progressLock);
            progress(n, todo.size());
        }
    });
    for (size_t i = 0; i < todo.size(); ++i) {
        std::shared_ptr<const TUnit> kept = made[i] ? std::make_shared<const TUnit>(*made[i]) : nullptr;
        // Freed at once, so that only one unit at a time exists twice.
        made[i].reset();
        std::lock_guard lock(entries[i]->Lock);
        if (entries[i]->Tried)
            continue; // a query read it meanwhile
        entries[i]->Tried = true;
        entries[i]->Unit = kept;
        if (read && kept)
            read->push_back(std::move(kept));
    }
}

// Runs LoadAll and sees to it that a failure, too, ends the wait in WaitReady: FReady stays unset,
// but FLoading is cleared before the error goes on to the caller.
void TWorkspace::Load(const std::function<void(size_t, size_t)>& progress)
{
    FLoading = true;
    try {
        LoadAll(progress);
    } catch (...) {
        // Whoever waits for the whole workspace gets what was read.
        {
            // Changing the flag under the lock keeps a waiter that has just tested it, but does
            // not sleep yet, from missing the wake-up.
            std::lock_guard lock(FReadyLock);
            FLoading = false;
        }
        FReadyWake.notify_all();
        throw;
    }
}

void TWorkspace::LoadAll(const std::function<void(size_t, size_t)>& progress)
{
    MakeFinder();
    std::vector<std::shared_ptr<const TUnit>> wave;
    std::vector<std::string> units = FFinder->WorkspaceUnits();
    // 0 means no limit. The list is sorted, so the cut keeps the same units each time; units
    // reached through uses clauses do not count against it.
    if (FSettings.MaxUnits != 0 && units.size() > FSettings.MaxUnits)
        units.resize(FSettings.MaxUnits);
    ReadAll(units, progress, &wave);
    // What the units use, and what that uses, a wave at a time.
    std::unordered_set<std::string> asked;
    // Each wave holds the units the last ReadAll newly read. Units that use each other in a circle
    // end it, as the second visit finds them already tried.
    while (!wave.empty()) {
        std::vector<std::string> paths;
        for (const auto& u : wave) {
            // The compiler uses these without any uses clause naming them: system in each unit,
            // objpas in the ObjFPC and Delphi modes.
            std::vector<std::string> used{"system"};
            if (u->Mode == "objfpc" || u->Mode == "delphi" || u->Mode == "delphiunicode")
                used.push_back("objpas");
            for (const TUse& use : u->Uses)
                used.emplace_back(u->Text(use.Name));
            for (const std::string& n : used) {
                // Asks for a name once per folder; without this, common units would be searched
                // for again for each unit that uses them.
                if (!asked.insert(DirOf(u->Path) + "\n" + platform::LowerCase(n)).second)
                    continue;
                std::string path;
                for (const TUse& use : u->Uses)
                    if (!use.InFile.Empty() && tagindex::scan::TFoldedEqual()(u->Text(use.Name), n))
                        path = fs::path(DirOf(u->Path) + "/" + std::string(u->Text(use.InFile))).lexically_normal().string();
                if (path.empty())
                    path = FFinder->FindUnit(n, u->Path);
                if (!path.empty())
                    paths.push_back(std::move(path));
            }
        }
        // Several units may lead to one file. unique drops only equal neighbours, hence the sort.
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
        // ReadAll appends, so without this the wave would never become empty.
        wave.clear();
        ReadAll(paths, {}, &wave);
    }
    // No list is passed for the units read: what library units use is not followed from here.
    if (FSettings.ReadLibrary)
        ReadAll(FFinder->LibraryUnits(), {}, nullptr);
    // Hands the heap memory freed during the bulk reading back to the system.
    malloc_trim(0);
    Forget(); // what was remembered while the units came in may have missed some
    {
        std::lock_guard lock(FReadyLock);
        FReady = true;
        FLoading = false;
    }
    FReadyWake.notify_all();
}

// Takes an editor's text and reads the unit it belongs to anew: the file itself, or for an include
// file the unit that includes it. The text has to be stored first, because Read gets it back
// through FileText.
void TWorkspace::SetText(const std::string& path, std::string text)
{
    MakeFinder();
    {
        std::unique_lock lock(FLock);
        FTexts[path] = std::move(text);
    }
    const bool unitFile = IsUnitFileName(path);
    const std::string unitPath = unitFile ? path : IncludingUnit(path);
    {
        std::lock_guard lock(FCacheLock);
        // An include file may have been analysed on its own and cached under its own path, so both
        // paths are dropped.
        FCache.erase(std::remove_if(FCache.begin(), FCache.end(),
                                    [&](const auto& c) { return c.first == path || c.first == unitPath; }),
                     FCache.end());
    }
    // No unit read so far includes this file; its text stays in FTexts for whoever reads it later.
    if (unitPath.empty())
        return;
    // Only the edited unit is read again: the others ask for its declarations when
    // they next resolve a name.
    const std::shared_ptr<TAnalysis> analysis = Read(unitPath, true);
    {
        // The reading is over by now and the lock covers only the exchange. Full makes
        // KnownAnalysis answer from here rather than from FCache.
        TEntry& entry = EntryOf(unitPath);
        std::lock_guard lock(entry.Lock);
        entry.Tried = true;
        entry.Unit = analysis ? analysis->Unit : nullptr;
        entry.Full = analysis;
    }
    Forget();
}

void TWorkspace::DropText(const std::string& path)
{
    {
        std::unique_lock lock(FLock);
        // Must come before FileChanged, which leaves a unit alone while FTexts holds its text.
        FTexts.erase(path);
    }
    FileChanged(path);
}

// Brings the finder, the remembered paths and the unit's entry in line with the disk after a file
// was changed, created or deleted.
void TWorkspace::FileChanged(const std::string& path)
{
    MakeFinder();
    std::error_code ec;
    const bool exists = fs::is_regular_file(path, ec);
    if (exists)
        FFinder->Added(path);
    else
        FFinder->Removed(path);
    {
        std::lock_guard lock(FFoundLock);
        // Cleared whole: a new file may now win over a path remembered for some other folder.
        FFound.clear();
    }
    const std::string unitPath = IsUnitFileName(path) ? path : IncludingUnit(path);
    {
        std::lock_guard lock(FCacheLock);
        FCache.erase(std::remove_if(FCache.begin(), FCache.end(),
                                    [&](const auto& c) { return c.first == path || c.first == unitPath; }),
                     FCache.end());
    }
    bool open;
    {
        std::shared_lock lock(FLock);
        open = FTexts.count(unitPath) != 0;
    }
    if (unitPath.empty() || open)
        return;
    TEntry& entry = EntryOf(unitPath);
    {
        std::lock_guard lock(entry.Lock);
        // Lets the next Load read the file again.
        entry.Tried = false;
        entry.Unit = nullptr;
        entry.Full = nullptr;
    }
    // A deleted unit is not read again; its null Unit keeps it out of Units(). A deleted include
    // file still has its unit read anew, since the paths differ.
    if (exists || unitPath != path)
        UnitOf(unitPath);
    Forget();
}

// Knows only units read so far, and gives "" when none of them includes the file. Sorting by path
// makes the answer steady for a file that several units include, whatever the map's order.
std::string TWorkspace::IncludingUnit(const std::string& path)
{
    std::vector<std::pair<std::string, std::shared_ptr<const TUnit>>> units;
    {
        std::shared_lock lock(FLock);
        for (const auto& [p, e] : FEntries)
            if (e->Unit)
                units.emplace_back(p, e->Unit);
    }
    std::sort(units.begin(), units.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Files[0] is the unit's own file, so the includes start at 1.
    for (const auto& [p, u] : units)
        for (size_t i = 1; i < u->Files.size(); ++i)
            if (u->Files[i].Path == path)
                return p;
    return {};
}

// Looks without reading: first the analysis of an editor's text, then FCache. Null means the
// caller has to read.
std::shared_ptr<const TAnalysis> TWorkspace::KnownAnalysis(const std::string& unitPath)
{
    TEntry* entry = nullptr;
    {
        std::shared_lock lock(FLock);
        if (const auto it = FEntries.find(unitPath); it != FEntries.end())
            entry = it->second.get(); // entries live as long as the workspace
    }
    if (entry) {
        // Taken after FLock is released: Load holds this lock through a whole read, which needs
        // FLock itself in FileText.
        std::lock_guard entryLock(entry->Lock);
        if (entry->Full)
            return entry->Full;
    }
    std::lock_guard lock(FCacheLock);
    for (auto it = FCache.begin(); it != FCache.end(); ++it)
        if (it->first == unitPath) {
            // Moves the hit to the back, so the front is the one unused for longest: with A, B, C,
            // asking for A leaves B, C, A. The copy is needed because erase ends the element's
            // life.
            auto found = *it;
            FCache.erase(it);
            FCache.push_back(found);
            return found.second;
        }
    return nullptr;
}

// For an include file this gives the analysis of the unit that includes it, so a caller must not
// assume that the result's main file is path.
std::shared_ptr<const TAnalysis> TWorkspace::AnalysisOf(const std::string& path)
{
    MakeFinder();
    std::string unitPath = path;
    if (!IsUnitFileName(path)) {
        unitPath = IncludingUnit(path);
        if (unitPath.empty())
            unitPath = path; // an include file no unit read includes: on its own
    }
    if (auto known = KnownAnalysis(unitPath))
        return known;
    std::shared_ptr<const TAnalysis> analysis = Read(unitPath, true);
    if (!analysis)
        return nullptr;
    std::lock_guard lock(FCacheLock);
    FCache.emplace_back(unitPath, analysis);
    if (FCache.size() > CachedAnalyses)
        FCache.erase(FCache.begin());
    return analysis;
}

// The workspace's units read so far, in order of path; library units are left out, and before the
// finder exists the list is empty.
std::vector<std::shared_ptr<const TUnit>> TWorkspace::Units() const
{
    std::vector<std::pair<std::string, std::shared_ptr<const TUnit>>> units;
    {
        std::shared_lock lock(FLock);
        for (const auto& [p, e] : FEntries)
            if (e->Unit && FFinder && FFinder->InWorkspace(p))
                units.emplace_back(p, e->Unit);
    }
    std::sort(units.begin(), units.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<const TUnit>> out;
    for (auto& [p, u] : units)
        out.push_back(std::move(u));
    return out;
}

// Counts paths, entries and the units they hold, but not the full analyses, FCache or the editors'
// texts.
size_t TWorkspace::MemoryUsed() const
{
    size_t n = 0;
    std::shared_lock lock(FLock);
    for (const auto& [p, e] : FEntries) {
        n += p.capacity() + sizeof(TEntry);
        if (e->Unit)
            n += e->Unit->MemoryUsed();
    }
    return n;
}

std::vector<TRegion> TWorkspace::InactiveRegionsOfText(const std::string& path, std::string_view text)
{
    // Without "{$IF..." (or "(*$IF...") nothing is left out, and most units have none:
    // a search for "$" tells at a hundredth of the cost of reading the conditionals.
    bool conditional = false;
    for (size_t at = text.find('$'); at != std::string_view::npos && !conditional; at = text.find('$', at + 1))
        conditional = at > 0 && (text[at - 1] == '{' || text[at - 1] == '*') && at + 2 < text.size() &&
                      (text[at + 1] | 0x20) == 'i' && (text[at + 2] | 0x20) == 'f';
    if (!conditional)
        return {};
    MakeFinder();
    TDefines defines = UnitDefines();
    const TSource source = ReadSource(path, text, defines, FSettings.Target, *FAccess);
    // Files[0] is the given text itself; regions left out within its include files are not
    // reported.
    return source.Files.empty() ? std::vector<TRegion>() : source.Files[0].Inactive;
}

// Returns once loading has succeeded or failed, and at once when no Load is running, so it does
// not promise that all units are there.
void TWorkspace::WaitReady()
{
    std::unique_lock lock(FReadyLock);
    FReadyWake.wait(lock, [&] { return FReady || !FLoading; });
}

// Keeps a query's result under key until Forget. The type is lost in the void pointer, so a key
// must always stand for one type. Two threads may both make a value; emplace keeps the first, and
// both get that one.
std::shared_ptr<const void> TWorkspace::Remember(const std::string& key,
                                                 const std::function<std::shared_ptr<const void>()>& make)
{
    {
        std::lock_guard lock(FRememberedLock);
        if (const auto it = FRemembered.find(key); it != FRemembered.end())
            return it->second;
    }
    std::shared_ptr<const void> made = make(); // may read units: not under the lock
    std::lock_guard lock(FRememberedLock);
    return FRemembered.emplace(key, std::move(made)).first->second;
}

// Drops everything, as any result may rest on the unit that changed. Results already handed out
// live on through their own pointers.
void TWorkspace::Forget()
{
    std::lock_guard lock(FRememberedLock);
    FRemembered.clear();
}

} // namespace model
