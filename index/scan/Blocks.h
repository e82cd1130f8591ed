// The nesting of a unit's text as an editor folds and selects it, from its tokens alone
// (no declarations): statement blocks (begin, try, case, asm ... end; repeat ... until),
// type bodies (class, record, object, interface ... end), the uses clause,
// {$region} ... {$endregion}, the branches of a conditional, and comments over more
// than one line (a run of lines that each hold only a "//" comment counts as one).
//
// Of a conditional's branches the lexer reads one as code (see Lexer.h), so the blocks
// of the code balance as the compiler sees them. A block still open at the text's end
// (code being typed) is left out.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tagindex {

enum class TBlockKind : uint8_t {
    Statements,  // begin ... end, asm ... end
    Try,         // try ... except/finally ... end
    Case,        // case ... end
    Repeat,      // repeat ... until
    Type,        // class, record, object, interface, dispinterface ... end
    Uses,        // uses ... ;
    Region,      // {$region} ... {$endregion}
    Conditional, // {$if...}, {$else...} ... the next {$else...} or {$endif}
    Comment,
};

struct TBlock {
    TBlockKind Kind = TBlockKind::Statements;
    int Line = 0;      // where its opening word, directive or comment starts: 1-based line,
    int Column = 0;    // 1-based byte column
    int EndLine = 0;   // where its closing word, directive or comment ends: the line,
    int EndColumn = 0; // and the column just past its last byte
};

// The blocks of text (a unit's lines, each ended by one LF, as TLexer takes them), in
// the order they open.
std::vector<TBlock> BlocksOfText(std::string_view text);

} // namespace tagindex
