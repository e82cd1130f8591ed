// Browse Tags: scan the current unit's file, let the user pick a line in the tag
// browser, and move the editor there (or back to where it was).
#include "addin/analysis/TagLst.h"
#include "addin/analysis/TagPrsr.h"
#include "addin/core/AExpert.h"
#include "addin/editor/EdReader.h"
#include "addin/ui/TagBrws.h"
#include "platform/qt/QtApplication.h"

#include <memory>
#include <optional>
#include <string>

namespace addin {

void TEditHeaderExpert::BrowseTagsClick()
{
    // Declared in the order of creation, so that they go in the reverse order: the
    // window first, then the lists and the reader, the editor, the module.
    std::optional<TCurrentUnit> unit = OpenCurrentUnit();
    if (!unit)
        return;
    sdk::TIEditorInterface* const editor = unit->Editor.get();
    const std::string& fileName = unit->FileName;
    sdk::TRef<sdk::TIEditReader> reader;
    analysis::TTagList bodies;
    analysis::TTagList tags;
    reader.reset(editor->CreateReader());
    if (!reader)
        return;

    sdk::TEditPos top;
    sdk::TEditPos cursor;
    GetTopPos(editor, top);
    GetCursorPos(editor, cursor);
    std::string word;
    GetIdentifierAtCursor(reader.get(), cursor, word);
    analysis::ParseDeclarations(fileName, tags, bodies);

    auto form = std::make_unique<TFrmTagBrowser>(platform::qt::OwnerWindow());
    const int line = form->Browse(editor, fileName, tags, bodies, word);
    if (line > 0) {
        cursor.Col = 1;
        cursor.Line = line;
        top = cursor;
    }
    SetTopPos(editor, top);
    SetCursorPos(editor, cursor);
}

} // namespace addin
