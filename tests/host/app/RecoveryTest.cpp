// Unsaved work outlives the IDE: the recovery copy's format, whose copies are whose,
// and the window keeping, removing and offering them back.
#include "tests/host/app/AppTestSupport.h"

#include "host/app/RecoveryCopy.h"
#include "host/app/RecoveryStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace {

using apptest::IdeTest;
using Answer = app::Prompts::TSaveAnswer;
using Restore = app::Prompts::TRestoreAnswer;
namespace fs = std::filesystem;

std::string AllBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    return s + "\r\nend.\r\n";
}

void ExpectSame(const app::TRecoveryCopy& a, const app::TRecoveryCopy& b)
{
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.OnDisk, b.OnDisk);
    EXPECT_EQ(a.Format.Encoding, b.Format.Encoding);
    EXPECT_EQ(a.Format.Bom, b.Format.Bom);
    EXPECT_EQ(a.Format.LineEnd, b.Format.LineEnd);
    EXPECT_EQ(a.Kept, b.Kept);
    EXPECT_EQ(a.Pid, b.Pid);
    EXPECT_EQ(a.DiskTime, b.DiskTime);
    EXPECT_EQ(a.DiskSize, b.DiskSize);
    EXPECT_EQ(a.Text, b.Text);
}

TEST(RecoveryCopy, EveryPathAndEveryByteComesBack)
{
    const QDateTime kept = QDateTime::fromMSecsSinceEpoch(1766525405120, Qt::UTC);
    const QDateTime disk = QDateTime::fromMSecsSinceEpoch(1766525400000);
    const struct {
        const char* Name;
        QString Path;
        app::TFileFormat Format;
        std::string Text;
    } cases[] = {
        {"plain", QStringLiteral("/home/ann/src/Unit1.pas"), {app::TEncoding::Utf8, false, app::TLineEnd::Lf}, "unit Unit1;\r\n"},
        {"every byte", QStringLiteral("/tmp/Bytes.pas"), {app::TEncoding::Mixed, false, app::TLineEnd::Mixed}, AllBytes()},
        {"line feed and percent in the name", QStringLiteral("/tmp/a\nb %41%/c: d.pas"), {app::TEncoding::Utf8, true, app::TLineEnd::CrLf}, "x"},
        {"accents", QStringLiteral("/tmp/Caf\u00e9 \u20ac/Gr\u00fc\u00dfe.pas"), {app::TEncoding::Windows1252, false, app::TLineEnd::Cr}, "\xC3\xA9\xE2\x82\xAC"},
        {"empty buffer", QStringLiteral("/tmp/Empty.pas"), {app::TEncoding::Utf8, false, app::TLineEnd::Lf}, ""},
        {"text like a header", QStringLiteral("/tmp/H.pas"), {app::TEncoding::Mixed, true, app::TLineEnd::Lf}, "length: 3\n\npath: /etc/passwd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        app::TRecoveryCopy copy;
        copy.Path = c.Path;
        copy.OnDisk = std::string(c.Name) != "empty buffer";
        copy.Format = c.Format;
        copy.Kept = kept;
        copy.Pid = 4711;
        copy.DiskTime = copy.OnDisk ? disk : QDateTime();
        copy.DiskSize = copy.OnDisk ? 812 : -1;
        copy.Text = c.Text;
        const std::string bytes = app::EncodeRecoveryCopy(copy);
        ExpectSame(app::DecodeRecoveryCopy(bytes), copy);
        EXPECT_EQ(bytes.substr(bytes.size() - c.Text.size() - 2), "\n\n" + c.Text) << "the text follows the header as it is";
    }
}

// An IDE that held every unit as Windows-1252 bytes left this kind: its text comes back
// as the editor's UTF-8, and saving it writes what that IDE would have written.
TEST(RecoveryCopy, ACopyOfWindows1252BytesComesBackAsTheSameCharacters)
{
    const std::string text = "x := '\xE9\x80';\r\n";
    const std::string header = "tembra-ide recovery copy 1\npath: /tmp/U.pas\non-disk: yes\nencoding: UTF-8\n"
                               "line-ends: LF\nkept: 2026-12-23T21:30:05.120Z\npid: 4711\ndisk-time: -\ndisk-size: -\n"
                               "length: " + std::to_string(text.size()) + "\n\n";
    const app::TRecoveryCopy copy = app::DecodeRecoveryCopy(header + text);
    EXPECT_EQ(copy.Text, "x := '\xC3\xA9\xE2\x82\xAC';\r\n");
    EXPECT_EQ(copy.Format.Encoding, app::TEncoding::Utf8);
    EXPECT_EQ(app::EncodeFile(copy.Text, copy.Format), "x := '\xC3\xA9\xE2\x82\xAC';\n");
    std::string ansi = header + text;
    ansi.replace(ansi.find("UTF-8"), 5, "Windows-1252");
    const app::TRecoveryCopy bytes = app::DecodeRecoveryCopy(ansi);
    EXPECT_EQ(bytes.Format.Encoding, app::TEncoding::Windows1252);
    EXPECT_EQ(app::EncodeFile(bytes.Text, bytes.Format), "x := '\xE9\x80';\n");
    EXPECT_EQ(app::EncodeRecoveryCopy(copy).substr(0, 27), "tembra-ide recovery copy 2\n") << "copies are written anew";
}

TEST(RecoveryCopy, ABrokenCopyIsRefusedNeverHalfRestored)
{
    app::TRecoveryCopy copy;
    copy.Path = QStringLiteral("/tmp/U.pas");
    copy.Text = "unit U;\r\nend.\r\n";
    const std::string good = app::EncodeRecoveryCopy(copy);
    const size_t header = good.find("\n\n") + 1;
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Error;
    } cases[] = {
        {"another file", "REGEDIT4\n\n", "Not a recovery copy"},
        {"cut in the text", good.substr(0, good.size() - 3), "Cut recovery copy"},
        {"cut in the header", good.substr(0, header - 4), "Cut recovery copy"},
        {"bytes after the text", good + "x", "Cut recovery copy"},
        {"a header line without a value", good.substr(0, header) + "junk\n" + good.substr(header), "Bad recovery copy header: junk"},
        {"no length", std::string(good).replace(good.find("length: "), 8, "size: "), "Bad recovery copy header: length missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            app::DecodeRecoveryCopy(c.Bytes);
            ADD_FAILURE() << "decoded";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), c.Error);
        }
    }
}

