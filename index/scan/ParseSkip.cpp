// The declaration scanner: what it passes over, and the declarations it makes.
#include "index/scan/Parser.h"
#include "index/scan/ScanWords.h"

namespace tagindex::scan {

size_t TParser::Emit(const TToken& name, TDeclKind kind, const TScope* scope)
{
    // FSilent is a counter and not a flag, so silent stretches can nest. Callers must be ready for
    // NoIndex in place of an index.
    if (FSilent > 0)
        return NoIndex;
    TDeclaration& d = FOut.emplace_back(); // a kept one: its strings' memory reused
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
    return FOut.size() - 1;
}

// The first token is taken unseen, so the caller must stand on the opening bracket. For "(a[1])"
// the depth runs 1, 2, 1, 0 and the closing parenthesis is taken too. Round and square brackets
// share one count.
void TParser::SkipGroup(std::string* text)
{
    TTextBuilder b(text);
    int depth = 0;
    do {
        const TToken t = Take();
        if (t.Type == TTokenType::End)
            return;
        b.Add(t);
        if (t.Type == TTokenType::Symbol && t.Text.size() == 1) {
            const char c = t.Text[0];
            depth += (c == '(' || c == '[') - (c == ')' || c == ']');
        }
    } while (depth > 0);
}

// Leaves the token that ends the type untaken, so the caller can see why it stopped. Separators
// end the type only at depth 0: within brackets a semicolon or an equals sign is part of it.
void TParser::SkipType(std::string* text, bool stopAtPropertyWord, const TFieldOwner* recordOwner)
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
            // In "Integer read FWidth" the type ends before "read". The caller has to ask for
            // this, since such words may be ordinary names elsewhere.
            if (stopAtPropertyWord && t.Type == TTokenType::Ident && IsPropertyWord(t))
                return;
        }
        if (IsWord(t, "record") || (!afterOf && IsWord(t, "object"))) { // not "procedure of object"
            b.Add(Take());
            if (recordOwner) {
                // The members of a record written in place are owned by the field: for field Pos
                // of TShape their parent is "TShape.Pos".
                TScope members{std::string(recordOwner->Field), TDeclKind::Record, TSection::None};
                if (recordOwner->Scope && !recordOwner->Scope->Name.empty())
                    members.Name = recordOwner->Scope->Name + "." + members.Name;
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

void TParser::SkipPastSemicolon()
{
    for (;;) {
        // SkipType passes over bracketed groups and whole records, so semicolons inside them don't
        // end the search.
        SkipType();
        const TToken& t = Peek();
        if (t.Type == TTokenType::End || IsWord(t, "end"))
            return;
        if (IsSymbol(t, ";")) {
            Take();
            return;
        }
        // SkipType stops before these tokens without taking them; unless one is taken here, the
        // loop would stand still.
        Take(); // "=", or a stray ")" / "]"
    }
}

// Runs the ordinary member parser with output silenced, so a skipped record is read by the same
// rules as a reported one.
void TParser::SkipMembers()
{
    ++FSilent;
    TScope scope{"", TDeclKind::Record, TSection::None};
    Members(scope, NoIndex);
    --FSilent;
}

// Called with the opening "begin" or "asm" still untaken, and returns the line of the "end" that
// closes it, or of the text's end. In "begin case x of 1: ; end; end" the depth runs 1, 2, 1, 0. A
// "repeat" isn't counted, because "until" closes it.
int TParser::SkipBlock()
{
    int depth = 0;
    for (;;) {
        // Most of a unit is statements: their tokens come straight from the lexer
        // when none waits, and only the words that open or close a block are looked at.
        TToken t;
        if (FAhead == 0) {
            t = FLex.NextBlockWord();
            // This path goes round Take, so the last line is recorded by hand.
            FLastLine = t.Line;
        } else {
            t = Take();
        }
        if (t.Type == TTokenType::End)
            return t.Line;
        // The words that matter have three to five letters, from "asm" to "begin", so longer and
        // shorter ones are dropped before any comparison. An escaped word is a name and neither
        // opens nor closes a block.
        if (t.Type != TTokenType::Ident || t.Escaped || t.Text.size() < 3 || t.Text.size() > 5)
            continue;
        if (IsWord(t, "asm")) {
            // Assembler text has no blocks of its own.
            while (!AtEnd() && !IsWord(Peek(), "end"))
                Take();
            // At depth 0 the asm block is the whole body, so its "end" finishes it. Deeper down,
            // that "end" is taken without lowering the depth, which "asm" never raised.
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

void TParser::SkipUnitStatements()
{
    int depth = 0;
    for (;;) {
        const TToken& t = Peek();
        if (t.Type == TTokenType::End)
            return;
        // The closing word stays untaken for the caller. It counts only at depth 0, so the "end"
        // of an inner block doesn't stop the skipping.
        if (depth == 0 && (IsWord(t, "end") || IsWord(t, "finalization")))
            return;
        if (IsWord(t, "begin") || IsWord(t, "case") || IsWord(t, "try") || IsWord(t, "asm"))
            ++depth;
        else if (IsWord(t, "end"))
            --depth;
        Take();
    }
}

bool TParser::IsPropertyWord(const TToken& t)
{
    return IsWord(t, "read") || IsWord(t, "write") || IsWord(t, "index") || IsWord(t, "default") ||
           IsWord(t, "nodefault") || IsWord(t, "stored") || IsWord(t, "implements") || IsWord(t, "dispid") ||
           IsWord(t, "readonly") || IsWord(t, "writeonly") || IsWord(t, "add") || IsWord(t, "remove");
}

std::string TParser::GenericParams(bool written)
{
    std::string text;
    { // the builder's text is complete once it is gone
        // With written false the tokens are still passed over, but the returned text stays empty.
        TTextBuilder b(written ? &text : nullptr);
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
    }
    return text;
}

} // namespace tagindex::scan
