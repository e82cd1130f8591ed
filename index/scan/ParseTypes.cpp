// The declaration scanner on types: classes, records, enumerations and the rest, and their members.
#include "index/scan/Parser.h"
#include "index/scan/ScanWords.h"

namespace tagindex::scan {

namespace {

// A type's name as its members are tagged under it: "TOuter.TInner" for a nested one.
std::string Qualified(const TScope* scope, std::string_view name)
{
    return scope && !scope->Name.empty() ? scope->Name + "." + std::string(name) : std::string(name);
}

} // namespace

// The tag is emitted once TypeShape has found the kind and before any member is read, so a type
// stands ahead of its members in the list. From then on the type is held by index, because member
// tags go into the same list; At(index) gives nullptr when nothing was tagged.
void TParser::TypeDecl(const TScope* scope)
{
    // A prefix only when a name follows: in "generic = Integer" the word is itself the type's
    // name.
    if (IsWord(Peek(), "generic") && Peek(1).Type == TTokenType::Ident)
        Take();
    const TToken name = Take();
    std::string generic;
    if (IsSymbol(Peek(), "<"))
        generic = GenericParams(FTexts.Signature);
    if (!IsSymbol(Peek(), "=")) {
        SkipPastSemicolon();
        return;
    }
    Take(); // "="
    const TTypeShape shape = TypeShape();
    const size_t index = Emit(name, shape.Kind, scope);
    if (TDeclaration* d = At(index))
        d->Signature = generic;
    // A forward declaration is entered only if the name is still unknown, while a full one
    // overwrites. "TFoo = class;" followed by "TFoo = class ... end;" leaves Class, and a later
    // forward cannot undo it. Types local to a routine, read while FSilent is above 0, stay out of
    // the map.
    if (FSilent == 0) {
        if (shape.Kind == TDeclKind::Forward)
            FTypeKinds.emplace(name.Text, shape.Kind);
        else
            FTypeKinds[name.Text] = shape.Kind;
    }
    if (shape.Kind == TDeclKind::Enum) {
        EnumValues(Qualified(scope, name.Text), index);
        // Replaces the line of the ")" set by EnumValues with that of the last token passed here,
        // normally the ";".
        SkipPastSemicolon();
        SetEnd(index, FLastLine);
    } else if (shape.Members) {
        TypeWithMembers(index, shape, Qualified(scope, name.Text));
    } else {
        TypeWithoutMembers(index, shape);
    }
}

// Takes the words that classify the type and leaves its text: "(", "set", "array" and "procedure"
// are looked at but not taken, since EnumValues or SkipType starts from them. Whatever matches no
// case keeps the default kind, so "TId = Integer" is a plain Type.
TTypeShape TParser::TypeShape()
{
    const bool distinct = IsWord(Peek(), "type"); // "type Integer"
    if (distinct)
        Take();
    while (IsWord(Peek(), "packed") || IsWord(Peek(), "bitpacked"))
        Take();
    const TToken k = Peek();
    TTypeShape shape;
    const auto members = [&](TDeclKind kind) {
        shape.Kind = kind;
        shape.Members = true;
    };
    // Only "type helper" opens a helper here; in "TFoo = helper;" the word is an ordinary type
    // name.
    if (distinct && IsWord(k, "helper")) {
        Take();
        shape.Helper = true;
    } else if (IsWord(k, "class")) {
        Take();
        if (IsSymbol(Peek(), ";")) {
            // The ";" is left for TypeWithoutMembers, which takes it as the end of the
            // declaration.
            shape.Kind = TDeclKind::Forward;
        } else if (IsWord(Peek(), "of")) {
            // Kind stays Type, and "of" is not taken, so that it becomes part of the type's text.
            shape.ClassOf = true;
        } else if (IsWord(Peek(), "helper")) {
            Take();
            shape.Helper = true;
        } else {
            members(TDeclKind::Class);
        }
    } else if (IsWord(k, "record")) {
        Take();
        if (IsWord(Peek(), "helper")) {
            Take();
            shape.Helper = true;
        } else {
            members(TDeclKind::Record);
        }
    } else if (IsWord(k, "object")) {
        Take();
        members(TDeclKind::Object);
    } else if (IsWord(k, "interface") || IsWord(k, "dispinterface")) {
        Take();
        if (IsSymbol(Peek(), ";"))
            shape.Kind = TDeclKind::Forward;
        else
            members(TDeclKind::Interface);
    } else if (IsSymbol(k, "(")) {
        shape.Kind = TDeclKind::Enum;
    } else if (IsWord(k, "set")) {
        shape.Kind = TDeclKind::SetType;
    } else if (IsWord(k, "array")) {
        shape.Kind = TDeclKind::ArrayType;
    } else if (IsWord(k, "procedure") || IsWord(k, "function") || (IsWord(k, "reference") && IsWord(Peek(1), "to"))) {
        // "reference" counts only with "to" after it; alone it may be the name of an aliased type.
        shape.Kind = TDeclKind::ProcType;
    }
    if (shape.Helper)
        members(TDeclKind::Helper);
    return shape;
}

void TParser::TypeWithoutMembers(size_t index, const TTypeShape& shape)
{
    if (shape.Kind == TDeclKind::Forward) {
        SetEnd(index, Take().Line);
        return;
    }
    TDeclaration* d = At(index);
    // TypeShape has already taken "class", so the word is put back by hand ahead of the "of TFoo"
    // that SkipType reads.
    if (d && shape.ClassOf && FTexts.TypeRef)
        d->TypeRef = "class";
    // Text is kept for kind Type alone (aliases and "class of"); sets, arrays and procedural types
    // are passed over without it.
    SkipType(d && shape.Kind == TDeclKind::Type ? TypeRef(&d->TypeRef) : nullptr);
    SkipPastSemicolon();
    SetEnd(index, FLastLine);
}

void TParser::TypeWithMembers(size_t index, const TTypeShape& shape, std::string qualified)
{
    const std::string inherits = Ancestors(shape.Helper);
    if (TDeclaration* d = At(index))
        d->Inherits = inherits;
    // The ";" directly after the ancestors means there is no "end" to look for; reading on into
    // Members would take the declarations that follow as members of this type.
    if (IsSymbol(Peek(), ";") && shape.Kind != TDeclKind::Record) {
        // "EFoo = class(Exception);": a class without members.
        SetEnd(index, Take().Line);
        return;
    }
    TScope members{std::move(qualified), shape.Kind, TSection::None};
    // On false, Members stopped at a word such as "implementation" without taking it. Skipping to
    // a ";" would then swallow the start of the next part, which Unit still has to see.
    if (Members(members, index))
        SkipPastSemicolon(); // hints ("end deprecated;") and the ";"
}

std::string TParser::Ancestors(bool helper)
{
    std::string inherits;
    while (IsWord(Peek(), "abstract") || IsWord(Peek(), "sealed"))
        Take();
    if (IsSymbol(Peek(), "(")) {
        SkipGroup(Inherits(&inherits));
        // Strips the brackets: "(TBase)" has 7 characters, and substr(1, 5) leaves "TBase". The
        // size test also covers the scan without ancestor texts, where the string is empty and
        // size() - 2 would wrap around.
        if (inherits.size() >= 2)
            inherits = inherits.substr(1, inherits.size() - 2);
    }
    if (helper && IsWord(Peek(), "for")) {
        // "for TThing", "for Unit.TThing", "for TList<Integer>"
        Take();
        // For a helper the extended type replaces the ancestor: "(TBase) for TThing" gives
        // "TThing".
        inherits.clear();
        while (Peek().Type == TTokenType::Ident) {
            const std::string_view part = Take().Text;
            // The tokens are taken whether or not the text is wanted, so the reading position does
            // not depend on FTexts.
            if (FTexts.Inherits)
                inherits += part;
            if (IsSymbol(Peek(), "<"))
                inherits += GenericParams(FTexts.Inherits);
            if (!IsSymbol(Peek(), "."))
                break;
            const std::string_view dot = Take().Text;
            if (FTexts.Inherits)
                inherits += dot;
        }
    }
    return inherits;
}

// Tags the values under the enumeration's name, as in "TColor.Red". Commas fall to the Take at the
// end of the loop.
void TParser::EnumValues(const std::string& enumName, size_t enumIndex)
{
    Take(); // "("
    const TScope scope{enumName, TDeclKind::Enum, TSection::None};
    for (;;) {
        const TToken& t = Peek();
        if (t.Type == TTokenType::End)
            return;
        if (IsSymbol(t, ")")) {
            SetEnd(enumIndex, Take().Line);
            return;
        }
        if (t.Type == TTokenType::Ident) {
            const size_t index = Emit(Take(), TDeclKind::EnumValue, &scope);
            SetEnd(index, FLastLine);
            if (IsSymbol(Peek(), "=") || IsSymbol(Peek(), ":=")) {
                // "a = 1 + 2", "a := -(1)": up to the "," or ")" at this depth
                int depth = 0;
                // Depth keeps inner brackets from ending the value: in "a = Ord(b), c" the ")"
                // after b brings depth from 1 back to 0, and the "," then ends it. That "," or ")"
                // is left for the outer loop.
                while (!AtEnd()) {
                    const TToken& v = Peek();
                    if (depth == 0 && (IsSymbol(v, ",") || IsSymbol(v, ")")))
                        break;
                    if (IsSymbol(v, "(") || IsSymbol(v, "["))
                        ++depth;
                    else if (IsSymbol(v, ")") || IsSymbol(v, "]"))
                        --depth;
                    Take();
                }
            }
            continue;
        }
        if (IsSymbol(t, ";") || IsReserved(t))
            return; // not an enumeration after all
        Take();
    }
}

// One loop over the members, steered by state that outlives a single member: mode says how a bare
// name is read, and scope.Section holds until the next section word. Words with a meaning of their
// own must be tested before the IsReserved check, which would drop them.
bool TParser::Members(TScope& scope, size_t typeIndex)
{
    enum class TMode { Field, Const, Type } mode = TMode::Field;
    bool classMember = false; // the next member follows "class"
    bool classVars = false;   // inside a "class var" block
    for (;;) {
        const TToken& t = Peek();
        if (t.Type == TTokenType::End)
            return false;
        if (IsWord(t, "end")) {
            SetEnd(typeIndex, Take().Line);
            return true;
        }
        if (IsSymbol(t, ";")) {
            Take();
            continue;
        }
        if (IsSymbol(t, "[")) {
            SkipGroup(); // a GUID or attributes
            continue;
        }
        if (t.Type != TTokenType::Ident) {
            Take();
            continue;
        }
        if (IsSectionWord(t) || (IsWord(t, "strict") && (IsWord(Peek(1), "private") || IsWord(Peek(1), "protected")))) {
            // Read before the Take, as t refers to a slot of the token ring that later reading may
            // refill.
            const bool strict = IsWord(t, "strict");
            if (strict)
                Take();
            const TToken s = Take();
            scope.Section = IsWord(s, "private")     ? (strict ? TSection::StrictPrivate : TSection::Private)
                            : IsWord(s, "protected") ? (strict ? TSection::StrictProtected : TSection::Protected)
                            : IsWord(s, "public")    ? TSection::Public
                            : IsWord(s, "published") ? TSection::Published
                                                     : TSection::Automated;
            // A section word also closes an open const, type or class var block, so the names
            // after it are fields again.
            mode = TMode::Field;
            classVars = false;
            continue;
        }
        if (IsWord(t, "class")) {
            Take();
            classMember = true;
            continue;
        }
        if (IsWord(t, "generic") && IsRoutineWord(Peek(1))) {
            Take();
            continue;
        }
        // "operator" is not reserved; without "class" before it, it can be a field's name.
        if (IsRoutineWord(t) || (IsWord(t, "operator") && classMember)) {
            Routine(classMember, &scope);
            classMember = false;
            continue;
        }
        if (IsWord(t, "property")) {
            Property(scope, classMember);
            classMember = false;
            continue;
        }
        if (IsWord(t, "var") || IsWord(t, "threadvar")) {
            Take();
            mode = TMode::Field;
            // "class var" marks the whole block, not just its first name, so the flag moves from
            // classMember to classVars.
            classVars = classMember;
            classMember = false;
            continue;
        }
        if (IsWord(t, "const")) {
            Take();
            mode = TMode::Const;
            classMember = false;
            continue;
        }
        if (IsWord(t, "type")) {
            Take();
            mode = TMode::Type;
            classMember = false;
            continue;
        }
        if (IsWord(t, "case")) {
            // Stops ahead of the record's "end", which the next turn of this loop takes.
            VariantPart(scope);
            continue;
        }
        // Left untaken for Unit, which switches parts on these words.
        if (IsWord(t, "implementation") || IsWord(t, "initialization") || IsWord(t, "begin") ||
            IsWord(t, "finalization"))
            return false; // a type left open: the unit goes on
        if (IsReserved(t)) {
            Take();
            continue;
        }
        switch (mode) {
        case TMode::Field: FieldDecl(TDeclKind::Field, &scope, classVars); break;
        case TMode::Const: ConstDecl(TDeclKind::Constant, &scope); break;
        // Recurses with this scope, so a nested type and its members get the dotted name.
        case TMode::Type: TypeDecl(&scope); break;
        }
    }
}

// Tags the fields of all variants directly under the record: "case Tag: T of 1: (A: Integer); 2:
// (B: Word)" gives Tag, A and B. A nested case recurses through FieldList, and its closing ")" is
// left for the call that took the "(".
void TParser::VariantPart(const TScope& scope)
{
    Take(); // "case"
    if (Peek().Type == TTokenType::Ident && IsSymbol(Peek(1), ":")) {
        const TToken tag = Take();
        Take();
        const size_t index = Emit(tag, TDeclKind::Field, &scope);
        TDeclaration* d = At(index);
        TTextBuilder b(d ? TypeRef(&d->TypeRef) : nullptr);
        while (!AtEnd() && !IsWord(Peek(), "of"))
            b.Add(Take());
        SetEnd(index, FLastLine);
    }
    // Without a tag field, as in "case Integer of", this passes the selector type; with one, the
    // loop above has already reached "of".
    while (!AtEnd() && !IsWord(Peek(), "of") && !IsWord(Peek(), "end"))
        Take();
    if (IsWord(Peek(), "of"))
        Take();
    for (;;) {
        const TToken& t = Peek();
        if (t.Type == TTokenType::End || IsWord(t, "end") || IsSymbol(t, ")"))
            return;
        if (IsSymbol(t, "(")) {
            Take();
            FieldList(scope);
            if (IsSymbol(Peek(), ")"))
                Take();
            continue;
        }
        Take(); // labels, ":" and ";"
    }
}

void TParser::FieldList(const TScope& scope)
{
    for (;;) {
        const TToken& t = Peek();
        if (t.Type == TTokenType::End || IsSymbol(t, ")") || IsWord(t, "end"))
            return;
        // Every branch takes at least one token or returns at a closing one, which keeps this loop
        // moving.
        if (IsWord(t, "case"))
            VariantPart(scope);
        else if (t.Type == TTokenType::Ident && !IsReserved(t))
            FieldDecl(TDeclKind::Field, &scope, false);
        else
            Take();
    }
}

void TParser::Property(const TScope& scope, bool classMember)
{
    Take(); // "property"
    if (Peek().Type != TTokenType::Ident) {
        SkipPastSemicolon();
        return;
    }
    const size_t index = Emit(Take(), TDeclKind::Property, &scope);
    TDeclaration* d = At(index);
    if (IsSymbol(Peek(), "["))
        SkipGroup(d ? Signature(&d->Signature) : nullptr);
    if (IsSymbol(Peek(), ":")) {
        Take();
        // Stopping at a property word keeps "read FItem write SetItem" out of the type.
        SkipType(d ? TypeRef(&d->TypeRef) : nullptr, true);
    }
    SkipPastSemicolon();
    // "default;" stands after the property's own ";", yet belongs to it and extends its end line.
    // The ";" is required so that a field "default: Integer" is left for Members.
    if (IsWord(Peek(), "default") && IsSymbol(Peek(1), ";")) {
        Take();
        Take();
    }
    if (TDeclaration* e = At(index)) {
        e->IsClassMember = classMember;
        e->EndLine = FLastLine;
    }
}

} // namespace tagindex::scan