TEST(RecoveryStore, CopiesOfALiveIdeAreItsOwnAndAGoneIdesGoToOneClaimerAtATime)
{
    testing_support::TempDir state;
    const QString dir = QString::fromStdString(state.File("tembra/recovery"));
    app::TRecoveryCopy copy;
    copy.Path = QStringLiteral("/tmp/A.pas");
    copy.Kept = QDateTime::currentDateTimeUtc();
    copy.Text = "unit A;\r\n";

    auto first = std::make_unique<app::RecoveryStore>(dir);
    app::RecoveryStore second(dir);
    EXPECT_TRUE(second.ClaimOrphans().empty()) << "nothing there yet";
    first->Keep(1, copy);
    first->Keep(2, copy);
    first->Drop(2);
    struct stat st {};
    ASSERT_EQ(::stat(state.File("tembra").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the copies hold the user's source";
    ASSERT_EQ(first->OwnCopies().size(), 1u);
    EXPECT_TRUE(second.ClaimOrphans().empty()) << "a running IDE's copy is not for others";
    second.ReleaseOrphans();

    // A save cut short by the end of the process leaves a temporary file behind.
    const std::string instance = first->Instance().toStdString();
    testing_support::WriteFile(dir.toStdString() + "/." + instance + "-1.rec.tmp-abc123", "half");
    first.reset();
    std::vector<app::TRecoveryCopy> orphans = second.ClaimOrphans();
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].Text, "unit A;\r\n");
    EXPECT_EQ(orphans[0].File.toStdString(), dir.toStdString() + "/" + instance + "-1.rec");
    {
        app::RecoveryStore third(dir);
        EXPECT_TRUE(third.ClaimOrphans().empty()) << "claimed by another IDE meanwhile";
    }
    second.ReleaseOrphans();
    EXPECT_EQ(testing_support::Entries(dir.toStdString()), (std::vector<std::string>{instance + "-1.rec", instance + ".lock"}));

    app::RecoveryStore fourth(dir);
    orphans = fourth.ClaimOrphans();
    ASSERT_EQ(orphans.size(), 1u);
    fourth.DropOrphan(orphans[0]);
    fourth.ReleaseOrphans();
    EXPECT_EQ(testing_support::Entries(dir.toStdString()), std::vector<std::string>()) << "the gone IDE's lock file goes with its last copy";
}

