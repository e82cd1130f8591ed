// Lazarus's .dci files in and out: the fixture is a file of our own in Lazarus's
// format, with as many entries as a Lazarus install ships, macros and carets.
#include "addin/templates/DciFormat.h"

#include "tests/support/Support.h"
#include "tests/addin/templates/FormatError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

using namespace addin;

namespace {

using testing_support::ReadFile;
using testing_support::SourcePath;

std::string Fixture() { return ReadFile(SourcePath("tests/addin/templates/fixtures/Lazarus.dci")); }

size_t EntryLines(const std::string& dci)
{
    size_t n = 0;
    std::istringstream in(dci);
    for (std::string line; std::getline(in, line);)
        n += !line.empty() && line[0] == '[';
    return n;
}

std::map<std::string, std::string> ByKey(const TTemplateSet& set)
{
    std::map<std::string, std::string> out;
    for (const TTemplateItemRec& item : set.Items)
        out.emplace(item.Key, item.Template);
    return out;
}

bool SameRows(const std::vector<TTemplateItemRec>& a, const std::vector<TTemplateItemRec>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Key != b[i].Key || a[i].Template != b[i].Template)
            return false;
    return true;
}

TEST(DciFormat, TheFixtureImportsEveryEntryWithItsCaret)
{
    const std::string dci = Fixture();
    const TTemplateSet set = ReadDci(dci);
    ASSERT_EQ(set.Items.size(), EntryLines(dci));
    ASSERT_EQ(set.Items.size(), 56u);
    EXPECT_EQ(set.Items.front().Key, "arr");
    EXPECT_EQ(set.Items.back().Key, "date");
    std::map<std::string, std::string> rows = ByKey(set);
    const std::pair<const char*, const char*> expected[] = {
        { "arr", "array[0..~] of ;" },
        { "arrc", "Name: array[0..1] of ElemType = (~, );" },
        { "b", "begin\r\n  ~\r\nend" },
        { "case", "case ~ of\r\n  : ;\r\n  : ;\r\nend;" },
        { "cls", "TName = class(Ancestor)\r\nprivate\r\n  ~\r\nprotected\r\npublic\r\n  constructor Create;\r\n"
                 "  destructor Destroy; override;\r\npublished\r\nend;" },
        { "dbg", "DebugLn([' ', ~]);" },
        { "fin", "finalization\r\n  ~" },
        { "for", "for I := 0 to ~ do" },
        { "hdr", "{ Unit written  at \r\n  ~\r\n}" },
        { "ifb", "if ~ then\r\nbegin\r\n\r\nend;" },
        { "ifdef", "{$IFDEF ~}\r\n{$ELSE}\r\n{$ENDIF}" },
        { "lst", "List := TStringList.Create;\r\ntry\r\n  ~\r\nfinally\r\n  List.Free;\r\nend;" },
        { "of", "case ~ of\r\nend;" },
        { "sc", "~" },
        { "stat", "Mask = $FF~;" },
        { "trycf", "~Obj := TObject.Create;\r\ntry\r\n\r\nfinally\r\n  Obj.Free;\r\nend;" },
        { "bar", "if (a~b) or (c|d) then" }, // only the first bar is the caret
        { "tilde", "x := not ~~y;" },       // "[key]" without a comment
        { "date", "// $Date() stays as it is~" },
    };
    for (const auto& [key, text] : expected)
        EXPECT_EQ(rows[key], text) << key;
    for (const TTemplateItemRec& item : set.Items)
        EXPECT_EQ(std::count(item.Template.begin(), item.Template.end(), '~'), item.Key == "tilde" ? 2 : 1) << item.Key;
}

