// The text of one open document and its one view, as the host objects need it.
// Single-byte text with CR LF line ends; offsets 0-based bytes, columns 1-based bytes.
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
};

} // namespace kit
