// Placeholder until the header command lands.
#include "addin/core/AExpert.h"
void TEditHeaderExpert::InsertHeaderClick(sdk::TIMenuItemIntf*) {}
