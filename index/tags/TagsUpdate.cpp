#include "index/tags/TagsUpdate.h"

#include "platform/Exceptions.h"
#include "platform/TextAppend.h"
#include "platform/FileRead.h"
#include "platform/TextFile.h"

#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace tagindex {

namespace {

constexpr std::string_view JsonTagStart = "{\"_type\": \"tag\", \"name\": \"";
constexpr std::string_view JsonPseudoStart = "{\"_type\": \"ptag\"";

// "INDEX SIZE MTIME"
bool ParseStampNumbers(std::string_view value, TOldStamp& stamp)
{
    const char* p = value.data();
    const char* const end = p + value.size();
    for (long long* n : {&stamp.Index, &stamp.Size, &stamp.ModifiedNs}) {
        const auto r = std::from_chars(p, end, *n);
        if (r.ec != std::errc())
            return false;
        p = r.ptr < end && *r.ptr == ' ' ? r.ptr + 1 : r.ptr;
    }
    return p == end;
}

// A pseudo tag's last field without the slashes around it.
std::string_view Unslashed(std::string_view value)
{
    return value.size() >= 2 && value.front() == '/' && value.back() == '/' ? value.substr(1, value.size() - 2) : value;
}

// Whether the bytes read of a tags file hold its first line that is no pseudo tag: the
// pseudo tags come first and are all an unchanged tree needs. Only the lines from the
// one the last piece began in are looked at again.
bool HeadRead(std::string_view bytes, size_t pieceFrom)
{
    const size_t before = pieceFrom == 0 ? std::string_view::npos : bytes.rfind('\n', pieceFrom - 1);
    for (size_t p = before == std::string_view::npos ? 0 : before + 1; p < bytes.size();) {
        const size_t e = bytes.find('\n', p);
        if (e == std::string_view::npos)
            return false;
        if (!(bytes.compare(p, 2, "!_") == 0 || bytes.compare(p, JsonPseudoStart.size(), JsonPseudoStart) == 0))
            return true;
        p = e + 1;
    }
    return false;
}

// The old file's text: with headOnly at least its pseudo tags. "" when there is none.
std::string ReadOldText(const std::string& path, bool headOnly)
{
    // A tags file may hold any byte (a name with a Ctrl-Z in the older form): no byte ends it.
    platform::TWholeRead how = platform::EveryByte();
    if (headOnly)
        how.Enough = HeadRead;
    std::string text;
    try {
        platform::ReadWhole(path, text, how);
    } catch (const platform::EInOutError& e) {
        if (e.ErrorCode != 2) // "File not found": no old file, so everything is scanned
            throw;
    }
    return text;
}

} // namespace

bool ReadOldTags(std::string_view text, const TTagsOptions& options, bool headOnly, TOldTags& old)
{
    if (options.Format == TOutputFormat::Etags)
        return false;
    const bool json = options.Format == TOutputFormat::Json;
    // Only universal-ctags' own form escapes a name; the older form writes it as it is.
    const bool escapes = options.Format == TOutputFormat::UCtags;
    const auto nameOf = [&](std::string_view field) -> std::string_view {
        if (!escapes || field.find('\\') == std::string_view::npos)
            return field;
        return old.Names.emplace_back(UnescapedInputName(field));
    };
    std::unordered_map<std::string, size_t> byName;
    const auto fileOf = [&](std::string name) -> TFileTags& {
        const auto found = byName.find(name);
        if (found != byName.end())
            return old.Files[found->second].second;
        byName.emplace(name, old.Files.size());
        old.Files.emplace_back(std::move(name), TFileTags());
        return old.Files.back().second;
    };
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol)
            eol = end;
        const std::string_view line(p, static_cast<size_t>(eol - p));
        p = eol + 1;
        if (json) {
            if (line.starts_with(JsonPseudoStart)) {
                const size_t n = line.find("\"name\": \""), v = line.find("\"path\": \""), c = line.find("\"pattern\": \"");
                if (n == std::string_view::npos || v == std::string_view::npos || c == std::string_view::npos)
                    continue;
                const std::string name = platform::JsonStringAt(line, n + 9);
                if (name == InputTag.substr(2)) {
                    TOldStamp stamp;
                    if (ParseStampNumbers(platform::JsonStringAt(line, c + 12), stamp)) {
                        stamp.ShownName = old.Names.emplace_back(platform::JsonStringAt(line, v + 9));
                        old.Stamps.push_back(stamp);
                    }
                } else if (name == OptionsTag.substr(2)) {
                    old.Fingerprint = platform::JsonStringAt(line, v + 9);
                }
                continue;
            }
            if (headOnly)
                break;
            if (!line.starts_with(JsonTagStart))
                return false;
            const size_t nameEnd = line.find('"', JsonTagStart.size());
            const size_t path = line.find("\"path\": \"", nameEnd);
            if (nameEnd == std::string_view::npos || path == std::string_view::npos)
                return false;
            fileOf(platform::JsonStringAt(line, path + 9)).Add(line, JsonTagStart.size(), nameEnd - JsonTagStart.size());
            continue;
        }
        if (headOnly && !line.starts_with("!_"))
            break;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) {
            if (line.empty())
                continue;
            return false;
        }
        const std::string_view name = line.substr(0, tab1), field = line.substr(tab1 + 1, tab2 - tab1 - 1);
        if (name.starts_with("!_")) {
            if (name == InputTag) {
                TOldStamp stamp;
                if (ParseStampNumbers(Unslashed(line.substr(tab2 + 1)), stamp)) {
                    stamp.ShownName = nameOf(field);
                    old.Stamps.push_back(stamp);
                }
            } else if (name == OptionsTag) {
                old.Fingerprint = std::string(field);
            }
            continue;
        }
        fileOf(std::string(nameOf(field))).Add(line, 0, name.size());
    }
    return !old.Fingerprint.empty() && old.Fingerprint == OptionsFingerprint(options);
}

