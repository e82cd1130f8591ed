#include "lsp/WorkspaceIndex.h"

#include "index/scan/ParallelScan.h"
#include "index/scan/UnitText.h"
#include "lsp/FuzzyMatch.h"
#include "lsp/Log.h"
#include "lsp/Symbols.h"
#include "lsp/Uri.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileRead.h"

#include "platform/Exceptions.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace lsp {

namespace {

char Fold(char c) { return platform::LowerChar(c); }

// The characters a name holds, one bit each: a-z, 0-9, "_", and one for all others.
uint64_t MaskOf(std::string_view lowered)
{
    uint64_t mask = 0;
    for (const char ch : lowered) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 'a' && c <= 'z')
            mask |= uint64_t(1) << (c - 'a');
        else if (c >= '0' && c <= '9')
            mask |= uint64_t(1) << (26 + c - '0');
        else if (c == '_')
            mask |= uint64_t(1) << 36;
        else
            mask |= uint64_t(1) << 37;
    }
    return mask;
}

bool HoldsInOrder(std::string_view name, std::string_view query)
{
    size_t at = 0;
    for (const char c : query) {
        at = name.find(c, at);
        if (at == std::string_view::npos)
            return false;
        ++at;
    }
    return true;
}

// Far beyond any unit a person writes: what is larger is no unit to index.
constexpr size_t MaxUnitBytes = size_t(256) << 20;

// The whole file, or false when it cannot be read (the reason goes to the log). Opened
// without waiting: a FIFO or a device is refused at once.
bool ReadWhole(const std::string& path, std::string& text)
{
    platform::TWholeRead unit;
    unit.Limit = MaxUnitBytes;
    try {
        platform::ReadWhole(path, text, unit);
        return true;
    } catch (const platform::Exception& e) {
        Log(TLogLevel::Info, "workspace index: " + path + ": " + e.Message() + ", left out");
    } catch (const std::bad_alloc&) {
        Log(TLogLevel::Info, "workspace index: " + path + ": too large to read, left out");
    }
    return false;
}

