#include "index/tags/TagsFile.h"

#include "index/scan/ParallelScan.h"
#include "index/tags/TagsOrder.h"
#include "index/tags/TextArena.h"
#include "index/scan/UnitText.h"
#include "index/tags/Inputs.h"
#include "index/tags/TagsOrder.h"
#include "index/tags/TagsUpdate.h"
#include "platform/OutputFile.h"

#include <malloc.h>
#include <optional>
#include <thread>

namespace tagindex {

namespace {

// One run of MakeTags, a step a member. What the scan makes of each input is kept until
// the file is written: its lines and sort keys (FFiles, FKeys) live in FArena, which is
// declared before them so that it is freed after them; Write frees all of it on another
// thread while the file goes to the disk.
class TTagsRun {
public:
    explicit TTagsRun(const TTagsRequest& request)
        : FRequest(request), FOptions(request.Options), FToFile(request.Output != "-"),
          FThreads(request.Threads > 0 ? request.Threads : DefaultThreads()),
          FFingerprint(FToFile && FOptions.Pseudo ? OptionsFingerprint(FOptions) : std::string())
    {
    }

    // The inputs, and the output file opened (a file that is no tags file refused before
    // anything is read).
    void Collect();
    // For an update, the entries the old file holds of unchanged inputs; true when it
    // already says all a new file would (nothing more to do).
    bool TakeFromOld();
    // The other inputs read and scanned on every thread; their failures in Report.
    void Scan();
    // Every entry to the output: the tags file, or the sink standing for standard output.
    void Write(const TWriteSink& standardOutput);

