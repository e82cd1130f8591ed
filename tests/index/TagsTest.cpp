#include "index/tags/TagsFile.h"
#include "index/tags/TagsUpdate.h"
#include "platform/Exceptions.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

using namespace tagindex;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> r;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        r.push_back(l);
    return r;
}

std::string Tags(const std::string& unit, const TTagsOptions& options)
{
    const TUnitText text = UnitTextOf(unit);
    return std::string(FormatTags(ScanUnitText(text), text, "u.pas", options).Text);
}

TEST(TagsFormat, AddressesAndPatterns)
{
    TTagsOptions o;
    o.Fields = fdKind;
    const std::string unit = "procedure Slash; // a/b \\ c $\r\nprocedure Dollar; //$\nprocedure " +
                             std::string(100, 'L') + ";\n";
    struct Case {
        TExcmd excmd;
        int limit;
        std::vector<std::string> lines;
    } cases[] = {
        {TExcmd::Number, 96, {"Slash\tu.pas\t1;\"\tp", "Dollar\tu.pas\t2;\"\tp", std::string(100, 'L') + "\tu.pas\t3;\"\tp"}},
        {TExcmd::Pattern, 96,
         {"Slash\tu.pas\t/^procedure Slash; \\/\\/ a\\/b \\\\ c \\$$/;\"\tp",
          "Dollar\tu.pas\t/^procedure Dollar; \\/\\/\\$$/;\"\tp",
          std::string(100, 'L') + "\tu.pas\t/^procedure " + std::string(86, 'L') + "/;\"\tp"}},
        {TExcmd::Combine, 0,
         {"Slash\tu.pas\t1;/^procedure Slash; \\/\\/ a\\/b \\\\ c \\$$/;\"\tp",
          "Dollar\tu.pas\t2;/^procedure Dollar; \\/\\/\\$$/;\"\tp",
          std::string(100, 'L') + "\tu.pas\t3;/^procedure " + std::string(100, 'L') + ";$/;\"\tp"}},
    };
    for (const auto& c : cases) {
        o.Excmd = c.excmd;
        o.PatternLengthLimit = c.limit;
        EXPECT_EQ(Lines(Tags(unit, o)), c.lines);
    }
    o.FileFormat = 1;
    o.Excmd = TExcmd::Number;
    EXPECT_EQ(Lines(Tags("procedure A;\n", o)), std::vector<std::string>{"A\tu.pas\t1"});
}

TEST(TagsFormat, FieldsKindsAndExtras)
{
    const std::string unit = "unit U; interface type\n  TShape = class(TObject, IFoo)\n  private\n"
                             "    FX: Integer;\n  public\n    procedure Paint(C: TCanvas); virtual;\n  end;\n"
                             "implementation\nconst Hidden = 1;\nprocedure TShape.Paint(C: TCanvas);\nbegin\nend;\nend.\n";
    TTagsOptions o;
    o.Excmd = TExcmd::Number;
    EXPECT_EQ(Lines(Tags(unit, o)),
              (std::vector<std::string>{"U\tu.pas\t1;\"\tu", "TShape\tu.pas\t2;\"\tc",
                                        "FX\tu.pas\t4;\"\tm\tclass:TShape\taccess:private",
                                        "Paint\tu.pas\t6;\"\tp\tclass:TShape\taccess:public",
                                        "Hidden\tu.pas\t9;\"\tk\tfile:",
                                        "Paint\tu.pas\t10;\"\tp\tclass:TShape\taccess:public\timplementation:body"}));
    ApplyFieldsOption("+nKzZSeit-f", o.Fields);
    ApplyKindsOption("-{unit}m-k", o.Kinds);
    ApplyExtrasOption("+q", o);
    EXPECT_EQ(Lines(Tags(unit, o)),
              (std::vector<std::string>{
                  "TShape\tu.pas\t2;\"\tkind:class\tline:2\tinherits:TObject,IFoo\tend:7",
                  "Paint\tu.pas\t6;\"\tkind:procedure\tline:6\tscope:class:TShape\taccess:public\tsignature:(C: TCanvas)\tend:6",
                  "TShape.Paint\tu.pas\t6;\"\tkind:procedure\tline:6\tscope:class:TShape\taccess:public\tsignature:(C: TCanvas)\tend:6",
                  "Paint\tu.pas\t10;\"\tkind:procedure\tline:10\tscope:class:TShape\taccess:public\timplementation:body\tsignature:(C: TCanvas)\tend:12",
                  "TShape.Paint\tu.pas\t10;\"\tkind:procedure\tline:10\tscope:class:TShape\taccess:public\timplementation:body\tsignature:(C: TCanvas)\tend:12"}));
    uint32_t fields = 0, kinds = 0;
    for (const char* bad : {"+Q", "{nosuch}", "{line"})
        EXPECT_THROW(ApplyFieldsOption(bad, fields), platform::Exception) << bad;
    for (const char* bad : {"+j", "{nosuch}"})
        EXPECT_THROW(ApplyKindsOption(bad, kinds), platform::Exception) << bad;
    EXPECT_THROW(ApplyExtrasOption("+r", o), platform::Exception);
}

