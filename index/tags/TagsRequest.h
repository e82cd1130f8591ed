// What tembra ctags is asked to do: the inputs as a ctags program is given them (files,
// directories walked with -R), where the tags file goes, and the options of Tags.h.
#pragma once

#include "index/tags/Tags.h"

#include <string>
#include <vector>

namespace tagindex {

struct TTagsRequest {
    std::vector<std::string> Inputs; // files, and directories when Recurse
    bool Recurse = false;
    // What -R takes from a directory, compared without case.
    std::vector<std::string> Extensions = {".pas", ".pp", ".inc", ".dpr", ".lpr"};
    // Glob patterns (fnmatch) matched against a name and against its whole path; a
    // match is left out, and a directory that matches is not entered.
    std::vector<std::string> Excludes;
    std::string Output = "tags"; // "-": the standard output sink
    bool TagRelative = true;     // names relative to the tags file's directory (when it is a file)
    bool Update = false;         // reuse the entries of inputs unchanged since Output was written
    unsigned Threads = 0;        // 0: every core
    TTagsOptions Options;
};

} // namespace tagindex
