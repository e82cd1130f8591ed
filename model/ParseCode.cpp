// The model's reader on code: statements, and expressions as chains of steps.
#include "model/Parser.h"

namespace model::parse {

using tagindex::scan::IsReserved;

namespace {

// Words a statement list ends at, whatever list it is.
bool EndsStatements(const tagindex::TToken& t)
{
    return IsWord(t, "end") || IsWord(t, "else") || IsWord(t, "until") || IsWord(t, "except") ||
           IsWord(t, "finally") || IsWord(t, "otherwise");
}

// Texts that start with "$", "%" or "&" are ruled out first, since the "E" in "$1E" is a digit
// there; "1e5" and "2.5" are floats.
bool IsNumberFloat(std::string_view text)
{
    if (text.empty() || text[0] == '$' || text[0] == '%' || text[0] == '&')
        return false;
    return text.find_first_of(".eE") != std::string_view::npos;
}

} // namespace

// Entered with "begin" or "asm" as the next token, which is taken here. The token is kept so that
// a missing "end" is reported where the block opens, not where the reader gave up.
void TParser::Block()
{
    const TSourceToken begin = Take();
    if (IsWord(begin, "asm")) {
        AsmBlock();
        return;
    }
    Statements({"end"});
    if (!TakeWord("end"))
        Problem(begin, "missing-end", "'begin' has no 'end'");
}

// The body is passed over token by token up to "end" and yields no steps, as assembler does not
// follow the grammar of statements.
void TParser::AsmBlock()
{
    while (!AtEnd() && !PeekWord("end"))
        Take();
    TakeWord("end");
    if (PeekSymbol("[")) { // the registers it changes: "end ['eax', 'edi']"
        // The list is read only to get past it; its argument indexes are dropped.
        std::vector<uint32_t> ignored;
        Take();
        Arguments("]", ignored);
    }
}

// Reads statements up to one of ends, the end of the input, or a word that shows the list is over.
// The closing word is not taken: each caller takes its own and so notices when it is absent.
void TParser::Statements(std::initializer_list<std::string_view> ends)
{
    for (;;) {
        const TSourceToken& t = Peek();
        if (t.Type == TTokenType::End)
            return;
        for (const std::string_view e : ends)
            if (IsWord(t, e))
                return;
        if (IsSymbol(t, ";")) {
            Take();
            continue;
        }
        if (EndsStatements(t) || IsRestartWord(t) || IsWord(t, "initialization") || IsWord(t, "finalization"))
            return;
        // Statement may take nothing, for example at a stray ")". Comparing token numbers detects
        // that, and one token is dropped, without which the loop would not end.
        const uint32_t before = t.Seq;
        Statement();
        if (Peek().Seq == before && !AtEnd())
            Take(); // something no statement starts with
    }
}

void TParser::Statement()
{
    const TSourceToken& t = Peek();
    if (IsWord(t, "begin") || IsWord(t, "asm")) {
        Block();
    } else if (IsWord(t, "if")) {
        Take();
        Expression();
        TakeWord("then");
        // The branch may be empty, as in "if A then else B" or "if A then;". A nested "if" reads
        // its own "else" before returning here, so an "else" belongs to the nearest "if".
        if (!PeekWord("else") && !PeekSymbol(";"))
            Statement();
        if (TakeWord("else"))
            Statement();
    } else if (IsWord(t, "case")) {
        CaseStatement();
    } else if (IsWord(t, "while")) {
        Take();
        Expression();
        TakeWord("do");
        Statement();
    } else if (IsWord(t, "repeat")) {
        const TSourceToken repeat = Take();
        // Leaves "until" in place, so that its condition is read as part of this statement and the
        // missing word can be reported at "repeat".
        Statements({"until"});
        if (TakeWord("until"))
            Expression();
        else
            Problem(repeat, "missing-until", "'repeat' has no 'until'");
    } else if (IsWord(t, "for")) {
        ForStatement();
    } else if (IsWord(t, "with")) {
        WithStatement();
    } else if (IsWord(t, "try")) {
        TryStatement();
    } else if (IsWord(t, "raise")) {
        Take();
        // A bare "raise" in a handler has no expression; the word or ";" after it must stay for
        // the caller.
        if (!PeekSymbol(";") && !EndsStatements(Peek())) {
            Expression();
            if (TakeWord("at"))
                Expression();
        }
    } else if (IsWord(t, "goto")) {
        Take();
        if (IsName(Peek()) || Peek().Type == TTokenType::Number)
            NameStep(Take(), None);
    } else if ((IsName(t) || t.Type == TTokenType::Number) && IsSymbol(Peek(1), ":") && !IsSymbol(Peek(2), "=")) {
        NameStep(Take(), None); // a label
        Take();
        if (!PeekSymbol(";") && !EndsStatements(Peek()))
            Statement();
    } else if (IsName(t) || IsSymbol(t, "(") || IsSymbol(t, "@") || IsWord(t, "inherited") || IsWord(t, "string") ||
               IsSymbol(t, "^") || IsWord(t, "specialize")) {
        const uint32_t target = Expression();
        // "X += 1" arrives as "+" and "=" in two tokens. The expression readers stop before such a
        // pair, so both are still there to be seen, and taken, here.
        const bool compound = (PeekSymbol("+") || PeekSymbol("-") || PeekSymbol("*") || PeekSymbol("/")) &&
                              IsSymbol(Peek(1), "=");
        if (PeekSymbol(":=") || compound) {
            if (target != None && FSteps) {
                // The name assigned to is the last name of the chain: "A.B[1] := X" writes B.
                uint32_t s = target;
                // The step returned is the end of the chain, so indexes, calls and dereferences
                // are walked back over through Prev until a name is met.
                while (s != None && FOut.Steps[s].Kind != TStepKind::Name)
                    s = FOut.Steps[s].Prev;
                if (s != None)
                    FOut.Steps[s].Flags |= stWritten;
            }
            Take();
            if (compound)
                Take();
            Expression();
        }
    }
}

// Each scope opens before the next value is read, so in "with A, B do" the expression B already
// stands inside the scope of A. They are closed in reverse to keep the nesting.
void TParser::WithStatement()
{
    Take(); // "with"
    std::vector<uint32_t> opened;
    for (;;) {
        const uint32_t value = Expression();
        opened.push_back(OpenScope(TScopeKind::With, value));
        if (!TakeSymbol(","))
            break;
    }
    TakeWord("do");
    Statement();
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        CloseScope(*it);
}

void TParser::TryStatement()
{
    const TSourceToken t = Take();
    Statements({"except", "finally", "end"});
    // Noted before the word is taken, so that at the end a "try" with no handler part can be told
    // from one that lacks its "end".
    const bool handled = PeekWord("finally") || PeekWord("except");
    if (TakeWord("finally")) {
        Statements({"end"});
    } else if (TakeWord("except")) {
        if (PeekWord("on")) {
            while (PeekWord("on")) {
                Take();
                uint32_t scope = None;
                if (IsName(Peek()) && IsSymbol(Peek(1), ":")) {
                    const TSourceToken name = Take();
                    Take();
                    // The scope is opened before the variable is added and closed after the
                    // handler's statement, so "E" in "on E: Exception do" is confined to that
                    // handler. "on Exception do" declares no name and opens no scope.
                    scope = OpenScope(TScopeKind::Handler, None);
                    const uint32_t e = AddSymbol(name, TSymbolKind::Variable);
                    FUnit.Scopes[scope].Owner = e;
                    Declared(name, e);
                    const TSourceToken first = Peek();
                    TypeName();
                    // The type is kept as text, from the first token after the colon to the last
                    // one taken.
                    FUnit.Symbols[e].Type = Keep(TextFrom(first));
                    SetDeclaration(e, name, FLast);
                } else {
                    TypeName();
                }
                TakeWord("do");
                Statement();
                if (scope != None)
                    CloseScope(scope);
                TakeSymbol(";");
            }
            if (TakeWord("else"))
                Statements({"end"});
        } else {
            Statements({"end"});
        }
    }
    if (!TakeWord("end"))
        Problem(t, "missing-end", "'try' has no 'end'");
    else if (!handled)
        Problem(t, "missing-except", "'try' has neither 'except' nor 'finally'");
}

// Reads branches until "end" or an "else" part. A word that belongs to an outer construct ends it
// too and is left in place, with the problem reported at "case".
void TParser::CaseStatement()
{
    const TSourceToken c = Take();
    Expression();
    TakeWord("of");
    for (;;) {
        const TSourceToken& t = Peek();
        if (IsWord(t, "end")) {
            Take();
            return;
        }
        if (IsWord(t, "else") || IsWord(t, "otherwise")) {
            Take();
            Statements({"end"});
            if (!TakeWord("end"))
                Problem(c, "missing-end", "'case' has no 'end'");
            return;
        }
        if (t.Type == TTokenType::End || IsRestartWord(t) || IsWord(t, "until") || IsWord(t, "except") ||
            IsWord(t, "finally")) {
            Problem(c, "missing-end", "'case' has no 'end'");
            return;
        }
        if (IsSymbol(t, ";")) {
            Take();
            continue;
        }
        const uint32_t before = t.Seq;
        // The labels of one branch: "1, 3..5:" takes three expressions, with ".." joining the last
        // two.
        for (;;) {
            Expression();
            if (TakeSymbol(".."))
                Expression();
            if (!TakeSymbol(","))
                break;
        }
        // A branch may be empty, as in "1: ;"; the ";" is then passed over by the outer loop.
        if (TakeSymbol(":") && !PeekSymbol(";") && !EndsStatements(Peek()))
            Statement();
        // Neither a label nor a statement took anything, so one token is dropped to keep the loop
        // moving.
        if (Peek().Seq == before)
            Take();
    }
}

void TParser::ForStatement()
{
    Take(); // "for"
    if (IsName(Peek())) {
        // The control variable is marked as written on its own name step, because the loop assigns
        // it without an assignment statement.
        const uint32_t control = Designator(NameStep(Take(), None, stWritten));
        (void)control;
    }
    if (TakeSymbol(":=")) {
        Expression();
        // Both directions are read alike; nothing records which of the two words stood there.
        if (!TakeWord("to"))
            TakeWord("downto");
        Expression();
    } else if (TakeWord("in")) {
        Expression();
    }
    TakeWord("do");
    Statement();
}

// The lowest level of precedence: relations over SimpleExpression, then Term, then Factor. The
// result is the step that stands for the value, or None when there is none. A caller that must
// know whether anything was read compares token numbers, as None alone does not tell.
uint32_t TParser::Expression()
{
    uint32_t left = SimpleExpression();
    for (;;) {
        const TSourceToken& t = Peek();
        if (IsWord(t, "as")) {
            Take();
            left = SimpleExpression(); // "X as TFoo" is a TFoo
            continue;
        }
        const bool relation = IsSymbol(t, "=") || IsSymbol(t, "<") || IsSymbol(t, ">") || IsWord(t, "in") ||
                              IsWord(t, "is");
        if (!relation)
            return left;
        const TSourceToken op = Take();
        // "<=", "<>" and ">=" come as two tokens; the second is taken here, or the right operand
        // would start with it.
        if ((IsSymbol(op, "<") && (PeekSymbol("=") || PeekSymbol(">"))) || (IsSymbol(op, ">") && PeekSymbol("=")))
            Take();
        SimpleExpression();
        // A comparison is Boolean whatever its operands are, so their steps are not linked to it.
        left = Step(TStepKind::Boolean, op, None);
    }
}

// Records a binary operation whose operands are a run of two entries in FOut.Args, found by start
// and count. An operand may be None and still takes its place, so left and right stay apart.
uint32_t TParser::OperatorStep(const TSourceToken& op, size_t length, uint32_t left, uint32_t right)
{
    const uint32_t step = Step(TStepKind::Operator, op, None);
    if (step == None)
        return None;
    TStep& s = FOut.Steps[step];
    s.Length = static_cast<uint32_t>(length);
    s.Args = static_cast<uint32_t>(FOut.Args.size());
    s.ArgCount = 2;
    FOut.Args.push_back(left);
    FOut.Args.push_back(right);
    return step;
}

uint32_t TParser::SimpleExpression()
{
    // A leading sign makes no step; the value is that of the term after it.
    if (PeekSymbol("+") || PeekSymbol("-"))
        Take();
    uint32_t left = Term();
    for (;;) {
        const TSourceToken& t = Peek();
        const bool additive = IsSymbol(t, "+") || IsSymbol(t, "-") || IsWord(t, "or") || IsWord(t, "xor");
        if (!additive || IsSymbol(Peek(1), "=")) // "X += 1" is an assignment
            return left;
        const TSourceToken op = Take();
        const uint32_t right = Term();
        // The result becomes the left operand of the next round, so "A - B - C" is grouped as "(A
        // - B) - C".
        left = OperatorStep(op, op.Text.size(), left, right);
    }
}

uint32_t TParser::Term()
{
    uint32_t left = Factor();
    for (;;) {
        const TSourceToken& t = Peek();
        const bool multiplicative = IsSymbol(t, "*") || IsSymbol(t, "/") || IsWord(t, "div") || IsWord(t, "mod") ||
                                    IsWord(t, "and") || IsWord(t, "shl") || IsWord(t, "shr");
        // Stops before "X *= 2" and "X /= 2", leaving both tokens to Statement.
        if (!multiplicative || IsSymbol(Peek(1), "="))
            return left;
        const TSourceToken op = Take();
        size_t length = op.Text.size();
        // The second star belongs to the operator, so the step gets length 2 instead of the length
        // of its first token.
        if (IsSymbol(op, "*") && PeekSymbol("*")) {
            Take(); // "**"
            length = 2;
        }
        const uint32_t right = Factor();
        left = OperatorStep(op, length, left, right);
    }
}

uint32_t TParser::Factor()
{
    const TSourceToken& t = Peek();
    switch (t.Type) {
    case TTokenType::Number: {
        const TSourceToken n = Take();
        return Step(IsNumberFloat(n.Text) ? TStepKind::Float : TStepKind::Integer, n, None);
    }
    case TTokenType::String: {
        const TSourceToken s = Take();
        // One character in quotes, a quoted quote (''''), or a single code such as #13 is a Char;
        // #13#10 has a second "#" and is a String.
        const bool single = (s.Text.size() == 3 && s.Text[0] == '\'' && s.Text[2] == '\'') ||
                            (s.Text.size() == 4 && s.Text == "''''") ||
                            (s.Text[0] == '#' && s.Text.find_first_of("#'", 1) == std::string_view::npos);
        return Step(single ? TStepKind::Char : TStepKind::String, s, None);
    }
    case TTokenType::End: return None;
    default: break;
    }
    if (IsSymbol(t, "(")) {
        const TSourceToken open = Take();
        // "(X)", "(X as TFoo).Bar", and a record's or array's constant "(A: 1; B: 2)", "(1, 2)".
        uint32_t value = None;
        int count = 0;
        for (;;) {
            if (AtEnd() || PeekSymbol(")"))
                break;
            if (TakeSymbol(",") || TakeSymbol(";")) {
                ++count;
                continue;
            }
            if (IsName(Peek()) && IsSymbol(Peek(1), ":") && !IsSymbol(Peek(2), "=")) {
                Take(); // a field's label
                Take();
                ++count;
                continue;
            }
            const uint32_t before = Peek().Seq;
            value = Expression();
            ++count;
            // Nothing was taken. At a word that begins or ends other code the list counts as left
            // open, so that code is not swallowed; any other token is dropped.
            if (Peek().Seq == before) {
                if (IsRestartWord(Peek()) || EndsStatements(Peek()) || IsWord(Peek(), "begin"))
                    break;
                Take();
            }
        }
        TakeSymbol(")");
        // Only "(X)" passes its inner step on, with count 1. "(1, 2)" counts two values and a
        // comma, 3, and "(A: 1)" a label and a value, 2; these, like "()", become a step of kind
        // Other.
        if (count != 1)
            value = Step(TStepKind::Other, open, None);
        return Designator(value);
    }
    if (IsSymbol(t, "[")) {
        const TSourceToken open = Take();
        while (!AtEnd() && !PeekSymbol("]")) {
            if (TakeSymbol(",") || TakeSymbol(".."))
                continue;
            const uint32_t before = Peek().Seq;
            Expression();
            // The same guard as for "(": an open "[" stops at a ";" or a word of other code, and
            // anything else that cannot be read is skipped.
            if (Peek().Seq == before) {
                if (IsRestartWord(Peek()) || EndsStatements(Peek()) || PeekSymbol(";"))
                    break;
                Take();
            }
        }
        TakeSymbol("]");
        return Step(TStepKind::Set, open, None);
    }
    if (IsSymbol(t, "@")) {
        const TSourceToken at = Take();
        TakeSymbol("@"); // "@@Proc"
        const uint32_t value = Factor();
        if (FSteps && value != None) {
            // The address taken is that of the last name in the chain, so "@A.B[1]" marks B, found
            // by walking back as for an assignment.
            uint32_t s = value;
            while (s != None && FOut.Steps[s].Kind != TStepKind::Name)
                s = FOut.Steps[s].Prev;
            if (s != None)
                FOut.Steps[s].Flags |= stAddress;
        }
        return Step(TStepKind::Other, at, None);
    }
    if (IsWord(t, "not") || IsSymbol(t, "-") || IsSymbol(t, "+")) {
        Take();
        // The operator leaves no step; the operand's own step stands for the result, so "not X" is
        // treated as X.
        return Factor();
    }
    if (IsWord(t, "nil")) {
        return Step(TStepKind::Nil, Take(), None);
    }
    if (IsWord(t, "inherited")) {
        const TSourceToken word = Take();
        // With a name, the chain goes on from it, as in "inherited Create(X)"; the bare word is a
        // step of its own.
        if (IsName(Peek()))
            return Designator(NameStep(Take(), None, stInherited));
        return Step(TStepKind::Inherited, word, None);
    }
    if (IsWord(t, "specialize")) {
        Take();
        if (!IsName(Peek()))
            return None;
    }
    if (IsName(Peek()) || IsWord(Peek(), "string")) {
        const TSourceToken name = Take();
        return Designator(NameStep(name, None));
    }
    if (IsSymbol(t, "^") && Peek(1).Type == TTokenType::Ident) {
        // "^M": an old way to write a control character
        const TSourceToken c = Take();
        Take();
        return Step(TStepKind::Char, c, None);
    }
    return None;
}

// Extends a chain: each part becomes a step whose Prev is the one before, and the last is
// returned. "A.B[1]^" gives A, B, Index, Deref. With nothing to add, first comes back as it was,
// None included.
uint32_t TParser::Designator(uint32_t first)
{
    uint32_t step = first;
    for (;;) {
        const TSourceToken& t = Peek();
        if (IsSymbol(t, ".") && Peek(1).Type == TTokenType::Ident) {
            Take();
            step = NameStep(Take(), step);
        } else if (IsSymbol(t, "(")) {
            step = ArgumentsStep(TStepKind::Call, ")", step);
        } else if (IsSymbol(t, "[")) {
            step = ArgumentsStep(TStepKind::Index, "]", step);
        } else if (IsSymbol(t, "^")) {
            step = Step(TStepKind::Deref, Take(), step);
        } else if (IsSymbol(t, "<") && GenericArgsAt(0)) {
            GenericArgs(); // "TList<Integer>.Create"
        } else {
            return step;
        }
    }
}

uint32_t TParser::ArgumentsStep(TStepKind kind, std::string_view close, uint32_t prev)
{
    const TSourceToken open = Take();
    // Gathered apart, because a nested call adds its own run to FOut.Args while these are read;
    // writing them afterwards keeps this call's run unbroken.
    std::vector<uint32_t> args;
    Arguments(close, args);
    const uint32_t step = Step(kind, open, prev);
    if (step == None)
        return step;
    // The end is set only if the closing mark was really the last token taken; a list left open
    // keeps the end that Step gave it. The column lies just past the mark.
    if (IsSymbol(FLast, close) && FLast.Seq > open.Seq) {
        FOut.Steps[step].EndLine = FLast.Line;
        FOut.Steps[step].EndColumn = FLast.Column + 1;
    }
    FOut.Steps[step].Args = static_cast<uint32_t>(FOut.Args.size());
    // ArgCount has 16 bits, so a longer list is capped instead of wrapping round to a small count.
    FOut.Steps[step].ArgCount = static_cast<uint16_t>(std::min<size_t>(args.size(), 0xffff));
    FOut.Args.insert(FOut.Args.end(), args.begin(), args.end());
    return step;
}

// Reads up to and including close, and adds one entry to args for each expression. In a list left
// open it returns at a token that cannot belong to it, which the caller sees from FLast.
void TParser::Arguments(std::string_view close, std::vector<uint32_t>& args)
{
    for (;;) {
        const TSourceToken& t = Peek();
        if (t.Type == TTokenType::End)
            return;
        if (IsSymbol(t, close)) {
            Take();
            return;
        }
        if (IsSymbol(t, ",")) {
            Take();
            continue;
        }
        if (IsSymbol(t, ":")) { // Write(X:8:2)
            Take();
            // Width and precision are read for the names in them but are not added, so
            // Write(X:8:2) has one argument.
            Expression();
            continue;
        }
        if (IsSymbol(t, ";") || IsRestartWord(t) || IsWord(t, "begin") || IsWord(t, "end"))
            return; // a list left open
        const uint32_t before = t.Seq;
        args.push_back(Expression());
        if (Peek().Seq == before) {
            // No expression stood here, so its entry is withdrawn and the token dropped. An
            // expression that took tokens but gave None keeps its entry, which keeps the later
            // arguments in position.
            args.pop_back();
            Take();
        }
    }
}

} // namespace model::parse