bool SameInputs(const TOldTags& old, const std::vector<TInput>& inputs)
{
    const size_t count = inputs.size();
    if (old.Stamps.size() != count)
        return false;
    // Each input must match the stamp that gives its place: byIndex[i] is 1 + that
    // stamp's place among the stamps.
    std::vector<uint32_t> byIndex(count, 0);
    for (size_t k = 0; k < count; ++k) {
        const long long i = old.Stamps[k].Index;
        if (i < 0 || i >= static_cast<long long>(count) || byIndex[static_cast<size_t>(i)] != 0)
            return false;
        byIndex[static_cast<size_t>(i)] = static_cast<uint32_t>(k + 1);
    }
    for (size_t i = 0; i < count; ++i) {
        const TOldStamp& s = old.Stamps[byIndex[i] - 1];
        if (s.ShownName != inputs[i].Shown || s.Size != inputs[i].Size || s.ModifiedNs != inputs[i].ModifiedNs)
            return false;
    }
    // A name given twice has its entries of both times together in the file: never
    // taken as unchanged. The stamps are written sorted, so names in increasing order
    // are all different; only in any other order are they looked up.
    for (size_t k = 1; k < count; ++k) {
        if (old.Stamps[k - 1].ShownName < old.Stamps[k].ShownName)
            continue;
        std::unordered_set<std::string_view> names;
        for (const auto& s : old.Stamps)
            if (!names.insert(s.ShownName).second)
                return false;
        break;
    }
    return true;
}

bool TakeFromOldFile(const std::string& path, const TTagsOptions& options, const std::vector<TInput>& inputs,
                     std::vector<TFileTags>& files, std::vector<bool>& reused)
{
    {
        TOldTags head;
        const std::string text = ReadOldText(path, true);
        if (ReadOldTags(text, options, true, head) && SameInputs(head, inputs))
            return true;
    }
    TOldTags old;
    const std::string text = ReadOldText(path, false);
    if (!ReadOldTags(text, options, false, old))
        return false;
    // A name given twice has its entries of both times together in the old file: such a
    // name is scanned again, as is the second of a name given twice now.
    std::unordered_map<std::string_view, const TOldStamp*> stamps;
    for (const auto& s : old.Stamps)
        if (!stamps.emplace(s.ShownName, &s).second)
            stamps[s.ShownName] = nullptr;
    std::unordered_map<std::string_view, TFileTags*> entries;
    for (auto& [name, tags] : old.Files)
        entries.emplace(name, &tags);
    for (size_t i = 0; i < inputs.size(); ++i) {
        const auto s = stamps.find(inputs[i].Shown);
        if (s == stamps.end() || !s->second || s->second->Size != inputs[i].Size ||
            s->second->ModifiedNs != inputs[i].ModifiedNs)
            continue;
        s->second = nullptr;
        const auto e = entries.find(inputs[i].Shown);
        if (e != entries.end())
            files[i] = std::move(*e->second);
        reused[i] = true;
    }
    return false;
}

} // namespace tagindex
