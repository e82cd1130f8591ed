// A document's text in memory: bytes shared with the snapshots taken of them, copied
// only when an edit meets a snapshot that is still alive, edited in place otherwise.
#pragma once

#include "host/kit/TextBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace headless {

class Buffer : public kit::TextBuffer {
public:
    Buffer(std::string fileName, std::string bytes);

    std::string FileName() const override { return FFileName; }
    std::shared_ptr<const kit::TextSnapshot> Snapshot() override;
    int Length() override { return static_cast<int>(FText->size()); }
    // Raises platform::Exception for edits that are not ascending, overlap or leave the text.
    void Apply(const std::vector<kit::TextEdit>& edits) override;
    sdk::TEditPos GetPos(int index) const override { return FPos[index == 1 ? 1 : 0]; }
    // Kept as given, even past the end.
    void SetPos(int index, sdk::TEditPos pos) override { FPos[index == 1 ? 1 : 0] = pos; }
    int LineCount() const override { return FLines; }
    bool Modified() const override { return FModified; }
    bool Save() override;

    const std::string& Text() const { return *FText; }
    int UndoCount() const { return static_cast<int>(FUndo.size()); }
    void Undo();
    long ReadCalls() const { return *FReads; }

private:
    // One replaced piece of an undo step: offset in the text after the step.
    struct Replaced {
        int Offset;
        int InsertedLength;
        std::string Removed;
    };

    void Replace(const std::vector<kit::TextEdit>& ascending);
    std::string& Writable();

    std::string FFileName;
    std::shared_ptr<std::string> FText;
    std::shared_ptr<long> FReads;
    sdk::TEditPos FPos[2];
    int FLines;
    bool FModified = false;
    std::vector<std::vector<Replaced>> FUndo;
};

} // namespace headless
