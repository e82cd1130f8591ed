// The model's reader on types: type declarations, type expressions, and the members
// of classes, records, objects, interfaces and helpers.
#include "model/Parser.h"

namespace model::parse {

using tagindex::scan::IsReserved;
using tagindex::scan::IsRoutineWord;
using tagindex::scan::IsSectionWord;

namespace {

// Hint words may follow a finished declaration; they also end a type expression in TypeExpression.
bool IsHint(const tagindex::TToken& t)
{
    return IsWord(t, "deprecated") || IsWord(t, "platform") || IsWord(t, "experimental") || IsWord(t, "library") ||
           IsWord(t, "unimplemented");
}

// The keyword used in the "missing-end" message. It also stands in for the name of a type written
// in place, which has none.
const char* StructName(TSymbolKind kind)
{
    switch (kind) {
    case TSymbolKind::Record: return "record";
    case TSymbolKind::Object: return "object";
    case TSymbolKind::Interface: return "interface";
    case TSymbolKind::Helper: return "helper";
    default: return "class";
    }
}

} // namespace

// Opens the member scope on the first call and returns the same one afterwards. The scope stays
// open on return: the caller has to close it, as closeMembers in TypeDecl does.
uint32_t TParser::MembersOf(uint32_t type)
{
    if (FUnit.Symbols[type].Members == None) {
        const uint32_t scope = OpenScope(TScopeKind::Members, type);
        FUnit.Symbols[type].Members = scope;
    }
    return FUnit.Symbols[type].Members;
}

// Reads one declaration "Name = type" with its hints and its calling convention. The symbol is
// added as an alias before the "=" and gets its real kind once the words after it are known, so
// the type's own text can already refer to it.
void TParser::TypeDecl()
{
    // "generic" is skipped when a name follows; in "generic = Integer" it is itself the name.
    if (PeekWord("generic") && IsName(Peek(1)))
        Take();
    const TSourceToken name = Take();
    const uint32_t type = AddSymbol(name, TSymbolKind::TypeAlias);
    Declared(name, type);
    if (PeekSymbol("<")) {
        // Generic parameters are declared in the type's member scope, which StructType goes on to
        // use, so "T" and the members share one scope. For a type without members, closeMembers
        // closes it again.
        MembersOf(type);
        const TSourceToken first = Peek();
        GenericParams(true);
        FUnit.Symbols[type].Generic = Keep(TextFrom(first));
    }
    // Does nothing when no member scope was opened or when it is no longer the current one, so the
    // paths below can call it without checking first.
    const auto closeMembers = [&] {
        if (FUnit.Symbols[type].Members != None && FScope == FUnit.Symbols[type].Members)
            CloseScope(FScope);
    };
    if (!TakeSymbol("=")) {
        closeMembers();
        SkipToSemicolon();
        return;
    }
    // Takes the "type" of "TId = type Integer" and also that of "type helper for", which the
    // "helper" branch below depends on.
    const bool distinct = TakeWord("type");
    while (PeekWord("packed") || PeekWord("bitpacked"))
        Take();
    const TSourceToken k = Peek();
    TSymbolKind kind = TSymbolKind::TypeAlias;
    bool structured = false;
    bool forward = false;
    std::string text;
    if (IsWord(k, "class") || IsWord(k, "objcclass") || IsWord(k, "objcprotocol") || IsWord(k, "objccategory") ||
        IsWord(k, "cppclass")) {
        Take();
        // "TFoo = class;" announces the type: it gets sfForward and no members, and LinkBodies
        // passes over it when it looks for a method's type.
        if (PeekSymbol(";")) {
            kind = TSymbolKind::Class;
            forward = true;
        } else if (PeekWord("of")) {
            Take();
            kind = TSymbolKind::ClassRef;
            const TSourceToken first = Peek();
            TypeName();
            text = TextFrom(first);
        } else {
            // "helper" is looked at but left in place, because StructType takes it.
            kind = PeekWord("helper") ? TSymbolKind::Helper : TSymbolKind::Class;
            structured = true;
        }
    } else if (IsWord(k, "record")) {
        Take();
        kind = PeekWord("helper") ? TSymbolKind::Helper : TSymbolKind::Record;
        structured = true;
    } else if (IsWord(k, "object")) {
        Take();
        kind = TSymbolKind::Object;
        structured = true;
    } else if (IsWord(k, "interface") || IsWord(k, "dispinterface")) {
        Take();
        kind = TSymbolKind::Interface;
        forward = PeekSymbol(";");
        structured = !forward;
    } else if (distinct && IsWord(k, "helper")) {
        kind = TSymbolKind::Helper;
        structured = true;
    } else if (IsSymbol(k, "(")) {
        kind = TSymbolKind::Enum;
        FUnit.Symbols[type].Kind = kind;
        EnumValues(type);
    } else if (IsWord(k, "set")) {
        Take();
        TakeWord("of");
        kind = TSymbolKind::SetType;
        // What text holds depends on what was taken before: "set of TDay" keeps "TDay" and "^TFoo"
        // keeps "TFoo", while an array keeps its whole text, as in "array[0..3] of Byte".
        text = TypeSpec(type);
    } else if (IsWord(k, "array")) {
        kind = TSymbolKind::ArrayType;
        text = TypeSpec(type);
    } else if (IsSymbol(k, "^")) {
        Take();
        kind = TSymbolKind::PointerType;
        const TSourceToken first = Peek();
        TypeName();
        text = TextFrom(first);
    } else if (IsWord(k, "procedure") || IsWord(k, "function") || (IsWord(k, "reference") && IsWord(Peek(1), "to"))) {
        kind = TSymbolKind::ProcType;
        text = TypeSpec(type);
    } else {
        text = TypeSpec(type);
    }
    // Kind must be set before StructType runs, which reads it to tell helpers and records from the
    // rest. Type must be written before it too, because for a helper StructType replaces it with
    // the helped type.
    FUnit.Symbols[type].Kind = kind;
    FUnit.Symbols[type].Type = Keep(text);
    if (forward) {
        FUnit.Symbols[type].Flags |= sfForward;
        closeMembers();
        SetDeclaration(type, name, Peek());
        TakeSymbol(";");
        return;
    }
    if (structured) {
        const bool closed = StructType(type, name);
        closeMembers();
        // With the "end" missing, the current token probably belongs to the next declaration, so
        // nothing more is taken.
        if (!closed)
            return;
        // Takes hints after the "end", such as "deprecated 'use TBar'", without going past a word
        // that starts something else.
        while (!AtEnd() && !PeekSymbol(";") && !IsRestartWord(Peek()) && !PeekWord("end") && !PeekWord("begin") &&
               (IsHint(Peek()) || Peek().Type == TTokenType::String))
            Take();
        TakeSymbol(";");
        return;
    }
    closeMembers();
    // Drops what the type's reader left before the ";". It stops at a name, which may be a hint or
    // the next declaration when the ";" is missing.
    while (!AtEnd() && !PeekSymbol(";") && !IsRestartWord(Peek()) && !PeekWord("end") && !PeekWord("begin") &&
           !IsName(Peek()))
        Take();
    while (IsHint(Peek()))
        SkipToSemicolon();
    SetDeclaration(type, name, PeekSymbol(";") ? Peek() : FLast);
    TakeSymbol(";");
    // A procedural type's calling convention: "TProc = procedure; cdecl;"
    while (tagindex::scan::IsDirective(Peek()) && !IsSymbol(Peek(1), "=") && !IsSymbol(Peek(1), ":") &&
           !IsSymbol(Peek(1), ","))
        SkipToSemicolon();
}

// Reads a parameter list from "<" through ">" and returns its text with the brackets. With declare
// set, the names become GenericParam symbols in the current scope. In "<T: class; U: IFoo>", T and
// U are declared, and IFoo is read as a type name.
std::string TParser::GenericParams(bool declare)
{
    const TSourceToken first = Peek();
    Take(); // "<"
    while (!AtEnd() && !PeekSymbol(">")) {
        const TSourceToken& t = Peek();
        if (IsSymbol(t, ":")) {
            // Constraints: "T: class, constructor", "T: TBase, IFoo"
            Take();
            // Constraints run to the ";" or ">", so the names among them go to TypeName and are
            // not declared as parameters. A token that fits nothing is taken, which keeps the loop
            // moving.
            while (!AtEnd() && !PeekSymbol(">") && !PeekSymbol(";")) {
                if (PeekWord("class") || PeekWord("constructor") || PeekWord("record"))
                    Take();
                else if (IsName(Peek()))
                    TypeName();
                else if (!TakeSymbol(","))
                    Take();
            }
            continue;
        }
        if (IsName(t)) {
            const TSourceToken name = Take();
            if (declare)
                Declared(name, AddSymbol(name, TSymbolKind::GenericParam));
            continue;
        }
        if (PeekWord("const")) { // "const N: Integer" of a generic constant
            Take();
            continue;
        }
        Take(); // "," and ";"
    }
    TakeSymbol(">");
    return TextFrom(first);
}

// Tells by lookahead, taking nothing, whether the "<" at k opens type arguments or is a
// comparison. Between the brackets may stand names, "string", "specialize", ",", ".", "^" and
// nested lists; "A < B + 1" fails at the "+". The token after the closing ">" has to be one of
// those listed, so "A<B>(C)" counts as generic and "A<B> C" does not.
bool TParser::GenericArgsAt(unsigned k)
{
    if (!IsSymbol(Peek(k), "<"))
        return false;
    int depth = 0;
    // Peek(i + 1) has to stay inside the lookahead, so a list too long for the window is taken as
    // a comparison.
    for (unsigned i = k; i + 1 < Ahead; ++i) {
        const TSourceToken& t = Peek(i);
        if (IsSymbol(t, "<")) {
            ++depth;
        } else if (IsSymbol(t, ">")) {
            if (--depth == 0) {
                const TSourceToken& after = Peek(i + 1);
                return IsSymbol(after, ".") || IsSymbol(after, "(") || IsSymbol(after, ")") || IsSymbol(after, ";") ||
                       IsSymbol(after, ",") || IsSymbol(after, "]") || IsSymbol(after, ":") || IsSymbol(after, "=") ||
                       IsSymbol(after, ">") || IsSymbol(after, "[") || after.Type == TTokenType::End ||
                       IsWord(after, "do") || IsWord(after, "of") || IsWord(after, "then");
            }
        } else if (!(t.Type == TTokenType::Ident && (IsName(t) || IsWord(t, "string") || IsWord(t, "specialize"))) &&
                   !IsSymbol(t, ",") && !IsSymbol(t, ".") && !IsSymbol(t, "^")) {
            return false;
        }
    }
    return false;
}

// Reads types separated by commas through close: the arguments of a generic, or the index types of
// an array as in "[0..9, TDay]".
void TParser::TypeList(std::string_view close)
{
    while (!AtEnd() && !PeekSymbol(close)) {
        if (TakeSymbol(","))
            continue;
        // TypeSpec can return without taking anything, for instance at a ";". The sequence number
        // shows this, and one token is then taken so that the loop ends.
        const uint32_t before = Peek().Seq;
        TypeSpec();
        if (Peek().Seq == before)
            Take();
    }
    TakeSymbol(close);
}

void TParser::GenericArgs()
{
    Take(); // "<"
    TypeList(">");
}

// Reads a type's name with its qualifiers and type arguments, and returns the step of the last
// part. In "TList<Integer>.TEnumerator" the second step is linked to the first, and the arguments
// are read between them. When no type name stands here it returns None, having taken at most
// "specialize".
uint32_t TParser::TypeName()
{
    TakeWord("specialize");
    const TSourceToken& t = Peek();
    if (!(t.Type == TTokenType::Ident && (IsName(t) || IsWord(t, "string") || IsWord(t, "file"))))
        return None;
    uint32_t step = NameStep(Take(), None, stType);
    for (;;) {
        if (PeekSymbol("<"))
            GenericArgs();
        if (PeekSymbol(".") && IsName(Peek(1))) {
            Take();
            step = NameStep(Take(), step, stType);
            continue;
        }
        return step;
    }
}

// Reads a range or constant expression used as a type, up to a token that ends it outside
// brackets. That token is left for the caller.
void TParser::TypeExpression(bool inProperty)
{
    int depth = 0;
    while (!AtEnd()) {
        const TSourceToken& t = Peek();
        // Inside brackets these tokens do not end the type: the "," in "F(1, 2)..9" belongs to the
        // call. A closing bracket at depth 0 returns here, so depth does not fall below zero.
        if (depth == 0) {
            if (IsSymbol(t, ";") || IsSymbol(t, "=") || IsSymbol(t, ")") || IsSymbol(t, "]") || IsSymbol(t, ",") ||
                IsWord(t, "of") || IsWord(t, "end") || IsRestartWord(t) || IsWord(t, "begin") || IsHint(t))
                return;
            // Outside a property these words can be ordinary names, so they end the type only when
            // the caller asks for it.
            if (inProperty && (IsWord(t, "read") || IsWord(t, "write") || IsWord(t, "index") || IsWord(t, "default") ||
                               IsWord(t, "stored") || IsWord(t, "implements") || IsWord(t, "nodefault")))
                return;
        }
        if (IsSymbol(t, "(") || IsSymbol(t, "[")) {
            ++depth;
            Take();
        } else if (IsSymbol(t, ")") || IsSymbol(t, "]")) {
            --depth;
            Take();
        } else if (IsName(t)) {
            Designator(NameStep(Take(), None));
        } else if (t.Type == TTokenType::Ident && IsReserved(t) && depth == 0 && !IsWord(t, "div") && !IsWord(t, "mod") &&
                   !IsWord(t, "shl") && !IsWord(t, "shr") && !IsWord(t, "and") && !IsWord(t, "or") &&
                   !IsWord(t, "not")) {
            return;
        } else {
            Take();
        }
    }
}

// Reads one type expression and returns its source text. If a record, object or enumeration is
// written in place, its symbol is recorded as the InlineType of owner, unless owner is None. The
// element types of arrays and sets pass owner on, so "array of record ... end" still leads from
// the variable to the record.
std::string TParser::TypeSpec(uint32_t owner, bool inProperty)
{
    const TSourceToken first = Peek();
    while (PeekWord("packed") || PeekWord("bitpacked"))
        Take();
    const TSourceToken& t = Peek();
    if (IsWord(t, "array")) {
        Take();
        if (TakeSymbol("["))
            TypeList("]");
        if (TakeWord("of")) {
            if (!TakeWord("const"))
                TypeSpec(owner);
        }
    } else if (IsWord(t, "set")) {
        Take();
        TakeWord("of");
        TypeSpec(owner);
    } else if (IsSymbol(t, "^")) {
        Take();
        TypeName();
    } else if (IsWord(t, "class") && IsWord(Peek(1), "of")) {
        Take();
        Take();
        TypeName();
    } else if (IsWord(t, "file")) {
        Take();
        if (TakeWord("of"))
            TypeSpec();
    } else if (IsWord(t, "string") || IsWord(t, "ansistring") || IsWord(t, "shortstring")) {
        // TypeName accepts "string" as a name; the length in "string[80]" is read separately as an
        // expression.
        TypeName();
        if (TakeSymbol("[")) {
            while (!AtEnd() && !PeekSymbol("]") && !PeekSymbol(";"))
                Expression();
            TakeSymbol("]");
        }
    } else if (IsWord(t, "procedure") || IsWord(t, "function") || IsWord(t, "reference")) {
        // "reference to procedure" has two words before the keyword; after them the forms read
        // alike.
        if (TakeWord("reference"))
            TakeWord("to");
        Take();
        // The parameters of a procedural type name nothing anyone looks up: only their types count.
        if (PeekSymbol("(")) {
            // A scope of its own keeps the parameter names out of the scope in which the type is
            // written.
            const uint32_t scope = OpenScope(TScopeKind::Routine, None);
            ParamList(")");
            CloseScope(scope);
        }
        if (TakeSymbol(":"))
            TypeName();
        if (PeekWord("of") && IsWord(Peek(1), "object")) {
            Take();
            Take();
        } else if (PeekWord("is") && IsWord(Peek(1), "nested")) {
            Take();
            Take();
        }
    } else if (IsWord(t, "record") || IsWord(t, "object")) {
        // A type written in place: "F: record A, B: Integer; end".
        const TSourceToken keyword = Take();
        TSourceToken name = keyword;
        // The symbol has an empty name but keeps the keyword's position, and sfAnonymous marks it.
        name.Text = "";
        const uint32_t type = AddSymbol(name, IsWord(keyword, "record") ? TSymbolKind::Record : TSymbolKind::Object);
        FUnit.Symbols[type].Flags |= sfAnonymous;
        if (owner != None)
            FUnit.Symbols[owner].InlineType = type;
        // The keyword is passed as the name, so that the declaration's range starts there. The
        // result can be ignored, since Members has already reported a missing "end".
        StructType(type, keyword);
        if (FUnit.Symbols[type].Members != None && FScope == FUnit.Symbols[type].Members)
            CloseScope(FScope);
        // Returns just "record" or "object", so the text of the type does not carry the whole
        // member list.
        return std::string(keyword.Text);
    } else if (IsSymbol(t, "(")) {
        // An enumeration written in place: "State: (Idle, Busy)". Its values are declared
        // where the variable is.
        TSourceToken name = t;
        name.Text = "";
        const uint32_t type = AddSymbol(name, TSymbolKind::Enum);
        FUnit.Symbols[type].Flags |= sfAnonymous;
        if (owner != None)
            FUnit.Symbols[owner].InlineType = type;
        EnumValues(type);
    } else if (IsName(t) || IsWord(t, "specialize")) {
        TypeName();
        // After a name, a symbol that cannot end a type means that the name began an expression.
        // In "A + 1..B", TypeName takes "A", and the "+" sends the rest to TypeExpression.
        if (PeekSymbol("..") || (!PeekSymbol(";") && Peek().Type == TTokenType::Symbol && !PeekSymbol("=") &&
                                 !PeekSymbol(")") && !PeekSymbol("]") && !PeekSymbol(",") && !PeekSymbol(":") &&
                                 !PeekSymbol(">")))
            TypeExpression(inProperty); // "Low(T)..High(T)", "A + 1..B"
    } else {
        TypeExpression(inProperty); // a range: "0..9", "'a'..'z'", "-1..1"
    }
    return TextFrom(first);
}

// Reads the values from "(" through ")". No scope is opened, so they are added to the scope that
// is current at the call; Owner ties each to its enumeration.
void TParser::EnumValues(uint32_t enumSymbol)
{
    Take(); // "("
    for (;;) {
        const TSourceToken& t = Peek();
        if (t.Type == TTokenType::End)
            return;
        if (IsSymbol(t, ")")) {
            FUnit.Symbols[enumSymbol].EndLine = t.Line;
            Take();
            return;
        }
        if (IsName(t)) {
            const TSourceToken name = Take();
            const uint32_t value = AddSymbol(name, TSymbolKind::EnumValue);
            FUnit.Symbols[value].Owner = enumSymbol;
            Declared(name, value);
            if (TakeSymbol("=") || TakeSymbol(":=")) {
                const TSourceToken first = Peek();
                Expression();
                // Keeps the text as written: "B = 5" stores "5". A value without "=" or ":=" has
                // an empty Value, and no number is worked out for it.
                FUnit.Symbols[value].Value = Keep(TextFrom(first));
            }
            SetDeclaration(value, name, FLast);
            continue;
        }
        // A ";" or a reserved word means the list was left open. It is not taken, so the caller
        // can go on from there, and EndLine is not set here.
        if (IsSymbol(t, ";") || IsReserved(t))
            return;
        Take();
    }
}

// Reads what follows the struct's keyword: modifiers, ancestors, a helper's target, then the
// members. The type's Kind must be set already. Returns false when the "end" is missing, and true
// otherwise, also for a type without a member list.
bool TParser::StructType(uint32_t type, const TSourceToken& name)
{
    const TSymbolKind kind = FUnit.Symbols[type].Kind;
    TakeWord("helper");
    while (PeekWord("sealed") || PeekWord("abstract"))
        Take();
    // "class external 'java.lang' name 'Object'", "objcclass external (NSObject)"
    if (PeekWord("external")) {
        Take();
        if (Peek().Type == TTokenType::String)
            Take();
        if (PeekWord("name") && Peek(1).Type == TTokenType::String) {
            Take();
            Take();
        }
    }
    if (PeekSymbol("(")) {
        Take();
        const TSourceToken first = Peek();
        while (!AtEnd() && !PeekSymbol(")")) {
            if (TakeSymbol(","))
                continue;
            if (!IsName(Peek()) && !PeekWord("specialize"))
                break;
            TypeName();
        }
        // The text is kept without the parentheses, as in "TBase, IFoo".
        FUnit.Symbols[type].Ancestors = Keep(TextFrom(first));
        TakeSymbol(")");
    }
    if (kind == TSymbolKind::Helper && TakeWord("for")) {
        const TSourceToken first = Peek();
        TypeName();
        // For a helper, Type names the type it extends, and the entry in Helpers allows the helper
        // to be found without going through every symbol.
        FUnit.Symbols[type].Type = Keep(TextFrom(first));
        FUnit.Helpers.push_back(type);
    }
    // The range is set before the members are read, so it covers the heading alone; Members
    // records the last line in EndLine.
    if (name.Type != TTokenType::End && !name.Text.empty())
        SetDeclaration(type, name, FLast);
    // A record is left out of this test: it goes on to Members, which skips the ";" and reads on
    // to the "end".
    if (PeekSymbol(";") && kind != TSymbolKind::Record) {
        // "EFoo = class(Exception);": no members.
        SetDeclaration(type, name, Peek());
        return true;
    }
    MembersOf(type);
    return Members(type);
}

// Reads members up to the "end". Returns false, with the problem reported and the current token
// untaken, when the text shows that the type was left open. The outer visibility is put back on
// both ways out, since a type may be nested in another.
bool TParser::Members(uint32_t type)
{
    const TVisibility saved = FVisibility;
    FVisibility = TVisibility::Default;
    enum class TMode { Field, Const, Type } mode = TMode::Field;
    // classMember holds for the next declaration after "class". classVars lasts longer: after
    // "class var" it covers the fields up to the next "var" or visibility word.
    bool classMember = false;
    bool classVars = false;
    const TSymbolKind kind = FUnit.Symbols[type].Kind;
    // Reports the problem at the type's own position and not where the reader stopped: "class
    // 'TFoo' has no 'end'", or for a type without a name "record has no 'end'".
    const auto unclosed = [&] {
        const TSymbol& s = FUnit.Symbols[type];
        TSourceToken at;
        at.File = s.File;
        at.Line = s.Line;
        at.Column = s.Column;
        at.Text = FUnit.Name(type);
        if (at.Text.empty())
            at.Text = StructName(kind);
        Problem(at, "missing-end",
                std::string(StructName(kind)) + (s.Name.Empty() ? "" : " '" + std::string(FUnit.Name(type)) + "'") +
                    " has no 'end'");
        FVisibility = saved;
        return false;
    };
    for (;;) {
        const TSourceToken& t = Peek();
        if (t.Type == TTokenType::End)
            return unclosed();
        if (IsWord(t, "end")) {
            FUnit.Symbols[type].EndLine = t.Line;
            Take();
            FVisibility = saved;
            return true;
        }
        if (IsSymbol(t, ";")) {
            Take();
            continue;
        }
        if (IsSymbol(t, "[")) {
            std::vector<uint32_t> ignored;
            Take();
            Arguments("]", ignored);
            continue;
        }
        if (t.Type != TTokenType::Ident) {
            Take();
            continue;
        }
        // "strict" opens a section only before "private" or "protected"; elsewhere it can be a
        // member's name.
        if (IsSectionWord(t) || (IsWord(t, "strict") && (IsWord(Peek(1), "private") || IsWord(Peek(1), "protected")))) {
            const bool strict = TakeWord("strict");
            const TSourceToken s = Take();
            FVisibility = IsWord(s, "private")     ? (strict ? TVisibility::StrictPrivate : TVisibility::Private)
                          : IsWord(s, "protected") ? (strict ? TVisibility::StrictProtected : TVisibility::Protected)
                          : IsWord(s, "public")    ? TVisibility::Public
                                                   : TVisibility::Published;
            // A visibility word also ends a "const", "type" or "class var" section, so plain
            // fields may follow it.
            mode = TMode::Field;
            classVars = false;
            continue;
        }
        if (IsWord(t, "implementation") || IsWord(t, "initialization") || IsWord(t, "finalization") ||
            IsWord(t, "begin") || IsWord(t, "interface") || IsWord(t, "uses"))
            return unclosed();
        // A name qualified by a dot after a routine word belongs to a body outside the type. The
        // exception is a method resolution, "procedure IFoo.Bar = Baz;", which the "=" at Peek(4)
        // gives away.
        if (IsRoutineWord(t) && IsName(Peek(1)) && IsSymbol(Peek(2), ".") && IsName(Peek(3)) &&
            !IsSymbol(Peek(4), "=") && !classMember)
            return unclosed(); // a method's body: this type was left open
        if (IsWord(t, "class")) {
            Take();
            classMember = true;
            continue;
        }
        if (IsWord(t, "generic") && IsRoutineWord(Peek(1))) {
            Take();
            continue;
        }
        if (IsRoutineWord(t) || IsWord(t, "operator")) {
            Routine(classMember, true);
            classMember = false;
            continue;
        }
        if (IsWord(t, "property")) {
            Property(classMember ? sfClassMember : 0);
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
        // VariantPart leaves the "end" in place, because the same "end" closes the record.
        if (IsWord(t, "case")) {
            VariantPart();
            continue;
        }
        if (!IsName(t)) {
            Take();
            continue;
        }
        // A field has no "=" straight after its name, whereas "TNext = class" does. In the Const
        // and Type modes the "=" is expected, so the test is limited to fields.
        if (mode == TMode::Field && IsSymbol(Peek(1), "="))
            return unclosed(); // the next type of the section: this type was left open
        switch (mode) {
        case TMode::Field: VarDecl(TSymbolKind::Field, classVars ? sfClassMember : 0); break;
        case TMode::Const: ConstDecl(TSymbolKind::Constant); break;
        case TMode::Type: TypeDecl(); break;
        }
    }
}

// Reads a record's variant part and adds its fields to the scope of the fields before it. It stops
// in front of the "end" or ")", which belongs to whoever opened it.
void TParser::VariantPart()
{
    Take(); // "case"
    // "case Kind: TKind of" declares a field for the tag, while "case Integer of" gives a type
    // alone.
    if (IsName(Peek()) && IsSymbol(Peek(1), ":")) {
        const TSourceToken tag = Take();
        Take();
        const uint32_t field = AddSymbol(tag, TSymbolKind::Field);
        Declared(tag, field);
        const TSourceToken first = Peek();
        TypeName();
        FUnit.Symbols[field].Type = Keep(TextFrom(first));
        SetDeclaration(field, tag, FLast);
    } else {
        TypeName();
    }
    TakeWord("of");
    for (;;) {
        const TSourceToken& t = Peek();
        if (t.Type == TTokenType::End || IsWord(t, "end") || IsSymbol(t, ")"))
            return;
        if (IsSymbol(t, "(")) {
            Take();
            for (;;) {
                const TSourceToken& f = Peek();
                if (f.Type == TTokenType::End || IsSymbol(f, ")") || IsWord(f, "end"))
                    break;
                // A nested variant part returns at the ")" of the branch that holds it, and that
                // ends this loop too.
                if (IsWord(f, "case"))
                    VariantPart();
                else if (IsName(f))
                    VarDecl(TSymbolKind::Field, 0);
                else
                    Take();
            }
            TakeSymbol(")");
            continue;
        }
        if (IsSymbol(t, ";") || IsSymbol(t, ":") || IsSymbol(t, ",")) {
            Take();
            continue;
        }
        // A label may be a range, as in "1..5: (...)". If neither expression took a token, one is
        // taken here so that the loop goes on.
        const uint32_t before = Peek().Seq;
        Expression(); // a label
        if (TakeSymbol(".."))
            Expression();
        if (Peek().Seq == before)
            Take();
    }
}

// Reads a property with its index parameters, type and specifiers; flags carries sfClassMember for
// a class property. One redeclared without a type, such as "property Visible;", keeps an empty
// Type.
void TParser::Property(uint16_t flags)
{
    const TSourceToken keyword = Take(); // "property"
    const TSourceToken first = FStart ? *FStart : keyword;
    if (!IsName(Peek())) {
        SkipToSemicolon();
        return;
    }
    const TSourceToken name = Take();
    const uint32_t property = AddSymbol(name, TSymbolKind::Property);
    FUnit.Symbols[property].Flags |= flags;
    Declared(name, property);
    if (PeekSymbol("[")) {
        // Index parameters get a scope of their own, kept as the property's Members, so they do
        // not mix with the members of the type.
        const uint32_t scope = OpenScope(TScopeKind::Routine, property);
        FUnit.Symbols[property].Members = scope;
        FUnit.Symbols[property].Params = Keep(ParamList("]"));
        CloseScope(scope);
    }
    if (TakeSymbol(":"))
        FUnit.Symbols[property].Type = Keep(TypeSpec(None, true));
    while (!AtEnd() && !PeekSymbol(";") && !PeekWord("end")) {
        const TSourceToken& t = Peek();
        if (IsWord(t, "read") || IsWord(t, "write") || IsWord(t, "add") || IsWord(t, "remove") ||
            IsWord(t, "stored")) {
            Take();
            // The accessor's name is recorded as a step, and Designator reads on from it, for
            // paths such as "FData.Count".
            if (IsName(Peek()) && !IsWord(Peek(), "default") && !IsWord(Peek(), "write"))
                Designator(NameStep(Take(), None));
        } else if (IsWord(t, "implements")) {
            Take();
            do
                TypeName();
            while (TakeSymbol(","));
        } else if (IsWord(t, "index") || IsWord(t, "default") || IsWord(t, "dispid")) {
            Take();
            // "default 0" carries a value, a bare "default" does not.
            if (!PeekSymbol(";"))
                Expression();
        } else {
            Take();
        }
    }
    // Noted before the ";" is taken, so the range ends there and leaves out a "default;" or hint
    // that follows.
    const TSourceToken last = PeekSymbol(";") ? Peek() : FLast;
    TakeSymbol(";");
    // After the ";", "default" marks the property used when the object itself is indexed; before
    // the ";", it gave a default value and was read in the loop above.
    if (PeekWord("default") && IsSymbol(Peek(1), ";")) {
        Take();
        Take();
        FUnit.Symbols[property].Flags |= sfDefaultProperty;
    }
    while (IsHint(Peek()))
        SkipToSemicolon();
    SetDeclaration(property, first, last);
}

} // namespace model::parse
