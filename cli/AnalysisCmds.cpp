// tembra tags and tembra refs: the declaration scanner's and the reference finder's
// lists, one entry a line, fields separated by TAB, the entry's text last and unescaped.
#include "cli/Commands.h"

#include "addin/analysis/RefPrsr.h"
#include "addin/analysis/TagPrsr.h"
#include "cli/Output.h"
#include "platform/Exceptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>

namespace {

using analysis::RTagItem;

// Decimal digits of 0..99, two by two.
constexpr char DigitPairs[] = "0001020304050607080910111213141516171819"
                              "2021222324252627282930313233343536373839"
                              "4041424344454647484950515253545556575859"
                              "6061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

// n in decimal at p; where it ends. Every entry of a large unit prints three numbers,
// two of them below a hundred, so the digits come two at a time from a table.
template <class TUnsigned>
char* PutDigits(char* p, TUnsigned u)
{
    if (u < 10) {
        *p = static_cast<char>('0' + u);
        return p + 1;
    }
    size_t size = 2;
    for (TUnsigned limit = 100; size < std::numeric_limits<TUnsigned>::digits10 + 1 && u >= limit; limit *= 10)
        ++size;
    char* q = p + size;
    while (u >= 100) {
        q -= 2;
        std::memcpy(q, DigitPairs + 2 * (u % 100), 2);
        u /= 100;
    }
    if (u >= 10)
        std::memcpy(q - 2, DigitPairs + 2 * u, 2);
    else
        q[-1] = static_cast<char>('0' + u);
    return p + size;
}

char* PutNumber(char* p, long long n)
{
    unsigned long long u = static_cast<unsigned long long>(n);
    if (n < 0) {
        *p++ = '-';
        u = 0 - u;
    }
    // Line numbers fit 32 bits, whose divisions are cheaper.
    if (u <= std::numeric_limits<uint32_t>::max())
        return PutDigits(p, static_cast<uint32_t>(u));
    return PutDigits(p, u);
}

void AppendNumber(std::string& s, long long n)
{
    char digits[24];
    s.append(digits, PutNumber(digits, n));
}

// The most PutTagHead writes: a list name of up to 8 bytes, three numbers, four TABs.
constexpr size_t TagHeadLimit = 8 + 11 + 3 + 3 + 4;

// "tag" or "body", LineNo, Kind, Visibility, each followed by a TAB, at p; where it
// ends.
char* PutTagHead(char* p, std::string_view list, const RTagItem& item)
{
    p = std::copy(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(list.size(), 8)), p);
    *p++ = '\t';
    p = PutNumber(p, item.LineNo);
    *p++ = '\t';
    p = PutNumber(p, item.Kind);
    *p++ = '\t';
    p = PutNumber(p, item.Visibility);
    *p++ = '\t';
    return p;
}

// The head, then the Name and a line end. A large unit has millions of entries: all but
// one with an enormous name are put together in place in the output's buffer.
void WriteTagLine(cli::TOutput& out, std::string_view list, const RTagItem& item)
{
    const size_t size = TagHeadLimit + item.Name.size() + 1;
    if (size <= cli::TOutput::Chunk) {
        char* p = PutTagHead(out.Room(size), list, item);
        p = std::copy(item.Name.begin(), item.Name.end(), p);
        *p++ = '\n';
        out.Keep(p);
        return;
    }
    char head[TagHeadLimit];
    out.Write(std::string_view(head, static_cast<size_t>(PutTagHead(head, list, item) - head)));
    out.Write(item.Name);
    out.Write("\n");
}

void AppendTagLine(std::string& s, std::string_view list, const RTagItem& item)
{
    char head[TagHeadLimit];
    s.append(head, PutTagHead(head, list, item));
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
        analysis::ScanDeclarations(
            file, [&](const RTagItem& item) { WriteTagLine(output, "tag", item); },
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
