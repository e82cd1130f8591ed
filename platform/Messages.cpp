#include "platform/Messages.h"

#include <cstdio>

namespace platform {

namespace {

TMessageSink& Sink()
{
    static TMessageSink sink;
    return sink;
}

void Deliver(TMessageKind kind, const std::string& text)
{
    // Copied, so a sink that replaces itself while it runs stays alive for the call.
    const TMessageSink sink = Sink();
    if (sink)
        sink(kind, text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

TMessageSink SetMessageSink(TMessageSink sink)
{
    TMessageSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

void ShowMessage(const std::string& text) { Deliver(TMessageKind::Plain, text); }
void ShowError(const std::string& text) { Deliver(TMessageKind::Error, text); }

} // namespace platform
