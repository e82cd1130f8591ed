#include "index/scan/Lexer.h"

#include <cstring>

namespace tagindex {

namespace {

// Letters (bytes from 128 on included: a Windows-1252 or UTF-8 letter), digits, "_".
struct TCharTable {
    uint8_t Bits[256] = {};
    static constexpr uint8_t IdStart = 1, IdChar = 2, Digit = 4, Blank = 8, Hex = 16;
    TCharTable()
    {
        for (int c = 0; c < 256; ++c) {
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 128;
            const bool digit = c >= '0' && c <= '9';
            Bits[c] = static_cast<uint8_t>((letter ? IdStart | IdChar : 0) | (digit ? IdChar | Digit : 0) |
                                           (c <= 32 && c != '\n' ? Blank : 0) |
                                           (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') ? Hex : 0));
        }
    }
};
const TCharTable Chars;

inline bool Is(char c, uint8_t bits) { return (Chars.Bits[static_cast<unsigned char>(c)] & bits) != 0; }

// What a token starting with the byte is, for one jump on it.
enum TClass : uint8_t { cBlank, cLineEnd, cWord, cDigit, cString, cSymbol, cParen, cSlash, cBrace, cOther };
struct TClassTable {
    uint8_t Of[256] = {};
    TClassTable()
    {
        for (int c = 0; c < 256; ++c) {
            const uint8_t bits = Chars.Bits[c];
            Of[c] = c == '\n'                           ? cLineEnd
                    : (bits & TCharTable::Blank)         ? cBlank
                    : (bits & TCharTable::IdStart)       ? cWord
                    : (bits & TCharTable::Digit)         ? cDigit
                    : c == '\'' || c == '#'              ? cString
                    : c == '('                           ? cParen
                    : c == '/'                           ? cSlash
                    : c == '{'                           ? cBrace
                    : c == '$' || c == '%' || c == '&'   ? cOther // a number, an "&" word or a symbol
                                                         : cSymbol;
        }
    }
};
const TClassTable Classes;

// The directive's name in small letters ("ifdef" of "{$IFDEF X}").
std::string_view DirectiveName(std::string_view body, char* buf, size_t size)
{
    size_t n = 0;
    while (n < body.size() && n < size && Is(body[n], TCharTable::IdChar)) {
        char c = body[n];
        buf[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return std::string_view(buf, n);
}

// The first quote or line end at or after p, or size. Strings are long (SQL, messages):
// a vector search pays.
inline size_t QuoteOrLineEnd(const char* s, size_t p, size_t size)
{
    return platform::bytescan::FindEither(s, p, size, '\'', '\n');
}

// The end of a number whose first byte (a digit) is at p - 1.
inline size_t DecimalEnd(const char* s, size_t p, size_t size)
{
    while (p < size && Is(s[p], TCharTable::Digit | TCharTable::IdStart))
        ++p; // digits, and the letters of 1e5 or of a malformed number
    if (p + 1 < size && s[p] == '.' && Is(s[p + 1], TCharTable::Digit)) {
        p += 2;
        while (p < size && Is(s[p], TCharTable::IdChar))
            ++p;
    }
    if (p < size && (s[p] == '+' || s[p] == '-') && (s[p - 1] == 'e' || s[p - 1] == 'E'))
        for (++p; p < size && Is(s[p], TCharTable::Digit);)
            ++p;
    return p;
}

// The end of a string starting at p with a quote or "#": 'It''s', #13#10, 'a'#9'b' are
// one string each. A quote left open ends at the line's end.
inline size_t StringEnd(const char* s, size_t p, size_t size)
{
    while (p < size && (s[p] == '\'' || s[p] == '#')) {
        if (s[p] == '#') {
            ++p;
            while (p < size && (Is(s[p], TCharTable::Hex) || s[p] == '$'))
                ++p;
            continue;
        }
        for (++p; (p = QuoteOrLineEnd(s, p, size)) < size && s[p] == '\'';) {
            if (p + 1 < size && s[p + 1] == '\'') {
                p += 2; // a doubled quote
                continue;
            }
            ++p;
            break;
        }
        if (p < size && s[p] == '\n')
            break;
    }
    return p;
}

// The size of the symbol at p: 2 for ":=", "..", "(." and ".)", else 1.
inline size_t SymbolSize(const char* s, size_t p, size_t size)
{
    const char c = s[p];
    if ((c != ':' && c != '.' && c != '(') || p + 1 >= size) // most symbols: ";", ",", ")"
        return 1;
    const char d = s[p + 1];
    return (c == ':' && d == '=') || (c == '.' && (d == '.' || d == ')')) || (c == '(' && d == '.') ? 2 : 1;
}

// Whether the n bytes at w are "begin", "case", "try", "asm" or "end" in any case.
// (x | 0x20) is the small letter only for that letter in either case.
inline bool IsBlockWord(const char* w, size_t n)
{
    const auto rest = [&](const char* lower) {
        for (size_t i = 1; i < n; ++i)
            if ((w[i] | 0x20) != lower[i])
                return false;
        return true;
    };
    const char first = static_cast<char>(w[0] | 0x20);
    switch (n) {
    case 3: return (first == 'e' && rest("end")) || (first == 't' && rest("try")) || (first == 'a' && rest("asm"));
    case 4: return first == 'c' && rest("case");
    case 5: return first == 'b' && rest("begin");
    default: return false;
    }
}

} // namespace

void TLexer::Advance(size_t to)
{
    // Counts the line ends passed.
    const char* p = FText.data() + FPos;
    const char* const end = FText.data() + to;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
        ++FLine;
        ++p;
        FLineStart = static_cast<size_t>(p - FText.data());
    }
    FPos = to;
}

void TLexer::Told(bool directive, size_t from, int line, size_t lineStart)
{
    FListener->Comment(directive, FText.substr(from, FPos - from), line, static_cast<int>(from - lineStart) + 1, FLine,
                       static_cast<int>(FPos - FLineStart) + 1);
}

bool TLexer::SkipComment()
{
    const size_t size = FText.size();
    const char c = FText[FPos];
    const size_t from = FPos;
    const int line = FLine;
    const size_t lineStart = FLineStart;
    if (c == '{') {
        const size_t close = FText.find('}', FPos + 1);
        const size_t to = close == std::string_view::npos ? size : close + 1;
        const bool directive = FPos + 1 < size && FText[FPos + 1] == '$';
        const std::string_view body = directive ? FText.substr(FPos + 2, to - FPos - 2) : std::string_view();
        Advance(to);
        if (FListener)
            Told(directive, from, line, lineStart);
        if (directive)
            Directive(body);
        return true;
    }
    if (c == '(' && FPos + 1 < size && FText[FPos + 1] == '*') {
        const size_t close = FText.find("*)", FPos + 2);
        const size_t to = close == std::string_view::npos ? size : close + 2;
        const bool directive = FPos + 2 < size && FText[FPos + 2] == '$';
        const std::string_view body = directive ? FText.substr(FPos + 3, to - FPos - 3) : std::string_view();
        Advance(to);
        if (FListener)
            Told(directive, from, line, lineStart);
        if (directive)
            Directive(body);
        return true;
    }
    if (c == '/' && FPos + 1 < size && FText[FPos + 1] == '/') {
        const size_t eol = FText.find('\n', FPos + 2);
        FPos = eol == std::string_view::npos ? size : eol; // the line end is counted as a blank
        if (FListener)
            Told(false, from, line, lineStart);
        return true;
    }
    return false;
}

void TLexer::Directive(std::string_view body)
{
    char buf[16];
    const std::string_view name = DirectiveName(body, buf, sizeof buf);
    const bool opens = name == "if" || name == "ifdef" || name == "ifndef" || name == "ifopt";
    const bool closes = name == "endif" || name == "ifend";
    const bool other = name == "else" || name == "elseif";
    if (FSkipping) {
        if (opens)
            ++FSkipDepth;
        else if (closes && FSkipDepth-- == 0)
            FSkipping = false;
        return;
    }
    if (opens) {
        if (FNesting < MaxNesting)
            FOpenedAt[FNesting] = FTokens;
        ++FNesting;
    } else if (closes) {
        if (FNesting > 0)
            --FNesting;
    } else if (other && !FEveryBranch && !(FNesting > 0 && FNesting <= MaxNesting && FOpenedAt[FNesting - 1] == FTokens)) {
        SkipBranch(); // to and with the ENDIF
        if (FNesting > 0)
            --FNesting;
    }
}

void TLexer::SkipBranch()
{
    FSkipping = true;
    FSkipDepth = 0;
    // Comments and directives in the branch are read (a "}" in a string must not end
    // anything), its code dropped; the token after the ENDIF is the caller's.
    while (FSkipping) {
        SkipBlank();
        if (!FSkipping || FPos >= FText.size())
            break;
        Next();
    }
    FSkipping = false;
}

void TLexer::SkipBlank()
{
    const size_t size = FText.size();
    while (FPos < size) {
        const char c = FText[FPos];
        if (c == '\n') {
            ++FPos;
            ++FLine;
            FLineStart = FPos;
        } else if (Is(c, TCharTable::Blank)) {
            ++FPos;
        } else if (!((c == '{' || c == '(' || c == '/') && SkipComment())) {
            return;
        }
    }
}

TToken TLexer::Next()
{
    const char* const s = FText.data();
    const size_t size = FText.size();
    TToken t;
    uint8_t kind;
    for (;;) {
        if (FPos >= size)
            return t;
        kind = Classes.Of[static_cast<unsigned char>(s[FPos])];
        if (kind == cBlank) {
            ++FPos;
        } else if (kind == cLineEnd) {
            ++FLine;
            FLineStart = ++FPos;
        } else if (!((kind == cParen || kind == cSlash || kind == cBrace) && SkipComment())) {
            break;
        }
    }
    if (!FSkipping)
        ++FTokens;
    const size_t start = FPos;
    t.Line = FLine;
    t.Column = static_cast<int>(start - FLineStart) + 1;
    const char c = s[start];
    size_t p = start + 1;
    switch (kind) {
    case cWord:
        t.Type = TTokenType::Ident;
        FPos = platform::bytescan::IdentifierEnd(s, p, size, FScanLevel);
        t.Text = std::string_view(s + start, FPos - start);
        return t;
    case cDigit:
        t.Type = TTokenType::Number;
        FPos = DecimalEnd(s, p, size);
        t.Text = std::string_view(s + start, FPos - start);
        return t;
    case cString:
        t.Type = TTokenType::String;
        FPos = StringEnd(s, start, size);
        t.Text = std::string_view(s + start, FPos - start);
        return t;
    case cOther: // "$", "%", "&"
        if (c == '&' && p < size && Is(s[p], TCharTable::IdStart)) {
            t.Type = TTokenType::Ident;
            t.Escaped = true;
            FPos = platform::bytescan::IdentifierEnd(s, p + 1, size, FScanLevel);
            t.Text = std::string_view(s + p, FPos - p);
            return t;
        }
        if (p < size && Is(s[p], TCharTable::Hex)) {
            while (p < size && Is(s[p], TCharTable::IdChar))
                ++p;
            t.Type = TTokenType::Number;
            t.Text = std::string_view(s + start, p - start);
            FPos = p;
            return t;
        }
        break;
    default: break;
    }
    t.Type = TTokenType::Symbol;
    const size_t n = SymbolSize(s, start, size);
    t.Text = std::string_view(s + start, n);
    if (n == 2 && c == '(')
        t.Text = "["; // "(."
    else if (n == 2 && s[start + 1] == ')')
        t.Text = "]"; // ".)"
    FPos = start + n;
    return t;
}

TToken TLexer::NextBlockWord()
{
    // The form of the byte searches fixed for the whole pass, so that a word's end
    // costs no look at it.
    using platform::bytescan::TLevel;
    return FScanLevel == TLevel::Plain ? NextBlockWordAt<TLevel::Plain>() : NextBlockWordAt<TLevel::Sse2>();
}

template <platform::bytescan::TLevel Level> TToken TLexer::NextBlockWordAt()
{
    // The state is kept in locals, and written back only where another member function
    // reads it (a comment may be a directive, whose rules look at FTokens and the line).
    const char* const s = FText.data();
    const size_t size = FText.size();
    size_t pos = FPos;
    uint64_t tokens = FTokens;
    int line = FLine;
    size_t lineStart = FLineStart;
    const auto save = [&] {
        FPos = pos;
        FTokens = tokens;
        FLine = line;
        FLineStart = lineStart;
    };
    const auto load = [&] {
        pos = FPos;
        tokens = FTokens;
        line = FLine;
        lineStart = FLineStart;
    };
    // Where the text ends with a line end, a token never ends the text: the byte after
    // it may be read, and one space after it passed at once (most tokens have one
    // blank or none after them, and a jump less for each counts).
    const bool lf = FEndsWithLineEnd;
    while (pos < size) {
        const char c = s[pos];
        switch (Classes.Of[static_cast<unsigned char>(c)]) {
        case cBlank: ++pos; continue;
        case cLineEnd:
            ++line;
            lineStart = ++pos;
            while (pos < size && s[pos] == ' ')
                ++pos; // the indentation
            continue;
        case cWord: {
            const size_t start = pos;
            pos = platform::bytescan::IdentifierEnd(s, pos + 1, size, Level);
            ++tokens;
            if (IsBlockWord(s + start, pos - start)) {
                save();
                TToken t;
                t.Type = TTokenType::Ident;
                t.Text = std::string_view(s + start, pos - start);
                t.Line = line;
                t.Column = static_cast<int>(start - lineStart) + 1;
                return t;
            }
            if (lf)
                pos += static_cast<size_t>(s[pos] == ' ');
            continue;
        }
        case cDigit:
            pos = DecimalEnd(s, pos + 1, size);
            ++tokens;
            continue;
        case cString:
            pos = StringEnd(s, pos, size);
            ++tokens;
            continue;
        case cSymbol:
            pos += SymbolSize(s, pos, size);
            ++tokens;
            if (lf)
                pos += static_cast<size_t>(s[pos] == ' ');
            continue;
        case cParen:
            if (pos + 1 < size && s[pos + 1] == '*')
                break; // a comment
            pos += SymbolSize(s, pos, size);
            ++tokens;
            continue;
        case cSlash:
            if (pos + 1 < size && s[pos + 1] == '/') {
                // The line end is left for the next step, which counts it.
                const void* eol = std::memchr(s + pos + 2, '\n', size - pos - 2);
                pos = eol ? static_cast<size_t>(static_cast<const char*>(eol) - s) : size;
                continue;
            }
            ++pos;
            ++tokens;
            continue;
        case cBrace: break; // a comment
        default: // a number, an escaped identifier (never a keyword) or a symbol
            save();
            Next();
            load();
            continue;
        }
        save();
        SkipComment();
        load();
    }
    save();
    return TToken();
}

} // namespace tagindex
