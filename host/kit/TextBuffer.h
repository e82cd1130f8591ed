// The text of one open document and its one view, as the host objects need it: the
// add-in's view of it, single-byte Windows-1252 text with CR LF line ends; offsets
// 0-based, columns 1-based, both counting those single bytes. A host that keeps the
// unit as UTF-8 presents it so (host/kit/AnsiView.h).
#pragma once

#include "sdk/ToolIntf.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

// The bytes of a buffer as they were when the snapshot was taken; later edits of the
// buffer never show in it.
class TextSnapshot {
public:
    virtual ~TextSnapshot() = default;
    virtual int Length() const = 0;
    // Copies up to count bytes from offset; returns how many (0 at or past the end).
    virtual int Read(int offset, char* dst, int count) const = 0;
};

// Replace the bytes [Offset, Offset + Length) of the text with Text.
struct TextEdit {
    int Offset = 0;
    int Length = 0;
    std::string Text;
};

// How a unit's bytes read as characters: one byte each (the add-in's own Windows-1252),
// or UTF-8, each character one byte of the view (host/kit/AnsiView.h).
enum class TTextEncoding { Windows1252, Utf8 };

class TextBuffer {
public:
    virtual ~TextBuffer() = default;

    virtual std::string FileName() const = 0;
    virtual std::shared_ptr<const TextSnapshot> Snapshot() = 0;
    // Length of the current text in bytes. A host whose snapshots are costly overrides it.
    virtual int Length() { return Snapshot()->Length(); }
    // Applies the edits (ascending, non-overlapping, offsets into the current text) as
    // one undo step.
    virtual void Apply(const std::vector<TextEdit>& edits) = 0;
    // Position 0 is the cursor, 1 the top line shown; a cursor may stand past a line's end.
    virtual sdk::TEditPos GetPos(int index) const = 0;
    virtual void SetPos(int index, sdk::TEditPos pos) = 0;
    virtual int LineCount() const = 0;
    virtual bool Modified() const = 0;
    // Writes the document to its file; false when it cannot.
    virtual bool Save() = 0;
    // How the unit's file reads: the add-in reads the file in the same view as the
    // buffer (UnitFileView in host/kit/UnitFileView.h).
    virtual TTextEncoding FileEncoding() const { return TTextEncoding::Windows1252; }
};

} // namespace kit
