// The workspace's declarations: every unit under the workspace folders scanned by the
// project index's scanner on worker threads, kept up to date file by file, and searched
// by name as the user types: names that begin with the query first, in name order,
// then names that hold its letters in order, best matches first (see FuzzyMatch.h);
// letters A-Z without case.
//
// Only regular files are read, never waited on (a FIFO named like a unit is refused),
// and no more units than a bound: a folder far larger than a project stops there.
#pragma once

#include "lsp/Cancel.h"
#include "lsp/Document.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lsp {

struct TWorkspaceSymbol {
    std::string Name;      // as shown: a body carries its class ("TShape.Paint")
    std::string Container; // the enclosing type or qualifying class
    int Kind = 0;          // the protocol's SymbolKind
    int Line = 0;          // 0-based
    int Begin = 0;         // the name's place on its line, in the session's encoding
    int End = 0;
};

struct TFileSymbols {
    std::string Path;
    std::string Uri;
    std::vector<TWorkspaceSymbol> Symbols;
};

struct TSymbolMatch {
    std::shared_ptr<const TFileSymbols> File;
    const TWorkspaceSymbol* Symbol;
};

struct TSymbolQuery {
    std::vector<TSymbolMatch> Matches;
    bool Incomplete = false; // more names matched than the limit let in
    size_t Found = 0;        // how many matched in all (when Incomplete, at least this many)
};

// Whether a path names a unit the workspace indexes, by its extension.
bool IsUnitFile(const std::string& path);

// What a workspace folder is when the index must not walk it: "the file system's root",
// "your home folder" or "a folder that holds your home folder"; "" for any other.
std::string TooWideRoot(const std::string& root);
// Whether path lies in folder (or is it).
bool IsBelow(const std::string& path, const std::string& folder);

// The declarations of a unit's text (UTF-8, or Windows-1252 when it is not valid UTF-8).
std::vector<TWorkspaceSymbol> UnitSymbols(std::string_view text, TEncoding encoding);

class TWorkspaceIndex {
public:
    // progress(done, total) while the first scan runs; ready(files, symbols, ms, limited)
    // once it ended, limited when the bound on units kept some out.
    using TProgress = std::function<void(size_t done, size_t total)>;
    using TReady = std::function<void(size_t files, size_t symbols, long long milliseconds, bool limited)>;
    // run takes work to do on another thread (updates after the first scan).
    using TRunner = std::function<void(std::function<void()>)>;
    // Told once, when the folders hold more units than maxUnits.
    using TLimited = std::function<void(size_t maxUnits)>;

    TWorkspaceIndex(TEncoding encoding, int threads, TRunner run, TProgress progress, TReady ready,
                    size_t maxUnits = SIZE_MAX, TLimited limited = {});
    ~TWorkspaceIndex(); // stops a scan still running

    // Scans every unit below the folders (hidden folders left out), in the background,
    // up to the bound on units.
    void Start(const std::vector<std::string>& roots);
    void AddRoot(const std::string& root);
    void RemoveRoot(const std::string& root);
    // A unit's new text (a save); a unit on disk read again (removed when gone).
    void Update(const std::string& path, std::string text);
    void Rescan(const std::string& path);
    void Remove(const std::string& path);

    bool Ready() const { return FReady; }
    // Whether the bound on units kept one out.
    bool Limited() const { return FLimited; }
    // At most limit matches for query, best first.
    TSymbolQuery Query(std::string_view query, size_t limit, const TCancel& cancel) const;

private:
    struct TSnapshot;
    void Scan(std::vector<std::string> roots);
    // The units below roots, as many as the bound leaves room for (and LimitReached
    // when there were more).
    std::vector<std::string> Units(const std::vector<std::string>& roots);
    void LimitReached();
    void Store(const std::string& path, uint64_t sequence, std::shared_ptr<const TFileSymbols> file);
    std::shared_ptr<const TSnapshot> Snapshot() const;

    TEncoding FEncoding;
    int FThreads;
    TRunner FRun;
    TProgress FProgress;
    TReady FOnReady;
    size_t FMaxUnits;
    TLimited FOnLimited;
    std::atomic<bool> FLimited {false};
    std::atomic<bool> FStop {false};
    std::atomic<bool> FReady {false};
    std::thread FScanner;

    mutable std::mutex FLock; // guards what follows
    std::unordered_map<std::string, std::shared_ptr<const TFileSymbols>> FFiles;
    std::unordered_map<std::string, uint64_t> FSequence; // the newest update stored per path
    std::vector<std::string> FRoots;
    uint64_t FNextSequence = 1;
    uint64_t FGeneration = 0;

    mutable std::mutex FSnapshotLock;
    mutable std::shared_ptr<const TSnapshot> FSnapshot;
    mutable uint64_t FSnapshotGeneration = ~uint64_t(0);
};

} // namespace lsp
