// The whole tags file: pseudo tags and the entries in order.
#include "index/tags/Tags.h"

#include "index/scan/ParallelScan.h"
#include "index/tags/TagsOrder.h"
#include "index/tags/TagsUpdate.h"

#include "platform/TextAppend.h"
#include "tembra/Version.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <unordered_map>


namespace tagindex {

namespace {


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

} // namespace tagindex
