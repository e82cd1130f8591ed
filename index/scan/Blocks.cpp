#include "index/scan/Blocks.h"

#include "index/scan/Lexer.h"

#include <algorithm>
#include <optional>

namespace tagindex {

namespace {

// The directive's name in small letters ("ifdef" of "{$IFDEF X}").
std::string_view DirectiveName(std::string_view text, char* buf, size_t size)
{
    const size_t at = text.find('$');
    size_t n = 0;
    for (size_t i = at == std::string_view::npos ? text.size() : at + 1; i < text.size() && n < size; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (!(c >= 'a' && c <= 'z'))
            break;
        buf[n++] = c;
    }
    return std::string_view(buf, n);
}

class TBlockFinder final : public TLexerListener {
public:
    explicit TBlockFinder(std::string_view text) : FText(text), FLexer(text) { FLexer.Listen(this); }

    std::vector<TBlock> Run();
    void Comment(bool directive, std::string_view text, int line, int column, int endLine, int endColumn) override;

private:
    struct TOpen {
        size_t Block;     // its entry in FBlocks
        TBlockKind Kind;
        bool Record;      // a record's body, where "case" starts a variant part without an end of its own
    };

    size_t Open(TBlockKind kind, int line, int column)
    {
        FBlocks.push_back({kind, line, column, 0, 0});
        return FBlocks.size() - 1;
    }
    void Close(size_t block, int endLine, int endColumn)
    {
        FBlocks[block].EndLine = endLine;
        FBlocks[block].EndColumn = endColumn;
    }
    void OpenCode(TBlockKind kind, const TToken& t, bool record = false)
    {
        FCode.push_back({Open(kind, t.Line, t.Column), kind, record});
    }
    void CloseCode(const TToken& t)
    {
        Close(FCode.back().Block, t.Line, t.Column + static_cast<int>(t.Text.size()));
        FCode.pop_back();
    }
    // Whether "class", "object" or "interface" after prev opens a type's body: it
    // follows "=" (or "packed") and is no forward declaration ("TFoo = class;",
    // "EFoo = class(Exception);") and no class reference ("class of TFoo").
    bool OpensType(const TToken& prev) const;
    void EndRun();