class RecoveryTest : public IdeTest {
protected:
    std::string Dir() const { return State.File("tembra/recovery"); }
    std::vector<std::string> Copies() const
    {
        std::vector<std::string> copies;
        for (const std::string& name : testing_support::Entries(Dir()))
            if (name.size() > 4 && name.substr(name.size() - 4) == ".rec")
                copies.push_back(Dir() + "/" + name);
        return copies;
    }
    app::TRecoveryCopy OnlyCopy() const
    {
        const auto copies = Copies();
        if (copies.size() != 1) {
            ADD_FAILURE() << copies.size() << " recovery copies";
            return {};
        }
        return app::DecodeRecoveryCopy(testing_support::ReadFile(copies[0]));
    }
    // The IDE goes without the user closing its window: a crash, as far as its copies go.
    void EndIde() { FIde.reset(); }
    QString UnitPath(const char* name = "Unit.pas") const { return QString::fromStdString(Files.File(name)); }
};

TEST_F(RecoveryTest, SteadyTypingIsKeptWhileItGoesOnAndTheCopyGoesWithTheSave)
{
    StartIde(false);
    auto doc = OpenUnit("unit A;\n");
    TypeAt(*doc, 1, QStringLiteral("x"));
    EXPECT_TRUE(Copies().empty()) << "written on a timer, not on each key";

    // A key every fifth of a second, never a pause: the copy must not wait for one.
    QElapsedTimer typing;
    typing.start();
    bool keptWhileTyping = false;
    while (!keptWhileTyping && typing.elapsed() < 10 * app::MainWindow::RecoveryDelayMs) {
        TypeAt(*doc, 1, QStringLiteral("y"));
        QTest::qWait(200);
        keptWhileTyping = !Copies().empty();
    }
    ASSERT_TRUE(keptWhileTyping);
    app::TRecoveryCopy copy = OnlyCopy();
    EXPECT_EQ(copy.Path, UnitPath());
    EXPECT_TRUE(copy.OnDisk);
    EXPECT_EQ(copy.Text.substr(copy.Text.size() - 10), "xunit A;\r\n");
    EXPECT_EQ(copy.Format.LineEnd, app::TLineEnd::Lf);

    Save();
    EXPECT_TRUE(Copies().empty()) << "saved work needs no copy";
    TypeAt(*doc, 1, QStringLiteral("z"));
    Window().KeepRecoveryCopies();
    EXPECT_EQ(Copies().size(), 1u);
    doc->Editor()->undo();
    Window().KeepRecoveryCopies();
    EXPECT_TRUE(Copies().empty()) << "back at the saved text";

    // An add-in saves the unit through the host interface.
    TypeAt(*doc, 1, QStringLiteral("v"));
    Window().KeepRecoveryCopies();
    EXPECT_EQ(Copies().size(), 1u);
    {
        sdk::TRef<sdk::TIModuleInterface> module(FIde->Services()->GetModuleInterface(doc->FileName()));
        ASSERT_TRUE(module && module->Save(true));
    }
    Window().KeepRecoveryCopies();
    EXPECT_TRUE(Copies().empty());

    TypeAt(*doc, 1, QStringLiteral("w"));
    Window().KeepRecoveryCopies();
    Script->SaveAnswers = {Answer::Discard};
    EXPECT_TRUE(Window().CloseDocument(*doc));
    EXPECT_TRUE(Copies().empty()) << "the user let it go";
    EndIde();
    EXPECT_EQ(testing_support::Entries(Dir()), std::vector<std::string>()) << "nothing of this IDE is left";
}

