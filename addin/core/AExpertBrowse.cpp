// Browse Tags: scan the current unit's file, let the user pick a line in the tag
// browser, and move the editor there (or back to where it was).
#include "addin/analysis/TagLst.h"
#include "addin/analysis/TagPrsr.h"
#include "addin/core/AExpert.h"
#include "addin/editor/EdReader.h"
#include "addin/ui/TagBrws.h"
#include "platform/qt/QtApplication.h"

#include <memory>
#include <string>

namespace addin {

void TEditHeaderExpert::BrowseTagsClick(sdk::TIMenuItemIntf*)
{
    if (!ToolServices)
        return;
    if (!CheckCurrentFile())
        return;
    const std::string fileName = ToolServices->GetCurrentFile();
    // Declared in the order of creation, so that they go in the reverse order: the
    // window first, then the lists and the reader, the editor, the module.
    sdk::TRef<sdk::TIModuleInterface> module(ToolServices->GetModuleInterface(fileName));
    if (!module)
        return;
    sdk::TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
    if (!editor)
        return;
    sdk::TRef<sdk::TIEditReader> reader;
    analysis::TTagList bodies;
    analysis::TTagList tags;
    reader.reset(editor->CreateReader());
    if (!reader)
        return;

    sdk::TEditPos top;
    sdk::TEditPos cursor;
    GetTopPos(editor.get(), top);
    GetCursorPos(editor.get(), cursor);
    std::string word;
    GetIdentifierAtCursor(reader.get(), cursor, word);
    analysis::ParseDeclarations(fileName, tags, bodies);

    auto form = std::make_unique<TFrmTagBrowser>(platform::qt::OwnerWindow());
    const int line = form->Browse(editor.get(), fileName, tags, bodies, word);
    if (line > 0) {
        cursor.Col = 1;
        cursor.Line = line;
        top = cursor;
    }
    SetTopPos(editor.get(), top);
    SetCursorPos(editor.get(), cursor);
}

} // namespace addin