TEST(TagsFormat, JsonLinesAndEtags)
{
    const std::string unit = "unit U; interface type\n  TShape = class\n    procedure Paint(const S: string = '\"'); end;\n";
    TTagsOptions o;
    o.Format = TOutputFormat::Json;
    o.Excmd = TExcmd::Pattern;
    o.Fields |= fdLine | fdSignature;
    const auto json = Lines(Tags(unit, o));
    ASSERT_EQ(json.size(), 3u);
    const QJsonObject paint = QJsonDocument::fromJson(QByteArray::fromStdString(json[2])).object();
    EXPECT_EQ(paint["_type"].toString(), "tag");
    EXPECT_EQ(paint["name"].toString(), "Paint");
    EXPECT_EQ(paint["path"].toString(), "u.pas");
    EXPECT_EQ(paint["pattern"].toString(), "/^    procedure Paint(const S: string = '\"'); end;$/");
    EXPECT_EQ(paint["kind"].toString(), "procedure");
    EXPECT_EQ(paint["line"].toInt(), 3);
    EXPECT_EQ(paint["scope"].toString(), "TShape");
    EXPECT_EQ(paint["scopeKind"].toString(), "class");
    EXPECT_EQ(paint["signature"].toString(), "(const S: string = '\"')");

    // Emacs: the line up to the name, DEL, the name, SOH, line, and the byte in the file
    // where the line starts: each CR of a CR LF counted, a lone CR or LF one byte.
    o.Format = TOutputFormat::Etags;
    EXPECT_EQ(Lines(Tags("unit U;\r\ninterface\r\nprocedure Go;\r\n", o)),
              (std::vector<std::string>{"unit U\x7fU\x01" "1,0", "procedure Go\x7fGo\x01" "3,20"}));
    EXPECT_EQ(Lines(Tags("unit U;\r\ninterface\nprocedure A;\rprocedure Go;\r\nprocedure B;\n", o)),
              (std::vector<std::string>{"unit U\x7fU\x01" "1,0", "procedure A\x7f" "A\x01" "3,19",
                                        "procedure Go\x7fGo\x01" "4,32", "procedure B\x7f" "B\x01" "5,47"}));
}

class TempTree {
public:
    // count units of a few declarations each, in nested folders, LF and CR LF.
    explicit TempTree(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string dir = FDir.File("src/d" + std::to_string(i % 7) + "/e" + std::to_string(i % 3));
            fs::create_directories(dir);
            const std::string eol = i % 2 ? "\r\n" : "\n";
            std::string u = "unit U" + std::to_string(i) + ";" + eol + "interface" + eol + "type" + eol;
            // Names shared between units, in both cases, so the sort has ties to keep.
            u += "  TItem = class" + eol + "    procedure Run; virtual;" + eol + "    property Name: string read FName;" +
                 eol + "  end;" + eol;
            u += "  titem" + std::to_string(i % 10) + " = (v" + std::to_string(i) + ", w" + std::to_string(i) + ");" + eol;
            u += "procedure Go" + std::to_string(i % 50) + ";" + eol + "implementation" + eol;
            u += "procedure TItem.Run;" + eol + "begin" + eol + "end;" + eol + "end." + eol;
            testing_support::WriteFile(dir + "/u" + std::to_string(i) + ".pas", u);
        }
    }
    std::string File(const std::string& name) const { return FDir.File(name); }

private:
    testing_support::TempDir FDir;
};

