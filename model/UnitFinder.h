// The Pascal files of a workspace and of its library, found by the name a uses clause
// or an {$I} gives: in the using unit's own folder first, then the search paths in
// their order, then anywhere below the workspace folders (the one nearest the user),
// then FPC's own sources, where of several files of one name the one for the target
// wins (rtl/linux before rtl/unix before rtl/inc; never rtl/win). Names compare
// without case, as the compiler's do on this platform.
#pragma once

#include "model/Defines.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace model {

struct TFinderOptions {
    std::vector<std::string> Roots;        // the workspace folders
    std::vector<std::string> UnitPaths;    // folders of units, in search order
    std::vector<std::string> IncludePaths; // folders of include files
    std::string FpcSource;                 // FPC's source tree (rtl/, packages/ below it); "" for none
    TTarget Target;
};

// Whether a file name ends like a unit or program (.pas .pp .p .lpr .dpr), or like
// any file a unit may include (those and .inc).
bool IsUnitFileName(std::string_view name);
bool IsSourceFileName(std::string_view name);

class TUnitFinder {
public:
    // Walks the folders now (hidden folders left out).
    explicit TUnitFinder(TFinderOptions options);

    const TFinderOptions& Options() const { return FOptions; }
    // The unit and program files below the workspace folders, sorted.
    std::vector<std::string> WorkspaceUnits() const;
    // The unit files of the search paths and FPC's source for the target, one per name.
    std::vector<std::string> LibraryUnits() const;
    // Whether a path is below one of the workspace folders.
    bool InWorkspace(const std::string& path) const;
    // The Lazarus projects and packages (.lpi, .lpk) below the workspace folders.
    const std::vector<std::string>& LazarusFiles() const { return FLazarusFiles; }
    // More folders to search, after those given (a project's search paths).
    void AddSearchPaths(const std::vector<std::string>& units, const std::vector<std::string>& includes);

    // The file of a unit named by a unit that is fromPath; "" when none is found.
    std::string FindUnit(std::string_view name, const std::string& fromPath) const;
    // The file an {$I name} in a file of folder dir reads; "" when none is found.
    std::string FindInclude(const std::string& name, const std::string& dir) const;

    // A file below the workspace folders came or went.
    void Added(const std::string& path);
    void Removed(const std::string& path);

    // How well a path below FPC's source tree suits the target (higher is better).
    static int TargetFit(std::string_view path, const TTarget& target);

private:
    enum class TOrigin : uint8_t { Workspace, SearchPath, Fpc };
    struct TFile {
        std::string Path;
        TOrigin Origin;
        int Fit; // TargetFit for FPC's files
    };
    void Walk(const std::string& root, TOrigin origin, bool recursive);
    void Index(const std::string& path, TOrigin origin);
    const TFile* Best(const std::vector<uint32_t>& files, const std::string& nearDir, bool library = false) const;

    TFinderOptions FOptions;
    mutable std::shared_mutex FLock;
    // Every file once; the maps hold their indices. FPC's sources alone are 10,000 files.
    std::vector<TFile> FAll;
    std::unordered_map<std::string, uint32_t> FIds; // by path
    std::unordered_map<std::string, std::vector<uint32_t>> FUnits; // by the name without extension, small letters
    std::unordered_map<std::string, std::vector<uint32_t>> FFiles; // every source file, by its file name in small letters
    std::vector<std::string> FLazarusFiles;
};

} // namespace model
