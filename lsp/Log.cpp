#include "lsp/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace lsp {

namespace {

std::mutex& SinkLock()
{
    static std::mutex lock;
    return lock;
}

TLogSink& Sink()
{
    static TLogSink sink;
    return sink;
}

std::atomic<int> Threshold {static_cast<int>(TLogLevel::Info)};

void ToStandardError(const std::string& text)
{
    std::fprintf(stderr, "tembra lsp: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

void Log(TLogLevel level, const std::string& text)
{
    if (!WouldLog(level))
        return;
    // Entries keep their order: one at a time, whoever sends them.
    std::lock_guard lock(SinkLock());
    if (!Sink() || !Sink()(level, text))
        ToStandardError(text);
}

void SetLogSink(TLogSink sink)
{
    std::lock_guard lock(SinkLock());
    Sink() = std::move(sink);
}

void SetLogLevel(TLogLevel level) { Threshold = static_cast<int>(level); }

bool WouldLog(TLogLevel level) { return static_cast<int>(level) <= Threshold; }

namespace {

constexpr struct {
    std::string_view Name;
    TLogLevel Level;
} Levels[] = {{"error", TLogLevel::Error}, {"warning", TLogLevel::Warning}, {"info", TLogLevel::Info},
              {"debug", TLogLevel::Debug}};

} // namespace

std::vector<std::string> LogLevelNames()
{
    std::vector<std::string> names;
    for (const auto& l : Levels)
        names.emplace_back(l.Name);
    return names;
}

bool LogLevelByName(std::string_view name, TLogLevel& level)
{
    for (const auto& l : Levels)
        if (l.Name == name) {
            level = l.Level;
            return true;
        }
    return false;
}

} // namespace lsp
