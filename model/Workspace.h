// The language model of a workspace: every unit below the workspace folders and every
// unit they use (from the search paths, Lazarus projects and packages, fpc.cfg and
// FPC's own sources), read for the target's defines, with the questions an editor
// asks answered on it. This header is the contract the language server and
// tembra-ide rely on.
//
// Places are 1-based lines and 1-based byte columns of a file's text; a range ends
// before its end column. A file is a unit, or an include file of one (the unit that
// includes it answers for it). Every method may be called from any thread; loading
// runs on all cores. An editor's unsaved text replaces the file's (SetText) and is
// read again at once, only that unit: the units that use it ask for its declarations
// when they next resolve a name, so nothing else is read again.
#pragma once

#include "model/Analysis.h"
#include "model/Defines.h"
#include "model/Resolver.h"
#include "model/SearchPaths.h"
#include "model/UnitFinder.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace model {

struct TSettings {
    std::vector<std::string> Roots;        // the workspace folders
    std::vector<std::string> SearchPaths;  // more folders of units (-Fu), searched first
    std::vector<std::string> IncludePaths; // folders of include files (-Fi)
    std::vector<std::string> Defines;      // "DEBUG", "LEVEL=3": defined for every unit
    std::vector<std::string> Undefines;    // target symbols taken away
    // FPC's source tree: "auto" finds /usr/share/fpcsrc/<version>; "" uses none.
    std::string FpcSource = "auto";
    // Lazarus' own folder (its LCL and packages), for the packages a project requires:
    // "auto" finds /usr/lib/lazarus/<version> or /usr/share/lazarus/<version>; "" none.
    std::string LazarusDir = "auto";
    bool FpcConfig = true; // follow fpc.cfg's -Fu, -Fi and -d
    bool Projects = true;  // follow the .lpi and .lpk files below the workspace folders
    TTarget Target = BuiltInTarget();
    bool AskCompiler = false; // the target of the fpc on the PATH instead (asked when first needed)
    unsigned Threads = 0;     // 0: every core this process may run on
    size_t MaxUnits = 0;      // the most workspace units read; 0 for no bound
    bool ReadLibrary = false; // read every library unit now, not only those used
};

struct TSpan {
    std::string Path;
    TRegion Range;
    bool operator==(const TSpan&) const = default;
};

// What is known of one declaration, for hover and lists.
struct TDeclarationInfo {
    TSymbolRef Symbol;
    TSpan Name;            // where its name is written
    TSpan Declaration;     // the declaration as written (a type's head only)
    std::string UnitName;  // the unit it is declared in
    std::string Container; // the type or routine it belongs to ("TShape"); "" at unit level
    std::string Text;      // the declaration as written, lines kept, indentation taken out
    std::string Doc;       // its doc comment, without the comment marks; "" when none
    std::string Signature; // a routine's or property's "Name(params): Result"; a value's "Name: Type"
};

struct TReference {
    TSpan Where;
    bool Written = false;     // assigned to
    bool Declaration = false; // the declaration's own name (a head, a body)
    bool Ascii = false;       // its line is ASCII up to its end: byte columns are characters
};

struct TCompletion {
    std::string Label;
    TSymbolRef Symbol;   // none for a keyword
    std::string Detail;  // a signature or a type
    int Distance = 0;    // how far out the scope it comes from (0 the innermost)
    bool Keyword = false;
};

struct TCompletions {
    bool AfterDot = false; // members of what stands before a "."
    TRegion Replace;       // the part of a name already typed
    std::vector<TCompletion> Items;
};

struct TSignature {
    TSymbolRef Symbol;
    std::string Label;                  // "Name(A: Integer; B: string): Boolean"
    std::vector<std::pair<int, int>> Parameters; // each parameter's [begin, end) in Label (bytes)
    std::string Doc;
};

struct TSignatureHelp {
    std::vector<TSignature> Signatures; // every overload, best first
    int ActiveSignature = 0;
    int ActiveParameter = 0;
};

struct TTextEdit {
    TRegion Range;
    std::string NewText;
};

// A rename that cannot be made: its message says why.
class ERenameRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TDiagnosticOptions {
    bool Unresolved = true; // a name the model cannot resolve, as a hint
    bool MissingUnits = true;
    bool Inactive = false;  // each inactive region as a hint
};

