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

} // namespace addin
