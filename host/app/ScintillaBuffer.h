// kit::TextBuffer over a QScintilla editor: the bytes, one undo step per applied
// writer, the cursor and top line of its view.
//
// Readers never copy per read. Every reader of one version of the text shares one
// snapshot that points at the editor's own bytes; just before the first change after
// it was taken (the editor announces every insertion and deletion beforehand) that
// snapshot takes one copy of the bytes and keeps it, and the next reader gets a new one.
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

private:
    class Snap;
    void BeforeChange();
    int TextLength() const;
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
