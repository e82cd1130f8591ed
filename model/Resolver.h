// Name resolution by Pascal's rules, over units the model has read: from the innermost
// scope out (with-statements, locals and parameters, the method's class and its
// ancestors, the unit's implementation and then its interface, the used units from
// the last to the first, then System), without case. After a "." the members of the
// type of what stands before it, its ancestors and the helpers for it. Overloads are
// told apart by the number of arguments and, where their types are known, by their
// types; what cannot be told apart is answered whole, best first.
#pragma once

#include "model/Analysis.h"
#include "model/Unit.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace model {

// A declaration: a symbol of a unit the model has read.
struct TSymbolRef {
    std::shared_ptr<const TUnit> Unit;
    uint32_t Index = None;

    explicit operator bool() const { return Unit && Index != None; }
    const TSymbol& operator*() const { return Unit->Symbols[Index]; }
    const TSymbol* operator->() const { return &Unit->Symbols[Index]; }
    std::string_view Name() const { return Unit->Name(Index); }
};

// Whether two references are one declaration, even when they come from two readings
// of the same text (the same file, place and kind).
bool SameDeclaration(const TSymbolRef& a, const TSymbolRef& b);

// The units a unit's uses clauses name, found wherever the workspace finds them.
class TUnitSource {
public:
    virtual ~TUnitSource() = default;
    // The unit the uses clause of from names (also "System" and "ObjPas", which no one
    // writes); nullptr when none is found.
    // Reading it may take a while the first time; any thread may ask.
    virtual std::shared_ptr<const TUnit> UnitNamed(const TUnit& from, std::string_view name) = 0;
    // What make() gives, kept under key for as long as no unit changes; the source
    // decides how long that is (here: not at all).
    virtual std::shared_ptr<const void> Remember(const std::string& key,
                                                 const std::function<std::shared_ptr<const void>()>& make)
    {
        (void)key;
        return make();
    }
};

enum class TTypeKind : uint8_t {
    None,    // not known
    Named,   // a declared type (Symbol): class, record, enumeration, procedural type, ...
    Array,   // Args[0]: the element
    Pointer, // Args[0]: what it points to
    Set,     // Args[0]: the element
    ClassOf, // Args[0]: the class
    Basic,   // a type of the compiler's own (Name): Integer, string, Boolean, ...
    UnitRef, // a unit named before a "." (Symbol: its unit symbol)
};

struct TType {
    TTypeKind Kind = TTypeKind::None;
    TSymbolRef Symbol;
    std::vector<TType> Args; // a generic's arguments; a structure's element
    std::string Name;        // a basic type's name in small letters

    explicit operator bool() const { return Kind != TTypeKind::None; }
};

// A member found on a type: the symbol, and the type it was found in (an ancestor, a
// helper, or a generic's specialization whose arguments it takes).
struct THit {
    TSymbolRef Symbol;
    TType Receiver;
};

// What may follow a position: a name in scope, or a member after a ".".
struct TNameInScope {
    TSymbolRef Symbol;
    int Distance = 0; // 0 the innermost scope; the further out, the larger
};

class TResolver {
public:
    // Resolves the names of one analysis; units it uses come from units.
    TResolver(TUnitSource& units, std::shared_ptr<const TAnalysis> analysis);

    const TAnalysis& Analysis() const { return *FAnalysis; }
    const std::shared_ptr<const TUnit>& Unit() const { return FAnalysis->Unit; }
    TSymbolRef Ref(uint32_t symbol) const { return {FAnalysis->Unit, symbol}; }