TEST(DciFormat, MacrosAreReportedWithWhatWasDone)
{
    const TTemplateSet set = ReadDci(Fixture());
    using N = TTemplateNote;
    EXPECT_THAT(set.Notes,
        ::testing::ElementsAre(N { "arrc", "$Param(Name)", "kept its name Name as text" },
            N { "arrc", "$Param(ElemType)", "kept its name ElemType as text" }, N { "b", "$AddSemicolon()", "dropped" },
            N { "cls", "$Param(Name)", "kept its name Name as text" },
            N { "cls", "$Param(Ancestor)", "kept its name Ancestor as text" },
            N { "con", "$Param(ClassName)", "kept its name ClassName as text" },
            N { "des", "$Param(ClassName)", "kept its name ClassName as text" },
            N { "dbg", "$ProcedureName()", "dropped" }, N { "for", "$Param(I)", "kept its name I as text" },
            N { "for", "$Param(0)", "kept its name 0 as text" }, N { "forb", "$Param(I)", "kept its name I as text" },
            N { "forb", "$Param(Count)", "kept its name Count as text" },
            N { "fun", "$Param(Name)", "kept its name Name as text" },
            N { "fun", "$Param(ResultType)", "kept its name ResultType as text" }, N { "hdr", "$Date()", "dropped" },
            N { "hdr", "$Time()", "dropped" }, N { "lst", "$Param(List)", "kept its name List as text" },
            N { "lst", "$Param(List,Sync=1)", "kept its name List as text" }, N { "of", "$OfAll()", "dropped" },
            N { "pro", "$Param(Name)", "kept its name Name as text" }, N { "sc", "$PrevWord(1)", "dropped" },
            N { "sc", "$AddSemicolon()", "dropped" },
            N { "tilde", "~", "kept; Tembra takes it for the cursor marker" }));
}

TEST(DciFormat, ExportThenImportGivesTheSameTable)
{
    const TTemplateSet imported = ReadDci(Fixture());
    const TTemplateFile exported = WriteDci(imported.Items);
    // "tilde" holds a second "~", which Tembra never writes; every other entry goes out.
    EXPECT_THAT(exported.Notes, ::testing::ElementsAre(TTemplateNote { "tilde", "further ~", "dropped, as Tembra drops them" }));
    EXPECT_EQ(exported.Count, 56);
    std::vector<TTemplateItemRec> expected = imported.Items;
    expected[54].Template = "x := not ~y;";
    const TTemplateSet again = ReadDci(exported.Bytes);
    EXPECT_TRUE(SameRows(again.Items, expected));
    EXPECT_TRUE(again.Notes.empty()) << "an export holds no macros to report";
    // A Lazarus user sees a comment, the caret as "|", and no attributes.
    EXPECT_THAT(exported.Bytes, ::testing::StartsWith("[arr | array[0..] of ;]\narray[0..|] of ;\n[arrc | "));
    EXPECT_EQ(exported.Bytes.find("$(Attributes"), std::string::npos);
}