std::string MakeAll(TTagsRequest request)
{
    std::string out;
    const TTagsReport report = MakeTags(request, [&](std::string_view b) { out.append(b); });
    EXPECT_TRUE(report.Errors.empty());
    if (request.Output != "-")
        out = testing_support::ReadFile(request.Output);
    return out;
}

// The tags file does not depend on the number of threads.
// A field's value keeps every byte but a backslash and a TAB, which are escaped, the
// bytes next to them and the other control bytes included.
TEST(TagsFormat, FieldValuesEscapeBackslashesAndTabsOnly)
{
    const struct {
        std::string inString; // the bytes of a default value's string
        std::string written;  // as the signature field shows them
    } cases[] = {
        {"plain", "plain"},
        {"a\\b", "a\\\\b"},
        {"\\", "\\\\"},
        {"\t", "\\t"},
        {"x\ty\\\tz", "x\\ty\\\\\\tz"},
        {std::string("\x01\x08\x0b\x0c\x0e\x1f", 6), std::string("\x01\x08\x0b\x0c\x0e\x1f", 6)},
        {"\x5b\x5d\x7f\xe9\xff", "\x5b\x5d\x7f\xe9\xff"},
    };
    TTagsOptions o;
    o.Excmd = TExcmd::Number;
    o.Fields = fdKind | fdSignature;
    for (const auto& c : cases) {
        const std::string unit = "procedure P(const S: string = '" + c.inString + "');\n";
        EXPECT_EQ(Lines(Tags(unit, o)),
                  std::vector<std::string>{"P\tu.pas\t1;\"\tp\tsignature:(const S: string = '" + c.written + "')"})
            << c.written;
    }
}

// A scan that leaves out the texts the options do not show gives the same lines as a
// scan with all of them, for every field that shows one, alone or with others, in each
// output format.
TEST(TagsFormat, AScanForTheTextsShownGivesTheSameLines)
{
    struct Case {
        const char* fields;
        TOutputFormat format;
        bool qualified;
    } cases[] = {
        {"", TOutputFormat::UCtags, false},       {"+S", TOutputFormat::UCtags, false},
        {"+t", TOutputFormat::UCtags, false},     {"+i", TOutputFormat::UCtags, true},
        {"+St-s", TOutputFormat::UCtags, false},  {"*", TOutputFormat::UCtags, false},
        {"+ti", TOutputFormat::Json, false},     {"+S", TOutputFormat::Json, true},
        {"", TOutputFormat::Etags, false},       {"+Sti", TOutputFormat::Etags, false},
    };
    for (const char* name : {"Ledger.pas", "Plotter.pas", "Drawing.pas"}) {
        const TUnitText unit = LoadUnitFile(testing_support::SourcePath(std::string("tests/index/fixtures/") + name));
        TDeclarationList all;
        ScanUnitText(unit, all);
        for (const auto& c : cases) {
            TTagsOptions o;
            o.Format = c.format;
            o.Qualified = c.qualified;
            ApplyFieldsOption(c.fields, o.Fields);
            TDeclarationList shown;
            ScanUnitText(unit, shown, TextsShown(o));
            const std::string want(FormatTags({all.begin(), all.size()}, unit, name, o).Text);
            EXPECT_EQ(std::string(FormatTags({shown.begin(), shown.size()}, unit, name, o).Text), want)
                << name << " " << c.fields;
        }
    }
}

TEST(TagsFile, OneThreadAndManyGiveTheSameBytes)
{
    TempTree tree(3000);
    for (const TSortOrder sort : {TSortOrder::Sorted, TSortOrder::FoldCase, TSortOrder::Unsorted}) {
        for (const TOutputFormat format : {TOutputFormat::UCtags, TOutputFormat::Etags, TOutputFormat::Json}) {
            TTagsRequest r;
            r.Inputs = {tree.File("src")};
            r.Recurse = true;
            r.Output = "-";
            r.Options.Sort = sort;
            r.Options.Format = format;
            r.Options.Qualified = true;
            r.Threads = 1;
            const std::string one = MakeAll(r);
            EXPECT_GT(one.size(), 3000u * 200);
            for (const unsigned threads : {2u, 8u, 16u}) {
                r.Threads = threads;
                EXPECT_TRUE(MakeAll(r) == one) << threads << " threads, sort " << static_cast<int>(sort);
            }
        }
    }
}

