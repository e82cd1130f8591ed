// The model's reader of a unit: a recursive descent over the unit's tokens (include
// files in place) that makes its declarations, scopes and uses and, when asked, the
// steps of every name its code mentions. It expects nothing: what it cannot follow it
// passes over to a point it knows, and notes what the compiler would refuse (a type
// or routine left without its end, an "end" too many). Its parts are in ParseUnit
// (unit level, sections), ParseTypes (types and members), ParseRoutines (heads and
// bodies) and ParseCode (statements and expressions).
#pragma once

#include "index/scan/ScanWords.h"
#include "model/Analysis.h"

#include <string>
#include <string_view>
#include <vector>

namespace model::parse {

using tagindex::IsSymbol;
using tagindex::IsWord;
using tagindex::TTokenType;

// Words that begin a part of the unit or a declaration section: where a reader that
// lost its way starts again.
bool IsRestartWord(const tagindex::TToken& t);

class TParser {
public:
    // unit: out.Unit, which the parser fills.
    TParser(TAnalysis& out, TUnit& unit, bool steps);
    void Run();

private:
    // Tokens -----------------------------------------------------------------
    const TSourceToken& Peek(unsigned k = 0);
    TSourceToken Take();
    bool AtEnd() { return Peek().Type == TTokenType::End; }
    bool PeekWord(std::string_view lower, unsigned k = 0) { return IsWord(Peek(k), lower); }
    bool PeekSymbol(std::string_view s, unsigned k = 0) { return IsSymbol(Peek(k), s); }
    bool TakeSymbol(std::string_view s);
    bool TakeWord(std::string_view lower);
    bool IsName(const TSourceToken& t) const; // an identifier that is no reserved word
    // Passes tokens up to the next ";" at this bracket depth (taken), or a word that
    // begins a new part of the unit (not taken).
    void SkipToSemicolon();

    // What is made ------------------------------------------------------------
    TText Keep(std::string_view text);
    uint32_t AddSymbol(const TSourceToken& name, TSymbolKind kind);
    uint32_t AddImplicit(std::string_view name, const TSourceToken& at, TSymbolKind kind, std::string_view type);
    uint32_t OpenScope(TScopeKind kind, uint32_t owner);
    void CloseScope(uint32_t scope);
    void SetDeclaration(uint32_t symbol, const TSourceToken& first, const TSourceToken& last);
    void Problem(const TSourceToken& at, std::string code, std::string message,
                 TSeverity severity = TSeverity::Error);
    // A step for a name token, applied to prev; its index (None without steps).
    uint32_t NameStep(const TSourceToken& t, uint32_t prev, uint8_t flags = 0);
    uint32_t Step(TStepKind kind, const TSourceToken& at, uint32_t prev);
    void Declared(const TSourceToken& name, uint32_t symbol);

    // Unit level (ParseUnit) -------------------------------------------------
    void Heading();
    void UsesClause(bool implementation);
    // Declarations up to a word that starts no declaration section. Returns false when
    // the text ended.
    void DeclarationSections(bool inRoutine);
    void TypeSection();
    // A stray ";" or an attribute "[...]" between declarations, taken; false for anything else.
    bool TakeBetweenDeclarations();
    void ConstSection(TSymbolKind kind);
    void VarSection(TSymbolKind kind);
    void LabelSection();
    void ConstDecl(TSymbolKind kind);
    // "A, B: T = V;" in a var section or a type's fields.
    void VarDecl(TSymbolKind kind, uint16_t flags);
    void UnitStatements();

