// Apply template with the cursor on the last line of a 1,000,000-line buffer: the
// command must find that line by a block scan and read only that line's text.
#include "addin/core/AExpert.h"
#include "bench/BenchMain.h"
#include "addin/templates/TmplList.h"
#include "host/headless/HeadlessHost.h"
#include "platform/Application.h"
#include "platform/Messages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace addin;

constexpr int LineCount = 1000000;
const std::string UnitPath = "/bench/Big.pas";

std::string BigUnit()
{
    std::string text;
    const std::string line = "    WriteLn('a line of the large unit, 48 bytes');\r\n";
    text.reserve(line.size() * LineCount);
    for (int i = 1; i < LineCount; ++i)
        text += line;
    text += "    beg";
    return text;
}

void ApplyTemplateOnTheLastLine(benchmark::State& state)
{
    headless::Host host;
    ToolServices = host.Services();
    host.OpenDocument(UnitPath, BigUnit());
    TEditHeaderExpert* expert = new TEditHeaderExpert();
    expert->Templates->ClearTemplates();
    expert->Templates->AddTemplate({"beg", "begin\r\n  ~\r\nend;"});
    const sdk::TEditPos cursor {8, LineCount};
    long reads = 0;
    for (auto _ : state) {
        host.SetCursor(UnitPath, cursor);
        const long before = host.ReadCalls(UnitPath);
        expert->ApplyTemplateClick();
        reads = host.ReadCalls(UnitPath) - before;
        state.PauseTiming();
        if (host.Cursor(UnitPath).Line != LineCount + 1)
            state.SkipWithError("the template was not applied");
        host.Undo(UnitPath);
        state.ResumeTiming();
    }
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["MB"] = static_cast<double>(host.Text(UnitPath).size()) / 1e6;
    expert->Release();
    ToolServices = nullptr;
}
BENCHMARK(ApplyTemplateOnTheLastLine)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Never the user's settings or templates: a private store, no template table.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tembra-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    platform::Application().SetExeName((dir / "tembra-ide").string());
    platform::SetMessageSink([](platform::TMessageKind, const std::string&) {});

    const int status = bench::RunBenchmarks(argc, argv);
    std::filesystem::remove_all(dir);
    return status;
}
