// The questions an editor asks of the workspace: where a name is declared, its
// references, what it is, what may be written at a place, the call a place is in.
#include "model/Workspace.h"
#include "platform/Ansi.h"

#include "index/scan/ParallelScan.h"
#include "index/scan/ScanWords.h"
#include "model/DocComments.h"

#include <algorithm>

namespace model {

using tagindex::scan::TFoldedEqual;

namespace {

// Bytes of 128 and above count as letters, so a word with multi-byte characters is not cut in the
// middle of one. The cast matters: where char is signed such bytes are negative and the comparison
// would fail.
bool IsIdentChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 128;
}

// The symbol that stands for a declaration everywhere: a routine's head, not its body.
TSymbolRef HeadOf(const TSymbolRef& s)
{
    // A body with no head to link to (Counterpart is None) stands for itself, and an empty
    // reference passes through unchanged.
    if (s && (s->Flags & sfBody) && s->Counterpart != None)
        return {s.Unit, s->Counterpart};
    return s;
}

// Whether fuzzy holds the letters of query in order, without case.
bool Holds(std::string_view name, std::string_view query)
{
    size_t at = 0;
    // Each letter of the query uses up the letter it matched, and the search goes on after it. For
    // the name "Count", "ct" matches at 0 and 4 and holds; "tc" finds "t" at 4 and has nothing
    // left for "c"; "cc" fails as there is only one. An empty query holds for every name.
    for (const char q : query) {
        const char lq = platform::LowerChar(q);
        while (at < name.size() && platform::LowerChar(name[at]) != lq)
            ++at;
        if (at == name.size())
            return false;
        ++at;
    }
    return true;
}

// One parameter as a signature shows it, such as "const A: Integer = 0". A value parameter gets no
// word in front, and a missing type or default leaves out its separator too. Describe and
// SignatureHelp both build their text with it, so the two read alike.
std::string ParamText(const TParameter& p)
{
    std::string text;
    switch (p.Mode) {
    case TParamMode::Const: text = "const "; break;
    case TParamMode::Var: text = "var "; break;
    case TParamMode::Out: text = "out "; break;
    case TParamMode::ConstRef: text = "constref "; break;
    case TParamMode::Value: break;
    }
    text += p.Name;
    if (!p.Type.empty())
        text += ": " + p.Type;
    if (!p.Default.empty())
        text += " = " + p.Default;
    return text;
}

} // namespace

// The step of the name at a place, or None when the file is not part of the analysis or no name
// stands there. The place may also be right behind the name, which is where the caret is after
// typing it.
uint32_t TWorkspace::StepAt(const TAnalysis& analysis, const std::string& path, int line, int column) const
{
    const uint32_t file = analysis.FileIndex(path);
    if (file == NoFile)
        return None;
    // The token handed back may stand on another line than the one asked for; such a token says
    // nothing about this place and is refused.
    TTokenPlace t = analysis.TokenAt(file, line, column);
    if (t.Seq == None || t.Line != line)
        return None;
    if (!t.Ident) {
        // On a delimiter just after a name ("Draw;" at the ";" or past the line's end),
        // the name, as the editor's helpers take it.
        const std::vector<TTokenPlace>& tokens = analysis.Tokens[file];
        // The token is looked up again by its Seq because its neighbour in the file's list is
        // needed, and the copy in t does not tell its position.
        const auto it = std::find_if(tokens.begin(), tokens.end(), [&](const TTokenPlace& p) { return p.Seq == t.Seq; });
        if (it == tokens.begin() || it == tokens.end())
            return None;
        const TTokenPlace& before = *(it - 1);
        // The name must touch the delimiter. In "Draw;" the name starts at column 1 with length 4,
        // and 1 + 4 is the column of the ";", so it is taken. In "Draw ;" the ";" is at column 6
        // and the answer is None.
        if (!before.Ident || before.Line != t.Line || before.Column + static_cast<int>(before.Length) != t.Column)
            return None;
        t = before;
    } else if (column > t.Column + static_cast<int>(t.Length)) {
        // Column + Length, the place just behind the last letter, still belongs to the name; only
        // what lies beyond it is refused.
        return None;
    }
    return analysis.StepAt(t.Seq);
}

