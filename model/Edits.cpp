// Renames, and what is wrong in a file: the parser's findings, the units the search
// paths lack, the names the model cannot resolve, the inactive code.
#include "model/Workspace.h"

#include "index/scan/Lexer.h"
#include "index/scan/ScanWords.h"

#include <algorithm>

namespace model {

using tagindex::scan::TFoldedEqual;

namespace {

// ASCII letters, digits and "_" only, with no digit first; an empty text is refused before s[0] is
// read.
bool IsIdentifier(std::string_view s)
{
    if (s.empty())
        return false;
    const auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!start(s[0]))
        return false;
    return std::all_of(s.begin(), s.end(), [&](char c) { return start(c) || (c >= '0' && c <= '9'); });
}

// Wraps the text in an identifier token because the scanner's test takes tokens; this keeps the
// answer the same as the one the parser works with.
bool IsReservedWord(std::string_view s)
{
    tagindex::TToken t;
    t.Type = tagindex::TTokenType::Ident;
    t.Text = s;
    return tagindex::scan::IsReserved(t);
}

} // namespace

// Tells whether a rename can start here and gives the span of the name under the cursor. Units are
// refused, as Rename refuses them, and so is a symbol declared outside the workspace, unless it is
// declared in the very file asked about.
std::optional<TSpan> TWorkspace::PrepareRename(const std::string& path, int line, int column)
{
    TSpan name;
    const std::vector<TSymbolRef> symbols = SymbolsAt(path, line, column, &name);
    if (symbols.empty())
        return std::nullopt;
    const TSymbolRef& s = symbols.front();
    // FFinder is used just below, so this call has to come first; Rename keeps the same order.
    MakeFinder();
    if (s->Kind == TSymbolKind::Unit || (!FFinder->InWorkspace(s.Unit->Path) && s.Unit->Path != path))
        return std::nullopt;
    return name;
}

