/*
 * Finds and replaces text in an editor through Scintilla's search target. The constructor turns
 * the request into buffer bytes and search flags; Search runs each query and leaves the target on
 * the match, and finding and replacing build on it. Replace acts on that target, so nothing may
 * move it between the search and the replacement. The flags are kept by the editor and set only in
 * the constructor, so making another search for the same editor replaces them. Positions are byte
 * offsets in the buffer.
 */
#include "host/app/EditorSearch.h"

#include "host/app/PascalEditor.h"
#include "platform/qt/AnsiText.h"

#include <Qsci/qsciscintilla.h>

#include <regex>

namespace app {

namespace {

using Sci = QsciScintillaBase;

// A text in the buffer's bytes: UTF-8 in a UTF-8 buffer, Windows-1252 otherwise.
std::string BufferBytes(const QsciScintilla& ed, const QString& text)
{
    return ed.isUtf8() ? text.toUtf8().toStdString() : platform::ToAnsi(text);
}

QString FromBuffer(const QsciScintilla& ed, const std::string& bytes)
{
    return ed.isUtf8() ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())) : platform::FromAnsi(bytes);
}

// Whether text can go into the editor's unit as it stands: a unit's editor knows its
// encoding (a Windows-1252 unit's buffer is UTF-8 too); any other editor, its bytes.
bool Holds(const QsciScintilla& ed, const QString& text)
{
    if (const auto* pascal = qobject_cast<const PascalEditor*>(&ed))
        return pascal->RefusalOf(text).isEmpty();
    return FromBuffer(ed, BufferBytes(ed, text)) == text;
}

} // namespace