// An update reads only what changed, and gives what a fresh run gives.
TEST(TagsFile, UpdateRescansOnlyWhatChanged)
{
    TempTree tree(400);
    TTagsRequest r;
    r.Inputs = {tree.File("src")};
    r.Recurse = true;
    r.Output = tree.File("tags");
    r.Options.Qualified = true;
    TTagsReport report = MakeTags(r, nullptr);
    ASSERT_TRUE(report.Errors.empty());
    EXPECT_EQ(report.Scanned, 400u);

    r.Update = true;
    const std::string before = testing_support::ReadFile(r.Output);
    struct stat st0;
    ::stat(r.Output.c_str(), &st0);
    report = MakeTags(r, nullptr);
    EXPECT_EQ(report.Scanned, 0u);
    EXPECT_FALSE(report.Written); // nothing changed: the file is left alone
    EXPECT_EQ(testing_support::ReadFile(r.Output), before);

    // Change one unit (its size), touch another (its time), remove a third, add one.
    const std::string changed = tree.File("src/d3/e0/u3.pas");
    testing_support::WriteFile(changed, "procedure Fresh;\nprocedure Fresh2;\n");
    const std::string touched = tree.File("src/d4/e1/u4.pas");
    struct utimbuf times{1000000000, 1000000000};
    ::utime(touched.c_str(), &times);
    fs::remove(tree.File("src/d5/e2/u5.pas"));
    testing_support::WriteFile(tree.File("src/d0/new.pas"), "procedure Added;\n");
    report = MakeTags(r, nullptr);
    ASSERT_TRUE(report.Errors.empty());
    EXPECT_EQ(report.Scanned, 3u);
    const std::string updated = testing_support::ReadFile(r.Output);
    EXPECT_NE(updated.find("Fresh2\t"), std::string::npos);
    EXPECT_NE(updated.find("Added\t"), std::string::npos);
    EXPECT_EQ(updated.find("u5.pas"), std::string::npos);

    r.Update = false;
    MakeAll(r);
    EXPECT_TRUE(testing_support::ReadFile(r.Output) == updated);

    // Other options make every old entry stale.
    r.Update = true;
    r.Options.Fields |= fdLine;
    report = MakeTags(r, nullptr);
    EXPECT_EQ(report.Scanned, 400u);
}

