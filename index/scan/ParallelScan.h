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
