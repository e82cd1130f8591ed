// What the benchmark programs share, so that `make bench` prints each area's table
// and nothing else: Qt's own chatter kept off the terminal, and the benchmark
// library's table without its preamble about the machine.
#pragma once

#include "bench/QuietQt.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace bench {

// The console table as the library prints it by default (coloured on a terminal), without
// the date, program, CPU, cache and load lines before it.
class TTableReporter : public benchmark::ConsoleReporter {
public:
    TTableReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    bool ReportContext(const Context& context) override
    {
        name_field_width_ = context.name_field_width;
        printed_header_ = false;
        prev_counters_.clear();
        return true;
    }
};

// Initialize, run and shut down the registered benchmarks; an unknown option is an
// error, as with the library's own main.
inline int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
