#include "addin/core/AExpert.h"

#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/Messages.h"

namespace addin {

bool TEditHeaderExpert::CheckCurrentFile()
{
    if (!ToolServices)
        return false;
    bool result = true;
    const std::string fileName = ToolServices->GetCurrentFile();
    if (platform::UpperCase(platform::ExtractFileExt(fileName)) != ".PAS") {
        platform::ShowMessage("Pascal source must have focus");
        result = false;
    }
    // Checked whatever the extension: a file that cannot be opened is told too.
    if (!ToolServices->IsFileOpen(fileName) && !ToolServices->OpenFile(fileName)) {
        platform::ShowError("Can't open " + fileName);
        result = false;
    }
    return result;
}

std::optional<TCurrentUnit> TEditHeaderExpert::OpenCurrentUnit()
{
    if (!CheckCurrentFile())
        return std::nullopt;
    TCurrentUnit unit;
    unit.FileName = ToolServices->GetCurrentFile();
    unit.Module.reset(ToolServices->GetModuleInterface(unit.FileName));
    if (!unit.Module)
        return std::nullopt;
    unit.Editor.reset(unit.Module->GetEditorInterface());
    if (!unit.Editor)
        return std::nullopt;
    return unit;
}

} // namespace addin