// Fixes the C library's threshold above which a block is mapped on its own, which it
// otherwise raises as large blocks come and go: then the texts read on every core
// while a workspace loads stay in the threads' heaps, and a model of the LCL and FPC's
// sources is 220 MiB resident instead of 122 (the threshold itself, 4 MiB, costs no
// time measured). Process-wide: a program that keeps a workspace calls it at start.
void KeepHeapsSmall();

class TWorkspace : public TUnitSource {
public:
    explicit TWorkspace(TSettings settings);
    ~TWorkspace() override;
    TWorkspace(const TWorkspace&) = delete;
    TWorkspace& operator=(const TWorkspace&) = delete;

    // Finds the files and reads every workspace unit and what they use, on all cores;
    // progress(done, total) as units are read. Called once; queries before it ends
    // read what they need themselves.
    void Load(const std::function<void(size_t done, size_t total)>& progress = {});
    bool Ready() const { return FReady; }
    // Waits for a Load under way (or announced) to end; at once when none is.
    void WaitReady();
    // Load is about to be called on another thread: from now on, questions that need
    // every unit (references, rename) wait for it.
    void LoadAnnounced() { FLoading = true; }
    const TSettings& Settings() const { return FSettings; }
    // The search paths in force: settings, projects, fpc.cfg.
    const TSearchPaths& Paths() const { return FPaths; }

    // An editor's text for a file, used instead of the file from now on; the file's
    // unit is read again now.
    void SetText(const std::string& path, std::string text);
    // The editor closed the file: its text on disk counts again.
    void DropText(const std::string& path);
    // A file changed, came or went on disk.
    void FileChanged(const std::string& path);

    // The unit read from a file; nullptr when the file is no unit that can be read.
    std::shared_ptr<const TUnit> UnitOf(const std::string& path);
    // The unit a uses clause in from names (TUnitSource).
    std::shared_ptr<const TUnit> UnitNamed(const TUnit& from, std::string_view name) override;
    std::shared_ptr<const void> Remember(const std::string& key,
                                         const std::function<std::shared_ptr<const void>()>& make) override;
    // Everything known of the file's unit, every name of its code included. For an
    // include file, the unit that includes it (or the file alone when no unit does).
    std::shared_ptr<const TAnalysis> AnalysisOf(const std::string& path);
    // The workspace units read so far.
    std::vector<std::shared_ptr<const TUnit>> Units() const;
    // The memory the model holds, roughly.
    size_t MemoryUsed() const;

