// What the model knows of one unit (or program, library, package) as read for one set
// of defines: its declarations with their scopes, the scopes themselves (the unit's
// parts, types, routines, with-statements), its uses clauses, include files, inactive
// code and what the parser found wrong. Everything is held by index; texts live in
// one pool per unit. A unit is never changed once made: a new text makes a new unit.
#pragma once

#include "model/Source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace model {

constexpr uint32_t None = static_cast<uint32_t>(-1);

enum class TSymbolKind : uint8_t {
    Unit,
    // Types.
    Class,
    Record,
    Object,
    Interface,
    Helper,
    Enum,
    TypeAlias,    // any other named type: "TName = TOther", ranges, strings, specializations
    ProcType,     // procedure and function types, method pointers, "reference to"
    SetType,
    ArrayType,
    PointerType,
    ClassRef,     // "class of TFoo"
    GenericParam, // the T of "TList<T>"
    // Values and routines.
    EnumValue,
    Procedure,
    Function,
    Constructor,
    Destructor,
    Operator,
    Property,
    Field,
    Constant,
    ResourceString,
    Variable,
    Parameter,
    Label,
};

// "class", "procedure", "parameter", ...
const char* KindName(TSymbolKind kind);
bool IsTypeKind(TSymbolKind kind);
bool IsStructKind(TSymbolKind kind); // class, record, object, interface, helper: a type with members
bool IsRoutineKind(TSymbolKind kind);

enum TSymbolFlag : uint16_t {
    sfForward = 1 << 0,       // "TFoo = class;", a routine declared forward
    sfBody = 1 << 1,          // a routine's head that carries its body
    sfClassMember = 1 << 2,   // class method, class var, class property
    sfInterface = 1 << 3,     // declared in the interface part
    sfOverload = 1 << 4,
    sfExternal = 1 << 5,
    sfNoParams = 1 << 6,      // a body that leaves its parameter list to its head
    sfAnonymous = 1 << 7,     // a type written in place of a field's or variable's type
    sfLocal = 1 << 8,         // inside a routine: its parameters, locals, nested routines
    sfImplicit = 1 << 9,      // Self and Result, which no one writes
    sfDefaultProperty = 1 << 10, // "property Items[...]: T ...; default;"
    sfStatic = 1 << 11,
};

enum class TVisibility : uint8_t { Default, Private, StrictPrivate, Protected, StrictProtected, Public, Published };
const char* VisibilityName(TVisibility visibility); // "" for Default

enum class TParamMode : uint8_t { Value, Const, Var, Out, ConstRef };

// A text in the unit's pool.
struct TText {
    uint32_t Offset = 0;
    uint32_t Size = 0;
    bool Empty() const { return Size == 0; }
};

struct TSymbol {
    TText Name;
    uint32_t Hash = 0;              // of the name without case
    TSymbolKind Kind = TSymbolKind::Variable;
    TVisibility Visibility = TVisibility::Default;
    TParamMode Mode = TParamMode::Value;
    uint16_t Flags = 0;
    uint32_t File = 0;              // the unit's file it stands in (TUnit::Files)
    int Line = 0, Column = 0;       // the name, 1-based
    TRegion Declaration;            // the declaration as written (a type's head only), in File
    int EndLine = 0;                // the last line of a type's members or a routine's body
    uint32_t Scope = None;          // the scope it is declared in
    uint32_t Members = None;        // the scope it opens: a type's members, a routine's parameters and locals
    uint32_t Owner = None;          // the type or routine it belongs to; an enumeration value's type
    uint32_t Counterpart = None;    // a routine's head and its body, each other's; a forward type's full one
    uint32_t InlineType = None;     // a field's or variable's type written in place (record, enumeration)
    uint32_t Next = None;           // the next symbol of the same name in the same scope
    TText Type;    // the type as written: of a field, variable, parameter, constant or property; a
                   // function's result; what an alias, pointer, array, set or class reference names;
                   // the type a helper is for
    TText Ancestors; // "TBase, IFoo"; a helper's parent helper
    TText Params;    // "(const A: Integer; B: string)", a property's "[I: Integer]", as written, blanks squeezed
    TText Generic;   // "<T, U>"
    TText Value;     // a constant's value, a parameter's default
};

enum class TScopeKind : uint8_t {
    Interface,      // the interface part; a program's or library's declarations
    Implementation, // its parent is the interface
    Members,        // a type's members
    Routine,        // a routine's parameters, locals and nested routines
    With,           // the members of a with-statement's expression (Owner: its step)
    Handler,        // "on E: T do": E
};

