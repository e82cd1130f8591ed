// The project index's declarations of one version of a document, and the outline's
// JSON made of them, carried to the next version instead of a new scan of the unit:
// - a keystroke in a comment or between tokens leaves the unit's tokens as they were,
//   so it changes no declaration, only where those after it stand;
// - a keystroke in the statements of a routine body changes only the declarations of
//   the bodies around it, which are scanned again on their own.
#pragma once

#include "index/scan/Declarations.h"
#include "lsp/Document.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lsp {

class TSnapshot;

// The outline's JSON text of one top-level symbol, with what it was made from.
struct TOutlinePiece {
    int Root = 0;        // the symbol's index in the declarations
    size_t ShapeBegin = 0; // its subtree in TOutlinePieces::Shape
    size_t ShapeEnd = 0;
    int FirstLine = 0;   // the lines (0-based) the text was made from
    int LastLine = 0;
    std::shared_ptr<const std::string> Json;
};

struct TOutlinePieces {
    TEncoding Encoding = TEncoding::Utf16;
    // Each piece's subtree in preorder: a declaration's index, then its children's count.
    std::vector<int> Shape;
    std::vector<TOutlinePiece> Pieces; // by Root, ascending
};

class TDeclared {
public:
    explicit TDeclared(std::vector<tagindex::TDeclaration> list) : List(std::move(list)) {}

    std::vector<tagindex::TDeclaration> List;

    std::shared_ptr<const TOutlinePieces> Outline() const;
    void SetOutline(std::shared_ptr<const TOutlinePieces> outline) const;

private:
    mutable std::mutex FLock;
    mutable std::shared_ptr<const TOutlinePieces> FOutline;
};

// The project index's declarations of a snapshot's text, made on first use and kept
// with it; an edit that leaves the tokens as they were carries them over (TEditCarry).
std::shared_ptr<const TDeclared> DeclaredOf(const TSnapshot& snapshot);

// One edit of a document, followed from the text before it to the text after it.
class TEditCarry {
public:
    // Before the edit: old lines first..oldLast (0-based) are about to change. Keeps
    // the lines from a little before them that the comparison of tokens needs.
    TEditCarry(const TDocument& before, const TDeclared& known, int first, int oldLast);

    // After the edit, which left new lines first..newLast in their place: the
    // declarations of the new text, or nullptr when the whole text must be scanned.
    // known: what the constructor was given; its list is moved when no one else holds it.
    std::shared_ptr<const TDeclared> Finish(const TDocument& after, int newLast, std::shared_ptr<const TDeclared> known);

private:
    struct TMoved;
    std::shared_ptr<const TDeclared> ByTokens(const TDocument& after, int newLast,
                                              std::shared_ptr<const TDeclared>& known) const;
    std::shared_ptr<const TDeclared> ByRoutines(const TDocument& after, int newLast,
                                                std::shared_ptr<const TDeclared> known) const;
    static std::vector<tagindex::TDeclaration> TakeList(const std::shared_ptr<const TDeclared>& known);
    static void KeepOutline(const TDeclared& known, const TDeclared& next, int first, int oldLast, int shift);
    // Compares the tokens of the old and the new text from the anchor, the unchanged
    // text after the edit taken up to line tailEnd of the new one. moved gets where each
    // token before the first one after the edit went. 1: the same tokens, 0: not the
    // same, -1: no token after the edit in the window, which must grow.
    int Compare(const TDocument& after, int newLast, int tailEnd, std::vector<TMoved>& moved) const;

    int FFirst;
    int FOldLast;
    int FAnchor = 0; // the window's first line: the lexer stands between tokens at its start
    std::string FOldLines; // old lines FAnchor..FOldLast as the scanner reads them
    // The bodies around the edit: old lines FBodiesBegin..FBodiesEnd - 1, from the head
    // of a routine at unit level to the head of the next one (or the text's end); -1
    // when there are none.
    int FBodiesBegin = -1;
    int FBodiesEnd = -1;
    std::string FOldBodies;
};

} // namespace lsp
