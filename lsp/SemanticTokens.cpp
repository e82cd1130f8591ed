/*
 * Builds the highlighting tokens of a Pascal text and writes them in the protocol's relative
 * number format. TTokenMaker runs the lexer once, lets a small state machine follow routine heads
 * and their directives, and matches words against the sorted list of declared names. The result is
 * cached with the snapshot, in byte columns, so it does not depend on the session's encoding.
 * SemanticTokensJson then picks the lines asked for, merges the layers' tokens in, and converts
 * columns and lengths while it writes. Both the merge and the relative numbers rely on tokens
 * being in text order.
 */
#include "lsp/SemanticTokens.h"

#include "index/scan/Lexer.h"
#include "lsp/Declared.h"
#include "lsp/JsonText.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace lsp {

using tagindex::IsSymbol;
using tagindex::IsWord;
using tagindex::TDeclaration;
using tagindex::TDeclKind;
using tagindex::TToken;

namespace {

// A word in small letters, if it is short enough to be a keyword at all.
std::string_view Lowered(std::string_view word, std::array<char, 16>& buf)
{
    // An empty result makes TWordTable::Of answer 0, so a long name is simply no keyword.
    // Otherwise the view returned points into buf and is good only as long as buf is.
    if (word.size() > buf.size())
        return {};
    for (size_t i = 0; i < word.size(); ++i)
        buf[i] = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
    return std::string_view(buf.data(), word.size());
}

// What a word in small letters is to the highlighter, as bits.
enum : uint8_t {
    wReserved = 1,  // never a name, wherever it stands
    wRoutine = 2,   // starts a routine's head
    wDirective = 4, // qualifies a routine after its head ("virtual; abstract;")
    wSection = 8,   // a visibility section's word
};

// The words, found by their length and first letter: most names miss at once.
class TWordTable {
public:
    // A word listed more than once collects its bits in one entry: "procedure" ends up as
    // wReserved and wRoutine (3), "inline" as wReserved and wDirective (5). A word added here must
    // start with a small letter and be shorter than MaxLength, since both its length and its first
    // letter index the array unchecked.
    TWordTable()
    {
        const auto add = [this](std::initializer_list<std::string_view> words, uint8_t bits) {
            for (const std::string_view w : words) {
                auto& bucket = FWords[w.size()][static_cast<size_t>(w[0] - 'a')];
                const auto it = std::find_if(bucket.begin(), bucket.end(), [w](const auto& e) { return e.first == w; });
                if (it != bucket.end())
                    it->second |= bits;
                else
                    bucket.emplace_back(w, bits);
            }
        };
        add({"and", "array", "as", "asm", "begin", "case", "class", "const", "constructor", "destructor",
             "dispinterface", "div", "do", "downto", "else", "end", "except", "exports", "file", "finalization",
             "finally", "for", "function", "goto", "if", "implementation", "in", "inherited", "initialization",
             "inline", "interface", "is", "label", "library", "mod", "nil", "not", "object", "of", "operator", "or",
             "packed", "procedure", "program", "property", "raise", "record", "repeat", "resourcestring", "set", "shl",
             "shr", "string", "then", "threadvar", "to", "try", "type", "unit", "until", "uses", "var", "while",
             "with", "xor"},
            wReserved);
        add({"procedure", "function", "constructor", "destructor", "operator"}, wRoutine);
        add({"abstract", "assembler", "cdecl", "deprecated", "dynamic", "experimental", "export", "external", "final",
             "forward", "inline", "message", "name", "nostackframe", "overload", "override", "pascal", "platform",
             "register", "reintroduce", "safecall", "static", "stdcall", "varargs", "virtual"},
            wDirective);
        add({"private", "protected", "public", "published", "strict", "automated"}, wSection);
    }

