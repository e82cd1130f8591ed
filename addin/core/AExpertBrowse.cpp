// Placeholder until the tag browser lands.
#include "addin/core/AExpert.h"
void TEditHeaderExpert::BrowseTagsClick(sdk::TIMenuItemIntf*) {}
