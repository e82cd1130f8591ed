// Configure: the settings dialog, then the new shortcuts and templates.
#include "addin/core/AExpert.h"

#include "addin/settings/ExpReg.h"
#include "addin/templates/TmplList.h"
#include "addin/ui/ExpSet.h"
#include "platform/qt/QtApplication.h"

#include <memory>

namespace addin {

void TEditHeaderExpert::ConfigureClick()
{
    auto dialog = std::make_unique<TfrmExpertSettings>(platform::qt::OwnerWindow());
    if (dialog->ShowSettings(TemplateDir) != mrOk)
        return;
    // Read back through the expert's own store; an item the menu never got is skipped.
    sdk::TIMenuItemIntf* items[] = { HeaderItem, SeparatorItem, BrowseTagsItem, ApplyTemplateItem };
    for (int n = 1; n <= 4; ++n) {
        const sdk::TShortCut shortCut = Settings->ReadShortCut(n);
        if (items[n - 1])
            items[n - 1]->SetShortCut(shortCut);
    }
    LoadTemplates(*Templates);
}

} // namespace addin
