// Code folding and block matching for one editor, from the unit's block structure
// (index/scan/LineBlocks): a fold margin with boxes to fold and unfold, the fold levels
// kept up to date as the text changes (only the lines from an edit on until the
// structure converges are read again, once the edit's event is over), and the two words
// of a block (begin/end, try/end, repeat/until, class/end ...) marked while the cursor
// is on one of them. What changed it learns from the editor's notices before each
// change, which every editor gives, also one of a large unit or a bulk edit.
#pragma once

#include "host/app/ChangedSpan.h"
#include "index/scan/LineBlocks.h"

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
    // Folds or unfolds every block.
    void FoldAll(bool fold);

    const tagindex::TBlockStructure& Structure() const { return FBlocks; }
    // The pair marked now (0-based lines), if any.
    const std::optional<tagindex::TBlockPair>& MarkedPair() const { return FMarked; }
    // How many lines were read since the editor was made; a full read counts them all.
    long LinesRead() const { return FLinesRead; }

private:
    void Schedule();
    // The lines the changes since the last update went over are read again from there.
    void TakeChanges();
    void LinesReplaced(int line, int removed, int added);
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
    ChangedSpan FChanged;
    long FLinesBefore = 0; // the line count before the first of those changes
    std::optional<tagindex::TBlockPair> FMarked;
    long FLinesRead = 0;
};

} // namespace app
