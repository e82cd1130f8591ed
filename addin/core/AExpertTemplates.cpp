#include "addin/core/AExpert.h"

#include "addin/editor/EdReader.h"
#include "addin/settings/ExpReg.h"
#include "addin/templates/GetSSVer.h"
#include "addin/templates/TemplateTable.h"
#include "addin/templates/TmplList.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"

#include <optional>
#include <string>

namespace addin {

namespace {

using sdk::TRef;

} // namespace

void TEditHeaderExpert::LoadTemplates(TTemplateList& list)
{
    list.ClearTemplates();
    try {
        ReadTemplateTable(TemplateDir, list);
    } catch (const platform::Exception& e) {
        platform::ShowMessage("TEMBRA.DLL: " + e.Message());
    }
}

void TEditHeaderExpert::ApplyTemplateClick()
{
    std::optional<TCurrentUnit> unit = OpenCurrentUnit();
    if (!unit)
        return;
    sdk::TIEditorInterface* const editor = unit->Editor.get();
    const std::string& fileName = unit->FileName;

    sdk::TEditPos pos;
    GetCursorPos(editor, pos);
    int32_t lineStart = 0;
    std::string key;
    {
        TRef<sdk::TIEditReader> reader(editor->CreateReader());
        if (!reader || !FindLineStart(reader.get(), pos, lineStart))
            return;
        GetWordBeforeCursor(reader.get(), pos.Col, lineStart, key);
    }
    const int keyCol = pos.Col;

    const int index = Templates ? Templates->IndexOfKey(key) : -1;
    if (index < 0)
        return;
    TTemplateItemRec item;
    Templates->GetTemplate(index, item);
    std::string text = item.Template;
    // Made before any writer exists: a stamp that cannot be made (a unit never saved)
    // leaves the buffer as it was while its error still reaches the host.
    if (text == VersionTemplate)
        text = VersionStamp(GetSSVersion(fileName), Settings ? Settings->ReadAuthorTag() : std::string());

    TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
    if (!writer)
        return;
    const int32_t keyStart = lineStart + keyCol - 1;
    writer->CopyTo(keyStart);
    writer->DeleteTo(keyStart + static_cast<int32_t>(key.size()));

    const std::string indent(static_cast<size_t>(keyCol - 1), ' ');
    std::string pending;
    bool following = true;
    const auto advance = [&pos](size_t by) { pos.Col = static_cast<int16_t>(pos.Col + static_cast<int>(by)); };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool last = i + 1 == text.size();
        if (c == '~') {
            // The first marker places the cursor; later ones are only dropped.
            if (following) {
                advance(pending.size());
                following = false;
            }
            if (last)
                writer->Insert(pending.c_str());
        } else if (c == '\r') {
            if (following) {
                ++pos.Line;
                pos.Col = 1;
            }
            writer->Insert((pending + "\r\n").c_str());
            pending = indent;
            ++i; // the character after a CR is its LF, whatever it is
        } else if (last) {
            writer->Insert((pending + c).c_str());
            if (following)
                advance(pending.size());
        } else {
            pending += c;
        }
    }
    SetCursorPos(editor, pos);
}

} // namespace addin