    uint8_t Of(std::string_view lower) const
    {
        // These tests keep both array indexes in range; a name starting with "_" or a non-ASCII
        // byte leaves here.
        if (lower.empty() || lower.size() >= MaxLength || lower[0] < 'a' || lower[0] > 'z')
            return 0;
        for (const auto& [word, bits] : FWords[lower.size()][static_cast<size_t>(lower[0] - 'a')])
            if (word == lower)
                return bits;
        return 0;
    }

private:
    static constexpr size_t MaxLength = 16;
    std::vector<std::pair<std::string_view, uint8_t>> FWords[MaxLength][26];
};

const TWordTable Words;

bool IsOperator(std::string_view symbol)
{
    if (symbol.size() == 1)
        return std::string_view("+-*/=<>@^").find(symbol[0]) != std::string_view::npos;
    return symbol == ":=" || symbol == "..";
}

bool IsType(TDeclKind kind) { return kind == TDeclKind::Class || kind == TDeclKind::Forward || kind == TDeclKind::Helper || kind == TDeclKind::Record || kind == TDeclKind::Object || kind == TDeclKind::Interface; }

// How a declaration's name shows.
TSemanticType TypeOf(const TDeclaration& d)
{
    switch (d.Kind) {
    case TDeclKind::Unit: return ttNamespace;
    case TDeclKind::Class:
    case TDeclKind::Forward:
    case TDeclKind::Helper: return ttClass;
    case TDeclKind::Record:
    case TDeclKind::Object: return ttStruct;
    case TDeclKind::Interface: return ttInterface;
    case TDeclKind::Enum: return ttEnum;
    case TDeclKind::EnumValue: return ttEnumMember;
    case TDeclKind::Type:
    case TDeclKind::ProcType:
    case TDeclKind::SetType:
    case TDeclKind::ArrayType: return ttType;
    case TDeclKind::Procedure:
    case TDeclKind::Function:
    case TDeclKind::Operator:
        // A routine with a parent is a method when that parent is a type. A body with a parent
        // counts as one too, whatever ParentKind says.
        return !d.Parent.empty() && (IsType(d.ParentKind) || d.IsBody) ? ttMethod : ttFunction;
    case TDeclKind::Constructor:
    case TDeclKind::Destructor: return ttMethod;
    case TDeclKind::Property:
    case TDeclKind::Field: return ttProperty;
    case TDeclKind::Constant:
    case TDeclKind::ResourceString:
    case TDeclKind::Variable: return ttVariable;
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a newly added kind.
    return ttVariable;
}

struct TDeclared {
    int Line;   // 1-based, as the scanner gives them
    int Column;
    TSemanticType Type;
    uint32_t Modifiers;
};

// One pass of the lexer over every branch: its tokens and the comments it passes, with
// the scanner's declarations and a routine head's parameters laid on the names.
class TTokenMaker final : public tagindex::TLexerListener {
public:
    // Registers as listener before the first token is read, so that comments at the top of the
    // text are reported too. The declarations are reduced to place, type and modifiers and sorted
    // by place, which DeclaredAt needs. The document is held by reference and must outlive this
    // object.
    TTokenMaker(const TDocument& document, std::string_view text, const std::vector<TDeclaration>& declarations)
        : FDocument(document), FLexer(text)
    {
        FLexer.Listen(this, true);
        FDeclared.reserve(declarations.size());
        for (const TDeclaration& d : declarations) {
            uint32_t modifiers = tmDeclaration;
            if (d.Kind == TDeclKind::Constant || d.Kind == TDeclKind::ResourceString)
                modifiers |= tmReadonly;
            if (d.IsClassMember)
                modifiers |= tmStatic;
            FDeclared.push_back({d.Line, d.Column, TypeOf(d), modifiers});
        }
        std::sort(FDeclared.begin(), FDeclared.end(),
                  [](const TDeclared& a, const TDeclared& b) { return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column; });
    }

    std::vector<TSemanticToken> Run();

    void Comment(bool directive, std::string_view text, int line, int column, int, int) override
    {
        // One token a line: clients need not take tokens over line ends.
        const TSemanticType type = directive ? ttMacro : ttComment;
        for (size_t from = 0; from < text.size(); ++line, column = 1) {
            const size_t lf = std::min(text.find('\n', from), text.size());
            Add(line, column, lf - from, type, 0);
            from = lf + 1;
        }
    }

private:
    // Turns the lexer's 1-based places into the 0-based ones of TSemanticToken. A token of length
    // 0 is left out.
    void Add(int line, int column, size_t length, TSemanticType type, uint32_t modifiers)
    {
        if (length > 0)
            FTokens.push_back({line - 1, static_cast<uint32_t>(column - 1), static_cast<uint32_t>(length), type, modifiers});
    }
    // The declaration whose name starts at (line, column), if any; the names come in
    // text order, so the search only goes on.
    const TDeclared* DeclaredAt(int line, int column)
    {
        // FNext passes the declarations that lie before the place asked for, so the lookups of a
        // whole run together walk the list once. This depends on the sorting done in the
        // constructor.
        while (FNext < FDeclared.size()
               && (FDeclared[FNext].Line < line || (FDeclared[FNext].Line == line && FDeclared[FNext].Column < column)))
            ++FNext;
        return FNext < FDeclared.size() && FDeclared[FNext].Line == line && FDeclared[FNext].Column == column
            ? &FDeclared[FNext]
            : nullptr;
    }
    void Word(const TToken& t);
    void Symbol(const TToken& t);

    const TDocument& FDocument;
    tagindex::TLexer FLexer;
    std::vector<TDeclared> FDeclared;
    size_t FNext = 0;
    std::vector<TSemanticToken> FTokens;

    // A routine's head: its parameter list (Depth 1) names parameters before each ":";
    // after the head's ";" its directives follow.
    enum { sCode, sHead, sDirectives } FState = sCode;
    int FDepth = 0;
    bool FNames = false; // the next names in the parameter list are parameters
};

// Classifies one word and moves the head state on. The state changes first, so the word that opens
// a head or ends the directives is already judged in the new state. In the choice below, the order
// is the precedence: a declared name wins over a keyword, and a keyword over a directive or a
// parameter.
void TTokenMaker::Word(const TToken& t)
{
    // An escaped name ("&End") shows with its "&".
    const int column = t.Column;
    const size_t length = t.Text.size() + (t.Escaped ? 1 : 0);
    const TDeclared* declared = DeclaredAt(t.Line, column + (t.Escaped ? 1 : 0));
    if (!declared && t.Escaped)
        declared = DeclaredAt(t.Line, column);
    std::array<char, 16> buf;
    // An escaped word gets no bits, so "&begin" is not taken for a keyword and does not start a
    // head.
    const uint8_t word = t.Escaped ? 0 : Words.Of(Lowered(t.Text, buf));
    if (word & wRoutine) {
        FState = sHead;
        FDepth = 0;
        FNames = false;
    } else if (FState == sDirectives && !(word & wDirective)) {
        FState = sCode; // a string or a number in between keeps them: external 'lib' name 'entry'
    }
    if (declared) {
        Add(t.Line, column, length, declared->Type, declared->Modifiers);
    } else if (word & wReserved) {
        // "inline" after a head lands here and shows as a keyword, because it is reserved as well;
        // its directive bit still keeps the sDirectives state going.
        Add(t.Line, column, length, ttKeyword, 0);
    } else if (FState == sDirectives) {
        // Only words with the directive bit get this far in this state; others have set it back to
        // sCode above. That is why "virtual" is a modifier after a head and an ordinary name
        // elsewhere.
        Add(t.Line, column, length, ttModifier, 0);
    } else if (FState == sHead && FDepth == 1 && FNames) {
        Add(t.Line, column, length, ttParameter, tmDeclaration);
    } else if (word & wSection) {
        // A visibility section's word starts its line; elsewhere it may be a name.
        const std::string_view line = FDocument.Line(t.Line - 1);
        // first is 0-based and column 1-based: "  private" has first 2 and column 3, which match.
        const size_t first = line.find_first_not_of(" \t");
        if (first == static_cast<size_t>(column - 1))
            Add(t.Line, column, length, ttModifier, 0);
    }
}

// Follows the parentheses and separators of a routine's head. In "procedure P(A, B: Integer; C:
// Byte);" the "(" turns FNames on for A and B, ":" turns it off for Integer, the inner ";" turns
// it on again for C, and the last ";", at depth 0, starts the directives.
void TTokenMaker::Symbol(const TToken& t)
{
    if (FState == sHead) {
        if (IsSymbol(t, "(")) {
            // Only the outermost parenthesis opens a list of names; a nested one, as in a default
            // value, turns them off.
            FNames = ++FDepth == 1;
        } else if (IsSymbol(t, ")")) {
            --FDepth;
            FNames = false;
        } else if (IsSymbol(t, ";")) {
            if (FDepth <= 0)
                FState = sDirectives;
            FNames = FDepth == 1;
        } else if (FDepth == 1 && (IsSymbol(t, ":") || IsSymbol(t, "="))) {
            FNames = false;
        }
    } else if (FState == sDirectives && !IsSymbol(t, ";")) {
        // Any symbol but ";" shows that the directives are over and other code has begun.
        FState = sCode;
    }
    // "(." and ".)" stand for brackets: two bytes, no operator.
    if (IsOperator(t.Text))
        Add(t.Line, t.Column, t.Text.size(), ttOperator, 0);
}

// Comments arrive through the listener while Next looks for the following token, so they are
// appended ahead of it and FTokens comes out in text order. It can run only once for an object:
// the tokens are moved out at the end.
std::vector<TSemanticToken> TTokenMaker::Run()
{
    for (TToken t = FLexer.Next(); t.Type != tagindex::TTokenType::End; t = FLexer.Next()) {
        switch (t.Type) {
        case tagindex::TTokenType::Ident: Word(t); break;
        case tagindex::TTokenType::Number: Add(t.Line, t.Column, t.Text.size(), ttNumber, 0); break;
        case tagindex::TTokenType::String: Add(t.Line, t.Column, t.Text.size(), ttString, 0); break;
        case tagindex::TTokenType::Symbol: Symbol(t); break;
        case tagindex::TTokenType::End: break;
        }
    }
    return std::move(FTokens);
}

bool Before(const TSemanticToken& a, const TSemanticToken& b)
{
    return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
}

// Spans are half open, so neighbours that merely touch do not overlap: columns 0 to 3 and a token
// starting at 3 are apart.
bool Overlap(const TSemanticToken& a, const TSemanticToken& b)
{
    return a.Line == b.Line && a.Column < b.Column + b.Length && b.Column < a.Column + a.Length;
}

} // namespace

// The position of a name here is the number sent for the type, so the order must stay that of
// TSemanticType: "keyword" is at index 12, the value of ttKeyword.
const std::vector<std::string>& TokenTypeNames()
{
    static const std::vector<std::string> names = {
        "namespace", "type",     "class",      "enum",     "interface", "struct",   "parameter",
        "variable",  "property", "enumMember", "function", "method",    "keyword",  "modifier",
        "comment",   "string",   "number",     "operator", "macro"};
    return names;
}

// Name n belongs to bit n of TSemanticModifier: "static" is at index 2 and tmStatic is 4. A
// declared constant carries 1 + 2 = 3.
const std::vector<std::string>& TokenModifierNames()
{
    static const std::vector<std::string> names = {"declaration", "readonly", "static"};
    return names;
}

std::shared_ptr<const TSemanticTokenList> SemanticTokensOf(const TSnapshot& snapshot)
{
    // The text and the declarations need to live only while Run works, because the finished tokens
    // are plain numbers that refer to neither.
    return snapshot.Cache().Get<TSemanticTokenList>([&snapshot] {
        const TDocument& document = snapshot.Document();
        const std::string text = LexerText(document);
        return std::make_shared<const TSemanticTokenList>(
            TSemanticTokenList {TTokenMaker(document, text, DeclaredOf(snapshot)->List).Run()});
    });
}

// Merges two ordered sequences, the lexer's tokens and those of the layers, into one list of five
// numbers a token: line delta, column delta, length, type and modifiers. Where the two overlap,
// the layer's token is kept. Cancelling is checked between the costly stages and during the merge.
std::string SemanticTokensJson(const TSnapshot& snapshot, TEncoding encoding, int firstLine, int lastLine,
                               const std::vector<TTokenLayer>& layers, const TCancel& cancel)
{
    const TDocument& document = snapshot.Document();
    const auto list = SemanticTokensOf(snapshot);
    cancel.Check();
    const auto& tokens = list->Tokens;
    const auto lineStart = [&tokens](int line) {
        // A binary search by line, valid because the list is in text order.
        return std::partition_point(tokens.begin(), tokens.end(), [line](const TSemanticToken& t) { return t.Line < line; });
    };
    const auto begin = lineStart(firstLine);
    // The search wants the first line after the range; the largest int is passed as it is, since
    // adding 1 would overflow.
    const auto end = lineStart(lastLine == std::numeric_limits<int>::max() ? lastLine : lastLine + 1);
    std::vector<TSemanticToken> over;
    for (const TTokenLayer& layer : layers)
        for (const TSemanticToken& t : layer(snapshot, cancel))
            if (t.Line >= firstLine && t.Line <= lastLine)
                over.push_back(t);
    // Each layer is in order by itself, but several appended one after another are not, and the
    // merge below needs a single order.
    std::sort(over.begin(), over.end(), Before);

    TJsonText out;
    out.Text().reserve(static_cast<size_t>(end - begin) * 16 + 16);
    out.Raw("{").Key("data").Raw("[");
    bool first = true;
    int lastTokenLine = 0;
    uint32_t lastUnits = 0;
    // Where the column count stands on the current line: bytes and units so far.
    int countedLine = -1;
    size_t countedBytes = 0, countedUnits = 0;
    std::string_view lineText;
    const auto write = [&](const TSemanticToken& t) {
        if (t.Line != countedLine) {
            countedLine = t.Line;
            countedBytes = countedUnits = 0;
            lineText = document.Line(t.Line);
        }
        uint32_t column = t.Column, length = t.Length;
        // Tokens hold byte columns, which are written unchanged unless the session counts UTF-16
        // units. After a two-byte "é" and a space, a token at byte 3 is at unit 2.
        if (encoding == TEncoding::Utf16) {
            // A column past the line's end is cut back to it, as substr would throw beyond that.
            const size_t at = std::min<size_t>(t.Column, lineText.size());
            if (at >= countedBytes) {
                // Only the bytes since the last token are counted, so a long line with many tokens
                // is not measured from its start each time.
                countedUnits += UnitsOf(lineText.substr(countedBytes, at - countedBytes), encoding);
            } else { // a layer's token before the last one counted: count from the start
                countedUnits = UnitsOf(lineText.substr(0, at), encoding);
            }
            countedBytes = at;
            column = static_cast<uint32_t>(countedUnits);
            length = static_cast<uint32_t>(UnitsOf(lineText.substr(at, t.Length), encoding));
        }
        const int deltaLine = t.Line - lastTokenLine;
        out.Raw(first ? "" : ",").Number(deltaLine).Raw(",").Number(deltaLine ? column : column - lastUnits);
        out.Raw(",").Number(length).Raw(",").Number(t.Type).Raw(",").Number(t.Modifiers);
        first = false;
        lastTokenLine = t.Line;
        lastUnits = column;
    };
    auto layered = over.begin();
    size_t written = 0;
    for (auto it = begin; it != end; ++it) {
        // The mask lets the check through once every 65536 tokens.
        if ((++written & 65535) == 0)
            cancel.Check();
        while (layered != over.end() && Before(*layered, *it))
            write(*layered++);
        // Under a layer's token the lexer's own gives way.
        bool covered = false;
        for (auto o = layered; o != over.end() && o->Line == it->Line && !covered; ++o)
            covered = Overlap(*o, *it);
        // The layer token written last starts before this one but may reach over it: one at
        // columns 0 to 20 hides a keyword at 4.
        if (layered != over.begin())
            covered = covered || Overlap(*(layered - 1), *it);
        if (!covered)
            write(*it);
    }
    // What the layers have after the last token of the list, or everything they have if the list
    // is empty in this range.
    while (layered != over.end())
        write(*layered++);
    return std::move(out.Raw("]}").Text());
}

} // namespace lsp
