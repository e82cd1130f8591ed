// Scanning many units on every core. Each worker holds one unit's text at a time, and
// what comes out is in input order, whatever the number of threads.
#pragma once

#include "index/scan/Declarations.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tagindex {

// The cores this process may run on.
unsigned DefaultThreads();

// The one way the index's parallel work starts and ends its threads: lead() runs on
// this thread while helpers other threads each run help(), and the call returns when
// all are done. help must not throw. When lead throws, stop() is called first (it must
// make the helpers return soon), then the helpers are joined and the exception goes
// on; so it does when a thread cannot be started.
void RunWithHelpers(unsigned helpers, const std::function<void()>& help, const std::function<void()>& lead,
                    const std::function<void()>& stop = {});

// Calls work(i) for each i in [0, count) on up to threads threads (the calling thread
// among them) and returns when all are done. An exception that leaves work(i) is
// kept as error[i] ("" for none): one item's failure stops no other.
std::vector<std::string> ForEachInParallel(size_t count, unsigned threads, const std::function<void(size_t)>& work);

struct TFileDeclarations {
    std::vector<TDeclaration> Declarations;
    std::string Error; // the reason the file could not be read; "" when it was
};

// The declarations of each file, in the order given.
std::vector<TFileDeclarations> ScanFiles(const std::vector<std::string>& fileNames, unsigned threads);

} // namespace tagindex
