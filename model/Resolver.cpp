// Names looked up from a scope out, and the steps of an expression resolved one after
// another. Types, members and ancestors are in ResolverTypes.cpp.
#include "model/Resolver.h"
#include "platform/Ansi.h"

#include "index/scan/ScanWords.h"

#include <algorithm>

namespace model {

using tagindex::scan::TFoldedEqual;

bool SameDeclaration(const TSymbolRef& a, const TSymbolRef& b)
{
    // An empty reference is equal to nothing, not even to another empty one, and the dereferences
    // below rely on both being set.
    if (!a || !b)
        return false;
    // Within one reading an index names exactly one symbol, so comparing indexes settles it.
    // Across two readings an index may have shifted, which is why the rest goes by what the text
    // says.
    if (a.Unit == b.Unit)
        return a.Index == b.Index;
    const TSymbol& x = *a;
    const TSymbol& y = *b;
    return x.Line == y.Line && x.Column == y.Column && x.Kind == y.Kind && a.Unit->FileOf(a.Index) == b.Unit->FileOf(b.Index) &&
           TFoldedEqual()(a.Name(), b.Name());
}

// The source is kept by reference and has to outlive the resolver. The analysis must not be null,
// since the methods read through it without asking.
TResolver::TResolver(TUnitSource& units, std::shared_ptr<const TAnalysis> analysis)
    : FUnits(units), FAnalysis(std::move(analysis))
{
}

// Two caches are asked in turn: this resolver's own map, by the using unit's address, then the
// source's Remember, by path and lowered name. Only when both have nothing does UnitNamed search.
std::shared_ptr<const TUnit> TResolver::UnitFor(const TUnit& from, std::string_view name) const
{
    // A name is looked up in every used unit in turn: which unit a uses clause names is
    // found once, for this resolver and (as long as no unit changes) for the next ones.
    std::string lowered;
    for (const char c : name)
        lowered += platform::LowerChar(c);
    auto& known = FUnitFound[&from];
    // A name that led to no unit is kept as a null pointer, so finding the entry is what counts,
    // not whether its value is set. Otherwise each unknown unit would be searched for again.
    if (const auto it = known.find(lowered); it != known.end())
        return it->second;
    using TFound = std::shared_ptr<const TUnit>;
    // The unit pointer is wrapped in another shared_ptr, so what is remembered is non-null even
    // when no unit was found. The cast back must name exactly the type stored here, because the
    // void pointer carries no type to check against. The line breaks keep the parts of the key
    // apart.
    const auto found = std::static_pointer_cast<const TFound>(FUnits.Remember("unit\n" + from.Path + "\n" + lowered, [&] {
        return std::shared_ptr<const void>(std::make_shared<const TFound>(FUnits.UnitNamed(from, name)));
    }));
    known.emplace(std::move(lowered), *found);
    return *found;
}

// Follows the chain of symbols linked by Next from first, turning each into a hit that carries the
// receiver if there is one.
std::vector<THit> TResolver::Collect(const std::shared_ptr<const TUnit>& unit, uint32_t first, const TType* receiver,
                                     bool preferTypes) const
{
    std::vector<THit> hits;
    for (uint32_t i = first; i != None; i = unit->Symbols[i].Next) {
        uint32_t index = i;
        const TSymbol& s = unit->Symbols[i];
        // A body stands for its head, the declaration everyone else sees.
        if ((s.Flags & sfBody) && s.Counterpart != None)
            index = s.Counterpart;
        // Head and body can both be on the chain. With a head at index 12 and a body at 40 whose
        // Counterpart is 12, both come out as 12, and the second is dropped here.
        const bool seen = std::any_of(hits.begin(), hits.end(), [&](const THit& h) { return h.Symbol.Index == index; });
        if (seen)
            continue;
        THit hit;
        hit.Symbol = {unit, index};
        if (receiver)
            hit.Receiver = *receiver;
        hits.push_back(std::move(hit));
    }
    // Other kinds are dropped only when at least one type was found. A name wanted as a type that
    // has none still gives what there is, rather than nothing.
    if (preferTypes && std::any_of(hits.begin(), hits.end(), [](const THit& h) { return IsTypeKind(h.Symbol->Kind); }))
        hits.erase(std::remove_if(hits.begin(), hits.end(), [](const THit& h) { return !IsTypeKind(h.Symbol->Kind); }),
                   hits.end());
    // A type's full declaration before its forward one.
    std::stable_sort(hits.begin(), hits.end(), [](const THit& a, const THit& b) {
        return !(a.Symbol->Flags & sfForward) && (b.Symbol->Flags & sfForward);
    });
    return hits;
}

namespace {

// Whether hits are routines that say more of their name may be found further out.
bool Overloaded(const std::vector<THit>& hits)
{
    return !hits.empty() && std::all_of(hits.begin(), hits.end(), [](const THit& h) {
        return IsRoutineKind(h.Symbol->Kind);
    }) && std::any_of(hits.begin(), hits.end(), [](const THit& h) { return (h.Symbol->Flags & sfOverload) != 0; });
}

// Adds what more is found to hits; true when the search ends here.
bool Gather(std::vector<THit>& hits, std::vector<THit> more)
{
    if (more.empty())
        return false;
    if (hits.empty()) {
        hits = std::move(more);
        return !Overloaded(hits);
    }
    for (THit& h : more)
        if (IsRoutineKind(h.Symbol->Kind) &&
            std::none_of(hits.begin(), hits.end(), [&](const THit& x) { return SameDeclaration(x.Symbol, h.Symbol); }))
            hits.push_back(std::move(h));
    return false;
}

} // namespace

// Walks from the context's scope through its parents, handing what each level finds to Gather, and
// turns to the units only if no level ended the search. The order of hits is therefore from near
// to far, and Rank keeps it between equal scores.
std::vector<THit> TResolver::Lookup(const TContext& context, std::string_view name, bool preferTypes, int depth)
{
    if (depth > 24 || !context.Unit)
        return {};
    const std::shared_ptr<const TUnit>& unit = context.Unit;
    const uint32_t hash = NameHash(name);
    std::vector<THit> hits;
    for (uint32_t s = context.Scope; s != None; s = unit->Scopes[s].Parent) {
        const TScope& scope = unit->Scopes[s];
        switch (scope.Kind) {
        case TScopeKind::With:
            // The owner of a with scope is a step, not a symbol, and steps belong to the analysed
            // unit alone. In a context of another unit the number would point at an unrelated
            // step. The depth limit stops a with expression whose own names lead back here.
            if (unit == FAnalysis->Unit && scope.Owner != None && FDepth < 64) {
                ++FDepth;
                const TType type = TypeOfStep(scope.Owner);
                --FDepth;
                if (Gather(hits, MembersNamed(type, name)))
                    return hits;
            }
            break;
        case TScopeKind::Members: {
            const uint32_t first = unit->Lookup(s, name, hash);
            // For this one type, ordinary members and ancestors are passed over and only a generic
            // parameter is accepted, together with the receiver that holds its arguments. The walk
            // then goes on to the enclosing scopes.
            if (context.GenericOnlyOf == scope.Owner) {
                if (first != None && unit->Symbols[first].Kind == TSymbolKind::GenericParam &&
                    Gather(hits, Collect(unit, first, context.Receiver, preferTypes)))
                    return hits;
                break;
            }
            if (first != None && Gather(hits, Collect(unit, first, nullptr, preferTypes)))
                return hits;
            if (scope.Owner != None) {
                TType self;
                self.Kind = TTypeKind::Named;
                self.Symbol = {unit, scope.Owner};
                // The limit ends the walk when faulty text makes a class its own ancestor,
                // directly or through others.
                int guard = 0;
                for (TType a = Ancestor(self); a && guard < 32; a = Ancestor(a), ++guard)
                    if (Gather(hits, OwnMembers(a, name, preferTypes)))
                        return hits;
            }
            break;
        }
        case TScopeKind::Routine: {
            const uint32_t first = unit->Lookup(s, name, hash);
            if (first != None && Gather(hits, Collect(unit, first, nullptr, preferTypes)))
                return hits;
            if (scope.Owner == None)
                break;
            const TSymbol& routine = unit->Symbols[scope.Owner];
            // A body may leave out the parameter list its head has written. Its own scope then
            // lacks the parameters, so they are looked up in the head's scope.
            if ((routine.Flags & sfNoParams) && routine.Counterpart != None) {
                const uint32_t head = unit->Symbols[routine.Counterpart].Members;
                const uint32_t param = unit->Lookup(head, name, hash);
                if (param != None && Gather(hits, Collect(unit, param, nullptr, preferTypes)))
                    return hits;
            }
            // This comes after the routine's own names and parameters, so a local hides a field of
            // the same name.
            if ((routine.Flags & sfBody) && routine.Owner != None && IsStructKind(unit->Symbols[routine.Owner].Kind)) {
                // A method's body sees its class's members, its ancestors' and its helpers'.
                TType self;
                self.Kind = TTypeKind::Named;
                self.Symbol = {unit, routine.Owner};
                if (Gather(hits, MembersNamed(self, name)))
                    return hits;
            }
            break;
        }
        case TScopeKind::Handler:
        case TScopeKind::Implementation:
        case TScopeKind::Interface: {
            const uint32_t first = unit->Lookup(s, name, hash);
            if (first != None && Gather(hits, Collect(unit, first, nullptr, preferTypes)))
                return hits;
            break;
        }
        }
    }
    // The result of Gather does not matter here, since nothing lies further out than the units.
    Gather(hits, LookupInUnits(context, name, preferTypes));
    return hits;
}

// Goes through the uses clauses from the last unit to the first, then the unit's own name, then
// the implicit units. A unit's name counts as a hit only while hits is empty, so overloads already
// gathered are not mixed with a unit symbol.
std::vector<THit> TResolver::LookupInUnits(const TContext& context, std::string_view name, bool preferTypes)
{
    const std::shared_ptr<const TUnit>& unit = context.Unit;
    const uint32_t hash = NameHash(name);
    std::vector<THit> hits;
    const auto unitHit = [&](const std::shared_ptr<const TUnit>& u) {
        if (u && u->UnitSymbol != None) {
            THit h;
            h.Symbol = {u, u->UnitSymbol};
            hits.push_back(std::move(h));
        }
        return hits;
    };
    // The test comes before the decrement, so index 0 is still visited and an empty list is
    // skipped without the unsigned counter wrapping.
    for (size_t i = unit->Uses.size(); i-- > 0;) {
        const TUse& use = unit->Uses[i];
        if (use.Implementation && !context.InImplementation)
            continue;
        const std::string_view useName = unit->Text(use.Name);
        const std::shared_ptr<const TUnit> used = UnitFor(*unit, useName);
        if (!used)
            continue;
        const uint32_t first = used->Lookup(used->InterfaceScope, name, hash);
        if (first != None && Gather(hits, Collect(used, first, nullptr, preferTypes)))
            return hits;
        // The interface was searched just above, so a declaration in it that has the unit's own
        // name wins over the unit.
        if (hits.empty() && TFoldedEqual()(useName, name))
            return unitHit(used);
    }
    if (hits.empty() && TFoldedEqual()(unit->UnitName(), name)) {
        THit h;
        h.Symbol = {unit, unit->UnitSymbol};
        return {h};
    }
    // What every unit uses without saying so: ObjPas in the modes that load it, and System.
    const bool objpas = unit->Mode == "objfpc" || unit->Mode == "delphi" || unit->Mode == "delphiunicode";
    for (const char* implicit : {"objpas", "system"}) {
        if (std::string_view(implicit) == "objpas" && !objpas)
            continue;
        const std::shared_ptr<const TUnit> u = UnitFor(*unit, implicit);
        // Keeps the implicit units from using themselves while they are the ones being read. Paths
        // are compared because the same file may be held in two readings.
        if (!u || u->Path == unit->Path)
            continue;
        const uint32_t first = u->Lookup(u->InterfaceScope, name, hash);
        if (first != None && Gather(hits, Collect(u, first, nullptr, preferTypes)))
            return hits;
        if (hits.empty() && TFoldedEqual()(implicit, name))
            return unitHit(u);
    }
    return hits;
}

// Nested routines give the innermost one, and a scope outside routines gives None. The scope must
// be one of the analysed unit.
uint32_t TResolver::RoutineOf(uint32_t scope) const
{
    const TUnit& unit = *FAnalysis->Unit;
    for (uint32_t s = scope; s != None; s = unit.Scopes[s].Parent)
        if (unit.Scopes[s].Kind == TScopeKind::Routine && unit.Scopes[s].Owner != None &&
            IsRoutineKind(unit.Symbols[unit.Scopes[s].Owner].Kind))
            return unit.Scopes[s].Owner;
    return None;
}

// Each step is worked out once and kept. std::unordered_map does not move its values when it
// grows, so the returned reference survives the entries that later steps add.
const std::vector<THit>& TResolver::Hits(uint32_t step)
{
    if (const auto it = FHits.find(step); it != FHits.end())
        return it->second;
    FHits[step]; // a chain that comes back to this step finds nothing, not itself
    if (++FDepth > 64) {
        --FDepth;
        return FHits[step];
    }
    const TStep& st = FAnalysis->Steps[step];
    std::vector<THit> hits = Find(step, st.Kind == TStepKind::Name ? FAnalysis->NameOf(st) : std::string_view());
    Rank(hits, step);
    --FDepth;
    std::vector<THit>& kept = FHits[step];
    kept = std::move(hits);
    return kept;
}

// Goes round the cache in both directions, because an answer for another name must not be kept as
// the step's own. The steps before it are still resolved under their real names.
std::vector<THit> TResolver::HitsAs(uint32_t step, std::string_view name)
{
    std::vector<THit> hits = Find(step, name);
    Rank(hits, step);
    return hits;
}

// Chooses the search by the kind of step: inherited, a declaration's own name, a unit in a uses
// clause, the first name of a chain, or a name after another step. The hits come back unranked,
// and both callers pass them to Rank.
std::vector<THit> TResolver::Find(uint32_t step, std::string_view name)
{
    std::vector<THit> hits;
    const TStep& st = FAnalysis->Steps[step];
    const std::shared_ptr<const TUnit>& unit = FAnalysis->Unit;
    const bool inImplementation = unit->ImplementationScope != None && st.Seq >= unit->ImplementationSeq;
    // Starts at the ancestor of the method's class, so the class's own version is not found. An
    // empty name stands for a bare inherited: inside TFoo.Draw it looks for Draw. Outside a method
    // there is nothing to inherit and the list is empty.
    const auto ancestorMethod = [&](std::string_view method) {
        const uint32_t routine = RoutineOf(st.Scope);
        if (routine == None || unit->Symbols[routine].Owner == None)
            return std::vector<THit>();
        TType self;
        self.Kind = TTypeKind::Named;
        self.Symbol = {unit, unit->Symbols[routine].Owner};
        return MembersNamed(Ancestor(self), method.empty() ? unit->Name(routine) : method);
    };
    if (st.Kind == TStepKind::Inherited)
        return ancestorMethod({});
    if (st.Kind != TStepKind::Name)
        return hits;
    if (st.Flags & stDeclaration) {
        THit h;
        h.Symbol = Ref(st.Symbol);
        hits.push_back(std::move(h));
    } else if (st.Flags & stUses) {
        std::string dotted;
        // Blanks and line breaks may stand around the dots of a unit name, so "System . SysUtils"
        // becomes "System.SysUtils". The cast to unsigned keeps bytes above 127, which would be
        // negative in a signed char and be dropped.
        for (const char c : name)
            if (static_cast<unsigned char>(c) > ' ')
                dotted += c;
        if (const auto used = UnitFor(*unit, dotted); used && used->UnitSymbol != None) {
            THit h;
            h.Symbol = {used, used->UnitSymbol};
            hits.push_back(std::move(h));
        }
    } else if (st.Prev == None) {
        if (st.Flags & stInherited)
            hits = ancestorMethod(name);
        else
            hits = Lookup({unit, st.Scope, inImplementation, nullptr, None}, name, (st.Flags & stType) != 0);
    } else {
        const TStep& prev = FAnalysis->Steps[st.Prev];
        if (prev.Kind == TStepKind::Name) {
            const std::vector<THit> before = Hits(st.Prev);
            if (!before.empty() && before[0].Symbol->Kind == TSymbolKind::Unit) {
                // "SysUtils.Format": the unit's interface; a unit's own names all.
                const std::shared_ptr<const TUnit>& u = before[0].Symbol.Unit;
                // If the named unit is the analysed file, its implementation is searched as well.
                // That scope number belongs to unit, which may be a different reading than u, so
                // each scope is looked up in the unit it came from.
                for (const uint32_t scope : {u->InterfaceScope, u->Path == unit->Path ? unit->ImplementationScope : None}) {
                    const std::shared_ptr<const TUnit>& in = scope == u->InterfaceScope ? u : unit;
                    const uint32_t first = in->Lookup(scope, name);
                    if (first != None && Gather(hits, Collect(in, first, nullptr, (st.Flags & stType) != 0)))
                        break;
                }
            }
        }
        // Reached when what stands before is no unit, or is a unit in which the name was not
        // found.
        if (hits.empty())
            hits = MembersNamed(TypeOfStep(st.Prev), name);
    }
    return hits;
}

std::vector<TSymbolRef> TResolver::Resolve(uint32_t step)
{
    std::vector<TSymbolRef> out;
    for (const THit& h : Hits(step))
        out.push_back(h.Symbol);
    return out;
}

// Only reorders the hits and drops none, so a call that fits no overload still has candidates to
// show.
void TResolver::Rank(std::vector<THit>& hits, uint32_t step)
{
    if (hits.size() < 2)
        return;
    const TStep& st = FAnalysis->Steps[step];
    // Neither an address taken nor a declaration passes arguments, so there is nothing to judge by
    // and the order found stands.
    if (st.Flags & (stAddress | stDeclaration))
        return;
    uint32_t call = None;
    if (st.Next != None && FAnalysis->Steps[st.Next].Kind == TStepKind::Call && FAnalysis->Steps[st.Next].Prev == step)
        call = st.Next;
    // A routine named without parentheses counts as a call with no arguments, which favours an
    // overload that needs none.
    const unsigned argc = call == None ? 0 : FAnalysis->Steps[call].ArgCount;
    std::vector<int> scores(hits.size(), 0);
    for (size_t i = 0; i < hits.size(); ++i) {
        const TSymbolRef& s = hits[i].Symbol;
        if (!IsRoutineKind(s->Kind)) {
            scores[i] = 1000;
            continue;
        }
        const std::vector<TParameter> params = ParametersOf(*s.Unit, s.Index);
        unsigned required = 0;
        for (const TParameter& p : params)
            required += p.Default.empty();
        // With three parameters, the last having a default, required is 2. Two or three arguments
        // score 100, one scores -10 and five score -20, so the nearest miss comes first among
        // those that do not fit.
        int score = argc >= required && argc <= params.size()
                        ? 100
                        : -10 * static_cast<int>(argc < required ? required - argc : argc - params.size());
        // Argument types are weighed only where the count fits, so misses are told apart by their
        // count alone.
        if (call != None && score > 0) {
            const TStep& c = FAnalysis->Steps[call];
            for (unsigned a = 0; a < argc && a < params.size(); ++a) {
                const uint32_t arg = FAnalysis->Args[c.Args + a];
                if (arg == None)
                    continue;
                // The parameter's type is read where the routine is declared, as its names may
                // mean something else at the call. The receiver fills in a generic's arguments.
                score += Fit(TypeOfStep(arg), TypeFromText(params[a].Type, s, &hits[i].Receiver));
            }
        }
        scores[i] = score;
    }
    // Positions are sorted instead of the hits, because scores are tied to the original positions.
    // Equal scores keep the order found, nearer scopes first.
    std::vector<size_t> order(hits.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return scores[a] > scores[b]; });
    std::vector<THit> sorted;
    for (const size_t i : order)
        sorted.push_back(std::move(hits[i]));
    hits = std::move(sorted);
}

