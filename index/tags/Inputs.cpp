#include "index/tags/Inputs.h"

#include "index/scan/ParallelScan.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace tagindex {

namespace {

std::string Reason(int err) { return platform::InOutErrorFromErrno(err).Message(); }

// The older form of the tags file has no way to escape them.
constexpr const char* NotRegular = "Not a regular file; skipped";
constexpr const char* BadName = "A file name with a TAB or line end cannot be written in the e-ctags format; skipped";

bool HoldsLineBreakOrTab(const std::string& path) { return path.find_first_of("\t\r\n") != std::string::npos; }

// Names are relative to where the tags file lies; a pipe (/dev/fd/N) or a device it is
// written into is no place an editor reads them from: there they stay as given.
bool NoFileToBeRelativeTo(const std::string& output)
{
    struct stat st;
    return ::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

long long NsOf(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// One directory read: its entries in name order, each looked at through the open
// directory (which spares the kernel walking the whole path again for each file),
// and its inputs made ready on the thread that read it.
struct TDirectory {
    enum TWhat : unsigned char { Skipped, Subdirectory, Input, Failed, Warned };
    struct TEntry {
        std::string Name;
        unsigned char Type = DT_UNKNOWN;
        TWhat What = Skipped;
        size_t Child = 0; // a directory to enter: its place among the directories read
    };
    std::string Path;
    int OpenErr = 0, ReadErr = 0;
    std::vector<TEntry> Entries;
    std::vector<TInput> Inputs;         // in entry order, one per Input entry
    std::vector<std::string> Failures;  // in entry order, one per Failed entry
    std::vector<std::string> Warnings;  // in entry order, one per Warned entry
};

class TCollector {
public:
    TCollector(const TTagsRequest& request, unsigned threads, std::vector<std::string>& errors,
               std::vector<std::string>& warnings)
        : FRequest(request), FThreads(threads), FErrors(errors), FWarnings(warnings),
          FNamesEscape(request.Options.Format != TOutputFormat::ECtags)
    {
        if (request.Output != "-" && request.TagRelative && !NoFileToBeRelativeTo(request.Output)) {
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
            Add(input, st, Shown(input));
        } else {
            Fail(input, "Not a regular file");
        }
    }

    // A FIFO, device or socket is passed over without being opened (named like a unit,
    // with a warning), a link to a directory is not followed (no loops).
    void Read(TDirectory& dir) const
    {
        DIR* d = ::opendir(dir.Path.c_str());
        if (!d) {
            dir.OpenErr = errno;
            return;
        }
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(d);
            if (!e) {
                dir.ReadErr = errno;
                break;
            }
            const std::string_view name = e->d_name;
            if (name != "." && name != "..")
                dir.Entries.push_back({std::string(name), e->d_type});
        }
        auto& entries = dir.Entries;
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; });
        const int fd = ::dirfd(d);
        const std::string prefix = Prefix(dir.Path);
        TShownPrefix shown;
        bool shownKnown = false;
        for (auto& e : entries) {
            if (e.Type == DT_DIR) {
                e.What = TDirectory::Subdirectory;
                continue;
            }
            if (!IsUnit(e.Name))
                continue;
            const auto warn = [&](const std::string& path, const std::string& why) {
                e.What = TDirectory::Warned;
                dir.Warnings.push_back(path + ": " + why);
            };
            if (e.Type != DT_REG && e.Type != DT_LNK && e.Type != DT_UNKNOWN) {
                if (!Excluded(e.Name, prefix + e.Name))
                    warn(prefix + e.Name, NotRegular);
                continue;
            }
            struct stat st;
            int err = 0;
            if (e.Type == DT_UNKNOWN) {
                if (::fstatat(fd, e.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                    err = errno;
                else if (S_ISDIR(st.st_mode)) {
                    e.Type = DT_DIR;
                    e.What = TDirectory::Subdirectory;
                    continue;
                }
            }
            // A regular file is looked at only when an update must compare it now;
            // otherwise its stamp comes with its reading.
            const bool looked = e.Type != DT_REG || FRequest.Update;
            int linkErr = 0;
            if (looked && err == 0) {
                if (::fstatat(fd, e.Name.c_str(), &st, 0) != 0)
                    linkErr = errno;
                // A dangling link is no input, and nothing to warn of.
                if (linkErr == ENOENT || (linkErr == 0 && S_ISDIR(st.st_mode)))
                    continue;
            }
            std::string path = prefix + e.Name;
            if (Excluded(e.Name, path))
                continue;
            if (err != 0) {
                e.What = TDirectory::Failed;
                dir.Failures.push_back(path + ": " + Reason(err));
                continue;
            }
            if (looked && (linkErr != 0 || !S_ISREG(st.st_mode))) {
                // A loop of links, or a link to a FIFO or a device.
                warn(path, linkErr == ELOOP ? std::string(std::strerror(ELOOP)) + "; skipped"
                           : linkErr != 0   ? Reason(linkErr) + "; skipped"
                                            : NotRegular);
                continue;
            }
            if (!FNamesEscape && HoldsLineBreakOrTab(path)) {
                warn(path, BadName);
                continue;
            }
            if (!shownKnown) {
                shown = ShownPrefix(prefix);
                shownKnown = true;
            }
            std::string shownName = shown.Whole ? Shown(path) : shown.Prefix + e.Name;
            e.What = TDirectory::Input;
            dir.Inputs.push_back({std::move(path), std::move(shownName), looked ? static_cast<long long>(st.st_size) : -1,
                                  looked ? NsOf(st.st_mtim) : -1});
        }
        ::closedir(d);
    }

    static std::string Prefix(const std::string& dir) { return dir.ends_with('/') ? dir : dir + "/"; }

    // The tree under root read a level at a time, the directories of a level on every
    // thread, then taken in order as one reading would take them.
    void Walk(const std::string& root)
    {
        std::vector<TDirectory> dirs(1);
        dirs[0].Path = root;
        for (size_t level = 0; level < dirs.size();) {
            const size_t end = dirs.size();
            ForEachInParallel(end - level, FThreads, [&](size_t k) { Read(dirs[level + k]); });
            for (size_t i = level; i < end; ++i) {
                const std::string prefix = Prefix(dirs[i].Path);
                for (auto& e : dirs[i].Entries) {
                    if (e.What != TDirectory::Subdirectory || Excluded(e.Name, prefix + e.Name))
                        continue;
                    e.Child = dirs.size();
                    dirs.emplace_back().Path = prefix + e.Name;
                }
            }
            level = end;
        }
        size_t inputs = FFiles.size();
        for (const auto& dir : dirs)
            inputs += dir.Inputs.size();
        FFiles.reserve(inputs);
        Take(dirs, 0);
    }

    void Take(std::vector<TDirectory>& dirs, size_t index)
    {
        TDirectory& dir = dirs[index];
        if (dir.OpenErr != 0) {
            Fail(dir.Path, Reason(dir.OpenErr));
            return;
        }
        if (dir.ReadErr != 0)
            Fail(dir.Path, Reason(dir.ReadErr));
        size_t input = 0, failure = 0, warning = 0;
        for (const auto& e : dir.Entries) {
            switch (e.What) {
            case TDirectory::Subdirectory:
                if (e.Child != 0)
                    Take(dirs, e.Child);
                break;
            case TDirectory::Input:
                FFiles.push_back(std::move(dir.Inputs[input++]));
                break;
            case TDirectory::Failed:
                FErrors.push_back(std::move(dir.Failures[failure++]));
                break;
            case TDirectory::Warned:
                FWarnings.push_back(std::move(dir.Warnings[warning++]));
                break;
            case TDirectory::Skipped:
                break;
            }
        }
    }

    void Add(const std::string& path, const struct stat& st, std::string shown)
    {
        if (!FNamesEscape && HoldsLineBreakOrTab(path)) {
            FWarnings.push_back(path + ": " + BadName);
            return;
        }
        FFiles.push_back({path, std::move(shown), static_cast<long long>(st.st_size), NsOf(st.st_mtim)});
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

    // A directory's files are shown as the directory is, followed by their names, so
    // that is worked out once. Only where the tags file's directory lies below this
    // one could a file's name meet that path; there each name is worked out whole.
    struct TShownPrefix {
        std::string Prefix;
        bool Whole = false;
    };
    TShownPrefix ShownPrefix(const std::string& prefix) const
    {
        const std::string probe = prefix + "x";
        if (FOutDir.empty() || fs::path(prefix).is_absolute())
            return {prefix, false};
        const fs::path full = (FCwd / fs::path(probe)).lexically_normal().parent_path();
        const auto [a, b] = std::mismatch(full.begin(), full.end(), FOutDir.begin(), FOutDir.end());
        if (a == full.end() && b != FOutDir.end())
            return {std::string(), true};
        std::string shown = Shown(probe);
        if (!shown.ends_with('x') || (shown.size() > 1 && shown[shown.size() - 2] != '/'))
            return {std::string(), true};
        shown.pop_back();
        return {std::move(shown), false};
    }

    const TTagsRequest& FRequest;
    unsigned FThreads;
    std::vector<std::string>& FErrors;
    std::vector<std::string>& FWarnings;
    bool FNamesEscape; // the output's format can hold any name
    fs::path FCwd, FOutDir;
    std::vector<TInput> FFiles;
};

} // namespace

std::vector<TInput> CollectInputs(const TTagsRequest& request, unsigned threads, std::vector<std::string>& errors,
                                  std::vector<std::string>& warnings)
{
    return TCollector(request, threads, errors, warnings).Collect();
}

} // namespace tagindex
