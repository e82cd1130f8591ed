// The verbs of the tembra command. Each takes the words after the verb and returns the
// exit status: 0 done, 1 failed (message on err), 2 wrong usage (usage on err).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

using CommandArgs = std::vector<std::string>;

int RunSettingsCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int RunTagsCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int RunRefsCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int RunCtagsCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int RunLspCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
int RunTemplatesCommand(const CommandArgs& args, std::ostream& out, std::ostream& err);
