// The README's pictures of the editing tools, at 100% and at 200% (the second by a run
// of this program with QT_SCALE_FACTOR=2): the Replace dialog, folding with a begin/end
// pair marked, bookmarks, and the Code Explorer. Written when TEMBRA_SCREENSHOT_DIR is
// set (tools/screenshots sets it).
#include "tests/host/app/AppTestSupport.h"

#include "host/app/Bookmarks.h"
#include "host/app/CodeExplorer.h"
#include "host/app/Folding.h"
#include "host/app/ReplaceDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

using apptest::IdeTest;
using Sci = QsciScintillaBase;

class EditingScreenshots : public IdeTest {
protected:
    static bool AtTwice() { return qEnvironmentVariableIsSet("TEMBRA_TEST_SCALE"); }
    QString Out(const char* name)
    {
        return QDir(QString::fromLocal8Bit(std::getenv("TEMBRA_SCREENSHOT_DIR")))
            .absoluteFilePath(QString::fromLatin1(name) + (AtTwice() ? QStringLiteral("@2x.png") : QStringLiteral(".png")));
    }
    // The main window as it is drawn, in the screen's pixels, with the windows given
    // drawn over it where they stand.
    QImage Shot(std::initializer_list<QWidget*> over = {})
    {
        QApplication::processEvents();
        QImage shot = Window().grab().toImage();
        QPainter painter(&shot);
        for (QWidget* w : over)
            painter.drawPixmap(w->frameGeometry().topLeft() - Window().geometry().topLeft(), w->grab());
        return shot;
    }
    // The cursor at line:column, and what follows it painted.
    void Cursor(app::Document& doc, int line, int column)
    {
        doc.SetPos(0, sdk::TEditPos{static_cast<int16_t>(column), line});
        doc.Editor()->viewport()->repaint();
        QApplication::processEvents();
        doc.Editor()->Folding().Flush();
    }
};

TEST_F(EditingScreenshots, ScreenshotsOfReplaceFoldingBookmarksAndTheCodeExplorer)
{
    const char* dir = std::getenv("TEMBRA_SCREENSHOT_DIR");
    if (!dir || !*dir)
        GTEST_SKIP() << "TEMBRA_SCREENSHOT_DIR is not set";
    StartIde(false);
    testing_support::WriteFile(Files.File("Shapes.pas"),
        testing_support::ReadFile(testing_support::SourcePath("data/samples/Shapes.pas")));
    auto doc = Window().Open(QString::fromStdString(Files.File("Shapes.pas")));
    Window().resize(1000, 640);
    ShowActive();
    app::PascalEditor* ed = doc->Editor();
    auto* explorer = Window().findChild<app::CodeExplorer*>();
    ASSERT_TRUE(explorer);

    // The Code Explorer, the cursor in a method's body (TEllipse.HitTest).
    doc->SetPos(1, sdk::TEditPos{1, 228});
    Cursor(*doc, 243, 5);
    explorer->Flush();
    ASSERT_TRUE(Shot().save(Out("ide-code-explorer")));

    // Folding: the routines before it folded, the cursor on a begin and its end marked.
    ed->Folding().Flush();
    for (int line = 136; line < 236; ++line)
        if (ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, line - 1) & Sci::SC_FOLDLEVELHEADERFLAG
            && (ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, line - 1) & Sci::SC_FOLDLEVELNUMBERMASK) == Sci::SC_FOLDLEVELBASE)
            ed->SendScintilla(Sci::SCI_FOLDLINE, line - 1, Sci::SC_FOLDACTION_CONTRACT);
    doc->SetPos(1, sdk::TEditPos{1, 182});
    Cursor(*doc, 239, 1);
    ASSERT_TRUE(ed->Folding().MarkedPair().has_value());
    ASSERT_TRUE(Shot().save(Out("ide-folding")));
    ed->Folding().FoldAll(false);

    // Bookmarks 1 to 3 on the lines they were set on.
    doc->SetPos(1, sdk::TEditPos{1, 228});
    for (const auto& [n, line] : {std::pair{1, 243}, {2, 247}, {3, 254}}) {
        Cursor(*doc, line, 5);
        ed->Marks().Toggle(n);
    }
    Cursor(*doc, 244, 7);
    ASSERT_TRUE(Shot().save(Out("ide-bookmarks")));

    // The Replace dialog beside the editor, after replacing in the selection.
    doc->SetPos(1, sdk::TEditPos{1, 228});
    ed->setSelection(242, 0, 249, 0);
    QTest::keyClick(ed, Qt::Key_R, Qt::ControlModifier);
    auto* replace = Window().findChild<app::ReplaceDialog*>();
    ASSERT_TRUE(replace);
    QTest::keyClicks(replace->edtText, QStringLiteral("\\(([^)]*)\\) / 2"));
    QTest::keyClicks(replace->edtReplace, QStringLiteral("Half(\\1)"));
    replace->Options.chkRegex->setChecked(true);
    replace->Options.chkMatchCase->setChecked(true);
    QTest::mouseClick(replace->btnReplaceAll, Qt::LeftButton);
    ASSERT_EQ(replace->Status(), QStringLiteral("4 replaced"));
    replace->move(Window().geometry().topLeft() + QPoint(Window().width() - replace->width() - 30, 90));
    ASSERT_TRUE(Shot({replace}).save(Out("ide-replace")));
    replace->close();

    if (AtTwice())
        return;
    EXPECT_TRUE(apptest::RunAtTwiceTheScale(
        "EditingScreenshots.ScreenshotsOfReplaceFoldingBookmarksAndTheCodeExplorer", 2560, 1600));
}

} // namespace
