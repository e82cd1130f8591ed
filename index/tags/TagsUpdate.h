// An update of a tags file (tembra ctags -u): an old file written here is read back,
// and the entries it holds of the inputs unchanged since are kept, so that only the
// others are scanned again. What makes a file readable back is two kinds of pseudo tags
// that WriteTags writes: a stamp per input and the options' fingerprint.
#pragma once

#include "index/tags/Inputs.h"
#include "index/tags/Tags.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tagindex {

// "!_TAG_TEMBRA_INPUT<TAB>NAME<TAB>/INDEX SIZE MTIME/": where each input stood among
// them, its size and time when it was read. "!_TAG_TEMBRA_OPTIONS<TAB>FINGERPRINT".
constexpr std::string_view InputTag = "!_TAG_TEMBRA_INPUT";
constexpr std::string_view OptionsTag = "!_TAG_TEMBRA_OPTIONS";

// What a file read back says. A stamp's name views the text read, or Names where it
// had to be unescaped (a deque: its strings stay where they are).
struct TOldStamp {
    std::string_view ShownName;
    long long Index = 0, Size = 0, ModifiedNs = 0;
};
struct TOldTags {
    std::string Fingerprint;
    std::vector<TOldStamp> Stamps; // in the order written
    std::deque<std::string> Names;
    std::vector<std::pair<std::string, TFileTags>> Files; // each input's entries, by shown name
};

// Reads back text, a tags file that WriteTags wrote: its stamps, its fingerprint and,
// unless headOnly, each input's entries in the order written. headOnly: text may end
// anywhere after the pseudo tags, and only they are read. False when text is no file
// of this program's written with these options (nothing of it is then to be reused).
bool ReadOldTags(std::string_view text, const TTagsOptions& options, bool headOnly, TOldTags& old);

// Whether old's stamps name exactly inputs, each once, in that order, each with the
// size and time it has now: the old file then says all a new one would.
bool SameInputs(const TOldTags& old, const std::vector<TInput>& inputs);

// For an update of the tags file at path, which exists or not: true when it says all a
// new one would (it is left as it is); else files[i] receives the entries it holds of
// inputs[i] when that is unchanged since, and reused[i] says so. Reads only the pseudo
// tags first, which on an unchanged tree are all that is needed. A failure to read the
// file raises (EInOutError): entries cut short would be lost, not rescanned.
bool TakeFromOldFile(const std::string& path, const TTagsOptions& options, const std::vector<TInput>& inputs,
                     std::vector<TFileTags>& files, std::vector<bool>& reused);

} // namespace tagindex
