// Placeholder until the template commands land.
#include "addin/core/AExpert.h"
void TEditHeaderExpert::LoadTemplates(TTemplateList&) {}
void TEditHeaderExpert::ApplyTemplateClick(sdk::TIMenuItemIntf*) {}
