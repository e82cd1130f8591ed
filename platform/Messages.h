// Message boxes, through one sink. The add-in reports only by these calls; the Qt
// layer installs a sink that shows real boxes, tests install one that records.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class TMessageKind {
    Plain, // a plain message box with an OK button
    Error, // an error message dialog with one OK button
};

using TMessageSink = std::function<void(TMessageKind kind, const std::string& text)>;

// Replaces the sink; returns the previous one. An empty sink writes to standard error.
TMessageSink SetMessageSink(TMessageSink sink);

void ShowMessage(const std::string& text);
void ShowError(const std::string& text);

} // namespace platform
