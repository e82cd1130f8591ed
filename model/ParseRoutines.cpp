// The model's reader on routines: heads, parameters, directives, bodies, and the link
// between a routine's head and its body.
#include "model/Parser.h"
#include "platform/Ansi.h"

#include <algorithm>

namespace model::parse {

using platform::LowerChar;
using tagindex::scan::IsDirective;

namespace {

// A word other than the four tested gives Procedure, so the caller must already know that the
// token opens a routine.
TSymbolKind RoutineKindOf(const tagindex::TToken& t)
{
    if (IsWord(t, "function"))
        return TSymbolKind::Function;
    if (IsWord(t, "constructor"))
        return TSymbolKind::Constructor;
    if (IsWord(t, "destructor"))
        return TSymbolKind::Destructor;
    if (IsWord(t, "operator"))
        return TSymbolKind::Operator;
    return TSymbolKind::Procedure;
}

// A parameter list as compared between a head and its body: without blanks or case.
std::string Comparable(std::string_view params)
{
    std::string out;
    // The cast keeps bytes above 127 from turning negative where char is signed; they would then
    // be dropped as blanks. "(const A: Integer)" and "( CONST a:integer )" both come out as
    // "(consta:integer)".
    for (const char c : params)
        if (static_cast<unsigned char>(c) > ' ')
            out += LowerChar(c);
    return out;
}

// Whether the "<" at k of a routine's name closes before a ".": "TList<T>.Add" names a
// method of a generic class, "Map<T>(...)" a generic routine.
template <class TPeek> bool QualifierGeneric(TPeek peek, unsigned k, unsigned limit)
{
    // "TMap<TList<V>, K>.Add" takes the depth through 1, 2, 1, 0, and the token after the last ">"
    // decides. The loop stops one short of limit so that peek(i + 1) stays inside the window; a
    // list that does not close within it counts as no qualifier.
    int depth = 0;
    for (unsigned i = k; i + 1 < limit; ++i) {
        const auto& t = peek(i);
        if (IsSymbol(t, "<"))
            ++depth;
        else if (IsSymbol(t, ">") && --depth == 0)
            return IsSymbol(peek(i + 1), ".");
        else if (t.Type == tagindex::TTokenType::End || IsSymbol(t, ";") || IsSymbol(t, "("))
            return false;
    }
    return false;
}

// Whether a name after a routine's head starts something else: a visibility section
// or a property of a type, or (anywhere) the words of a declaration.
bool IsSectionWordHere(const tagindex::TToken& t, bool inType)
{
    return (inType && (tagindex::scan::IsSectionWord(t) || IsWord(t, "strict") || IsWord(t, "property"))) ||
           IsWord(t, "operator") || IsWord(t, "generic") || IsWord(t, "property");
}

} // namespace

// Reads one routine from its keyword on: qualified name, generic parameters, parameters, result
// type, directives and, where one may follow, the body. The routine ends up in FBodies or FHeads;
// LinkBodies later goes through FBodies to pair bodies with heads. A head without a usable name,
// or a method resolution, is skipped and adds no symbol.
void TParser::Routine(bool classMember, bool inType)
{
    const TSourceToken keyword = Take();
    // The declaration starts at FStart when that is set, else at the keyword. The token is copied
    // and FStart cleared here, so that a routine nested in this one does not take the same start.
    const TSourceToken first = FStart ? *FStart : keyword;
    FStart = nullptr;
    const TSymbolKind kind = RoutineKindOf(keyword);
    TSourceToken name;
    std::string opName;
    std::string qualifier;
    uint32_t prevStep = None;
    bool named = false;
    // "TOuter.TInner.Name", "TList<T>.Add", "TVec2.+": the parts before the last
    // qualify the name.
    while (Peek().Type == TTokenType::Ident) {
        // Peek(0) is the name and Peek(1) the "<", hence the 1 passed on. In "Map<T>(...)" the
        // list is not followed by ".", so the loop ends with "Map" untaken, and "<T>" is left for
        // GenericParams.
        const bool generic = PeekSymbol("<", 1) &&
                             QualifierGeneric([&](unsigned i) -> const TSourceToken& { return Peek(i); }, 1, Ahead);
        if (!generic && !PeekSymbol(".", 1))
            break;
        const TSourceToken part = Take();
        if (generic) {
            int depth = 0;
            // Takes the type arguments up to the matching ">". They are not added to the
            // qualifier: "TList<T>.Add" gives "TList".
            do {
                const TSourceToken t = Take();
                depth += IsSymbol(t, "<") - IsSymbol(t, ">");
            } while (depth > 0 && !AtEnd());
        }
        // Without a "." and something that can be a name after it, this part is the routine's own
        // name. For an operator a symbol may follow the dot, as in "TVec2.+", so the part still
        // counts as a qualifier.
        if (!PeekSymbol(".") || (Peek(1).Type != TTokenType::Ident && kind != TSymbolKind::Operator)) {
            name = part;
            named = true;
            break;
        }
        // Each step is given the one before it, so "TOuter.TInner.Run" is recorded as a chain,
        // while qualifier grows from "TOuter" to "TOuter.TInner".
        prevStep = NameStep(part, prevStep, stQualifier | stType);
        if (!qualifier.empty())
            qualifier += '.';
        qualifier += part.Text;
        Take(); // "."
    }
    if (named) {
    } else if (kind == TSymbolKind::Operator && (Peek().Type == TTokenType::Symbol ||
                                                 (Peek().Type == TTokenType::Ident && IsSymbol(Peek(1), "(")))) {
        // "operator + (...)", "operator := (...)", "operator ** (...)", "operator in (...)"
        name = Peek();
        if (Peek().Type == TTokenType::Ident) {
            opName = Take().Text;
        } else {
            // An operator's symbols are joined up to the "(", so the name comes out the same
            // whether "**" arrives as one token or as two.
            while (Peek().Type == TTokenType::Symbol && !PeekSymbol("(") && !PeekSymbol(";"))
                opName += Take().Text;
        }
        name.Text = opName;
        named = !opName.empty();
    } else if (Peek().Type == TTokenType::Ident) {
        name = Take();
        named = true;
    }
    if (!named) {
        SkipToSemicolon();
        return;
    }
    // This test stands before AddSymbol: a resolution maps an interface's method to another one
    // and declares no routine of its own.
    if (inType && PeekSymbol("=")) { // "procedure IFoo.Bar = Baz;": a method resolution
        SkipToSemicolon();
        return;
    }
    // The routine's symbol is added before its scope is opened; its generic parameters, parameters
    // and named result are added after, while that scope is open.
    const uint32_t routine = AddSymbol(name, kind);
    if (classMember)
        FUnit.Symbols[routine].Flags |= sfClassMember;
    if (const uint32_t step = NameStep(name, prevStep, stDeclaration); step != None)
        FOut.Steps[step].Symbol = routine;
    // For a routine, Ancestors holds the qualifier. Body reads it for the type of "Self", and
    // LinkBodies reads it to find the type that owns the method.
    if (!qualifier.empty())
        FUnit.Symbols[routine].Ancestors = Keep(qualifier);
    const uint32_t scope = OpenScope(TScopeKind::Routine, routine);
    FUnit.Symbols[routine].Members = scope;
    ++FRoutineDepth;
    if (PeekSymbol("<")) {
        const TSourceToken g = Peek();
        GenericParams(true);
        FUnit.Symbols[routine].Generic = Keep(TextFrom(g));
    }
    // An empty list "()" is kept as text and does not set sfNoParams. The flag marks a head or
    // body with no list written, which LinkBodies matches by name instead of by parameters.
    if (PeekSymbol("("))
        FUnit.Symbols[routine].Params = Keep(ParamList(")"));
    else
        FUnit.Symbols[routine].Flags |= sfNoParams;
    uint32_t namedResult = None;
    // An operator may name its result: in "operator + (a, b: TVec) r: TVec" the "r" becomes a
    // variable that gets the result's type below, and Body is then told to add no "Result".
    if (kind == TSymbolKind::Operator && IsName(Peek()) && IsSymbol(Peek(1), ":")) {
        const TSourceToken r = Take();
        namedResult = AddSymbol(r, TSymbolKind::Variable);
        Declared(r, namedResult);
    }
    if (TakeSymbol(":")) {
        const TText type = Keep(TypeSpec());
        FUnit.Symbols[routine].Type = type;
        if (namedResult != None)
            FUnit.Symbols[namedResult].Type = type;
    }
    --FRoutineDepth;
    TakeSymbol(";");
    // Directives has to run before the flags are read: "forward" and "external" decide below
    // whether a body can follow. SetDeclaration comes after it, so the declaration's range takes
    // in the directives but not the body.
    Directives(routine, inType);
    SetDeclaration(routine, first, FLast);
    const uint16_t flags = FUnit.Symbols[routine].Flags;
    bool body = !inType && !FInterfacePart && (flags & (sfForward | sfExternal)) == 0;
    // Even where a body is allowed, the next token must be able to start one. A routine word
    // counts, since a nested routine may come before "begin"; "class" counts when a routine word
    // follows it.
    if (body) {
        const TSourceToken& t = Peek();
        body = IsWord(t, "begin") || IsWord(t, "asm") || IsWord(t, "var") || IsWord(t, "const") || IsWord(t, "type") ||
               IsWord(t, "label") || IsWord(t, "threadvar") || IsWord(t, "resourcestring") ||
               tagindex::scan::IsRoutineWord(t) || IsWord(t, "operator") ||
               (IsWord(t, "class") && tagindex::scan::IsRoutineWord(Peek(1)));
    }
    if (body) {
        FUnit.Symbols[routine].Flags |= sfBody;
        Body(routine, name, namedResult == None);
        FBodies.push_back(routine);
    } else {
        FHeads.push_back(routine);
    }
    CloseScope(scope);
}

// Reads a list from its opening bracket through close, adding the parameters to the scope that the
// caller has opened. Returns the source text with both brackets. Routines and procedural types
// pass ")", indexed properties "]".
std::string TParser::ParamList(std::string_view close)
{
    const TSourceToken first = Peek();
    Take(); // "(" or "["
    TParamMode mode = TParamMode::Value;
    for (;;) {
        const TSourceToken& t = Peek();
        if (t.Type == TTokenType::End)
            break;
        if (IsSymbol(t, close)) {
            Take();
            break;
        }
        if (IsSymbol(t, ";")) {
            Take();
            // A mode holds for one group: in "const A, B: Integer; C: Byte", A and B are Const and
            // C is Value again.
            mode = TParamMode::Value;
            continue;
        }
        if (IsSymbol(t, "[")) { // "[ref]"
            std::vector<uint32_t> ignored;
            Take();
            Arguments("]", ignored);
            continue;
        }
        if (IsWord(t, "const") || IsWord(t, "var") || IsWord(t, "out") || IsWord(t, "constref")) {
            mode = IsWord(t, "const") ? TParamMode::Const
                   : IsWord(t, "var") ? TParamMode::Var
                   : IsWord(t, "out") ? TParamMode::Out
                                      : TParamMode::ConstRef;
            Take();
            continue;
        }
        std::vector<TSourceToken> names;
        while (IsName(Peek())) {
            names.push_back(Take());
            if (!TakeSymbol(","))
                break;
        }
        if (names.empty()) {
            // With no name read, nothing has been taken since t was peeked, so t is still the
            // current token. Stopping at a word that starts another declaration keeps a missing
            // ")" from swallowing what follows; other tokens are taken one at a time, so the loop
            // moves on.
            if (IsRestartWord(t) || IsWord(t, "begin") || IsWord(t, "end"))
                break; // a list left open
            Take();
            continue;
        }
        std::vector<uint32_t> params;
        for (const TSourceToken& n : names) {
            params.push_back(AddSymbol(n, TSymbolKind::Parameter));
            FUnit.Symbols.back().Mode = mode;
            FUnit.Symbols.back().Flags |= sfLocal;
            Declared(n, params.back());
        }
        TText type;
        // A type written in place is attached to the first name of the group; the loop below
        // copies its InlineType to the others, so "A, B" share one type symbol.
        if (TakeSymbol(":"))
            type = Keep(TypeSpec(params.front()));
        TText value;
        if (TakeSymbol("=")) {
            const TSourceToken v = Peek();
            Expression();
            value = Keep(TextFrom(v));
        }
        for (size_t i = 0; i < params.size(); ++i) {
            FUnit.Symbols[params[i]].Type = type;
            FUnit.Symbols[params[i]].Value = value;
            FUnit.Symbols[params[i]].InlineType = FUnit.Symbols[params.front()].InlineType;
            SetDeclaration(params[i], names[i], FLast);
        }
    }
    return TextFrom(first);
}

// Reads directives until a token that is none, and records the four that matter here as flags on
// the routine: overload, forward, external and static. Other directives are taken and leave no
// mark.
void TParser::Directives(uint32_t routine, bool inType)
{
    for (;;) {
        const TSourceToken& t = Peek();
        if (IsSymbol(t, "[")) { // [public, alias: 'x']
            std::vector<uint32_t> ignored;
            Take();
            Arguments("]", ignored);
            TakeSymbol(";");
            continue;
        }
        // A name no declaration can start with here is a directive, or a macro that
        // stands for one ({$define extdecl := cdecl}).
        const TSourceToken& next = Peek(1);
        const bool macro = IsName(t) && !IsSectionWordHere(t, inType) &&
                           (IsSymbol(next, ";") || next.Type == TTokenType::String || IsDirective(next));
        // Inside a type "public" opens a visibility section, so it is a directive outside types
        // only.
        const bool directive =
            IsDirective(t) || macro || (!inType && (IsWord(t, "public") || IsWord(t, "export")));
        // These followers show that the word is a declared name, as in a field "Name: string" or a
        // constant "Index = 1". "alias" is the exception, because its own syntax has a colon:
        // "alias: 'x'".
        if (!directive || (IsSymbol(next, ":") && !IsWord(t, "alias")) || IsSymbol(next, ",") ||
            IsSymbol(next, "=") || IsSymbol(next, "."))
            return;
        // Up to the ";": "cdecl external name 'f';" is two directives.
        while (!AtEnd() && !PeekSymbol(";") && !IsRestartWord(Peek()) && !PeekWord("begin") && !PeekWord("end")) {
            const TSourceToken d = Take();
            uint16_t& flags = FUnit.Symbols[routine].Flags;
            if (IsWord(d, "overload"))
                flags |= sfOverload;
            else if (IsWord(d, "forward"))
                flags |= sfForward;
            else if (IsWord(d, "external"))
                flags |= sfExternal;
            else if (IsWord(d, "static"))
                flags |= sfStatic;
        }
        TakeSymbol(";");
    }
}

// Reads a routine's declarations and block, with FRoutine set to it. FRoutine and the depth are
// put back at the end, so an enclosing routine continues as before.
void TParser::Body(uint32_t routine, const TSourceToken& name, bool implicitResult)
{
    ++FRoutineDepth;
    const uint32_t saved = FRoutine;
    FRoutine = routine;
    const TSymbol& r = FUnit.Symbols[routine];
    // Both texts are copied out first, so r is not read again once AddImplicit has run.
    const std::string type(FUnit.Text(r.Type));
    const std::string qualifier(FUnit.Text(r.Ancestors));
    // A body may leave out what its head already states: "function TFoo.Count;" has no type text,
    // and so gets no "Result" here.
    if ((r.Kind == TSymbolKind::Function || (r.Kind == TSymbolKind::Operator && implicitResult)) && !type.empty())
        AddImplicit("Result", name, TSymbolKind::Variable, type);
    if (!qualifier.empty())
        AddImplicit("Self", name, TSymbolKind::Variable, qualifier);
    DeclarationSections(true);
    if (PeekWord("begin") || PeekWord("asm")) {
        Block();
        // Set before the ";" is taken, so the end line is that of the block's last token.
        FUnit.Symbols[routine].EndLine = FLast.Line;
        // A fragment, or input that ends here, may lack its block without a problem being
        // reported.
        TakeSymbol(";");
    } else if (FUnit.Kind != TUnitKind::Fragment && !AtEnd()) {
        Problem(name, "missing-begin", "routine '" + std::string(name.Text) + "' has no 'begin'");
    }
    FRoutine = saved;
    --FRoutineDepth;
}

// Pairs the routines in FBodies with their heads, writing Counterpart on both sides, and gives a
// method body its Owner. It needs the heads and types already read, since it finds them by lookup
// in the finished scopes.
void TParser::LinkBodies()
{
    // The type a method body's qualifier names: "TFoo", "TOuter.TInner", "TList<T>".
    const auto typeNamed = [&](std::string_view qualifier) -> uint32_t {
        uint32_t scope = None;
        uint32_t type = None;
        while (!qualifier.empty()) {
            const size_t dot = qualifier.find('.');
            std::string_view part = qualifier.substr(0, dot);
            if (const size_t lt = part.find('<'); lt != std::string_view::npos)
                part = part.substr(0, lt);
            qualifier = dot == std::string_view::npos ? std::string_view() : qualifier.substr(dot + 1);
            // The first part is looked up in the implementation, then in the interface. Later
            // parts are looked up among the members of the type just found: for "TOuter.TInner",
            // "TInner" is sought in TOuter's Members.
            const uint32_t scopes[2] = {scope == None ? FUnit.ImplementationScope : scope,
                                        scope == None ? FUnit.InterfaceScope : None};
            uint32_t found = None;
            for (const uint32_t s : scopes) {
                if (s == None)
                    continue;
                // Symbols of the same name are chained by Next. Forward declarations are passed
                // over, because "TFoo = class;" does not hold the method heads.
                for (uint32_t i = FUnit.Lookup(s, part); i != None; i = FUnit.Symbols[i].Next) {
                    const TSymbol& sym = FUnit.Symbols[i];
                    if (IsStructKind(sym.Kind) && !(sym.Flags & sfForward)) {
                        found = i;
                        break;
                    }
                }
                if (found != None)
                    break;
            }
            if (found == None)
                return None;
            type = found;
            scope = FUnit.Symbols[found].Members;
            if (scope == None && !qualifier.empty())
                return None;
        }
        return type;
    };
    // Finds the head for a body among the routines of the same name in scope that are neither
    // bodies nor already paired. The order of FBodies can therefore matter: of two overloads, once
    // one is paired the other is the single candidate left.
    const auto link = [&](uint32_t body, uint32_t scope) {
        if (scope == None)
            return;
        TSymbol& b = FUnit.Symbols[body];
        const std::string params = Comparable(FUnit.Text(b.Params));
        uint32_t match = None, single = None;
        int count = 0;
        for (uint32_t i = FUnit.Lookup(scope, FUnit.Name(body)); i != None; i = FUnit.Symbols[i].Next) {
            const TSymbol& h = FUnit.Symbols[i];
            if (i == body || !IsRoutineKind(h.Kind) || (h.Flags & sfBody) || h.Counterpart != None)
                continue;
            ++count;
            if (single == None)
                single = i;
            if (match == None && !(b.Flags & sfNoParams) && Comparable(FUnit.Text(h.Params)) == params)
                match = i;
        }
        // A sole candidate is taken even if the texts differ, as when the head has "(A: Integer =
        // 0)" and the body "(A: Integer)". A body without a list takes the first candidate. With
        // several candidates and no equal text, the body stays unlinked.
        if (match == None && (count == 1 || (b.Flags & sfNoParams)))
            match = single;
        if (match == None)
            return;
        TSymbol& h = FUnit.Symbols[match];
        b.Counterpart = match;
        h.Counterpart = body;
        // Visibility and these flags are written at the head, so the body takes them over from
        // there.
        b.Visibility = h.Visibility;
        b.Flags |= h.Flags & (sfOverload | sfClassMember | sfStatic);
    };
    for (const uint32_t body : FBodies) {
        TSymbol& b = FUnit.Symbols[body];
        if (!b.Ancestors.Empty()) {
            const uint32_t type = typeNamed(FUnit.Text(b.Ancestors));
            if (type == None)
                continue;
            // The owner is set before linking, so a method whose head is not found still belongs
            // to its type.
            FUnit.Symbols[body].Owner = type;
            link(body, FUnit.Symbols[type].Members);
            continue;
        }
        // A routine at unit level: its head in the interface, or declared forward.
        if (FUnit.Symbols[body].Counterpart == None)
            link(body, FUnit.Symbols[body].Scope);
        // The body's own scope was tried first, so a forward head there wins over one in the
        // interface.
        if (FUnit.Symbols[body].Counterpart == None && FUnit.Symbols[body].Scope == FUnit.ImplementationScope)
            link(body, FUnit.InterfaceScope);
    }
}

} // namespace model::parse
