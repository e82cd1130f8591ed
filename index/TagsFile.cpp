#include "index/TagsFile.h"

#include "index/ParallelScan.h"
#include "platform/Exceptions.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace fs = std::filesystem;

namespace tagindex {

namespace {

struct TInput {
    std::string Path;
    std::string Shown;
    long long Size = 0, ModifiedNs = 0;
};

std::string Reason(int err) { return platform::InOutErrorFromErrno(err).Message(); }

long long NsOf(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

class TCollector {
public:
    TCollector(const TTagsRequest& request, std::vector<std::string>& errors) : FRequest(request), FErrors(errors)
    {
        if (request.Output != "-" && request.TagRelative) {
            FCwd = fs::current_path();
            FOutDir = (FCwd / fs::path(request.Output)).lexically_normal().parent_path();
        }
    }

    std::vector<TInput> Collect()
    {
        for (const auto& input : FRequest.Inputs)
            Given(input);
        return std::move(FFiles);
    }

private:
    void Fail(const std::string& name, const std::string& reason) { FErrors.push_back(name + ": " + reason); }

    bool Excluded(const std::string& name, const std::string& path) const
    {
        for (const auto& pattern : FRequest.Excludes)
            if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0 || ::fnmatch(pattern.c_str(), path.c_str(), 0) == 0)
                return true;
        return false;
    }

    bool IsUnit(const std::string& name) const
    {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0)
            return false;
        const std::string_view ext = std::string_view(name).substr(dot);
        for (const auto& e : FRequest.Extensions) {
            if (e.size() != ext.size())
                continue;
            bool same = true;
            for (size_t i = 0; i < e.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(e[i])) == std::tolower(static_cast<unsigned char>(ext[i]));
            if (same)
                return true;
        }
        return false;
    }

    void Given(const std::string& input)
    {
        struct stat st;
        if (::stat(input.c_str(), &st) != 0) {
            Fail(input, Reason(errno));
            return;
        }
        const std::string base = fs::path(input).filename().string();
        if (Excluded(base, input))
            return;
        if (S_ISDIR(st.st_mode)) {
            if (FRequest.Recurse)
                Walk(input);
            else
                Fail(input, "Is a directory (use -R)");
        } else if (S_ISREG(st.st_mode)) {
            Add(input, st);
        } else {
            Fail(input, "Not a regular file");
        }
    }

    // A directory's entries in name order; a FIFO, device or socket is passed over
    // without being opened, a link to a directory is not followed (no loops).
    void Walk(const std::string& dir)
    {
        DIR* d = ::opendir(dir.c_str());
        if (!d) {
            Fail(dir, Reason(errno));
            return;
        }
        std::vector<std::pair<std::string, unsigned char>> entries;
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(d);
            if (!e) {
                if (errno != 0)
                    Fail(dir, Reason(errno));
                break;
            }
            const std::string_view name = e->d_name;
            if (name != "." && name != "..")
                entries.emplace_back(name, e->d_type);
        }
        ::closedir(d);
        std::sort(entries.begin(), entries.end());
        const std::string prefix = dir.ends_with('/') ? dir : dir + "/";
        for (const auto& [name, type] : entries) {
            const std::string path = prefix + name;
            if (Excluded(name, path))
                continue;
            if (type == DT_DIR) {
                Walk(path);
                continue;
            }
            if ((type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) || !IsUnit(name))
                continue;
            struct stat st;
            if (type == DT_UNKNOWN) {
                if (::lstat(path.c_str(), &st) != 0) {
                    Fail(path, Reason(errno));
                    continue;
                }
                if (S_ISDIR(st.st_mode)) {
                    Walk(path);
                    continue;
                }
            }
            if (::stat(path.c_str(), &st) != 0)
                continue; // a dangling link is no input
            if (S_ISREG(st.st_mode))
                Add(path, st);
        }
    }

    void Add(const std::string& path, const struct stat& st)
    {
        if (path.find_first_of("\t\r\n") != std::string::npos) {
            Fail(path, "A file name with a TAB or line end cannot be tagged");
            return;
        }
        FFiles.push_back({path, Shown(path), static_cast<long long>(st.st_size), NsOf(st.st_mtim)});
    }