TEST(DciFormat, TheFilesLineEndsAndEncodingDoNotMatter)
{
    const std::string lf = "[beg | block]\nbegin\n  |\nend;\n[caf\xC3\xA9 | \xE2\x82\xAC]\n'\xC3\xA9' |\n";
    std::string crlf;
    for (const char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string ansi = "[beg | block]\r\nbegin\r\n  |\r\nend;\r\n[caf\xE9 | \x80]\r\n'\xE9' |\r\n";
    for (const std::string& file : { lf, crlf, ansi, "\xEF\xBB\xBF" + lf }) {
        const TTemplateSet set = ReadDci(file);
        ASSERT_EQ(set.Items.size(), 2u);
        EXPECT_EQ(set.Items[0].Template, "begin\r\n  ~\r\nend;");
        EXPECT_EQ(set.Items[1].Key, "caf\xE9");
        EXPECT_EQ(set.Items[1].Template, "'\xE9' ~");
        EXPECT_TRUE(set.Notes.empty());
    }
}

TEST(DciFormat, EdgesOfAnEntry)
{
    const struct {
        const char* Name;
        const char* File;
        const char* Key;
        const char* Template;
    } cases[] = {
        { "blank lines between entries belong to the text", "[a | x]\nbegin|\n\n[b | y]\nz\n", "a", "begin~\r\n" },
        { "line breaks at the start are dropped", "[a | x]\n\n\nbegin|\n", "a", "begin~" },
        { "and after the attributes", "[a | x]\n$(AttributesStart)\nKeepSubIndent=true\n$(AttributesEnd)\n\nx|\n", "a",
            "x~" },
        { "an entry without text", "[a | x]\n[b | y]\n", "a", "" },
        { "no caret", "[a | x]\nbegin end;\n", "a", "begin end;" },
        { "the key runs to the first blank", "[a.b\t| x]\ny|\n", "a.b", "y~" },
        { "the old macro mark", "[a | x]\n$(EnableMakros)$Date()|\n", "a", "~" },
        { "an unclosed macro is text", "[a | x]\n$(AttributesStart)\nEnableMakros=true\n$(AttributesEnd)\n$Param(x|\n",
            "a", "$Param(x~" },
    };
    for (const auto& c : cases) {
        const TTemplateSet set = ReadDci(c.File);
        ASSERT_FALSE(set.Items.empty()) << c.Name;
        EXPECT_EQ(set.Items[0].Key, c.Key) << c.Name;
        EXPECT_EQ(set.Items[0].Template, c.Template) << c.Name;
    }
}

// "[" alone, or a blank before the first "|", names no key: no typed word could expand
// such an entry, and an export would leave it out, so it is not imported unseen.
TEST(DciFormat, AnEntryWithoutAKeyIsLeftOutWithItsLine)
{
    const TTemplateSet set = ReadDci("[\nnothing\n[a | x]\ny|\n[ | c]\nz\n[]\nw\n[ ]\n");
    ASSERT_EQ(set.Items.size(), 1u);
    EXPECT_EQ(set.Items[0].Key, "a");
    EXPECT_EQ(set.Items[0].Template, "y~");
    using N = TTemplateNote;
    EXPECT_THAT(set.Notes,
        ::testing::ElementsAre(N { "", "line 1: an entry without a key", "left out" },
            N { "", "line 5: an entry without a key", "left out" }, N { "", "line 7: an entry without a key", "left out" },
            N { "", "line 9: an entry without a key", "left out" }));
}

// Texts made to cost a reader time for each character: many macros that never close,
// a million line breaks before the text. Both read in one pass.
TEST(DciFormat, UnclosedMacrosAndLongLeadsAreReadInOnePass)
{
    const std::string macros = "[a | x]\n$(AttributesStart)\nEnableMakros=true\n$(AttributesEnd)\n";
    std::string open;
    for (int i = 0; i < 200000; ++i)
        open += "$A(";
    const TTemplateSet unclosed = ReadDci(macros + open + "$Param(Name)|\n");
    ASSERT_EQ(unclosed.Items.size(), 1u);
    EXPECT_EQ(unclosed.Items[0].Template, open + "Name~");
    const TTemplateSet lead = ReadDci("[a | x]\n" + std::string(1000000, '\n') + "x|\n");
    ASSERT_EQ(lead.Items.size(), 1u);
    EXPECT_EQ(lead.Items[0].Template, "x~");
}

TEST(DciFormat, FilesThatAreNoDci)
{
    const std::pair<const char*, const char*> cases[] = {
        { "just text\n[a | x]\ny\n", "line 1: a .dci entry starts with a line \"[key | comment]\"" },
        { "\n\n[a | x]\n$(AttributesStart)\nEnableMakros=true\n", "line 3: the attributes of a have no $(AttributesEnd)" },
    };
    for (const auto& [file, error] : cases)
        EXPECT_EQ(FormatError([file = file] { ReadDci(file); }), error) << file;
    EXPECT_TRUE(ReadDci("\n  \n").Items.empty());
}

TEST(DciFormat, TemplatesTheFormatCannotHoldAreLeftOutWithANote)
{
    const std::vector<TTemplateItemRec> rows {
        { "ok", "x~|y" },
        { "ver", "VERSION" },
        { "", "empty key" },
        { "a b", "blank in the key" },
        { "attr", "x\r\n[Weak] y" },
        { "bar", "a|b~" },
        { "nobar", "a|b" },
        { "lone", "a\nb" },
        { "lead", "\r\nx" },
        { "attrs", "$(AttributesStart)\r\nEnableMakros=true\r\n$(AttributesEnd)\r\n$Date()" },
        { "macros", "$(EnableMakros)$Date()" },
    };
    const TTemplateFile file = WriteDci(rows);
    using N = TTemplateNote;
    EXPECT_THAT(file.Notes,
        ::testing::ElementsAre(N { "ver", "VERSION, a version stamp, has no .dci form", "left out" },
            N { "", "a .dci entry needs a key", "left out" },
            N { "a b", "a .dci key ends at the first blank", "left out" },
            N { "attr", "a line starting with [ would start a new .dci entry", "left out" },
            N { "bar", "a | before the cursor marker would become the cursor", "left out" },
            N { "nobar", "a | before the cursor marker would become the cursor", "left out" },
            N { "lone", "a lone CR or LF has no .dci form", "left out" },
            N { "lead", "a .dci text cannot start with a line break", "left out" },
            N { "attrs", "a .dci text starting with $(AttributesStart) would be read as its attributes", "left out" },
            N { "macros", "a .dci text starting with $(EnableMakros) would turn Lazarus's macros on", "left out" }));
    EXPECT_EQ(file.Bytes, "[ok | x|y]\nx||y\n");
    const TTemplateSet back = ReadDci(file.Bytes);
    ASSERT_EQ(back.Items.size(), 1u);
    EXPECT_EQ(back.Items[0].Template, "x~|y");
}

// Where a Lazarus install keeps its code templates; TEMBRA_LAZARUS_DCI names another.
std::vector<std::string> InstalledLazarusFiles()
{
    std::vector<std::string> found;
    if (const char* given = std::getenv("TEMBRA_LAZARUS_DCI"))
        found.push_back(given);
    namespace fs = std::filesystem;
    std::error_code ec;
    // An install ships ide/lazarus_dci_file.dci (Debian's lazarus-src), which the IDE
    // copies to the user's lazarus.dci on its first start.
    const auto look = [&](const fs::path& ide) {
        for (const char* name : { "lazarus.dci", "lazarus_dci_file.dci" })
            if (fs::exists(ide / name, ec))
                found.push_back((ide / name).string());
    };
    for (const char* root : { "/usr/lib/lazarus", "/usr/share/lazarus", "/usr/lib64/lazarus", "/usr/local/share/lazarus",
             "/opt/lazarus" }) {
        look(fs::path(root) / "ide");
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
            look(it->path() / "ide");
    }
    if (const char* home = std::getenv("HOME"))
        if (fs::exists(std::string(home) + "/.lazarus/lazarus.dci", ec))
            found.push_back(std::string(home) + "/.lazarus/lazarus.dci");
    return found;
}

TEST(DciFormat, ARealLazarusFileImportsWholeAndComesBack)
{
    const std::vector<std::string> files = InstalledLazarusFiles();
    if (files.empty())
        GTEST_SKIP() << "no Lazarus installed (looked in /usr/lib/lazarus, /usr/share/lazarus, ~/.lazarus; "
                        "TEMBRA_LAZARUS_DCI names a file)";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string dci = ReadFile(path);
        const TTemplateSet set = ReadDci(dci);
        EXPECT_EQ(set.Items.size(), EntryLines(dci));
        const auto noted = [](const TTemplateNotes& notes, const std::string& key, const std::string& done) {
            return std::any_of(notes.begin(), notes.end(), [&](const TTemplateNote& n) {
                return n.Key == key && n.Done.rfind(done, 0) == 0;
            });
        };
        // One caret at most, unless the text held a "~" of its own (which is noted).
        for (const TTemplateItemRec& item : set.Items) {
            if (!noted(set.Notes, item.Key, "kept; Tembra takes it")) {
                EXPECT_LE(std::count(item.Template.begin(), item.Template.end(), '~'), 1) << item.Key;
            }
        }
        for (const TTemplateNote& note : set.Notes)
            std::cout << "  " << note.Key << ": " << note.What << ": " << note.Done << '\n';
        const TTemplateFile out = WriteDci(set.Items);
        std::vector<TTemplateItemRec> kept;
        for (TTemplateItemRec item : set.Items) {
            if (noted(out.Notes, item.Key, "left out"))
                continue;
            // Tembra drops a second "~", and so does the export.
            if (const size_t caret = item.Template.find('~'); caret != std::string::npos) {
                std::string rest = item.Template.substr(caret + 1);
                std::erase(rest, '~');
                item.Template = item.Template.substr(0, caret + 1) + rest;
            }
            kept.push_back(item);
        }
        EXPECT_TRUE(SameRows(ReadDci(out.Bytes).Items, kept));
    }
}

} // namespace
