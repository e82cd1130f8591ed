// The tokens of Object Pascal source, as the compiler's lexer reads them: comments
// ({ }, (* *), //) and compiler directives are passed over, strings and numbers are
// single tokens, identifiers compare without case. Of a conditional's branches only
// the first that holds code is read ({$IFDEF} ... {$ELSE} is skipped to its {$ENDIF}),
// so a type whose head differs between compilers is read once, and a branch that only
// includes a file or sets a switch gives way to the code of the next.
#pragma once

#include "platform/Ansi.h"
#include "platform/ByteScan.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tagindex {

enum class TTokenType : uint8_t { End, Ident, Number, String, Symbol };

struct TToken {
    TTokenType Type = TTokenType::End;
    bool Escaped = false;  // an identifier written with "&" ("&end"): never a keyword
    std::string_view Text; // without the "&" of an escaped identifier
    int Line = 0;          // 1-based
    int Column = 0;        // 1-based byte column
};

// Told of what a lexer passes over between tokens, for a highlighter or a folder.
class TLexerListener {
public:
    // A comment, or a compiler directive ("{$...}", "(*$...*)"): text is all of it,
    // from its first line and 1-based byte column to the line and column past its end.
    virtual void Comment(bool directive, std::string_view text, int line, int column, int endLine, int endColumn) = 0;

protected:
    ~TLexerListener() = default;
};

class TLexer {
public:
    // text: the unit's lines, each ended by one LF.
    explicit TLexer(std::string_view text)
        : FText(text), FPos(0), FEndsWithLineEnd(!text.empty() && text.back() == '\n'),
          FScanLevel(platform::bytescan::Level())
    {
    }

    TToken Next();
    // The next "begin", "case", "try", "asm" or "end" not written with "&", or the end:
    // what a loop of Next() dropping every other token gives, at less cost (the tokens
    // passed over are never made). A routine's statements are passed over this way.
    // Not for use inside a skipped branch (SkipBranch reads with Next()).
    //
    // It is a second reading of Next()'s rules and must stay in step with them: a token
    // it passes over ends where Next() ends it (both take its end from the same
    // functions: IdentifierEnd, DecimalEnd, StringEnd, SymbolSize, SkipComment; what
    // it has no fast way for, it hands to Next()), it counts each token Next() would
    // count (whether a conditional's branch holds code depends on that count), and
    // each line end. A rule changed in Next() is changed here too: the tests
    // BlockWordsAreTheTokensNextGives and BlockWordsAgreeWithNextOnRandomTokens, and
    // the lexer's fuzz target, compare the two readings.
    TToken NextBlockWord();

    // Tells listener of each comment and directive passed from now on. everyBranch reads
    // every branch of a conditional as code, as an editor shows them all. Next() only:
    // NextBlockWord passes "//" comments by itself.
    void Listen(TLexerListener* listener, bool everyBranch = false)
    {
        FListener = listener;
        FEveryBranch = everyBranch;
    }

private:
    void Told(bool directive, size_t from, int line, size_t lineStart);
    template <platform::bytescan::TLevel Level> TToken NextBlockWordAt();
    void SkipBlank();
    // Passes over a comment that starts at FPos; false when none starts there.
    bool SkipComment();
    // The directive's text once a "{$" or "(*$" comment was passed over.
    void Directive(std::string_view body);
    void SkipBranch(); // from an ELSE to its ENDIF
    void Advance(size_t to);

    std::string_view FText;
    size_t FPos;
    int FLine = 1;
    size_t FLineStart = 0;
    bool FEndsWithLineEnd; // a token always stops at the last LF: the byte after one may be read
    platform::bytescan::TLevel FScanLevel; // the byte searches' form, read once
    bool FSkipping = false; // inside SkipBranch: directives only count nesting
    int FSkipDepth = 0;
    // The conditionals open around the text read: for each, FTokens when it opened.
    static constexpr int MaxNesting = 32; // deeper ones always hold code
    uint64_t FOpenedAt[MaxNesting] = {};
    int FNesting = 0;
    uint64_t FTokens = 0; // tokens read (not skipped) so far
    TLexerListener* FListener = nullptr;
    bool FEveryBranch = false;
};

// Whether an identifier token is the keyword.
inline bool IsWord(const TToken& t, std::string_view keyword)
{
    return t.Type == TTokenType::Ident && !t.Escaped && platform::SameText(t.Text, keyword);
}

inline bool IsSymbol(const TToken& t, std::string_view s) { return t.Type == TTokenType::Symbol && t.Text == s; }

} // namespace tagindex
