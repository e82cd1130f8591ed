// Where the tembra command finds a template table when no DIR is given.
#pragma once

#include <string>

namespace cli {

// The directory whose Tembra.db the add-in reads: the one holding tembra-ide, which
// stands beside this program. Ends with "/".
std::string DefaultTemplateDir();

// A DIR argument as a directory name ending with "/"; an empty one is the default.
std::string TemplateDirArg(const std::string& given);

// The command that makes a table in dir, as a user types it: "tembra templates init DIR".
std::string InitCommand(const std::string& dir);

// Raises platform::Exception, naming DIR/Tembra.db, when there is no table file to
// open there: none at all, a symbolic link that leads nowhere or round in a loop, or
// something that is no regular file. The message says what it is, and for a missing
// table the command that makes one.
void RequireTemplateFile(const std::string& dir);

} // namespace cli
