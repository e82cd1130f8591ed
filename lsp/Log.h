// The server's log, from any thread. Once a session speaks the protocol its entries go
// to the client as window/logMessage; standard error gets them only before that, after
// it, and when the client can no longer be written to. Entries below the level chosen
// (--log-level) go nowhere.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

// The protocol's MessageType numbers: the lower, the graver.
enum class TLogLevel { Error = 1, Warning = 2, Info = 3, Debug = 4 };

void Log(TLogLevel level, const std::string& text);

// Takes the entries from now on: false when it could not send one, which then goes to
// standard error. An empty sink: standard error only.
using TLogSink = std::function<bool(TLogLevel level, const std::string& text)>;
void SetLogSink(TLogSink sink);
// The least grave level kept (Info unless set).
void SetLogLevel(TLogLevel level);
bool WouldLog(TLogLevel level);

// "error", "warning", "info" or "debug"; false for any other name.
bool LogLevelByName(std::string_view name, TLogLevel& level);
// Those names, gravest first.
std::vector<std::string> LogLevelNames();

} // namespace lsp
