// Searching and replacing in one editor's text, as Find, Find Next, Find Previous and
// Replace do: plain text or a regular expression (ECMAScript syntax, \1..\9 in the
// replacement), whole words, case; a search that passes the end of the text goes on
// from the other end and says so. Replace All is one undo step.
#pragma once

#include "host/app/Prompts.h"

#include <QString>

#include <string>

class QsciScintilla;

namespace app {

enum class TSearchOutcome {
    Found,
    Wrapped,    // found after going on from the other end of the text
    NotFound,
    BadPattern, // the regular expression does not compile
    Unwritable, // the replacement holds a character the unit's encoding cannot hold
};

class EditorSearch {
public:
    EditorSearch(QsciScintilla& editor, const FindRequest& request);

    // Selects the next match after the selection (before it when backwards), going on
    // from the other end when there is none, and shows its line (unfolding it).
    TSearchOutcome FindNext();
    // When the selection is a match it is replaced (a regex's \1.. by its groups); then
    // the next match is found. NotFound when there is no match left at all; Unwritable,
    // and nothing replaced, when the unit cannot hold the replacement.
    TSearchOutcome ReplaceAndFindNext(const QString& with);
    // Replaces every match of the text, or of the selection, as one undo step; the
    // replaced text stays selected when it was the selection. Returns how many; with
    // nothing replaced, the outcome says why (NotFound, BadPattern, Unwritable).
    int ReplaceAll(const QString& with, bool inSelection, TSearchOutcome* outcome = nullptr);

    // The status bar's words for an outcome ("Cannot find "x"" ...); with is the
    // replacement an Unwritable outcome speaks of.
    static QString Describe(TSearchOutcome outcome, const FindRequest& request, const QString& with = QString());

private:
    // The first match in [from, to) (backwards when from > to); false when none.
    bool Search(long from, long to, long& start, long& end);
    bool SelectionIsMatch();
    long Replace(const std::string& with); // replaces the target; returns the new text's length
    void Select(long start, long end);

    QsciScintilla& FEditor;
    FindRequest FRequest;
    std::string FText; // the pattern in the buffer's bytes
    bool FUnmatchable = false; // the text holds a character the buffer cannot
    bool FBadPattern = false;
};

} // namespace app
