// The model's reader at unit level: tokens, what is made of them, the unit's parts,
// uses clauses and declaration sections.
#include "model/Parser.h"

#include <algorithm>

namespace model::parse {

using tagindex::scan::IsReserved;
using tagindex::scan::IsRoutineWord;

// With steps false the parser still fills the unit with symbols, scopes, uses and diagnostics, but
// leaves Tokens and Steps of the output untouched.
TParser::TParser(TAnalysis& out, TUnit& unit, bool steps)
    : FOut(out), FUnit(unit), FSteps(steps), FStream(out.Source)
{
}

// Looks k tokens ahead without taking, filling a ring buffer from the stream on demand. Masking
// with Ahead - 1 stands in for a modulo, so Ahead has to be a power of two and k has to stay below
// it. The reference points into a buffer slot that later reads reuse; copy the token if it must
// outlive further parsing.
const TSourceToken& TParser::Peek(unsigned k)
{
    while (FAhead <= k)
        FBuf[(FHead + FAhead++) & (Ahead - 1)] = FStream.Next();
    return FBuf[(FHead + k) & (Ahead - 1)];
}

// Removes the next token and returns it by copy, since its slot may be overwritten by a later
// Peek.
TSourceToken TParser::Take()
{
    Peek();
    const TSourceToken t = FBuf[FHead];
    FHead = (FHead + 1) & (Ahead - 1);
    --FAhead;
    // End leaves before FLast is set, so FLast remains the last real token and the spans and scope
    // ends computed from it stay inside the source.
    if (t.Type == TTokenType::End)
        return t;
    FLast = t;
    // Reserved words arrive as Ident tokens too, so their hashes are collected along with those of
    // real names. Run sorts the list and drops the duplicates.
    if (t.Type == TTokenType::Ident)
        FNameHashes.push_back(NameHash(t.Text));
    // The recorded length covers the escape character, which Text leaves out: an escaped "begin"
    // is stored with length 6, not 5.
    if (FSteps)
        FOut.Tokens[t.File].push_back({t.Seq, t.Line, t.Column, static_cast<uint32_t>(t.Text.size() + (t.Escaped ? 1 : 0)),
                                       t.Type == TTokenType::Ident});
    return t;
}

bool TParser::TakeSymbol(std::string_view s)
{
    if (!PeekSymbol(s))
        return false;
    Take();
    return true;
}

bool TParser::TakeWord(std::string_view lower)
{
    if (!PeekWord(lower))
        return false;
    Take();
    return true;
}

// An escaped reserved word counts as a name, which is how a declaration can be called "type" or
// "end".
bool TParser::IsName(const TSourceToken& t) const
{
    return t.Type == TTokenType::Ident && (t.Escaped || !IsReserved(t));
}

// Words that start a unit part, a section or a routine, where reading can pick up again after a
// broken declaration. "begin" and "end" are not among them, so callers that must stop there test
// for them separately.
bool IsRestartWord(const tagindex::TToken& t)
{
    return IsWord(t, "implementation") || IsWord(t, "interface") || IsWord(t, "initialization") ||
           IsWord(t, "finalization") || IsWord(t, "type") || IsWord(t, "var") || IsWord(t, "const") ||
           IsWord(t, "resourcestring") || IsWord(t, "threadvar") || IsRoutineWord(t) || IsWord(t, "uses");
}

// Recovers by dropping tokens through the next ";" outside brackets. In "(a; b);" the first ";" is
// at depth 1 and is passed over, the second ends the skip. A restart word, "begin" or "end" at
// depth 0 also ends it but is left untaken, so that the caller can read the section that begins
// there.
void TParser::SkipToSemicolon()
{
    int depth = 0;
    while (!AtEnd()) {
        const TSourceToken& t = Peek();
        if (depth == 0 && IsSymbol(t, ";")) {
            Take();
            return;
        }
        if (depth == 0 && (IsRestartWord(t) || IsWord(t, "end") || IsWord(t, "begin")))
            return;
        if (IsSymbol(t, "(") || IsSymbol(t, "["))
            ++depth;
        else if ((IsSymbol(t, ")") || IsSymbol(t, "]")) && depth > 0)
            --depth;
        Take();
    }
}

// Copies text into the unit's pool and returns its offset and size. A pointer would not do, as the
// pool may move when it grows.
TText TParser::Keep(std::string_view text)
{
    TText t;
    t.Offset = static_cast<uint32_t>(FUnit.Pool.size());
    t.Size = static_cast<uint32_t>(text.size());
    FUnit.Pool.append(text);
    return t;
}

// Creates a symbol in the current scope and returns its index, which stays right when the vector
// grows; a reference to the symbol would not. Scope, visibility, interface part and routine depth
// are read from the parser's state, so these must be set before the call.
uint32_t TParser::AddSymbol(const TSourceToken& name, TSymbolKind kind)
{
    TSymbol s;
    s.Name = Keep(name.Text);
    s.Hash = NameHash(name.Text);
    s.Kind = kind;
    s.File = name.File;
    s.Line = name.Line;
    s.Column = name.Column + (name.Escaped ? 1 : 0);
    s.Scope = FScope;
    // For now the declaration spans just the name; SetDeclaration widens it once the end is known.
    s.Declaration = {name.Line, name.Column, name.Line, name.Column + static_cast<int>(name.Text.size())};
    s.EndLine = name.Line;
    // Owner is inherited in member and routine scopes, visibility in member scopes alone.
    if (FScope != None) {
        const TScope& scope = FUnit.Scopes[FScope];
        if (scope.Kind == TScopeKind::Members || scope.Kind == TScopeKind::Routine)
            s.Owner = scope.Owner;
        if (scope.Kind == TScopeKind::Members)
            s.Visibility = FVisibility;
    }
    if (FInterfacePart)
        s.Flags |= sfInterface;
    if (FRoutineDepth > 0)
        s.Flags |= sfLocal;
    FUnit.Symbols.push_back(std::move(s));
    return static_cast<uint32_t>(FUnit.Symbols.size() - 1);
}

// Adds a symbol whose name does not stand in the source, placed at the token it arises from. A
// copy of that token carries the new name through AddSymbol.
uint32_t TParser::AddImplicit(std::string_view name, const TSourceToken& at, TSymbolKind kind, std::string_view type)
{
    TSourceToken t = at;
    t.Text = name;
    t.Escaped = false;
    const uint32_t s = AddSymbol(t, kind);
    // This reference survives the Keep below, which grows the pool and not the symbol vector.
    TSymbol& symbol = FUnit.Symbols[s];
    symbol.Flags |= sfImplicit;
    symbol.Type = Keep(type);
    // Escaped was cleared on the copy, so the shift past the escape character is made here from
    // the original token: an escaped token at column 5 gives 6.
    symbol.Column = at.Column + (at.Escaped ? 1 : 0);
    return s;
}

// Opens a scope inside the current one and makes it current. It begins at the next untaken token,
// so whether a keyword belongs to the scope depends on taking it before or after this call. Until
// CloseScope runs, the scope counts as empty.
uint32_t TParser::OpenScope(TScopeKind kind, uint32_t owner)
{
    TScope scope;
    scope.Kind = kind;
    scope.Parent = FScope;
    scope.Owner = owner;
    scope.SeqBegin = Peek().Seq;
    scope.SeqEnd = scope.SeqBegin;
    FUnit.Scopes.push_back(scope);
    FScope = static_cast<uint32_t>(FUnit.Scopes.size() - 1);
    return FScope;
}

// Ends the scope at the last token taken and returns to its parent, so scopes must be closed
// innermost first.
void TParser::CloseScope(uint32_t scope)
{
    TScope& s = FUnit.Scopes[scope];
    // The maximum covers a scope in which nothing was taken: opened at token 12 with token 11
    // taken last, it ends at 12 and not before its own start.
    s.SeqEnd = std::max(s.SeqBegin, FLast.Seq);
    FScope = s.Parent;
}

// Widens the declaration to run from first through last. When either lies in another file than the
// symbol, as can happen with an include, the name-only span from AddSymbol stays, because one line
// and column range cannot cross files.
void TParser::SetDeclaration(uint32_t symbol, const TSourceToken& first, const TSourceToken& last)
{
    TSymbol& s = FUnit.Symbols[symbol];
    if (first.File != s.File || last.File != s.File)
        return;
    s.Declaration = {first.Line, first.Column, last.Line,
                     last.Column + static_cast<int>(last.Text.size()) + (last.Escaped ? 1 : 0)};
    s.EndLine = std::max(s.EndLine, last.Line);
}

void TParser::Problem(const TSourceToken& at, std::string code, std::string message, TSeverity severity)
{
    TDiagnostic d;
    d.File = at.File;
    // A token without text still gets a range one column wide, for instance 7 to 8.
    d.Where = {at.Line, at.Column, at.Line, at.Column + static_cast<int>(std::max<size_t>(at.Text.size(), 1))};
    d.Severity = severity;
    d.Code = std::move(code);
    d.Message = std::move(message);
    FUnit.Diagnostics.push_back(std::move(d));
}

// Records a step for a name, with position and length moved past the escape character so that they
// cover the bare name. Returns None when steps are off, so callers have to test the result before
// indexing Steps.
uint32_t TParser::NameStep(const TSourceToken& t, uint32_t prev, uint8_t flags)
{
    if (!FSteps)
        return None;
    const uint32_t index = Step(TStepKind::Name, t, prev);
    TStep& s = FOut.Steps[index];
    s.Flags = flags;
    s.Column = t.Column + (t.Escaped ? 1 : 0);
    s.Offset = static_cast<uint32_t>(t.Offset + (t.Escaped ? 1 : 0));
    s.Length = static_cast<uint32_t>(t.Text.size());
    return index;
}

// Appends a step and links it both ways with prev, which must be None or an existing index. If two
// steps are given the same prev, both point back to it but its Next keeps the later one. The scope
// is the one open at this moment, so the call belongs before CloseScope.
uint32_t TParser::Step(TStepKind kind, const TSourceToken& at, uint32_t prev)
{
    if (!FSteps)
        return None;
    TStep s;
    s.Kind = kind;
    s.Prev = prev;
    s.Scope = FScope;
    s.File = at.File;
    s.Line = at.Line;
    s.Column = at.Column;
    s.Offset = static_cast<uint32_t>(at.Offset);
    s.Seq = at.Seq;
    FOut.Steps.push_back(s);
    const auto index = static_cast<uint32_t>(FOut.Steps.size() - 1);
    if (prev != None)
        FOut.Steps[prev].Next = index;
    return index;
}

void TParser::Declared(const TSourceToken& name, uint32_t symbol)
{
    const uint32_t step = NameStep(name, None, stDeclaration);
    if (step != None)
        FOut.Steps[step].Symbol = symbol;
}

// Rebuilds the source from first through the last token taken, with each run of blanks and
// comments reduced to one space and strings kept as written. "1 + { two } 2" becomes "1 + 2". The
// result is empty if nothing was taken since first or if the two tokens lie in different files.
std::string TParser::TextFrom(const TSourceToken& first) const
{
    if (FLast.Seq < first.Seq || FLast.File != first.File || first.Type == TTokenType::End)
        return {};
    const std::string& text = FOut.Source.Files[first.File].Text;
    const size_t end = FLast.Offset + FLast.Text.size() + (FLast.Escaped ? 1 : 0);
    std::string out;
    bool blank = false;
    constexpr size_t Limit = 512;
    // The limit is tested before each piece is added, so a string literal that starts below 512
    // characters is copied whole and may carry the result past it.
    for (size_t p = first.Offset; p < end && p < text.size() && out.size() < Limit;) {
        const char c = text[p];
        if (c == '\'') { // a string, as it is
            if (blank && !out.empty())
                out += ' ';
            blank = false;
            const size_t from = p++;
            // A doubled quote needs no case of its own: 'it''s' is read as 'it' followed directly
            // by 's', and no space is put between them.
            while (p < end && text[p] != '\n' && text[p] != '\'')
                ++p;
            if (p < end && text[p] == '\'')
                ++p;
            out.append(text, from, p - from);
            continue;
        }
        size_t skip = 0;
        if (c == '{')
            skip = text.find('}', p);
        else if (c == '(' && p + 1 < end && text[p + 1] == '*')
            skip = text.find("*)", p) + 1;
        else if (c == '/' && p + 1 < end && text[p + 1] == '/')
            skip = text.find('\n', p) - 1;
        // Here skip is the index of the comment's last character, or 0 for none. An unclosed "{"
        // gives npos, so skip + 1 wraps to 0 and the brace is copied as ordinary text; an unclosed
        // "(*" has already wrapped to 0. A "//" with no newline after it moves p to npos, which
        // ends the loop.
        if (skip != 0 && skip + 1 != 0) {
            p = skip + 1;
            blank = true;
            continue;
        }
        if (static_cast<unsigned char>(c) <= ' ') {
            blank = true;
            ++p;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
        ++p;
    }
    return out;
}

// Drives the whole parse: heading, then one unit part per turn until the input ends or "end." is
// taken, then the closing work. Each turn has to take at least one token, or the loop would not
// finish; the branches that might take none compare Seq before and after.
void TParser::Run()
{
    FUnit.Path = FOut.Source.Files.empty() ? std::string() : FOut.Source.Files[0].Path;
    FUnit.Mode = FOut.Source.Mode;
    for (const TSourceFile& f : FOut.Source.Files)
        FUnit.Files.push_back({f.Path, f.Parent, f.IncludedAt, f.Inactive});
    if (FSteps)
        FOut.Tokens.assign(FOut.Source.Files.size(), {});
    // Opened before the heading is read, so the unit's own symbol lands in this scope.
    FUnit.InterfaceScope = OpenScope(TScopeKind::Interface, None);
    Heading();
    // Just a unit starts out in its interface part; symbols of programs, libraries and packages do
    // not get the interface flag unless the "interface" word appears.
    FInterfacePart = FUnit.Kind == TUnitKind::Unit;
    for (;;) {
        const TSourceToken& t = Peek();
        if (t.Type == TTokenType::End)
            break;
        if (IsWord(t, "interface")) {
            Take();
            FInterfacePart = true;
        } else if (IsWord(t, "implementation")) {
            FUnit.ImplementationSeq = t.Seq;
            Take();
            FInterfacePart = false;
            // Scopes left open by broken code are closed down to the interface scope, which itself
            // stays open. The implementation scope thus becomes its child, and a walk up the
            // parents from implementation code reaches the interface.
            while (FScope != FUnit.InterfaceScope && FScope != None)
                CloseScope(FScope);
            FUnit.ImplementationScope = OpenScope(TScopeKind::Implementation, None);
        } else if (IsWord(t, "uses")) {
            UsesClause(FUnit.ImplementationScope != None);
        } else if (IsWord(t, "contains")) {
            UsesClause(false);
        } else if (IsWord(t, "requires") || IsWord(t, "exports")) {
            Take();
            SkipToSemicolon();
        } else if (IsWord(t, "begin")) {
            FInterfacePart = false;
            Block();
            TakeSymbol(".");
        } else if (IsWord(t, "initialization") || IsWord(t, "finalization")) {
            FInterfacePart = false;
            Take();
            Statements({"initialization", "finalization", "end"});
        } else if (IsWord(t, "end")) {
            // Copied, because the token is still needed for the diagnostic after further peeking.
            const TSourceToken end = Take();
            // "end." finishes the unit and the text after it is not parsed. A bare "end" is
            // reported and parsing goes on, so that later declarations are still found.
            if (TakeSymbol("."))
                break;
            Problem(end, "unbalanced-end", "'end' without 'begin'");
            TakeSymbol(";");
        } else if (IsSymbol(t, "[")) {
            std::vector<uint32_t> ignored;
            Take();
            Arguments("]", ignored);
        } else if (FUnit.Kind == TUnitKind::Fragment && !IsRestartWord(t) &&
                   (IsName(t) || IsWord(t, "if") || IsWord(t, "for") || IsWord(t, "while") || IsWord(t, "with") ||
                    IsWord(t, "repeat") || IsWord(t, "case") || IsWord(t, "try") || IsWord(t, "inherited") ||
                    IsWord(t, "raise"))) {
            // A piece of a unit (an include file of statements): its code as it stands.
            const uint32_t before = t.Seq;
            Statement();
            TakeSymbol(";");
            // If Statement took nothing, one token is dropped to keep the loop moving.
            if (Peek().Seq == before && !AtEnd())
                Take();
        } else {
            const uint32_t before = Peek().Seq;
            DeclarationSections(false);
            // DeclarationSections returns at a token it does not know without taking it. That
            // token is dropped here, and reported if it is a name outside a fragment; stray
            // symbols and reserved words go silently.
            if (Peek().Seq == before && !AtEnd()) {
                const TSourceToken stray = Take();
                if (IsName(stray) && FUnit.Kind != TUnitKind::Fragment)
                    Problem(stray, "unexpected", "unexpected '" + std::string(stray.Text) + "'");
            }
        }
    }
    // Gives every scope still open its end before Finish runs.
    while (FScope != None)
        CloseScope(FScope);
    // The sort must come first, since unique removes only neighbouring duplicates.
    std::sort(FNameHashes.begin(), FNameHashes.end());
    FNameHashes.erase(std::unique(FNameHashes.begin(), FNameHashes.end()), FNameHashes.end());
    FUnit.NameHashes = std::move(FNameHashes);
    FUnit.NameHashes.shrink_to_fit();
    FUnit.Finish();
    LinkBodies(); // by name, through the table Finish made
}

// Reads the unit's kind and name. Without one of the four heading words nothing is taken and Kind
// keeps the value it had.
void TParser::Heading()
{
    const TSourceToken& t = Peek();
    TUnitKind kind;
    if (IsWord(t, "unit"))
        kind = TUnitKind::Unit;
    else if (IsWord(t, "program"))
        kind = TUnitKind::Program;
    else if (IsWord(t, "library"))
        kind = TUnitKind::Library;
    else if (IsWord(t, "package"))
        kind = TUnitKind::Package;
    else
        return;
    FUnit.Kind = kind;
    const TSourceToken keyword = Take();
    if (!IsName(Peek()))
        return;
    // "unit Vendor.Core.Strings;": one name, dots and all.
    const TSourceToken first = Take();
    // The dot is taken only when a name follows it, which needs two tokens of lookahead.
    while (PeekSymbol(".") && IsName(Peek(1))) {
        Take();
        Take();
    }
    TSourceToken whole = first;
    // Cut from the source so that the dots are included. If the parts lie in different files no
    // single range covers them, and the first part alone is used.
    const std::string name = FLast.File == first.File
                                 ? std::string(FOut.Source.Files[first.File].Text.substr(
                                       first.Offset, FLast.Offset + FLast.Text.size() - first.Offset))
                                 : std::string(first.Text);
    std::string dotted;
    for (const char c : name)
        if (static_cast<unsigned char>(c) > ' ')
            dotted += c;
    // AddSymbol copies the text into the pool, so dotted has to live only through that call.
    whole.Text = dotted;
    FUnit.UnitSymbol = AddSymbol(whole, TSymbolKind::Unit);
    const uint32_t step = NameStep(first, None, stDeclaration);
    if (step != None) {
        FOut.Steps[step].Symbol = FUnit.UnitSymbol;
        // The step covers the name as written, blanks included: "A . B" has length 5 here, though
        // the symbol's name "A.B" has 3 characters.
        FOut.Steps[step].Length = static_cast<uint32_t>(name.size());
    }
    if (PeekSymbol("(")) { // program Name(input, output);
        std::vector<uint32_t> ignored;
        Take();
        Arguments(")", ignored);
    }
    SetDeclaration(FUnit.UnitSymbol, keyword, FLast);
    TakeSymbol(";");
}

// Reads the comma-separated units after the keyword, adding one TUse for each, then skips whatever
// is left up to the ";".
void TParser::UsesClause(bool implementation)
{
    Take(); // uses, contains
    for (;;) {
        const TSourceToken& t = Peek();
        if (!IsName(t))
            break;
        const TSourceToken first = Take();
        while (PeekSymbol(".") && IsName(Peek(1))) {
            Take();
            Take();
        }
        TUse use;
        use.File = first.File;
        use.Line = first.Line;
        use.Column = first.Column;
        use.Seq = first.Seq;
        use.Implementation = implementation;
        std::string name;
        // A dotted name is joined only when it sits on one line of one file, because a use records
        // a single line with a start and end column. Otherwise the first part stands for the name.
        if (FLast.File == first.File && FLast.Line == first.Line) {
            for (const char c : FOut.Source.Files[first.File].Text.substr(first.Offset,
                                                                          FLast.Offset + FLast.Text.size() - first.Offset))
                if (static_cast<unsigned char>(c) > ' ')
                    name += c;
        } else {
            name = first.Text;
        }
        // The end column and the step length must be worked out before "in" is taken, since that
        // moves FLast off the name.
        use.EndColumn = FLast.Column + static_cast<int>(FLast.Text.size());
        use.Name = Keep(name);
        const uint32_t step = NameStep(first, None, stUses);
        if (step != None && FLast.Line == first.Line)
            FOut.Steps[step].Length = static_cast<uint32_t>(FLast.Offset + FLast.Text.size() - first.Offset);
        if (TakeWord("in") && Peek().Type == TTokenType::String) {
            std::string_view file = Take().Text;
            // The size test keeps a lone quote from being treated as both the opening and the
            // closing one.
            if (file.size() >= 2 && file.front() == '\'' && file.back() == '\'')
                file = file.substr(1, file.size() - 2);
            use.InFile = Keep(file);
        }
        FUnit.Uses.push_back(use);
        if (!TakeSymbol(","))
            break;
    }
    SkipToSemicolon();
}

// Reads sections until a token that starts none and leaves that token for the caller. Within a
// routine, "property" and "exports" also end the loop.
void TParser::DeclarationSections(bool inRoutine)
{
    for (;;) {
        const TSourceToken& t = Peek();
        if (IsWord(t, "type")) {
            Take();
            TypeSection();
        } else if (IsWord(t, "const")) {
            Take();
            ConstSection(TSymbolKind::Constant);
        } else if (IsWord(t, "resourcestring")) {
            Take();
            ConstSection(TSymbolKind::ResourceString);
        } else if (IsWord(t, "var") || IsWord(t, "threadvar")) {
            Take();
            VarSection(TSymbolKind::Variable);
        } else if (IsWord(t, "label")) {
            Take();
            LabelSection();
        } else if (IsRoutineWord(t) || IsWord(t, "operator")) {
            FStart = nullptr;
            Routine(false, false);
        } else if ((IsWord(t, "class") || IsWord(t, "generic")) &&
                   (IsRoutineWord(Peek(1)) || IsWord(Peek(1), "operator"))) {
            // A copy, because FStart points at it while Routine reads on and buffer slots are
            // reused. The pointer is cleared afterwards, before the token goes out of scope.
            const TSourceToken start = Take();
            FStart = &start;
            Routine(IsWord(start, "class"), false);
            FStart = nullptr;
        } else if (IsSymbol(t, "[")) {
            std::vector<uint32_t> ignored;
            Take();
            Arguments("]", ignored);
        } else if (IsWord(t, "property") && !inRoutine) { // a global property
            FStart = nullptr;
            Property(0);
        } else if (IsWord(t, "exports") && !inRoutine) {
            Take();
            SkipToSemicolon();
        } else {
            return;
        }
    }
}

void TParser::TypeSection()
{
    for (;;) {
        const TSourceToken& t = Peek();
        if (IsSymbol(t, ";")) {
            Take();
        } else if (IsSymbol(t, "[")) {
            std::vector<uint32_t> ignored;
            Take();
            // "generic" is accepted as a prefix when a name follows it.
            Arguments("]", ignored);
        } else if (IsName(t) || (IsWord(t, "generic") && IsName(Peek(1)))) {
            TypeDecl();
        } else {
            return;
        }
    }
}

// Takes one ";" or one bracketed group between declarations. True means something was taken, so
// the section loops test again before reading a declaration.
bool TParser::TakeBetweenDeclarations()
{
    if (TakeSymbol(";"))
        return true;
    if (!PeekSymbol("["))
        return false;
    std::vector<uint32_t> ignored;
    Take();
    Arguments("]", ignored);
    return true;
}

void TParser::ConstSection(TSymbolKind kind)
{
    while (IsName(Peek()) || PeekSymbol(";") || PeekSymbol("["))
        if (!TakeBetweenDeclarations())
            ConstDecl(kind);
}

// Reads "Name = value" or "Name: Type = value". A name followed by neither "=" nor ":" is skipped
// through its ";" and yields no symbol.
void TParser::ConstDecl(TSymbolKind kind)
{
    const TSourceToken name = Take();
    if (!PeekSymbol("=") && !PeekSymbol(":")) {
        SkipToSemicolon();
        return;
    }
    const uint32_t symbol = AddSymbol(name, kind);
    Declared(name, symbol);
    if (TakeSymbol(":")) {
        const std::string type = TypeSpec(symbol);
        FUnit.Symbols[symbol].Type = Keep(type);
    }
    if (TakeSymbol("=")) {
        // Copied before Expression reads on; TextFrom then takes everything from this token to the
        // last one taken as the value.
        const TSourceToken first = Peek();
        Expression();
        FUnit.Symbols[symbol].Value = Keep(TextFrom(first));
    }
    // Hints: "deprecated 'use X'", "platform".
    while (!AtEnd() && !PeekSymbol(";") && !IsRestartWord(Peek()) && !PeekWord("end") && !PeekWord("begin"))
        Take();
    // The declaration includes its ";" when there is one, and otherwise ends at the last token
    // taken.
    SetDeclaration(symbol, name, Peek().Type != TTokenType::End && PeekSymbol(";") ? Peek() : FLast);
    TakeSymbol(";");
}

void TParser::VarSection(TSymbolKind kind)
{
    while (IsName(Peek()) || PeekSymbol(";") || PeekSymbol("["))
        if (!TakeBetweenDeclarations())
            VarDecl(kind, 0);
}

// Reads one group such as "a, b: Integer" and makes a symbol for each name. The flags are added to
// every one of them.
void TParser::VarDecl(TSymbolKind kind, uint16_t flags)
{
    std::vector<TSourceToken> names;
    while (IsName(Peek())) {
        names.push_back(Take());
        if (!TakeSymbol(","))
            break;
    }
    if (names.empty() || !PeekSymbol(":")) {
        // With no name at hand one token is dropped, so that a caller looping over declarations
        // still moves on.
        if (names.empty())
            Take();
        else
            SkipToSemicolon();
        return;
    }
    Take(); // ":"
    std::vector<uint32_t> symbols;
    for (const TSourceToken& n : names) {
        symbols.push_back(AddSymbol(n, kind));
        FUnit.Symbols.back().Flags |= flags;
        Declared(n, symbols.back());
    }
    // The type is read once, on behalf of the first symbol. Its text and inline type are then
    // given to all the names, so "a, b: Integer" shares one pool entry. An initial value is stored
    // on the first symbol alone.
    const std::string type = TypeSpec(symbols.front());
    const TText text = Keep(type);
    const uint32_t inlineType = FUnit.Symbols[symbols.front()].InlineType;
    for (const uint32_t s : symbols) {
        FUnit.Symbols[s].Type = text;
        FUnit.Symbols[s].InlineType = inlineType;
    }
    if (TakeWord("absolute")) {
        Expression();
    } else if (TakeSymbol("=")) {
        const TSourceToken first = Peek();
        Expression();
        FUnit.Symbols[symbols.front()].Value = Keep(TextFrom(first));
    }
    // "deprecated", "platform", and "cvar; external;" after the ";"
    while (!AtEnd() && !PeekSymbol(";") && !IsRestartWord(Peek()) && !PeekWord("end") && !PeekWord("begin") &&
           !PeekSymbol(")"))
        Take();
    const TSourceToken last = PeekSymbol(";") ? Peek() : FLast;
    for (size_t i = 0; i < symbols.size(); ++i)
        SetDeclaration(symbols[i], names[i], last);
    TakeSymbol(";");
    // Takes each trailing directive with its ";", so "cvar; external;" makes two turns. Before ":"
    // or "," the same word is the name of the next variable, as in "public: Integer", and is left
    // alone.
    while ((PeekWord("cvar") || PeekWord("external") || PeekWord("public") || PeekWord("export")) &&
           !IsSymbol(Peek(1), ":") && !IsSymbol(Peek(1), ","))
        SkipToSemicolon();
}

// Labels may be numbers as well as names; a number gets a symbol too, but no entry in the name
// hashes, which Take fills from Ident tokens alone.
void TParser::LabelSection()
{
    for (;;) {
        const TSourceToken& t = Peek();
        if (IsName(t) || t.Type == TTokenType::Number) {
            const TSourceToken name = Take();
            Declared(name, AddSymbol(name, TSymbolKind::Label));
        } else if (!TakeSymbol(",")) {
            break;
        }
    }
    TakeSymbol(";");
}

} // namespace model::parse
