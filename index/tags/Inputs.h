// The inputs of a tags file: the files given and, with -R, the units found in the
// directories given, in the order a ctags program takes them (a directory's entries
// in name order), each with the name the tags file shows and its size and time.
#pragma once

#include "index/tags/TagsRequest.h"

#include <string>
#include <vector>

namespace tagindex {

struct TInput {
    std::string Path;  // as it is opened
    std::string Shown; // as the tags file names it
    // As the walk saw them for an update, which compares them before reading; else -1
    // for a file found by -R, whose stamp is taken as it is read.
    long long Size = 0, ModifiedNs = 0;
};

// The inputs of request, in order. What cannot be looked at is one "NAME: reason" in
// errors, in the same order; what a walk passes over that a user may have meant as an
// input (a FIFO or a device named like a unit, a loop of links, a name the output's
// format cannot hold) one "NAME: reason" in warnings. Directories are read on up to
// threads threads; the result does not depend on their number.
std::vector<TInput> CollectInputs(const TTagsRequest& request, unsigned threads, std::vector<std::string>& errors,
                                  std::vector<std::string>& warnings);

} // namespace tagindex
