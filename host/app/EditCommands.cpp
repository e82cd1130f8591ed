/*
 * Changes the lines of the selection: SelectedLines turns the selection into a line range, the
 * lines are edited inside one undo action, and SelectLines selects the range again. Line numbers
 * carry the range across the edits, since no line is added or removed while byte positions shift.
 */
#include "host/app/EditCommands.h"

#include <Qsci/qsciscintilla.h>

#include <utility>

namespace app {

namespace {

using Sci = QsciScintillaBase;

// The lines the selection touches; a selection that ends at the start of a line leaves
// that line out, as it was picked by its line end.
std::pair<int, int> SelectedLines(QsciScintilla& ed)
{
    const long start = ed.SendScintilla(Sci::SCI_GETSELECTIONSTART);
    const long end = ed.SendScintilla(Sci::SCI_GETSELECTIONEND);
    const int first = static_cast<int>(ed.SendScintilla(Sci::SCI_LINEFROMPOSITION, start));
    int last = static_cast<int>(ed.SendScintilla(Sci::SCI_LINEFROMPOSITION, end));
    if (last > first && ed.SendScintilla(Sci::SCI_POSITIONFROMLINE, last) == end)
        --last;
    return {first, last};
}

// Ends at the start of the next line, which SelectedLines leaves out again, so a repeated command
// works on the same lines. The last line has no next one and ends at its own end.
void SelectLines(QsciScintilla& ed, int first, int last)
{
    const long from = ed.SendScintilla(Sci::SCI_POSITIONFROMLINE, first);
    const long to = last + 1 < ed.lines() ? ed.SendScintilla(Sci::SCI_POSITIONFROMLINE, last + 1)
                                          : ed.SendScintilla(Sci::SCI_GETLINEENDPOSITION, last);
    ed.SendScintilla(Sci::SCI_SETSEL, from, to);
}

// Where the line's text starts after its indentation, and where the line ends.
std::pair<long, long> TextOf(QsciScintilla& ed, int line)
{
    return {ed.SendScintilla(Sci::SCI_GETLINEINDENTPOSITION, line), ed.SendScintilla(Sci::SCI_GETLINEENDPOSITION, line)};
}

bool IsComment(QsciScintilla& ed, long at, long end)
{
    // The length comes first, so a lone / at the line's end is not paired with what follows it.
    return end - at >= 2 && ed.SendScintilla(Sci::SCI_GETCHARAT, at) == '/'
        && ed.SendScintilla(Sci::SCI_GETCHARAT, at + 1) == '/';
}

} // namespace

void ToggleLineComment(QsciScintilla& ed)
{
    if (ed.isReadOnly())
        return;
    const auto [first, last] = SelectedLines(ed);
    // The first pass decides for the whole block: "// a" and "b" become "//// a" and "//b", and
    // the next toggle brings the old text back.
    bool allComments = true;
    bool any = false;
    for (int line = first; line <= last; ++line) {
        const auto [at, end] = TextOf(ed, line);
        if (at == end)
            continue;
        any = true;
        allComments = allComments && IsComment(ed, at, end);
    }
    if (!any)
        return;
    ed.SendScintilla(Sci::SCI_BEGINUNDOACTION);
    for (int line = first; line <= last; ++line) {
        // Asked for again, as edits to the lines above have moved the positions.
        const auto [at, end] = TextOf(ed, line);
        if (at == end)
            continue;
        if (allComments) {
            ed.SendScintilla(Sci::SCI_DELETERANGE, at, 2L);
        } else {
            const long start = ed.SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
            ed.SendScintilla(Sci::SCI_INSERTTEXT, start, "//");
        }
    }
    ed.SendScintilla(Sci::SCI_ENDUNDOACTION);
    SelectLines(ed, first, last);
}

void IndentLines(QsciScintilla& ed, bool indent)
{
    if (ed.isReadOnly())
        return;
    const auto [first, last] = SelectedLines(ed);
    ed.SendScintilla(Sci::SCI_BEGINUNDOACTION);
    for (int line = first; line <= last; ++line) {
        if (indent)
            ed.indent(line);
        else
            ed.unindent(line);
    }
    ed.SendScintilla(Sci::SCI_ENDUNDOACTION);
    SelectLines(ed, first, last);
}

} // namespace app
