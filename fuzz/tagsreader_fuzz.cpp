// The reader of an old tags file, as tembra ctags -u takes it, on arbitrary bytes.
//
// Input: [format][text]. ReadOldTags must take any text without a fault, and every entry
// it keeps must lie within its file's text. The check of an unchanged tree must agree
// with the plain way of telling. And a file written from names made of the input's
// bytes, read back, must give every name and stamp as written.
#include "fuzz/FuzzSupport.h"

#include "index/tags/TagsUpdate.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tagindex;

constexpr TOutputFormat Formats[] = {TOutputFormat::UCtags, TOutputFormat::ECtags, TOutputFormat::Json};

void CheckEntries(const TOldTags& old)
{
    for (const auto& [name, tags] : old.Files)
        for (const auto& e : tags.Entries) {
            FUZZ_CHECK(static_cast<size_t>(e.At) + e.Size < tags.Text.size() + 1);
            FUZZ_CHECK(static_cast<size_t>(e.NameAt) + e.NameSize <= tags.Text.size());
        }
}

// The check of an unchanged tree, against the plain way of telling: every input's name
// found once among the stamps, with its own place, size and time.
bool PlainSame(const TOldTags& old, const std::vector<TInput>& inputs)
{
    if (old.Stamps.size() != inputs.size())
        return false;
    for (size_t i = 0; i < inputs.size(); ++i) {
        size_t named = 0;
        bool match = false;
        for (const auto& s : old.Stamps) {
            if (s.ShownName != inputs[i].Shown)
                continue;
            ++named;
            match = s.Index == static_cast<long long>(i) && s.Size == inputs[i].Size && s.ModifiedNs == inputs[i].ModifiedNs;
        }
        if (named != 1 || !match)
            return false;
    }
    return true;
}

void CheckSameInputs(std::string_view text, const TTagsOptions& options, uint8_t change)
{
    TOldTags head;
    ReadOldTags(text, options, true, head);
    CheckEntries(head);
    // The inputs the stamps name, in the places they give where those are all
    // different, one of them changed as the input's first byte says.
    std::vector<TInput> inputs(head.Stamps.size());
    std::vector<bool> placed(inputs.size(), false);
    for (const auto& s : head.Stamps) {
        if (s.Index < 0 || s.Index >= static_cast<long long>(inputs.size()) || placed[static_cast<size_t>(s.Index)])
            return;
        placed[static_cast<size_t>(s.Index)] = true;
        inputs[static_cast<size_t>(s.Index)] = {std::string(s.ShownName), std::string(s.ShownName), s.Size, s.ModifiedNs};
    }
    if (!inputs.empty() && (change & 8)) {
        TInput& in = inputs[change % inputs.size()];
        if (change & 16)
            ++in.ModifiedNs;
        else
            in.Shown += 'x';
    }
    FUZZ_CHECK(SameInputs(head, inputs) == PlainSame(head, inputs));
}

// Names cut from the bytes (any byte but NUL, which no file name holds), written with
// stamps and read back.
void CheckRoundTrip(std::string_view bytes, const TTagsOptions& options)
{
    std::vector<std::string> names;
    for (size_t at = 0; at < bytes.size() && names.size() < 8;) {
        const size_t size = std::min<size_t>(1 + static_cast<uint8_t>(bytes[at]) % 12, bytes.size() - at);
        std::string name(bytes.substr(at, size));
        at += size;
        std::erase(name, '\0');
        if (!name.empty())
            names.push_back(std::move(name));
    }
    std::vector<TInputStamp> stamps;
    std::vector<TFileTags> files(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        stamps.push_back({names[i], static_cast<long long>(i), static_cast<long long>(i * 7), static_cast<long long>(i) << 40});
    std::string text;
    const std::string fingerprint = OptionsFingerprint(options);
    WriteTags(files, names, stamps, fingerprint, options, 1, [&](std::string_view b) { text.append(b); });
    if (options.Format == TOutputFormat::ECtags)
        for (const auto& n : names)
            if (n.find_first_of("\t\r\n") != std::string::npos)
                return; // that form has no way to hold such a name; the walk leaves it out
    TOldTags old;
    FUZZ_CHECK(ReadOldTags(text, options, false, old));
    FUZZ_CHECK(old.Stamps.size() == stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i) {
        bool found = false;
        for (const auto& s : old.Stamps)
            found = found || (s.ShownName == stamps[i].ShownName && s.Index == stamps[i].Index &&
                              s.Size == stamps[i].Size && s.ModifiedNs == stamps[i].ModifiedNs);
        FUZZ_CHECK(found);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    TTagsOptions options;
    options.Format = Formats[data[0] % 3];
    options.Sort = data[0] & 4 ? TSortOrder::FoldCase : TSortOrder::Sorted;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    TOldTags old;
    ReadOldTags(text, options, false, old);
    CheckEntries(old);
    CheckSameInputs(text, options, data[0]);
    CheckRoundTrip(text, options);
    return 0;
}
