#include "addin/core/AExpert.h"

#include "addin/core/HeaderText.h"
#include "addin/editor/EdReader.h"
#include "addin/settings/ExpReg.h"

#include <optional>
#include <string>

namespace addin {

namespace {

using sdk::TRef;

void WriteLine(sdk::TIEditWriter* writer, const std::string& text) { writer->Insert((text + "\r\n").c_str()); }

std::string NameOf(sdk::TIMenuItemIntf* item) { return item ? item->GetName() : std::string(); }

} // namespace

void TEditHeaderExpert::InsertHeaderClick(sdk::TIMenuItemIntf* sender)
{
    std::optional<TCurrentUnit> unit = OpenCurrentUnit();
    if (!unit)
        return;
    sdk::TIEditorInterface* const editor = unit->Editor.get();

    sdk::TEditPos pos;
    if (NameOf(sender) != "InsHeaderItem")
        GetCursorPos(editor, pos);

    int32_t lineStart = 0;
    {
        TRef<sdk::TIEditReader> reader(editor->CreateReader());
        if (!reader || !FindLineStart(reader.get(), pos, lineStart))
            return;
    }

    {
        TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        if (!writer)
            return;
        writer->CopyTo(lineStart);
        if (NameOf(sender) == "InsSeparatorItem") {
            WriteLine(writer.get(), SeparatorLine());
        } else {
            const std::string author = Settings ? Settings->ReadAuthor() : std::string();
            for (const std::string& line : FileHeaderLines(unit->FileName, author, HeaderDate()))
                WriteLine(writer.get(), line);
        }
    }
    // The module goes before the editor here, unlike the other commands.
    unit->Module.reset();
    unit->Editor.reset();
}

} // namespace addin
