#include "cli/Output.h"

#include "platform/Exceptions.h"

namespace cli {

void TOutput::Flush()
{
    Drain();
    FOut.flush();
    if (!FOut)
        throw platform::Exception("Cannot write the output");
}

int Fail(std::ostream& err, const std::string& what, const std::string& message)
{
    err << "tembra: " << what << ": " << message << '\n';
    return 1;
}

} // namespace cli
