// kit::TextBuffer over a QScintilla editor: the text, one undo step per applied
// writer, the cursor and top line of its view.
//
// The editor holds the unit as UTF-8 (a Mixed unit's stray bytes as they are); the host
// objects get the add-in's Windows-1252 view of it (host/kit/AnsiView.h): offsets,
// lengths and columns count characters, and what a writer inserts goes in as UTF-8.
//
// Readers never copy per read. Every reader of one version of the text shares one
// snapshot. For ASCII text the view is the editor's own bytes, and the snapshot points
// at them; just before the first change after it was taken (the editor announces every
// insertion and deletion beforehand) it takes one copy of the bytes and keeps it, and
// the next reader gets a new one. Other text is shown through a view made once per
// version.
//
// When the editor goes (its tab is closed) the buffer keeps its last text and
// positions, so a host object still holding it stays usable.
#pragma once

#include "host/app/PascalEditor.h"
#include "host/kit/TextBuffer.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <string>


namespace app {

class ScintillaBuffer : public kit::TextBuffer {
public:
    explicit ScintillaBuffer(PascalEditor* editor);
    ~ScintillaBuffer() override;
    ScintillaBuffer(const ScintillaBuffer&) = delete;
    ScintillaBuffer& operator=(const ScintillaBuffer&) = delete;

    std::shared_ptr<const kit::TextSnapshot> Snapshot() override;
    void Apply(const std::vector<kit::TextEdit>& edits) override;
    sdk::TEditPos GetPos(int index) const override;
    void SetPos(int index, sdk::TEditPos pos) override;
    int Length() override;
    int LineCount() const override;
    bool Modified() const override;

    PascalEditor* Editor() const { return FEditor.data(); }
    // Texts below are the editor's own bytes (UTF-8, CR LF), not the add-in's view.
    // Puts new text in place of the old without an undo step: the buffer is then
    // unmodified, its cursor at the start.
    void LoadText(const std::string& text);
    // Puts new text in place of the old as one undo step, marked as saved.
    void ReplaceText(const std::string& text);
    std::string Text() const;
    // The text as it stands is what the file holds now.
    void MarkSaved();
    // The editor is about to go (also called when it is destroyed); the buffer keeps
    // what it needs.
    void Detach();

    // How often the text was copied for readers since the buffer was made.
    long SnapshotCopies() const { return FSnapshotCopies; }

protected:
    // Puts new text in place of the old as one undo step, unsaved.
    void ReplaceAll(const std::string& text);

private:
    class Snap;
    std::shared_ptr<Snap> ViewOf(std::shared_ptr<const std::string> text) const;
    void BeforeChange();
    int TextLength() const;
    // The bytes of [from, from + length) of the editor's text, valid until it changes.
    std::string_view Range(long from, long length) const;
    void Connect();

    QPointer<PascalEditor> FEditor;
    QMetaObject::Connection FClosing;
    QMetaObject::Connection FModified;
    std::weak_ptr<Snap> FLive; // the snapshot still pointing into the editor
    long FSnapshotCopies = 0;

    // After Detach.
    std::shared_ptr<const std::string> FKeptText;
    sdk::TEditPos FKeptPos[2];
    bool FKeptModified = false;
};

} // namespace app
