/*
 * Splits Object Pascal text into blocks line by line, for folding and for matching a block's
 * opening word with its closing one. TBlockStructure keeps the state at the start of each line and
 * one after the last; TBlockLineReader takes such a state through a line's tokens and gives the
 * end state and the lowest depths reached. An edit goes to Replaced, which splices the tables and
 * marks a dirty span, then to Update, which re-reads until the states agree again. Level,
 * FoldRanges, Words and PairAt rest on these tables, so Update must run between an edit and such a
 * query.
 */
#include "index/scan/LineBlocks.h"

#include <algorithm>
#include <cstring>

namespace tagindex {

namespace {

// What the last token was, as far as the next one's meaning depends on it.
enum TPrevious : uint8_t { pStart, pSemicolon, pEquals, pColon, pOf, pTo, pDot, pOpen, pOther };

enum TFlag : uint8_t { fInterfacePart = 1 };

// A frame is a block kind with what is known of it so far. A routine is a head until
// its body starts; a type is a head until its first member shows it is not a forward
// declaration ("TFoo = class;", "EFoo = class(Exception);", "TMeta = class of TFoo").
enum TSub : uint8_t { sBody = 0, sHead = 1, sHeadParens = 2, sAfterParens = 3 };
// The root node carries this frame, so an empty stack can still be asked for its top. KindOf would
// give 15 for it, hence the tests for NoFrame before a kind is used.
constexpr uint8_t NoFrame = 0xFF;
// At this depth Push hands back the node it was given. The code and directive stacks stop at 4000
// each, so their sum, at most 8000, fits the 16-bit minimum tables.
constexpr uint16_t MaxDepth = 4000; // deeper blocks count as the deepest

constexpr uint8_t FrameOf(TFoldKind kind, uint8_t sub = sBody)
{
    // The kind takes the low four bits and must stay below 16; kind 3 with sub 2 gives 3 | 32 =
    // 35.
    return static_cast<uint8_t>(static_cast<uint8_t>(kind) | sub << 4);
}
TFoldKind KindOf(uint8_t frame) { return static_cast<TFoldKind>(frame & 15); }
uint8_t SubOf(uint8_t frame) { return frame >> 4; }

bool IsType(TFoldKind kind)
{
    return kind == TFoldKind::Class || kind == TFoldKind::Record || kind == TFoldKind::Object
        || kind == TFoldKind::Interface;
}

enum TKeyword : uint8_t {
    kNone, kBegin, kEnd, kAsm, kTry, kCase, kRepeat, kUntil, kClass, kRecord, kObject, kInterface,
    kDispInterface, kImplementation, kRoutine, kForward, kExternal, kOf, kTo, kPacked, kSealed, kAbstract,
    kHelper, kInitialization,
};

bool IsIdChar(unsigned char c)
{
    // Bytes from 0x80 up count as letters, so a name with multi-byte UTF-8 characters stays one
    // identifier and no keyword is found in its tail.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}
bool IsIdStart(unsigned char c) { return IsIdChar(c) && !(c >= '0' && c <= '9'); }

// Words with the same effect share a value: "generic" and "bitpacked" come back as kPacked,
// "finalization" as kInitialization, "operator" and "constructor" as kRoutine.
TKeyword KeywordOf(std::string_view word)
{
    // These bounds also keep the copy below inside s; a longer keyword needs both raised.
    if (word.size() < 2 || word.size() > 14)
        return kNone;
    char s[16];
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        s[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    const std::string_view w(s, word.size());
    switch (w.size()) {
    case 2:
        return w == "of" ? kOf : w == "to" ? kTo : kNone;
    case 3:
        return w == "end" ? kEnd : w == "asm" ? kAsm : w == "try" ? kTry : kNone;
    case 4:
        return w == "case" ? kCase : kNone;
    case 5:
        return w == "begin" ? kBegin : w == "until" ? kUntil : w == "class" ? kClass : kNone;
    case 6:
        return w == "repeat" ? kRepeat : w == "record" ? kRecord : w == "object" ? kObject
            : w == "packed" ? kPacked : w == "sealed" ? kSealed : w == "helper" ? kHelper : kNone;
    case 7:
        return w == "forward" ? kForward : w == "generic" ? kPacked : kNone;
    case 8:
        return w == "function" ? kRoutine : w == "operator" ? kRoutine : w == "external" ? kExternal
            : w == "abstract" ? kAbstract : kNone;
    case 9:
        return w == "procedure" ? kRoutine : w == "interface" ? kInterface : w == "bitpacked" ? kPacked : kNone;
    case 10:
        return w == "destructor" ? kRoutine : kNone;
    case 11:
        return w == "constructor" ? kRoutine : kNone;
    case 12:
        return w == "finalization" ? kInitialization : kNone;
    case 13:
        return w == "dispinterface" ? kDispInterface : kNone;
    case 14:
        return w == "implementation" ? kImplementation : w == "initialization" ? kInitialization : kNone;
    default:
        return kNone;
    }
}

// The directive's name, in small letters ("region", "ifdef"); empty when none.
std::string_view DirectiveName(std::string_view body, char (&buf)[16])
{
    // Stops at the first byte that is no letter, so "IFDEF DEBUG" gives "ifdef". A longer name is
    // cut at 16 letters and then equals none that Directive knows. The result points into buf and
    // must not outlive it.
    size_t n = 0;
    while (n < body.size() && n < sizeof buf && ((body[n] >= 'a' && body[n] <= 'z') || (body[n] >= 'A' && body[n] <= 'Z'))) {
        buf[n] = body[n] >= 'A' && body[n] <= 'Z' ? static_cast<char>(body[n] + 32) : body[n];
        ++n;
    }
    return std::string_view(buf, n);
}

} // namespace

// Reads one line from the state it starts in: the state it ends in, the fewest blocks
// open on it and, when asked, its block words.
class TBlockLineReader {
public:
    TBlockLineReader(const TBlockStructure& blocks, const TBlockStructure::TState& start,
        std::vector<TBlockWord>* words)
        : B(blocks), S(start), FWords(words)
    {
        // Starting from the depth at the line's start, a line that closes nothing reports that
        // depth as its minimum.
        FMinCode = CodeDepth();
        FMinAll = FMinCode + DirDepth();
    }

    void Read(std::string_view text);
    TBlockStructure::TLineResult Result() const { return {S, FMinCode, FMinAll}; }

private:
    struct TToken {
        TKeyword Keyword = kNone;
        char Symbol = 0; // for a symbol; 0 for a word or a literal
        bool Word = false;
        int Column = 0;
        int Length = 0;
    };

    int CodeDepth() const { return B.FNodes[S.Code].Depth; }
    int DirDepth() const { return B.FNodes[S.Directives].Depth; }
    uint8_t Top() const { return B.FNodes[S.Code].Frame; }
    uint8_t TopDirective() const { return B.FNodes[S.Directives].Frame; }
    bool TopIs(TFoldKind kind) const { return Top() != NoFrame && KindOf(Top()) == kind; }
    // For a routine the sub values run opposite to TSub: 0 is a head waiting for its body, 1 a
    // routine whose body has begun.
    bool PendingRoutine() const { return Top() == FrameOf(TFoldKind::Routine, 0); }

    // Must follow each step that shortens a stack; Open and Become cannot lower the minimum.
    // FMinCode leaves directives out because PairAt follows code blocks by it, while folding needs
    // both stacks together.
    void Note()
    {
        FMinCode = std::min(FMinCode, CodeDepth());
        FMinAll = std::min(FMinAll, CodeDepth() + DirDepth());
    }
    void Word(int column, int length, TFoldKind kind, TBlockWord::TRole role, int depth)
    {
        if (FWords)
            FWords->push_back(TBlockWord{column, length, kind, role, depth});
    }
    // The depth is taken after the push here and before the pop in Close, so both words of a pair
    // carry the same number. PairAt relies on that.
    void Open(uint8_t frame, const TToken& t)
    {
        S.Code = B.Push(S.Code, frame);
        Word(t.Column, t.Length, KindOf(frame), TBlockWord::Opens, CodeDepth());
    }
    void Close(const TToken& t, TBlockWord::TRole role = TBlockWord::Closes)
    {
        Word(t.Column, t.Length, KindOf(Top()), role, CodeDepth());
        S.Code = B.FNodes[S.Code].Parent;
        Note();
    }
    // The top block learnt more about itself: no block closes or opens.
    void Become(uint8_t frame) { S.Code = B.Push(B.FNodes[S.Code].Parent, frame); }

    // An end: its block closes, and with a body its routine.
    void CloseBlock(const TToken& t)
    {
        // The end of a routine's body can give two words at one column: for "procedure P; begin
        // end" first Begin at depth 2, then Routine at depth 1.
        Close(t);
        if (Top() == FrameOf(TFoldKind::Routine, 1))
            Close(t);
    }
    void Token(const TToken& t);
    bool TypeHead(const TToken& t); // true when the token was the head's own
    void Keyword(const TToken& t);
    void Directive(std::string_view body, int column, int length);

    const TBlockStructure& B;
    TBlockStructure::TState S;
    std::vector<TBlockWord>* FWords;
    int FMinCode;
    int FMinAll;
};

void TBlockLineReader::Read(std::string_view text)
{
    const size_t n = text.size();
    size_t p = 0;
    // Comment is 1 inside "{", 2 inside "(*" and 0 outside. A line without the matching close lies
    // wholly in the comment and leaves the state as it was.
    if (S.Comment != 0) {
        const size_t close = S.Comment == 1 ? text.find('}') : text.find("*)");
        if (close == std::string_view::npos)
            return;
        p = close + (S.Comment == 1 ? 1 : 2);
        S.Comment = 0;
    }
    while (p < n) {
        const auto c = static_cast<unsigned char>(text[p]);
        const char next = p + 1 < n ? text[p + 1] : '\0';
        if (c <= ' ') {
            ++p;
            continue;
        }
        if (c == '/' && next == '/')
            return;
        if (c == '{' || (c == '(' && next == '*')) {
            const bool brace = c == '{';
            const size_t bodyAt = p + (brace ? 1 : 2);
            // The search starts behind the opener, so in "(*)" the star is not used twice and the
            // comment stays open.
            const size_t close = brace ? text.find('}', bodyAt) : text.find("*)", bodyAt);
            const size_t end = close == std::string_view::npos ? n : close + (brace ? 1 : 2);
            // Runs in skipped branches too, or their ENDIF would never be seen. A directive that
            // goes on over several lines is judged by its first line's text; the later lines are
            // only searched for its end.
            if (bodyAt < n && text[bodyAt] == '$')
                Directive(text.substr(bodyAt + 1, (close == std::string_view::npos ? n : close) - bodyAt - 1),
                    static_cast<int>(p) + 1, static_cast<int>(end - p));
            if (close == std::string_view::npos) {
                S.Comment = brace ? 1 : 2;
                return;
            }
            p = end;
            continue;
        }
        TToken t;
        t.Column = static_cast<int>(p) + 1;
        const size_t start = p;
        // A doubled quote belongs to the literal, so 'it''s' is one token. A literal without its
        // closing quote ends with the line and carries nothing over.
        if (c == '\'') {
            for (++p; p < n; ++p) {
                if (text[p] == '\'') {
                    if (p + 1 < n && text[p + 1] == '\'')
                        ++p;
                    else {
                        ++p;
                        break;
                    }
                }
            }
        } else if (IsIdStart(c)) {
            while (p < n && IsIdChar(static_cast<unsigned char>(text[p])))
                ++p;
            t.Word = true;
            t.Keyword = KeywordOf(text.substr(start, p - start));
        } else if (c == '&' && IsIdStart(static_cast<unsigned char>(next))) {
            // An identifier that would be a keyword otherwise ("&end").
            for (++p; p < n && IsIdChar(static_cast<unsigned char>(text[p]));)
                ++p;
            t.Word = true;
        } else if ((c >= '0' && c <= '9') || c == '$' || c == '%' || c == '#' || c == '&') {
            // Letters and "$" go with the number, so "#$0D" is one token and hex digits are not
            // taken for a word. A point is included just before a digit: "1.5" is one token,
            // "1..5" is three.
            for (++p; p < n; ++p) {
                const auto d = static_cast<unsigned char>(text[p]);
                if (IsIdChar(d) || d == '$')
                    continue;
                if (d == '.' && p + 1 < n && text[p + 1] >= '0' && text[p + 1] <= '9')
                    continue;
                break;
            }
        } else {
            t.Symbol = static_cast<char>(c);
            ++p;
            // Two-character operators that are neither "=" nor ":".
            if ((c == ':' && next == '=') || (c == '<' && (next == '=' || next == '>')) || (c == '>' && next == '=')
                || (c == '.' && next == '.')) {
                // Letters start identifiers and so never arrive here as symbols, which leaves 'A'
                // and 'O' free as marks. Without the joining, the "=" of "<=" would count as a
                // type's equals sign, and the second dot of ".." would turn a following keyword
                // into a member name.
                t.Symbol = c == ':' ? 'A' : 'O'; // assignment, other operator
                ++p;
            }
        }
        t.Length = static_cast<int>(p - start);
        // In a branch passed over only directives count.
        if (S.Skipping == 0)
            Token(t);
    }
}

// Settles whether a type head is a real block. "TFoo = class(TBar) X: Integer" goes from sHead to
// sHeadParens at "(", to sAfterParens at ")" and to sBody at X; a ";" right after the ")"
// withdraws the block instead. On false the token is still unread, and Token goes on to treat it
// as the body's first.
bool TBlockLineReader::TypeHead(const TToken& t)
{
    const uint8_t top = Top();
    const TFoldKind kind = KindOf(top);
    switch (SubOf(top)) {
    case sHead:
        if (kind == TFoldKind::Record) {
            // "<T: record>" is a constraint, no type.
            if (t.Symbol == '>' || t.Symbol == ',' || t.Symbol == ';') {
                Close(t, TBlockWord::Withdrawn);
                return true;
            }
            break;
        }
        if (t.Symbol == ';' || t.Keyword == kOf) {
            Close(t, TBlockWord::Withdrawn);
            return true;
        }
        if (t.Symbol == '(') {
            Become(FrameOf(kind, sHeadParens));
            return true;
        }
        // These words may stand before the parent list, so they decide nothing: "class
        // sealed(TBase)" must still reach its "(".
        if (t.Keyword == kSealed || t.Keyword == kAbstract || t.Keyword == kHelper || t.Keyword == kExternal)
            return true;
        break;
    case sHeadParens:
        // Whatever stands in the parentheses is swallowed here, so the names and commas of a
        // parent list start no body.
        if (t.Symbol == ')')
            Become(FrameOf(kind, sAfterParens));
        return true;
    case sAfterParens:
        if (t.Symbol == ';') {
            Close(t, TBlockWord::Withdrawn);
            return true;
        }
        break;
    default:
        return false;
    }
    Become(FrameOf(kind, sBody));
    return false;
}

void TBlockLineReader::Token(const TToken& t)
{
    const uint8_t top = Top();
    if (top != NoFrame && IsType(KindOf(top)) && SubOf(top) != sBody && TypeHead(t)) {
        // The normal path that records Previous is left out for a token the head took, so it is
        // recorded here.
        S.Previous = t.Symbol == ';' ? pSemicolon : t.Symbol == '(' ? pOpen : pOther;
        return;
    }
    if (top == FrameOf(TFoldKind::Asm)) {
        // Assembler has no blocks; only its end counts.
        if (t.Keyword == kEnd && S.Previous != pDot)
            CloseBlock(t);
        return;
    }
    if (t.Word) {
        // After a dot a keyword is a member's name: "Foo.End" closes nothing.
        if (t.Keyword != kNone && S.Previous != pDot) {
            Keyword(t);
            return;
        }
        S.Previous = pOther;
        return;
    }
    switch (t.Symbol) {
    case ';': S.Previous = pSemicolon; break;
    case '=': S.Previous = pEquals; break;
    case ':': S.Previous = pColon; break;
    // After these a value is expected, so a routine keyword that follows, such as an anonymous
    // method's, opens no routine frame.
    case 'A':
    case '(':
    case ',':
    case '[': S.Previous = pOpen; break;
    case '.': S.Previous = pDot; break;
    default: S.Previous = pOther; break;
    }
}

void TBlockLineReader::Keyword(const TToken& t)
{
    // The cases below judge by the token before this one. Words that must not come between, such
    // as "packed", put the old value back.
    const uint8_t previous = S.Previous;
    S.Previous = pOther;
    switch (t.Keyword) {
    case kBegin:
    case kAsm:
        // The head turns into a body at its own depth and the block goes on top, so "procedure P;
        // begin" ends at depth 2. CloseBlock looks for this body frame to close the routine along
        // with the block.
        if (PendingRoutine())
            Become(FrameOf(TFoldKind::Routine, 1));
        Open(FrameOf(t.Keyword == kBegin ? TFoldKind::Begin : TFoldKind::Asm), t);
        break;
    case kEnd: {
        // A routine head still waiting for its body has none.
        while (PendingRoutine())
            Close(t, TBlockWord::Withdrawn);
        const uint8_t top = Top();
        // An end with no block to match is ignored: a repeat waits for its "until", and the unit's
        // final "end." usually finds the stack empty.
        if (top == NoFrame || KindOf(top) == TFoldKind::Repeat || KindOf(top) == TFoldKind::Routine)
            break;
        CloseBlock(t);
        break;
    }
    case kTry:
        Open(FrameOf(TFoldKind::Try), t);
        break;
    case kRepeat:
        Open(FrameOf(TFoldKind::Repeat), t);
        break;
    case kUntil:
        if (TopIs(TFoldKind::Repeat))
            Close(t);
        break;
    case kCase:
        // A record's variant part ends with the record.
        if (!TopIs(TFoldKind::Record))
            Open(FrameOf(TFoldKind::Case), t);
        break;
    case kRecord:
        Open(FrameOf(TFoldKind::Record, sHead), t);
        break;
    case kClass:
        if (previous == pEquals)
            Open(FrameOf(TFoldKind::Class, sHead), t);
        else
            S.Previous = previous; // "class procedure": the routine's modifier
        break;
    case kObject:
        if (previous == pEquals)
            Open(FrameOf(TFoldKind::Object, sHead), t);
        break;
    case kInterface:
    case kDispInterface:
        if (previous == pEquals) {
            Open(FrameOf(TFoldKind::Interface, sHead), t);
        } else if (t.Keyword == kInterface && Top() == NoFrame) {
            // With nothing open this is the unit's section, not a type. Until "implementation"
            // clears the flag, routine headings open no frame, as they have no bodies there.
            S.Flags |= fInterfacePart;
            S.Previous = pStart;
        }
        break;
    case kImplementation:
        // Whatever a broken interface part left open ends here.
        S.Code = 0;
        Note();
        S.Flags &= static_cast<uint8_t>(~fInterfacePart);
        S.Previous = pStart;
        break;
    case kRoutine:
        // A routine has a body outside the interface part, at unit level or among a
        // routine's declarations, where it is no procedural type ("= procedure",
        // ": function", "reference to procedure", "procedure of object").
        if (!(S.Flags & fInterfacePart) && (Top() == NoFrame || PendingRoutine()) && previous != pEquals
            && previous != pColon && previous != pOf && previous != pTo && previous != pOpen)
            Open(FrameOf(TFoldKind::Routine, 0), t);
        break;
    case kForward:
    case kExternal:
        if (PendingRoutine())
            Close(t, TBlockWord::Withdrawn);
        break;
    case kOf:
        S.Previous = pOf;
        break;
    case kTo:
        S.Previous = pTo;
        break;
    case kPacked:
        S.Previous = previous; // "= packed record", "generic procedure"
        break;
    case kInitialization:
        while (PendingRoutine())
            Close(t, TBlockWord::Withdrawn);
        break;
    default:
        break;
    }
}

// Directives have a stack apart from the code's, so a block may open inside a conditional and
// close outside it. A closing directive whose kind is not on top of that stack changes nothing.
void TBlockLineReader::Directive(std::string_view body, int column, int length)
{
    char buf[16];
    const std::string_view name = DirectiveName(body, buf);
    const auto pushDirective = [&](TFoldKind kind) {
        S.Directives = B.Push(S.Directives, FrameOf(kind));
        Word(column, length, kind, TBlockWord::Opens, DirDepth());
    };
    const auto popDirective = [&](TFoldKind kind) {
        if (TopDirective() == NoFrame || KindOf(TopDirective()) != kind)
            return false;
        Word(column, length, kind, TBlockWord::Closes, DirDepth());
        S.Directives = B.FNodes[S.Directives].Parent;
        Note();
        return true;
    };
    if (name == "region") {
        pushDirective(TFoldKind::Region);
    } else if (name == "endregion") {
        popDirective(TFoldKind::Region);
    } else if (name == "if" || name == "ifdef" || name == "ifndef" || name == "ifopt") {
        pushDirective(TFoldKind::Conditional);
    } else if (name == "else" || name == "elseif") {
        if (popDirective(TFoldKind::Conditional)) {
            // Closing and reopening gives each branch its own fold: the directive depth goes 1, 0,
            // 1, and the 0 is kept in FMinAll. The first branch is the one read, even when it
            // holds no code. Skipping keeps the conditional's depth, capped to fit eight bits.
            pushDirective(TFoldKind::Conditional);
            if (S.Skipping == 0)
                S.Skipping = static_cast<uint8_t>(std::min(DirDepth(), 255));
        }
    } else if (name == "endif" || name == "ifend") {
        // With Skipping at 1, a nested conditional's ENDIF returns to depth 1, and 1 > 1 fails, so
        // skipping goes on; the outer ENDIF returns to 0 and ends it.
        if (popDirective(TFoldKind::Conditional) && S.Skipping > DirDepth())
            S.Skipping = 0;
    }
}

// The structure

TBlockStructure::TBlockStructure()
{
    // The root is its own parent at depth 0. It has to stay at index 0, which stands for an empty
    // stack.
    FNodes.push_back(TNode{0, 0, NoFrame});
    ResetTo(0);
}

// Equal stacks get the same node number, so two states can be compared without walking their
// stacks; Update's test for convergence rests on this. Though const, a call may grow FNodes, so
// hold node numbers across it, not references.
uint32_t TBlockStructure::Push(uint32_t node, uint8_t frame) const
{
    if (FNodes[node].Depth >= MaxDepth)
        return node;
    // The frame fills the low eight bits, the node those above: node 5 with frame 0x12 gives
    // 0x512.
    const uint64_t key = static_cast<uint64_t>(node) << 8 | frame;
    const auto [it, made] = FInterned.try_emplace(key, static_cast<uint32_t>(FNodes.size()));
    if (made)
        FNodes.push_back(TNode{node, static_cast<uint16_t>(FNodes[node].Depth + 1), frame});
    return it->second;
}

TBlockStructure::TLineResult TBlockStructure::ReadLine(const TState& start, std::string_view text,
    std::vector<TBlockWord>* words) const
{
    TBlockLineReader reader(*this, start, words);
    reader.Read(text);
    return reader.Result();
}

void TBlockStructure::ResetTo(int lineCount)
{
    // A fresh read starts with fresh stacks: the nodes of old versions go.
    FNodes.resize(1);
    FInterned.clear();
    // Entry i is the state before line i and entry i + 1 the state after it, hence one more than
    // there are lines.
    FStart.assign(static_cast<size_t>(lineCount) + 1, TState());
    FMinCode.assign(static_cast<size_t>(lineCount), 0);
    FMinAll.assign(static_cast<size_t>(lineCount), 0);
    FDirtyFirst = FDirtyLast = 0;
}

void TBlockStructure::Reset(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(from, i - from));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        from = i + 1;
    }
    // The rest after the last line end is a line too, so an empty text has one line and "a\r\n"
    // has two.
    lines.push_back(text.substr(from));
    Reset(static_cast<int>(lines.size()), [&lines](int line) { return lines[static_cast<size_t>(line)]; });
}

void TBlockStructure::Reset(int lineCount, const TLineReader& lines)
{
    ResetTo(lineCount);
    TState state;
    for (int i = 0; i < lineCount; ++i) {
        const TLineResult r = ReadLine(state, lines(i), nullptr);
        FMinCode[static_cast<size_t>(i)] = static_cast<uint16_t>(r.MinCode);
        FMinAll[static_cast<size_t>(i)] = static_cast<uint16_t>(r.MinAll);
        state = r.End;
        FStart[static_cast<size_t>(i) + 1] = state;
    }
}

// Takes note that the removed lines from line on gave way to the added ones. No text is read here,
// so the new lines' entries stay provisional until Update.
void TBlockStructure::Replaced(int line, int removed, int added)
{
    const int count = LineCount();
    line = std::clamp(line, 0, std::max(count - 1, 0));
    // The edited line itself counts in both numbers, so a change within one line is removed 1,
    // added 1.
    removed = std::clamp(removed, 1, std::max(count - line, 1));
    added = std::max(added, 1);
    const int delta = added - removed;
    const auto at = static_cast<std::ptrdiff_t>(line) + 1;
    if (count == 0) {
        FStart.assign(static_cast<size_t>(added) + 1, TState());
        FMinCode.assign(static_cast<size_t>(added), 0);
        FMinAll.assign(static_cast<size_t>(added), 0);
    } else if (delta > 0) {
        // The starts of the interior lines are unknown; the start of the line after the
        // edit keeps its old state, to see whether the new one converges to it.
        FStart.insert(FStart.begin() + at, static_cast<size_t>(delta), FStart[static_cast<size_t>(line)]);
        FMinCode.insert(FMinCode.begin() + at, static_cast<size_t>(delta), 0);
        FMinAll.insert(FMinAll.begin() + at, static_cast<size_t>(delta), 0);
    } else if (delta < 0) {
        FStart.erase(FStart.begin() + at, FStart.begin() + at - delta);
        FMinCode.erase(FMinCode.begin() + at, FMinCode.begin() + at - delta);
        FMinAll.erase(FMinAll.begin() + at, FMinAll.begin() + at - delta);
    }
    const auto shift = [&](int x) { return x <= line ? x : x >= line + removed ? x + delta : line + added; };
    if (Pending()) {
        FDirtyFirst = std::min(shift(FDirtyFirst), line);
        FDirtyLast = std::max(shift(FDirtyLast), line + added);
    } else {
        FDirtyFirst = line;
        FDirtyLast = line + added;
    }
    FDirtyLast = std::min(FDirtyLast, LineCount());
}

// Returns the lines re-read as a half-open range, {0, 0} when nothing was pending.
std::pair<int, int> TBlockStructure::Update(const TLineReader& lines)
{
    if (!Pending())
        return {0, 0};
    const int first = FDirtyFirst;
    int i = first;
    TState state = FStart[static_cast<size_t>(i)];
    const int count = LineCount();
    while (i < count) {
        const TLineResult r = ReadLine(state, lines(i), nullptr);
        FMinCode[static_cast<size_t>(i)] = static_cast<uint16_t>(r.MinCode);
        FMinAll[static_cast<size_t>(i)] = static_cast<uint16_t>(r.MinAll);
        // Must be tested before the old state is overwritten. Short of FDirtyLast a match proves
        // nothing, as edited lines still lie ahead; from there on, an equal state means the
        // remaining entries hold.
        const bool converged = i + 1 >= FDirtyLast && FStart[static_cast<size_t>(i) + 1] == r.End;
        FStart[static_cast<size_t>(i) + 1] = r.End;
        state = r.End;
        ++i;
        if (converged)
            break;
    }
    FDirtyFirst = FDirtyLast = 0;
    return {first, i};
}

// line may equal LineCount(), for the state after the last line; the range is the caller's to
// check.
int TBlockStructure::StartAll(int line) const
{
    const TState& s = FStart[static_cast<size_t>(line)];
    return FNodes[s.Code].Depth + FNodes[s.Directives].Depth;
}

int TBlockStructure::Level(int line) const
{
    if (line < 0 || line >= LineCount())
        return 0;
    const int start = StartAll(line);
    const int least = FMinAll[static_cast<size_t>(line)];
    const int end = StartAll(line + 1);
    // "end else begin" with start 2, least 1 and end 2 gets level 1, so it ends the fold above and
    // heads a new one. A plain "end;" with start 2, least 1 and end 1 keeps level 2 and stays
    // inside the fold it closes.
    return least < start && end > least ? least : start;
}

bool TBlockStructure::Header(int line) const
{
    if (line < 0 || line >= LineCount())
        return false;
    return StartAll(line + 1) > Level(line);
}

std::vector<TFoldRange> TBlockStructure::FoldRanges() const
{
    std::vector<TFoldRange> ranges;
    std::vector<std::pair<int, int>> open; // header line, its level
    const int count = LineCount();
    for (int i = 0; i < count; ++i) {
        const int level = Level(i);
        // A line no deeper than the header ends the fold on the line before. "procedure P;",
        // "begin", "end;" and a blank line have levels 0, 1, 2, 0, which gives the folds 1 to 2
        // and 0 to 2, counted from 0.
        while (!open.empty() && level <= open.back().second) {
            ranges.push_back({open.back().first, i - 1});
            open.pop_back();
        }
        if (Header(i))
            open.emplace_back(i, level);
    }
    while (!open.empty()) {
        ranges.push_back({open.back().first, count - 1});
        open.pop_back();
    }
    // A head the next line already leaves (blocks that overlap a conditional's branch
    // without nesting in it) hides nothing.
    std::erase_if(ranges, [](const TFoldRange& r) { return r.Last <= r.First; });
    // Ranges were collected as they closed, inner ones first; callers get them by header line.
    std::sort(ranges.begin(), ranges.end(), [](const TFoldRange& a, const TFoldRange& b) {
        return a.First != b.First ? a.First < b.First : a.Last > b.Last;
    });
    return ranges;
}

std::vector<TBlockWord> TBlockStructure::Words(int line, const TLineReader& lines) const
{
    std::vector<TBlockWord> words;
    // Words are not stored: the line is read again from its start state, so lines must supply the
    // same text the tables were built from.
    if (line >= 0 && line < LineCount())
        ReadLine(FStart[static_cast<size_t>(line)], lines(line), &words);
    return words;
}

std::optional<TBlockPair> TBlockStructure::PairAt(int line, int column, const TLineReader& lines) const
{
    const std::vector<TBlockWord> words = Words(line, lines);
    // The column just behind a word still counts as on it. Where one end closes both a block and
    // its routine, the first match is the block.
    auto word = std::find_if(words.begin(), words.end(), [column](const TBlockWord& w) {
        return column >= w.Column && column <= w.Column + w.Length;
    });
    if (word == words.end() || word->Kind == TFoldKind::Region || word->Kind == TFoldKind::Conditional
        || word->Role == TBlockWord::Withdrawn)
        return std::nullopt;
    const int depth = word->Depth;
    // Code and directive depths are counted separately, so without the kind test a region at the
    // same number would match.
    const auto codeWord = [depth](const TBlockWord& w) {
        return w.Depth == depth && w.Kind != TFoldKind::Region && w.Kind != TFoldKind::Conditional;
    };
    TBlockPair pair;
    if (word->Role == TBlockWord::Opens) {
        pair.OpenLine = line, pair.OpenColumn = word->Column, pair.OpenLength = word->Length;
        // Blocks nested inside have greater depths, so the next code word at this depth is the one
        // that ends the block.
        auto close = std::find_if(word + 1, words.end(), codeWord);
        std::vector<TBlockWord> later;
        int at = line;
        if (close == words.end()) {
            // The first line after that the block does not last through.
            at = line + 1;
            // A minimum below depth means the block ended on that line: for a begin at depth 2 and
            // following minima 2, 2, 1, it is the third.
            while (at < LineCount() && FMinCode[static_cast<size_t>(at)] >= depth)
                ++at;
            if (at >= LineCount())
                return std::nullopt;
            later = Words(at, lines);
            close = std::find_if(later.begin(), later.end(), codeWord);
            if (close == later.end())
                return std::nullopt;
        }
        if (close->Role != TBlockWord::Closes)
            return std::nullopt;
        pair.CloseLine = at, pair.CloseColumn = close->Column, pair.CloseLength = close->Length;
        return pair;
    }
    pair.CloseLine = line, pair.CloseColumn = word->Column, pair.CloseLength = word->Length;
    const auto opensHere = [&](const TBlockWord& w) { return codeWord(w) && w.Role == TBlockWord::Opens; };
    // The reversed iterator starts with the word left of this one, so the nearest opener is found
    // first.
    auto open = std::find_if(std::make_reverse_iterator(word), words.rend(), opensHere);
    if (open != words.rend()) {
        pair.OpenLine = line, pair.OpenColumn = open->Column, pair.OpenLength = open->Length;
        return pair;
    }
    // The last line before that the block was not open all through: where it opened.
    int at = line - 1;
    // The opening line's minimum is below depth, since the block was not yet open at some point on
    // it. Of several openers at this depth there, the last is the one that stayed open.
    while (at >= 0 && FMinCode[static_cast<size_t>(at)] >= depth)
        --at;
    if (at < 0)
        return std::nullopt;
    const std::vector<TBlockWord> earlier = Words(at, lines);
    auto opener = std::find_if(earlier.rbegin(), earlier.rend(), opensHere);
    if (opener == earlier.rend())
        return std::nullopt;
    pair.OpenLine = at, pair.OpenColumn = opener->Column, pair.OpenLength = opener->Length;
    return pair;
}

} // namespace tagindex