    TTagsReport Report;

private:
    const TTagsRequest& FRequest;
    const TTagsOptions& FOptions;
    const bool FToFile;
    const unsigned FThreads;
    const std::string FFingerprint; // empty: no stamps are written, so no update can read the file
    std::vector<TInput> FInputs;
    std::optional<platform::TOutputFile> FOutput;
    TTextArena FArena;
    std::vector<TFileTags> FFiles; // FFiles[i]: the entries of FInputs[i]
    std::vector<TSortKeys> FKeys;  // FKeys[i]: their sort keys, made by the scan when sorted
    std::vector<bool> FReused;     // FFiles[i] came from the old file
};

void TTagsRun::Collect()
{
    FInputs = CollectInputs(FRequest, FThreads, Report.Errors, Report.Warnings);
    Report.Files = FInputs.size();
    FFiles.resize(FInputs.size());
    FReused.assign(FInputs.size(), false);
    if (FToFile)
        FOutput.emplace(FRequest.Output, TagsOverwriteCheck());
}

bool TTagsRun::TakeFromOld()
{
    // Only a file replaced can have been read before; without stamps there is nothing to
    // compare, and an input that cannot be looked at fails the run anyway.
    if (!FRequest.Update || !FToFile || !FOutput->Replaces() || FFingerprint.empty() || !Report.Errors.empty())
        return false;
    return TakeFromOldFile(FRequest.Output, FOptions, FInputs, FFiles, FReused);
}

void TTagsRun::Scan()
{
    std::vector<size_t> toScan;
    for (size_t i = 0; i < FInputs.size(); ++i)
        if (!FReused[i])
            toScan.push_back(i);
    Report.Scanned = toScan.size();
    // The sort keys are made with each file's entries, while they are in the cache.
    const bool keyed = FOptions.Format != TOutputFormat::Etags && FOptions.Sort != TSortOrder::Unsorted;
    FKeys.resize(keyed ? FInputs.size() : 0);
    const TScanTexts texts = TextsShown(FOptions); // what no field shows is not written
    const bool fileOffsets = FOptions.Format == TOutputFormat::Etags;
    const std::vector<std::string> errors = ForEachInParallel(toScan.size(), FThreads, [&](size_t k) {
        const size_t i = toScan[k];
        // One text and one list of declarations per thread, their memory kept from file to file.
        thread_local TUnitText unit;
        thread_local TDeclarationList declarations;
        platform::TFileStamp stamp;
        LoadUnitFile(FInputs[i].Path, unit, &stamp, fileOffsets);
        // The stamp of what was read, which an update will compare.
        FInputs[i].Size = stamp.Size;
        FInputs[i].ModifiedNs = stamp.ModifiedNs;
        ScanUnitText(unit, declarations, texts);
        FFiles[i] = FormatTags({declarations.begin(), declarations.size()}, unit, FInputs[i].Shown, FOptions, &FArena);
        if (keyed)
            FKeys[i] = SortKeysOf(FFiles[i], i, FOptions.Sort == TSortOrder::FoldCase, &FArena);
    });
    for (size_t k = 0; k < toScan.size(); ++k)
        if (!errors[k].empty())
            Report.Errors.push_back(FInputs[toScan[k]].Path + ": " + errors[k]);
}

void TTagsRun::Write(const TWriteSink& standardOutput)
{
    std::vector<std::string> shown;
    std::vector<TInputStamp> stamps;
    shown.reserve(FInputs.size());
    if (!FFingerprint.empty())
        stamps.reserve(FInputs.size());
    for (size_t i = 0; i < FInputs.size(); ++i) {
        if (!FFingerprint.empty())
            stamps.push_back({FInputs[i].Shown, static_cast<long long>(i), FInputs[i].Size, FInputs[i].ModifiedNs});
        shown.push_back(std::move(FInputs[i].Shown)); // the inputs are not read again
        Report.Tags += FFiles[i].Entries.size();
    }
    if (!FToFile) {
        WriteTags(FFiles, FKeys, shown, stamps, FFingerprint, FOptions, FThreads, standardOutput);
        Report.Written = true;
        return;
    }
    platform::TOutputFile& output = *FOutput;
    WriteTags(FFiles, FKeys, shown, stamps, FFingerprint, FOptions, FThreads,
              [&](std::string_view bytes) { output.Write(bytes); });
    // The scan's memory goes back while the disk takes the file, rather than at the
    // end, when freeing it (and the system taking its pages) would come on top. On one
    // core too: this thread only waits meanwhile. The entries go before the arena
    // their memory came from; the thread is joined before Commit's result is known.
    std::jthread release([&] {
        std::vector<TFileTags>().swap(FFiles);
        std::vector<TSortKeys>().swap(FKeys);
        FArena.Release();
        std::vector<TInput>().swap(FInputs);
        std::vector<std::string>().swap(shown);
        std::vector<TInputStamp>().swap(stamps);
        ::malloc_trim(0);
    });
    output.Commit();
    Report.Written = true;
}

} // namespace

bool LooksLikeTagsFile(std::string_view head)
{
    const std::string_view line = head.substr(0, head.find('\n'));
    if (line.starts_with('\f') || line.starts_with("{\"_type\": \"") || line.starts_with("!_TAG_"))
        return true;
    // A file written without pseudo tags begins with an entry: NAME TAB FILE TAB and a
    // line number or a search pattern.
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab1 == 0 || tab2 == std::string_view::npos || tab2 == tab1 + 1)
        return false;
    const std::string_view address = line.substr(tab2 + 1);
    return (!address.empty() && address[0] >= '0' && address[0] <= '9') || address.starts_with("/^") ||
           address.starts_with("?^");
}

platform::TOverwriteCheck TagsOverwriteCheck()
{
    return {[](std::string_view head) { return LooksLikeTagsFile(head); },
            "doesn't look like a tag file; I refuse to overwrite it"};
}

TTagsReport MakeTags(const TTagsRequest& request, const TWriteSink& standardOutput)
{
    TTagsRun run(request);
    run.Collect();
    if (run.TakeFromOld())
        return run.Report;
    run.Scan();
    if (!run.Report.Errors.empty() && request.Output != "-")
        return run.Report; // the old file stays as it was
    run.Write(standardOutput);
    return run.Report;
}

} // namespace tagindex
