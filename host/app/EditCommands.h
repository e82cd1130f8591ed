// Commands on the lines of the selection (the cursor's line without one), each one undo
// step: a line comment put in or taken out, and a block indented or unindented by the
// editor's indentation width. The selection then holds the whole lines.
#pragma once

class QsciScintilla;

namespace app {

// "//" at the start of each line; when every line that holds anything is a comment
// already, the first "//" after each one's indentation goes instead.
void ToggleLineComment(QsciScintilla& editor);
void IndentLines(QsciScintilla& editor, bool indent);

} // namespace app