EditorSearch::EditorSearch(QsciScintilla& editor, const FindRequest& request)
    : FEditor(editor), FRequest(request), FText(BufferBytes(editor, request.Text))
{
    // Text that does not come back the same from the buffer's bytes cannot stand in the buffer;
    // looking for what it turned into could find other text.
    FUnmatchable = FText.empty() || FromBuffer(editor, FText) != request.Text;
    if (request.Regex && !FUnmatchable) {
        // The editor's search reports a pattern that does not compile as no match; the
        // same syntax (ECMAScript) tells them apart.
        try {
            std::regex check(FText, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            FBadPattern = true;
        }
    }
    long flags = 0;
    if (request.MatchCase)
        flags |= Sci::SCFIND_MATCHCASE;
    if (request.WholeWords)
        flags |= Sci::SCFIND_WHOLEWORD;
    if (request.Regex)
        flags |= Sci::SCFIND_REGEXP | Sci::SCFIND_CXX11REGEX;
    FEditor.SendScintilla(Sci::SCI_SETSEARCHFLAGS, flags);
}

// A from greater than to searches backwards. start and end are set only on true; once a pattern is
// found bad, later calls return at once.
bool EditorSearch::Search(long from, long to, long& start, long& end)
{
    if (FUnmatchable || FBadPattern)
        return false;
    FEditor.SendScintilla(Sci::SCI_SETTARGETRANGE, from, to);
    const long at = FEditor.SendScintilla(Sci::SCI_SEARCHINTARGET, static_cast<unsigned long>(FText.size()), FText.c_str());
    // Scintilla answers -1 for no match and -2 for an invalid regular expression.
    if (at == -2)
        FBadPattern = true;
    if (at < 0)
        return false;
    start = FEditor.SendScintilla(Sci::SCI_GETTARGETSTART);
    end = FEditor.SendScintilla(Sci::SCI_GETTARGETEND);
    return true;
}

void EditorSearch::Select(long start, long end)
{
    const long line = FEditor.SendScintilla(Sci::SCI_LINEFROMPOSITION, start);
    FEditor.SendScintilla(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, line);
    // The second position is the caret, so it lands on the side of the match the search is heading
    // for.
    if (FRequest.Backwards)
        FEditor.SendScintilla(Sci::SCI_SETSEL, end, start);
    else
        FEditor.SendScintilla(Sci::SCI_SETSEL, start, end);
}

TSearchOutcome EditorSearch::FindNext()
{
    const long length = FEditor.SendScintilla(Sci::SCI_GETLENGTH);
    const long selStart = FEditor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long selEnd = FEditor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    long start = 0, end = 0;
    bool found;
    if (FRequest.Backwards) {
        found = Search(selStart, 0, start, end);
        // An empty match where the cursor stands is the one found last time.
        if (found && start == end && start == selStart && selStart > 0)
            found = Search(FEditor.SendScintilla(Sci::SCI_POSITIONBEFORE, selStart), 0, start, end);
    } else {
        found = Search(selEnd, length, start, end);
        // With x* and the cursor at 4 before another letter, the match is 4 to 4 again, so the
        // search goes on from the next character. After a selection with text in it, an empty
        // match at its end is new and is taken.
        if (found && start == end && start == selEnd && selStart == selEnd && selEnd < length)
            found = Search(FEditor.SendScintilla(Sci::SCI_POSITIONAFTER, selEnd), length, start, end);
    }
    if (FBadPattern)
        return TSearchOutcome::BadPattern;
    if (found) {
        Select(start, end);
        return TSearchOutcome::Found;
    }
    // The whole unit, not just the part before the selection, so an only match that is already
    // selected is found again and told as Wrapped.
    found = FRequest.Backwards ? Search(length, 0, start, end) : Search(0, length, start, end);
    if (!found)
        return FBadPattern ? TSearchOutcome::BadPattern : TSearchOutcome::NotFound;
    Select(start, end);
    return TSearchOutcome::Wrapped;
}

// Looks only inside the selection and asks for a match of its full length: with "ab" looked for, a
// selected "abc" does not count, nor does an empty selection.
bool EditorSearch::SelectionIsMatch()
{
    const long selStart = FEditor.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long selEnd = FEditor.SendScintilla(Sci::SCI_GETSELECTIONEND);
    long start, end;
    // Leaves the target on the match, with its groups for the replacement.
    return selStart < selEnd && Search(selStart, selEnd, start, end) && start == selStart && end == selEnd;
}

// Returns the bytes put in, which for a regular expression can differ from with.size(): \1 is two
// bytes but may stand for a group of five.
long EditorSearch::Replace(const std::string& with)
{
    const unsigned msg = FRequest.Regex ? Sci::SCI_REPLACETARGETRE : Sci::SCI_REPLACETARGET;
    return FEditor.SendScintilla(msg, static_cast<unsigned long>(with.size()), with.c_str());
}

TSearchOutcome EditorSearch::ReplaceAndFindNext(const QString& with)
{
    // Never another byte in its place.
    if (!Holds(FEditor, with))
        return TSearchOutcome::Unwritable;
    const std::string bytes = BufferBytes(FEditor, with);
    if (SelectionIsMatch()) {
        const long start = FEditor.SendScintilla(Sci::SCI_GETTARGETSTART);
        const long replaced = Replace(bytes);
        const long after = start + replaced;
        // Going forwards, FindNext then starts past the new text, so when a is replaced by aa the
        // new letters are not met again.
        FEditor.SendScintilla(Sci::SCI_SETSEL, after, after);
    }
    if (FBadPattern)
        return TSearchOutcome::BadPattern;
    return FindNext();
}

int EditorSearch::ReplaceAll(const QString& with, bool inSelection, TSearchOutcome* outcome)
{
    const auto say = [outcome](TSearchOutcome what) {
        if (outcome)
            *outcome = what;
    };
    if (!Holds(FEditor, with)) {
        say(TSearchOutcome::Unwritable);
        return 0;
    }
    const std::string bytes = BufferBytes(FEditor, with);
    long from = inSelection ? FEditor.SendScintilla(Sci::SCI_GETSELECTIONSTART) : 0;
    long to = inSelection ? FEditor.SendScintilla(Sci::SCI_GETSELECTIONEND) : FEditor.SendScintilla(Sci::SCI_GETLENGTH);
    const long first = from;
    int count = 0;
    const auto replaceAll = [&] {
        FEditor.SendScintilla(Sci::SCI_BEGINUNDOACTION);
        long start, end;
        while (from <= to && Search(from, to, start, end)) {
            const long replaced = Replace(bytes);
            // The end follows the change in length: with 0 to 10 searched, a match at 0 to 3
            // replaced by four bytes makes to 11 and from 4, so the new text is not searched.
            to += replaced - (end - start);
            from = start + replaced;
            ++count;
            // An empty match must not be found again where it was.
            if (end == start) {
                if (from >= to)
                    break;
                // With x* in "ab" and one byte put in at 0, from is 1, before the a, and this step
                // takes it to 2.
                from = FEditor.SendScintilla(Sci::SCI_POSITIONAFTER, from);
            }
        }
        FEditor.SendScintilla(Sci::SCI_ENDUNDOACTION);
    };
    // replaceAll must have run by the time EditInBulk returns, as count and to are read below.
    if (auto* pascal = qobject_cast<PascalEditor*>(&FEditor))
        pascal->EditInBulk(replaceAll);
    else
        replaceAll();
    say(FBadPattern ? TSearchOutcome::BadPattern : count > 0 ? TSearchOutcome::Found : TSearchOutcome::NotFound);
    if (FBadPattern)
        return 0;
    // to has moved with the replacements, so the new selection covers the same stretch in its new
    // length.
    if (inSelection)
        FEditor.SendScintilla(Sci::SCI_SETSEL, first, to);
    return count;
}

QString EditorSearch::Describe(TSearchOutcome outcome, const FindRequest& request, const QString& with)
{
    switch (outcome) {
    case TSearchOutcome::Found:
        return QString();
    case TSearchOutcome::Wrapped:
        return request.Backwards ? QStringLiteral("Passed the start of the unit; went on from the end")
                                 : QStringLiteral("Passed the end of the unit; went on from the start");
    case TSearchOutcome::NotFound:
        return QStringLiteral("Cannot find \"%1\"").arg(request.Text);
    case TSearchOutcome::BadPattern:
        return QStringLiteral("Not a valid regular expression: %1").arg(request.Text);
    case TSearchOutcome::Unwritable:
        return QStringLiteral("The unit's encoding cannot hold \"%1\"; nothing was replaced").arg(with);
    }
    return QString();
}

} // namespace app
