// Placeholder until the editor helpers land.
#include "addin/core/AExpert.h"
bool TEditHeaderExpert::CheckCurrentFile() { return false; }
