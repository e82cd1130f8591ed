// The editor commands on a UTF-8 unit do what they do on its Windows-1252 twin (the
// same unit with '?' for each character that code page lacks), and what they write goes
// in as UTF-8 beside characters left as they were: the header, the separator, a
// template, the version stamp from the file's history, and the tag browser's tags,
// references and jumps.
#include "tests/addin/core/CommandFixture.h"

#include "addin/core/HeaderText.h"
#include "addin/templates/GetSSVer.h"
#include "addin/ui/TagBrws.h"
#include "addin/ui/TagBrwsList.h"
#include "host/kit/AnsiView.h"
#include "platform/Ansi.h"
#include "platform/TextFile.h"
#include "tests/addin/ui/BrowserTestSupport.h"

#include <QDate>
#include <QLocale>
#include <QStringList>

#include <vector>

namespace {

using namespace addin;
using browser_test::ModalScript;
using browser_test::WithCrLf;
using sdk::TEditPos;

// Cyrillic and CJK beside letters Windows-1252 has; a routine whose name holds letters
// it lacks; a history line whose number follows a no-break space (two bytes in UTF-8,
// one in the twin).
const std::string Source = "unit Greetings;\n"
                           "{ Gr\xC3\xBC\xC3\x9F" "e, \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xE4\xB8\x96\xE7\x95\x8C \xE2\x80\x94 \xE2\x82\xAC" "5 }\n"
                           "interface\n"
                           "\n"
                           "type\n"
                           "  TGreeter = class(TObject)\n"
                           "  public\n"
                           "    procedure Say\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82;\n"
                           "    procedure Say(const AText: string);\n"
                           "  end;\n"
                           "\n"
                           "implementation\n"
                           "\n"
                           "{\n"
                           "*****************  Version\xC2\xA0" "12  *****************\n"
                           "}\n"
                           "\n"
                           "procedure TGreeter.Say(const AText: string);\n"
                           "begin\n"
                           "  WriteLn('\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, ', AText, ' \xE4\xB8\x96\xE7\x95\x8C'); Say\n"
                           "end;\n"
                           "\n"
                           "procedure TGreeter.Say\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82;\n"
                           "begin\n"
                           "  Say('\xC3\xA9');\n"
                           "end;\n"
                           "\n"
                           "end.\n";

// Line 20, "  WriteLn('Привет, ', AText, ' 世界'); Say": the cursor at its end, in the
// characters the user sees.
constexpr int KeyLine = 20;
constexpr int16_t KeyEnd = 41;

std::string Today()
{
    const QDate d = QDate::currentDate();
    return QString::asprintf("%02d ", d.day()).toStdString()
        + platform::Utf8ToAnsi(QLocale::system().monthName(d.month()).toStdString()) + " "
        + std::to_string(d.year());
}

// The text of line n (1-based) of CR LF text, without its line end.
std::string LineOf(const std::string& text, int n)
{
    size_t from = 0;
    for (int i = 1; i < n; ++i)
        from = text.find("\r\n", from) + 2;
    return text.substr(from, text.find("\r\n", from) - from);
}

struct TBrowse {
    std::vector<std::string> Tags;       // as the list shows them, with their lines
    std::vector<std::string> References; // of the routine chosen
    int Line = 0;                        // where the editor went
};

class EncodingCommandsTest : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        SetAuthor("Zo\xEB \xC5ngstr\xF6m", "ZAE");
        // The same name in another folder: the header shows it.
        Utf8Path = Dir.File("Greetings.pas");
        TwinPath = TwinDir.File("Greetings.pas");
        testing_support::WriteFile(Utf8Path, Source);
        testing_support::WriteFile(TwinPath, kit::ToAnsiView(Source));
        OpenBoth();
    }

    void OpenBoth()
    {
        Host->OpenDocument(TwinPath, WithCrLf(kit::ToAnsiView(Source)));
        Host->OpenDocument(Utf8Path, WithCrLf(Source), kit::TTextEncoding::Utf8);
    }

    // Runs command on the twin, then on the UTF-8 unit, each from cursor; then the UTF-8
    // unit reads as the twin does and the cursor stands in the same place.
    void OnBoth(TEditPos cursor, const std::function<void()>& command)
    {
        for (const std::string& path : {TwinPath, Utf8Path}) {
            Host->SetCurrentFile(path);
            Host->SetCursor(path, cursor);
            Run(command);
        }
        EXPECT_EQ(kit::ToAnsiView(Host->Text(Utf8Path)), Host->Text(TwinPath));
        EXPECT_EQ(Host->Cursor(Utf8Path), Host->Cursor(TwinPath));
        EXPECT_EQ(Host->UndoCount(Utf8Path), 1);
    }

    TBrowse Browse(const std::string& path, TEditPos cursor)
    {
        Host->SetCurrentFile(path);
        Host->SetCursor(path, cursor);
        TBrowse seen;
        ModalScript modal([&seen](TFrmTagBrowser& f) {
            seen.Tags.push_back("preselected " + std::to_string(f.lbxTags->SelectedRow()));
            for (int row = 0; row < f.TagItems->Count(); ++row)
                seen.Tags.push_back((*f.TagItems)[row].Name + " @" + std::to_string((*f.TagItems)[row].LineNo));
            // "Say" finds Say??????, the routine after it is Say, and the lines that
            // mention Say hold letters of both kinds.
            QTest::keyClicks(f.lbxTags, QStringLiteral("Say"));
            seen.Tags.push_back("found " + std::to_string(f.lbxTags->SelectedRow()));
            QTest::keyClick(f.lbxTags, Qt::Key_Down);
            f.ShowReferences();
            for (int i = 0; i < f.RefItems.Count(); ++i)
                seen.References.push_back(f.RefItems[i].Name);
            QTest::keyClick(f.lbxTags, Qt::Key_Return); // its implementation
        });
        Run([this] { Expert().BrowseTagsClick(); });
        EXPECT_TRUE(modal.Ran);
        seen.Line = Host->Cursor(path).Line;
        return seen;
    }

    testing_support::TempDir TwinDir;
    std::string Utf8Path;
    std::string TwinPath;
};

