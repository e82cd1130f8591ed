// The declaration scanner's reader: a recursive reading of the unit's structure over
// the lexer's tokens. It expects nothing: an unexpected token ends the construct being
// read, never the scan. Its parts are read in ParseUnit (unit level, sections and
// fields), ParseTypes (types and their members), ParseRoutines (heads and bodies) and
// ParseSkip (what is passed over).
#pragma once

#include "index/scan/Declarations.h"
#include "index/scan/Lexer.h"
#include "index/scan/ScanWords.h"
#include "index/scan/UnitText.h"

#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tagindex::scan {

struct TScope {
    std::string Name; // dotted
    TDeclKind Kind = TDeclKind::Class;
    TSection Section = TSection::None;
};

// A field and the type it stands in, for the members of an anonymous record as its type.
struct TFieldOwner {
    const TScope* Scope;    // nullptr at unit level
    std::string_view Field;
};

// What the words after a type's "=" make of it.
struct TTypeShape {
    TDeclKind Kind = TDeclKind::Type;
    bool Members = false; // members follow, up to "end"
    bool Helper = false;
    bool ClassOf = false; // "class of TFoo"
};

// A routine whose body holds nested routines: they are tagged under Qualifier.Name.
struct TOuterRoutine {
    std::string_view Qualifier; // "" when unqualified
    std::string_view Name;
};

class TParser {
public:
    // The declarations go to out, emptied first, with the texts asked for.
    TParser(std::string_view text, TDeclarationList& out, TScanTexts texts = {}) : FLex(text), FTexts(texts), FOut(out)
    {
        FOut.clear();
        FOut.reserve(text.size() / 256 + 16);
    }

    void Run()
    {
        Unit();
        LinkBodies();
    }

private:
    // Tokens ------------------------------------------------------------------
    const TToken& Peek(unsigned k = 0)
    {
        // Made in its place in the ring (TToken is trivially destructible), not made
        // aside and copied in.
        while (FAhead <= k)
            new (&FBuf[(FHead + FAhead++) & (Ahead - 1)]) TToken(FLex.Next());
        return FBuf[(FHead + k) & (Ahead - 1)];
    }
    TToken Take()
    {
        if (FAhead == 0) { // straight from the lexer, not through the ring
            const TToken t = FLex.Next();
            FLastLine = t.Line;
            return t;
        }
        const TToken t = FBuf[FHead];
        FHead = (FHead + 1) & (Ahead - 1);
        --FAhead;
        FLastLine = t.Line;
        return t;
    }
    bool AtEnd() { return Peek().Type == TTokenType::End; }

    // Declarations ------------------------------------------------------------
    size_t Emit(const TToken& name, TDeclKind kind, const TScope* scope);
    TDeclaration* At(size_t index) { return index == NoIndex ? nullptr : &FOut[index]; }
    // Where a text of a declaration is written: nowhere when the scan leaves it out.
    std::string* Signature(std::string* s) const { return FTexts.Signature ? s : nullptr; }
    std::string* TypeRef(std::string* s) const { return FTexts.TypeRef ? s : nullptr; }
    std::string* Inherits(std::string* s) const { return FTexts.Inherits ? s : nullptr; }
    void SetEnd(size_t index, int line)
    {
        if (TDeclaration* d = At(index))
            d->EndLine = line;
    }

    // Skipping ----------------------------------------------------------------
    // Passes a bracketed group "[...]" or "(...)" starting at the current token.
    void SkipGroup(std::string* text = nullptr);
    // Passes a type up to the ";", "=", ")" or "]" that ends it (not taken), or up to
    // a record's "end"; a record or object type inside it is passed whole.
    // recordOwner: a record type met is the anonymous type of that field, whose
    // members are tagged under it.
    void SkipType(std::string* text = nullptr, bool stopAtPropertyWord = false, const TFieldOwner* recordOwner = nullptr);
    // Up to and with the ";" that ends a declaration, brackets and record types passed whole.
    void SkipPastSemicolon();
    // A record's or object's members without tags, up to and with its "end".
    void SkipMembers();
    // Statements from the current token, which opens a block (begin, asm, try, case),
    // up to and with the "end" that closes it. Returns that end's line.
    int SkipBlock();
    // The statements of initialization and finalization, up to the unit's "end".
    void SkipUnitStatements();
    static bool IsPropertyWord(const TToken& t);
    // "<T, U: class>" after a name; "" when not written.
    std::string GenericParams(bool written);