    // Types (ParseTypes) -----------------------------------------------------
    void TypeDecl();
    // "<T, U: class>": each a GenericParam in the scope open; the text as written.
    std::string GenericParams(bool declare);
    // A type as written at this point, up to what ends it (";", "=", ")", "]", "read"
    // ...), its names as type steps. owner: a field or variable whose type may be
    // written in place (a record, an enumeration), which it then points to.
    std::string TypeSpec(uint32_t owner = None, bool inProperty = false);
    // A type's name, dotted or specialized ("Unit.TFoo", "TList<Integer>"), as type
    // steps; the step of its last part.
    uint32_t TypeName();
    // A range's bound or another constant expression in a type, up to what ends the type.
    void TypeExpression(bool inProperty);
    // Whether "<" at Peek(k) opens generic arguments (names, commas, dots and nested
    // brackets up to a ">" that something a name can end on follows).
    bool GenericArgsAt(unsigned k);
    // Types parted by commas up to close, which is taken too.
    void TypeList(std::string_view close);
    void GenericArgs();
    // The text from first up to the last token taken, as written: comments left out,
    // every run of blanks one space. "" when nothing was taken since first.
    std::string TextFrom(const TSourceToken& first) const;
    void EnumValues(uint32_t enumSymbol);
    // A class, record, object, interface or helper after its keyword: ancestors and
    // members, up to and with "end".
    // False when the type was left without its "end" (noted as a problem).
    bool StructType(uint32_t type, const TSourceToken& name);
    bool Members(uint32_t type);
    // The type's scope for its members and generic parameters, opened on first use.
    uint32_t MembersOf(uint32_t type);
    void VariantPart();
    void Property(uint16_t flags);

    // Routines (ParseRoutines) -----------------------------------------------
    // A routine's head and, where one follows, its body. inType: a method's head in a
    // type's members.
    void Routine(bool classMember, bool inType);
    // "(const A, B: T; var C)" as parameters of the routine's scope; the text as written.
    std::string ParamList(std::string_view close);
    // The directives after a head ("overload; virtual;", "external 'c' name 'f';").
    void Directives(uint32_t routine, bool inType);
    // implicitResult: a function's Result (an operator may name its result instead).
    void Body(uint32_t routine, const TSourceToken& name, bool implicitResult);
    // Links the bodies and heads of routines and methods once the unit is read.
    void LinkBodies();

    // Code (ParseCode) -------------------------------------------------------
    void Block();          // begin ... end, asm ... end
    void Statements(std::initializer_list<std::string_view> ends);
    void Statement();
    void WithStatement();
    void TryStatement();
    void CaseStatement();
    void ForStatement();
    void AsmBlock();
    // An expression; the step of its value (None when the model cannot follow it).
    uint32_t Expression();
    uint32_t SimpleExpression();
    uint32_t Term();
    uint32_t Factor();
    // A step for "left op right".
    uint32_t OperatorStep(const TSourceToken& op, size_t length, uint32_t left, uint32_t right);
    // "A.B(C)[1]^" from its first name on.
    uint32_t Designator(uint32_t first);
    // The arguments of "(...)" or "[...]" up to close; their value steps appended to args.
    void Arguments(std::string_view close, std::vector<uint32_t>& args);
    // A call or index step after prev, from its opening bracket to close, with its arguments.
    uint32_t ArgumentsStep(TStepKind kind, std::string_view close, uint32_t prev);

    TAnalysis& FOut;
    TUnit& FUnit;
    bool FSteps;
    TTokenStream FStream;
    static constexpr unsigned Ahead = 16; // a power of two
    TSourceToken FBuf[Ahead];
    unsigned FHead = 0, FAhead = 0;
    TSourceToken FLast;                  // the last token taken

    uint32_t FScope = None;              // the scope open
    bool FInterfacePart = false;
    int FRoutineDepth = 0;               // routines open around what is read
    TVisibility FVisibility = TVisibility::Default;
    uint32_t FRoutine = None;            // the routine whose body is read
    const TSourceToken* FStart = nullptr; // where the declaration being read began ("class" of a class method)
    std::vector<uint32_t> FNameHashes;
    std::vector<uint32_t> FBodies;       // routines with a body, for LinkBodies
    std::vector<uint32_t> FHeads;        // routines without one
};

} // namespace model::parse
