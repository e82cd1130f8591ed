/*
 * Spreads independent items over several threads and gathers the results by index. ScanFiles
 * passes its work to ForEachInParallel, whose workers draw indices from one shared counter, while
 * RunWithHelpers starts the threads and joins them on the normal and the failing path alike. Each
 * item writes to its own slot of vectors sized beforehand, so the results need no lock.
 */
#include "index/scan/ParallelScan.h"

#include "index/scan/UnitText.h"

#include <atomic>
#include <exception>
#include <sched.h>
#include <thread>

namespace tagindex {

unsigned DefaultThreads()
{
    cpu_set_t set;
    // The affinity mask can be narrower than the machine, as under taskset; the hardware count
    // serves only when the mask can't be read.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

void RunWithHelpers(unsigned helpers, const std::function<void()>& help, const std::function<void()>& lead,
                    const std::function<void()>& stop)
{
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    const auto joinAll = [&] {
        for (auto& t : pool)
            t.join();
    };
    try {
        for (unsigned t = 0; t < helpers; ++t)
            pool.emplace_back(help);
        lead();
    } catch (...) {
        if (stop)
            stop();
        // Destroying a std::thread that is still joinable ends the process, so the join comes
        // before the exception leaves.
        joinAll();
        throw;
    }
    joinAll();
}

std::vector<std::string> ForEachInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& work)
{
    std::vector<std::string> errors(count);
    std::atomic<size_t> next{0};
    // Items are taken one at a time: units differ in size by orders of magnitude, so
    // fixed shares would leave cores idle.
    auto worker = [&] {
        // Relaxed order is enough: fetch_add gives each index out once, and the joins make the
        // results visible to the caller.
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
            try {
                work(i);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        }
    };
    if (threads < 1)
        threads = 1;
    if (threads > count)
        threads = count > 0 ? static_cast<unsigned>(count) : 1;
    // Should a thread fail to start, the items not yet taken are taken by no one else.
    RunWithHelpers(threads - 1, worker, worker, [&] { next.store(count); });
    return errors;
}

std::vector<TFileDeclarations> ScanFiles(const std::vector<std::string>& fileNames, unsigned threads)
{
    std::vector<TFileDeclarations> out(fileNames.size());
    const auto errors = ForEachInParallel(fileNames.size(), threads, [&](size_t i) {
        out[i].Declarations = ScanUnitText(LoadUnitFile(fileNames[i]));
    });
    for (size_t i = 0; i < out.size(); ++i)
        out[i].Error = errors[i];
    return out;
}

} // namespace tagindex