    // Queries ------------------------------------------------------------------
    // What the name at a place stands for, best first; with its declaration's name
    // range when given.
    std::vector<TSymbolRef> SymbolsAt(const std::string& path, int line, int column, TSpan* name = nullptr);
    // Where a name's declaration is. On a routine's head in an interface or a class,
    // its body; on a body, its head (the two ways of Lazarus' Ctrl+Shift+Up/Down).
    std::vector<TSpan> Definition(const std::string& path, int line, int column);
    // The declaration a name stands for: a routine's head, not its body.
    std::vector<TSpan> Declaration(const std::string& path, int line, int column);
    // The bodies of the routines a name stands for; for an abstract or an interface's
    // method, the bodies of those that override or implement it.
    std::vector<TSpan> Implementation(const std::string& path, int line, int column);
    // Every place across the workspace where a name stands for the same declaration
    // (without case, resolved, never a text match), sorted by file and place.
    std::vector<TReference> References(const std::string& path, int line, int column, bool withDeclaration,
                                       const std::function<bool()>& cancelled = {});
    std::vector<TReference> ReferencesTo(const TSymbolRef& symbol, bool withDeclaration,
                                         const std::function<bool()>& cancelled = {});
    // The places in the file where the name at the place stands for what it does there.
    std::vector<TReference> Highlights(const std::string& path, int line, int column);
    std::optional<TDeclarationInfo> Hover(const std::string& path, int line, int column);
    TDeclarationInfo Describe(const TSymbolRef& symbol);
    // What may be written at a place: after "X." the members of X's type and its
    // ancestors; elsewhere every name in scope and the keywords.
    TCompletions Completion(const std::string& path, int line, int column);
    // The routines a call at a place may call, and which argument the place is in.
    std::optional<TSignatureHelp> SignatureHelp(const std::string& path, int line, int column);
    // The name a rename at a place would change; none when no declaration of the
    // workspace stands there.
    std::optional<TSpan> PrepareRename(const std::string& path, int line, int column);
    // The edits of a rename in every file; ERenameRefused when newName is no
    // identifier, a reserved word, or would stand for another declaration somewhere.
    std::map<std::string, std::vector<TTextEdit>> Rename(const std::string& path, int line, int column,
                                                         const std::string& newName);
    // What the parser found wrong in the file, with the uses the search paths do not
    // have and, as hints, the names the model cannot resolve.
    std::vector<TDiagnostic> Diagnostics(const std::string& path, const TDiagnosticOptions& options = {});
    // The code conditionals leave out, in the file.
    std::vector<TRegion> InactiveRegions(const std::string& path);
    // The same of a text of the file that is not the model's (yet): only the
    // conditionals are read, not the code, so it costs a small part of reading it.
    std::vector<TRegion> InactiveRegionsOfText(const std::string& path, std::string_view text);

private:
    struct TEntry;
    struct TAccess;
    TEntry& EntryOf(const std::string& path);
    std::shared_ptr<const TUnit> Load(TEntry& entry, const std::string& path);
    std::shared_ptr<TAnalysis> Read(const std::string& path, bool steps);
    // The analysis of an editor's text or a recent one; nullptr when there is none.
    std::shared_ptr<const TAnalysis> KnownAnalysis(const std::string& unitPath);
    std::string FileText(const std::string& path, bool* found = nullptr) const;
    std::string IncludingUnit(const std::string& path);
    std::shared_ptr<TUnit> ReadSummary(const std::string& path);
    void LoadAll(const std::function<void(size_t, size_t)>& progress);
    // Reads the units of paths not read yet on every core; read gets those read.
    void ReadAll(const std::vector<std::string>& paths, const std::function<void(size_t, size_t)>& progress,
                 std::vector<std::shared_ptr<const TUnit>>* read);
    TDefines UnitDefines() const;
    // The step at a place of an analysed file, and the file's index in it.
    uint32_t StepAt(const TAnalysis& analysis, const std::string& path, int line, int column) const;
    // The analysis of path and the step at a place of it; Step is None when there is none.
    struct TStepPlace {
        std::shared_ptr<const TAnalysis> Analysis;
        uint32_t Step;
    };
    TStepPlace StepPlace(const std::string& path, int line, int column);
    TSpan SpanOf(const TSymbolRef& symbol) const;
    // A routine head's body, from a whole reading of its unit; none when it has none.
    TSymbolRef BodyOf(const TSymbolRef& head);
    // The methods named name of the workspace's types that derive from base.
    std::vector<TSymbolRef> Overriders(TResolver& resolver, const TSymbolRef& base, std::string_view name);
    std::vector<TReference> ReferencesIn(const std::shared_ptr<const TAnalysis>& analysis,
                                         const TSymbolRef& symbol, bool withDeclaration);

    TSettings FSettings;
    TSearchPaths FPaths;
    std::unique_ptr<TUnitFinder> FFinder;
    std::unique_ptr<TAccess> FAccess;
    std::atomic<bool> FReady {false};
    std::atomic<bool> FLoading {false};
    std::mutex FReadyLock;
    std::condition_variable FReadyWake;
    mutable std::once_flag FFinderMade;
    void MakeFinder();

    mutable std::shared_mutex FLock; // guards the maps below
    std::unordered_map<std::string, std::unique_ptr<TEntry>> FEntries; // by path
    std::unordered_map<std::string, std::string> FTexts;               // editors' texts, by path
    mutable std::mutex FFoundLock;
    mutable std::unordered_map<std::string, std::string> FFound;       // "dir\nname" -> unit path
    // What resolvers remember across questions, dropped whenever a unit changes.
    std::mutex FRememberedLock;
    std::unordered_map<std::string, std::shared_ptr<const void>> FRemembered;
    void Forget();
    mutable std::mutex FCacheLock;
    std::vector<std::pair<std::string, std::shared_ptr<const TAnalysis>>> FCache; // analyses, newest last
};

} // namespace model