// Whether an update may leave the file alone is told from its pseudo tags: the same
// inputs in the same order, each unchanged, in every format that keeps stamps.
TEST(TagsFile, UpdateLeavesAloneOnlyTheSameInputsInTheSameOrder)
{
    TempTree tree(3);
    const std::string a = tree.File("src/d0/e0/u0.pas"), b = tree.File("src/d1/e1/u1.pas"),
                      c = tree.File("src/d2/e2/u2.pas");
    struct TCase {
        TOutputFormat Format;
        std::vector<std::string> Before, After;
        bool Rewritten;
    } cases[] = {
        {TOutputFormat::UCtags, {a, b, c}, {a, b, c}, false},
        {TOutputFormat::ECtags, {a, b, c}, {a, b, c}, false},
        {TOutputFormat::Json, {a, b, c}, {a, b, c}, false},
        {TOutputFormat::UCtags, {a, b, c}, {b, a, c}, true},  // another order
        {TOutputFormat::UCtags, {a, b, c}, {a, b}, true},     // one fewer
        {TOutputFormat::UCtags, {a, b}, {a, b, c}, true},     // one more
        {TOutputFormat::UCtags, {a, b, a}, {a, b, a}, true},  // a name twice is never taken as unchanged
        {TOutputFormat::Json, {a, b, c}, {c, b, a}, true},
    };
    for (const auto& t : cases) {
        TTagsRequest r;
        r.Output = tree.File("tags");
        r.Options.Format = t.Format;
        r.Inputs = t.Before;
        ASSERT_TRUE(MakeTags(r, nullptr).Errors.empty());
        r.Inputs = t.After;
        r.Update = true;
        const TTagsReport report = MakeTags(r, nullptr);
        EXPECT_EQ(report.Written, t.Rewritten) << static_cast<int>(t.Format) << " " << t.Before.size() << " "
                                               << t.After.size();
        const std::string updated = testing_support::ReadFile(r.Output);
        r.Update = false;
        MakeAll(r);
        EXPECT_EQ(testing_support::ReadFile(r.Output), updated) << t.Before.size() << " " << t.After.size();
    }

    // The stamps name the inputs by their places, in whatever order the lines stand;
    // a size, a time or a place that differs is a change.
    TTagsOptions o;
    std::string head;
    WriteTags({}, {}, {{"b.pas", 0, 1, 2}, {"a.pas", 1, 1, 2}}, OptionsFingerprint(o), o, 1,
              [&](std::string_view bytes) { head.append(bytes); });
    const auto same = [&](const std::string& text, const std::vector<TInput>& inputs) {
        TOldTags old;
        return ReadOldTags(text, o, true, old) && SameInputs(old, inputs);
    };
    const std::vector<TInput> inputs = {{"b.pas", "b.pas", 1, 2}, {"a.pas", "a.pas", 1, 2}};
    EXPECT_TRUE(same(head, inputs));
    const size_t at = head.find("!_TAG_TEMBRA_INPUT\ta.pas"), line = head.find('\n', at) + 1;
    std::string swapped = head.substr(0, at) + head.substr(line, head.find('\n', line) + 1 - line) +
                          head.substr(at, line - at) + head.substr(head.find('\n', line) + 1);
    EXPECT_TRUE(same(swapped, inputs));
    EXPECT_FALSE(same(head, {{"b.pas", "b.pas", 1, 2}, {"a.pas", "a.pas", 1, 3}}));
    EXPECT_FALSE(same(head, {{"a.pas", "a.pas", 1, 2}, {"b.pas", "b.pas", 1, 2}}));
    EXPECT_FALSE(same(head, {{"b.pas", "b.pas", 1, 2}}));
    // A name given twice, in the file and now, is never unchanged.
    std::string twice;
    WriteTags({}, {}, {{"a.pas", 0, 1, 2}, {"a.pas", 1, 1, 2}}, OptionsFingerprint(o), o, 1,
              [&](std::string_view bytes) { twice.append(bytes); });
    EXPECT_FALSE(same(twice, {{"a.pas", "a.pas", 1, 2}, {"a.pas", "a.pas", 1, 2}}));
}

} // namespace

namespace {

// Emacs' offsets are the bytes of the file as it is stored, for units read from disk
// whatever their line ends: LF, all CR LF, lone CRs, and a mix of them all.
TEST(TagsFile, EtagsOffsetsAreTheFilesOwnBytes)
{
    testing_support::TempDir dir;
    const std::vector<std::string> ends = {"\n", "\r\n", "\r", "\r\n\n\r"};
    std::vector<std::string> units;
    for (size_t u = 0; u < ends.size() + 1; ++u) {
        std::string text;
        for (int i = 0; i < 40; ++i) {
            // The last unit takes each line's end in turn from the others'.
            const std::string& end = u < ends.size() ? ends[u] : ends[static_cast<size_t>(i) % ends.size()];
            text += "procedure P" + std::to_string(i) + ";" + end;
        }
        units.push_back(text);
        testing_support::WriteFile(dir.File("u" + std::to_string(u) + ".pas"), text);
    }
    TTagsRequest r;
    r.Output = "-";
    r.Options.Format = TOutputFormat::Etags;
    for (size_t u = 0; u < units.size(); ++u)
        r.Inputs.push_back(dir.File("u" + std::to_string(u) + ".pas"));
    std::istringstream out(MakeAll(r));
    size_t unit = 0, seen = 0;
    for (std::string line; std::getline(out, line);) {
        if (line == "\f") {
            std::getline(out, line); // the section's head
            unit = static_cast<size_t>(std::stoi(line.substr(line.rfind('/') + 2)));
            continue;
        }
        // "procedure P7\x7fP7\x01" LINE "," OFFSET: the file holds the line at OFFSET.
        const std::string text = line.substr(0, line.find('\x7f'));
        const size_t offset = std::stoul(line.substr(line.rfind(',') + 1));
        SCOPED_TRACE(line);
        EXPECT_EQ(units[unit].compare(offset, text.size(), text), 0);
        EXPECT_TRUE(offset == 0 || units[unit][offset - 1] == '\n' || units[unit][offset - 1] == '\r');
        ++seen;
    }
    EXPECT_EQ(seen, units.size() * 40);
}

} // namespace
