/*
 * Keeps a unit's symbols and scopes in flat vectors that refer to each other by index, and answers
 * questions about the names and places in them. The vectors are filled first. Finish then builds
 * the scopes' lists and the hash table of names, and until it has run Lookup finds nothing.
 * Summary cuts a unit down to its interface, renumbers the indexes and runs Finish on the result.
 * ParametersOf needs none of these tables: it reads a parameter list again from its text in the
 * pool.
 */
#include "model/Unit.h"

#include "index/scan/Lexer.h"
#include "index/scan/ScanWords.h"

#include <algorithm>

namespace model {

namespace {

// The key holds the scope in its high half, and a multiplication carries only upwards, so the
// scope never reaches the low 32 bits of the product. Callers mask off just low bits; without the
// shift that folds the high bits down, one name would start at the same slot in every scope.
uint64_t Mix(uint32_t scope, uint32_t hash)
{
    uint64_t h = (static_cast<uint64_t>(scope) << 32 | hash) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}

} // namespace

const char* KindName(TSymbolKind kind)
{
    switch (kind) {
    case TSymbolKind::Unit: return "unit";
    case TSymbolKind::Class: return "class";
    case TSymbolKind::Record: return "record";
    case TSymbolKind::Object: return "object";
    case TSymbolKind::Interface: return "interface";
    case TSymbolKind::Helper: return "helper";
    case TSymbolKind::Enum: return "enumeration";
    case TSymbolKind::TypeAlias: return "type";
    case TSymbolKind::ProcType: return "procedural type";
    case TSymbolKind::SetType: return "set type";
    case TSymbolKind::ArrayType: return "array type";
    case TSymbolKind::PointerType: return "pointer type";
    case TSymbolKind::ClassRef: return "class reference";
    case TSymbolKind::GenericParam: return "generic parameter";
    case TSymbolKind::EnumValue: return "enumeration value";
    case TSymbolKind::Procedure: return "procedure";
    case TSymbolKind::Function: return "function";
    case TSymbolKind::Constructor: return "constructor";
    case TSymbolKind::Destructor: return "destructor";
    case TSymbolKind::Operator: return "operator";
    case TSymbolKind::Property: return "property";
    case TSymbolKind::Field: return "field";
    case TSymbolKind::Constant: return "constant";
    case TSymbolKind::ResourceString: return "resource string";
    case TSymbolKind::Variable: return "variable";
    case TSymbolKind::Parameter: return "parameter";
    case TSymbolKind::Label: return "label";
    }
    // Reached only by a value without a case above, such as an enumerator added to the enum but
    // not here.
    return "";
}

// A range test that rests on the order of the enumerators: a type kind added outside Class to
// GenericParam is not seen as a type.
bool IsTypeKind(TSymbolKind kind)
{
    return kind >= TSymbolKind::Class && kind <= TSymbolKind::GenericParam;
}

bool IsStructKind(TSymbolKind kind)
{
    return kind == TSymbolKind::Class || kind == TSymbolKind::Record || kind == TSymbolKind::Object ||
           kind == TSymbolKind::Interface || kind == TSymbolKind::Helper;
}

// Also a range test: Procedure, Function, Constructor, Destructor and Operator must stay next to
// each other in the enum.
bool IsRoutineKind(TSymbolKind kind)
{
    return kind >= TSymbolKind::Procedure && kind <= TSymbolKind::Operator;
}

const char* VisibilityName(TVisibility visibility)
{
    switch (visibility) {
    case TVisibility::Private: return "private";
    case TVisibility::StrictPrivate: return "strict private";
    case TVisibility::Protected: return "protected";
    case TVisibility::StrictProtected: return "strict protected";
    case TVisibility::Public: return "public";
    case TVisibility::Published: return "published";
    case TVisibility::Default: break;
    }
    return "";
}

// Folds the high half of the wider hash into the low one. TSymbol::Hash, Lookup's argument and
// NameHashes must all come from this same function, or equal names no longer meet.
uint32_t NameHash(std::string_view name)
{
    const uint64_t h = tagindex::scan::TFoldedHash()(name);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

uint32_t TUnit::Lookup(uint32_t scope, std::string_view name) const { return Lookup(scope, name, NameHash(name)); }

// Walks the slots from the key's home until the name or a free slot turns up. Scope and hash are
// compared before the text, so the costly comparison runs only on a likely match. A caller that
// looks up one name in many scopes can compute the hash once and pass it here.
uint32_t TUnit::Lookup(uint32_t scope, std::string_view name, uint32_t hash) const
{
    if (FTable.empty() || scope == None)
        return None;
    const size_t mask = FTable.size() - 1;
    // The mask needs a table size that is a power of two, and the loop needs a free slot to end
    // on; Finish provides both. Slots hold the index plus one, since 0 marks a free slot.
    for (size_t at = Mix(scope, hash) & mask; FTable[at] != 0; at = (at + 1) & mask) {
        const uint32_t s = FTable[at] - 1;
        const TSymbol& symbol = Symbols[s];
        if (symbol.Scope == scope && symbol.Hash == hash && tagindex::scan::TFoldedEqual()(Text(symbol.Name), name))
            return s;
    }
    return None;
}

// The binary search needs NameHashes sorted, which Finish does not do. A hit may come from another
// name with the same hash; a miss means the hash is not in the list.
bool TUnit::MayName(uint32_t hash) const
{
    return std::binary_search(NameHashes.begin(), NameHashes.end(), hash);
}

// Scopes nest, so the covering one that begins last is the innermost; on equal starts the later
// index wins. With scopes 0..100, 10..40 and 10..20, token 15 gives the third and token 30 the
// second. Both ends count as covered, and a token outside them all gives the interface scope.
uint32_t TUnit::ScopeAt(uint32_t seq) const
{
    uint32_t best = None;
    for (uint32_t i = 0; i < Scopes.size(); ++i) {
        const TScope& s = Scopes[i];
        if (s.SeqBegin <= seq && seq <= s.SeqEnd && (best == None || s.SeqBegin >= Scopes[best].SeqBegin))
            best = i;
    }
    return best == None ? InterfaceScope : best;
}

// Rebuilds the lists, the chains and the table from nothing, so stale values in First, Count or
// Next do no harm. Names, hashes and scopes of the symbols must be final by now: a symbol added
// later is not found.
void TUnit::Finish()
{
    // Each scope's symbols, in declaration order.
    std::vector<uint32_t> counts(Scopes.size() + 1, 0);
    for (const TSymbol& s : Symbols)
        if (s.Scope != None)
            ++counts[s.Scope];
    uint32_t at = 0;
    // Lays the scopes' ranges end to end: counts of 2, 0 and 3 give First 0, 2 and 2. Count goes
    // back to 0 because the next loop uses it as the fill position, and it ends at the full number
    // again.
    for (size_t i = 0; i < Scopes.size(); ++i) {
        Scopes[i].First = at;
        Scopes[i].Count = 0;
        at += counts[i];
    }
    ScopeSymbols.assign(at, 0);
    for (uint32_t i = 0; i < Symbols.size(); ++i) {
        const TSymbol& s = Symbols[i];
        if (s.Scope != None) {
            TScope& scope = Scopes[s.Scope];
            ScopeSymbols[scope.First + scope.Count++] = i;
        }
    }
    // The table of names: the first symbol of each name in each scope; the rest follow
    // by Next, in declaration order.
    size_t size = 16;
    // At least twice as many slots as symbols keeps the table half empty or more: 20 symbols take
    // 64 slots, as 32 is below 40.
    while (size < Symbols.size() * 2)
        size *= 2;
    FTable.assign(size, 0);
    // The last symbol of each chain, held at the index of its first, so that appending a repeated
    // name does not walk the chain.
    std::vector<uint32_t> tail(Symbols.size(), None);
    const size_t mask = size - 1;
    for (uint32_t i = 0; i < Symbols.size(); ++i) {
        TSymbol& s = Symbols[i];
        s.Next = None;
        // Nameless symbols stay in their scope's list but cannot be looked up.
        if (s.Name.Empty() || s.Scope == None)
            continue;
        const std::string_view name = Text(s.Name);
        size_t slot = Mix(s.Scope, s.Hash) & mask;
        for (; FTable[slot] != 0; slot = (slot + 1) & mask) {
            const uint32_t head = FTable[slot] - 1;
            const TSymbol& h = Symbols[head];
            if (h.Scope == s.Scope && h.Hash == s.Hash && tagindex::scan::TFoldedEqual()(Text(h.Name), name))
                break;
        }
        if (FTable[slot] == 0) {
            FTable[slot] = i + 1;
            tail[i] = i;
        } else {
            const uint32_t head = FTable[slot] - 1;
            Symbols[tail[head]].Next = i;
            tail[head] = i;
        }
    }
    Symbols.shrink_to_fit();
    Scopes.shrink_to_fit();
    Pool.shrink_to_fit();
}

// An estimate from capacities rather than sizes, since spare room takes memory too. The factor 4
// is the size of a uint32_t index or hash.
size_t TUnit::MemoryUsed() const
{
    size_t n = sizeof(*this) + Path.capacity() + Symbols.capacity() * sizeof(TSymbol) +
               Scopes.capacity() * sizeof(TScope) + ScopeSymbols.capacity() * 4 + Uses.capacity() * sizeof(TUse) +
               Helpers.capacity() * 4 + NameHashes.capacity() * 4 + Pool.capacity() + FTable.capacity() * 4;
    for (const TUnitFile& f : Files)
        n += sizeof(f) + f.Path.capacity() + f.Inactive.capacity() * sizeof(TRegion);
    for (const TDiagnostic& d : Diagnostics)
        n += sizeof(d) + d.Message.capacity() + d.Code.capacity();
    return n;
}

} // namespace model

namespace model {

std::shared_ptr<TUnit> Summary(const TUnit& full)
{
    auto out = std::make_shared<TUnit>();
    out->Path = full.Path;
    out->Kind = full.Kind;
    out->Mode = full.Mode;
    out->ImplementationSeq = full.ImplementationSeq;
    out->Uses = full.Uses;
    out->NameHashes = full.NameHashes;
    // All files stay, in their order, so the File numbers in symbols and uses remain right; only
    // the inactive regions are dropped.
    for (const TUnitFile& f : full.Files)
        out->Files.push_back({f.Path, f.Parent, f.IncludedAt, {}});
    // For anything but a real unit, such as a program, the unit's own symbol is the only one that
    // can pass.
    const auto keep = [&](uint32_t i) {
        const TSymbol& s = full.Symbols[i];
        return i == full.UnitSymbol ||
               (full.Kind == TUnitKind::Unit && (s.Flags & sfInterface) && s.Kind != TSymbolKind::Parameter);
    };
    std::vector<uint32_t> symbolMap(full.Symbols.size(), None), scopeMap(full.Scopes.size(), None);
    // The interface scope goes in first and becomes scope 0, whatever its number was; every other
    // scope enters through a kept symbol that opens it.
    scopeMap[full.InterfaceScope] = 0;
    out->Scopes.push_back(full.Scopes[full.InterfaceScope]);
    for (uint32_t i = 0; i < full.Symbols.size(); ++i) {
        // A type's or routine's scope is met before what it holds; what stands in a
        // scope no one keeps (a procedural type's parameters) goes.
        const uint32_t scope = full.Symbols[i].Scope;
        if (!keep(i) || scope == None || scopeMap[scope] == None)
            continue;
        symbolMap[i] = static_cast<uint32_t>(out->Symbols.size());
        out->Symbols.push_back(full.Symbols[i]);
        const uint32_t members = full.Symbols[i].Members;
        // Two symbols that open the same scope share one copy of it.
        if (members != None && scopeMap[members] == None) {
            scopeMap[members] = static_cast<uint32_t>(out->Scopes.size());
            out->Scopes.push_back(full.Scopes[members]);
        }
    }
    // An index whose target was dropped becomes None instead of pointing at an unrelated entry.
    const auto map = [](const std::vector<uint32_t>& m, uint32_t i) { return i == None || i >= m.size() ? None : m[i]; };
    // Texts move to a pool of their own, without what was left out.
    const auto copy = [&](TText t) {
        TText n;
        // Read before the append, so this is where the text will begin. An empty text gets the
        // pool's end, which substr still accepts.
        n.Offset = static_cast<uint32_t>(out->Pool.size());
        n.Size = t.Size;
        out->Pool.append(full.Text(t));
        return n;
    };
    // Hash stays valid because the name does not change. Next still holds an index of the full
    // unit here; Finish sets it anew.
    for (TSymbol& s : out->Symbols) {
        s.Scope = map(scopeMap, s.Scope);
        s.Members = map(scopeMap, s.Members);
        s.Owner = map(symbolMap, s.Owner);
        s.Counterpart = map(symbolMap, s.Counterpart);
        s.InlineType = map(symbolMap, s.InlineType);
        s.Name = copy(s.Name);
        s.Type = copy(s.Type);
        s.Ancestors = copy(s.Ancestors);
        s.Params = copy(s.Params);
        s.Generic = copy(s.Generic);
        s.Value = copy(s.Value);
    }
    for (TUse& u : out->Uses) {
        u.Name = copy(u.Name);
        u.InFile = copy(u.InFile);
    }
    for (TScope& sc : out->Scopes) {
        sc.Parent = map(scopeMap, sc.Parent);
        // A with-scope's owner is an expression step, not a symbol, so the symbol map would turn
        // it into a wrong one.
        sc.Owner = sc.Kind == TScopeKind::With ? None : map(symbolMap, sc.Owner);
    }
    out->UnitSymbol = map(symbolMap, full.UnitSymbol);
    out->InterfaceScope = 0;
    out->ImplementationScope = None;
    for (const uint32_t h : full.Helpers)
        if (const uint32_t m = map(symbolMap, h); m != None)
            out->Helpers.push_back(m);
    // Must come last: it reads the names from the new pool and sorts the symbols by their new
    // scope numbers.
    out->Finish();
    return out;
}

// Splits the list into tokens, cuts it into groups at ";" and gives each name of a group the
// group's mode, type and default. For "(const A, B: Integer; C: string)" the groups are tokens 1
// to 6 and 8 to 10, which yields A and B as Const Integer and C as a string by value.
std::vector<TParameter> ParametersOf(const TUnit& unit, uint32_t routine)
{
    std::vector<TParameter> params;
    if (routine == None)
        return params;
    const TSymbol* r = &unit.Symbols[routine];
    if ((r->Flags & sfNoParams) && r->Counterpart != None)
        r = &unit.Symbols[r->Counterpart];
    const std::string_view text = unit.Text(r->Params);
    if (text.size() < 2)
        return params;
    std::vector<tagindex::TToken> tokens;
    tagindex::TLexer lexer(text);
    for (tagindex::TToken t = lexer.Next(); t.Type != tagindex::TTokenType::End; t = lexer.Next())
        tokens.push_back(t);
    // Copies the text from the first token to the last as one stretch, blanks between them
    // included. This works because the tokens point into the pool's text. An escaped word's token
    // leaves out its "&", so the start moves back one byte.
    const auto piece = [&](size_t from, size_t to) -> std::string {
        if (from >= to)
            return {};
        const char* begin = tokens[from].Text.data() - (tokens[from].Escaped ? 1 : 0);
        const char* end = tokens[to - 1].Text.data() + tokens[to - 1].Text.size();
        return std::string(begin, static_cast<size_t>(end - begin));
    };
    // "(" groups ")": each "[mode] A, B [: Type] [= Default]", apart at ";".
    size_t i = 1;
    const size_t last = tokens.size() - 1; // the closing bracket
    while (i < last) {
        size_t end = i;
        // Brackets are counted so that a ";" inside them does not end the group.
        for (int depth = 0; end < last; ++end) {
            const tagindex::TToken& t = tokens[end];
            if (depth == 0 && tagindex::IsSymbol(t, ";"))
                break;
            depth += (tagindex::IsSymbol(t, "(") || tagindex::IsSymbol(t, "[")) -
                     (tagindex::IsSymbol(t, ")") || tagindex::IsSymbol(t, "]"));
        }
        size_t k = i;
        if (tagindex::IsSymbol(tokens[k], "[")) // "[ref]"
            while (k < end && !tagindex::IsSymbol(tokens[k++], "]"))
                ;
        TParamMode mode = TParamMode::Value;
        if (k < end && tagindex::IsWord(tokens[k], "const"))
            mode = TParamMode::Const, ++k;
        else if (k < end && tagindex::IsWord(tokens[k], "var"))
            mode = TParamMode::Var, ++k;
        else if (k < end && tagindex::IsWord(tokens[k], "out"))
            mode = TParamMode::Out, ++k;
        else if (k < end && tagindex::IsWord(tokens[k], "constref"))
            mode = TParamMode::ConstRef, ++k;
        if (k < end && tagindex::IsSymbol(tokens[k], "[")) // "const [ref]"
            while (k < end && !tagindex::IsSymbol(tokens[k++], "]"))
                ;
        std::vector<std::string> names;
        while (k < end && tokens[k].Type == tagindex::TTokenType::Ident) {
            names.emplace_back(tokens[k++].Text);
            if (k < end && tagindex::IsSymbol(tokens[k], ","))
                ++k;
            else
                break;
        }
        std::string type, value;
        if (k < end && tagindex::IsSymbol(tokens[k], ":")) {
            // The type runs to the first "=" outside brackets, or to the group's end. Without a
            // ":" it stays empty, as for "var Buffer".
            const size_t from = ++k;
            for (int depth = 0; k < end; ++k) {
                const tagindex::TToken& t = tokens[k];
                if (depth == 0 && tagindex::IsSymbol(t, "="))
                    break;
                depth += (tagindex::IsSymbol(t, "(") || tagindex::IsSymbol(t, "[")) -
                         (tagindex::IsSymbol(t, ")") || tagindex::IsSymbol(t, "]"));
            }
            type = piece(from, k);
        }
        if (k < end && tagindex::IsSymbol(tokens[k], "="))
            value = piece(k + 1, end);
        // Type and default are copied, not moved, because several names may share them.
        for (std::string& n : names)
            params.push_back({std::move(n), mode, type, value});
        i = end + 1;
    }
    return params;
}

} // namespace model
