// Where the tembra command finds a template table when no DIR is given.
#pragma once

#include <string>

namespace cli {

// The directory whose Tembra.db the add-in reads: the one holding tembra-ide, which
// stands beside this program. Ends with "/".
std::string DefaultTemplateDir();

// A DIR argument as a directory name ending with "/"; an empty one is the default.
std::string TemplateDirArg(const std::string& given);

} // namespace cli
