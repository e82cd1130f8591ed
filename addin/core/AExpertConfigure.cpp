// Placeholder until the settings dialog lands.
#include "addin/core/AExpert.h"
void TEditHeaderExpert::ConfigureClick(sdk::TIMenuItemIntf*) {}
