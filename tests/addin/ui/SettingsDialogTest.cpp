// The settings dialog on its own: its form, which value each control shows and stores,
// and the template table with its cached updates.
#include "addin/settings/ExpReg.h"
#include "addin/templates/TemplateTable.h"
#include "addin/templates/TemplateText.h"
#include "addin/templates/TmplList.h"
#include "addin/ui/ExpSet.h"
#include "addin/ui/ExpSetTable.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "platform/ShortCut.h"
#include "platform/qt/ColorConv.h"
#include "platform/qt/HotKeyEdit.h"
#include "tests/addin/ui/SettingsTestSupport.h"
#include "tests/support/FontStandIn.h"
#include "tests/support/OtherIde.h"

#include <QColorDialog>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace settings_test;
using platform::ShortCut;
using platform::scAlt;
using platform::scCtrl;
using platform::scShift;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

using namespace addin;

const QString kDialog = QStringLiteral("frmExpertSettings");
const char* const kValueNames[] = { "ShortCut1", "ShortCut2", "ShortCut3", "ShortCut4", "Author", "AuthorTAG",
    "Color1", "Color2", "Color3", "Color4", "Color5" };

// Reads the raw store, beside TExpRegistry, to see which values were written.
struct RawStore {
    platform::TRegistry reg;
    RawStore()
    {
        reg.SetRootKey(platform::HKEY_USERS);
        reg.OpenKey(TExpRegistry::KeyPath, false);
    }
    bool Has(const char* name) { return reg.HasCurrentKey() && reg.ValueExists(name); }
};

