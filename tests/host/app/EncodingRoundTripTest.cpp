// A UTF-8 unit through a session with the real TEMBRA.so: typing, pasting, an undo,
// Browse Tags and its jump, Apply template (and its version stamp), Insert Separator
// and Insert File Header, then saved and compared byte for byte with the file expected.
// Its Windows-1252 twin goes through the same session and ends as the same file in its
// own encoding, but for the characters that code page lacks, which it refuses.
#include "tests/host/app/AppTestSupport.h"

#include "addin/settings/ExpReg.h"
#include "platform/Ansi.h"
#include "tests/support/Shell.h"

#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <iostream>

namespace {

using apptest::IdeTest;

class EncodingRoundTripTest : public IdeTest {
protected:
    void SetUp() override
    {
        IdeTest::SetUp();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("round-trip"));
            db.setDatabaseName(QString::fromStdString(ExeDir.File("Tembra.db")));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(QStringLiteral(R"(INSERT INTO Tembra ("KEY STRING", "TEMPLATE") VALUES (?, ?))")));
            for (const auto& [key, text] : {std::pair{"ver", "VERSION"}, {"cmt", "{ \u00AB ~ \u00BB }\r\n// \u00A9"}}) {
                q.addBindValue(QString::fromUtf8(key));
                q.addBindValue(QString::fromUtf8(text));
                ASSERT_TRUE(q.exec());
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("round-trip"));
        addin::TExpRegistry settings;
        settings.WriteAuthor("Zo\xEB \xC5ngstr\xF6m");
        settings.WriteAuthorTag("ZAE");
    }

    void PasteText(const QString& text)
    {
        QApplication::clipboard()->setText(text);
        Action("EditPasteItem")->trigger();
    }
    // Browse Tags: types the routine's name into the tag list and takes its body.
    void BrowseToBodyOf(const QString& name)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QWidget* list = dialog ? dialog->findChild<QWidget*>(QStringLiteral("lbxTags")) : nullptr;
            if (!list) {
                ADD_FAILURE() << "no tag browser";
                if (dialog)
                    dialog->close();
                return;
            }
            ran = true;
            QTest::keyClicks(list, name);
            QTest::keyClick(list, Qt::Key_Return);
        });
        Action("TagListItem")->trigger();
        EXPECT_TRUE(ran);
    }

    // The whole session, from the last lines up, so the line numbers of the file on
    // disk (which the tag browser and the version stamp read) still hold.
    void Session(app::Document& doc)
    {
        GoToEnd(doc, 29);
        TypeHere(doc, QStringLiteral(" // \u00ABok\u00BB \u20AC"));
        TypeHere(doc, QStringLiteral("\u0416"));

        BrowseToBodyOf(QStringLiteral("Wave"));
        EXPECT_EQ(doc.GetPos(0), (sdk::TEditPos{1, 27}));
        TypeHere(doc, QStringLiteral("{ \u00E9 } "));

        GoToEnd(doc, 24);
        TypeHere(doc, QStringLiteral(" cmt"));
        Action("EditKeyExtenderItem")->trigger();
        TypeHere(doc, QStringLiteral("x"));

        doc.SetPos(0, sdk::TEditPos{5, 10});
        Action("InsSeparatorItem")->trigger();

        doc.SetPos(0, sdk::TEditPos{1, 7});
        PasteText(QStringLiteral("{ Gr\u00FC\u00DFe \u2013 \u00FC }"));
        PasteText(QStringLiteral(" \u0416\u0443\u043A"));

        GoToEnd(doc, 6);
        const std::string before = doc.Text();
        TypeHere(doc, QStringLiteral("XYZ"));
        Action("EditUndoItem")->trigger();
        EXPECT_EQ(doc.Text(), before) << "the typing undone";

        GoToEnd(doc, 2);
        TypeHere(doc, QStringLiteral(" ver"));
        Action("EditKeyExtenderItem")->trigger();

        Action("InsHeaderItem")->trigger();
        Save();
    }

    // The header's date, as this machine's locale names the month, in place of "(date)"
    // and its padding; it must be today's.
    static std::string WithDateShown(std::string file, bool utf8)
    {
        const QDate d = QDate::currentDate();
        const std::string today = platform::Utf8ToAnsi(
            (QString::asprintf("%02d ", d.day()) + QLocale::system().monthName(d.month()) + QStringLiteral(" ")
                + QString::number(d.year()))
                .toUtf8()
                .toStdString());
        const std::string label = "* Date.......: ";
        const std::string value = utf8 ? platform::AnsiToUtf8(today) : today;
        const size_t at = file.find(label + value);
        EXPECT_NE(at, std::string::npos) << "no header dated today";
        if (at != std::string::npos)
            file.replace(at + label.size(), value.size() + (56 - today.size()), "(date)" + std::string(50, ' '));
        return file;
    }

    static std::string Replaced(std::string text, const std::string& piece, const std::string& by)
    {
        const size_t at = text.find(piece);
        EXPECT_NE(at, std::string::npos) << piece;
        if (at != std::string::npos)
            text.replace(at, piece.size(), by);
        return text;
    }
};

TEST_F(EncodingRoundTripTest, AUtf8UnitAndItsWindows1252TwinComeOutOfASessionAsExpected)
{
    const std::string source = testing_support::ReadFile(testing_support::SourcePath("tests/host/app/fixtures/RoundTrip.pas"));
    const std::string expected
        = testing_support::ReadFile(testing_support::SourcePath("tests/host/app/fixtures/RoundTrip.expected.pas"));
    StartIde();
    ASSERT_EQ(LoadErrors, std::vector<std::string>());

    auto utf8 = OpenUnit(source, "RoundTrip.pas");
    ASSERT_EQ(utf8->Format().Encoding, app::TEncoding::Utf8);
    Session(*utf8);
    EXPECT_EQ(WithDateShown(testing_support::ReadFile(utf8->FileName()), true), expected);
    EXPECT_TRUE(Window().statusBar()->currentMessage().isEmpty()) << "nothing was refused";
    // What other tools make of it: iconv takes it as UTF-8 throughout (it is in libc-bin,
    // on every Debian machine).
    if (testing_support::Shell("command -v iconv").Status != 0) {
        std::cerr << "iconv is not installed (Debian's libc-bin has it): the file is not shown to it\n";
    } else {
        const testing_support::TRun iconv
            = testing_support::Shell("iconv -f UTF-8 -t UTF-16 " + testing_support::Quote(utf8->FileName()));
        EXPECT_EQ(iconv.Status, 0) << iconv.Err;
    }

    // The twin: the same unit where Windows-1252 lacks a character, a '?'. What it
    // refuses, the two pieces with Cyrillic letters typed and pasted, it says so for.
    ASSERT_TRUE(QDir(QString::fromStdString(Files.Path())).mkdir(QStringLiteral("twin")));
    auto twin = OpenUnit(platform::Utf8ToAnsi(source), "twin/RoundTrip.pas");
    ASSERT_EQ(twin->Format().Encoding, app::TEncoding::Windows1252);
    Session(*twin);
    const std::string refused = Replaced(Replaced(expected, " \xD0\x96\xD1\x83\xD0\xBA", ""), "\xE2\x82\xAC\xD0\x96", "\xE2\x82\xAC");
    EXPECT_EQ(WithDateShown(testing_support::ReadFile(twin->FileName()), false), platform::Utf8ToAnsi(refused));
    EXPECT_TRUE(Window().statusBar()->currentMessage().startsWith(QStringLiteral("Not inserted: \"\u0416\"")));
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

} // namespace
