// The declaration scanner: a recursive reading of the unit's structure over the
// lexer's tokens. It expects nothing: an unexpected token ends the construct being
// read, never the scan.
#include "index/Declarations.h"
#include "index/Lexer.h"
#include "index/UnitText.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tagindex {

namespace {

constexpr std::array<std::string_view, 62> Reserved = {
    "and",       "array",          "as",        "asm",          "begin",          "case",        "class",
    "const",     "constructor",    "destructor", "dispinterface", "div",          "do",          "downto",
    "else",      "end",            "except",    "exports",      "file",           "finalization", "finally",
    "for",       "function",       "goto",      "if",           "implementation", "in",          "inherited",
    "initialization", "interface", "is",        "label",        "library",        "mod",         "nil",
    "not",       "object",         "of",        "or",           "packed",         "procedure",   "program",
    "property",  "raise",          "record",    "repeat",       "resourcestring", "set",         "shl",
    "shr",       "string",         "then",      "threadvar",    "to",             "try",         "type",
    "unit",      "until",          "uses",      "var",          "while",          "with"};

// The words a routine head's directives begin with. "public" and the other section
// words are left out: in a class they start a section.
constexpr std::array<std::string_view, 52> Directives = {
    "abstract",  "alias",      "assembler",   "cdecl",       "compilerproc", "cppdecl",     "deprecated",
    "dispid",    "dynamic",    "enumerator",  "experimental", "export",      "external",    "far",
    "final",     "forward",    "hardfloat",   "inline",      "internconst",  "internproc",  "interrupt",
    "iocheck",   "local",      "message",     "ms_abi_cdecl", "ms_abi_default", "mwpascal", "near",
    "noinline",  "noreturn",   "nostackframe", "oldfpccall", "overload",     "override",    "pascal",
    "platform",  "register",   "reintroduce", "rtlproc",     "safecall",     "saveregisters", "softfloat",
    "static",    "stdcall",    "syscall",     "sysv_abi_cdecl", "sysv_abi_default", "unimplemented", "varargs",
    "vectorcall", "virtual",   "winapi"};

template <size_t N> bool InList(const TToken& t, const std::array<std::string_view, N>& list)
{
    if (t.Type != TTokenType::Ident || t.Escaped || t.Text.size() > 16)
        return false;
    char buf[16];
    for (size_t i = 0; i < t.Text.size(); ++i) {
        const char c = t.Text[i];
        buf[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    const std::string_view lower(buf, t.Text.size());
    return std::find(list.begin(), list.end(), lower) != list.end();
}

bool IsReserved(const TToken& t) { return InList(t, Reserved); }

bool IsRoutineWord(const TToken& t)
{
    return IsWord(t, "procedure") || IsWord(t, "function") || IsWord(t, "constructor") || IsWord(t, "destructor");
}

TDeclKind RoutineKind(const TToken& t)
{
    if (IsWord(t, "function"))
        return TDeclKind::Function;
    if (IsWord(t, "constructor"))
        return TDeclKind::Constructor;
    if (IsWord(t, "destructor"))
        return TDeclKind::Destructor;
    if (IsWord(t, "operator"))
        return TDeclKind::Operator;
    return TDeclKind::Procedure;
}

bool IsSectionWord(const TToken& t)
{
    return IsWord(t, "private") || IsWord(t, "protected") || IsWord(t, "public") || IsWord(t, "published") ||
           IsWord(t, "automated");
}

std::string Lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

bool IsWordToken(const TToken& t) { return t.Type == TTokenType::Ident || t.Type == TTokenType::Number; }

// Tokens joined as a programmer writes them: a blank after ",", ";" and ":", around
// "=" and ":=", and between two words.
class TTextBuilder {
public:
    explicit TTextBuilder(std::string* out) : FOut(out) {}
    void Add(const TToken& t)
    {
        if (!FOut || FOut->size() > Limit)
            return;
        const bool word = IsWordToken(t) || t.Type == TTokenType::String;
        const bool spaced = IsSymbol(t, "=") || IsSymbol(t, ":=");
        if (!FOut->empty() && (FSpaceNext || spaced || (word && (FLastWord || FLastClose))))
            *FOut += ' ';
        if (t.Escaped)
            *FOut += '&';
        *FOut += t.Text;
        FLastWord = word;
        FLastClose = IsSymbol(t, ")") || IsSymbol(t, "]");
        FSpaceNext = IsSymbol(t, ",") || IsSymbol(t, ";") || IsSymbol(t, ":") || spaced;
    }

private:
    static constexpr size_t Limit = 512;
    std::string* FOut;
    bool FLastWord = false;
    bool FLastClose = false;
    bool FSpaceNext = false;
};

struct TScope {
    std::string Name; // dotted
    TDeclKind Kind = TDeclKind::Class;
    TSection Section = TSection::None;
};

class TParser {
public:
    explicit TParser(std::string_view text) : FLex(text) {}

    std::vector<TDeclaration> Run()
    {
        Unit();
        LinkBodies();
        return std::move(FOut);
    }

private:
    // Tokens ------------------------------------------------------------------
    const TToken& Peek(int k = 0)
    {
        while (FAhead <= k)
            FBuf[(FHead + FAhead++) % Ahead] = FLex.Next();
        return FBuf[(FHead + k) % Ahead];
    }
    TToken Take()
    {
        const TToken t = Peek();
        FHead = (FHead + 1) % Ahead;
        --FAhead;
        FLastLine = t.Line;
        return t;
    }
    bool AtEnd() { return Peek().Type == TTokenType::End; }

    // Declarations ------------------------------------------------------------
    size_t Emit(const TToken& name, TDeclKind kind, const TScope* scope)
    {
        if (FSilent > 0)
            return NoIndex;
        TDeclaration d;
        d.Name.assign(name.Text);
        d.Kind = kind;
        d.Line = name.Line;
        d.Column = name.Column + (name.Escaped ? 1 : 0);
        d.Part = FPart;
        if (scope) {
            d.Parent = scope->Name;
            d.ParentKind = scope->Kind;
            d.Section = scope->Section;
        }
        FOut.push_back(std::move(d));
        return FOut.size() - 1;
    }
    TDeclaration* At(size_t index) { return index == NoIndex ? nullptr : &FOut[index]; }
    void SetEnd(size_t index, int line)
    {
        if (TDeclaration* d = At(index))
            d->EndLine = line;
    }

    // Skipping ----------------------------------------------------------------
    // Passes a bracketed group "[...]" or "(...)" starting at the current token.
    void SkipGroup(std::string* text = nullptr)
    {
        TTextBuilder b(text);
        int depth = 0;
        do {
            const TToken t = Take();
            if (t.Type == TTokenType::End)
                return;
            b.Add(t);
            if (IsSymbol(t, "(") || IsSymbol(t, "["))
                ++depth;
            else if (IsSymbol(t, ")") || IsSymbol(t, "]"))
                --depth;
        } while (depth > 0);
    }

    // Passes a type up to the ";", "=", ")" or "]" that ends it (not taken), or up to
    // a record's "end"; a record or object type inside it is passed whole.
    void SkipType(std::string* text = nullptr, bool stopAtPropertyWord = false, const TScope* recordOwner = nullptr)
    {
        TTextBuilder b(text);
        int depth = 0;
        bool afterOf = false;
        for (;;) {
            const TToken& t = Peek();
            if (t.Type == TTokenType::End)
                return;
            if (depth == 0) {
                if (IsSymbol(t, ";") || IsSymbol(t, "=") || IsSymbol(t, ")") || IsSymbol(t, "]") || IsWord(t, "end"))
                    return;
                if (stopAtPropertyWord && t.Type == TTokenType::Ident && IsPropertyWord(t))
                    return;
            }
            if (IsWord(t, "record") || (!afterOf && IsWord(t, "object"))) { // not "procedure of object"
                b.Add(Take());
                if (recordOwner) {
                    TScope members = *recordOwner;
                    Members(members, NoIndex);
                } else {
                    SkipMembers();
                }
                continue;
            }
            afterOf = IsWord(t, "of");
            if (IsSymbol(t, "(") || IsSymbol(t, "["))
                ++depth;
            else if ((IsSymbol(t, ")") || IsSymbol(t, "]")) && depth > 0)
                --depth;
            b.Add(Take());
        }
    }

    // Up to and with the ";" that ends a declaration, brackets and record types passed whole.
    void SkipPastSemicolon()
    {
        for (;;) {
            SkipType();
            const TToken& t = Peek();
            if (t.Type == TTokenType::End || IsWord(t, "end"))
                return;
            if (IsSymbol(t, ";")) {
                Take();
                return;
            }
            Take(); // "=", or a stray ")" / "]"
        }
    }

    // A record's or object's members without tags, up to and with its "end".
    void SkipMembers()
    {
        ++FSilent;
        TScope scope{"", TDeclKind::Record, TSection::None};
        Members(scope, NoIndex);
        --FSilent;
    }

    // Statements from the current token, which opens a block (begin, asm, try, case),
    // up to and with the "end" that closes it. Returns that end's line.
    int SkipBlock()
    {
        int depth = 0;
        for (;;) {
            const TToken t = Take();
            if (t.Type == TTokenType::End)
                return t.Line;
            if (t.Type != TTokenType::Ident || t.Escaped)
                continue;
            if (IsWord(t, "asm")) {
                // Assembler text has no blocks of its own.
                while (!AtEnd() && !IsWord(Peek(), "end"))
                    Take();
                if (depth == 0)
                    return Take().Line;
                Take();
            } else if (IsWord(t, "begin") || IsWord(t, "case") || IsWord(t, "try")) {
                ++depth;
            } else if (IsWord(t, "end") && --depth <= 0) {
                return t.Line;
            }
        }
    }

    // The statements of initialization and finalization, up to the unit's "end".
    void SkipUnitStatements()
    {
        int depth = 0;
        for (;;) {
            const TToken& t = Peek();
            if (t.Type == TTokenType::End)
                return;
            if (depth == 0 && (IsWord(t, "end") || IsWord(t, "finalization")))
                return;
            if (IsWord(t, "begin") || IsWord(t, "case") || IsWord(t, "try") || IsWord(t, "asm"))
                ++depth;
            else if (IsWord(t, "end"))
                --depth;
            Take();
        }
    }

    static bool IsPropertyWord(const TToken& t)
    {
        return IsWord(t, "read") || IsWord(t, "write") || IsWord(t, "index") || IsWord(t, "default") ||
               IsWord(t, "nodefault") || IsWord(t, "stored") || IsWord(t, "implements") || IsWord(t, "dispid") ||
               IsWord(t, "readonly") || IsWord(t, "writeonly") || IsWord(t, "add") || IsWord(t, "remove");
    }

    // "<T, U: class>" after a name.
    std::string GenericParams()
    {
        std::string text;
        TTextBuilder b(&text);
        int depth = 0;
        do {
            const TToken t = Take();
            if (t.Type == TTokenType::End || IsSymbol(t, ";"))
                break;
            b.Add(t);
            if (IsSymbol(t, "<"))
                ++depth;
            else if (IsSymbol(t, ">"))
                --depth;
        } while (depth > 0);
        return text;
    }

    // Unit level --------------------------------------------------------------
    void Unit()
    {
        for (;;) {
            const TToken& t = Peek();
            if (t.Type == TTokenType::End)
                return;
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

    void TypeSection(const TScope* scope)
    {
        for (;;) {
            const TToken& t = Peek();
            if (IsSymbol(t, "[")) {
                SkipGroup(); // attributes
            } else if (IsSymbol(t, ";")) {
                Take();
            } else if (t.Type == TTokenType::Ident && !IsReserved(t)) {
                TypeDecl(scope);
            } else {
                return;
            }
        }
    }

    void ConstSection(TDeclKind kind, const TScope* scope = nullptr)
    {
        for (;;) {
            const TToken& t = Peek();
            if (IsSymbol(t, "["))
                SkipGroup();
            else if (IsSymbol(t, ";"))
                Take();
            else if (t.Type == TTokenType::Ident && !IsReserved(t))
                ConstDecl(kind, scope);
            else
                return;
        }
    }

    void VarSection(TDeclKind kind)
    {
        for (;;) {
            const TToken& t = Peek();
            if (IsSymbol(t, "["))
                SkipGroup();
            else if (IsSymbol(t, ";"))
                Take();
            else if (t.Type == TTokenType::Ident && !IsReserved(t))
                FieldDecl(kind, nullptr, false);
            else
                return;
        }
    }

    void ConstDecl(TDeclKind kind, const TScope* scope)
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
            SkipType(d ? &d->TypeRef : nullptr);
        }
        SkipPastSemicolon();
        SetEnd(index, FLastLine);
    }

    // "A, B: T;" (fields, variables). Anything else is passed to its ";".
    void FieldDecl(TDeclKind kind, const TScope* scope, bool classMember)
    {
        std::vector<TToken> names;
        for (;;) {
            const TToken& t = Peek();
            if (t.Type != TTokenType::Ident || IsReserved(t))
                break;
            names.push_back(Take());
            if (IsSymbol(Peek(), ","))
                Take();
            else
                break;
        }
        if (names.empty() || !IsSymbol(Peek(), ":")) {
            if (names.empty() && !AtEnd() && !IsWord(Peek(), "end"))
                Take();
            if (!names.empty() && !IsSymbol(Peek(), ")"))
                SkipPastSemicolon();
            return;
        }
        Take(); // ":"
        std::vector<size_t> indices;
        for (const auto& n : names)
            indices.push_back(Emit(n, kind, scope));
        // An anonymous record's fields ("F: array[0..1] of record ... end") belong to the field.
        const TScope inner{(scope && !scope->Name.empty() ? scope->Name + "." : std::string()) +
                               std::string(names.front().Text),
                           TDeclKind::Record, TSection::None};
        std::string type;
        SkipType(&type, false, names.size() == 1 ? &inner : nullptr);
        if (IsSymbol(Peek(), "=")) { // an initial value, up to the ";"
            Take();
            SkipType();
        }
        for (const size_t index : indices) {
            if (TDeclaration* d = At(index)) {
                d->TypeRef = type;
                d->IsClassMember = classMember;
                d->EndLine = FLastLine;
            }
        }
        if (IsSymbol(Peek(), ";"))
            Take();
    }

    void TypeDecl(const TScope* scope)
    {
        if (IsWord(Peek(), "generic") && Peek(1).Type == TTokenType::Ident)
            Take();
        const TToken name = Take();
        std::string generic;
        if (IsSymbol(Peek(), "<"))
            generic = GenericParams();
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
                FTypeKinds.emplace(Lower(name.Text), kind);
            else
                FTypeKinds[Lower(name.Text)] = kind;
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
            if (d && classOf)
                d->TypeRef = "class";
            SkipType(d && kind == TDeclKind::Type ? &d->TypeRef : nullptr);
            SkipPastSemicolon();
            SetEnd(index, FLastLine);
            return;
        }
        // Ancestors: "class sealed(TBase, IFoo)", "helper(TBase) for TThing".
        std::string inherits;
        while (IsWord(Peek(), "abstract") || IsWord(Peek(), "sealed"))
            Take();
        if (IsSymbol(Peek(), "(")) {
            SkipGroup(&inherits);
            if (inherits.size() >= 2)
                inherits = inherits.substr(1, inherits.size() - 2);
        }
        if (helper && IsWord(Peek(), "for")) {
            // "for TThing", "for Unit.TThing", "for TList<Integer>"
            Take();
            inherits.clear();
            while (Peek().Type == TTokenType::Ident) {
                inherits += Take().Text;
                if (IsSymbol(Peek(), "<"))
                    inherits += GenericParams();
                if (!IsSymbol(Peek(), "."))
                    break;
                inherits += Take().Text;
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

    void EnumValues(const std::string& enumName, size_t enumIndex)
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

    // Members --------------------------------------------------------------------
    // The members of a class, record, object, interface or helper, up to and with
    // its "end", whose line becomes the type's end line. False when the unit's next
    // part (or its end) came first.
    bool Members(TScope& scope, size_t typeIndex)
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

    // "case Tag: T of 1: (A: Integer); 2, 3: (B: Word; case ...)" up to the record's
    // "end" or the ")" of an enclosing variant (neither taken).
    void VariantPart(const TScope& scope)
    {
        Take(); // "case"
        if (Peek().Type == TTokenType::Ident && IsSymbol(Peek(1), ":")) {
            const TToken tag = Take();
            Take();
            const size_t index = Emit(tag, TDeclKind::Field, &scope);
            TDeclaration* d = At(index);
            TTextBuilder b(d ? &d->TypeRef : nullptr);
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

    void FieldList(const TScope& scope)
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

    void Property(const TScope& scope, bool classMember)
    {
        Take(); // "property"
        if (Peek().Type != TTokenType::Ident) {
            SkipPastSemicolon();
            return;
        }
        const size_t index = Emit(Take(), TDeclKind::Property, &scope);
        TDeclaration* d = At(index);
        if (IsSymbol(Peek(), "["))
            SkipGroup(d ? &d->Signature : nullptr);
        if (IsSymbol(Peek(), ":")) {
            Take();
            SkipType(d ? &d->TypeRef : nullptr, true);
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

    // Routines ---------------------------------------------------------------------
    // A routine's head, and its body where one follows. scope: the type whose member it
    // is (a head without body), or the routine it is nested in (nullptr at unit level).
    void Routine(bool classMember, const TScope* scope, const std::string* outer = nullptr)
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
            const bool directive = InList(t, Directives) || (!inType && (IsWord(t, "public") || IsWord(t, "export")));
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

    // A routine's local declarations (no tags, but nested routines are tagged) and its
    // block. Returns the line of the block's "end".
    int Body(const std::string* outer)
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

    // A body takes the section of the member it implements.
    void LinkBodies()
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

    static constexpr size_t NoIndex = static_cast<size_t>(-1);
    static constexpr int Ahead = 4;
    TLexer FLex;
    TToken FBuf[Ahead];
    int FHead = 0;
    int FAhead = 0;
    int FLastLine = 0; // the line of the last token taken
    int FSilent = 0;   // inside local declarations: nothing is tagged
    TUnitPart FPart = TUnitPart::Program;
    TDeclKind FOuterKind = TDeclKind::Procedure;
    std::unordered_map<std::string, TDeclKind> FTypeKinds;
    std::vector<TDeclaration> FOut;
};

} // namespace

std::vector<TDeclaration> ScanUnitText(const TUnitText& unit)
{
    return TParser(unit.Text).Run();
}

void ScanLines(const TLines& lines, const TDeclarationSink& sink)
{
    for (const auto& d : DeclarationsOfLines(lines))
        sink(d);
}

void ScanText(std::string_view text, const TDeclarationSink& sink)
{
    for (const auto& d : DeclarationsOfText(text))
        sink(d);
}

void ScanFile(const std::string& fileName, const TDeclarationSink& sink)
{
    for (const auto& d : DeclarationsOfFile(fileName))
        sink(d);
}

std::vector<TDeclaration> DeclarationsOfLines(const TLines& lines) { return ScanUnitText(UnitTextOf(lines)); }
std::vector<TDeclaration> DeclarationsOfText(std::string_view text) { return ScanUnitText(UnitTextOf(text)); }
std::vector<TDeclaration> DeclarationsOfFile(const std::string& fileName)
{
    return ScanUnitText(LoadUnitFile(fileName));
}

} // namespace tagindex