class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override { MakeTable(FDir.Path(), SeedRows()); }
    std::string Dir() const { return FDir.Path() + "/"; }
    std::string TableFile() const { return FDir.File("Tembra.db"); }

    // Shows the dialog and runs steps in it once it is up; steps end by closing it.
    int Run(TfrmExpertSettings& dlg, std::function<void(TfrmExpertSettings&)> steps)
    {
        WhenModal(kDialog, [&dlg, steps](QWidget*) { steps(dlg); });
        return dlg.ShowSettings(Dir());
    }

    static QSqlTableModel* Model(TfrmExpertSettings& d) { return qobject_cast<QSqlTableModel*>(d.grdKeyStrings->model()); }
    static int KeyColumn(TfrmExpertSettings& d) { return Model(d)->fieldIndex(QStringLiteral("KEY STRING")); }
    static QModelIndex KeyIndex(TfrmExpertSettings& d, int row) { return Model(d)->index(row, KeyColumn(d)); }
    static int VisibleRows(TfrmExpertSettings& d)
    {
        int n = 0;
        for (int r = 0; r < Model(d)->rowCount(); ++r)
            n += d.grdKeyStrings->isRowHidden(r) ? 0 : 1;
        return n;
    }

    static void SelectRow(TfrmExpertSettings& d, int row) { d.grdKeyStrings->setCurrentIndex(KeyIndex(d, row)); }

    // Types text over the key of row in the grid's own cell editor; Enter confirms it.
    static void TypeKey(TfrmExpertSettings& d, int row, const QString& text, bool enter)
    {
        SelectRow(d, row);
        d.grdKeyStrings->edit(KeyIndex(d, row));
        auto* editor = qobject_cast<QLineEdit*>(d.grdKeyStrings->indexWidget(KeyIndex(d, row)));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        if (enter) {
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
    }

    static void TypeMemo(TfrmExpertSettings& d, const QStringList& lines)
    {
        d.dbmemTemplate->selectAll();
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(d.dbmemTemplate, Qt::Key_Return);
            QTest::keyClicks(d.dbmemTemplate, lines[i]);
        }
    }

    static void GridKey(TfrmExpertSettings& d, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(d.grdKeyStrings, key, mods);
    }

    // Deletes row through Ctrl+Delete, answering the confirmation with answer (NoButton:
    // the Enter key, Escape: the Esc key); returns the text it asked.
    static QString DeleteRow(TfrmExpertSettings& d, int row, QMessageBox::StandardButton answer)
    {
        QString asked;
        WhenModal(QString::fromLatin1(TTemplateTableEdit::ConfirmDeleteName), [&asked, answer](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            asked = box->text();
            if (answer == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Return);
            else if (answer == QMessageBox::Escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(answer)->click();
        });
        SelectRow(d, row);
        GridKey(d, Qt::Key_Delete, Qt::ControlModifier);
        return asked;
    }

    // Clicks a "..." button and confirms (or cancels) the colour dialog with color;
    // returns the colour the dialog opened on.
    static QColor PickColor(QPushButton* button, std::optional<QColor> color)
    {
        QColor openedOn;
        WhenModal(QStringLiteral("dlgColor"), [&openedOn, color](QWidget* w) {
            auto* dialog = qobject_cast<QColorDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            openedOn = dialog->currentColor();
            if (color) {
                dialog->setCurrentColor(*color);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        return openedOn;
    }

    PrivateStore FStore;
    TempDir FDir;
};

TEST_F(SettingsDialog, HasTheFormsLayout)
{
    TfrmExpertSettings d(nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Expert Settings"));
    EXPECT_EQ(d.size(), QSize(503, 460));
    ASSERT_EQ(d.pgSettings->count(), 3);
    EXPECT_EQ(d.pgSettings->tabText(0), QStringLiteral("Global"));
    EXPECT_EQ(d.pgSettings->tabText(1), QStringLiteral("Tags"));
    EXPECT_EQ(d.pgSettings->tabText(2), QStringLiteral("Templates"));
    EXPECT_EQ(d.pgSettings->currentWidget(), d.tshtGlobal);
    EXPECT_TRUE(d.btnOk->isDefault());
    EXPECT_FALSE(d.btnCancel->isDefault());
    EXPECT_EQ(d.btnOk->text(), QStringLiteral("OK"));
    EXPECT_EQ(d.btnCancel->text(), QStringLiteral("Cancel"));

    struct Place {
        const char* name;
        QRect rect;
    };
    const Place places[] = {
        { "pgSettings", { 8, 8, 488, 412 } },
        { "btnOk", { 320, 428, 83, 27 } },
        { "btnCancel", { 412, 428, 83, 27 } },
        { "gbShortCuts", { 12, 12, 297, 161 } },
        { "hkInsHeader", { 128, 36, 158, 22 } },
        { "hkInsSeparator", { 128, 65, 158, 22 } },
        { "hkBrowseTags", { 128, 95, 158, 22 } },
        { "hkApplyTemplate", { 128, 124, 158, 22 } },
        { "gbAuthor", { 12, 204, 297, 129 } },
        { "edtAuthorTAG", { 8, 41, 73, 24 } },
        { "edtAuthor", { 8, 93, 277, 24 } },
        { "gbtagBrowserColors", { 8, 12, 233, 201 } },
        { "pnlEvent", { 28, 24, 145, 25 } },
        { "pnlPrivate", { 28, 56, 145, 25 } },
        { "pnlProtected", { 28, 88, 145, 25 } },
        { "pnlPublic", { 28, 120, 145, 25 } },
        { "pnlPublished", { 28, 156, 145, 25 } },
        { "btnEvent", { 184, 24, 28, 25 } },
        { "btnPrivate", { 184, 56, 28, 25 } },
        { "btnProtected", { 184, 88, 28, 25 } },
        { "btnPublic", { 184, 120, 28, 25 } },
        { "btnPublished", { 184, 156, 28, 25 } },
        { "grdKeyStrings", { 6, 24, 116, 349 } },
        { "dbmemTemplate", { 132, 24, 341, 349 } },
    };
    for (const Place& p : places) {
        auto* w = d.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
    }
    const std::pair<QWidget*, const char*> captions[] = { { d.gbShortCuts, "Menu Short Cuts" },
        { d.gbAuthor, "Author Settings" }, { d.gbtagBrowserColors, "Tag Browser colors" }, { d.pnlEvent, "Event" },
        { d.pnlPrivate, "Private" }, { d.pnlProtected, "Protected" }, { d.pnlPublic, "Public" },
        { d.pnlPublished, "Published" }, { d.btnEvent, "..." }, { d.lblAuthorTag, "TAG" } };
    for (const auto& [w, caption] : captions) {
        const QString text = qobject_cast<QGroupBox*>(w) ? qobject_cast<QGroupBox*>(w)->title()
            : qobject_cast<QLabel*>(w)                   ? qobject_cast<QLabel*>(w)->text()
                                                         : qobject_cast<QPushButton*>(w)->text();
        EXPECT_EQ(text, QString::fromLatin1(caption)) << w->objectName().toStdString();
    }
    // The labels beside the hot-key edits, in their order.
    QStringList labels;
    for (auto* l : d.gbShortCuts->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        labels << l->text();
    EXPECT_EQ(labels, (QStringList { "Insert File Header", "Insert Separator", "Browse Tags", "Apply Template" }));

    // Tab order: the page control, the controls of the pages top to bottom, OK, Cancel.
    const std::vector<QWidget*> chain { d.pgSettings, d.hkInsHeader, d.hkInsSeparator, d.hkBrowseTags,
        d.hkApplyTemplate, d.edtAuthorTAG, d.edtAuthor, d.btnEvent, d.btnPrivate, d.btnProtected, d.btnPublic,
        d.btnPublished, d.grdKeyStrings, d.dbmemTemplate, d.btnOk, d.btnCancel };
    std::vector<QWidget*> seen;
    QWidget* w = d.pgSettings;
    do {
        QWidget* as = w == d.pgSettings->focusProxy() ? d.pgSettings : w;
        if (std::find(chain.begin(), chain.end(), as) != chain.end()
            && std::find(seen.begin(), seen.end(), as) == seen.end())
            seen.push_back(as);
        w = w->nextInFocusChain();
    } while (w != d.pgSettings);
    EXPECT_EQ(seen, chain);
    EXPECT_TRUE(d.grdKeyStrings->horizontalHeader()->isHidden()); // no title row
    EXPECT_EQ(d.dlgColor->currentColor(), QColor(128, 0, 0)); // maroon
    // The designed "Courier New" and "Arial" are seldom installed: the fonts of their
    // widths stand in.
    EXPECT_EQ(QFontInfo(d.grdKeyStrings->font()).family().toStdString(), "Liberation Mono");
    EXPECT_EQ(QFontInfo(d.dbmemTemplate->font()).family().toStdString(), "Liberation Mono");
    EXPECT_EQ(QFontInfo(d.btnEvent->font()).family().toStdString(), "Liberation Sans");
}

// Every control shows its own store value (the colours in their mixed order), and OK
// writes the same values back.
// Whatever font stands in for the designed "MS Sans Serif", each caption shows its whole
// text and ends before the control beside it or the edge of its box.
TEST_F(SettingsDialog, CaptionsKeepToTheirPlaceWhateverFontStandsIn)
{
    QStringList missing;
    const QStringList families = testing_support::FontStandIn::Families(&missing);
    EXPECT_EQ(missing.join(QStringLiteral(", ")).toStdString(), "") << "fonts the test tries (tools/install-deps)";
    ASSERT_GE(families.size(), 7);
    for (const QString& family : families) {
        SCOPED_TRACE(family.toStdString());
        testing_support::FontStandIn standIn(family, { "MS Sans Serif" });
        TfrmExpertSettings d(nullptr);
        struct Caption {
            const char* text;
            int before; // the first column the caption must leave free
        };
        const Caption captions[] = {
            { "Insert File Header", d.hkInsHeader->x() },
            { "Insert Separator", d.hkInsSeparator->x() },
            { "Browse Tags", d.hkBrowseTags->x() },
            { "Apply Template", d.hkApplyTemplate->x() },
            { "TAG", d.gbAuthor->width() },
            { "Full Name", d.gbAuthor->width() },
            { "Template", 132 }, // where "Code" begins
            { "Code", d.dbmemTemplate->geometry().right() + 1 },
        };
        for (const Caption& c : captions) {
            SCOPED_TRACE(c.text);
            QLabel* label = nullptr;
            for (auto* l : d.findChildren<QLabel*>())
                if (l->text() == QString::fromLatin1(c.text))
                    label = l;
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(QFontInfo(label->font()).family().toStdString(), family.toStdString());
            EXPECT_LT(label->geometry().right(), c.before);
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
    }
}

TEST_F(SettingsDialog, ShowsAndStoresEveryValue)
{
    {
        TExpRegistry s;
        s.WriteShortCut(1, ShortCut('H', scCtrl | scShift));
        s.WriteShortCut(2, ShortCut('S', scAlt));
        s.WriteShortCut(3, ShortCut(platform::vk::F1 + 2, scCtrl));
        s.WriteShortCut(4, ShortCut('J', scCtrl));
        s.WriteAuthor("J\xe9r\xf4me Dupont"); // Windows-1252
        s.WriteAuthorTag("JDU");
        for (int n = 1; n <= 5; ++n)
            s.WriteColor(n, 0x00010203 * n);
    }
    const std::string before = ReadFile(FStore.FileName());
    TfrmExpertSettings d(nullptr);
    const int result = Run(d, [](TfrmExpertSettings& d) {
        EXPECT_EQ(d.hkInsHeader->text(), QStringLiteral("Shift+Ctrl+H"));
        EXPECT_EQ(d.hkInsSeparator->text(), QStringLiteral("Alt+S"));
        EXPECT_EQ(d.hkBrowseTags->text(), QStringLiteral("Ctrl+F3"));
        EXPECT_EQ(d.hkApplyTemplate->text(), QStringLiteral("Ctrl+J"));
        EXPECT_EQ(d.edtAuthor->text(), QString::fromUtf8("J\u00e9r\u00f4me Dupont"));
        EXPECT_EQ(d.edtAuthorTAG->text(), QStringLiteral("JDU"));
        EXPECT_EQ(d.pnlEvent->Color(), 0x00010203 * 1);
        EXPECT_EQ(d.pnlProtected->Color(), 0x00010203 * 2);
        EXPECT_EQ(d.pnlPrivate->Color(), 0x00010203 * 3);
        EXPECT_EQ(d.pnlPublic->Color(), 0x00010203 * 4);
        EXPECT_EQ(d.pnlPublished->Color(), 0x00010203 * 5);
        EXPECT_EQ(d.pnlPublic->palette().color(QPalette::Window), platform::qt::QColorFromColor(0x00010203 * 4));
        d.btnOk->click();
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(ReadFile(FStore.FileName()), before);
    EXPECT_EQ(ReadRows(FDir.Path()), SeedRows());
}

// Nothing stored: empty hot keys and texts, white panels; OK stores all eleven values,
// the colours as white.
TEST_F(SettingsDialog, OkOnAnEmptyStoreWritesAllElevenValues)
{
    {
        RawStore raw;
        for (const char* name : kValueNames)
            ASSERT_FALSE(raw.Has(name)) << name;
    }
    TfrmExpertSettings d(nullptr);
    const int result = Run(d, [](TfrmExpertSettings& d) {
        for (auto* hk : { d.hkInsHeader, d.hkInsSeparator, d.hkBrowseTags, d.hkApplyTemplate })
            EXPECT_EQ(hk->HotKey(), 0);
        for (auto* p : { d.pnlEvent, d.pnlPrivate, d.pnlProtected, d.pnlPublic, d.pnlPublished }) {
            EXPECT_EQ(p->Color(), clWhite);
            EXPECT_EQ(p->palette().color(QPalette::Window), QColor(Qt::white));
        }
        EXPECT_TRUE(d.edtAuthor->text().isEmpty());
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(result, mrOk);
    RawStore raw;
    for (const char* name : kValueNames)
        EXPECT_TRUE(raw.Has(name)) << name;
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(raw.reg.ReadInteger("Color" + std::to_string(n)), 16777215);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(raw.reg.ReadString("ShortCut" + std::to_string(n)), "");
    EXPECT_EQ(raw.reg.ReadString("Author"), "");
}

// However the dialog is cancelled, added, changed and deleted rows and every changed
// control leave the store and the table file byte for byte as they were.
class SettingsDialogCancel : public SettingsDialog, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsDialogCancel, LeavesStoreAndTableAsTheyWere)
{
    {
        TExpRegistry s;
        s.WriteShortCut(3, ShortCut('T', scCtrl));
        s.WriteAuthor("Ann");
        s.WriteColor(2, 0x123456);
    }
    const std::string storeBefore = ReadFile(FStore.FileName());
    const std::string tableBefore = ReadFile(TableFile());
    const int how = GetParam();
    TfrmExpertSettings d(nullptr);
    const int result = Run(d, [how](TfrmExpertSettings& d) {
        d.hkBrowseTags->SetHotKey(0);
        d.edtAuthor->setText(QStringLiteral("Bob"));
        PickColor(d.btnProtected, QColor(Qt::green));
        d.pgSettings->setCurrentWidget(d.tshtTemplates);
        TypeKey(d, 0, QStringLiteral("changed"), true);
        SelectRow(d, 1);
        TypeMemo(d, { "new text" });
        DeleteRow(d, 2, QMessageBox::Ok);
        SelectRow(d, 3);
        GridKey(d, Qt::Key_Down); // appends a row
        TypeKey(d, Model(d)->rowCount() - 1, QStringLiteral("added"), false); // still in its editor
        if (how == 0)
            QTest::mouseClick(d.btnCancel, Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(d.dbmemTemplate, Qt::Key_Escape);
        else
            d.close(); // the window's close box
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(ReadFile(FStore.FileName()), storeBefore);
    EXPECT_EQ(ReadFile(TableFile()), tableBefore);
    EXPECT_EQ(ReadRows(FDir.Path()), SeedRows());
}

INSTANTIATE_TEST_SUITE_P(Ways, SettingsDialogCancel, ::testing::Values(0, 1, 2),
    [](const ::testing::TestParamInfo<int>& info) {
        return std::string(info.param == 0 ? "CancelButton" : info.param == 1 ? "EscKey" : "CloseBox");
    });

// Added, changed and deleted rows land on OK; one of two identical rows is deleted alone.
TEST_F(SettingsDialog, OkAppliesTheTableEdits)
{
    TfrmExpertSettings d(nullptr);
    const int result = Run(d, [](TfrmExpertSettings& d) {
        d.pgSettings->setCurrentWidget(d.tshtTemplates);
        EXPECT_EQ(VisibleRows(d), 4);
        TypeKey(d, 0, QStringLiteral("begin"), true);
        SelectRow(d, 1);
        EXPECT_EQ(d.dbmemTemplate->toPlainText(), QStringLiteral("if ~ then"));
        TypeMemo(d, { "if ~ then", "begin", "end;" });
        DeleteRow(d, 3, QMessageBox::Ok);
        SelectRow(d, 2);
        GridKey(d, Qt::Key_Down); // appends after the last visible row
        TypeKey(d, Model(d)->rowCount() - 1, QStringLiteral("wh"), true);
        TypeMemo(d, { "while ~ do" });
        QTest::mouseClick(d.btnOk, Qt::LeftButton);
    });
    EXPECT_EQ(result, mrOk);
    // The engine gives the new row the next free ID, once the deletion has run.
    const std::vector<Row> expected { { 1, "begin", "begin\r\n  ~\r\nend;" }, { 2, "if", "if ~ then\r\nbegin\r\nend;" },
        { 3, "dup", "same" }, { 4, "wh", "while ~ do" } };
    EXPECT_EQ(ReadRows(FDir.Path()), expected);
}

// A template typed in the memo, or a key still in its cell editor, followed at once by
// OK is saved: closing posts the row.
TEST_F(SettingsDialog, PendingEditsArePostedByOk)
{
    for (bool byEnterKey : { false, true }) {
        SCOPED_TRACE(byEnterKey ? "Enter presses OK" : "OK clicked");
        QDir(QString::fromStdString(FDir.Path())).remove(QStringLiteral("Tembra.db"));
        MakeTable(FDir.Path(), SeedRows());
        TfrmExpertSettings d(nullptr);
        const int result = Run(d, [byEnterKey](TfrmExpertSettings& d) {
            d.pgSettings->setCurrentWidget(d.tshtTemplates);
            // Both on one row, so no change of row posts them before the close does.
            SelectRow(d, 2);
            TypeMemo(d, { "typed", "  at once" });
            TypeKey(d, 2, QStringLiteral("k1"), false);
            if (byEnterKey) {
                // Enter in the cell editor confirms the cell only; Enter again is OK.
                QTest::keyClick(d.grdKeyStrings->indexWidget(KeyIndex(d, 2)), Qt::Key_Return);
                QCoreApplication::processEvents();
                ASSERT_TRUE(d.isVisible());
                d.grdKeyStrings->setFocus();
                QTest::keyClick(d.grdKeyStrings, Qt::Key_Return);
            } else {
                d.btnOk->click();
            }
        });
        EXPECT_EQ(result, mrOk);
        std::vector<Row> expected = SeedRows();
        expected[2].Key = "k1";
        expected[2].Template = "typed\r\n  at once";
        EXPECT_EQ(ReadRows(FDir.Path()), expected);
    }
}

// Every byte of a key and a template comes back from the table after the template was
// edited in the memo: the no-break space (0xA0) stays one, the five bytes Windows-1252
// leaves out stay themselves.
TEST_F(SettingsDialog, EveryByteSurvivesAnEditInTheMemo)
{
    std::string all;
    for (int c = 0x20; c <= 0xFF; ++c)
        all += static_cast<char>(c);
    const std::string text = all + "\r\n\t" + all;
    const std::string key = "k\x81\x8D\x8F\x90\x9D\xA0";
    TempDir dir;
    CreateTemplateTable(dir.Path() + "/", std::vector<TTemplateItemRec> { { key, text } });
    TfrmExpertSettings d(nullptr);
    WhenModal(kDialog, [](QWidget* w) {
        auto& d = *static_cast<TfrmExpertSettings*>(w);
        d.pgSettings->setCurrentWidget(d.tshtTemplates);
        SelectRow(d, 0);
        d.dbmemTemplate->moveCursor(QTextCursor::End);
        QTest::keyClicks(d.dbmemTemplate, QStringLiteral("!"));
        d.btnOk->click();
    });
    EXPECT_EQ(d.ShowSettings(dir.Path() + "/"), mrOk);
    TTemplateList list;
    ReadTemplateTable(dir.Path() + "/", list);
    ASSERT_EQ(list.Count(), 1);
    TTemplateItemRec item;
    list.GetTemplate(0, item);
    EXPECT_EQ(item.Key, key);
    EXPECT_EQ(item.Template, text + "!");
}

TEST_F(SettingsDialog, TagEditTakesThreeCharactersInUpperCase)
{
    TfrmExpertSettings d(nullptr);
    const QString longName = QString(300, QLatin1Char('n'));
    Run(d, [&longName](TfrmExpertSettings& d) {
        QTest::keyClicks(d.edtAuthorTAG, QStringLiteral("abcd"));
        EXPECT_EQ(d.edtAuthorTAG->text(), QStringLiteral("ABC"));
        d.edtAuthorTAG->clear();
        QTest::keyClicks(d.edtAuthorTAG, QStringLiteral("x1"));
        EXPECT_EQ(d.edtAuthorTAG->text(), QStringLiteral("X1"));
        QTest::keyClicks(d.edtAuthor, longName);
        EXPECT_EQ(d.edtAuthor->text(), longName);
        d.btnOk->click();
    });
    TExpRegistry s;
    EXPECT_EQ(s.ReadAuthorTag(), "X1");
    EXPECT_EQ(s.ReadAuthor(), longName.toStdString());
}

TEST_F(SettingsDialog, DeleteAsksFirst)
{
    TfrmExpertSettings d(nullptr);
    Run(d, [](TfrmExpertSettings& d) {
        d.pgSettings->setCurrentWidget(d.tshtTemplates);
        EXPECT_EQ(DeleteRow(d, 3, QMessageBox::Cancel), QStringLiteral("Delete record?"));
        EXPECT_EQ(VisibleRows(d), 4);
        EXPECT_EQ(DeleteRow(d, 3, QMessageBox::Escape), QStringLiteral("Delete record?"));
        EXPECT_EQ(VisibleRows(d), 4);
        EXPECT_EQ(DeleteRow(d, 3, QMessageBox::Ok), QStringLiteral("Delete record?"));
        EXPECT_EQ(VisibleRows(d), 3);
        // The memo follows to the row that took its place.
        EXPECT_EQ(d.grdKeyStrings->currentIndex().row(), 2);
        EXPECT_EQ(d.dbmemTemplate->toPlainText(), QStringLiteral("same"));
        // Enter confirms: OK is the default button, as the platform's confirmation had it.
        EXPECT_EQ(DeleteRow(d, 2, QMessageBox::NoButton), QStringLiteral("Delete record?"));
        EXPECT_EQ(VisibleRows(d), 2);
        d.btnOk->click();
    });
    std::vector<Row> expected = SeedRows();
    expected.pop_back();
    expected.pop_back();
    EXPECT_EQ(ReadRows(FDir.Path()), expected);
}

TEST_F(SettingsDialog, ColourDialogStartsFromTheColourLastChosen)
{
    TfrmExpertSettings d(nullptr);
    Run(d, [](TfrmExpertSettings& d) {
        d.pgSettings->setCurrentWidget(d.tshtTags);
        EXPECT_EQ(PickColor(d.btnEvent, QColor(255, 0, 0)), QColor(128, 0, 0)); // maroon first
        EXPECT_EQ(d.pnlEvent->Color(), 0x000000FF);
        // Not the panel's white: the colour just chosen.
        EXPECT_EQ(PickColor(d.btnPublic, std::nullopt), QColor(255, 0, 0));
        EXPECT_EQ(d.pnlPublic->Color(), clWhite);
        EXPECT_EQ(PickColor(d.btnPrivate, QColor(0, 0, 255)), QColor(255, 0, 0));
        EXPECT_EQ(PickColor(d.btnPublished, QColor(0x12, 0x34, 0x56)), QColor(0, 0, 255));
        EXPECT_EQ(d.pnlPublished->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
        // A button of another name sets no panel.
        WhenModal(QStringLiteral("dlgColor"), [](QWidget* w) {
            static_cast<QColorDialog*>(w)->setCurrentColor(Qt::green);
            static_cast<QColorDialog*>(w)->accept();
        });
        d.SetColorClick(d.btnOk);
        for (auto* p : { d.pnlEvent, d.pnlPrivate, d.pnlProtected, d.pnlPublic, d.pnlPublished })
            EXPECT_NE(p->Color(), 0x0000FF00) << p->objectName().toStdString();
        d.btnOk->click();
    });
    TExpRegistry s;
    EXPECT_EQ(s.ReadColor(1), 0x000000FF);
    EXPECT_EQ(s.ReadColor(3), 0x00FF0000);
    EXPECT_EQ(s.ReadColor(4), clWhite);
    EXPECT_EQ(s.ReadColor(5), 0x00563412);
    EXPECT_EQ(s.ReadColor(2), clWhite);
}

// A new row nobody typed into is dropped when the user leaves it; one with a key stays.
TEST_F(SettingsDialog, NewRowLeftUntouchedIsDropped)
{
    TfrmExpertSettings d(nullptr);
    Run(d, [](TfrmExpertSettings& d) {
        d.pgSettings->setCurrentWidget(d.tshtTemplates);
        SelectRow(d, 1);
        GridKey(d, Qt::Key_Insert);
        EXPECT_EQ(Model(d)->rowCount(), 5);
        EXPECT_EQ(d.grdKeyStrings->currentIndex().row(), 1);
        EXPECT_EQ(Model(d)->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));
        GridKey(d, Qt::Key_Up);
        EXPECT_EQ(Model(d)->rowCount(), 4);
        EXPECT_EQ(d.dbmemTemplate->toPlainText(), QStringLiteral("begin\n  ~\nend;"));

        SelectRow(d, 3);
        GridKey(d, Qt::Key_Down);
        EXPECT_EQ(Model(d)->rowCount(), 5);
        GridKey(d, Qt::Key_Down); // an empty new row appends no second one
        EXPECT_EQ(Model(d)->rowCount(), 5);
        TypeKey(d, 4, QStringLiteral("kept"), true);
        GridKey(d, Qt::Key_Up);
        EXPECT_EQ(Model(d)->rowCount(), 5);

        GridKey(d, Qt::Key_Insert); // before "dup"; left untouched when OK closes
        EXPECT_EQ(Model(d)->rowCount(), 6);
        d.btnOk->click();
    });
    std::vector<Row> expected = SeedRows();
    expected.push_back({ 5, "kept", "" });
    EXPECT_EQ(ReadRows(FDir.Path()), expected);
}

// A table that cannot be opened raises before the dialog shows; nothing is written.
TEST_F(SettingsDialog, TableThatCannotBeOpenedRaisesBeforeShowing)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& dir)> make;
        const char* message;
    };
    const Case cases[] = {
        { "missing file", [](const std::string&) {}, "unable to open database file" },
        { "no table", [](const std::string& dir) { ExecSql(dir, { "CREATE TABLE Other (x)" }); },
            "no such table: Tembra" },
        { "no TEMPLATE field",
            [](const std::string& dir) { ExecSql(dir, { "CREATE TABLE Tembra (\"KEY STRING\" TEXT)" }); },
            "Field 'TEMPLATE' not found" },
        { "not a database", [](const std::string& dir) { testing_support::WriteFile(dir + "/Tembra.db", std::string(4096, 'x')); },
            "file is not a database" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir.Path());
        const bool existed = QFile::exists(QString::fromStdString(dir.File("Tembra.db")));
        const std::string before = existed ? ReadFile(dir.File("Tembra.db")) : std::string();
        bool shown = false;
        TfrmExpertSettings d(nullptr);
        QPointer<QTimer> watch = WhenModal(kDialog, [&shown](QWidget* w) {
            shown = true;
            static_cast<QDialog*>(w)->reject();
        });
        try {
            d.ShowSettings(dir.Path() + "/");
            ADD_FAILURE() << "no error";
        } catch (const platform::EDatabaseError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
        QTest::qWait(30);
        delete watch.data();
        EXPECT_FALSE(shown);
        EXPECT_FALSE(d.isVisible());
        EXPECT_FALSE(QFile::exists(QString::fromStdString(FStore.FileName())));
        EXPECT_EQ(QFile::exists(QString::fromStdString(dir.File("Tembra.db"))), existed);
        if (existed) {
            EXPECT_EQ(ReadFile(dir.File("Tembra.db")), before);
        }
        testing_support::ClearMessages();
    }
}

// An apply that fails halfway leaves the table exactly as it was: the change and the
// deletion made before the failing insert are rolled back with it. The store was
// written first and keeps the new values.
TEST_F(SettingsDialog, FailedApplyLeavesTheTableAsItWas)
{
    ExecSql(FDir.Path(), { "CREATE TRIGGER refuse BEFORE INSERT ON Tembra BEGIN SELECT RAISE(ABORT, 'no new rows'); END" });
    const std::string tableBefore = ReadFile(TableFile());
    TfrmExpertSettings d(nullptr);
    try {
        Run(d, [](TfrmExpertSettings& d) {
            d.edtAuthor->setText(QStringLiteral("Written"));
            d.pgSettings->setCurrentWidget(d.tshtTemplates);
            TypeKey(d, 0, QStringLiteral("changed"), true);
            DeleteRow(d, 1, QMessageBox::Ok);
            SelectRow(d, 3);
            GridKey(d, Qt::Key_Down);
            TypeKey(d, 4, QStringLiteral("new"), true);
            d.btnOk->click();
        });
        ADD_FAILURE() << "no error";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("no new rows"));
    }
    EXPECT_EQ(ReadRows(FDir.Path()), SeedRows());
    EXPECT_EQ(ReadFile(TableFile()), tableBefore);
    EXPECT_EQ(TExpRegistry().ReadAuthor(), "Written");
    // The table was closed: another connection may write at once.
    ExecSql(FDir.Path(), { "DROP TRIGGER refuse", "DELETE FROM Tembra WHERE ID = 4" });
}

// A table in a place its user cannot write, as a system-wide installation has it: OK
// fails with the engine's own text, the table stays as it was and the settings were
// written. A read-only tmpfs stands for the place (mounting one needs root).
TEST_F(SettingsDialog, OkOnATableItsUserCannotWriteFailsWithTheEnginesText)
{
    TempDir place;
    const std::string mount = "mount -t tmpfs -o size=1m tmpfs '" + place.Path() + "' 2>/dev/null";
    if (::geteuid() != 0 || std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    struct Unmount {
        std::string path;
        ~Unmount() { EXPECT_EQ(std::system(("umount '" + path + "'").c_str()), 0); }
    } unmount { place.Path() };
    MakeTable(place.Path(), SeedRows());
    ASSERT_EQ(std::system(("mount -o remount,ro '" + place.Path() + "'").c_str()), 0);
    const std::string tableBefore = ReadFile(place.File("Tembra.db"));

    TfrmExpertSettings d(nullptr);
    WhenModal(kDialog, [&d](QWidget*) {
        d.edtAuthor->setText(QStringLiteral("Written"));
        d.pgSettings->setCurrentWidget(d.tshtTemplates);
        TypeKey(d, 0, QStringLiteral("changed"), true);
        d.btnOk->click();
    });
    try {
        d.ShowSettings(place.Path() + "/");
        ADD_FAILURE() << "no error";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("attempt to write a readonly database"));
    }
    EXPECT_EQ(ReadFile(place.File("Tembra.db")), tableBefore);
    EXPECT_EQ(ReadRows(place.Path()), SeedRows());
    EXPECT_EQ(TExpRegistry().ReadAuthor(), "Written");
}

// Another IDE holding the table's write lock: the apply waits for it and then fails
// with the engine's error, the table untouched.
TEST_F(SettingsDialog, ApplyWhileAnotherConnectionHoldsTheLockFails)
{
    const std::string tableBefore = ReadFile(TableFile());
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-ide"));
    other.setDatabaseName(QString::fromStdString(TableFile()));
    ASSERT_TRUE(other.open());
    TfrmExpertSettings d(nullptr);
    try {
        Run(d, [&other](TfrmExpertSettings& d) {
            d.pgSettings->setCurrentWidget(d.tshtTemplates);
            TypeKey(d, 0, QStringLiteral("mine"), true);
            QSqlQuery lock(other);
            EXPECT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            d.btnOk->click();
        });
        ADD_FAILURE() << "no error";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("database is locked"));
    }
    QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other-ide"));
    EXPECT_EQ(ReadFile(TableFile()), tableBefore);
    EXPECT_EQ(ReadRows(FDir.Path()), SeedRows());
}

// Two IDEs at once: the other one applies its rows while this dialog is open, and holds
// the lock a moment while this one applies. This one waits, then lands its own edits;
// neither loses the other's rows.
TEST_F(SettingsDialog, TwoIdesApplyingKeepEachOthersRows)
{
    TfrmExpertSettings d(nullptr);
    std::unique_ptr<testing_support::TOtherIde> otherIde;
    const int result = Run(d, [this, &otherIde](TfrmExpertSettings& d) {
        d.pgSettings->setCurrentWidget(d.tshtTemplates);
        TypeKey(d, 0, QStringLiteral("mine"), true);
        DeleteRow(d, 2, QMessageBox::Ok);
        SelectRow(d, 3);
        GridKey(d, Qt::Key_Down);
        TypeKey(d, 4, QStringLiteral("myNew"), true);

        otherIde = std::make_unique<testing_support::TOtherIde>(TableFile(), 300,
            std::vector<std::string> { "INSERT INTO Tembra (\"KEY STRING\", TEMPLATE) VALUES ('theirs', 'x')",
                "UPDATE Tembra SET TEMPLATE = 'their text' WHERE ID = 2" },
            "BEGIN IMMEDIATE");
        d.btnOk->click();
    });
    otherIde.reset();
    EXPECT_EQ(result, mrOk);
    const std::vector<Row> expected { { 1, "mine", "begin\r\n  ~\r\nend;" }, { 2, "if", "their text" },
        { 4, "dup", "same" }, { 5, "theirs", "x" }, { 6, "myNew", "" } };
    EXPECT_EQ(ReadRows(FDir.Path()), expected);
}

// A row another IDE changed or deleted after this dialog read it is not overwritten,
// even when the engine gave its ID to a new row of theirs: the apply fails as a whole
// and their rows stay as they wrote them.
TEST_F(SettingsDialog, RowChangedByAnotherIdeIsNotOverwritten)
{
    struct Case {
        const char* name;
        std::vector<std::string> theirs;
        std::function<void(TfrmExpertSettings&)> mine;
    };
    const Case cases[] = {
        { "their new row took the ID of one they deleted",
            { "DELETE FROM Tembra WHERE ID = 4", "INSERT INTO Tembra (\"KEY STRING\", TEMPLATE) VALUES ('theirs', 'x')" },
            [](TfrmExpertSettings& d) { TypeKey(d, 3, QStringLiteral("mine"), true); } },
        { "they changed a row this dialog deletes", { "UPDATE Tembra SET TEMPLATE = 'their text' WHERE ID = 1" },
            [](TfrmExpertSettings& d) { DeleteRow(d, 0, QMessageBox::Ok); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(FDir.Path())).remove(QStringLiteral("Tembra.db"));
        MakeTable(FDir.Path(), SeedRows());
        std::vector<Row> theirRows;
        TfrmExpertSettings d(nullptr);
        try {
            Run(d, [this, &c, &theirRows](TfrmExpertSettings& d) {
                d.pgSettings->setCurrentWidget(d.tshtTemplates);
                ExecSql(FDir.Path(), c.theirs);
                theirRows = ReadRows(FDir.Path());
                c.mine(d);
                SelectRow(d, 1);
                TypeMemo(d, { "my other edit" });
                d.btnOk->click();
            });
            ADD_FAILURE() << "no error";
        } catch (const platform::EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Record changed by another user");
        }
        EXPECT_EQ(ReadRows(FDir.Path()), theirRows);
    }
}

// Writes the page screenshots for the README when TEMBRA_SCREENSHOT_DIR is set.
TEST_F(SettingsDialog, Screenshots)
{
    const char* out = std::getenv("TEMBRA_SCREENSHOT_DIR");
    if (!out)
        GTEST_SKIP() << "TEMBRA_SCREENSHOT_DIR not set";
    {
        TExpRegistry s;
        s.WriteShortCut(1, ShortCut('H', scCtrl | scShift));
        s.WriteShortCut(2, ShortCut('S', scCtrl | scShift));
        s.WriteShortCut(3, ShortCut('T', scCtrl | scShift));
        s.WriteShortCut(4, ShortCut('J', scCtrl));
        s.WriteAuthor("Jane Doe");
        s.WriteAuthorTag("JD");
        const TColor colors[] = { 0x00C0FFC0, 0x00C0C0FF, 0x00C0FFFF, 0x00FFE0C0, 0x00FFC0FF };
        for (int n = 1; n <= 5; ++n)
            s.WriteColor(n, colors[n - 1]);
    }
    // The shipped templates, as a user first sees them.
    TempDir shipped;
    CreateTemplateTable(shipped.Path() + "/", StarterTemplates());
    TfrmExpertSettings d(nullptr);
    const std::string dir = out;
    WhenModal(kDialog, [dir](QWidget* w) {
        auto& d = *static_cast<TfrmExpertSettings*>(w);
        const std::pair<QWidget*, const char*> pages[] = { { d.tshtGlobal, "global" }, { d.tshtTags, "tags" },
            { d.tshtTemplates, "templates" } };
        for (const auto& [page, name] : pages) {
            d.pgSettings->setCurrentWidget(page);
            if (page == d.tshtTemplates)
                SelectRow(d, 0);
            QCoreApplication::processEvents();
            const QString file = QString::fromStdString(dir + "/settings-" + name + ".png");
            EXPECT_TRUE(d.grab().save(file)) << file.toStdString();
        }
        d.btnCancel->click();
    });
    d.ShowSettings(shipped.Path() + "/");
}

} // namespace