// The range of a symbol's name in the file that holds it. The symbol must not be empty, as it is
// dereferenced at once. The end column is exclusive: a name of 4 letters at column 7 gives 7 to
// 11.
TSpan TWorkspace::SpanOf(const TSymbolRef& symbol) const
{
    TSymbolRef s = symbol;
    if ((s->Flags & sfImplicit) && s->Owner != None)
        s = {s.Unit, s->Owner}; // Self and Result stand where their routine's name does
    const TSymbol& sym = *s;
    // Taken from s after the step to the owner above, so that for Self or Result the length is
    // that of the routine's name, matching the position used.
    int length = static_cast<int>(s.Name().size());
    // Keeps the range of an operator from being empty when its name has no length.
    if (sym.Kind == TSymbolKind::Operator && sym.Declaration.StartLine == sym.Line)
        length = std::max(length, 1);
    return {s.Unit->FileOf(s.Index), {sym.Line, sym.Column, sym.Line, sym.Column + length}};
}

// Returns the analysis together with the step because a step is only an index into that analysis:
// the caller must hold on to the one to use the other. Without an analysis the step is None, so
// callers need to test the step alone.
TWorkspace::TStepPlace TWorkspace::StepPlace(const std::string& path, int line, int column)
{
    auto analysis = AnalysisOf(path);
    const uint32_t step = analysis ? StepAt(*analysis, path, line, column) : None;
    return {std::move(analysis), step};
}

// All the symbols the name at a place may stand for, in the resolver's order; callers that want a
// single one take the first. When name is given it receives the range of the word under the place,
// even if nothing resolves, and is left untouched when there is no step.
std::vector<TSymbolRef> TWorkspace::SymbolsAt(const std::string& path, int line, int column, TSpan* name)
{
    const auto [analysis, step] = StepPlace(path, line, column);
    if (step == None)
        return {};
    const TStep& st = analysis->Steps[step];
    if (name)
        *name = {path, {st.Line, st.Column, st.Line, st.Column + static_cast<int>(st.Length)}};
    TResolver resolver(*this, analysis);
    return resolver.Resolve(step);
}

