// The block structure of an Object Pascal unit, as an editor folds it: begin/end, asm,
// try, case, repeat/until, type bodies (class, record, object, interface ... end),
// routines with a body (from the head to the body's end), {$region}/{$endregion} and
// {$if...}/{$endif}. Of a conditional's branches only the first is read for code (the
// others are alternatives of it), as the compiler of one configuration reads them.
//
// Each line is read from the scanner's state at its start alone, and that state is kept
// for every line. After an edit only the lines from the edited one on are read again,
// until a line starts in the state it started in before: typing in a large unit reads a
// line or two. The states are small and compare in constant time (the stacks of open
// blocks are shared and interned), so a 10 MB unit is held in a few megabytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tagindex {

enum class TFoldKind : uint8_t {
    Routine,     // a procedure, function, constructor, destructor or operator with a body
    Begin,       // begin ... end
    Asm,         // asm ... end
    Try,         // try ... finally/except ... end
    Case,        // a case statement (a record's variant part has no end of its own)
    Repeat,      // repeat ... until
    Class,       // class, also a class helper
    Record,      // record, also a record helper
    Object,      // an old-style object
    Interface,   // interface or dispinterface type
    Region,      // {$region} ... {$endregion}
    Conditional, // {$if...} ... {$endif}; an {$else} starts a block of its own
};

// A block word of a line as the scanner read it.
struct TBlockWord {
    int Column = 0; // 1-based byte column
    int Length = 0;
    TFoldKind Kind = TFoldKind::Begin;
    enum TRole : uint8_t { Opens, Closes, Withdrawn } Role = Opens; // Withdrawn: a head that opened nothing ("TFoo = class;")
    int Depth = 0; // the code block's nesting, 1 for the outermost; directive blocks count apart
};

// A block word and its partner, 0-based lines.
struct TBlockPair {
    int OpenLine = 0, OpenColumn = 0, OpenLength = 0;
    int CloseLine = 0, CloseColumn = 0, CloseLength = 0;
};

// A folded range: the header line and the last line it hides (0-based).
struct TFoldRange {
    int First = 0;
    int Last = 0;
    bool operator==(const TFoldRange&) const = default;
};

// Line n (0-based) of the text, without its line end.
using TLineReader = std::function<std::string_view(int line)>;

class TBlockStructure {
public:
    TBlockStructure();

    // Reads a whole text anew; a line ends at CR LF, LF or CR, as in the editor.
    void Reset(std::string_view text);
    // Reads lineCount lines anew.
    void Reset(int lineCount, const TLineReader& lines);

    // Lines [line, line + removed) were replaced by `added` lines (an edit within one
    // line replaces 1 by 1; both are at least 1). Nothing is read until Update.
    void Replaced(int line, int removed, int added);
    bool Pending() const { return FDirtyFirst < FDirtyLast; }
    // Reads the changed lines and those after them until the state converges. Returns
    // the lines whose level or header may have changed, [first, last); empty when none.
    std::pair<int, int> Update(const TLineReader& lines);

    int LineCount() const { return static_cast<int>(FMinAll.size()); }
    // The number of blocks the line lies in, as an editor's fold level; a line that
    // closes a block and opens the next ("end else begin", "{$else}") is the next one's
    // head.
    int Level(int line) const;
    // The line opens a block the lines after it lie in.
    bool Header(int line) const;
    // Every header with the last line its block holds, in line order.
    std::vector<TFoldRange> FoldRanges() const;

    // The block word touching the byte column (1-based) of a line, and its partner; none
    // when the column touches no block word, or the word's block is open at the end.
    std::optional<TBlockPair> PairAt(int line, int column, const TLineReader& lines) const;
    // The block words of a line, read from the state the line starts in.
    std::vector<TBlockWord> Words(int line, const TLineReader& lines) const;

    // What a line starts in: the open code blocks and directive blocks, each a stack
    // held as an interned node, and the few facts the reading of the next token needs.
    struct TState {
        uint32_t Code = 0;
        uint32_t Directives = 0;
        uint8_t Comment = 0;  // 0 none, 1 inside { }, 2 inside (* *)
        uint8_t Previous = 0; // what kind of token came last
        uint8_t Skipping = 0; // 0, or the directive depth whose other branch is passed over
        uint8_t Flags = 0;
        bool operator==(const TState&) const = default;
    };

private:
    struct TNode {
        uint32_t Parent;
        uint16_t Depth;
        uint8_t Frame;
    };
    struct TLineResult {
        TState End;
        int MinCode;
        int MinAll;
    };
    friend class TBlockLineReader;

    TLineResult ReadLine(const TState& start, std::string_view text, std::vector<TBlockWord>* words) const;
    uint32_t Push(uint32_t node, uint8_t frame) const;
    void ResetTo(int lineCount);
    int StartAll(int line) const;

    // Shared stacks: node 0 is the empty one.
    mutable std::vector<TNode> FNodes;
    mutable std::unordered_map<uint64_t, uint32_t> FInterned;

    std::vector<TState> FStart;    // FStart[n]: the state line n starts in; one more for the end
    std::vector<uint16_t> FMinCode; // the fewest code blocks open anywhere on line n
    std::vector<uint16_t> FMinAll;  // the same, directive blocks counted too
    int FDirtyFirst = 0;
    int FDirtyLast = 0;
};

} // namespace tagindex