    // Editors read a relative name in a tags file as relative to the tags file's own
    // directory, so names given relative to here are made relative to it.
    std::string Shown(const std::string& path) const
    {
        const fs::path p(path);
        if (FOutDir.empty() || p.is_absolute())
            return path;
        const fs::path full = (FCwd / p).lexically_normal();
        const fs::path relative = full.lexically_relative(FOutDir);
        return relative.empty() ? full.string() : relative.string();
    }

    const TTagsRequest& FRequest;
    std::vector<std::string>& FErrors;
    fs::path FCwd, FOutDir;
    std::vector<TInput> FFiles;
};

// The old tags file's text, or "" when there is none to read.
std::string ReadWhole(const std::string& path, bool headOnly)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st;
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const size_t from = text.size();
            text.append(buf, static_cast<size_t>(n));
            // The pseudo tags come first: the head ends at the first line that is none.
            if (headOnly) {
                const size_t lineStart = text.rfind('\n', from == 0 ? 0 : from - 1);
                const size_t scanFrom = lineStart == std::string::npos ? 0 : lineStart + 1;
                bool done = false;
                for (size_t p = scanFrom; p < text.size() && !done;) {
                    const size_t e = text.find('\n', p);
                    if (e == std::string::npos)
                        break;
                    done = !(text.compare(p, 2, "!_") == 0 || text.compare(p, 16, "{\"_type\": \"ptag\"") == 0);
                    p = e + 1;
                }
                if (done)
                    break;
            }
        }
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
    const std::vector<TInput> inputs = TCollector(request, report.Errors).Collect();
    const bool toFile = request.Output != "-";
    const TTagsOptions& options = request.Options;
    const std::string fingerprint = toFile && options.Pseudo ? OptionsFingerprint(options) : std::string();
    const unsigned threads = request.Threads > 0 ? request.Threads : DefaultThreads();
    report.Files = inputs.size();

    std::vector<TFileTags> files(inputs.size());
    std::vector<bool> reused(inputs.size(), false);
    if (request.Update && toFile && !fingerprint.empty() && report.Errors.empty()) {
        // Only the pseudo tags are read first: on an unchanged tree they say all.
        TOldTags head;
        if (ReadOldTags(ReadWhole(request.Output, true), options, true, head) && Unchanged(head, inputs))
            return report;
        TOldTags old;
        if (ReadOldTags(ReadWhole(request.Output, false), options, false, old)) {
            std::unordered_map<std::string_view, const TInputStamp*> stamps;
            for (const auto& s : old.Stamps)
                stamps.emplace(s.ShownName, &s);
            std::unordered_map<std::string_view, TFileTags*> entries;
            for (auto& [name, tags] : old.Files)
                entries.emplace(name, &tags);
            for (size_t i = 0; i < inputs.size(); ++i) {
                const auto s = stamps.find(inputs[i].Shown);
                if (s == stamps.end() || s->second->Size != inputs[i].Size ||
                    s->second->ModifiedNs != inputs[i].ModifiedNs)
                    continue;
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
    const std::vector<std::string> errors = ForEachInParallel(toScan.size(), threads, [&](size_t k) {
        const TInput& in = inputs[toScan[k]];
        const TUnitText unit = LoadUnitFile(in.Path);
        files[toScan[k]] = FormatTags(ScanUnitText(unit), unit, in.Shown, options);
    });
    for (size_t k = 0; k < toScan.size(); ++k)
        if (!errors[k].empty())
            report.Errors.push_back(inputs[toScan[k]].Path + ": " + errors[k]);
    if (!report.Errors.empty() && toFile)
        return report; // the old file stays as it was

    std::vector<std::string> shown;
    std::vector<TInputStamp> stamps;
    shown.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        shown.push_back(inputs[i].Shown);
        if (!fingerprint.empty())
            stamps.push_back({inputs[i].Shown, static_cast<long long>(i), inputs[i].Size, inputs[i].ModifiedNs});
        report.Tags += files[i].Entries.size();
    }
    if (toFile) {
        platform::TSafeFileWriter writer(request.Output);
        WriteTags(files, shown, stamps, fingerprint, options, threads, [&](std::string_view b) { writer.Write(b); });
        writer.Commit();
    } else {
        WriteTags(files, shown, stamps, fingerprint, options, threads, standardOutput);
    }
    report.Written = true;
    return report;
}

} // namespace tagindex
