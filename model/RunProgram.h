// Runs another program from an argument vector, never through a shell: what a setting
// or a file name holds is always one argument, whatever characters it has.
#pragma once

#include <string>
#include <vector>

namespace model {

// Runs argv[0] (looked up on the PATH) with the rest as its arguments, its input empty,
// and gives what it wrote on its output and its error output, up to limit bytes (the
// rest is read and dropped). True when it ran and exited with status 0; false when it
// could not be started, was killed, or exited otherwise (output is still given).
bool RunProgram(const std::vector<std::string>& argv, std::string& output, size_t limit = 1 << 20);

} // namespace model
