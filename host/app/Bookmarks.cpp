#include "host/app/Bookmarks.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>

#include <algorithm>

namespace app {

namespace {
using Sci = QsciScintillaBase;
}

Bookmarks::Bookmarks(QsciScintilla* editor) : QObject(editor), FEditor(editor)
{
    FHandles.fill(-1);
    for (int n = 0; n < Count; ++n) {
        const int marker = FirstMarker + n;
        editor->SendScintilla(Sci::SCI_MARKERDEFINE, marker, static_cast<long>(Sci::SC_MARK_CHARACTER + '0' + n));
        editor->SendScintilla(Sci::SCI_MARKERSETFORE, marker, QColor(Qt::white));
        editor->SendScintilla(Sci::SCI_MARKERSETBACK, marker, QColor(0x1F, 0x5F, 0xB0));
    }
    editor->SendScintilla(Sci::SCI_SETMARGINTYPEN, Margin, Sci::SC_MARGIN_SYMBOL);
    editor->SendScintilla(Sci::SCI_SETMARGINMASKN, Margin, static_cast<long>(((1 << Count) - 1) << FirstMarker));
    FitMargin();
}

void Bookmarks::FitMargin()
{
    // Room for a digit of the margin's font, whatever its size.
    const long digit = FEditor->SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_LINENUMBER, "0");
    FEditor->SendScintilla(Sci::SCI_SETMARGINWIDTHN, Margin, std::max(16L, 2 * digit + 4));
}

int Bookmarks::LineOf(int n) const
{
    if (n < 0 || n >= Count || FHandles[n] < 0)
        return -1;
    return static_cast<int>(FEditor->SendScintilla(Sci::SCI_MARKERLINEFROMHANDLE, FHandles[n]));
}

void Bookmarks::Toggle(int n)
{
    if (n < 0 || n >= Count)
        return;
    const long pos = FEditor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(FEditor->SendScintilla(Sci::SCI_LINEFROMPOSITION, pos));
    const int was = LineOf(n);
    if (FHandles[n] >= 0)
        FEditor->SendScintilla(Sci::SCI_MARKERDELETEHANDLE, FHandles[n]);
    FHandles[n] = -1;
    if (was == line)
        return;
    FHandles[n] = static_cast<int>(FEditor->SendScintilla(Sci::SCI_MARKERADD, line, FirstMarker + n));
    FColumns[n] = static_cast<int>(FEditor->SendScintilla(Sci::SCI_GETCOLUMN, pos));
}

bool Bookmarks::GoTo(int n)
{
    const int line = LineOf(n);
    if (line < 0)
        return false;
    FEditor->SendScintilla(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, line);
    const long pos = FEditor->SendScintilla(Sci::SCI_FINDCOLUMN, line, FColumns[n]);
    FEditor->SendScintilla(Sci::SCI_GOTOPOS, pos);
    return true;
}

} // namespace app
