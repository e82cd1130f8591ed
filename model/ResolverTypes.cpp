// The resolver's types: what a declaration's type text names, aliases followed,
// ancestors, members and helpers, and how well an argument fits a parameter.
#include "model/Resolver.h"

#include "index/scan/Lexer.h"
#include "index/scan/ScanWords.h"
#include "platform/Ansi.h"

#include <algorithm>
#include <unordered_set>

namespace model {

using tagindex::IsSymbol;
using tagindex::IsWord;
using tagindex::TToken;
using tagindex::TTokenType;

using tagindex::scan::TFoldedEqual;

namespace {

// Leaves Args empty. A caller that knows the generic arguments adds them afterwards, as ReadType
// does at its end.
TType Named(const TSymbolRef& symbol)
{
    TType t;
    t.Kind = TTypeKind::Named;
    t.Symbol = symbol;
    return t;
}

// The result has exactly one entry in Args, even when the inner type is unknown: "array of const"
// becomes an Array whose Args[0] is an empty TType. Code that finds Args filled must still expect
// an empty element.
TType Wrap(TTypeKind kind, TType inner)
{
    TType t;
    t.Kind = kind;
    t.Args.push_back(std::move(inner));
    return t;
}

// The name has to be in lower case already, because FamilyOf and the name tests in this file
// compare it exactly.
TType BasicType(std::string name)
{
    TType t;
    t.Kind = TTypeKind::Basic;
    t.Name = std::move(name);
    return t;
}

// The families of the compiler's own types, for telling overloads apart.
enum class TFamily { None, Integer, Float, String, Char, Boolean, Pointer };

// Takes lower-case names only and gives None for whatever is in no list, such as "variant",
// "file", "function" or "procedure". "ordinal" is no Pascal type: ReadType uses it for ranges,
// enumerations and constants, and listing it here makes those fit like integers.
TFamily FamilyOf(const std::string& name)
{
    static const std::unordered_set<std::string> integers = {
        "integer", "longint", "cardinal", "byte", "word", "smallint", "shortint", "int64", "qword", "longword",
        "nativeint", "nativeuint", "sizeint", "sizeuint", "ptrint", "ptruint", "dword", "uint64", "int8", "int16",
        "int32", "uint8", "uint16", "uint32", "ordinal"};
    static const std::unordered_set<std::string> floats = {"single", "double", "extended", "real", "currency",
                                                           "comp", "float", "valreal"};
    static const std::unordered_set<std::string> strings = {"string", "ansistring", "unicodestring", "widestring",
                                                            "shortstring", "rawbytestring", "utf8string", "pchar",
                                                            "pansichar", "pwidechar"};
    static const std::unordered_set<std::string> chars = {"char", "ansichar", "widechar", "unicodechar"};
    static const std::unordered_set<std::string> booleans = {"boolean", "bytebool", "wordbool", "longbool",
                                                             "boolean8", "boolean16", "boolean32", "boolean64"};
    if (integers.count(name))
        return TFamily::Integer;
    if (floats.count(name))
        return TFamily::Float;
    if (strings.count(name))
        return TFamily::String;
    if (chars.count(name))
        return TFamily::Char;
    if (booleans.count(name))
        return TFamily::Boolean;
    if (name == "pointer")
        return TFamily::Pointer;
    return TFamily::None;
}

// "string" is AnsiString with {$H+}, as every mode the model reads by default has it.
std::string Canonical(const std::string& basic) { return basic == "string" ? "ansistring" : basic; }

} // namespace

// A type's text as tokens, read from the front.
struct TResolver::TTypeTokens {
    std::vector<TToken> Tokens;
    size_t At = 0;
    // Looking past the end gives a default token instead of failing, so tests on Peek(1) or
    // Peek(2) need no length check. The reference stays on the same token when At moves, which
    // ReadType depends on.
    const TToken& Peek(size_t k = 0) const
    {
        static const TToken end;
        return At + k < Tokens.size() ? Tokens[At + k] : end;
    }
    TToken Take() { return At < Tokens.size() ? Tokens[At++] : TToken(); }
    bool TakeWord(std::string_view w)
    {
        if (!IsWord(Peek(), w))
            return false;
        ++At;
        return true;
    }
    bool TakeSymbol(std::string_view s)
    {
        if (!IsSymbol(Peek(), s))
            return false;
        ++At;
        return true;
    }
    // Passes a bracketed group that starts here.
    void SkipGroup()
    {
        // One depth counts all three bracket kinds together, without matching them in pairs. For
        // "[0..High(T)]" it goes 1, 2 at "(", 1 at ")" and 0 at "]". The do-while takes the
        // opening token first; called on a token that is no bracket, it would pass just that one.
        int depth = 0;
        do {
            const TToken t = Take();
            // Text that ends inside the group ends the loop too, as the depth would then stay
            // above zero.
            if (t.Type == TTokenType::End)
                return;
            depth += (IsSymbol(t, "(") || IsSymbol(t, "[") || IsSymbol(t, "<")) -
                     (IsSymbol(t, ")") || IsSymbol(t, "]") || IsSymbol(t, ">"));
        } while (depth > 0);
    }
};

// The name goes in as it stands, so it must be lower case for FamilyOf to place it.
TType TResolver::Literal(const char* name) const { return BasicType(name); }

// Settles where the names in a symbol's type text are looked up. A routine with a scope of its own
// is read from inside that scope; any other symbol is read from the scope that declares it.
TResolver::TContext TResolver::ContextOf(const TSymbolRef& symbol, const TType* receiver) const
{
    TContext c;
    c.Unit = symbol.Unit;
    const TSymbol& s = *symbol;
    c.Scope = IsRoutineKind(s.Kind) && s.Members != None ? s.Members : s.Scope;
    c.InImplementation = !(s.Flags & sfInterface);
    // The receiver matters only for replacing generic parameters, so one without arguments is left
    // out. The context keeps the pointer, not a copy, and the receiver must outlive it.
    if (receiver && receiver->Kind == TTypeKind::Named && !receiver->Args.empty())
        c.Receiver = receiver;
    return c;
}

// Replaces a generic parameter by the argument at the same position. For TPair<K, V> with the
// receiver TPair<Integer, String>, V is the second parameter, k is 1 and the answer is Args[1].
// When there is nothing to replace it with, the parameter stays as a Named type.
TType TResolver::Substitute(const TSymbolRef& param, const TType* receiver) const
{
    if (!receiver || receiver->Kind != TTypeKind::Named || receiver->Args.empty() || param->Owner == None)
        return Named(param);
    const TSymbolRef owner{param.Unit, param->Owner};
    // The receiver has to be the very type that declares the parameter. Arguments of another type,
    // a descendant for instance, count for other parameters and would be put in the wrong places.
    if (!SameDeclaration(owner, receiver->Symbol) || owner->Members == None)
        return Named(param);
    const TScope& scope = param.Unit->Scopes[owner->Members];
    size_t k = 0;
    // The member scope holds fields and methods beside the parameters, so k counts the generic
    // parameters alone while i runs over everything.
    for (uint32_t i = 0; i < scope.Count; ++i) {
        const uint32_t s = param.Unit->ScopeSymbols[scope.First + i];
        if (param.Unit->Symbols[s].Kind != TSymbolKind::GenericParam)
            continue;
        if (s == param.Index)
            return k < receiver->Args.size() ? receiver->Args[k] : Named(param);
        ++k;
    }
    return Named(param);
}

// Reads the text as it is understood where the symbol is declared, not where it is used. An empty
// text or a null symbol gives an empty type, which callers test as false.
TType TResolver::TypeFromText(std::string_view text, const TSymbolRef& context, const TType* receiver)
{
    if (text.empty() || !context)
        return {};
    return TypeInContext(text, ContextOf(context, receiver), 0);
}

// The depth goes on through ReadType and Lookup, so type texts that lead to one another in a
// circle end after 16 levels with an empty type.
TType TResolver::TypeInContext(std::string_view text, const TContext& context, int depth)
{
    if (text.empty() || depth > 16)
        return {};
    TTypeTokens tokens;
    tagindex::TLexer lexer(text);
    for (TToken t = lexer.Next(); t.Type != TTokenType::End; t = lexer.Next())
        tokens.Tokens.push_back(t);
    return ReadType(tokens, context, depth);
}

// Reads one type by recursive descent and leaves the tokens after it, such as "," or ">", to the
// caller. The result names what the text says: an alias stays a Named type until Underlying
// follows it.
TType TResolver::ReadType(TTypeTokens& in, const TContext& context, int depth)
{
    if (depth > 16)
        return {};
    // These prefixes change layout or identity but not members, so "type Integer" is read as
    // Integer.
    while (in.TakeWord("packed") || in.TakeWord("bitpacked") || in.TakeWord("type"))
        ;
    // This reference keeps pointing at the type's first token after Take and TakeWord move on; the
    // tests on t further down still mean that first token.
    const TToken& t = in.Peek();
    if (IsWord(t, "array")) {
        in.Take();
        // The bounds are dropped whole, so "array[0..1, 0..2] of Byte" is a single Array of Byte
        // and not two nested ones.
        if (IsSymbol(in.Peek(), "["))
            in.SkipGroup();
        // Both an "array" without "of" and an "array of const" have no element type to read and
        // get an empty one.
        if (!in.TakeWord("of") || in.TakeWord("const"))
            return Wrap(TTypeKind::Array, TType());
        return Wrap(TTypeKind::Array, ReadType(in, context, depth + 1));
    }
    if (IsWord(t, "set")) {
        in.Take();
        in.TakeWord("of");
        return Wrap(TTypeKind::Set, ReadType(in, context, depth + 1));
    }
    if (IsSymbol(t, "^")) {
        in.Take();
        return Wrap(TTypeKind::Pointer, ReadType(in, context, depth + 1));
    }
    if (IsWord(t, "class") && IsWord(in.Peek(1), "of")) {
        in.Take();
        in.Take();
        return Wrap(TTypeKind::ClassOf, ReadType(in, context, depth + 1));
    }
    if (IsWord(t, "file"))
        return BasicType("file");
    // With "reference to function", the word that tells a function from a procedure is the third
    // token, hence Peek(2). It has to be looked at before the words are taken.
    if (IsWord(t, "procedure") || IsWord(t, "function") || IsWord(t, "reference")) {
        // A procedural type: what calling it gives is its result.
        const bool function = IsWord(t, "function") || IsWord(in.Peek(2), "function");
        in.TakeWord("reference");
        in.TakeWord("to");
        in.Take();
        if (IsSymbol(in.Peek(), "("))
            in.SkipGroup();
        TType proc = BasicType(function ? "function" : "procedure");
        // The result type goes into Args[0], where the Call case of TypeOfStep picks it up. A
        // procedure has no ":" and leaves Args empty. Whatever follows, such as "of object", stays
        // unread.
        if (in.TakeSymbol(":"))
            proc.Args.push_back(ReadType(in, context, depth + 1));
        return proc;
    }
    in.TakeWord("specialize");
    // "1..10", "-1..1" and "(clRed, clGreen)" become "ordinal", while "'a'..'z'" becomes "char"
    // because its first token is a string.
    if (t.Type == TTokenType::Number || t.Type == TTokenType::String || IsSymbol(t, "-") || IsSymbol(in.Peek(), "("))
        return BasicType(t.Type == TTokenType::String ? "char" : "ordinal"); // a range or an enumeration
    if (in.Peek().Type != TTokenType::Ident)
        return {};
    // A dotted, perhaps specialized name: "Unit.TFoo", "TOuter.TInner", "TList<Integer>".
    const TToken first = in.Take();
    std::vector<THit> hits = Lookup(context, first.Text, true, depth);
    // Reads "<A, B>" into args and does nothing when no "<" follows. Each argument goes through
    // ReadType again, so nested generics come out with arguments of their own.
    const auto readArgs = [&](std::vector<TType>& args) {
        if (!in.TakeSymbol("<"))
            return;
        while (in.Peek().Type != TTokenType::End && !IsSymbol(in.Peek(), ">")) {
            if (in.TakeSymbol(","))
                continue;
            const size_t before = in.At;
            args.push_back(ReadType(in, context, depth + 1));
            // ReadType takes nothing when it meets a token that starts no type. Passing that token
            // here keeps the loop from standing still forever.
            if (in.At == before)
                in.Take();
        }
        in.TakeSymbol(">");
    };
    std::vector<TType> args;
    readArgs(args);
    // Each turn resolves one more part of the name inside what the parts before it gave. In
    // "TOuter<Integer>.TInner", the arguments read so far belong to TOuter.
    while (IsSymbol(in.Peek(), ".") && in.Peek(1).Type == TTokenType::Ident) {
        in.Take();
        const TToken part = in.Take();
        // A qualifier that was not found makes the whole name unknown, rather than letting its
        // last part be looked up somewhere else.
        if (hits.empty())
            return {};
        std::vector<THit> next;
        const TSymbolRef& h = hits.front().Symbol;
        if (h->Kind == TSymbolKind::Unit) {
            // A unit named in front of the dot offers its interface only.
            const uint32_t f = h.Unit->Lookup(h.Unit->InterfaceScope, part.Text);
            if (f != None)
                next = Collect(h.Unit, f, nullptr, true);
        } else {
            TType outer = Named(h);
            // The outer type carries its arguments along, so that the member is found on
            // TOuter<Integer> and not on the bare generic.
            outer.Args = args;
            next = MembersNamed(outer, part.Text);
        }
        // h refers into the old hits, so they can be replaced only once next is complete.
        hits = std::move(next);
        // The arguments of the outer part must not end up on the inner type; only those written
        // after the last part remain.
        args.clear();
        readArgs(args);
    }
    // A plain name with no declaration is taken for one of the compiler's own types. This is how
    // "Integer" becomes the Basic type "integer", and lower case is what FamilyOf needs.
    if (hits.empty())
        return first.Text.empty() ? TType() : BasicType(platform::LowerCase(first.Text));
    const TSymbolRef& s = hits.front().Symbol;
    // A name followed by ".." is the lower bound of a range, whatever the name was found to be, so
    // this comes before the tests on its kind.
    if (IsSymbol(in.Peek(), ".."))
        return BasicType("ordinal");
    // With the receiver TList<Integer>, the text "T" gives Integer here. Without a receiver the
    // parameter itself is the type.
    if (s->Kind == TSymbolKind::GenericParam)
        return Substitute(s, context.Receiver);
    if (s->Kind == TSymbolKind::Unit) {
        TType u;
        u.Kind = TTypeKind::UnitRef;
        u.Symbol = s;
        return u;
    }
    if (!IsTypeKind(s->Kind))
        return BasicType("ordinal"); // a constant: the bound of a range
    TType named = Named(s);
    named.Args = std::move(args);
    return named;
}

// Follows aliases and forward declarations until a type with a structure of its own is reached. It
// opens one layer only: the target of a pointer or the element of an array stays as written, so a
// record that points to itself causes no endless descent. A name it cannot follow further is
// returned as it is.
TType TResolver::Underlying(const TType& type)
{
    TType t = type;
    // The limit of 16 steps ends aliases that name each other in a circle.
    for (int i = 0; i < 16 && t.Kind == TTypeKind::Named; ++i) {
        const TSymbol& s = *t.Symbol;
        if (s.Flags & sfForward) {
            // The full declaration that a forward one announces, in the same scope.
            TSymbolRef full;
            // Symbols of the same name are chained through Next, so the walk passes the forward
            // declaration itself and anything of that name that is no type.
            for (uint32_t j = t.Symbol.Unit->Lookup(s.Scope, t.Symbol.Name()); j != None; j = t.Symbol.Unit->Symbols[j].Next)
                if (!(t.Symbol.Unit->Symbols[j].Flags & sfForward) && IsTypeKind(t.Symbol.Unit->Symbols[j].Kind)) {
                    full = {t.Symbol.Unit, j};
                    break;
                }
            if (!full)
                return t;
            t.Symbol = full;
            continue;
        }
        const std::string_view text = t.Symbol.Unit->Text(s.Type);
        switch (s.Kind) {
        case TSymbolKind::TypeAlias: {
            const TType next = TypeFromText(text, t.Symbol, &t);
            // An alias whose target is unknown or is the alias itself remains its own type, so the
            // caller still has a symbol to work with.
            if (!next || (next.Kind == TTypeKind::Named && SameDeclaration(next.Symbol, t.Symbol)))
                return t;
            t = next;
            continue;
        }
        // These kinds store only the target in their type text, without "^", "class of" or "set
        // of", so the wrapper is put back here. Arrays and procedural types go through ReadType,
        // which builds the wrapper from the text.
        case TSymbolKind::PointerType: return Wrap(TTypeKind::Pointer, TypeFromText(text, t.Symbol, &t));
        case TSymbolKind::ClassRef: return Wrap(TTypeKind::ClassOf, TypeFromText(text, t.Symbol, &t));
        case TSymbolKind::SetType: return Wrap(TTypeKind::Set, TypeFromText(text, t.Symbol, &t));
        case TSymbolKind::ArrayType: {
            const TType a = TypeFromText(text, t.Symbol, &t);
            return a ? a : t;
        }
        case TSymbolKind::ProcType: {
            const TType p = TypeFromText(text, t.Symbol, &t);
            return p ? p : t;
        }
        default: return t;
        }
    }
    return t;
}

// Gives the type of the value a symbol stands for: the result for a function, the type itself for
// a type name, nothing for a procedure or a label. The receiver is the type through which the
// symbol was reached, and its arguments replace generic parameters.
TType TResolver::TypeOf(const TSymbolRef& symbol, const TType* receiver)
{
    if (!symbol)
        return {};
    const TSymbol& s = *symbol;
    const std::string_view text = symbol.Unit->Text(s.Type);
    switch (s.Kind) {
    case TSymbolKind::GenericParam: return Substitute(symbol, receiver);
    case TSymbolKind::EnumValue: return s.Owner == None ? TType() : Named({symbol.Unit, s.Owner});
    case TSymbolKind::Unit: {
        TType u;
        u.Kind = TTypeKind::UnitRef;
        u.Symbol = symbol;
        return u;
    }
    // A constructor has no result type in its text. Called on a type, as in TFoo.Create, it gives
    // that type; otherwise it gives the class that declares it.
    case TSymbolKind::Constructor:
        if (receiver && receiver->Kind == TTypeKind::Named)
            return *receiver;
        return s.Owner == None ? TType() : Named({symbol.Unit, s.Owner});
    case TSymbolKind::Function:
    case TSymbolKind::Operator: return TypeFromText(text, symbol, receiver);
    case TSymbolKind::Procedure:
    case TSymbolKind::Destructor:
    case TSymbolKind::Label: return {};
    case TSymbolKind::ResourceString: return BasicType("string");
    case TSymbolKind::Property:
        // The search starts at the ancestor, so the redeclaration does not find itself, and the
        // SameDeclaration test stops the recursion if it does turn up. An ancestor's property that
        // is also bare is followed further up by the same way.
        if (text.empty() && s.Owner != None) {
            // "property Visible;": the ancestor's property, made visible here.
            for (const THit& h : MembersNamed(Ancestor(Named({symbol.Unit, s.Owner})), symbol.Name()))
                if (h.Symbol->Kind == TSymbolKind::Property && !SameDeclaration(h.Symbol, symbol))
                    return TypeOf(h.Symbol, &h.Receiver);
            return {};
        }
        return TypeFromText(text, symbol, receiver);
    case TSymbolKind::Field:
    case TSymbolKind::Variable:
    case TSymbolKind::Parameter:
    case TSymbolKind::Constant: {
        // A type written out in the declaration has a symbol of its own, which says more than the
        // text and therefore comes first.
        if (s.InlineType != None)
            return Named({symbol.Unit, s.InlineType});
        if (!text.empty())
            return TypeFromText(text, symbol, receiver);
        // Without a type text the value decides, by its first character. This covers untyped
        // constants such as "Max = 10"; an expression that starts with a name gets no type, except
        // for True and False.
        const std::string_view value = symbol.Unit->Text(s.Value);
        if (value.empty())
            return {};
        // 'a' is three characters long with its quotes and so a char, while 'ab' is a string. #9
        // has no quote and is a char; #9'x' has one and is a string.
        if (value[0] == '\'' || value[0] == '#')
            return BasicType(value.size() == 3 || (value[0] == '#' && value.find('\'') == std::string_view::npos)
                                 ? "char"
                                 : "string");
        // "1.5" and "2e3" are double, "-3" is integer. A "$" value is kept out of the search for
        // "e", since in $1E the E is a hexadecimal digit.
        if ((value[0] >= '0' && value[0] <= '9') || value[0] == '$' || value[0] == '-')
            return BasicType(value.find_first_of(".eE") != std::string_view::npos && value[0] != '$' ? "double"
                                                                                                    : "integer");
        if (TFoldedEqual()(value, "true") || TFoldedEqual()(value, "false"))
            return BasicType("boolean");
        return {};
    }
    default:
        if (IsTypeKind(s.Kind))
            return Named(symbol);
        return {};
    }
}

// Works out a step from the steps it builds on, reached through Prev or Args, and remembers each
// answer in FTypes. An unknown step number gives an empty type.
TType TResolver::TypeOfStep(uint32_t step)
{
    if (step == None || step >= FAnalysis->Steps.size())
        return {};
    if (const auto it = FTypes.find(step); it != FTypes.end())
        return it->second;
    FTypes[step] = TType(); // a step whose type needs its own type has none
    // FDepth is shared with the member searches, so it bounds both kinds of recursion together.
    // The switch below leaves its cases by break and not by return, so that the count is taken
    // back at the end.
    if (++FDepth > 64) {
        --FDepth;
        return {};
    }
    const TStep& st = FAnalysis->Steps[step];
    TType type;
    switch (st.Kind) {
    case TStepKind::Name:
    case TStepKind::Inherited: {
        const std::vector<THit>& hits = Hits(step);
        if (hits.empty()) {
            const std::string name = platform::LowerCase(FAnalysis->NameOf(st));
            // "variant" belongs to no family and has to be named here, or a cast to it would have
            // no type.
            if (FamilyOf(name) != TFamily::None || name == "variant")
                type = BasicType(name); // a cast to a type of the compiler's own: Integer(X)
            break;
        }
        const THit h = hits.front();
        type = TypeOf(h.Symbol, &h.Receiver);
        break;
    }
    // What a call gives depends on what is called. For a routine, TypeOf has already answered with
    // the result, and for a cast the type itself is the answer. Only a value of a procedural type
    // has to be opened to reach its result.
    case TStepKind::Call: {
        const TType callee = TypeOfStep(st.Prev);
        if (st.Prev != None && FAnalysis->Steps[st.Prev].Kind == TStepKind::Name) {
            const std::vector<THit>& hits = Hits(st.Prev);
            if (!hits.empty() && IsTypeKind(hits.front().Symbol->Kind)) {
                type = callee; // a cast: TFoo(X)
                break;
            }
            if (!hits.empty() && IsRoutineKind(hits.front().Symbol->Kind)) {
                type = callee; // a routine's result
                break;
            }
        }
        const TType u = Underlying(callee);
        // ReadType puts a procedural type's result into Args[0]; a procedure has none, so calling
        // it gives an empty type.
        if (u.Kind == TTypeKind::Basic && (u.Name == "function" || u.Name == "procedure"))
            type = u.Args.empty() ? TType() : u.Args[0];
        else
            type = callee;
        break;
    }
    case TStepKind::Index: {
        const TType of = TypeOfStep(st.Prev);
        if (st.Prev != None && FAnalysis->Steps[st.Prev].Kind == TStepKind::Name) {
            const std::vector<THit>& hits = Hits(st.Prev);
            // A property with index parameters already has the element's type. Opening it again
            // would be one step too far: for "Items[I: Integer]: String" it would give a char
            // instead of the string.
            if (!hits.empty() && hits.front().Symbol->Kind == TSymbolKind::Property &&
                !hits.front().Symbol.Unit->Text(hits.front().Symbol->Params).empty()) {
                type = of; // "Items[I]": the property's type is the element's
                break;
            }
        }
        TType u = Underlying(of);
        // A pointer can be indexed like an array, so P[I] on a ^Byte is a Byte.
        if (u.Kind == TTypeKind::Array || u.Kind == TTypeKind::Pointer) {
            type = u.Args.empty() ? TType() : u.Args[0];
        } else if (u.Kind == TTypeKind::Basic && FamilyOf(u.Name) == TFamily::String) {
            type = BasicType(u.Name == "unicodestring" || u.Name == "widestring" || u.Name == "pwidechar" ? "widechar"
                                                                                                        : "char");
        } else if (u.Kind == TTypeKind::Named) {
            // AllMembers lists helpers first, then the type, then its ancestors from the nearest
            // up, so the first default property found is the one that counts.
            for (const THit& m : AllMembers(u))
                if (m.Symbol->Kind == TSymbolKind::Property && (m.Symbol->Flags & sfDefaultProperty)) {
                    type = TypeOf(m.Symbol, &m.Receiver);
                    break;
                }
        }
        break;
    }
    case TStepKind::Deref: {
        const TType u = Underlying(TypeOfStep(st.Prev));
        if (u.Kind == TTypeKind::Pointer && !u.Args.empty())
            type = u.Args[0];
        break;
    }
    case TStepKind::Operator: type = OperatorType(st); break;
    case TStepKind::Integer: type = BasicType("integer"); break;
    case TStepKind::Float: type = BasicType("double"); break;
    case TStepKind::String: type = BasicType("string"); break;
    case TStepKind::Char: type = BasicType("char"); break;
    case TStepKind::Boolean: type = BasicType("boolean"); break;
    // Nil shares the name "pointer" with the untyped pointer, and Fit looks for that name when the
    // parameter is a class or a typed pointer.
    case TStepKind::Nil: type = BasicType("pointer"); break;
    default: break;
    }
    --FDepth;
    // Replaces the empty entry made at the start, so later questions about this step get the real
    // answer.
    FTypes[step] = type;
    return type;
}

// Tries operators declared by the operand types first and falls back on rules for the compiler's
// own types. The step must have two operands, side by side in the analysis's Args.
TType TResolver::OperatorType(const TStep& op)
{
    const uint32_t leftStep = FAnalysis->Args[op.Args], rightStep = FAnalysis->Args[op.Args + 1];
    const TType left = TypeOfStep(leftStep), right = TypeOfStep(rightStep);
    // Word operators such as "DIV" may be written in any case; the lower-case form serves both the
    // member search and the comparisons below.
    const std::string symbol = platform::LowerCase(FAnalysis->NameOf(op));
    // A record's or class's own operator ("class operator +"), of either operand's type.
    for (const TType* side : {&left, &right}) {
        const TType u = Underlying(*side);
        if (u.Kind != TTypeKind::Named || !IsStructKind(u.Symbol->Kind))
            continue;
        std::vector<THit> ops = MembersNamed(u, symbol);
        // Adds up how well both operands fit. For a record TVec times an Integer, an operator
        // taking (TVec, Double) scores 10 + 3 = 13 and one taking (TVec, TVec) scores 10 - 8 = 2,
        // so the first is chosen.
        const auto fits = [&](const THit& h) {
            const std::vector<TParameter> params = ParametersOf(*h.Symbol.Unit, h.Symbol.Index);
            // Two misfits come to -16 at worst, so -100 puts an operator with another number of
            // parameters behind every one that takes two.
            if (params.size() != 2)
                return -100;
            return Fit(left, TypeFromText(params[0].Type, h.Symbol, &h.Receiver)) +
                   Fit(right, TypeFromText(params[1].Type, h.Symbol, &h.Receiver));
        };
        // The sort is stable, so operators that score the same keep the order in which
        // MembersNamed found them.
        std::stable_sort(ops.begin(), ops.end(), [&](const THit& a, const THit& b) { return fits(a) > fits(b); });
        for (const THit& h : ops)
            if (h.Symbol->Kind == TSymbolKind::Operator)
                return TypeOf(h.Symbol, &h.Receiver);
    }
    const TType a = Underlying(left), b = Underlying(right);
    // Text joined with something that is not Basic, an unknown operand included, still counts as
    // text. In other cases nothing can be said.
    if (a.Kind != TTypeKind::Basic || b.Kind != TTypeKind::Basic)
        return symbol == "+" && a.Kind == TTypeKind::Basic && FamilyOf(a.Name) == TFamily::String ? a : TType();
    const TFamily fa = FamilyOf(a.Name), fb = FamilyOf(b.Name);
    // "/" gives a floating-point value even for two integers, so it is settled before the families
    // are compared.
    if (symbol == "/")
        return BasicType("double");
    // The floating-point operand decides the type: Integer * Single is single. With two of them,
    // the left one's name is used.
    if (fa == TFamily::Float || fb == TFamily::Float)
        return BasicType(fa == TFamily::Float ? a.Name : b.Name);
    // Two chars make a string only when they are joined by "+".
    if (fa == TFamily::String || fb == TFamily::String || (fa == TFamily::Char && fb == TFamily::Char && symbol == "+"))
        return BasicType("string");
    return a;
}

// Gives the direct ancestor with aliases followed and generic arguments filled in, or an empty
// type at the top of the chain. Faulty source can declare classes that descend from each other,
// and only the direct case is caught here, so every loop that climbs with this method carries its
// own limit.
TType TResolver::Ancestor(const TType& type)
{
    const TType t = Underlying(type);
    if (t.Kind != TTypeKind::Named || !IsStructKind(t.Symbol->Kind))
        return {};
    const TSymbolRef& sym = t.Symbol;
    const TSymbol& s = *sym;
    const std::string_view text = sym.Unit->Text(s.Ancestors);
    const std::string_view name = sym.Name();
    if (text.empty()) {
        // A class without ancestors derives from TObject, an interface from IUnknown.
        const char* root = s.Kind == TSymbolKind::Class ? "TObject" : s.Kind == TSymbolKind::Interface ? "IUnknown" : nullptr;
        // The root types must have no ancestor themselves, or each climb would run to its limit.
        // Records and helpers without a list get a null root and end here as well.
        if (!root || TFoldedEqual()(name, root) || (s.Kind == TSymbolKind::Interface && TFoldedEqual()(name, "IInterface")))
            return {};
        // The root's name is looked up from where the type is declared, so the TObject visible
        // there is the one used.
        TContext c{sym.Unit, s.Scope, !(s.Flags & sfInterface), nullptr, None};
        const TType r = Underlying(TypeInContext(root, c, 1));
        if (r.Kind != TTypeKind::Named || SameDeclaration(r.Symbol, sym))
            return {};
        return r;
    }
    // The first of the list, generic arguments and all.
    size_t end = 0;
    // Only a comma outside angle brackets ends the first entry. In "TDictionary<String, Integer>,
    // IFoo" the first comma stands at depth 1 and is passed, and the cut comes before IFoo.
    for (int depth = 0; end < text.size(); ++end) {
        const char c = text[end];
        depth += (c == '<') - (c == '>');
        if (c == ',' && depth == 0)
            break;
    }
    // Passing the type as receiver carries its arguments upward: for TFoo<Integer>, declared as
    // TFoo<T> = class(TList<T>), T is replaced and the ancestor is TList<Integer>. The context
    // points to the local t, so it must not be kept beyond this call.
    TContext c{sym.Unit, s.Scope, !(s.Flags & sfInterface), &t, None};
    if (s.Members != None && !sym.Unit->Text(s.Generic).empty()) {
        c.Scope = s.Members; // "TFoo<T> = class(TList<T>)" sees its parameters
        c.GenericOnlyOf = sym.Index;
    }
    if (t.Args.empty())
        c.Receiver = nullptr;
    TType a = Underlying(TypeInContext(text.substr(0, end), c, 1));
    if (a.Kind != TTypeKind::Named || SameDeclaration(a.Symbol, sym))
        return {};
    if (s.Kind == TSymbolKind::Class && a.Symbol->Kind == TSymbolKind::Interface) {
        // "TFoo = class(IFoo)": an interface it implements, the class itself from TObject.
        TContext r{sym.Unit, s.Scope, !(s.Flags & sfInterface), nullptr, None};
        const TType root = Underlying(TypeInContext("TObject", r, 1));
        return root.Kind == TTypeKind::Named && !SameDeclaration(root.Symbol, sym) ? root : TType();
    }
    return a;
}

// Looks in this one type's scope, without ancestors or helpers; MembersNamed and HelpersFor do the
// climbing. The type goes along as the receiver of the hits. It should have been through
// Underlying already, since an alias is not followed here.
std::vector<THit> TResolver::OwnMembers(const TType& type, std::string_view name, bool preferTypes)
{
    if (type.Kind != TTypeKind::Named || type.Symbol->Members == None)
        return {};
    const uint32_t first = type.Symbol.Unit->Lookup(type.Symbol->Members, name);
    if (first == None)
        return {};
    return Collect(type.Symbol.Unit, first, &type, preferTypes);
}

// Fills FHelpers once for each resolver, in the order in which helpers take precedence. The
// searches below stop at the first match and so depend on that order.
void TResolver::KnowHelpers()
{
    if (FHelpersKnown)
        return;
    // Set before the work, because reading a helper's type can lead back here: a dotted name goes
    // through MembersNamed and HelpersFor. The inner call then returns with no helpers instead of
    // starting over.
    FHelpersKnown = true;
    const std::shared_ptr<const TUnit>& unit = FAnalysis->Unit;
    using THelpers = std::vector<std::pair<TSymbolRef, TType>>;
    // The same for every question on the unit until a unit changes: each helper's type
    // resolved once, not for each question (SysUtils alone has twenty of them).
    const auto known = FUnits.Remember("helpers\n" + unit->Path, [&] {
        auto helpers = std::make_shared<THelpers>();
        const auto addFrom = [&](const std::shared_ptr<const TUnit>& u, bool own) {
            // Goes backwards, since of two helpers for one type in the same unit the later one
            // wins. Helpers from a used unit count only when declared in its interface.
            for (auto it = u->Helpers.rbegin(); it != u->Helpers.rend(); ++it) {
                if (!own && !(u->Symbols[*it].Flags & sfInterface))
                    continue;
                const TSymbolRef h{u, *it};
                helpers->emplace_back(h, Underlying(TypeFromText(u->Text(h->Type), h)));
            }
        };
        // The last helper in scope wins: this unit's, then the used units' from the last.
        addFrom(unit, true);
        // The decrement stands in the condition so that the unsigned index reaches 0 without
        // wrapping round.
        for (size_t i = unit->Uses.size(); i-- > 0;)
            if (const auto used = UnitFor(*unit, unit->Text(unit->Uses[i].Name)))
                addFrom(used, false);
        // These units are in scope without being named in a uses clause and come last. The path
        // test keeps a unit from being added a second time when it is itself one of them.
        for (const char* implicit : {"objpas", "system"})
            if (const auto u = UnitFor(*unit, implicit); u && u->Path != unit->Path)
                addFrom(u, false);
        return std::shared_ptr<const void>(std::move(helpers));
    });
    // The stored value has lost its type, so this cast holds only as long as nothing but a
    // THelpers is remembered under a "helpers" key.
    FHelpers = *std::static_pointer_cast<const THelpers>(known);
}

// Compares types that have been through Underlying; aliases are not followed here. Named types are
// equal by declaration, whatever their generic arguments, and "string" equals "ansistring".
// Pointers, arrays and sets are not compared and count as different.
bool TResolver::SameType(const TType& a, const TType& b) const
{
    if (a.Kind != b.Kind)
        return false;
    if (a.Kind == TTypeKind::Named)
        return SameDeclaration(a.Symbol, b.Symbol);
    if (a.Kind == TTypeKind::Basic)
        return Canonical(a.Name) == Canonical(b.Name);
    return false;
}

// The chain is the outer loop, so a helper for the class itself comes before one for its ancestor,
// whatever their order in scope. Records and basic types have only themselves in the chain.
std::vector<TSymbolRef> TResolver::HelpersOf(const TType& type)
{
    KnowHelpers();
    std::vector<TSymbolRef> out;
    if (FHelpers.empty())
        return out;
    // A class helper also serves the class's descendants.
    std::vector<TType> chain{type};
    if (type.Kind == TTypeKind::Named && type.Symbol->Kind == TSymbolKind::Class) {
        int guard = 0;
        for (TType a = Ancestor(type); a && guard < 32; a = Ancestor(a), ++guard)
            chain.push_back(a);
    }
    for (const TType& t : chain)
        for (const auto& [helper, forType] : FHelpers)
            if (SameType(forType, t))
                out.push_back(helper);
    return out;
}

// The first helper that knows the name answers alone; hits from several helpers are not mixed. A
// helper can inherit from another one, so each is searched together with its ancestors before the
// next has its turn.
std::vector<THit> TResolver::HelpersFor(const TType& type, std::string_view name)
{
    for (const TSymbolRef& helper : HelpersOf(type)) {
        TType h;
        h.Kind = TTypeKind::Named;
        h.Symbol = helper;
        int guard = 0;
        for (TType cur = h; cur && guard < 8; cur = Ancestor(cur), ++guard) {
            std::vector<THit> found = OwnMembers(cur, name, false);
            if (!found.empty())
                return found;
        }
    }
    return {};
}

// Looks in the order that decides which member is meant: helpers, then the type itself, then its
// ancestors. It stops at the first level that has the name, so a nearer member hides those further
// up, overloads included.
std::vector<THit> TResolver::MembersNamed(const TType& type, std::string_view name)
{
    TType t = Underlying(type);
    if ((t.Kind == TTypeKind::Pointer || t.Kind == TTypeKind::ClassOf) && !t.Args.empty())
        t = Underlying(t.Args[0]); // "P.Field" of a pointer to a record, "C.Create" of a class reference
    if (t.Kind == TTypeKind::UnitRef) {
        const std::shared_ptr<const TUnit>& u = t.Symbol.Unit;
        // The implementation part is visible only from within the unit itself, so it is searched
        // for the unit under analysis alone, and after the interface.
        for (const uint32_t scope : {u->InterfaceScope, u == FAnalysis->Unit ? u->ImplementationScope : None})
            if (const uint32_t f = u->Lookup(scope, name); f != None)
                return Collect(u, f, nullptr, false);
        return {};
    }
    // A basic type has no scope, so "S.Trim" on a string can come only from a helper.
    if (t.Kind == TTypeKind::Basic) {
        std::vector<THit> helped = HelpersFor(t, name);
        return helped;
    }
    if (t.Kind != TTypeKind::Named)
        return {};
    const TSymbolRef& sym = t.Symbol;
    if (sym->Kind == TSymbolKind::Enum) {
        // "TColor.clRed": the values are declared where the enumeration is.
        std::vector<THit> hits;
        // That scope can hold values of other enumerations and other symbols too, so both the kind
        // and the owner are checked.
        for (uint32_t i = sym.Unit->Lookup(sym->Scope, name); i != None; i = sym.Unit->Symbols[i].Next)
            if (sym.Unit->Symbols[i].Kind == TSymbolKind::EnumValue && sym.Unit->Symbols[i].Owner == sym.Index) {
                THit h;
                h.Symbol = {sym.Unit, i};
                hits.push_back(std::move(h));
            }
        return hits;
    }
    if (!IsStructKind(sym->Kind))
        return {};
    // A helper is not itself extended by helpers, so its own members are searched directly.
    if (sym->Kind != TSymbolKind::Helper) {
        std::vector<THit> helped = HelpersFor(t, name);
        if (!helped.empty())
            return helped;
    }
    int guard = 0;
    for (TType cur = t; cur && guard < 32; cur = Ancestor(cur), ++guard) {
        std::vector<THit> own = OwnMembers(cur, name, false);
        if (!own.empty())
            return own;
    }
    if (sym->Kind == TSymbolKind::Helper && ++FDepth < 64) {
        // A helper's methods see the type it is for.
        const TType forType = TypeFromText(sym.Unit->Text(sym->Type), sym);
        std::vector<THit> hits;
        TType f = Underlying(forType);
        // guard keeps its count from the loop above, so the helper's ancestors and those of the
        // type it extends share the 32 steps.
        for (TType cur = f; cur && guard < 32; cur = Ancestor(cur), ++guard) {
            hits = OwnMembers(cur, name, false);
            if (!hits.empty())
                break;
        }
        --FDepth;
        return hits;
    }
    return {};
}

// Lists what MembersNamed would search by name, in the same order of precedence: helpers, the
// type, then its ancestors. A name from an earlier scope hides the same name in later ones.
std::vector<THit> TResolver::AllMembers(const TType& type)
{
    TType t = Underlying(type);
    if ((t.Kind == TTypeKind::Pointer || t.Kind == TTypeKind::ClassOf) && !t.Args.empty())
        t = Underlying(t.Args[0]);
    std::vector<THit> out;
    std::vector<std::string_view> hidden;
    const auto addScope = [&](const TType& owner, const std::shared_ptr<const TUnit>& u, uint32_t scope) {
        if (scope == None)
            return;
        // Only names known before this scope began can hide anything. Two overloads of Foo in one
        // class are therefore both listed, while a Foo in its ancestor is dropped.
        const size_t outer = hidden.size();
        const TScope& s = u->Scopes[scope];
        for (uint32_t i = 0; i < s.Count; ++i) {
            const uint32_t sym = u->ScopeSymbols[s.First + i];
            const TSymbol& m = u->Symbols[sym];
            const std::string_view name = u->Name(sym);
            if (name.empty() || m.Kind == TSymbolKind::GenericParam || (m.Flags & sfImplicit))
                continue;
            const bool isHidden = std::any_of(hidden.begin(), hidden.begin() + static_cast<long>(outer),
                                              [&](std::string_view h) { return TFoldedEqual()(h, name); });
            if (isHidden)
                continue;
            hidden.push_back(name);
            THit h;
            h.Symbol = {u, sym};
            h.Receiver = owner;
            out.push_back(std::move(h));
        }
    };
    if (t.Kind == TTypeKind::UnitRef) {
        addScope(t, t.Symbol.Unit, t.Symbol.Unit->InterfaceScope);
        return out;
    }
    for (const TSymbolRef& helper : HelpersOf(t)) {
        TType h;
        h.Kind = TTypeKind::Named;
        h.Symbol = helper;
        addScope(h, helper.Unit, helper->Members);
    }
    // Basic types, pointers and the like have no scope, so their helpers' members are all there is
    // to list.
    if (t.Kind != TTypeKind::Named)
        return out;
    const TSymbolRef& sym = t.Symbol;
    if (sym->Kind == TSymbolKind::Enum) {
        const TScope& s = sym.Unit->Scopes[sym->Scope];
        for (uint32_t i = 0; i < s.Count; ++i) {
            const uint32_t v = sym.Unit->ScopeSymbols[s.First + i];
            if (sym.Unit->Symbols[v].Kind == TSymbolKind::EnumValue && sym.Unit->Symbols[v].Owner == sym.Index) {
                THit h;
                h.Symbol = {sym.Unit, v};
                h.Receiver = t;
                out.push_back(std::move(h));
            }
        }
        return out;
    }
    int guard = 0;
    for (TType cur = t; cur && guard < 32; cur = Ancestor(cur), ++guard)
        addScope(cur, cur.Symbol.Unit, cur.Symbol->Members);
    if (sym->Kind == TSymbolKind::Helper && ++FDepth < 64) {
        for (THit& h : AllMembers(TypeFromText(sym.Unit->Text(sym->Type), sym)))
            out.push_back(std::move(h));
        --FDepth;
    }
    return out;
}

// Scores an argument against a parameter, so that the sums of several overloads can be compared.
// 10 is the same type, 6 a close one, 5 and 3 looser matches, and -8 a contradiction. 0 means that
// nothing is known, so an unresolved type speaks neither for nor against an overload.
int TResolver::Fit(const TType& arg, const TType& param)
{
    const TType a = Underlying(arg);
    const TType p = Underlying(param);
    if (!a || !p)
        return 0;
    if (a.Kind == TTypeKind::Basic && p.Kind == TTypeKind::Basic) {
        if (Canonical(a.Name) == Canonical(p.Name))
            return 10;
        // Byte to Integer gives 6, Integer to Double 3 and Integer to String -8. The widening
        // works one way only: Double to Integer is -8. Types without a family, such as Variant,
        // stay at 0.
        const TFamily fa = FamilyOf(a.Name), fp = FamilyOf(p.Name);
        if (fa == TFamily::None || fp == TFamily::None)
            return 0;
        if (fa == fp)
            return 6;
        if ((fa == TFamily::Integer && fp == TFamily::Float) || (fa == TFamily::Char && fp == TFamily::String))
            return 3;
        return -8;
    }
    if (a.Kind == TTypeKind::Named && p.Kind == TTypeKind::Named) {
        if (SameDeclaration(a.Symbol, p.Symbol))
            return 10;
        int guard = 0;
        // A descendant may stand for its ancestor but not the other way round, so only the
        // argument's chain is climbed.
        for (TType cur = Ancestor(a); cur && guard < 32; cur = Ancestor(cur), ++guard)
            if (SameDeclaration(cur.Symbol, p.Symbol))
                return 6;
        return -8;
    }
    // This has to come before the test of Basic against Named below, which would score nil for a
    // class parameter as -8.
    if (a.Kind == TTypeKind::Basic && a.Name == "pointer" && (p.Kind == TTypeKind::Pointer ||
                                                             (p.Kind == TTypeKind::Named && p.Symbol->Kind == TSymbolKind::Class)))
        return 5; // nil
    // The element types are not compared, so this says less than an exact match.
    if (a.Kind == TTypeKind::Array && p.Kind == TTypeKind::Array)
        return 5;
    // Holds when one side is Basic and the other Named. Named types that are neither structures
    // nor enumerations, such as a generic parameter that was not replaced, fall through to 0, as
    // they may turn out to be anything.
    if ((a.Kind == TTypeKind::Basic) != (p.Kind == TTypeKind::Basic) &&
        (a.Kind == TTypeKind::Named || p.Kind == TTypeKind::Named)) {
        const TType& named = a.Kind == TTypeKind::Named ? a : p;
        if (IsStructKind(named.Symbol->Kind) || named.Symbol->Kind == TSymbolKind::Enum)
            return -8; // a class or a record is no number and no text
    }
    return 0;
}

// Tells whether a name needs no declaration to be known. The name is put into lower case and must
// match an entry whole, so new entries have to be written in lower case.
bool IsBuiltIn(std::string_view name)
{
    static const std::unordered_set<std::string> names = {
        // Types the compiler knows without a declaration.
        "integer", "longint", "cardinal", "byte", "word", "smallint", "shortint", "int64", "qword", "longword",
        "boolean", "bytebool", "wordbool", "longbool", "char", "ansichar", "widechar", "string", "ansistring",
        "unicodestring", "widestring", "shortstring", "pointer", "real", "single", "double", "extended", "comp",
        "currency", "file", "text", "variant", "olevariant", "nativeint", "nativeuint", "unicodechar",
        // Routines whose code it makes itself.
        "write", "writeln", "read", "readln", "writestr", "readstr", "exit", "break", "continue", "inc", "dec", "ord",
        "chr", "pred", "succ", "high", "low", "length", "setlength", "sizeof", "bitsizeof", "assigned", "new",
        "dispose", "include", "exclude", "copy", "concat", "assert", "typeinfo", "typeof", "default", "initialize",
        "finalize", "str", "val", "addr", "ofs", "seg", "ptr", "abs", "sqr", "odd", "lo", "hi", "slice", "pack",
        "unpack", "ismanagedtype", "gettypekind", "isconstvalue", "fpc_in_", "objcselector", "objcencode",
        "objcprotocol", "insert", "delete", "getmem", "freemem", "fillchar", "move", "halt", "runerror",
        "true", "false", "nil", "self", "result", "unaligned", "volatile",
    };
    return names.count(platform::LowerCase(name)) != 0;
}

// The words are in lower case and alphabetical order. The list lives as long as the program, so
// callers may keep the reference and the views in it.
const std::vector<std::string_view>& Keywords()
{
    static const std::vector<std::string_view> words = {
        "absolute", "abstract", "and", "array", "as", "asm", "begin", "case", "class", "const", "constructor",
        "destructor", "div", "do", "downto", "else", "end", "except", "exit", "finalization", "finally", "for",
        "forward", "function", "generic", "goto", "if", "implementation", "in", "inherited", "initialization",
        "inline", "interface", "is", "label", "mod", "nil", "not", "object", "of", "on", "or", "out", "overload",
        "override", "packed", "private", "procedure", "program", "property", "protected", "public", "published",
        "raise", "record", "repeat", "resourcestring", "set", "shl", "shr", "specialize", "strict", "then", "to",
        "try", "type", "unit", "until", "uses", "var", "virtual", "while", "with", "xor"};
    return words;
}

} // namespace model