// The units below the folders, at most limit of them (more says so).
std::vector<std::string> UnitsBelow(const std::vector<std::string>& roots, const std::atomic<bool>& stop, size_t limit,
                                    bool* more = nullptr)
{
    std::vector<std::string> files;
    if (limit == 0) {
        if (more)
            *more = !roots.empty();
        return files; // not even a walk
    }
    for (const std::string& root : roots) {
        std::error_code ec;
        // Links to folders are not followed: no loop, and no walk out of the workspace.
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
        for (; !ec && it != end && !stop; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!name.empty() && name[0] == '.') {
                if (it->is_directory(ec))
                    it.disable_recursion_pending(); // .git and the like
                continue;
            }
            if (IsUnitFile(name) && it->is_regular_file(ec)) {
                if (files.size() == limit) {
                    if (more)
                        *more = true;
                    break;
                }
                files.push_back(it->path().string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

// The user's home folder as the system knows it, and as $HOME says.
std::vector<std::string> HomeFolders()
{
    std::vector<std::string> homes;
    if (const char* home = std::getenv("HOME"); home && *home)
        homes.emplace_back(home);
    std::vector<char> buf(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        homes.emplace_back(found->pw_dir);
    return homes;
}

std::string Canonical(const std::string& path)
{
    std::error_code ec;
    std::string p = fs::weakly_canonical(fs::absolute(path, ec), ec).string();
    if (ec)
        p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::shared_ptr<const TFileSymbols> FileOf(const std::string& path, std::string_view text, TEncoding encoding)
{
    auto file = std::make_shared<TFileSymbols>();
    file->Path = path;
    file->Uri = UriOfPath(path);
    file->Symbols = UnitSymbols(text, encoding);
    return file;
}

} // namespace

bool IsBelow(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    return path == folder || path + "/" == prefix || path.rfind(prefix, 0) == 0;
}

std::string TooWideRoot(const std::string& root)
{
    const std::string folder = Canonical(root);
    if (folder == "/")
        return "the file system's root";
    for (const std::string& home : HomeFolders()) {
        const std::string h = Canonical(home);
        if (h == folder)
            return "your home folder";
        if (IsBelow(h, folder))
            return "a folder that holds your home folder";
    }
    return {};
}

bool IsUnitFile(const std::string& path)
{
    const std::string ext = platform::LowerCase(platform::ExtractFileExt(path));
    return ext == ".pas" || ext == ".pp" || ext == ".inc" || ext == ".dpr" || ext == ".lpr";
}

std::vector<TWorkspaceSymbol> UnitSymbols(std::string_view text, TEncoding encoding)
{
    std::string converted;
    if (!IsValidUtf8(text)) {
        converted = platform::AnsiToUtf8(text);
        text = converted;
    }
    const tagindex::TUnitText unit = tagindex::UnitTextOf(text);
    std::vector<TWorkspaceSymbol> symbols;
    for (const tagindex::TDeclaration& d : tagindex::ScanUnitText(unit)) {
        TWorkspaceSymbol s;
        s.Name = d.IsBody && !d.Parent.empty() ? d.Parent + "." + d.Name : d.Name;
        s.Container = d.Parent;
        s.Kind = SymbolKindOf(d);
        s.Line = d.Line - 1;
        const std::string_view line = unit.Line(d.Line);
        const size_t column = std::min(static_cast<size_t>(std::max(d.Column - 1, 0)), line.size());
        s.Begin = static_cast<int>(UnitsOf(line.substr(0, column), encoding));
        s.End = s.Begin + static_cast<int>(UnitsOf(d.Name, encoding));
        symbols.push_back(std::move(s));
    }
    return symbols;
}

struct TWorkspaceIndex::TSnapshot {
    struct TEntry {
        uint32_t Offset; // of the folded name in Names
        uint32_t Length;
        uint32_t File;
        uint32_t Symbol;
        uint64_t Mask;
        uint64_t Key; // the first 8 bytes of the folded name, big-endian: sorts as the name does
    };
    std::vector<std::shared_ptr<const TFileSymbols>> Files;
    std::string Names;
    std::vector<TEntry> Entries; // by folded name

    std::string_view Name(const TEntry& e) const { return std::string_view(Names).substr(e.Offset, e.Length); }
};

TWorkspaceIndex::TWorkspaceIndex(TEncoding encoding, int threads, TRunner run, TProgress progress, TReady ready,
                                 size_t maxUnits, TLimited limited)
    : FEncoding(encoding), FThreads(threads > 0 ? threads : static_cast<int>(tagindex::DefaultThreads())),
      FRun(std::move(run)), FProgress(std::move(progress)), FOnReady(std::move(ready)), FMaxUnits(maxUnits),
      FOnLimited(std::move(limited))
{
}

std::vector<std::string> TWorkspaceIndex::Units(const std::vector<std::string>& roots)
{
    size_t held = 0;
    {
        std::lock_guard lock(FLock);
        held = FFiles.size();
    }
    bool more = false;
    std::vector<std::string> units = UnitsBelow(roots, FStop, FMaxUnits > held ? FMaxUnits - held : 0, &more);
    if (more)
        LimitReached();
    return units;
}

void TWorkspaceIndex::LimitReached()
{
    if (!FLimited.exchange(true) && FOnLimited)
        FOnLimited(FMaxUnits);
}

TWorkspaceIndex::~TWorkspaceIndex()
{
    FStop = true;
    if (FScanner.joinable())
        FScanner.join();
}

void TWorkspaceIndex::Start(const std::vector<std::string>& roots)
{
    {
        std::lock_guard lock(FLock);
        FRoots = roots;
    }
    FScanner = std::thread([this, roots] { Scan(roots); });
}

void TWorkspaceIndex::Scan(std::vector<std::string> roots)
{
    const auto started = std::chrono::steady_clock::now();
    const std::vector<std::string> files = Units(roots);
    std::atomic<size_t> done {0};
    std::atomic<long long> lastReport {0};
    // The index's own parallel runner: one unit's text per worker at a time.
    tagindex::ForEachInParallel(files.size(), static_cast<unsigned>(FThreads), [&](size_t i) {
        if (FStop)
            return;
        std::string text;
        if (ReadWhole(files[i], text))
            Store(files[i], 0, FileOf(files[i], text, FEncoding));
        const size_t n = ++done;
        const long long now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        long long last = lastReport;
        // A report at most every 100 ms, from whichever thread passes then.
        if (FProgress && now - last >= 100 && lastReport.compare_exchange_strong(last, now))
            FProgress(n, files.size());
    });
    if (FStop)
        return;
    const auto snapshot = Snapshot(); // made now, so the first query finds it ready
    FReady = true;
    size_t symbols = 0;
    for (const auto& f : snapshot->Files)
        symbols += f->Symbols.size();
    if (FOnReady)
        FOnReady(snapshot->Files.size(), symbols,
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count(),
                 FLimited);
}

void TWorkspaceIndex::Store(const std::string& path, uint64_t sequence, std::shared_ptr<const TFileSymbols> file)
{
    {
        std::lock_guard lock(FLock);
        uint64_t& stored = FSequence[path];
        if (sequence < stored)
            return; // a newer update is in already
        const bool full = file && FFiles.size() >= FMaxUnits && FFiles.find(path) == FFiles.end();
        if (!full) {
            stored = sequence;
            if (file)
                FFiles[path] = std::move(file);
            else
                FFiles.erase(path);
            ++FGeneration;
            return;
        }
    }
    Log(TLogLevel::Debug, "workspace index: " + path + " left out: the bound on units is reached");
    LimitReached(); // a new unit past the bound stays out
}

void TWorkspaceIndex::AddRoot(const std::string& root)
{
    {
        std::lock_guard lock(FLock);
        FRoots.push_back(root);
    }
    FRun([this, root] {
        for (const std::string& path : Units({root}))
            Rescan(path);
    });
}

void TWorkspaceIndex::RemoveRoot(const std::string& root)
{
    const std::string prefix = root.empty() || root.back() == '/' ? root : root + "/";
    std::lock_guard lock(FLock);
    FRoots.erase(std::remove(FRoots.begin(), FRoots.end(), root), FRoots.end());
    for (auto it = FFiles.begin(); it != FFiles.end();) {
        if (it->first.rfind(prefix, 0) == 0) {
            FSequence[it->first] = FNextSequence++;
            it = FFiles.erase(it);
        } else {
            ++it;
        }
    }
    ++FGeneration;
}

void TWorkspaceIndex::Update(const std::string& path, std::string text)
{
    uint64_t sequence;
    {
        std::lock_guard lock(FLock);
        sequence = FNextSequence++;
    }
    FRun([this, path, sequence, text = std::move(text)] { Store(path, sequence, FileOf(path, text, FEncoding)); });
}

void TWorkspaceIndex::Rescan(const std::string& path)
{
    uint64_t sequence;
    {
        std::lock_guard lock(FLock);
        sequence = FNextSequence++;
    }
    FRun([this, path, sequence] {
        std::string text;
        Store(path, sequence, ReadWhole(path, text) ? FileOf(path, text, FEncoding) : nullptr);
    });
}

void TWorkspaceIndex::Remove(const std::string& path)
{
    uint64_t sequence;
    {
        std::lock_guard lock(FLock);
        sequence = FNextSequence++;
    }
    Store(path, sequence, nullptr);
}

std::shared_ptr<const TWorkspaceIndex::TSnapshot> TWorkspaceIndex::Snapshot() const
{
    std::lock_guard build(FSnapshotLock);
    auto snapshot = std::make_shared<TSnapshot>();
    {
        std::lock_guard lock(FLock);
        if (FSnapshot && FSnapshotGeneration == FGeneration)
            return FSnapshot;
        FSnapshotGeneration = FGeneration;
        snapshot->Files.reserve(FFiles.size());
        for (const auto& [path, file] : FFiles)
            snapshot->Files.push_back(file);
    }
    std::sort(snapshot->Files.begin(), snapshot->Files.end(),
              [](const auto& a, const auto& b) { return a->Path < b->Path; });
    size_t count = 0, bytes = 0;
    for (const auto& f : snapshot->Files) {
        count += f->Symbols.size();
        for (const auto& s : f->Symbols)
            bytes += s.Name.size();
    }
    snapshot->Names.reserve(bytes);
    snapshot->Entries.reserve(count);
    for (uint32_t fi = 0; fi < snapshot->Files.size(); ++fi) {
        const auto& symbols = snapshot->Files[fi]->Symbols;
        for (uint32_t si = 0; si < symbols.size(); ++si) {
            const std::string& name = symbols[si].Name;
            const auto offset = static_cast<uint32_t>(snapshot->Names.size());
            for (const char c : name)
                snapshot->Names += Fold(c);
            const std::string_view folded = std::string_view(snapshot->Names).substr(offset);
            uint64_t key = 0;
            for (size_t k = 0; k < 8; ++k)
                key = key << 8 | (k < folded.size() ? static_cast<unsigned char>(folded[k]) : 0u);
            snapshot->Entries.push_back({offset, static_cast<uint32_t>(name.size()), fi, si, MaskOf(folded), key});
        }
    }
    const TSnapshot& s = *snapshot;
    // By name, then by file and place, so equal names keep the files' order: pieces
    // sorted on every core, then merged.
    const auto less = [&s](const TSnapshot::TEntry& a, const TSnapshot::TEntry& b) {
        if (a.Key != b.Key)
            return a.Key < b.Key;
        if (const int c = s.Name(a).compare(s.Name(b)); c != 0)
            return c < 0;
        return a.File != b.File ? a.File < b.File : a.Symbol < b.Symbol;
    };
    auto& entries = snapshot->Entries;
    const size_t parts = std::clamp<size_t>(entries.size() / 65536, 1, static_cast<size_t>(FThreads));
    std::vector<size_t> bounds;
    for (size_t p = 0; p <= parts; ++p)
        bounds.push_back(entries.size() * p / parts);
    tagindex::ForEachInParallel(parts, static_cast<unsigned>(FThreads), [&](size_t p) {
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(bounds[p]),
                  entries.begin() + static_cast<std::ptrdiff_t>(bounds[p + 1]), less);
    });
    for (size_t width = 1; width < parts; width *= 2)
        for (size_t p = 0; p + width < parts; p += 2 * width)
            std::inplace_merge(entries.begin() + static_cast<std::ptrdiff_t>(bounds[p]),
                               entries.begin() + static_cast<std::ptrdiff_t>(bounds[p + width]),
                               entries.begin() + static_cast<std::ptrdiff_t>(bounds[std::min(p + 2 * width, parts)]), less);
    // The names again in sorted order, so a search through all of them reads memory in
    // one sweep.
    std::string sorted;
    sorted.reserve(snapshot->Names.size());
    for (TSnapshot::TEntry& e : snapshot->Entries) {
        const auto offset = static_cast<uint32_t>(sorted.size());
        sorted += s.Name(e);
        e.Offset = offset;
    }
    snapshot->Names = std::move(sorted);
    FSnapshot = snapshot;
    return FSnapshot;
}

TSymbolQuery TWorkspaceIndex::Query(std::string_view query, size_t limit, const TCancel& cancel) const
{
    const auto snapshot = Snapshot();
    const TSnapshot& s = *snapshot;
    std::string q;
    for (const char c : query)
        if (c != ' ')
            q += Fold(c);
    TSymbolQuery result;
    const auto match = [&s](const TSnapshot::TEntry& e) {
        return TSymbolMatch {s.Files[e.File], &s.Files[e.File]->Symbols[e.Symbol]};
    };
    // Names that begin with the query, the best there are: one range of the sorted names.
    auto it = std::lower_bound(s.Entries.begin(), s.Entries.end(), q,
                               [&s](const TSnapshot::TEntry& e, const std::string& key) { return s.Name(e) < key; });
    for (; it != s.Entries.end() && s.Name(*it).substr(0, q.size()) == q; ++it) {
        if (result.Matches.size() == limit) {
            result.Incomplete = true;
            result.Found = limit + 1;
            return result;
        }
        result.Matches.push_back(match(*it));
    }
    result.Found = result.Matches.size();
    if (q.empty())
        return result;
    // Then the names that hold its letters in order, scored; the best room of them kept.
    const size_t room = limit - result.Matches.size();
    const TFuzzyMatcher matcher(query);
    const uint64_t mask = MaskOf(q);
    struct TScored {
        int Score;
        size_t Entry;
        bool operator<(const TScored& o) const { return Score != o.Score ? Score > o.Score : Entry < o.Entry; }
    };
    std::vector<TScored> best; // a heap whose top is the worst kept
    best.reserve(room + 1);
    size_t found = 0;
    const size_t length = q.size();
    const TSnapshot::TEntry* const entries = s.Entries.data();
    const size_t count = s.Entries.size();
    for (size_t i = 0; i < count; ++i) {
        if ((i & 65535) == 65535)
            cancel.Check();
        const TSnapshot::TEntry& e = entries[i];
        if ((e.Mask & mask) != mask || e.Length < length)
            continue;
        const std::string_view name = s.Name(e);
        if (name.substr(0, length) == q || !HoldsInOrder(name, q))
            continue; // listed already, or no match
        ++found;
        // A later name that cannot do better than the worst kept loses to it.
        if (room == 0 || (best.size() == room && matcher.MostFor(e.Length) <= best.front().Score))
            continue;
        const std::optional<int> score = matcher.Score(s.Files[e.File]->Symbols[e.Symbol].Name);
        if (!score)
            continue;
        const TScored scored {*score, i};
        if (best.size() < room) {
            best.push_back(scored);
            std::push_heap(best.begin(), best.end());
        } else if (scored < best.front()) {
            std::pop_heap(best.begin(), best.end());
            best.back() = scored;
            std::push_heap(best.begin(), best.end());
        }
    }
    std::sort(best.begin(), best.end());
    for (const TScored& scored : best)
        result.Matches.push_back(match(s.Entries[scored.Entry]));
    result.Found += found;
    result.Incomplete = result.Found > limit;
    return result;
}

} // namespace lsp
