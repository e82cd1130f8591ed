#include "index/tags/TagsFile.h"

#include "index/tags/Inputs.h"
#include "index/scan/ParallelScan.h"
#include "index/tags/TagsOrder.h"
#include "index/tags/TextArena.h"
#include "index/scan/UnitText.h"
#include "platform/Exceptions.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <unordered_map>

namespace tagindex {

namespace {

// The old tags file's text, or "" when there is none to read.
std::string ReadWhole(const std::string& path, bool headOnly)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st;
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Read straight into the text, in pieces that grow: the head of a large tree's
        // file is megabytes, and all of it is read only when it is wanted.
        size_t used = 0, piece = headOnly ? 1 << 18 : static_cast<size_t>(st.st_size) + 1;
        for (;;) {
            text.resize(used + piece);
            const ssize_t n = ::read(fd, text.data() + used, piece);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const size_t from = used;
            used += static_cast<size_t>(n);
            if (piece < (1 << 24))
                piece *= 2;
            // The pseudo tags come first: the head ends at the first line that is none.
            if (headOnly) {
                const std::string_view read(text.data(), used);
                const size_t lineStart = from == 0 ? std::string::npos : read.rfind('\n', from - 1);
                bool done = false;
                for (size_t p = lineStart == std::string::npos ? 0 : lineStart + 1; p < used && !done;) {
                    const size_t e = read.find('\n', p);
                    if (e == std::string::npos)
                        break;
                    done = !(read.compare(p, 2, "!_") == 0 || read.compare(p, 16, "{\"_type\": \"ptag\"") == 0);
                    p = e + 1;
                }
                if (done)
                    break;
            }
        }
        text.resize(used);
    }
    ::close(fd);
    return text;
}

// Whether the old file already says what a new one would: the same inputs in the
// same order, none changed since.
bool Unchanged(const TOldTags& old, const std::vector<TInput>& inputs)
{
    if (old.Stamps.size() != inputs.size())
        return false;
    std::unordered_map<std::string_view, const TInputStamp*> byName;
    for (const auto& s : old.Stamps)
        byName.emplace(s.ShownName, &s);
    if (byName.size() != inputs.size())
        return false;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const auto s = byName.find(inputs[i].Shown);
        if (s == byName.end() || s->second->Index != static_cast<long long>(i) || s->second->Size != inputs[i].Size ||
            s->second->ModifiedNs != inputs[i].ModifiedNs)
            return false;
    }
    return true;
}

} // namespace

TTagsReport MakeTags(const TTagsRequest& request, const TWriteSink& standardOutput)
{
    TTagsReport report;
    const unsigned threads = request.Threads > 0 ? request.Threads : DefaultThreads();
    std::vector<TInput> inputs = CollectInputs(request, threads, report.Errors);
    const bool toFile = request.Output != "-";
    const TTagsOptions& options = request.Options;
    const std::string fingerprint = toFile && options.Pseudo ? OptionsFingerprint(options) : std::string();
    report.Files = inputs.size();

    TTextArena arena; // what the scan keeps of each input, until the file is written
    std::vector<TFileTags> files(inputs.size());
    std::vector<bool> reused(inputs.size(), false);
    if (request.Update && toFile && !fingerprint.empty() && report.Errors.empty()) {
        // Only the pseudo tags are read first: on an unchanged tree they say all.
        const std::string headText = ReadWhole(request.Output, true);
        std::vector<TStampView> now;
        now.reserve(inputs.size());
        for (const auto& in : inputs)
            now.push_back({in.Shown, in.Size, in.ModifiedNs});
        std::optional<bool> same = HeadNamesInputs(headText, options, now);
        if (!same) {
            TOldTags head;
            same = ReadOldTags(headText, options, true, head) && Unchanged(head, inputs);
        }
        if (*same)
            return report;
        TOldTags old;
        if (ReadOldTags(ReadWhole(request.Output, false), options, false, old)) {
            // A name given twice has its entries of both times together in the old file:
            // such a name is scanned again, as is the second of a name given twice now.
            std::unordered_map<std::string_view, const TInputStamp*> stamps;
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
        }
    }

    std::vector<size_t> toScan;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (!reused[i])
            toScan.push_back(i);
    report.Scanned = toScan.size();
    // The sort keys are made with each file's entries, while they are in the cache.
    const bool keyed = options.Format != TOutputFormat::Etags && options.Sort != TSortOrder::Unsorted;
    std::vector<TSortKeys> keys(keyed ? inputs.size() : 0);
    const TScanTexts texts = TextsShown(options); // what no field shows is not written
    const std::vector<std::string> errors = ForEachInParallel(toScan.size(), threads, [&](size_t k) {
        const size_t i = toScan[k];
        // One text and one list of declarations per thread, their memory kept from file to file.
        thread_local TUnitText unit;
        thread_local TDeclarationList declarations;
        platform::TFileStamp stamp;
        LoadUnitFile(inputs[i].Path, unit, &stamp);
        // The stamp of what was read, which an update will compare.
        inputs[i].Size = stamp.Size;
        inputs[i].ModifiedNs = stamp.ModifiedNs;
        ScanUnitText(unit, declarations, texts);
        files[i] = FormatTags({declarations.begin(), declarations.size()}, unit, inputs[i].Shown, options, &arena);
        if (keyed)
            keys[i] = SortKeysOf(files[i], i, options.Sort == TSortOrder::FoldCase, &arena);
    });
    for (size_t k = 0; k < toScan.size(); ++k)
        if (!errors[k].empty())
            report.Errors.push_back(inputs[toScan[k]].Path + ": " + errors[k]);
    if (!report.Errors.empty() && toFile)
        return report; // the old file stays as it was

    std::vector<std::string> shown;
    std::vector<TInputStamp> stamps;
    shown.reserve(inputs.size());
    if (!fingerprint.empty())
        stamps.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!fingerprint.empty())
            stamps.push_back({inputs[i].Shown, static_cast<long long>(i), inputs[i].Size, inputs[i].ModifiedNs});
        shown.push_back(std::move(inputs[i].Shown)); // the inputs are not read again
        report.Tags += files[i].Entries.size();
    }
    if (toFile) {
        platform::TSafeFileWriter writer(request.Output);
        WriteTags(files, keys, shown, stamps, fingerprint, options, threads, [&](std::string_view b) { writer.Write(b); });
        // The scan's memory goes back while the disk takes the file, rather than at the
        // end, when freeing it (and the system taking its pages) would come on top. On
        // one core too: this thread only waits meanwhile.
        std::jthread release([&] {
            std::vector<TFileTags>().swap(files);
            arena.Release();
            std::vector<TInput>().swap(inputs);
            std::vector<std::string>().swap(shown);
            std::vector<TInputStamp>().swap(stamps);
            ::malloc_trim(0);
        });
        writer.Commit();
    } else {
        WriteTags(files, keys, shown, stamps, fingerprint, options, threads, standardOutput);
    }
    report.Written = true;
    return report;
}

} // namespace tagindex