    // Unit level --------------------------------------------------------------
    void Unit();
    // The declarations of a type, const, resourcestring or var section, each read by
    // decl(), attributes and stray ";" passed over, up to the first word that names none.
    template <class TDecl> void Section(TDecl decl);
    void TypeSection(const TScope* scope);
    void ConstSection(TDeclKind kind, const TScope* scope = nullptr);
    void VarSection(TDeclKind kind);
    void ConstDecl(TDeclKind kind, const TScope* scope);
    // "A, B: T;" (fields, variables). Anything else is passed to its ";".
    void FieldDecl(TDeclKind kind, const TScope* scope, bool classMember);

    // Types and members -------------------------------------------------------
    // "TFoo = ...;" with its members, enumeration values or type text.
    void TypeDecl(const TScope* scope);
    // The words after "=" that say what the type is, up to its members or its text.
    TTypeShape TypeShape();
    // A forward declaration's ";", or the text of any other type without members (an
    // alias, a set, an array, a procedural type).
    void TypeWithoutMembers(size_t index, const TTypeShape& shape);
    // A class, record, object, interface or helper: its ancestors and its members,
    // tagged under qualified.
    void TypeWithMembers(size_t index, const TTypeShape& shape, std::string qualified);
    // "sealed(TBase, IFoo)", "(TBase) for TThing" (helper): what it inherits, as written.
    std::string Ancestors(bool helper);
    void EnumValues(const std::string& enumName, size_t enumIndex);
    // The members of a class, record, object, interface or helper, up to and with
    // its "end", whose line becomes the type's end line. False when the unit's next
    // part (or its end) came first.
    bool Members(TScope& scope, size_t typeIndex);
    // "case Tag: T of 1: (A: Integer); 2, 3: (B: Word; case ...)" up to the record's
    // "end" or the ")" of an enclosing variant (neither taken).
    void VariantPart(const TScope& scope);
    void FieldList(const TScope& scope);
    void Property(const TScope& scope, bool classMember);

    // Routines ----------------------------------------------------------------
    // A routine's head, and its body where one follows. scope: the type whose member it
    // is (a head without body), or the routine it is nested in (nullptr at unit level).
    void Routine(bool classMember, const TScope* scope, const TOuterRoutine* outer = nullptr);
    // The name after a routine's keyword: an operator's symbols ("+", ":="), kept in
    // symbol, which name's text then points into; or A.B.C<T>, whose last part is the
    // name and the rest its qualifier, its generic parameters going to signature.
    // False when no name is written.
    bool RoutineName(TDeclKind kind, TToken& name, std::string& qualifier, std::string& symbol,
                     std::string& signature);
    // The directives after a head, passed over: "virtual; abstract;", "external 'lib'
    // name 'f';", "[public, alias: 'x']". True when one says the body is elsewhere
    // (forward, external).
    bool RoutineDirectives(bool inType);
    // Whether a body follows a head at unit level.
    bool BodyFollows();
    // What a routine is tagged under: scope (the type it is a member of), the type its
    // qualifier names ("TFoo.Bar"), or the routine it is nested in; parent holds the
    // last two.
    const TScope* RoutineOwner(const TScope* scope, const std::string& qualifier, const TOuterRoutine* outer,
                               TScope& parent);
    // A routine's local declarations (no tags, but nested routines are tagged) and its
    // block. Returns the line of the block's "end".
    int Body(const TOuterRoutine* outer);
    // A body takes the section of the member it implements.
    void LinkBodies();

    static constexpr size_t NoIndex = static_cast<size_t>(-1);
    static constexpr unsigned Ahead = 4; // a power of two
    TLexer FLex;
    TScanTexts FTexts;
    TToken FBuf[Ahead];
    unsigned FHead = 0;
    unsigned FAhead = 0;
    int FLastLine = 0; // the line of the last token taken
    int FSilent = 0;   // inside local declarations: nothing is tagged
    TUnitPart FPart = TUnitPart::Program;
    TDeclKind FOuterKind = TDeclKind::Procedure;
    // Views into the unit's text, compared without case.
    std::unordered_map<std::string_view, TDeclKind, TFoldedHash, TFoldedEqual> FTypeKinds;
    std::vector<TToken> FNames; // the names of the field declaration being read
    TDeclarationList& FOut;
};

} // namespace tagindex::scan