TEST_F(RecoveryTest, AUnitsCopyIsOfferedAtTheStartAndAgainWhenItIsOpenedAfterLater)
{
    const struct {
        Restore Answer;
        bool Opened;          // the start opened the unit with the copy's text
        size_t CopiesAfter;   // the new IDE's own for Restore, the old one for Later
    } cases[] = {
        {Restore::Restore, true, 1},
        {Restore::Discard, false, 0},
        {Restore::Later, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Answer));
        StartIde(false);
        auto doc = OpenUnit("unit A;\n");
        TypeAt(*doc, 1, QStringLiteral("{kept}"));
        Window().KeepRecoveryCopies();
        const std::string old = Copies().at(0);
        doc.reset();
        EndIde();

        StartIde(false);
        Script->RestoreAnswers = {c.Answer};
        Window().OfferRecovery();
        ASSERT_EQ(Script->Asked.size(), 1u) << "a unit on disk is offered its copy at the start, open or not";
        EXPECT_TRUE(Script->Asked[0].startsWith(QStringLiteral("Unsaved changes to %1 were kept from a tembra-ide that "
                                                               "ended without saving them (at ").arg(UnitPath())))
            << Script->Asked[0].toStdString();
        EXPECT_TRUE(Script->Asked[0].endsWith(QStringLiteral(
            "\n\nRestore them? Restore puts them into the editor as unsaved changes, Discard deletes them, Later "
            "keeps them to be offered again.")));
        EXPECT_EQ(Window().DocumentCount(), c.Opened ? 1 : 0);
        EXPECT_EQ(Copies().size(), c.CopiesAfter);
        if (c.Answer == Restore::Restore) {
            doc = Window().FindDocument(UnitPath());
            ASSERT_TRUE(doc);
            EXPECT_EQ(doc->Text(), "{kept}unit A;\r\n");
            EXPECT_TRUE(doc->Modified());
            EXPECT_EQ(TabText(*doc), QStringLiteral("*Unit.pas"));
            EXPECT_NE(Copies()[0], old) << "the restoring IDE keeps the work under its own name";
            doc->Editor()->undo();
            EXPECT_EQ(doc->Text(), "unit A;\r\n") << "the file's text is one undo away";
        }
        if (c.Answer == Restore::Later) {
            EXPECT_EQ(Copies()[0], old);
            Script->RestoreAnswers = {Restore::Discard};
            doc = Window().Open(UnitPath());
            EXPECT_EQ(Script->Asked.size(), 2u) << "offered again when it is opened";
            EXPECT_EQ(doc->Text(), "unit A;\r\n");
            EXPECT_FALSE(doc->Modified());
            EXPECT_TRUE(Copies().empty());
        }
        doc.reset();
        EndIde();
        for (const std::string& file : Copies())
            fs::remove(file);
        Script->Asked.clear();
    }
}

