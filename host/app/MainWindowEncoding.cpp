// The main window and the units' encodings: File > Reopen with Encoding and Save with
// Encoding, the encoding in the status bar, and text an editor refused to take.
#include "host/app/MainWindow.h"

#include "host/app/PascalEditor.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"

#include <QLabel>
#include <QStatusBar>

namespace app {

namespace {

// Milliseconds, so ten seconds. The notices from ReopenWithEncoding use it as well as the editor's
// refusals.
constexpr int RefusalShownMs = 10000;

// One row makes two menu items, one under Reopen with Encoding and one under Save with Encoding,
// so Name has to differ from row to row.
struct TChoice {
    const char* Caption;
    const char* Name; // the item's component name: File<verb><Name>Item
    TEncoding Encoding;
    bool Bom;
};

// Mixed has no row: it describes bytes found on reading and cannot be picked. The two UTF-8 rows
// differ only in Bom.
constexpr TChoice Choices[] = {
    {"&UTF-8", "Utf8", TEncoding::Utf8, false},
    {"UTF-8 with &BOM", "Utf8Bom", TEncoding::Utf8, true},
    {"&Windows-1252", "Windows1252", TEncoding::Windows1252, false},
};

QString Tip(const TFileFormat& format)
{
    switch (format.Encoding) {
    case TEncoding::Utf8:
        return format.Bom ? QStringLiteral("Saved as UTF-8, starting with a byte-order mark")
                          : QStringLiteral("Saved as UTF-8");
    case TEncoding::Windows1252:
        return QStringLiteral("Saved as Windows-1252: only its characters can be typed");
    case TEncoding::Mixed:
        break;
    }
    return QStringLiteral("Neither UTF-8 nor Windows-1252 throughout: the bytes are kept as they are, new text is "
                          "written as UTF-8");
}

} // namespace

// The two parents get no action of their own. They become submenus when the loop adds their first
// child.
void MainWindow::AddEncodingMenus(const std::shared_ptr<kit::MenuNode>& file)
{
    auto reopen = AddItem(file, "Reopen with &Encoding", "FileReopenEncodingItem", 0, nullptr, true);
    auto save = AddItem(file, "Save with E&ncoding", "FileSaveEncodingItem", 0, nullptr, true);
    for (const TChoice& choice : Choices) {
        // Name "Utf8Bom" gives FileReopenUtf8BomItem here and FileSaveUtf8BomItem below. The
        // lambda copies choice, so each item carries its own encoding and mark.
        AddItem(reopen, choice.Caption, (std::string("FileReopen") + choice.Name + "Item").c_str(), 0,
            [this, choice] { ReopenWithEncoding(choice.Encoding, choice.Bom); }, true);
        AddItem(save, choice.Caption, (std::string("FileSave") + choice.Name + "Item").c_str(), 0,
            [this, choice] { SaveWithEncoding(choice.Encoding, choice.Bom); }, true);
    }
}

void MainWindow::ReopenWithEncoding(TEncoding encoding, bool bom)
{
    auto doc = CurrentDocument();
    if (!doc)
        return;
    const QString name = QLatin1String(EncodingName(TFileFormat{encoding, bom}));
    if (!doc->OnDisk()) {
        statusBar()->showMessage(QStringLiteral("%1 is not on disk yet: there is nothing to reopen.").arg(doc->Title()),
            RefusalShownMs);
        return;
    }
    // Only a document with unsaved changes costs a question. Answering no returns before anything
    // is touched.
    if (doc->Modified()
        && !FPrompts->Confirm(this, QStringLiteral("Reopen with Encoding"),
            QStringLiteral("%1 has unsaved changes.\nReopen it as %2 and lose them?").arg(doc->Path(), name)))
        return;
    try {
        doc->ReloadAs(encoding, bom);
    } catch (const platform::Exception& e) {
        // Returning here leaves the recovery copy alone, so edits are not forgotten when the
        // reload failed.
        platform::ShowError(e.Message());
        return;
    }
    // Only after a successful reload: the copy holds the edits the user has just agreed to lose.
    ForgetRecovery(*doc);
    UpdateTab(*doc);
    UpdateTitle();
    UpdateStatus();
    UpdateCommands();
    // Asking for UTF-8 can still end as Mixed, so the format is read back from the document
    // instead of assumed from the request.
    if (encoding == TEncoding::Utf8 && doc->Format().Encoding == TEncoding::Mixed)
        statusBar()->showMessage(
            QStringLiteral("%1 is not valid UTF-8: the bytes that are not are kept as they are.").arg(doc->Title()),
            RefusalShownMs);
}

// Returns true only when the file was written. SaveDocument takes no format, so the new one is set
// on the document first and put back, with its chosen flag, if the save fails or is given up.
bool MainWindow::SaveWithEncoding(TEncoding encoding, bool bom)
{
    auto doc = CurrentDocument();
    if (!doc)
        return false;
    const TFileFormat before = doc->Format();
    const bool chosenBefore = doc->EncodingChosen();
    doc->SetEncoding(TFileFormat{encoding, bom}, true);
    if (!SaveDocument(*doc)) {
        doc->SetEncoding(before, chosenBefore);
        UpdateStatus();
        return false;
    }
    // Stray bytes were written as the characters they stand for: the editor shows those
    // now, the bytes as they were one undo away.
    if (before.Encoding == TEncoding::Mixed) {
        const std::string text = doc->Text();
        const std::string saved = StrayBytesAsWindows1252(text);
        // With nothing converted the text stays untouched, which spares the user an empty undo
        // step.
        if (saved != text) {
            // Replacing the whole text can move both the cursor and the view, so both are noted
            // before and set again after, the cursor last.
            const sdk::TEditPos cursor = doc->GetPos(0);
            const sdk::TEditPos top = doc->GetPos(1);
            doc->ReplaceText(saved);
            doc->SetPos(1, top);
            doc->SetPos(0, cursor);
        }
    }
    UpdateStatus();
    return true;
}

QString MainWindow::StatusFormat() const { return FFormatLabel->text(); }

// A null doc means no document is open: text and tooltip are both cleared, so nothing of the last
// unit lingers.
void MainWindow::ShowFormat(const Document* doc)
{
    if (!doc) {
        FFormatLabel->clear();
        FFormatLabel->setToolTip(QString());
        return;
    }
    FFormatLabel->setText(QStringLiteral("%1  %2").arg(QLatin1String(EncodingName(doc->Format())),
        QLatin1String(LineEndName(doc->Format().LineEnd))));
    FFormatLabel->setToolTip(Tip(doc->Format()));
}

void MainWindow::WatchRefusals(PascalEditor* editor)
{
    // With the window as context object, Qt drops the connection when either the editor or the
    // window is destroyed.
    connect(editor, &PascalEditor::Refused, this, [this](const QString& why) {
        statusBar()->showMessage(why, RefusalShownMs);
    });
}

} // namespace app
