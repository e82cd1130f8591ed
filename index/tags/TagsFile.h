// Making a tags file as a request asks: the inputs collected, an old file's entries
// taken for the units unchanged since (-u), the rest scanned, and the file written whole
// or not at all.
#pragma once

#include "index/tags/Tags.h"
#include "index/tags/TagsRequest.h"
#include "platform/OutputFile.h"

#include <string>
#include <vector>

namespace tagindex {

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
