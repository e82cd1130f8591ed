// Making a tags file from inputs as a ctags program is given them: files, directories
// walked with -R, the options of Tags.h; written whole or not at all.
#pragma once

#include "index/tags/Tags.h"
#include "platform/OutputFile.h"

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
    bool TagRelative = true;     // names relative to the tags file's directory
    bool Update = false;         // reuse the entries of inputs unchanged since Output was written
    unsigned Threads = 0;        // 0: every core
    TTagsOptions Options;
};

struct TTagsReport {
    // One "NAME: reason" per input that could not be read, in input order. When there
    // is one, Output (a file) was left as it was.
    std::vector<std::string> Errors;
    // One "NAME: reason" per entry passed over on the way (the run went on).
    std::vector<std::string> Warnings;
    size_t Files = 0;     // inputs tagged
    size_t Scanned = 0;   // of them, read and scanned (the rest taken from the old file)
    size_t Tags = 0;      // entries written
    bool Written = false; // Output was replaced (or the sink given the tags)
};

// Whether an existing file that begins with head is a tags file in one of the forms
// written here (ctags' pseudo tags or first entry, Emacs' form feed, JSON lines): only
// such a file is replaced, in whichever form is asked for, as universal-ctags does.
bool LooksLikeTagsFile(std::string_view head);
platform::TOverwriteCheck TagsOverwriteCheck();

// Raises platform::Exception with the reason when Output cannot be written, or is an
// existing file that is no tags file (platform::EOutputRefused); Output is then as it
// was. An Output that is no regular file (a device, a FIFO) is written into.
TTagsReport MakeTags(const TTagsRequest& request, const TWriteSink& standardOutput);

} // namespace tagindex