// Collects the edits for a rename without applying them. Each refusal is thrown before the first
// edit is built, so the caller gets the whole set or none. The edits are grouped by file path.
std::map<std::string, std::vector<TTextEdit>> TWorkspace::Rename(const std::string& path, int line, int column,
                                                                 const std::string& newName)
{
    if (!IsIdentifier(newName))
        throw ERenameRefused("'" + newName + "' is no identifier");
    if (IsReservedWord(newName))
        throw ERenameRefused("'" + newName + "' is a reserved word");
    const std::vector<TSymbolRef> symbols = SymbolsAt(path, line, column);
    if (symbols.empty())
        throw ERenameRefused("no declaration stands here");
    TSymbolRef target = symbols.front();
    // A routine's body and its declaration are two symbols; the work goes on with the counterpart
    // of the body, so a rename started at either end has the same target.
    if ((target->Flags & sfBody) && target->Counterpart != None)
        target = {target.Unit, target->Counterpart};
    if (target->Flags & sfImplicit)
        throw ERenameRefused("'" + std::string(target.Name()) + "' is no name of this unit's own");
    if (target->Kind == TSymbolKind::Unit)
        throw ERenameRefused("a unit is renamed with its file");
    MakeFinder();
    if (!FFinder->InWorkspace(target.Unit->Path) && target.Unit->Path != path)
        throw ERenameRefused("'" + std::string(target.Name()) + "' is declared in " +
                             std::string(target.Unit->UnitName()) + ", outside the workspace");
    const std::vector<TReference> refs = ReferencesTo(target, true);
    // Changing "count" to "Count" changes no lookup, as names compare without case; every
    // reference would just find itself, so the clash check is left out.
    const bool caseOnly = TFoldedEqual()(newName, target.Name());
    if (!caseOnly) {
        // Where the new name already stands for something, the renamed name would
        // stand for that, or hide it: each reference is resolved again as newName.
        std::map<std::string, std::vector<const TReference*>> byFile;
        // The pointers lead into refs, which is const and outlives this map. Grouping by file lets
        // one analysis and one resolver serve all the references in it.
        for (const TReference& r : refs)
            byFile[r.Where.Path].push_back(&r);
        for (const auto& [file, list] : byFile) {
            const auto analysis = AnalysisOf(file);
            if (!analysis)
                continue;
            TResolver resolver(*this, analysis);
            const uint32_t fileIndex = analysis->FileIndex(file);
            for (const TReference* r : list) {
                const TTokenPlace t = analysis->TokenAt(fileIndex, r->Where.Range.StartLine, r->Where.Range.StartColumn);
                // A reference is mapped from its position to a token and then to a step; where
                // either is None there is nothing to resolve again.
                const uint32_t step = t.Seq == None ? None : analysis->StepAt(t.Seq);
                if (step == None)
                    continue;
                const TStep& st = analysis->Steps[step];
                std::vector<THit> clash;
                if (st.Flags & stDeclaration) {
                    // The declaration's own scope, and for a member its type's ancestors.
                    const TSymbolRef declared{analysis->Unit, st.Symbol};
                    // Walks the chain of symbols with the new name in the same scope. The symbol
                    // itself and its counterpart are left out, being the thing that is renamed.
                    for (uint32_t i = analysis->Unit->Lookup(declared->Scope, newName); i != None;
                         i = analysis->Unit->Symbols[i].Next)
                        if (i != st.Symbol && i != declared->Counterpart) {
                            THit h;
                            h.Symbol = {analysis->Unit, i};
                            clash.push_back(h);
                        }
                    // Reached only when the scope itself has no clash: a member's new name could
                    // still hide, or be taken for, one that its type gets from an ancestor.
                    if (clash.empty() && declared->Owner != None && IsStructKind(analysis->Unit->Symbols[declared->Owner].Kind)) {
                        TType owner;
                        owner.Kind = TTypeKind::Named;
                        owner.Symbol = {analysis->Unit, declared->Owner};
                        clash = resolver.MembersNamed(owner, newName);
                    }
                } else {
                    // Resolves the use as if newName were written there, so a nearer local or a
                    // member opened by "with" is found as well.
                    clash = resolver.HitsAs(step, newName);
                }
                for (const THit& h : clash) {
                    // A hit on the target itself is no clash. The first other hit ends the rename,
                    // and the message names both the symbol and the place.
                    if (SameDeclaration(h.Symbol, target))
                        continue;
                    throw ERenameRefused("'" + newName + "' would stand for " + KindName(h.Symbol->Kind) + " '" +
                                         std::string(h.Symbol.Name()) + "' of " +
                                         std::string(h.Symbol.Unit->UnitName()) + " at " + file + ":" +
                                         std::to_string(r->Where.Range.StartLine));
                }
            }
        }
    }
    std::map<std::string, std::vector<TTextEdit>> edits;
    for (const TReference& r : refs)
        edits[r.Where.Path].push_back({r.Where.Range, newName});
    return edits;
}

