// The tag browser: the declarations of a unit in a colour-coded list with incremental
// search, the lines that mention a routine, and the editor following the selection.
// Browse shows it modally and returns the line the user chose.
//
// Keys (virtual-key codes of the platform) in the tags list: letters search as typed,
// Backspace/Delete take one back, F3 searches on, keypad '*' recalls the last search,
// keypad '+'/'-' show and hide the references, keypad '/' toggles tracking, Enter
// takes a routine's implementation line, Space the tag's own line, Esc cancels. In
// the references list Enter takes the reference's line and Esc hides the list.
//
// Without a keypad the keypad's four keys have chords of their own, Ctrl with the same
// key on the main keyboard (Ctrl+*, Ctrl++ or Ctrl+=, Ctrl+-, Ctrl+/), which the window
// names at its foot; the keypad keys work as ever.
#pragma once

#include "addin/analysis/TagLst.h"
#include "addin/ui/TagBrwsSearch.h"
#include "sdk/ToolIntf.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QKeyEvent;
class QLabel;
class QStringListModel;

namespace addin {

class TBrowserListView;
class TTagItemDelegate;
class TTagListModel;

// The search text of the last browse that ended with a chosen tag; shared by every
// browser window, kept for the life of the add-in and never stored.
extern std::string LastSearch;

class TFrmTagBrowser : public QDialog {
    Q_OBJECT
public:
    // Reads the five colour settings; an error reading them leaves the constructor.
    explicit TFrmTagBrowser(QWidget* owner);
    ~TFrmTagBrowser() override;

    // Shows tags with word preselected (the first tag whose Name begins with it, else
    // the first row) and runs the window modally. Returns the chosen 1-based line, or
    // -1 when the window was cancelled or no tag was selected. editor, tags and bodies
    // stay the caller's; the lists must outlive the window, which still shows them
    // after the call. fileName is read for references.
    int Browse(sdk::TIEditorInterface* editor, const std::string& fileName, const analysis::TTagList& tags,
        const analysis::TTagList& bodies, const std::string& word);

    // Lists the lines of FileName that mention the selected routine (read from disk
    // anew each time). Does nothing for no selection or a tag that is no routine.
    // Raises platform::EInOutError when the file cannot be opened or a read fails; the
    // list then keeps its rows and visibility, and RefItems is empty.
    void ShowReferences();
    void HideReferences();

    // The selected routine's implementation line: the first body whose first word is
    // the routine's name, letters A-Z without case. -1 when there is none.
    int SelectedBodyLine();
    // The selected tag's (reference's) own line; -1 when nothing is selected.
    int SelectedTagLine();
    int SelectedReferenceLine();

    // The search text typed so far, as Windows-1252 text; pnlSearch shows it.
    std::string SearchText() const;

    // Event handlers. Keys are virtual-key codes. The old framework's order holds: a
    // key goes to KeyDown first, then its character to KeyPress; a selection the user
    // changes, by mouse or by key, is a click of that list.
    void FormActivate();
    void lbxTagsClick(const TBrowserListView* sender);
    void lbxTagsKeyDown(int key);
    // Returns the character the list is handed: a blank for a letter that searched,
    // which leaves the list's own search nothing to do; otherwise key itself.
    char lbxTagsKeyPress(char key);
    void lbxReferencesKeyDown(int key);

    // Components.
    TBrowserListView* lbxTags = nullptr;
    TBrowserListView* lbxReferences = nullptr;
    QLabel* pnlSearch = nullptr;
    QLabel* lblKeys = nullptr; // the chords that stand for the keypad's keys

    // Fields.
    std::string FileName;
    bool TrackEditor = true;
    sdk::TIEditorInterface* EditorIntf = nullptr; // set only while Browse runs; not owned
    int32_t EventColor = 0;
    int32_t PublishedColor = 0;
    int32_t PublicColor = 0;
    int32_t PrivateColor = 0;
    int32_t ProtectedColor = 0;
    const analysis::TTagList* TagItems = nullptr; // not owned
    const analysis::TTagList* BodyItems = nullptr; // not owned
    analysis::TTagList RefItems;
    uint8_t ChosenAction = 0; // 0 the tag's line, 1 its body line, 2 the reference's line

    // The row drawing, for those who check what a row looks like.
    TTagItemDelegate* TagDelegate() const { return FTagDelegate; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // pnlSearch shows the search text, and only while there is one.
    void ShowSearch();
    // Selects row (none when outside the list) without it counting as a click.
    void SelectRow(TBrowserListView* list, int row);
    bool TagsKeyEvent(QKeyEvent& event);
    bool ReferencesKeyEvent(QKeyEvent& event);
    void UserSelectionChanged(TBrowserListView* list);

    TTagListModel* FTagModel = nullptr;
    TTagItemDelegate* FTagDelegate = nullptr;
    QStringListModel* FRefModel = nullptr;
    TTagSearch FSearch;
    bool FSelecting = false; // a selection the window makes itself is no click
    analysis::TTagList FNoTags; // shown before Browse
};

} // namespace addin
