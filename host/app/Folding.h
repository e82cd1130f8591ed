// Code folding and block matching for one editor, from the unit's block structure
// (index/scan/Blocks): a fold margin with boxes to fold and unfold, the fold levels
// kept up to date as the text changes (only the lines from an edit on until the
// structure converges are read again, once the edit's event is over), and the two words
// of a block (begin/end, try/end, repeat/until, class/end ...) marked while the cursor
// is on one of them.
#pragma once

#include "index/scan/Blocks.h"

#include <QObject>

#include <optional>

class QsciScintilla;
class QTimer;

namespace app {

class BlockFolding : public QObject {
    Q_OBJECT
public:
    static constexpr int Margin = 2;
    static constexpr int PairIndicator = 9;

    explicit BlockFolding(QsciScintilla* editor);

    // Brings the levels and the marked pair up to date now; they follow on their own
    // once the event loop runs, from the editor's first paint on.
    void Flush();
    // Lines [line, line + removed) became `added` lines without the editor's notice of
    // each change (a bulk edit).
    void LinesReplaced(int line, int removed, int added);
    // Folds or unfolds every block.
    void FoldAll(bool fold);

    const tagindex::TBlockStructure& Structure() const { return FBlocks; }
    // The pair marked now (0-based lines), if any.
    const std::optional<tagindex::TBlockPair>& MarkedPair() const { return FMarked; }
    // How many lines were read since the editor was made; a full read counts them all.
    long LinesRead() const { return FLinesRead; }

private:
    void Modified(int position, int type, int linesAdded);
    void Schedule();
    void UpdateLevels();
    void UpdatePair();
    void SetLevels(int first, int last);
    tagindex::TLineReader Reader() const;

    QsciScintilla* FEditor;
    tagindex::TBlockStructure FBlocks;
    QTimer* FTimer;
    bool FWhole = true; // the structure is read anew from the whole text
    bool FPairDue = true;
    bool FShown = false; // the editor has painted
    std::optional<tagindex::TBlockPair> FMarked;
    long FLinesRead = 0;
};

} // namespace app
