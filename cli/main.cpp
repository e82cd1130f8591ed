// The tembra command.
#include "cli/Commands.h"
#include "cli/Output.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    // Standard output through a buffer that keeps why a write failed.
    cli::TDescriptorBuf outBuf(STDOUT_FILENO);
    std::ostream out(&outBuf);
    return RunTembra(CommandArgs(argv + 1, argv + argc), out, std::cerr);
}