TEST_F(EncodingCommandsTest, TheFileHeaderGoesInAsUtf8BeforeTheUntouchedUnit)
{
    OnBoth(TEditPos{5, 9}, [this] { Expert().InsertHeaderClick(Expert().HeaderItem); });
    std::string header;
    for (const std::string& line : FileHeaderLines(Utf8Path, "Zo\xEB \xC5ngstr\xF6m", Today()))
        header += platform::AnsiToUtf8(line) + "\r\n";
    EXPECT_EQ(Host->Text(Utf8Path), header + WithCrLf(Source));
    EXPECT_NE(header.find("Copyright \xC2\xA9 ZAF"), std::string::npos);
    EXPECT_NE(header.find("Zo\xC3\xAB \xC3\x85ngstr\xC3\xB6m"), std::string::npos);
}

TEST_F(EncodingCommandsTest, TheSeparatorGoesAtTheStartOfTheCursorsLineAfterWideCharacters)
{
    OnBoth(TEditPos{12, 3}, [this] { Expert().InsertHeaderClick(Expert().SeparatorItem); });
    const std::string crlf = WithCrLf(Source);
    const size_t line3 = crlf.find("interface");
    EXPECT_EQ(Host->Text(Utf8Path), crlf.substr(0, line3) + "//" + std::string(70, '-') + "//\r\n" + crlf.substr(line3));
}

TEST_F(EncodingCommandsTest, ATemplateReplacesItsKeyAfterWideCharactersAndItsLettersBecomeUtf8)
{
    SetTemplates({{"Say", "Greet(\xAB~\xBB);\r\n// \xA9 \x80"}});
    OnBoth(TEditPos{KeyEnd, KeyLine}, [this] { Expert().ApplyTemplateClick(); });
    const std::string text = Host->Text(Utf8Path);
    EXPECT_EQ(LineOf(text, KeyLine),
        "  WriteLn('\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, ', AText, ' \xE4\xB8\x96\xE7\x95\x8C'); "
        "Greet(\xC2\xAB\xC2\xBB);");
    EXPECT_EQ(LineOf(text, KeyLine + 1), std::string(KeyEnd - 4, ' ') + "// \xC2\xA9 \xE2\x82\xAC");
    EXPECT_EQ(LineOf(text, KeyLine + 2), "end;");
    // Between the guillemets, in characters: the key's column and "Greet(" and one.
    EXPECT_EQ(Host->Cursor(Utf8Path), (TEditPos{static_cast<int16_t>(KeyEnd - 3 + 7), KeyLine}));
    Host->Undo(Utf8Path);
    EXPECT_EQ(Host->Text(Utf8Path), WithCrLf(Source));
}

TEST_F(EncodingCommandsTest, TheVersionStampReadsTheHistoryOfTheFileAsTheTwinsDoes)
{
    SetTemplates({{"Say", "VERSION"}});
    OnBoth(TEditPos{KeyEnd, KeyLine}, [this] { Expert().ApplyTemplateClick(); });
    EXPECT_EQ(LineOf(Host->Text(Utf8Path), KeyLine),
        "  WriteLn('\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, ', AText, ' \xE4\xB8\x96\xE7\x95\x8C'); V13ZAE ");
    // The file's own bytes would give no version: the no-break space is two of them.
    const platform::TFileView view = platform::SetFileView({});
    EXPECT_EQ(GetSSVersion(Utf8Path), 0);
    platform::SetFileView(view);
    EXPECT_EQ(GetSSVersion(Utf8Path), 13);
}

TEST_F(EncodingCommandsTest, TheTagBrowserListsFindsAndJumpsAsInTheTwin)
{
    // The cursor on the "Say" at the end of line 20, after the wide characters: the
    // identifier there preselects the first tag it begins.
    const TEditPos onSay{static_cast<int16_t>(KeyEnd - 2), KeyLine};
    LastSearch.clear();
    const TBrowse twin = Browse(TwinPath, onSay);
    LastSearch.clear();
    const TBrowse utf8 = Browse(Utf8Path, onSay);
    EXPECT_EQ(utf8.Tags, twin.Tags);
    EXPECT_EQ(utf8.References, twin.References);
    EXPECT_EQ(utf8.Line, twin.Line);
    EXPECT_EQ(utf8.Tags[0], "preselected 1");
    EXPECT_EQ(utf8.Tags[2], "Say??????; @8");
    EXPECT_EQ(utf8.Tags.back(), "found 1");
    EXPECT_EQ(utf8.Line, 18) << "the body of Say";
    EXPECT_EQ(utf8.References,
        (std::vector<std::string>{"  20 WriteLn('??????, ', AText, ' ?" "?'); Say", "  25 Say('\xE9');"}));
}

} // namespace