std::vector<TSpan> TWorkspace::Definition(const std::string& path, int line, int column)
{
    const auto [analysis, step] = StepPlace(path, line, column);
    if (step == None)
        return {};
    const TStep& st = analysis->Steps[step];
    std::vector<TSpan> out;
    // Several symbols can lead to one place, so a span is added only once. The resolver's order is
    // kept, which sorting would lose.
    const auto add = [&](const TSpan& s) {
        if (std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(s);
    };
    if (st.Flags & stDeclaration) {
        // On a declaration: a head goes to its body, a body to its head, a forward
        // type to its full declaration.
        const TSymbolRef self{analysis->Unit, st.Symbol};
        // Counterpart links both ways, so this one test serves the jump from head to body and the
        // one back.
        if (IsRoutineKind(self->Kind) && self->Counterpart != None) {
            add(SpanOf({analysis->Unit, self->Counterpart}));
            return out;
        }
        if (self->Flags & sfForward) {
            TResolver resolver(*this, analysis);
            TType t;
            t.Kind = TTypeKind::Named;
            t.Symbol = self;
            const TType full = resolver.Underlying(t);
            // If resolving the forward type leads back to the forward declaration itself, there is
            // no fuller one to show and the answer falls through to its own place.
            if (full.Kind == TTypeKind::Named && !SameDeclaration(full.Symbol, self)) {
                add(SpanOf(full.Symbol));
                return out;
            }
        }
        add(SpanOf(self));
        return out;
    }
    TResolver resolver(*this, analysis);
    for (const TSymbolRef& s : resolver.Resolve(step))
        add(SpanOf(s));
    return out;
}

std::vector<TSpan> TWorkspace::Declaration(const std::string& path, int line, int column)
{
    std::vector<TSpan> out;
    for (const TSymbolRef& s : SymbolsAt(path, line, column)) {
        // Going through HeadOf first lets a head and its body, when both are among the symbols,
        // fall together into one span.
        const TSpan span = SpanOf(HeadOf(s));
        if (std::find(out.begin(), out.end(), span) == out.end())
            out.push_back(span);
    }
    return out;
}

std::vector<TSpan> TWorkspace::Implementation(const std::string& path, int line, int column)
{
    std::vector<TSpan> out;
    const auto add = [&](const TSpan& s) {
        if (std::find(out.begin(), out.end(), s) == out.end())
            out.push_back(s);
    };
    const auto analysis = AnalysisOf(path);
    for (const TSymbolRef& s : SymbolsAt(path, line, column)) {
        // Anything but a routine has no separate body, so its own declaration is the answer.
        if (!IsRoutineKind(s->Kind)) {
            add(SpanOf(s));
            continue;
        }
        if (s->Flags & sfBody) {
            add(SpanOf(s));
            continue;
        }
        // The body is in the declaring unit's implementation, which only a whole
        // reading of that unit holds.
        const TSymbolRef body = BodyOf(s);
        if (body) {
            add(SpanOf(body));
            continue;
        }
        // An abstract method, an interface's: the bodies of those that override or
        // implement it.
        if (s->Owner == None || !analysis)
            continue;
        TResolver resolver(*this, analysis);
        // The search runs over the types that descend from the method's owner. Each match is a
        // head, so BodyOf is asked again; those without a body, such as methods that are abstract
        // in turn, drop out.
        for (const TSymbolRef& m : Overriders(resolver, {s.Unit, s->Owner}, s.Name()))
            if (const TSymbolRef b = BodyOf(m))
                add(SpanOf(b));
    }
    return out;
}

// The body that belongs to a routine's head, or an empty reference when none is found. A body
// passed in comes back as it is, not as its head. The result may point into another reading of the
// unit than head does, so its index must be used with its own Unit.
TSymbolRef TWorkspace::BodyOf(const TSymbolRef& head)
{
    if ((head->Flags & sfBody) || head->Counterpart != None)
        return head->Counterpart != None && !(head->Flags & sfBody) ? TSymbolRef{head.Unit, head->Counterpart} : head;
    const auto full = AnalysisOf(head.Unit->Path);
    if (!full)
        return {};
    const TUnit& u = *full->Unit;
    // An index from head.Unit is not carried over to this other reading; the declaration is found
    // again by comparison. The line is tested first since it is a plain number and rules out
    // nearly all symbols before SameDeclaration is called.
    for (uint32_t i = 0; i < u.Symbols.size(); ++i)
        if (u.Symbols[i].Line == head->Line && SameDeclaration({full->Unit, i}, head))
            return u.Symbols[i].Counterpart != None ? TSymbolRef{full->Unit, u.Symbols[i].Counterpart} : TSymbolRef{};
    return {};
}

// The heads of routines called name in the types that descend from base, over all units of the
// workspace. Base's own method is not among them. The name is compared without case, and
// parameters are not compared, so overloads of the name are returned as well.
std::vector<TSymbolRef> TWorkspace::Overriders(TResolver& resolver, const TSymbolRef& base, std::string_view name)
{
    std::vector<TSymbolRef> out;
    const uint32_t hash = NameHash(name);
    // Whether a class or interface is base or derives from it, through its class
    // ancestors or the interfaces it names.
    const auto descends = [&](const TSymbolRef& type) {
        TType t;
        t.Kind = TTypeKind::Named;
        t.Symbol = type;
        // The guard ends the walk after 32 levels, so source in which a class ends up as its own
        // ancestor cannot loop forever.
        for (int guard = 0; t && guard < 32; t = resolver.Ancestor(t), ++guard) {
            if (SameDeclaration(t.Symbol, base))
                return true;
            const std::string_view list = t.Symbol.Unit->Text(t.Symbol->Ancestors);
            // Splits the ancestor list at its commas. For "TBase,IFoo" the first round takes 0 to
            // 5, the second starts at 6 and runs to the end at 10, and from becomes 11, which ends
            // the loop. Each part is resolved as seen from the type that names it, not from base.
            for (size_t from = 0; from < list.size();) {
                size_t to = list.find(',', from);
                if (to == std::string_view::npos)
                    to = list.size();
                const TType named = resolver.Underlying(resolver.TypeFromText(list.substr(from, to - from), t.Symbol));
                if (named.Kind == TTypeKind::Named && SameDeclaration(named.Symbol, base))
                    return true;
                from = to + 1;
            }
        }
        return false;
    };
    // Must come before Units(): until the workspace is ready the list may lack units, and their
    // overriding methods would be missed.
    WaitReady();
    std::vector<std::shared_ptr<const TUnit>> units = Units();
    // The unit of base is added when the workspace's list does not hold it, so that descendants
    // declared beside base are still found.
    if (std::none_of(units.begin(), units.end(), [&](const auto& u) { return u->Path == base.Unit->Path; }))
        units.push_back(base.Unit);
    for (const auto& u : units) {
        // MayName spares a walk through the symbols of units that cannot hold the name. The unit
        // of base is looked at in any case.
        if (u->Path != base.Unit->Path && !u->MayName(hash))
            continue;
        for (uint32_t i = 0; i < u->Symbols.size(); ++i) {
            const TSymbol& m = u->Symbols[i];
            // The order counts here. The hash drops most symbols cheaply, the Owner test must
            // precede the use of Owner as an index, and the names are compared because different
            // names can share a hash.
            if (m.Hash != hash || !IsRoutineKind(m.Kind) || (m.Flags & sfBody) || m.Owner == None ||
                !TFoldedEqual()(u->Name(i), name) || !IsStructKind(u->Symbols[m.Owner].Kind))
                continue;
            const TSymbolRef owner{u, m.Owner};
            if (!SameDeclaration(owner, base) && descends(owner))
                out.push_back({u, i});
        }
    }
    return out;
}

// The references to target among the steps of one analysis, include files too. Target must be a
// head as HeadOf gives it: what is found is mapped to its head before the comparison, so a body
// passed as target would match nothing that has a head. A missing analysis gives an empty list.
std::vector<TReference> TWorkspace::ReferencesIn(const std::shared_ptr<const TAnalysis>& analysis,
                                                 const TSymbolRef& target, bool withDeclaration)
{
    std::vector<TReference> out;
    if (!analysis)
        return out;
    TResolver resolver(*this, analysis);
    const std::string_view name = target.Name();
    const TUnit& unit = *analysis->Unit;
    const bool sameUnit = unit.Path == target.Unit->Path;
    for (uint32_t i = 0; i < analysis->Steps.size(); ++i) {
        const TStep& st = analysis->Steps[i];
        // Length and spelling are compared before anything is resolved, since resolving is the
        // costly part and most steps bear another name.
        if (st.Kind != TStepKind::Name || st.Length != name.size() || !TFoldedEqual()(analysis->NameOf(st), name))
            continue;
        TReference ref;
        const TSourceFile& file = analysis->Source.Files[st.File];
        ref.Where = {file.Path, {st.Line, st.Column, st.Line, st.Column + static_cast<int>(st.Length)}};
        if (!file.BlankedWide) {
            // Column counts from 1, so a name at offset 120 and column 9 has its line start at
            // 112. The bytes from there to the name's end decide Ascii: when all are below 128,
            // byte columns and character columns are the same for this name.
            const size_t lineStart = st.Offset - static_cast<size_t>(st.Column - 1);
            ref.Ascii = std::all_of(file.Text.begin() + static_cast<long>(lineStart),
                                    file.Text.begin() + static_cast<long>(st.Offset + st.Length),
                                    [](char c) { return static_cast<unsigned char>(c) < 128; });
        }
        if (st.Flags & stDeclaration) {
            // A declaration step can only declare target in target's own unit, so elsewhere it is
            // passed over without being resolved.
            if (!withDeclaration || !sameUnit)
                continue;
            const TSymbolRef declared{analysis->Unit, st.Symbol};
            // The forward declaration of a type is a symbol of its own and would fail
            // SameDeclaration. It is counted when it lies in the same scope and unit as the type;
            // that the name is the same was checked above.
            const bool forwardOf = (declared->Flags & sfForward) && declared->Scope == target->Scope &&
                                   declared.Unit->Path == target.Unit->Path && IsTypeKind(target->Kind);
            if (!SameDeclaration(HeadOf(declared), target) && !forwardOf)
                continue;
            ref.Declaration = true;
            out.push_back(std::move(ref));
            continue;
        }
        const std::vector<THit>& hits = resolver.Hits(i);
        // Only the first hit decides. A use of one overload is therefore not reported for the
        // others that the name could also mean.
        if (hits.empty() || !SameDeclaration(HeadOf(hits.front().Symbol), target))
            continue;
        ref.Written = (st.Flags & stWritten) != 0;
        out.push_back(std::move(ref));
    }
    return out;
}

// The references to a symbol across the workspace, sorted by place and without duplicates. It
// works in two stages: choosing the units where the name could stand for the symbol, then reading
// those in parallel with ReferencesIn.
std::vector<TReference> TWorkspace::ReferencesTo(const TSymbolRef& symbol, bool withDeclaration,
                                                 const std::function<bool()>& cancelled)
{
    if (!symbol)
        return {};
    TSymbolRef target = HeadOf(symbol);
    // Self and Result are replaced by their routine, as in SpanOf. This has to happen before the
    // name and hash are taken, since the search goes by the routine's name from here on.
    if ((target->Flags & sfImplicit) && target->Owner != None)
        target = {target.Unit, target->Owner};
    const std::string_view name = target.Name();
    const uint32_t hash = NameHash(name);
    // Where the name may stand for it: a local or implementation-only declaration only
    // in its own unit; a unit-level one where its unit is used; a member anywhere.
    const TSymbol& t = *target;
    const bool own = (t.Flags & sfLocal) || target.Unit->Kind != TUnitKind::Unit ||
                     (!(t.Flags & sfInterface) && t.Kind != TSymbolKind::Unit);
    // A member can be reached through a value whose type comes from a unit that the using unit
    // does not list, so for members the uses clause is no ground to leave a unit out.
    const bool member = t.Owner != None && (t.Kind == TSymbolKind::EnumValue ||
                                            (t.Kind != TSymbolKind::Parameter && !(t.Flags & sfLocal)));
    const std::string_view unitName = target.Unit->UnitName();
    // System and ObjPas are used by every unit without a word.
    const bool implicit = TFoldedEqual()(unitName, "system") || TFoldedEqual()(unitName, "objpas");
    // The declaring unit is put in first and skipped in the loop below, so it is searched once
    // whether or not the name is visible outside it.
    std::vector<std::string> candidates{target.Unit->Path};
    if (!own) {
        WaitReady(); // every unit of the workspace is looked at, not those read so far
        for (const auto& u : Units()) {
            if (u->Path == target.Unit->Path || !u->MayName(hash))
                continue;
            bool uses = member || implicit || t.Kind == TSymbolKind::Unit;
            for (size_t i = 0; !uses && i < u->Uses.size(); ++i)
                uses = TFoldedEqual()(u->Text(u->Uses[i].Name), unitName);
            if (uses)
                candidates.push_back(u->Path);
        }
    }
    // Sized before the threads start: each task writes only the slot of its own index, so no lock
    // is needed and the vector must not grow meanwhile.
    std::vector<std::vector<TReference>> found(candidates.size());
    const unsigned threads = FSettings.Threads ? FSettings.Threads : tagindex::DefaultThreads();
    tagindex::ForEachInParallel(candidates.size(), threads, [&](size_t i) {
        // Called from the worker threads, so the callback must bear calls from several at once.
        // Units not yet begun are then left with empty slots and the result is incomplete, which
        // the return value does not show; the caller has to know that it cancelled.
        if (cancelled && cancelled())
            return;
        // An open or recent unit's analysis is at hand; the others are read for this only.
        std::shared_ptr<const TAnalysis> analysis = KnownAnalysis(candidates[i]);
        if (!analysis)
            analysis = Read(candidates[i], true);
        found[i] = ReferencesIn(analysis, target, withDeclaration);
    });
    std::vector<TReference> out;
    for (auto& f : found)
        for (auto& r : f)
            out.push_back(std::move(r));
    // std::unique removes only neighbours that are equal, so the sort must come first. The same
    // place can be found twice when two units include one file.
    std::sort(out.begin(), out.end(), [](const TReference& a, const TReference& b) {
        if (a.Where.Path != b.Where.Path)
            return a.Where.Path < b.Where.Path;
        if (a.Where.Range.StartLine != b.Where.Range.StartLine)
            return a.Where.Range.StartLine < b.Where.Range.StartLine;
        return a.Where.Range.StartColumn < b.Where.Range.StartColumn;
    });
    out.erase(std::unique(out.begin(), out.end(), [](const TReference& a, const TReference& b) { return a.Where == b.Where; }),
              out.end());
    return out;
}

std::vector<TReference> TWorkspace::References(const std::string& path, int line, int column, bool withDeclaration,
                                               const std::function<bool()>& cancelled)
{
    const std::vector<TSymbolRef> symbols = SymbolsAt(path, line, column);
    if (symbols.empty())
        return {};
    // Of several possible symbols only the first is followed, the same choice that Highlights and
    // Hover make.
    return ReferencesTo(symbols.front(), withDeclaration, cancelled);
}

std::vector<TReference> TWorkspace::Highlights(const std::string& path, int line, int column)
{
    const std::vector<TSymbolRef> symbols = SymbolsAt(path, line, column);
    if (symbols.empty())
        return {};
    TSymbolRef target = HeadOf(symbols.front());
    if ((target->Flags & sfImplicit) && target->Owner != None)
        target = {target.Unit, target->Owner};
    std::vector<TReference> out;
    // The analysis covers the include files of the unit as well, so references in other files than
    // the one shown are filtered out.
    for (TReference& r : ReferencesIn(AnalysisOf(path), target, true))
        if (r.Where.Path == path)
            out.push_back(std::move(r));
    return out;
}

// Gathers what an editor shows of a symbol: its places, a signature on one line, the declaration
// as written and its comment. The symbol is described as given; a caller that wants the head
// instead of the body applies HeadOf first, as Hover does.
TDeclarationInfo TWorkspace::Describe(const TSymbolRef& symbol)
{
    TDeclarationInfo info;
    info.Symbol = symbol;
    const TSymbol& s = *symbol;
    const TUnit& unit = *symbol.Unit;
    const std::string& file = unit.FileOf(symbol.Index);
    info.Name = SpanOf(symbol);
    info.Declaration = {file, s.Declaration};
    info.UnitName = std::string(unit.UnitName());
    if (s.Owner != None)
        info.Container = std::string(unit.Name(s.Owner));
    const std::string_view name = symbol.Name();
    const std::string type(unit.Text(s.Type));
    if (IsRoutineKind(s.Kind) || s.Kind == TSymbolKind::Property) {
        info.Signature = std::string(name) + std::string(unit.Text(s.Generic));
        const std::vector<TParameter> params = ParametersOf(unit, symbol.Index);
        // The second test keeps the brackets when there is parameter text but no parameter was
        // read from it.
        if (!params.empty() || !unit.Text(s.Params).empty()) {
            const bool property = s.Kind == TSymbolKind::Property;
            // An indexed property is shown with the brackets it is used with, as in "Items[Index:
            // Integer]: string".
            info.Signature += property ? "[" : "(";
            for (size_t i = 0; i < params.size(); ++i)
                info.Signature += (i ? "; " : "") + ParamText(params[i]);
            info.Signature += property ? "]" : ")";
        }
        if (!type.empty())
            info.Signature += ": " + type;
    } else if (!type.empty()) {
        // The type goes before the value: a constant with a type shows as "Max: Integer", and only
        // one without a type shows its value, as "Max = 5".
        info.Signature = std::string(name) + ": " + type;
    } else if (!s.Value.Empty()) {
        info.Signature = std::string(name) + " = " + std::string(unit.Text(s.Value));
    } else {
        info.Signature = std::string(name);
    }
    // An implicit symbol is not written anywhere in the source, so its text is made up here, and
    // the function returns before looking for a declaration or comment in the file.
    if (s.Flags & sfImplicit) {
        info.Text = std::string(name) + ": " + type;
        return info;
    }
    const std::string text = FileText(file);
    info.Text = DeclarationText(text, s.Declaration);
    info.Doc = DocComment(text, s.Declaration);
    return info;
}

std::optional<TDeclarationInfo> TWorkspace::Hover(const std::string& path, int line, int column)
{
    const std::vector<TSymbolRef> symbols = SymbolsAt(path, line, column);
    if (symbols.empty())
        return std::nullopt;
    TDeclarationInfo info = Describe(HeadOf(symbols.front()));
    if (info.Doc.empty() && IsRoutineKind(symbols.front()->Kind) && symbols.front()->Counterpart != None) {
        // A routine documented at its body only.
        const TDeclarationInfo body = Describe({symbols.front().Unit, symbols.front()->Counterpart});
        info.Doc = body.Doc;
    }
    return info;
}

TCompletions TWorkspace::Completion(const std::string& path, int line, int column)
{
    TCompletions result;
    const auto analysis = AnalysisOf(path);
    if (!analysis)
        return result;
    const uint32_t file = analysis->FileIndex(path);
    if (file == NoFile)
        return result;
    // The line as the compiler reads it: inactive code and directives are blanks.
    const std::string& text = analysis->Source.Files[file].Text;
    size_t lineStart = 0;
    for (int n = 1; n < line && lineStart != std::string::npos; ++n) {
        lineStart = text.find('\n', lineStart);
        if (lineStart != std::string::npos)
            ++lineStart;
    }
    if (lineStart == std::string::npos)
        return result;
    const size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    const std::string_view lineText = std::string_view(text).substr(lineStart, lineEnd - lineStart);
    // A column behind the line's end is drawn back to the end, and one below 1 to the start, so
    // the indexing below stays within the line.
    size_t cursor = std::min(lineText.size(), static_cast<size_t>(std::max(column - 1, 0)));
    size_t start = cursor;
    while (start > 0 && IsIdentChar(lineText[start - 1]))
        --start;
    const std::string prefix(lineText.substr(start, cursor - start));
    // For "  Foo.Ba" and column 9 the cursor is 8 and start goes back to 6, so the prefix is "Ba"
    // and columns 7 to 9 are replaced. Only the part before the cursor is replaced; letters after
    // it stay.
    result.Replace = {line, static_cast<int>(start) + 1, line, static_cast<int>(cursor) + 1};
    size_t before = start;
    while (before > 0 && (lineText[before - 1] == ' ' || lineText[before - 1] == '\t'))
        --before;
    TResolver resolver(*this, analysis);
    const TUnit& unit = *analysis->Unit;
    // Private members are hidden outside the unit that declares them but offered within it.
    // Protected members are offered everywhere. Names that come from the scope rather than from a
    // type are not filtered.
    const auto visible = [&](const TSymbolRef& s, bool member) {
        if (!member || s.Unit->Path == unit.Path)
            return true;
        return s->Visibility != TVisibility::Private && s->Visibility != TVisibility::StrictPrivate;
    };
    const auto add = [&](const TSymbolRef& s, int distance, bool member) {
        const std::string_view name = s.Name();
        // A body that has a head is left out because the head stands for the routine; otherwise it
        // would be listed twice.
        if (name.empty() || (s->Flags & sfBody && s->Counterpart != None) || !visible(s, member))
            return;
        if (!prefix.empty() && !Holds(name, prefix))
            return;
        TCompletion c;
        c.Label = std::string(name);
        c.Symbol = s;
        c.Distance = distance;
        // Comes after the filters on purpose: Describe can fetch the file's text for each symbol,
        // which would be wasted on names that are not offered.
        c.Detail = Describe(s).Signature;
        result.Items.push_back(std::move(c));
    };
    // Blanks between the "." and the word were skipped above, so "Foo. Ba" counts as a member
    // access too. Two dots are a range, as in "1..N", and get the names in scope instead.
    if (before > 0 && lineText[before - 1] == '.' && !(before > 1 && lineText[before - 2] == '.')) {
        result.AfterDot = true;
        // The step that ends where the "." stands: a name, a call's ")", an index's "]".
        const int dotColumn = static_cast<int>(before - 1) + 1;
        uint32_t found = None;
        for (uint32_t i = 0; i < analysis->Steps.size(); ++i) {
            const TStep& st = analysis->Steps[i];
            if (st.File != file)
                continue;
            int endLine = st.Line, endColumn = st.Column + static_cast<int>(st.Length);
            // The position of a call or index step is that of its opening bracket, so where it
            // ends has to be read from EndLine and EndColumn. In "  Foo.Ba" the name starts at
            // column 3 with length 3 and ends at 6, the column of the ".".
            if (st.Kind == TStepKind::Call || st.Kind == TStepKind::Index) {
                endLine = st.EndLine;
                endColumn = st.EndColumn;
            } else if (st.Kind == TStepKind::Deref) {
                endColumn = st.Column + 1;
            } else if (st.Kind != TStepKind::Name) {
                continue;
            }
            if (endLine == line && endColumn == dotColumn)
                found = i;
        }
        // When no step ends at the ".", the list stays empty with AfterDot set: names from the
        // scope would be wrong after a dot, so there is no falling back to them.
        if (found != None)
            for (const THit& h : resolver.AllMembers(resolver.TypeOfStep(found)))
                add(h.Symbol, 0, true);
        return result;
    }
    // Everything in scope at the place, and the words of the language.
    TTokenPlace t = analysis->TokenAt(file, line, static_cast<int>(start) == 0 ? 0 : static_cast<int>(start));
    // With no token at the place, as in an empty file, the scope at the unit's beginning is used.
    const uint32_t seq = t.Seq == None ? 0 : t.Seq;
    const uint32_t scope = unit.ScopeAt(seq);
    for (const TNameInScope& n : resolver.NamesInScope(scope, seq))
        add(n.Symbol, n.Distance, false);
    for (const std::string_view k : Keywords()) {
        if (!prefix.empty() && !Holds(k, prefix))
            continue;
        TCompletion c;
        c.Label = std::string(k);
        // Keyword items pass the same prefix test but have no Symbol, so whoever reads the items
        // must look at Keyword before following Symbol.
        c.Keyword = true;
        c.Distance = 1000;
        result.Items.push_back(std::move(c));
    }
    return result;
}

std::optional<TSignatureHelp> TWorkspace::SignatureHelp(const std::string& path, int line, int column)
{
    const auto analysis = AnalysisOf(path);
    if (!analysis)
        return std::nullopt;
    const uint32_t file = analysis->FileIndex(path);
    if (file == NoFile)
        return std::nullopt;
    const auto before = [](int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); };
    // The innermost call whose "(" is before the place and whose ")" is not.
    uint32_t call = None;
    for (uint32_t i = 0; i < analysis->Steps.size(); ++i) {
        const TStep& st = analysis->Steps[i];
        if (st.Kind != TStepKind::Call || st.File != file || st.Prev == None)
            continue;
        if (!before(st.Line, st.Column, line, column))
            continue;
        // EndLine 0 marks a call whose ")" is not there yet, the usual state while typing; it
        // holds every place after its "(". In "Foo(A)" the end column is 7, so columns 5 and 6 are
        // inside and 7 is not.
        if (st.EndLine != 0 && !before(line, column, st.EndLine, st.EndColumn))
            continue;
        // Calls around one place are nested, so the one that opens last is the innermost.
        if (call == None || before(analysis->Steps[call].Line, analysis->Steps[call].Column, st.Line, st.Column))
            call = i;
    }
    if (call == None)
        return std::nullopt;
    const TStep& c = analysis->Steps[call];
    TResolver resolver(*this, analysis);
    TSignatureHelp help;
    // Which argument: the commas at the call's own depth before the place.
    const std::string& text = analysis->Source.Files[file].Text;
    // Starts just behind the call's own "(", so its arguments are at depth 0. In "Foo(A, B[1, 2],
    // 'x,y', " the comma in the index is at depth 1 and the one in the string is jumped over,
    // which leaves three and makes ActiveParameter 3, the fourth argument.
    size_t at = c.Offset + 1;
    size_t lineStart = 0;
    for (int n = 1; n < line; ++n)
        lineStart = text.find('\n', lineStart) + 1;
    const size_t to = std::min(text.size(), lineStart + static_cast<size_t>(std::max(column - 1, 0)));
    int depth = 0;
    for (; at < to; ++at) {
        const char ch = text[at];
        if (ch == '\'') {
            // Jumps to the closing quote. A doubled quote inside a string needs no care: it ends
            // one string and at once begins the next. An unclosed string takes the rest up to the
            // place.
            const size_t close = text.find('\'', at + 1);
            at = close == std::string::npos ? to : close;
        } else if (ch == '(' || ch == '[') {
            ++depth;
        } else if (ch == ')' || ch == ']') {
            --depth;
        } else if (ch == ',' && depth == 0) {
            ++help.ActiveParameter;
        }
    }
    // The hits of the step the call is applied to are the overloads of its name. Hits that are
    // neither routines nor properties have no parameter list to show and are skipped.
    for (const THit& h : resolver.Hits(c.Prev)) {
        const TSymbolRef& s = h.Symbol;
        if (!IsRoutineKind(s->Kind) && s->Kind != TSymbolKind::Property)
            continue;
        TSignature sig;
        sig.Symbol = s;
        const TUnit& u = *s.Unit;
        sig.Label = std::string(s.Name()) + "(";
        const std::vector<TParameter> params = ParametersOf(u, s.Index);
        for (size_t i = 0; i < params.size(); ++i) {
            if (i)
                sig.Label += "; ";
            const int begin = static_cast<int>(sig.Label.size());
            sig.Label += ParamText(params[i]);
            // Each parameter is kept as a half-open range in the label, so that the editor can
            // mark it. In "Draw(const A: T; B: T)" they are 5 to 15 and 17 to 21, with the
            // separator in neither.
            sig.Parameters.emplace_back(begin, static_cast<int>(sig.Label.size()));
        }
        sig.Label += ")";
        if (!s->Type.Empty())
            sig.Label += ": " + std::string(u.Text(s->Type));
        sig.Doc = Describe(s).Doc;
        help.Signatures.push_back(std::move(sig));
    }
    if (help.Signatures.empty())
        return std::nullopt;
    // The best that has room for the argument the place is in.
    for (size_t i = 0; i < help.Signatures.size(); ++i)
        if (static_cast<int>(help.Signatures[i].Parameters.size()) > help.ActiveParameter) {
            // With overloads of one and three parameters and the place in the second argument,
            // ActiveParameter is 1: the first has no room (1 > 1 fails) and the second is chosen.
            // If none has room, ActiveSignature keeps its initial value.
            help.ActiveSignature = static_cast<int>(i);
            break;
        }
    return help;
}

} // namespace model
