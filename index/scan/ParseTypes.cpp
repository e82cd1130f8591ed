// The declaration scanner on types: classes, records, enumerations and the rest, and their members.
#include "index/scan/Parser.h"
#include "index/scan/ScanWords.h"

namespace tagindex::scan {

void TParser::TypeDecl(const TScope* scope)
{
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
    const std::string qualified = scope && !scope->Name.empty() ? scope->Name + "." + std::string(name.Text)
                                                                : std::string(name.Text);
    bool distinct = false;
    if (IsWord(Peek(), "type")) {
        Take();
        distinct = true;
    }
    while (IsWord(Peek(), "packed") || IsWord(Peek(), "bitpacked"))
        Take();
    const TToken k = Peek();
    TDeclKind kind = TDeclKind::Type;
    bool body = false;       // members follow, up to "end"
    bool helper = false;
    bool classOf = false;
    if (distinct && IsWord(k, "helper")) {
        Take();
        helper = true;
    } else if (IsWord(k, "class")) {
        Take();
        if (IsSymbol(Peek(), ";")) {
            kind = TDeclKind::Forward;
        } else if (IsWord(Peek(), "of")) {
            kind = TDeclKind::Type;
            classOf = true;
        } else if (IsWord(Peek(), "helper")) {
            Take();
            helper = true;
        } else {
            kind = TDeclKind::Class;
            body = true;
        }
    } else if (IsWord(k, "record")) {
        Take();
        if (IsWord(Peek(), "helper")) {
            Take();
            helper = true;
        } else {
            kind = TDeclKind::Record;
            body = true;
        }
    } else if (IsWord(k, "object")) {
        Take();
        kind = TDeclKind::Object;
        body = true;
    } else if (IsWord(k, "interface") || IsWord(k, "dispinterface")) {
        Take();
        if (IsSymbol(Peek(), ";")) {
            kind = TDeclKind::Forward;
        } else {
            kind = TDeclKind::Interface;
            body = true;
        }
    } else if (IsSymbol(k, "(")) {
        kind = TDeclKind::Enum;
    } else if (IsWord(k, "set")) {
        kind = TDeclKind::SetType;
    } else if (IsWord(k, "array")) {
        kind = TDeclKind::ArrayType;
    } else if (IsWord(k, "procedure") || IsWord(k, "function") ||
               (IsWord(k, "reference") && IsWord(Peek(1), "to"))) {
        kind = TDeclKind::ProcType;
    }
    if (helper) {
        kind = TDeclKind::Helper;
        body = true;
    }
    const size_t index = Emit(name, kind, scope);
    if (TDeclaration* d = At(index))
        d->Signature = generic;
    if (FSilent == 0) {
        if (kind == TDeclKind::Forward)
            FTypeKinds.emplace(name.Text, kind);
        else
            FTypeKinds[name.Text] = kind;
    }

    if (kind == TDeclKind::Enum) {
        EnumValues(qualified, index);
        SkipPastSemicolon();
        SetEnd(index, FLastLine);
        return;
    }
    if (!body) {
        if (kind == TDeclKind::Forward) {
            SetEnd(index, Take().Line);
            return;
        }
        TDeclaration* d = At(index);
        if (d && classOf && FTexts.TypeRef)
            d->TypeRef = "class";
        SkipType(d && kind == TDeclKind::Type ? TypeRef(&d->TypeRef) : nullptr);
        SkipPastSemicolon();
        SetEnd(index, FLastLine);
        return;
    }
    // Ancestors: "class sealed(TBase, IFoo)", "helper(TBase) for TThing".
    std::string inherits;
    while (IsWord(Peek(), "abstract") || IsWord(Peek(), "sealed"))
        Take();
    if (IsSymbol(Peek(), "(")) {
        SkipGroup(Inherits(&inherits));
        if (inherits.size() >= 2)
            inherits = inherits.substr(1, inherits.size() - 2);
    }
    if (helper && IsWord(Peek(), "for")) {
        // "for TThing", "for Unit.TThing", "for TList<Integer>"
        Take();
        inherits.clear();
        while (Peek().Type == TTokenType::Ident) {
            const std::string_view part = Take().Text;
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
    if (TDeclaration* d = At(index))
        d->Inherits = inherits;
    if (IsSymbol(Peek(), ";") && kind != TDeclKind::Record) {
        // "EFoo = class(Exception);": a class without members.
        SetEnd(index, Take().Line);
        return;
    }
    TScope members{qualified, kind, TSection::None};
    if (Members(members, index))
        SkipPastSemicolon(); // hints ("end deprecated;") and the ";"
}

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
            const bool strict = IsWord(t, "strict");
            if (strict)
                Take();
            const TToken s = Take();
            scope.Section = IsWord(s, "private")     ? (strict ? TSection::StrictPrivate : TSection::Private)
                            : IsWord(s, "protected") ? (strict ? TSection::StrictProtected : TSection::Protected)
                            : IsWord(s, "public")    ? TSection::Public
                            : IsWord(s, "published") ? TSection::Published
                                                     : TSection::Automated;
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
            VariantPart(scope);
            continue;
        }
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
        case TMode::Type: TypeDecl(&scope); break;
        }
    }
}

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
        SkipType(d ? TypeRef(&d->TypeRef) : nullptr, true);
    }
    SkipPastSemicolon();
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
