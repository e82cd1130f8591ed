// tembra tags and tembra refs: the declaration scanner's and the reference finder's
// lists, one entry a line, fields separated by TAB, the entry's text last and unescaped.
#include "cli/Commands.h"

#include "addin/analysis/RefPrsr.h"
#include "addin/analysis/TagPrsr.h"
#include "cli/Output.h"
#include "platform/Exceptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <ostream>

namespace {

using analysis::RTagItem;

void AppendNumber(std::string& s, long long n)
{
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    s.append(digits, r.ptr);
}

// n in decimal at p; where it ends. The digits come two at a time from a table, since
// every entry of a large unit prints three numbers.
char* PutNumber(char* p, long long n)
{
    return std::to_chars(p, p + 20, n).ptr;
}

// "tag" or "body", LineNo, Kind, Visibility, Name. A large unit has millions of
// entries: the fields before the name are put together in place and added at once.
void AppendTagLine(std::string& s, std::string_view list, const RTagItem& item)
{
    char head[8 + 3 * 22];
    char* p = std::copy(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(list.size(), 8)), head);
    *p++ = '\t';
    p = PutNumber(p, item.LineNo);
    *p++ = '\t';
    p = PutNumber(p, item.Kind);
    *p++ = '\t';
    p = PutNumber(p, item.Visibility);
    *p++ = '\t';
    s.append(head, p);
    s.append(item.Name);
    s += '\n';
}

// The body lines wait until the scan ends, since the tag lines come first. Beyond a
// little memory they wait in an unnamed temporary file, so a large unit is printed in
// bounded memory.
class TBodySpool {
public:
    ~TBodySpool()
    {
        if (FFile)
            std::fclose(FFile);
    }
    void Add(const RTagItem& item)
    {
        AppendTagLine(FText, "body", item);
        if (FText.size() >= SpillSize && (FFile || (FFile = std::tmpfile()))) {
            if (std::fwrite(FText.data(), 1, FText.size(), FFile) != FText.size())
                throw platform::Exception("Cannot write the temporary file");
            FText.clear();
        }
    }
    void CopyTo(cli::TOutput& out)
    {
        if (FFile) {
            if (std::fflush(FFile) != 0 || std::fseek(FFile, 0, SEEK_SET) != 0)
                throw platform::Exception("Cannot read the temporary file");
            char buf[1 << 16];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, FFile)) > 0)
                out.Write(std::string_view(buf, n));
            if (std::ferror(FFile))
                throw platform::Exception("Cannot read the temporary file");
        }
        out.Write(FText);
    }

private:
    static constexpr size_t SpillSize = 1 << 20;
    std::string FText;
    std::FILE* FFile = nullptr;
};

int Tags(const std::string& file, std::ostream& out, std::ostream& err)
{
    try {
        cli::TOutput output(out);
        TBodySpool bodies;
        std::string line;
        analysis::ScanDeclarations(
            file,
            [&](const RTagItem& item) {
                line.clear();
                AppendTagLine(line, "tag", item);
                output.Write(line);
            },
            [&](const RTagItem& item) { bodies.Add(item); });
        bodies.CopyTo(output);
        output.Flush();
    } catch (const platform::Exception& e) {
        return cli::Fail(err, file, e.Message());
    }
    return 0;
}

int Refs(const std::string& file, const std::string& name, std::ostream& out, std::ostream& err)
{
    try {
        cli::TOutput output(out);
        std::string line;
        analysis::ScanReferences(file, name, [&](const RTagItem& item) {
            line.clear();
            AppendNumber(line, item.LineNo);
            line += '\t';
            line += item.Name;
            line += '\n';
            output.Write(line);
        });
        output.Flush();
    } catch (const platform::Exception& e) {
        return cli::Fail(err, file, e.Message());
    }
    return 0;
}

} // namespace

namespace cli {

void AddTagsVerb(CLI::App& app, TContext& ctx)
{
    auto file = std::make_shared<std::string>();
    CLI::App* verb = app.add_subcommand(
        "tags", "Print the declarations and routine bodies of a unit, as the tag browser lists them");
    verb->add_option("FILE", *file, "The unit file")->required()->type_name("");
    verb->footer("One line per entry: tag or body, line, kind, visibility, text; fields separated by TAB.");
    verb->callback([file, &ctx] { ctx.Status = Tags(*file, ctx.Out, ctx.Err); });
}

void AddRefsVerb(CLI::App& app, TContext& ctx)
{
    auto args = std::make_shared<std::pair<std::string, std::string>>();
    CLI::App* verb = app.add_subcommand("refs", "Print the lines of a unit that mention NAME as a whole word");
    verb->add_option("FILE", args->first, "The unit file")->required()->type_name("");
    verb->add_option("NAME", args->second, "The name, compared case-sensitively")->required()->type_name("");
    verb->footer("One line per mention: line number TAB the entry's text.");
    verb->callback([args, &ctx] { ctx.Status = Refs(args->first, args->second, ctx.Out, ctx.Err); });
}

} // namespace cli