    std::string_view FText;
    TLexer FLexer;
    std::vector<TBlock> FBlocks; // EndLine 0 while open
    std::vector<TOpen> FCode;
    std::vector<size_t> FRegions;
    std::vector<size_t> FConditionals;
    std::optional<size_t> FUses;
    // The run of lines holding only a "//" comment being read: its first and last.
    int FRunLine = 0, FRunColumn = 0, FRunLastLine = -1, FRunEndColumn = 0;
};

bool TBlockFinder::OpensType(const TToken& prev) const
{
    if (!IsSymbol(prev, "=") && !IsWord(prev, "packed"))
        return false;
    TLexer peek = FLexer;
    peek.Listen(nullptr);
    TToken next = peek.Next();
    while (IsWord(next, "abstract") || IsWord(next, "sealed"))
        next = peek.Next();
    if (IsWord(next, "of"))
        return false;
    if (IsSymbol(next, "(")) {
        for (int depth = 1; depth > 0 && next.Type != TTokenType::End;) {
            next = peek.Next();
            depth += IsSymbol(next, "(") ? 1 : IsSymbol(next, ")") ? -1 : 0;
        }
        next = peek.Next();
    }
    return !IsSymbol(next, ";");
}

void TBlockFinder::Comment(bool directive, std::string_view text, int line, int column, int endLine, int endColumn)
{
    if (directive) {
        char buf[16];
        const std::string_view name = DirectiveName(text, buf, sizeof buf);
        if (name == "region") {
            FRegions.push_back(Open(TBlockKind::Region, line, column));
        } else if (name == "endregion") {
            if (!FRegions.empty()) {
                Close(FRegions.back(), endLine, endColumn);
                FRegions.pop_back();
            }
        } else if (name == "if" || name == "ifdef" || name == "ifndef" || name == "ifopt") {
            FConditionals.push_back(Open(TBlockKind::Conditional, line, column));
        } else if (name == "else" || name == "elseif") {
            if (!FConditionals.empty()) {
                Close(FConditionals.back(), line, column); // the branch before ends where this one starts
                FConditionals.back() = Open(TBlockKind::Conditional, line, column);
            }
        } else if (name == "endif" || name == "ifend") {
            if (!FConditionals.empty()) {
                Close(FConditionals.back(), endLine, endColumn);
                FConditionals.pop_back();
            }
        }
        return;
    }
    if (endLine > line) {
        const bool closed = text[0] == '{' ? text.back() == '}' : text.size() >= 4 && text.substr(text.size() - 2) == "*)";
        if (closed) // one never closed runs to the text's end: still being typed
            Close(Open(TBlockKind::Comment, line, column), endLine, endColumn);
        return;
    }
    const size_t at = static_cast<size_t>(text.data() - FText.data());
    const size_t lineStart = at - static_cast<size_t>(column - 1);
    const bool alone = text.substr(0, 2) == "//" &&
        std::all_of(FText.begin() + static_cast<std::ptrdiff_t>(lineStart), FText.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char c) { return static_cast<unsigned char>(c) <= 32; });
    if (!alone)
        return;
    if (line != FRunLastLine + 1) {
        EndRun();
        FRunLine = line;
        FRunColumn = column;
    }
    FRunLastLine = line;
    FRunEndColumn = endColumn;
}

void TBlockFinder::EndRun()
{
    if (FRunLastLine > FRunLine)
        Close(Open(TBlockKind::Comment, FRunLine, FRunColumn), FRunLastLine, FRunEndColumn);
    FRunLastLine = -1;
}

std::vector<TBlock> TBlockFinder::Run()
{
    TToken prev;
    for (TToken t = FLexer.Next(); t.Type != TTokenType::End; prev = t, t = FLexer.Next()) {
        if (t.Type == TTokenType::Symbol) {
            if (FUses && IsSymbol(t, ";")) {
                Close(*FUses, t.Line, t.Column + 1);
                FUses.reset();
            }
            continue;
        }
        if (t.Type != TTokenType::Ident || t.Escaped)
            continue;
        if (IsWord(t, "begin") || IsWord(t, "asm")) {
            OpenCode(TBlockKind::Statements, t);
        } else if (IsWord(t, "try")) {
            OpenCode(TBlockKind::Try, t);
        } else if (IsWord(t, "case")) {
            if (FCode.empty() || !FCode.back().Record)
                OpenCode(TBlockKind::Case, t);
        } else if (IsWord(t, "repeat")) {
            OpenCode(TBlockKind::Repeat, t);
        } else if (IsWord(t, "until")) {
            if (!FCode.empty() && FCode.back().Kind == TBlockKind::Repeat)
                CloseCode(t);
        } else if (IsWord(t, "end")) {
            if (!FCode.empty())
                CloseCode(t);
        } else if (IsWord(t, "record")) {
            OpenCode(TBlockKind::Type, t, true);
        } else if (IsWord(t, "class") || IsWord(t, "object") || IsWord(t, "interface") || IsWord(t, "dispinterface")) {
            if (OpensType(prev))
                OpenCode(TBlockKind::Type, t);
        } else if (IsWord(t, "uses")) {
            if (!FUses)
                FUses = Open(TBlockKind::Uses, t.Line, t.Column);
        }
    }
    EndRun();
    std::vector<TBlock> closed;
    closed.reserve(FBlocks.size());
    for (const TBlock& b : FBlocks)
        if (b.EndLine > 0)
            closed.push_back(b);
    // A run of comments is known only once it ended.
    std::stable_sort(closed.begin(), closed.end(),
                     [](const TBlock& a, const TBlock& b) { return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column; });
    return closed;
}

} // namespace

std::vector<TBlock> BlocksOfText(std::string_view text) { return TBlockFinder(text).Run(); }

} // namespace tagindex