// Takes the same way outwards as Lookup and LookupInUnits, but lists what it meets instead of
// searching for one name. A change to the order or visibility rules there needs its match here, or
// completion and resolution will disagree.
std::vector<TNameInScope> TResolver::NamesInScope(uint32_t scope, uint32_t seq)
{
    const std::shared_ptr<const TUnit>& unit = FAnalysis->Unit;
    std::vector<TNameInScope> out;
    std::vector<std::pair<uint32_t, std::string_view>> seen; // hash and name: hidden further out
    int distance = 0;
    // A name met before is hidden, except for a routine that the caller says is on the same level,
    // which is an overload. Bodies with a head are left out, since the head stands for both.
    const auto add = [&](const TSymbolRef& s, int d, bool sameLevel) {
        const std::string_view name = s.Name();
        if (name.empty() || (s->Flags & sfBody && s->Counterpart != None))
            return;
        const uint32_t h = NameHash(name);
        const bool hidden = std::any_of(seen.begin(), seen.end(), [&](const auto& p) {
            return p.first == h && TFoldedEqual()(p.second, name);
        });
        if (hidden && !(sameLevel && IsRoutineKind(s->Kind)))
            return;
        if (!hidden)
            seen.emplace_back(h, name);
        out.push_back({s, d});
    };
    const auto addScope = [&](const std::shared_ptr<const TUnit>& u, uint32_t sc, int d) {
        const TScope& s = u->Scopes[sc];
        const size_t before = seen.size();
        for (uint32_t i = 0; i < s.Count; ++i) {
            const uint32_t sym = u->ScopeSymbols[s.First + i];
            add({u, sym}, d, seen.size() > before);
        }
    };
    const auto addMembers = [&](const TType& type, int d) {
        for (const THit& h : AllMembers(type))
            add(h.Symbol, d, true);
    };
    for (uint32_t s = scope; s != None; s = unit->Scopes[s].Parent, ++distance) {
        const TScope& sc = unit->Scopes[s];
        switch (sc.Kind) {
        case TScopeKind::With:
            // The members count only from the token where the with scope begins, so a position
            // before it does not see them.
            if (sc.Owner != None && sc.SeqBegin <= seq)
                addMembers(TypeOfStep(sc.Owner), distance);
            break;
        case TScopeKind::Members: {
            addScope(unit, s, distance);
            TType self;
            self.Kind = TTypeKind::Named;
            self.Symbol = {unit, sc.Owner};
            if (sc.Owner != None)
                addMembers(self, distance);
            break;
        }
        case TScopeKind::Routine: {
            addScope(unit, s, distance);
            if (sc.Owner == None)
                break;
            const TSymbol& r = unit->Symbols[sc.Owner];
            if ((r.Flags & sfNoParams) && r.Counterpart != None && unit->Symbols[r.Counterpart].Members != None)
                addScope(unit, unit->Symbols[r.Counterpart].Members, distance);
            if ((r.Flags & sfBody) && r.Owner != None && IsStructKind(unit->Symbols[r.Owner].Kind)) {
                TType self;
                self.Kind = TTypeKind::Named;
                self.Symbol = {unit, r.Owner};
                addMembers(self, distance);
            }
            break;
        }
        default: addScope(unit, s, distance); break;
        }
    }
    const bool inImplementation = unit->ImplementationScope != None && seq >= unit->ImplementationSeq;
    for (size_t i = unit->Uses.size(); i-- > 0;) {
        const TUse& use = unit->Uses[i];
        if (use.Implementation && !inImplementation)
            continue;
        if (const auto used = UnitFor(*unit, unit->Text(use.Name))) {
            if (used->UnitSymbol != None)
                add({used, used->UnitSymbol}, distance, false);
            addScope(used, used->InterfaceScope, distance);
        }
        // Counts up even for a unit that was not found, so the distance still follows the place in
        // the uses clause. Units start beyond all enclosing scopes, the last one used being the
        // nearest.
        ++distance;
    }
    const bool objpas = unit->Mode == "objfpc" || unit->Mode == "delphi" || unit->Mode == "delphiunicode";
    for (const char* implicit : {"objpas", "system"}) {
        if (std::string_view(implicit) == "objpas" && !objpas)
            continue;
        if (const auto u = UnitFor(*unit, implicit); u && u->Path != unit->Path)
            addScope(u, u->InterfaceScope, distance++);
    }
    return out;
}

} // namespace model
