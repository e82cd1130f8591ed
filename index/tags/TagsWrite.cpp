// The whole tags file: pseudo tags, the entries in order, and reading one back.
#include "index/tags/Tags.h"

#include "index/scan/ParallelScan.h"
#include "index/tags/TagsOrder.h"

#include "platform/TextAppend.h"
#include "tembra/Version.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <unordered_map>


namespace tagindex {

namespace {

constexpr std::string_view InputTag = "!_TAG_TEMBRA_INPUT";
constexpr std::string_view OptionsTag = "!_TAG_TEMBRA_OPTIONS";
constexpr std::string_view JsonTagStart = "{\"_type\": \"tag\", \"name\": \"";

// Collects output in large pieces for the sink.
class TChunks {
public:
    explicit TChunks(const TWriteSink& sink) : FSink(sink) { FBuf.reserve(Size + 4096); }
    void Add(std::string_view s)
    {
        if (FBuf.size() + s.size() > Size)
            Flush();
        if (s.size() > Size)
            FSink(s);
        else
            FBuf.append(s);
    }
    void Flush()
    {
        if (!FBuf.empty())
            FSink(FBuf);
        FBuf.clear();
    }

private:
    static constexpr size_t Size = 1 << 20;
    const TWriteSink& FSink;
    std::string FBuf;
};

struct TPseudo {
    std::string Name, Value, Comment, Parser;
};

// The pseudo tags but the inputs' stamps, which are many and are made apart.
std::vector<TPseudo> PseudoTags(const std::string& fingerprint, const TTagsOptions& o)
{
    const bool u = o.Format != TOutputFormat::ECtags;
    std::vector<TPseudo> tags;
    if (o.Format != TOutputFormat::Json)
        tags.push_back({"TAG_FILE_FORMAT", std::to_string(o.FileFormat),
                        o.FileFormat == 1 ? "original ctags format"
                                          : "extended format; --format=1 will not append ;\" to lines",
                        ""});
    tags.push_back({"TAG_FILE_SORTED", std::to_string(static_cast<int>(o.Sort)), "0=unsorted, 1=sorted, 2=foldcase", ""});
    if (u) {
        for (int k = 0; k < KindCount; ++k) {
            if (!(o.Kinds & (1u << k)))
                continue;
            const TKindInfo& info = KindInfo(static_cast<TDeclKind>(k));
            tags.push_back({"TAG_KIND_DESCRIPTION", std::string(1, info.Letter) + "," + info.Name, info.Description,
                            "Pascal"});
        }
        tags.push_back({"TAG_OUTPUT_EXCMD",
                        o.Excmd == TExcmd::Number ? "number" : o.Excmd == TExcmd::Pattern ? "pattern" : "combineV2",
                        "number, pattern, mixed, or combineV2", ""});
        tags.push_back({"TAG_OUTPUT_FILESEP", "slash", "slash or backslash", ""});
        if (o.Format == TOutputFormat::UCtags)
            tags.push_back({"TAG_OUTPUT_MODE", "u-ctags", "u-ctags or e-ctags", ""});
        tags.push_back({"TAG_PATTERN_LENGTH_LIMIT", std::to_string(o.PatternLengthLimit), "0 for no limit", ""});
        if (!o.Cwd.empty())
            tags.push_back({"TAG_PROC_CWD", o.Cwd, "", ""});
    }
    tags.push_back({"TAG_PROGRAM_AUTHOR", "ZAF Systems", "", ""});
    tags.push_back({"TAG_PROGRAM_NAME", "tembra", "Tembra's declaration index", ""});
    tags.push_back({"TAG_PROGRAM_URL", "tembra.example.org", "home page", ""});
    tags.push_back({"TAG_PROGRAM_VERSION", tembra::Version, "", ""});
    if (!fingerprint.empty())
        tags.push_back({std::string(OptionsTag.substr(2)), fingerprint, "", ""});
    return tags;
}

void AppendPseudo(std::string& line, std::string_view name, std::string_view parser, std::string_view value,
                  std::string_view comment, bool json)
{
    if (json) {
        line += "{\"_type\": \"ptag\", \"name\": ";
        platform::AppendJsonString(line, name);
        if (!parser.empty()) {
            line += ", \"parserName\": ";
            platform::AppendJsonString(line, parser);
        }
        line += ", \"path\": ";
        platform::AppendJsonString(line, value);
        line += ", \"pattern\": ";
        platform::AppendJsonString(line, comment);
        line += "}\n";
    } else {
        line += "!_";
        line += name;
        if (!parser.empty()) {
            line += '!';
            line += parser;
        }
        line += '\t';
        line += value;
        line += "\t/";
        line += comment;
        line += "/\n";
    }
}

// The pseudo tags' lines, sorted. A tree's inputs make many: they are made in one
// text and sorted as views of it.
std::string PseudoText(const std::vector<TInputStamp>& stamps, const std::string& fingerprint, const TTagsOptions& o)
{
    const bool json = o.Format == TOutputFormat::Json;
    std::string all;
    std::vector<std::pair<size_t, size_t>> spans; // each line's start and end in all
    const auto line = [&](auto&& append) {
        const size_t from = all.size();
        append();
        spans.emplace_back(from, all.size());
    };
    for (const auto& p : PseudoTags(fingerprint, o))
        line([&] { AppendPseudo(all, p.Name, p.Parser, p.Value, p.Comment, json); });
    if (!fingerprint.empty()) {
        size_t bytes = 0;
        for (const auto& s : stamps)
            bytes += s.ShownName.size() + InputTag.size() + 80;
        all.reserve(all.size() + bytes);
        spans.reserve(spans.size() + stamps.size());
        std::string comment;
        for (const auto& s : stamps) {
            comment.clear();
            platform::AppendNumber(comment, s.Index);
            comment += ' ';
            platform::AppendNumber(comment, s.Size);
            comment += ' ';
            platform::AppendNumber(comment, s.ModifiedNs);
            const bool escaped = o.Format == TOutputFormat::UCtags && InputNameEscapes(s.ShownName);
            line([&] {
                AppendPseudo(all, InputTag.substr(2), "", escaped ? EscapedInputName(s.ShownName) : s.ShownName,
                             comment, json);
            });
        }
    }
    std::vector<std::string_view> lines;
    lines.reserve(spans.size());
    for (const auto& [from, to] : spans)
        lines.emplace_back(all.data() + from, to - from);
    std::sort(lines.begin(), lines.end());
    std::string text;
    if (json)
        text = "{\"_type\": \"ptag\", \"name\": \"JSON_OUTPUT_VERSION\", \"path\": \"0.0\", \"pattern\": \"in development\"}\n";
    text.reserve(text.size() + all.size());
    for (const auto l : lines)
        text += l;
    return text;
}

// "INDEX SIZE MTIME"
bool ParseStampNumbers(std::string_view value, long long& index, long long& size, long long& modifiedNs)
{
    const char* p = value.data();
    const char* const end = p + value.size();
    for (long long* n : {&index, &size, &modifiedNs}) {
        const auto r = std::from_chars(p, end, *n);
        if (r.ec != std::errc())
            return false;
        p = r.ptr < end && *r.ptr == ' ' ? r.ptr + 1 : r.ptr;
    }
    return p == end;
}

bool ParseStamp(std::string_view name, std::string_view value, TInputStamp& stamp)
{
    stamp.ShownName = std::string(name);
    return ParseStampNumbers(value, stamp.Index, stamp.Size, stamp.ModifiedNs);
}

} // namespace

void WriteTags(const std::vector<TFileTags>& files, const std::vector<std::string>& shownNames,
               const std::vector<TInputStamp>& stamps, const std::string& fingerprint,
               const TTagsOptions& options, unsigned threads, const TWriteSink& sink)
{
    std::vector<TSortKeys> keys;
    WriteTags(files, keys, shownNames, stamps, fingerprint, options, threads, sink);
}

void WriteTags(const std::vector<TFileTags>& files, std::vector<TSortKeys>& keys,
               const std::vector<std::string>& shownNames, const std::vector<TInputStamp>& stamps,
               const std::string& fingerprint, const TTagsOptions& options, unsigned threads, const TWriteSink& sink)
{
    if (options.Format == TOutputFormat::Etags) {
        TChunks out(sink);
        for (size_t i = 0; i < files.size(); ++i) {
            std::string head = "\f\n" + shownNames[i] + ",";
            platform::AppendNumber(head, static_cast<long long>(files[i].Text.size()));
            head += '\n';
            out.Add(head);
            out.Add(files[i].Text);
        }
        out.Flush();
        return;
    }
    if (options.Sort == TSortOrder::Unsorted) {
        TChunks out(sink);
        if (options.Pseudo)
            out.Add(PseudoText(stamps, fingerprint, options));
        for (const auto& f : files)
            out.Add(f.Text);
        out.Flush();
        return;
    }
    // The pseudo tags, a line for each input, are made while the entries are sorted.
    std::future<std::string> pseudo;
    if (options.Pseudo)
        pseudo = std::async(threads > 1 ? std::launch::async : std::launch::deferred,
                            [&] { return PseudoText(stamps, fingerprint, options); });
    const auto writeHead = [&] {
        if (pseudo.valid()) // until taken
            sink(pseudo.get());
    };
    WriteSortedLines(files, keys, options.Sort == TSortOrder::FoldCase, threads, [&](std::string_view lines) {
        writeHead();
        sink(lines);
    });
    writeHead();
}

bool ReadOldTags(std::string_view text, const TTagsOptions& options, bool headOnly, TOldTags& old)
{
    if (options.Format == TOutputFormat::Etags)
        return false;
    const bool json = options.Format == TOutputFormat::Json;
    const bool escapes = options.Format == TOutputFormat::UCtags;
    const auto nameOf = [&](std::string_view field) {
        return escapes && field.find('\\') != std::string_view::npos ? UnescapedInputName(field) : std::string(field);
    };
    std::unordered_map<std::string, size_t> byName;
    auto fileOf = [&](std::string name) -> TFileTags& {
        const auto found = byName.find(name);
        if (found != byName.end())
            return old.Files[found->second].second;
        byName.emplace(name, old.Files.size());
        old.Files.emplace_back(std::move(name), TFileTags());
        return old.Files.back().second;
    };
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (json) {
            if (line.starts_with("{\"_type\": \"ptag\"")) {
                const size_t n = line.find("\"name\": \""), p = line.find("\"path\": \""), q = line.find("\"pattern\": \"");
                if (n == std::string_view::npos || p == std::string_view::npos || q == std::string_view::npos)
                    continue;
                const std::string name = platform::JsonStringAt(line, n + 9);
                if ("!_" + name == InputTag) {
                    TInputStamp stamp;
                    if (ParseStamp(platform::JsonStringAt(line, p + 9), platform::JsonStringAt(line, q + 12), stamp))
                        old.Stamps.push_back(std::move(stamp));
                } else if ("!_" + name == OptionsTag) {
                    old.Fingerprint = platform::JsonStringAt(line, p + 9);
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
            std::string_view value = line.substr(tab2 + 1);
            if (value.size() >= 2 && value.front() == '/' && value.back() == '/')
                value = value.substr(1, value.size() - 2);
            if (name == InputTag) {
                TInputStamp stamp;
                if (ParseStamp(nameOf(field), value, stamp))
                    old.Stamps.push_back(std::move(stamp));
            } else if (name == OptionsTag) {
                old.Fingerprint = std::string(field);
            }
            continue;
        }
        fileOf(nameOf(field)).Add(line, 0, name.size());
    }
    return !old.Fingerprint.empty() && old.Fingerprint == OptionsFingerprint(options);
}

} // namespace tagindex

namespace tagindex {

std::optional<bool> HeadNamesInputs(std::string_view text, const TTagsOptions& options,
                                    const std::vector<TStampView>& inputs)
{
    // JSON's names may be escaped: only the tab-separated forms are read here.
    if (options.Format != TOutputFormat::UCtags && options.Format != TOutputFormat::ECtags)
        return std::nullopt;
    const size_t count = inputs.size();
    struct TStamp {
        std::string_view Name;
        long long Index, Size, ModifiedNs;
    };
    std::vector<TStamp> stamps;
    stamps.reserve(count);
    std::string_view fingerprint;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol)
            eol = end;
        const std::string_view line(p, static_cast<size_t>(eol - p));
        p = eol + 1;
        if (!line.starts_with("!_"))
            break;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos)
            return false; // no file ReadOldTags takes
        const std::string_view name = line.substr(0, tab1), field = line.substr(tab1 + 1, tab2 - tab1 - 1);
        if (name == InputTag) {
            // An escaped name is not the input's name as it stands: ReadOldTags tells.
            if (options.Format == TOutputFormat::UCtags && field.find('\\') != std::string_view::npos)
                return std::nullopt;
            std::string_view value = line.substr(tab2 + 1);
            if (value.size() >= 2 && value.front() == '/' && value.back() == '/')
                value = value.substr(1, value.size() - 2);
            TStamp stamp{field, 0, 0, 0};
            if (ParseStampNumbers(value, stamp.Index, stamp.Size, stamp.ModifiedNs))
                stamps.push_back(stamp);
        } else if (name == OptionsTag) {
            fingerprint = field;
        }
    }
    if (fingerprint.empty() || fingerprint != OptionsFingerprint(options))
        return false;
    if (stamps.size() != count)
        return false;
    // Names in increasing order are all different, as the inputs must be to match one
    // each; in any other order a tree of names would be needed.
    for (size_t k = 1; k < stamps.size(); ++k)
        if (!(stamps[k - 1].Name < stamps[k].Name))
            return std::nullopt;
    // Each input must match its own stamp, the one that gives its place: byIndex[i] is
    // 1 + that stamp's place in stamps.
    std::vector<uint32_t> byIndex(count, 0);
    for (size_t k = 0; k < stamps.size(); ++k) {
        const long long i = stamps[k].Index;
        if (i < 0 || i >= static_cast<long long>(count) || byIndex[static_cast<size_t>(i)] != 0)
            return false;
        byIndex[static_cast<size_t>(i)] = static_cast<uint32_t>(k + 1);
    }
    for (size_t i = 0; i < count; ++i) {
        const TStamp& s = stamps[byIndex[i] - 1];
        if (s.Name != inputs[i].ShownName || s.Size != inputs[i].Size || s.ModifiedNs != inputs[i].ModifiedNs)
            return false;
    }
    return true;
}

} // namespace tagindex
