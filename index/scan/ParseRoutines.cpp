// The declaration scanner on routines: heads, directives, bodies and nested routines.
#include "index/scan/Parser.h"
#include "index/scan/ScanWords.h"

#include <vector>

namespace tagindex::scan {

void TParser::Routine(bool classMember, const TScope* scope, const TOuterRoutine* outer)
{
    const TDeclKind kind = RoutineKind(Take());
    const bool inType = scope != nullptr;
    // The head's texts are built in the thread's memory, kept from routine to routine,
    // and copied into the declaration's: a nested routine is read only after that.
    thread_local std::string signature, result;
    signature.clear();
    result.clear();
    TToken name;
    std::string qualifier, symbol; // symbol: an operator's name, which name.Text then points into
    const bool named = RoutineName(kind, name, qualifier, symbol, signature);
    if (inType && IsSymbol(Peek(), "=")) {
        SkipPastSemicolon(); // "procedure IFoo.Bar = Baz;": a method resolution
        return;
    }
    if (IsSymbol(Peek(), "("))
        SkipGroup(Signature(&signature));
    if (kind == TDeclKind::Operator && Peek().Type == TTokenType::Ident && IsSymbol(Peek(1), ":"))
        Take(); // the result's name
    if (IsSymbol(Peek(), ":")) {
        Take();
        SkipType(TypeRef(&result));
    }
    if (IsSymbol(Peek(), ";"))
        Take();
    const bool elsewhere = RoutineDirectives(inType);
    const bool body = !elsewhere && !inType && FPart != TUnitPart::Interface && BodyFollows();
    if (!named) {
        if (body)
            Body(nullptr);
        return;
    }
    TScope parent;
    const size_t index = Emit(name, kind, RoutineOwner(scope, qualifier, outer, parent));
    if (TDeclaration* d = At(index)) {
        d->Signature = signature;
        d->TypeRef = result;
        d->IsBody = body;
        d->IsClassMember = classMember;
        d->EndLine = FLastLine;
    }
    if (body) {
        const TOuterRoutine full{qualifier, name.Text};
        const TDeclKind saved = FOuterKind;
        FOuterKind = kind;
        const int end = Body(&full);
        FOuterKind = saved;
        SetEnd(index, end);
    }
}

inline bool TParser::RoutineName(TDeclKind kind, TToken& name, std::string& qualifier, std::string& symbol,
                          std::string& signature)
{
    name = Peek();
    if (kind == TDeclKind::Operator && name.Type == TTokenType::Symbol) {
        // "operator + (...)", "operator := (...)", "operator ** (...)"
        while (Peek().Type == TTokenType::Symbol && !IsSymbol(Peek(), "(") && !IsSymbol(Peek(), ";")) {
            if (symbol.empty())
                name = Peek();
            symbol += Take().Text;
        }
        name.Text = symbol;
        name.Type = TTokenType::Ident;
        return !symbol.empty();
    }
    if (name.Type != TTokenType::Ident)
        return false;
    // A.B.C<T>: the last part is the name, the rest qualifies it.
    for (;;) {
        name = Take();
        std::string generic;
        if (IsSymbol(Peek(), "<"))
            generic = GenericParams(FTexts.Signature);
        if (!IsSymbol(Peek(), ".") || Peek(1).Type != TTokenType::Ident) {
            signature = generic;
            return true;
        }
        Take();
        if (!qualifier.empty())
            qualifier += '.';
        qualifier += name.Text;
    }
}

inline bool TParser::RoutineDirectives(bool inType)
{
    bool elsewhere = false;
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
            return elsewhere;
        if (IsWord(t, "forward") || IsWord(t, "external"))
            elsewhere = true;
        SkipPastSemicolon();
    }
}

inline bool TParser::BodyFollows()
{
    const TToken& t = Peek();
    return FPart == TUnitPart::Implementation || IsWord(t, "begin") || IsWord(t, "asm") || IsWord(t, "var") ||
           IsWord(t, "const") || IsWord(t, "type") || IsWord(t, "label") || IsWord(t, "threadvar");
}

