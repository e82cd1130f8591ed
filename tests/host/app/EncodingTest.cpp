// Every unit keeps its encoding in the IDE: UTF-8 (with or without a byte-order mark),
// Windows-1252, or bytes no one encoding explains; what a unit cannot hold is refused
// as it comes in; File > Reopen and Save with Encoding; and the host objects give the
// add-in the Windows-1252 view of a UTF-8 unit, in the columns the user sees.
#include "tests/host/app/AppTestSupport.h"

#include "host/kit/AnsiView.h"
#include "host/kit/HostObjects.h"

#include <QAccessible>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>

namespace {

using apptest::IdeTest;
using sdk::TRef;

// "Привет", "Пока", "世界", "Ж"
const std::string Privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string Poka = "\xD0\x9F\xD0\xBE\xD0\xBA\xD0\xB0";
// Two characters of three bytes, six in all, where the Cyrillic words above take two bytes a
// letter. The caret positions the tests expect are worked out from these widths.
const std::string Mir = "\xE4\xB8\x96\xE7\x95\x8C";
const QString Zhe = QStringLiteral("\u0416");

// The helpers put text into a unit by the ways a user has (keys, clipboard, input method, drag and
// drop) and read it back at three levels: the line as the editor shows it, the characters an
// add-in reads, and the bytes on disk. Lines and columns count from 1, as in TEditPos; Caret gives
// Scintilla's byte position, which counts from 0.
class EncodingTest : public IdeTest {
protected:
    QString Status() { return Window().statusBar()->currentMessage(); }
    // The line number counts from 1 and the editor's from 0. The line end is cut off, so that a
    // caller compares the text alone whatever ends the line.
    static QString Shown(const app::Document& doc, int line)
    {
        QString text = doc.Editor()->text(line - 1);
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        return text;
    }
    // Goes the way an add-in does, from the services through the module found by file name. If no
    // module is found the result is an empty reference, which the callers use without a check.
    TRef<sdk::TIEditorInterface> EditorOf(const app::Document& doc)
    {
        TRef<sdk::TIModuleInterface> module(FIde->Services()->GetModuleInterface(doc.FileName()));
        return TRef<sdk::TIEditorInterface>(module ? module->GetEditorInterface() : nullptr);
    }
    static std::string ReadAll(sdk::TIEditorInterface* editor)
    {
        // The bytes gathered so far are also the next offset to ask for, so the reads join without
        // gap or overlap. Only n bytes of the buffer are taken, as nothing here counts on a
        // terminating zero, and a count of 0 or less ends the loop.
        TRef<sdk::TIEditReader> reader(editor->CreateReader());
        std::string out;
        char buf[3]; // small: many reads, some ending inside what was one UTF-8 sequence
        for (int n; (n = reader->GetText(static_cast<int>(out.size()), buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }
    std::string OnDisk(const app::Document& doc) { return testing_support::ReadFile(doc.FileName()); }
    // A byte position in the editor's own text, not a column: after one Cyrillic letter it has
    // moved by 2.
    static long Caret(const app::Document& doc) { return doc.Editor()->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS); }
    // Shift+Insert goes to the editor itself, so this tests another way in than the Edit menu's
    // Paste item. The clipboard's former content is lost.
    static void Paste(app::Document& doc, const QString& text)
    {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(doc.Editor(), Qt::Key_Insert, Qt::ShiftModifier);
    }
    // As an input method does it: the text is first shown as a preedit, then a second event with
    // an empty preedit ends the composition and commits the same text. A refusal has to hold
    // through both events.
    static void Compose(app::Document& doc, const QString& text)
    {
        QInputMethodEvent preedit(text, {});
        QApplication::sendEvent(doc.Editor(), &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(doc.Editor(), &commit);
    }
    static void Drop(app::Document& doc, const QString& text)
    {
        QWidget* target = doc.Editor()->viewport();
        QMimeData mime;
        mime.setText(text);
        const QPointF at(2, 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }
};

TEST_F(EncodingTest, EachUnitOpensInItsEncodingAndChangesOnlyWhereItWasEdited)
{
    // In the mixed case the bytes C3 A9 form a UTF-8 character, but the lone E9 before the quote
    // does not, so the file is not valid UTF-8. Its Line1 is empty, which skips the check of what
    // the editor shows. What is typed there goes in as UTF-8, while in the Windows-1252 case the
    // same two characters become the single bytes E9 and 80.
    const struct {
        const char* Name;
        std::string File;
        const char* Status;
        QString Line1;        // as the editor shows it
        std::string AfterTyping; // "é€" typed at the start of line 2, then saved
    } cases[] = {
        {"utf-8", "s := '" + Privet + ", " + Mir + " \xE2\x80\x94 \xE2\x82\xAC';\n{ x }\n", "UTF-8  LF",
            QStringLiteral("s := '\u041F\u0440\u0438\u0432\u0435\u0442, \u4E16\u754C \u2014 \u20AC';"),
            "s := '" + Privet + ", " + Mir + " \xE2\x80\x94 \xE2\x82\xAC';\n\xC3\xA9\xE2\x82\xAC{ x }\n"},
        {"utf-8 with a mark", "\xEF\xBB\xBFs := '" + Poka + "';\r\n{ x }\r\n", "UTF-8 BOM  CRLF",
            QStringLiteral("s := '\u041F\u043E\u043A\u0430';"),
            "\xEF\xBB\xBFs := '" + Poka + "';\r\n\xC3\xA9\xE2\x82\xAC{ x }\r\n"},
        {"windows-1252", "s := 'Caf\xE9 \x80 \x93q\x94';\n{ x }\n", "Windows-1252  LF",
            QStringLiteral("s := 'Caf\u00E9 \u20AC \u201Cq\u201D';"), "s := 'Caf\xE9 \x80 \x93q\x94';\n\xE9\x80{ x }\n"},
        {"mixed", "s := 'Caf\xC3\xA9' + 'caf\xE9';\n{ x }\n", "Mixed bytes  LF", QString(),
            "s := 'Caf\xC3\xA9' + 'caf\xE9';\n\xC3\xA9\xE2\x82\xAC{ x }\n"},
    };
    StartIde(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = OpenUnit(c.File, std::string(c.Name) + ".pas");
        EXPECT_EQ(Window().StatusFormat(), QLatin1String(c.Status));
        if (!c.Line1.isEmpty()) {
            EXPECT_EQ(Shown(*doc, 1), c.Line1);
        }
        // Saved before any edit, so a difference on disk could come only from the loading and
        // writing.
        ASSERT_TRUE(Window().SaveDocument(*doc));
        EXPECT_EQ(OnDisk(*doc), c.File) << "an unedited save";
        TypeAt(*doc, 2, QStringLiteral("\u00E9\u20AC"));
        EXPECT_EQ(Shown(*doc, 2), QStringLiteral("\u00E9\u20AC{ x }"));
        Save();
        EXPECT_EQ(OnDisk(*doc), c.AfterTyping);
        // Triggered once for two typed characters: they have to form one undo step, or the file
        // would still hold the first of them.
        Action("EditUndoItem")->trigger();
        Save();
        EXPECT_EQ(OnDisk(*doc), c.File) << "undone";
    }
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

// Offsets, lengths and columns the add-in gets count characters, as the user sees them.
TEST_F(EncodingTest, TheAddInSeesAUtf8UnitCharacterByCharacter)
{
    StartIde(false);
    auto doc = OpenUnit("x := '" + Privet + "'; Foo\n" + Mir + "\n");
    auto editor = EditorOf(*doc);
    // Letters that Windows-1252 lacks read as one '?' each, six for the first word and two for the
    // second. The literal is split because two question marks and a quote in a row form a
    // trigraph, which some compilers replace. The line ends read as CRLF though the file has LF.
    EXPECT_EQ(ReadAll(editor.get()), "x := '?????" "?'; Foo\r\n" "??\r\n");
    EXPECT_EQ(doc->Length(), 24);

    // The user goes to the end of the first line: column 19, after 18 characters.
    doc->SetPos(0, sdk::TEditPos{1, 1});
    QTest::keyClick(doc->Editor(), Qt::Key_End);
    TRef<sdk::TIEditView> view(editor->GetView(0));
    sdk::TEditPos pos;
    ASSERT_TRUE(view->GetPos(0, pos));
    EXPECT_EQ(pos, (sdk::TEditPos{19, 1}));
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QApplication::processEvents();
    EXPECT_EQ(Window().StatusPosition(), QStringLiteral("Line 1, Col 19"));

    // Column 16 is the F of Foo, after six two-byte letters.
    view->SetPos(0, sdk::TEditPos{16, 1});
    // The 15 characters before column 16 are 6 of one byte, 6 of two and 3 of one: 6 + 12 + 3 =
    // 21.
    EXPECT_EQ(Caret(*doc), 21);
    view->SetPos(0, sdk::TEditPos{2, 2});
    EXPECT_EQ(Caret(*doc), 26 + 3) << "after the first CJK character";
    view->SetPos(0, sdk::TEditPos{9, 2});
    view->GetPos(0, pos);
    EXPECT_EQ(pos, (sdk::TEditPos{9, 2})) << "past the line's end, in virtual space";

    {
        TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        // The writer's offsets count characters too: 15 is the F of Foo, at byte 21, and 18 is the
        // end of the line. The inserted text is Windows-1252, so its two bytes above 7F must
        // arrive in the unit as UTF-8.
        writer->CopyTo(15);
        writer->DeleteTo(18);
        writer->Insert("B\xE4r \x80");
        // Set while the writer is still held, but in terms of the new text: 15 characters kept and
        // 5 inserted make 20, so column 21 is the line's end. The old line ended at column 19.
        view->SetPos(0, sdk::TEditPos{21, 1});
    }
    EXPECT_EQ(doc->Text(), "x := '" + Privet + "'; B\xC3\xA4r \xE2\x82\xAC\r\n" + Mir + "\r\n");
    view->GetPos(0, pos);
    EXPECT_EQ(pos, (sdk::TEditPos{21, 1}));
    // 21 bytes come before the insertion, which takes 1 + 2 + 1 + 1 + 3 = 8 in UTF-8.
    EXPECT_EQ(Caret(*doc), 29) << "at the end of the line, after the euro sign";
    Action("EditUndoItem")->trigger();
    EXPECT_EQ(doc->Text(), "x := '" + Privet + "'; Foo\r\n" + Mir + "\r\n") << "one undo step";
}

// A byte that is no UTF-8 character, a noncharacter, a cut sequence: wherever the
// editor's cursor steps, a column of the add-in stands, and between them none.
TEST_F(EncodingTest, TheAddInsColumnsAreTheEditorsOwnStepsOverAnyBytes)
{
    StartIde(false);
    // The literal is broken before the b because b is a hex digit and would otherwise be read as
    // part of the escape before it.
    const std::string line = "a\xE9\xEF\xBF\xBE\xE2\x82\xAC" "z\xF0\x9F\x98\x80\xC0\xAF\xED\xA0\x80\xEF\xB7\x90\xE2\x82" "b"
                             "\xF4\x90\x80\x80\xC3\xA9\xF0\x9F\xBF\xBF\xE4\xB8";
    auto doc = OpenUnit(line + "\nend.\n");
    ASSERT_EQ(doc->Format().Encoding, app::TEncoding::Mixed);
    auto editor = EditorOf(*doc);
    TRef<sdk::TIEditView> view(editor->GetView(0));
    QsciScintilla* ed = doc->Editor();
    const long end = ed->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, 0UL);
    int col = 1;
    // The editor's own step from one position to the next drives the loop, and both directions are
    // checked at each stop: column to byte, then byte to column. For example, the euro sign starts
    // at byte 5 and is column 6, and the z after it is at byte 8 but column 7.
    for (long at = 0; at < end; at = ed->SendScintilla(QsciScintilla::SCI_POSITIONAFTER, at), ++col) {
        view->SetPos(0, sdk::TEditPos{static_cast<int16_t>(col), 1});
        ASSERT_EQ(Caret(*doc), at) << "column " << col;
        ed->SendScintilla(QsciScintilla::SCI_GOTOPOS, at);
        sdk::TEditPos pos;
        view->GetPos(0, pos);
        ASSERT_EQ(pos.Col, col) << "at byte " << at;
    }
    // The loop leaves col one past the last character, the column that has to stand at the line's
    // end.
    view->SetPos(0, sdk::TEditPos{static_cast<int16_t>(col), 1});
    EXPECT_EQ(Caret(*doc), end);
    const std::string read = ReadAll(editor.get());
    // The line has col - 1 characters, so its CRLF must be found at just that offset in what the
    // reader gives.
    EXPECT_EQ(read.find("\r\n"), static_cast<size_t>(col - 1)) << "the reader's line is as long";
    // The noncharacter EF BF BE comes out as three separate bytes, the euro sign as the one byte
    // 80, and the valid four-byte character after the z as a single '?'.
    EXPECT_EQ(read.substr(0, 8), "a\xE9\xEF\xBF\xBE\x80z?") << "stray bytes read as their Windows-1252 characters";
}

// First each way in is tried with a character the code page lacks, and the text must stay as it
// was; then the same ways are used with characters it has, so that a unit refusing everything
// would fail too.
TEST_F(EncodingTest, AWindows1252UnitRefusesWhatItCannotHoldHoweverItComes)
{
    StartIde(false);
    // The lone byte E9 is not valid UTF-8, and it is what makes this a Windows-1252 unit.
    auto doc = OpenUnit("x := 'caf\xE9';\n");
    const std::string before = doc->Text();
    const QString refusal = QStringLiteral("Not inserted: \"\u0416\" (U+0416) is not in Windows-1252, the encoding "
                                           "of this unit (File > Save with Encoding > UTF-8 can hold it).");

    TypeAt(*doc, 1, Zhe);
    EXPECT_EQ(doc->Text(), before) << "typed";
    EXPECT_EQ(Status(), refusal);
    Window().statusBar()->clearMessage();

    // Pasted over a selection: the selection stays.
    doc->Editor()->SendScintilla(QsciScintilla::SCI_SETSEL, 6UL, 9L);
    // The euro sign is in Windows-1252 and the letter after it is not. The piece is refused whole,
    // with nothing of it inserted, and that has to be settled before the selection is deleted.
    Paste(*doc, QStringLiteral("\u20AC") + Zhe);
    EXPECT_EQ(doc->Text(), before) << "pasted with Shift+Insert";
    EXPECT_EQ(doc->Editor()->selectedText(), QStringLiteral("caf"));
    EXPECT_EQ(Status(), refusal);
    QApplication::clipboard()->setText(Zhe);
    Action("EditPasteItem")->trigger();
    EXPECT_EQ(doc->Text(), before) << "pasted from the Edit menu";

    Window().statusBar()->clearMessage();
    // Column 7 is just after the opening quote; setting it also drops the selection left by the
    // pastes.
    doc->SetPos(0, sdk::TEditPos{7, 1});
    Compose(*doc, QStringLiteral("\u6F22"));
    EXPECT_EQ(doc->Text(), before) << "from an input method";
    EXPECT_TRUE(Status().contains(QStringLiteral("\"\u6F22\" (U+6F22) is not in Windows-1252"))) << Status().toStdString();
    Drop(*doc, Zhe);
    EXPECT_EQ(doc->Text(), before) << "dropped";

    // What the code page has goes in, by every way.
    doc->Editor()->SendScintilla(QsciScintilla::SCI_SETSEL, 6UL, 9L);
    Paste(*doc, QStringLiteral("\u00AB\u20AC\u00BB"));
    Compose(*doc, QStringLiteral("\u00FC"));
    TypeAt(*doc, 1, QStringLiteral("\u0152"));
    Drop(*doc, QStringLiteral("\u00A7"));
    Save();
    // The paste replaced the selected "caf", the composed FC followed it, and the old E9 stayed.
    // The typed 8C went to the start of the line, and the dropped A7 in front of that.
    EXPECT_EQ(OnDisk(*doc), "\xA7\x8Cx := '\xAB\x80\xBB\xFC\xE9';\n");
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

TEST_F(EncodingTest, AUtf8UnitTakesEveryCharacterAndStaysUtf8)
{
    StartIde(false);
    // Plain ASCII gives no hint of an encoding; that the unit takes what follows shows it was
    // opened as UTF-8.
    auto doc = OpenUnit("x := '';\n");
    doc->SetPos(0, sdk::TEditPos{7, 1});
    Paste(*doc, QString::fromUtf8(Privet.c_str()));
    Compose(*doc, QStringLiteral("\u6F22"));
    TypeHere(*doc, Zhe + QStringLiteral("\u00E9"));
    Paste(*doc, QStringLiteral("\U0001F600"));
    Save();
    EXPECT_EQ(OnDisk(*doc), "x := '" + Privet + "\xE6\xBC\xA2\xD0\x96\xC3\xA9\xF0\x9F\x98\x80';\n");
    EXPECT_TRUE(Status().isEmpty()) << Status().toStdString();
    // Nothing either way for half a surrogate pair: no encoding can write it.
    Paste(*doc, QString(QChar(0xD83D)));
    EXPECT_EQ(OnDisk(*doc), "x := '" + Privet + "\xE6\xBC\xA2\xD0\x96\xC3\xA9\xF0\x9F\x98\x80';\n");
    // Nothing was saved after that paste, so the file could not show an insertion; the unmodified
    // flag does.
    EXPECT_FALSE(doc->Modified());
    EXPECT_TRUE(Status().startsWith(QStringLiteral("Not inserted: the text holds half of a UTF-16 surrogate pair")));
}

// The bytes C3 A9 are one character in UTF-8 and two in Windows-1252, so the text shown tells
// which reading is in force. The steps build on one another: the encoding chosen first must still
// hold when the file is reread after a change on disk.
TEST_F(EncodingTest, ReopenWithEncodingReadsTheFileAgainAsTheUserSays)
{
    StartIde(false);
    auto doc = OpenUnit("x := 'caf\xC3\xA9';\n");
    Action("FileReopenWindows1252Item")->trigger();
    EXPECT_EQ(Shown(*doc, 1), QStringLiteral("x := 'caf\u00C3\u00A9';"));
    EXPECT_EQ(Window().StatusFormat(), QStringLiteral("Windows-1252  LF"));
    EXPECT_FALSE(doc->Modified());
    EXPECT_FALSE(doc->Editor()->isUndoAvailable()) << "as when the file is opened";
    // Both characters shown go back to the byte they were read from, so the wrong reading does no
    // harm to the file.
    Save();
    EXPECT_EQ(OnDisk(*doc), "x := 'caf\xC3\xA9';\n");
    TypeAt(*doc, 1, Zhe);
    EXPECT_FALSE(doc->Modified()) << "Windows-1252 from now on";

    // The file changes on disk: unmodified, it is read again at once, unasked, in the
    // encoding the user chose.
    testing_support::WriteFile(doc->FileName(), "y := '\xC3\xBC';\n");
    Window().CheckDiskChanges();
    EXPECT_TRUE(Script->Asked.empty());
    EXPECT_EQ(Shown(*doc, 1), QStringLiteral("y := '\u00C3\u00BC';"));

    // Unsaved changes: the user is asked first.
    TypeAt(*doc, 1, QStringLiteral("{}"));
    // The scripted answer No must leave both the typed text and the encoding alone; the same
    // command answered Yes then discards the typing and rereads the file.
    Script->ConfirmAnswers = {false};
    Action("FileReopenUtf8Item")->trigger();
    EXPECT_EQ(Shown(*doc, 1), QStringLiteral("{}y := '\u00C3\u00BC';"));
    ASSERT_EQ(Script->Asked.size(), 1u);
    EXPECT_EQ(Script->Asked.back(), QStringLiteral("%1 has unsaved changes.\nReopen it as UTF-8 and lose them?")
                                        .arg(QString::fromStdString(doc->FileName())));
    Script->ConfirmAnswers = {true};
    Action("FileReopenUtf8Item")->trigger();
    EXPECT_EQ(Shown(*doc, 1), QStringLiteral("y := '\u00FC';"));
    EXPECT_EQ(Window().StatusFormat(), QStringLiteral("UTF-8  LF"));

    // A file that is not UTF-8, read as such, keeps the bytes that are not.
    testing_support::WriteFile(doc->FileName(), "y := '\xFC';\n");
    Action("FileReopenUtf8BomItem")->trigger();
    // The file has no byte-order mark, but the chosen encoding has one: the status names it at
    // once and the next save writes it, with the byte FC unchanged behind it.
    EXPECT_EQ(Window().StatusFormat(), QStringLiteral("Mixed bytes BOM  LF"));
    EXPECT_EQ(Status(), QStringLiteral("Unit.pas is not valid UTF-8: the bytes that are not are kept as they are."));
    Save();
    EXPECT_EQ(OnDisk(*doc), "\xEF\xBB\xBFy := '\xFC';\n");
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

// Follows one unit through two conversions and a refused one, then a second unit of mixed bytes.
// The refused save has to leave the file, the encoding and the modified flag as they were, so that
// an ordinary save still works afterwards.
TEST_F(EncodingTest, SaveWithEncodingWritesTheUnitAnewOrSaysWhatTheEncodingLacks)
{
    StartIde(false);
    auto doc = OpenUnit("s := 'Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC';\n");
    ASSERT_TRUE(Window().SaveWithEncoding(app::TEncoding::Windows1252, false));
    EXPECT_EQ(OnDisk(*doc), "s := 'Gr\xFC\xDF" "e \x80';\n");
    EXPECT_EQ(Window().StatusFormat(), QStringLiteral("Windows-1252  LF"));
    Action("FileSaveUtf8BomItem")->trigger();
    EXPECT_EQ(OnDisk(*doc), "\xEF\xBB\xBFs := 'Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC';\n");
    EXPECT_EQ(Window().StatusFormat(), QStringLiteral("UTF-8 BOM  LF"));

    // A character Windows-1252 lacks: nothing is written, the unit stays UTF-8.
    TypeAt(*doc, 1, QStringLiteral("{") + Zhe + QStringLiteral("}"));
    const std::string before = OnDisk(*doc);
    EXPECT_FALSE(Window().SaveWithEncoding(app::TEncoding::Windows1252, false));
    // The column counts characters: the brace is column 1 and the letter column 2.
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>{"error:Cannot save " + doc->FileName()
        + ": Windows-1252 has no character U+0416 (line 1, column 2)"});
    EXPECT_EQ(OnDisk(*doc), before);
    EXPECT_EQ(Window().StatusFormat(), QStringLiteral("UTF-8 BOM  LF"));
    EXPECT_TRUE(doc->Modified());
    // Clears the expected error, so that the check at the end sees only messages that came later.
    testing_support::ClearMessages();
    Save();
    EXPECT_EQ(OnDisk(*doc), "\xEF\xBB\xBF{\xD0\x96}s := 'Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC';\n");

    // Bytes kept as they were, saved as UTF-8 at last: each stray one as its letter.
    auto mixed = OpenUnit("x := 'caf\xE9 \xC3\xA9';\n", "Mixed.pas");
    Action("FileSaveUtf8Item")->trigger();
    // The stray E9 is written as C3 A9, while the C3 A9 that was already valid stays as it is and
    // is not encoded a second time.
    EXPECT_EQ(OnDisk(*mixed), "x := 'caf\xC3\xA9 \xC3\xA9';\n");
    EXPECT_EQ(Window().StatusFormat(), QStringLiteral("UTF-8  LF"));
    EXPECT_EQ(Shown(*mixed, 1), QStringLiteral("x := 'caf\u00E9 \u00E9';")) << "the editor shows what was saved";
    EXPECT_FALSE(mixed->Modified());
    Action("EditUndoItem")->trigger();
    EXPECT_EQ(mixed->Text(), "x := 'caf\xE9 \xC3\xA9';\r\n") << "the bytes as they were are one undo away";
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

// A large unit tells of its changes once control is back in the event loop, not
// through the editor's own text notices, whose accessibility bridge counts the
// characters from the start at every keystroke; it is still saved, undone and kept
// as any unit. A small one keeps the editor's notices and its accessible text.
TEST_F(EncodingTest, ALargeUnitsChangesAreToldWithoutCountingFromItsStart)
{
    StartIde(false);
    // 30 bytes but only 20 characters, so byte offsets and character counts drift apart with every
    // line.
    std::string line = "  S := '" + Privet + " " + Mir + "';\n";
    std::string large = "unit Large;\n";
    // Whole lines are added until the text reaches 524288 bytes, so it always ends with a line
    // break.
    while (large.size() < (1u << 19))
        large += line;
    auto big = OpenUnit(large, "Large.pas");
    auto small = OpenUnit("unit Small;\n", "Small.pas");
    QAccessibleInterface* bigAccess = QAccessible::queryAccessibleInterface(big->Editor());
    QAccessibleInterface* smallAccess = QAccessible::queryAccessibleInterface(small->Editor());
    ASSERT_TRUE(bigAccess && smallAccess);
    EXPECT_EQ(bigAccess->textInterface(), nullptr) << "a plain interface for the large unit";
    ASSERT_NE(smallAccess->textInterface(), nullptr) << "the editor's own for a small one";
    EXPECT_EQ(smallAccess->textInterface()->text(0, 4), QStringLiteral("unit"));

    // Small.pas was opened last; the menu actions below must work on the large unit. The spies
    // come after this, so they count only what the typing causes.
    Window().Activate(*big);
    QSignalSpy changed(big->Editor(), &QsciScintilla::textChanged);
    QSignalSpy lines(big->Editor(), &QsciScintilla::linesChanged);
    // The text ends with a line break, so the last line is empty and the one before it is the last
    // with text.
    GoToEnd(*big, big->LineCount() - 1);
    TypeHere(*big, QStringLiteral("\u0416"));
    QTest::keyClick(big->Editor(), Qt::Key_Return);
    EXPECT_EQ(changed.count(), 0) << "not yet: told once control is back in the event loop";
    QApplication::processEvents();
    EXPECT_EQ(changed.count(), 1) << "the two keys told once";
    EXPECT_GE(lines.count(), 1);
    EXPECT_TRUE(Action("EditUndoItem")->isEnabled());
    EXPECT_EQ(TabText(*big), QStringLiteral("*Large.pas"));
    Save();
    // Compared whole, but not printed whole: half a megabyte.
    const std::string typed = large.substr(0, large.size() - 1) + "\xD0\x96\n  \n"; // the new line indented
    EXPECT_TRUE(OnDisk(*big) == typed) << OnDisk(*big).substr(OnDisk(*big).size() - 40);
    // Two steps: the first takes back the Return together with its indent, the second the letter.
    Action("EditUndoItem")->trigger();
    Action("EditUndoItem")->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(Action("EditUndoItem")->isEnabled()) << "both keys undone, and opening is no step";
    Save();
    EXPECT_TRUE(OnDisk(*big) == large) << OnDisk(*big).substr(OnDisk(*big).size() - 40);

    // Read again, small now: the editor's notices and accessible text again.
    testing_support::WriteFile(big->FileName(), "unit Large;\n");
    Script->ConfirmAnswers = {true};
    Window().CheckDiskChanges();
    ASSERT_EQ(big->Text(), "unit Large;\r\n");
    // A new spy, made after the reread, so that it counts the typing alone. No events are
    // processed before the count is checked, as the notice must now come directly.
    QSignalSpy now(big->Editor(), &QsciScintilla::textChanged);
    TypeAt(*big, 1, QStringLiteral("x"));
    EXPECT_EQ(now.count(), 1) << "at once";
    // Asked for anew instead of using bigAccess, because the editor now has to offer a different
    // kind of interface.
    QAccessibleInterface* again = QAccessible::queryAccessibleInterface(big->Editor());
    ASSERT_TRUE(again && again->textInterface());
    EXPECT_EQ(again->textInterface()->text(0, 5), QStringLiteral("xunit"));
}

} // namespace
