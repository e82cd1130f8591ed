// tembra tags and tembra refs: the declaration scanner's and the reference finder's
// lists, one entry a line, fields separated by TAB, the entry's text last and unescaped.
#include "cli/Commands.h"

#include "addin/analysis/RefPrsr.h"
#include "addin/analysis/TagPrsr.h"
#include "cli/Output.h"
#include "platform/Exceptions.h"
#include "platform/TextAppend.h"
#include "platform/HugePages.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <ostream>

namespace {

using analysis::RTagItem;

using platform::AppendNumber;
using platform::PutNumber;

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

// The most PutTagLine writes for item.
size_t TagLineSize(const RTagItem& item)
{
    return TagHeadLimit + item.Name.size() + 1;
}

// The head, then the Name and a line end, at p; where it ends.
char* PutTagLine(char* p, std::string_view list, const RTagItem& item)
{
    p = PutTagHead(p, list, item);
    p = std::copy(item.Name.begin(), item.Name.end(), p);
    *p++ = '\n';
    return p;
}

// The same line handed to write in its three parts, for a name too large to copy.
template <class TWrite>
void WriteTagLineInParts(const TWrite& write, std::string_view list, const RTagItem& item)
{
    char head[TagHeadLimit];
    write(std::string_view(head, static_cast<size_t>(PutTagHead(head, list, item) - head)));
    write(item.Name);
    write("\n");
}

// A large unit has millions of entries: all but one with an enormous name are put
// together in place in the output's buffer.
void WriteTagLine(cli::TOutput& out, std::string_view list, const RTagItem& item)
{
    if (TagLineSize(item) <= cli::TOutput::Chunk)
        out.Keep(PutTagLine(out.Room(TagLineSize(item)), list, item));
    else
        WriteTagLineInParts([&](std::string_view part) { out.Write(part); }, list, item);
}

// The body lines wait until the scan ends, since the tag lines come first. They wait in
// memory up to a limit, beyond it in an unnamed temporary file, so a large unit is
// printed in bounded memory. The memory is asked for in huge pages: in pages of 4 KB
// each first touch is a page fault, and the faults of a few megabytes (or the page
// cache a temporary file takes) cost more here than scanning them.
class TBodySpool {
public:
    TBodySpool()
    {
        try {
            FMemory = platform::THugePages(MemoryLimit);
        } catch (const std::bad_alloc&) {
            // every line goes to the file
        }
        FText = FMemory.Data();
        FCapacity = FMemory.Size();
    }
    ~TBodySpool()
    {
        if (FFile)
            std::fclose(FFile);
    }
    TBodySpool(const TBodySpool&) = delete;
    TBodySpool& operator=(const TBodySpool&) = delete;

    void Add(const RTagItem& item)
    {
        const size_t size = TagLineSize(item);
        if (FLen + size > FCapacity)
            Spill();
        if (size <= FCapacity)
            FLen = static_cast<size_t>(PutTagLine(FText + FLen, "body", item) - FText);
        else
            WriteTagLineInParts([&](std::string_view part) { WriteFile(part); }, "body", item);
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
        out.Write(FKept);
        out.Write(std::string_view(FText, FLen));
    }

private:
    void Spill()
    {
        WriteFile(std::string_view(FText, FLen));
        FLen = 0;
    }
    // Where no temporary file can be made, the lines stay in memory after all.
    void WriteFile(std::string_view bytes)
    {
        if (!FFile && !(FFile = std::tmpfile())) {
            FKept.append(bytes);
            return;
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size())
            throw platform::Exception("Cannot write the temporary file");
    }

    static constexpr size_t MemoryLimit = 16 << 20;
    platform::THugePages FMemory;
    char* FText = nullptr;
    size_t FCapacity = 0;
    size_t FLen = 0;
    std::FILE* FFile = nullptr;
    std::string FKept;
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