inline const TScope* TParser::RoutineOwner(const TScope* scope, const std::string& qualifier, const TOuterRoutine* outer,
                                    TScope& parent)
{
    if (!qualifier.empty()) {
        parent.Name = qualifier;
        const size_t dot = qualifier.rfind('.');
        const auto known = FTypeKinds.find(dot == std::string::npos ? std::string_view(qualifier)
                                                                    : std::string_view(qualifier).substr(dot + 1));
        parent.Kind = known == FTypeKinds.end() ? TDeclKind::Class : known->second;
        return &parent;
    }
    if (!outer)
        return scope;
    if (!outer->Qualifier.empty()) {
        parent.Name.reserve(outer->Qualifier.size() + 1 + outer->Name.size());
        parent.Name.append(outer->Qualifier);
        parent.Name += '.';
    }
    parent.Name.append(outer->Name);
    parent.Kind = FOuterKind;
    return &parent;
}

int TParser::Body(const TOuterRoutine* outer)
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

namespace {

// A member as "Parent.Name" without case, looked up without building that text: two
// keys are equal when the dotted texts are, wherever their dots stand.
struct TMemberKey {
    std::string_view Parent, Name;
    explicit TMemberKey(const TDeclaration& d) : Parent(d.Parent), Name(d.Name) {}
    size_t Size() const { return Parent.size() + 1 + Name.size(); }
    char At(size_t i) const
    {
        return i < Parent.size() ? Parent[i] : i == Parent.size() ? '.' : Name[i - Parent.size() - 1];
    }
    // Of what equal keys share however their dots stand: the dotted text's size and up
    // to eight bytes that end its last part, with the case of letters ignored, read
    // backwards so that nothing else of the name is read. Names of a class differ most
    // at their ends ("Draw1", "Draw2"); the bytes are packed before one multiplication,
    // not each multiplied in turn.
    uint64_t Hash() const
    {
        uint64_t packed = 0;
        for (size_t i = Name.size(), n = 0; i > 0 && n < 8 && Name[i - 1] != '.'; --i, ++n)
            packed |= static_cast<uint64_t>(static_cast<unsigned char>(Name[i - 1] | 0x20)) << (8 * n);
        uint64_t h = (packed ^ (Size() << 56)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    }
    bool operator==(const TMemberKey& b) const
    {
        if (Parent.size() == b.Parent.size())
            return TFoldedEqual()(Parent, b.Parent) && TFoldedEqual()(Name, b.Name);
        if (Size() != b.Size())
            return false;
        for (size_t i = 0, n = Size(); i < n; ++i)
            if (platform::LowerChar(At(i)) != platform::LowerChar(b.At(i)))
                return false;
        return true;
    }
};

} // namespace

void TParser::LinkBodies()
{
    const auto isMember = [](const TDeclaration& d) {
        return !d.IsBody && !d.Parent.empty() && d.Section != TSection::None;
    };
    size_t members = 0, bodies = 0;
    for (const auto& d : FOut) {
        members += isMember(d);
        bodies += d.IsBody && !d.Parent.empty();
    }
    if (members == 0 || bodies == 0)
        return;
    // An open-addressed table of the members' indices (plus one; 0 is free), its memory
    // kept from unit to unit. The first member of a name is the one found.
    size_t size = 16;
    while (size < members * 2)
        size *= 2;
    thread_local std::vector<uint32_t> slots;
    slots.assign(size, 0);
    const size_t mask = size - 1;
    for (size_t i = 0; i < FOut.size(); ++i) {
        if (!isMember(FOut[i]))
            continue;
        const TMemberKey key(FOut[i]);
        size_t at = key.Hash() & mask;
        while (slots[at] != 0 && !(TMemberKey(FOut[slots[at] - 1]) == key))
            at = (at + 1) & mask;
        if (slots[at] == 0)
            slots[at] = static_cast<uint32_t>(i + 1);
    }
    for (auto& d : FOut) {
        if (!d.IsBody || d.Parent.empty())
            continue;
        const TMemberKey key(d);
        for (size_t at = key.Hash() & mask; slots[at] != 0; at = (at + 1) & mask) {
            const TDeclaration& member = FOut[slots[at] - 1];
            if (TMemberKey(member) == key) {
                d.Section = member.Section;
                break;
            }
        }
    }
}

} // namespace tagindex::scan
