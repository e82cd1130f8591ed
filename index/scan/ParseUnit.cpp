// The declaration scanner at unit level: the parts of a unit, its sections and fields.
#include "index/scan/Parser.h"
#include "index/scan/ScanWords.h"

namespace tagindex::scan {

// Dispatches on the word that opens each construct. The section readers return at the first token
// they cannot use without taking it, so this loop sees it next. Each branch must take at least one
// token, or the scan would stand still.
void TParser::Unit()
{
    for (;;) {
        const TToken& t = Peek();
        if (t.Type == TTokenType::End)
            return;
        // An escaped word such as "&type" is a plain name and must not open a section.
        if (t.Type != TTokenType::Ident || t.Escaped) {
            if (IsSymbol(t, "["))
                SkipGroup();
            else
                Take();
            continue;
        }
        if (IsWord(t, "unit") || IsWord(t, "program") || IsWord(t, "library") || IsWord(t, "package")) {
            const bool program = !IsWord(t, "unit");
            Take();
            TToken name = Peek();
            // Keeps the last part of a dotted name: "unit A.B.C;" is tagged as C.
            while (name.Type == TTokenType::Ident && IsSymbol(Peek(1), ".")) {
                Take();
                Take();
                name = Peek();
            }
            if (name.Type == TTokenType::Ident) {
                FPart = program ? TUnitPart::Program : TUnitPart::Interface;
                Emit(Take(), TDeclKind::Unit, nullptr);
            }
            SkipPastSemicolon();
        } else if (IsWord(t, "interface")) {
            Take();
            // An interface type does not get here, as TypeDecl reads it after its "="; at this
            // level the word opens the unit's section.
            FPart = TUnitPart::Interface;
        } else if (IsWord(t, "implementation")) {
            Take();
            FPart = TUnitPart::Implementation;
        } else if (IsWord(t, "type")) {
            Take();
            TypeSection(nullptr);
        } else if (IsWord(t, "const")) {
            Take();
            ConstSection(TDeclKind::Constant);
        } else if (IsWord(t, "resourcestring")) {
            Take();
            ConstSection(TDeclKind::ResourceString);
        } else if (IsWord(t, "var") || IsWord(t, "threadvar")) {
            Take();
            VarSection(TDeclKind::Variable);
        } else if (IsRoutineWord(t) || IsWord(t, "operator")) {
            Routine(false, nullptr);
        } else if (IsWord(t, "class") && (IsRoutineWord(Peek(1)) || IsWord(Peek(1), "operator"))) {
            Take();
            Routine(true, nullptr);
        } else if (IsWord(t, "begin")) {
            // "begin" is left in place, because SkipBlock expects to start on the word that opens
            // the block.
            SkipBlock();
        } else if (IsWord(t, "initialization") || IsWord(t, "finalization")) {
            Take();
            SkipUnitStatements();
        } else if (IsWord(t, "uses") || IsWord(t, "label") || IsWord(t, "exports") || IsWord(t, "contains") ||
                   IsWord(t, "requires")) {
            SkipPastSemicolon();
        } else {
            Take();
        }
    }
}

// decl must take at least one token, or this loop would not end. The readers passed in do so, as
// they are called with a name that is not reserved at hand.
template <class TDecl> void TParser::Section(TDecl decl)
{
    for (;;) {
        const TToken& t = Peek();
        if (IsSymbol(t, "["))
            SkipGroup(); // attributes
        else if (IsSymbol(t, ";"))
            Take();
        else if (t.Type == TTokenType::Ident && !IsReserved(t))
            decl();
        else
            return;
    }
}

void TParser::TypeSection(const TScope* scope) { Section([&] { TypeDecl(scope); }); }
void TParser::ConstSection(TDeclKind kind, const TScope* scope) { Section([&] { ConstDecl(kind, scope); }); }
void TParser::VarSection(TDeclKind kind) { Section([&] { FieldDecl(kind, nullptr, false); }); }

// Serves constants and resource strings. In "A: Integer = 5;" the type's text stops at "=", and
// the value is passed over with the rest up to the ";".
void TParser::ConstDecl(TDeclKind kind, const TScope* scope)
{
    const TToken name = Take();
    if (!IsSymbol(Peek(), "=") && !IsSymbol(Peek(), ":")) {
        SkipPastSemicolon();
        return;
    }
    const size_t index = Emit(name, kind, scope);
    if (IsSymbol(Peek(), ":")) {
        Take();
        TDeclaration* d = At(index);
        SkipType(d ? TypeRef(&d->TypeRef) : nullptr);
    }
    SkipPastSemicolon();
    SetEnd(index, FLastLine);
}

void TParser::FieldDecl(TDeclKind kind, const TScope* scope, bool classMember)
{
    // The names are read before anything nested is: FNames is free again once they are tagged.
    FNames.clear();
    for (;;) {
        const TToken& t = Peek();
        if (t.Type != TTokenType::Ident || IsReserved(t))
            break;
        FNames.push_back(Take());
        if (IsSymbol(Peek(), ","))
            Take();
        else
            break;
    }
    if (FNames.empty() || !IsSymbol(Peek(), ":")) {
        // Takes one token so that a caller's loop moves on, but leaves "end" for the reader of the
        // enclosing type.
        if (FNames.empty() && !AtEnd() && !IsWord(Peek(), "end"))
            Take();
        // A ")" closes the enclosing variant, and FieldList must still find it.
        if (!FNames.empty() && !IsSymbol(Peek(), ")"))
            SkipPastSemicolon();
        return;
    }
    Take(); // ":"
    // Emit gives consecutive indices, or none at all when nothing is tagged.
    const size_t count = FNames.size();
    // With A and B emitted at 10 and 11, first is 10 and count 2. Those two numbers are enough to
    // find the tags again after SkipType, which may read nested fields and so overwrite FNames.
    size_t first = NoIndex;
    for (size_t i = 0; i < count; ++i) {
        const size_t index = Emit(FNames[i], kind, scope);
        if (i == 0)
            first = index;
    }
    // An anonymous record's fields ("F: array[0..1] of record ... end") belong to the field.
    // The type's text is written only for fields that are tagged (not a routine's locals).
    const TFieldOwner inner{scope, FNames.front().Text};
    // Collected in a local string, since nested fields may add to the declaration list meanwhile,
    // and since each name gets its own copy.
    std::string type;
    // With several names there is no single owner, so the members of "A, B: record ... end" are
    // not tagged under either.
    SkipType(first != NoIndex ? TypeRef(&type) : nullptr, false, count == 1 ? &inner : nullptr);
    if (IsSymbol(Peek(), "=")) { // an initial value, up to the ";"
        Take();
        SkipType();
    }
    for (size_t i = 0; first != NoIndex && i < count; ++i) {
        if (TDeclaration* d = At(first + i)) {
            d->TypeRef = type;
            d->IsClassMember = classMember;
            d->EndLine = FLastLine;
        }
    }
    // Optional, as the last field before "end" or ")" may go without it.
    if (IsSymbol(Peek(), ";"))
        Take();
}

} // namespace tagindex::scan