    // What a name step stands for, best first: a declaration's own name gives that
    // declaration; a routine's body gives its head where it has one.
    std::vector<TSymbolRef> Resolve(uint32_t step);
    const std::vector<THit>& Hits(uint32_t step);
    // What the step would stand for if its name were name (for a rename's clashes).
    std::vector<THit> HitsAs(uint32_t step, std::string_view name);
    // The type of what a step gives.
    TType TypeOfStep(uint32_t step);
    // The type a declaration has (a variable's, a function's result, a type itself);
    // receiver: the type it was found in, for a generic's arguments.
    TType TypeOf(const TSymbolRef& symbol, const TType* receiver = nullptr);
    // A type as written in a declaration's place ("array of TFoo", "TList<Integer>").
    TType TypeFromText(std::string_view text, const TSymbolRef& context, const TType* receiver = nullptr);
    // A type with aliases followed to what they name ("TBar = TFoo" gives TFoo).
    TType Underlying(const TType& type);

    // The members named name of a type: its own, then its ancestors' and helpers'.
    std::vector<THit> MembersNamed(const TType& type, std::string_view name);
    // Every member of a type and its ancestors, nearest first, those a descendant hides left out.
    std::vector<THit> AllMembers(const TType& type);
    // The class or object a type derives from; None at the root.
    TType Ancestor(const TType& type);

    // The names a scope of the analysed unit sees at token seq, innermost first, each
    // name once (overloads all given).
    std::vector<TNameInScope> NamesInScope(uint32_t scope, uint32_t seq);

    // The routine whose body holds a scope; the method's class.
    uint32_t RoutineOf(uint32_t scope) const;


private:
    struct TContext {
        std::shared_ptr<const TUnit> Unit;
        uint32_t Scope = None;
        bool InImplementation = false;
        const TType* Receiver = nullptr; // a generic's specialization
        uint32_t GenericOnlyOf = None;   // in this type's members scope only its generic parameters count
    };
    std::vector<THit> Lookup(const TContext& context, std::string_view name, bool preferTypes, int depth = 0);
    std::vector<THit> LookupInUnits(const TContext& context, std::string_view name, bool preferTypes);
    std::vector<THit> Collect(const std::shared_ptr<const TUnit>& unit, uint32_t first, const TType* receiver,
                              bool preferTypes) const;
    std::vector<THit> OwnMembers(const TType& type, std::string_view name, bool preferTypes);
    std::vector<THit> HelpersFor(const TType& type, std::string_view name);
    struct TTypeTokens;
    TType TypeInContext(std::string_view text, const TContext& context, int depth);
    TType ReadType(TTypeTokens& in, const TContext& context, int depth);
    // The helpers in scope of the analysed unit, each with the type it is for.
    void KnowHelpers();
    std::vector<TSymbolRef> HelpersOf(const TType& type);
    bool SameType(const TType& a, const TType& b) const;
    TContext ContextOf(const TSymbolRef& symbol, const TType* receiver) const;
    TType Substitute(const TSymbolRef& param, const TType* receiver) const;
    TType Literal(const char* name) const;
    TType OperatorType(const TStep& op);
    void Rank(std::vector<THit>& hits, uint32_t step);
    std::vector<THit> Find(uint32_t step, std::string_view name);
    int Fit(const TType& arg, const TType& param);
    std::shared_ptr<const TUnit> UnitFor(const TUnit& from, std::string_view name) const;

    TUnitSource& FUnits;
    std::shared_ptr<const TAnalysis> FAnalysis;
    std::unordered_map<uint32_t, std::vector<THit>> FHits;
    std::unordered_map<uint32_t, TType> FTypes;
    std::vector<std::pair<TSymbolRef, TType>> FHelpers; // the last in scope first
    // The unit each unit's uses name, by the using unit and the name in small letters.
    mutable std::unordered_map<const TUnit*, std::unordered_map<std::string, std::shared_ptr<const TUnit>>> FUnitFound;
    bool FHelpersKnown = false;
    int FDepth = 0; // resolutions under way, against a text that names itself
};

// Whether a name is one of the compiler's own: a type (Integer, string, ...), a routine
// it makes the code for (WriteLn, SizeOf, Exit, ...), or a constant (True, nil).
bool IsBuiltIn(std::string_view name);
// The words of the language, for completion.
const std::vector<std::string_view>& Keywords();

} // namespace model
