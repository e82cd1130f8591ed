// The declaration scanner on routines: heads, directives, bodies and nested routines.
#include "index/Parser.h"
#include "index/ScanWords.h"

#include <unordered_map>

namespace tagindex::scan {

void TParser::Routine(bool classMember, const TScope* scope, const std::string* outer)
{
    const TToken keyword = Take();
    const TDeclKind kind = RoutineKind(keyword);
    const bool inType = scope != nullptr;
    TToken name = Peek();
    std::string qualifier;
    std::string signature;
    std::string symbol; // an operator's name, which name.Text then points into
    bool named = false;
    if (kind == TDeclKind::Operator && name.Type == TTokenType::Symbol) {
        // "operator + (...)", "operator := (...)", "operator ** (...)"
        while (Peek().Type == TTokenType::Symbol && !IsSymbol(Peek(), "(") && !IsSymbol(Peek(), ";")) {
            if (symbol.empty())
                name = Peek();
            symbol += Take().Text;
        }
        name.Text = symbol;
        name.Type = TTokenType::Ident;
        named = !symbol.empty();
    } else if (name.Type == TTokenType::Ident) {
        // A.B.C<T>: the last part is the name, the rest qualifies it.
        for (;;) {
            name = Take();
            std::string generic;
            if (IsSymbol(Peek(), "<"))
                generic = GenericParams();
            if (IsSymbol(Peek(), ".") && Peek(1).Type == TTokenType::Ident) {
                Take();
                if (!qualifier.empty())
                    qualifier += '.';
                qualifier += name.Text;
                continue;
            }
            signature = generic;
            break;
        }
        named = true;
    }
    if (inType && IsSymbol(Peek(), "=")) {
        SkipPastSemicolon(); // "procedure IFoo.Bar = Baz;": a method resolution
        return;
    }
    if (IsSymbol(Peek(), "("))
        SkipGroup(&signature);
    std::string result;
    if (kind == TDeclKind::Operator && Peek().Type == TTokenType::Ident && IsSymbol(Peek(1), ":"))
        Take(); // the result's name
    if (IsSymbol(Peek(), ":")) {
        Take();
        SkipType(&result);
    }
    if (IsSymbol(Peek(), ";"))
        Take();
    bool noBody = inType || FPart == TUnitPart::Interface;
    // Directives: "virtual; abstract;", "external 'lib' name 'f';", "message WM_X;"
    for (;;) {
        const TToken& t = Peek();
        if (IsSymbol(t, "[")) { // [public, alias: 'x']
            SkipGroup();
            if (IsSymbol(Peek(), ";"))
                Take();
            continue;
        }
        const bool directive = IsDirective(t) || (!inType && (IsWord(t, "public") || IsWord(t, "export")));
        if (!directive || IsSymbol(Peek(1), ":") || IsSymbol(Peek(1), ",") || IsSymbol(Peek(1), "="))
            break;
        if (IsWord(t, "forward") || IsWord(t, "external"))
            noBody = true;
        SkipPastSemicolon();
    }
    bool body = false;
    if (!noBody) {
        const TToken& t = Peek();
        body = FPart == TUnitPart::Implementation || IsWord(t, "begin") || IsWord(t, "asm") ||
               IsWord(t, "var") || IsWord(t, "const") || IsWord(t, "type") || IsWord(t, "label") ||
               IsWord(t, "threadvar");
    }
    if (!named) {
        if (body)
            Body(nullptr);
        return;
    }
    TScope parent;
    const TScope* owner = scope;
    if (!qualifier.empty()) {
        parent.Name = qualifier;
        const size_t dot = qualifier.rfind('.');
        const auto known = FTypeKinds.find(Lower(dot == std::string::npos ? qualifier : qualifier.substr(dot + 1)));
        parent.Kind = known == FTypeKinds.end() ? TDeclKind::Class : known->second;
        owner = &parent;
    } else if (outer) {
        parent.Name = *outer;
        parent.Kind = FOuterKind;
        owner = &parent;
    }
    const size_t index = Emit(name, kind, owner);
    if (TDeclaration* d = At(index)) {
        d->Signature = signature;
        d->TypeRef = result;
        d->IsBody = body;
        d->IsClassMember = classMember;
        d->EndLine = FLastLine;
    }
    if (body) {
        const std::string full = qualifier.empty() ? std::string(name.Text) : qualifier + "." + std::string(name.Text);
        const TDeclKind saved = FOuterKind;
        FOuterKind = kind;
        const int end = Body(&full);
        FOuterKind = saved;
        SetEnd(index, end);
    }
}

int TParser::Body(const std::string* outer)
{
    for (;;) {
        const TToken& t = Peek();
        if (t.Type == TTokenType::End)
            return FLastLine;
        if (IsWord(t, "begin") || IsWord(t, "asm")) {
            const int end = SkipBlock();
            if (IsSymbol(Peek(), ";"))
                Take();
            return end;
        }
        if (IsWord(t, "var") || IsWord(t, "threadvar")) {
            Take();
            ++FSilent;
            VarSection(TDeclKind::Variable);
            --FSilent;
        } else if (IsWord(t, "const") || IsWord(t, "resourcestring")) {
            Take();
            ++FSilent;
            ConstSection(TDeclKind::Constant);
            --FSilent;
        } else if (IsWord(t, "type")) {
            Take();
            ++FSilent;
            TypeSection(nullptr);
            --FSilent;
        } else if (IsWord(t, "label")) {
            SkipPastSemicolon();
        } else if (IsRoutineWord(t)) {
            Routine(false, nullptr, outer);
        } else if (IsWord(t, "class") && IsRoutineWord(Peek(1))) {
            Take();
            Routine(true, nullptr, outer);
        } else if (IsSymbol(t, "[")) {
            SkipGroup();
        } else {
            return FLastLine; // no block where one belongs: the unit goes on
        }
    }
}

void TParser::LinkBodies()
{
    std::unordered_map<std::string, TSection> sections;
    for (const auto& d : FOut)
        if (!d.IsBody && !d.Parent.empty() && d.Section != TSection::None)
            sections.emplace(Lower(d.Parent) + '.' + Lower(d.Name), d.Section);
    if (sections.empty())
        return;
    for (auto& d : FOut) {
        if (d.IsBody && !d.Parent.empty()) {
            const auto s = sections.find(Lower(d.Parent) + '.' + Lower(d.Name));
            if (s != sections.end())
                d.Section = s->second;
        }
    }
}

} // namespace tagindex::scan