// Gathers what is wrong in one file, in passes: parser findings, source problems, missing units,
// unresolved names, inactive code. A unit's analysis can cover several files, so each pass keeps
// to the index of the one asked about. An unknown file gives an empty list.
std::vector<TDiagnostic> TWorkspace::Diagnostics(const std::string& path, const TDiagnosticOptions& options)
{
    std::vector<TDiagnostic> out;
    const auto analysis = AnalysisOf(path);
    if (!analysis)
        return out;
    const uint32_t file = analysis->FileIndex(path);
    if (file == NoFile)
        return out;
    const TUnit& unit = *analysis->Unit;
    for (const TDiagnostic& d : unit.Diagnostics)
        if (d.File == file)
            out.push_back(d);
    for (const TSourceProblem& p : analysis->Source.Problems) {
        if (p.File != file)
            continue;
        TDiagnostic d;
        d.File = file;
        d.Where = p.Where;
        // The kind of problem is read from the start of its message, so rewording a message that
        // begins with "include" changes its severity and code here.
        const bool include = p.Message.rfind("include", 0) == 0;
        d.Severity = include ? TSeverity::Warning : TSeverity::Error;
        d.Code = include ? "include-not-found" : "conditional";
        d.Message = p.Message;
        out.push_back(std::move(d));
    }
    // Computed over the uses of the whole unit, even when MissingUnits is off or the use stands in
    // another file, because the pass for unresolved names depends on it.
    bool allFound = true;
    for (const TUse& use : unit.Uses) {
        if (UnitNamed(unit, unit.Text(use.Name)))
            continue;
        allFound = false;
        if (!options.MissingUnits || use.File != file)
            continue;
        TDiagnostic d;
        d.File = file;
        d.Where = {use.Line, use.Column, use.Line, use.EndColumn};
        d.Severity = TSeverity::Error;
        d.Code = "unit-not-found";
        d.Message = "unit '" + std::string(unit.Text(use.Name)) + "' is not found in the search paths";
        out.push_back(std::move(d));
    }
    if (options.Unresolved) {
        TResolver resolver(*this, analysis);
        for (uint32_t i = 0; i < analysis->Steps.size(); ++i) {
            const TStep& st = analysis->Steps[i];
            // Declarations are not lookups, and names in a uses clause were dealt with in the pass
            // above.
            if (st.Kind != TStepKind::Name || st.File != file || (st.Flags & (stDeclaration | stUses)))
                continue;
            const std::string_view name = analysis->NameOf(st);
            if (!resolver.Hits(i).empty() || IsBuiltIn(name))
                continue;
            std::string message;
            if (st.Prev == None) {
                // Names a missing unit might declare are no fault of the code.
                if (!allFound)
                    continue;
                message = "'" + std::string(name) + "' is not declared";
            } else {
                // After a ".", only where what stands before it is known.
                const TType before = resolver.Underlying(resolver.TypeOfStep(st.Prev));
                if (before.Kind != TTypeKind::Named && before.Kind != TTypeKind::UnitRef)
                    continue;
                // Of named types, only structured ones and enumerations are reported on; for other
                // kinds a name that is not found proves nothing.
                if (before.Kind == TTypeKind::Named && !IsStructKind(before.Symbol->Kind) &&
                    before.Symbol->Kind != TSymbolKind::Enum)
                    continue;
                message = "'" + std::string(name) + "' is no member of '" + std::string(before.Symbol.Name()) + "'";
            }
            TDiagnostic d;
            d.File = file;
            // The end column lies just past the name: column 5 and length 3 give 8.
            d.Where = {st.Line, st.Column, st.Line, st.Column + static_cast<int>(st.Length)};
            d.Severity = TSeverity::Hint;
            d.Code = "unresolved";
            d.Message = std::move(message);
            out.push_back(std::move(d));
        }
    }
    if (options.Inactive) {
        for (const TRegion& r : analysis->Source.Files[file].Inactive) {
            TDiagnostic d;
            d.File = file;
            d.Where = r;
            d.Severity = TSeverity::Hint;
            d.Code = "inactive";
            d.Message = "inactive code: its conditional does not hold";
            out.push_back(std::move(d));
        }
    }
    // Stable, so findings at the same position stay in the order of the passes above.
    std::stable_sort(out.begin(), out.end(), [](const TDiagnostic& a, const TDiagnostic& b) {
        return a.Where.StartLine != b.Where.StartLine ? a.Where.StartLine < b.Where.StartLine
                                                      : a.Where.StartColumn < b.Where.StartColumn;
    });
    return out;
}

// The same regions that Diagnostics reports as hints, but without a message and whatever the
// options are; empty when the file is not known.
std::vector<TRegion> TWorkspace::InactiveRegions(const std::string& path)
{
    const auto analysis = AnalysisOf(path);
    if (!analysis)
        return {};
    const uint32_t file = analysis->FileIndex(path);
    return file == NoFile ? std::vector<TRegion>() : analysis->Source.Files[file].Inactive;
}

} // namespace model