TEST_F(RecoveryTest, AStartAsksOnceForAllTheUnitsItFinds)
{
    StartIde(false);
    auto fresh = Window().OpenOrNew(UnitPath("Fresh.pas"));
    TypeAt(*fresh, 1, QStringLiteral("{new}"));
    auto gone = OpenUnit("unit Gone;\n", "Gone.pas");
    ASSERT_TRUE(QFile::remove(UnitPath("Gone.pas")));
    Window().CheckDiskChanges();
    auto kept = OpenUnit("unit Kept;\n", "Kept.pas");
    TypeAt(*kept, 1, QStringLiteral("{edit}"));
    Window().KeepRecoveryCopies();
    EXPECT_EQ(Copies().size(), 3u) << "a removed unit has unsaved work too";
    fresh.reset();
    gone.reset();
    kept.reset();
    EndIde();

    testing_support::ClearMessages();
    StartIde(false);
    Script->RestoreAnswers = {Restore::Restore};
    Window().OfferRecovery();
    ASSERT_EQ(Script->Asked.size(), 1u) << "one question for the three";
    const QString& question = Script->Asked[0];
    EXPECT_TRUE(question.startsWith(QStringLiteral(
        "Unsaved changes to 3 units were kept from tembra-ides that ended without saving them:\n\n")))
        << question.toStdString();
    for (const char* name : {"Fresh.pas", "Gone.pas", "Kept.pas"})
        EXPECT_TRUE(question.contains(QStringLiteral("\n%1 (at ").arg(UnitPath(name)))) << name;
    EXPECT_TRUE(question.contains(QStringLiteral(" The unit was never saved.\n"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral(" The file is no longer on disk.\n"))) << question.toStdString();
    EXPECT_TRUE(question.endsWith(QStringLiteral(
        "\n\nRestore them? Restore opens each unit with them as unsaved changes, Discard deletes them, Later keeps "
        "them to be offered again.")));
    ASSERT_EQ(Window().DocumentCount(), 3);
    auto freshAgain = Window().FindDocument(UnitPath("Fresh.pas"));
    auto goneAgain = Window().FindDocument(UnitPath("Gone.pas"));
    auto keptAgain = Window().FindDocument(UnitPath("Kept.pas"));
    ASSERT_TRUE(freshAgain && goneAgain && keptAgain);
    EXPECT_EQ(freshAgain->Text().substr(0, 17), "{new}unit Fresh;\r");
    EXPECT_FALSE(freshAgain->OnDisk()) << "a first save still asks where";
    EXPECT_TRUE(freshAgain->Modified());
    EXPECT_EQ(goneAgain->Text(), "unit Gone;\r\n");
    EXPECT_TRUE(goneAgain->Modified());
    EXPECT_EQ(keptAgain->Text(), "{edit}unit Kept;\r\n");
    EXPECT_TRUE(keptAgain->OnDisk());
    EXPECT_TRUE(keptAgain->Modified());
    EXPECT_EQ(Copies().size(), 3u) << "now this IDE's own";

    // The removed unit goes back where it was on Ctrl+S.
    Window().Activate(*goneAgain);
    Save();
    EXPECT_EQ(testing_support::ReadFile(Files.File("Gone.pas")), "unit Gone;\n");
    EXPECT_FALSE(goneAgain->Modified());
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

// Crash after crash, each start keeping the work for later as an unattended one does:
// one copy of the unit is offered, the newest, and asked about once.
TEST_F(RecoveryTest, CopiesOfAUnitNeverPileUpCrashAfterCrash)
{
    for (int crash = 1; crash <= 5; ++crash) {
        SCOPED_TRACE(crash);
        StartIde(false);
        if (crash == 1)
            testing_support::WriteFile(Files.File("Unit.pas"), "unit A;\n");
        // As tembra-ide unit.pas starts: the unit opens, then what was kept is offered.
        auto doc = Window().Open(UnitPath());
        Window().OfferRecovery(); // unanswered: Later
        EXPECT_EQ(Script->Asked.size(), crash == 1 ? 0u : 1u) << "one question, however many crashes";
        TypeAt(*doc, 1, QStringLiteral("{%1}").arg(crash));
        Window().KeepRecoveryCopies();
        EXPECT_LE(Copies().size(), 2u) << "the newest of the gone IDE's and this IDE's own";
        doc.reset();
        EndIde();
        Script->Asked.clear();
    }
    StartIde(false);
    Script->RestoreAnswers = {Restore::Restore};
    Window().OfferRecovery();
    EXPECT_EQ(Script->Asked.size(), 1u);
    auto doc = Window().FindDocument(UnitPath());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Text(), "{5}unit A;\r\n") << "the newest copy is the one offered";
    EXPECT_EQ(Copies().size(), 1u);
}

TEST_F(RecoveryTest, ACopyThatCannotBeWrittenIsShownUntilOneCanBe)
{
    fs::create_directories(State.File("tembra"));
    testing_support::WriteFile(Dir(), "a file where the directory should be");
    StartIde(false);
    auto doc = OpenUnit("unit A;\n");
    TypeAt(*doc, 1, QStringLiteral("x"));
    Window().KeepRecoveryCopies();
    EXPECT_EQ(Window().RecoveryProblem(), QStringLiteral("No recovery copy of Unit.pas: Not a directory"));

    fs::remove(Dir());
    Window().KeepRecoveryCopies();
    EXPECT_EQ(Window().RecoveryProblem().toStdString(), "");
    EXPECT_EQ(Copies().size(), 1u);
}

TEST_F(RecoveryTest, ACopyThatCannotBeReadIsReportedAndLeftAlone)
{
    fs::create_directories(Dir());
    const std::string broken = Dir() + "/1-00000000000000ab-1.rec";
    testing_support::WriteFile(broken, "tembra-ide recovery copy 1\npath: /tmp/A.pas\n");
    StartIde(false);
    Window().OfferRecovery();
    EXPECT_EQ(testing_support::Messages(),
        std::vector<std::string>{"error:Cannot read the recovery copy " + broken + ": Cut recovery copy. It is left where it is."});
    EXPECT_TRUE(fs::exists(broken));
}

} // namespace