struct TScope {
    TScopeKind Kind = TScopeKind::Interface;
    uint32_t Parent = None;
    uint32_t Owner = None;   // the type or routine symbol; a with-scope's expression step
    uint32_t SeqBegin = 0;   // the tokens it covers
    uint32_t SeqEnd = 0;
    uint32_t First = 0;      // its symbols in declaration order: TUnit::ScopeSymbols[First, First + Count)
    uint32_t Count = 0;
};

struct TUse {
    TText Name;              // dotted as written ("System.SysUtils")
    TText InFile;            // "uses Foo in 'foo.pas'"
    uint32_t File = 0;
    int Line = 0, Column = 0, EndColumn = 0;
    uint32_t Seq = 0;
    bool Implementation = false;
};

enum class TSeverity : uint8_t { Error = 1, Warning = 2, Information = 3, Hint = 4 };

struct TDiagnostic {
    uint32_t File = 0;
    TRegion Where;
    TSeverity Severity = TSeverity::Error;
    std::string Code;        // "missing-end", "unbalanced-end", "unit-not-found", "unresolved", "inactive", ...
    std::string Message;
};

enum class TUnitKind : uint8_t { Unit, Program, Library, Package, Fragment /* no heading: an include file */ };

struct TUnitFile {
    std::string Path;
    uint32_t Parent = NoFile;
    int IncludedAt = 0;
    std::vector<TRegion> Inactive;
};

class TUnit {
public:
    std::string Path;              // Files[0].Path
    TUnitKind Kind = TUnitKind::Fragment;
    std::string Mode;              // "objfpc", "delphi", ...; "" for the default
    uint32_t UnitSymbol = None;    // the unit's own symbol
    uint32_t InterfaceScope = 0;   // the interface part, or a program's declarations
    uint32_t ImplementationScope = None;
    uint32_t ImplementationSeq = 0; // where the implementation part starts (its uses included)
    std::vector<TUnitFile> Files;
    std::vector<TSymbol> Symbols;
    std::vector<TScope> Scopes;
    std::vector<uint32_t> ScopeSymbols;
    std::vector<TUse> Uses;
    std::vector<uint32_t> Helpers; // helper types, in declaration order
    std::vector<TDiagnostic> Diagnostics;
    std::vector<uint32_t> NameHashes; // every identifier the unit's code names, sorted, unique
    std::string Pool;

    std::string_view Text(TText t) const { return std::string_view(Pool).substr(t.Offset, t.Size); }
    std::string_view Name(uint32_t symbol) const { return Text(Symbols[symbol].Name); }
    std::string_view UnitName() const { return UnitSymbol == None ? std::string_view() : Name(UnitSymbol); }
    const std::string& FileOf(uint32_t symbol) const { return Files[Symbols[symbol].File].Path; }

    // The first symbol of the name in the scope (the rest follow by TSymbol::Next);
    // None when there is none. Without case.
    uint32_t Lookup(uint32_t scope, std::string_view name) const;
    uint32_t Lookup(uint32_t scope, std::string_view name, uint32_t hash) const;
    // Whether the unit's code names an identifier: a quick test before a closer look.
    bool MayName(uint32_t hash) const;
    // The innermost scope that covers the token Seq.
    uint32_t ScopeAt(uint32_t seq) const;

    // After the symbols and scopes are all in: the scopes' lists and the name table.
    void Finish();
    size_t MemoryUsed() const;

private:
    std::vector<uint32_t> FTable; // open addressing: symbol index + 1, 0 for free
};

// A parameter as its routine's head writes it.
struct TParameter {
    std::string Name;
    TParamMode Mode = TParamMode::Value;
    std::string Type;    // "" for an untyped one ("var Buffer")
    std::string Default; // "" when it has none
};

// The parameters of a routine or an indexed property, read from its parameter list
// as written; a body without its own list gives its head's.
std::vector<TParameter> ParametersOf(const TUnit& unit, uint32_t routine);

// What other units need of a unit: the declarations of its interface (types' members
// with them; routines' parameters are in their heads' parameter lists), its uses and
// the names its code mentions; everything inside its implementation left out.
std::shared_ptr<TUnit> Summary(const TUnit& full);

// The hash of a name without case: the one TSymbol::Hash and lookups use.
uint32_t NameHash(std::string_view name);

} // namespace model
