// A document's text in memory: bytes shared with the snapshots taken of them, copied
// only when an edit meets a snapshot that is still alive, edited in place otherwise.
// A unit kept as UTF-8 shows its readers, writers and positions the add-in's view of
// it (host/kit/AnsiView.h).
#pragma once

#include "host/kit/TextBuffer.h"

#include <memory>
#include <string>
#include <vector>

namespace headless {

class Buffer : public kit::TextBuffer {
public:
    // bytes as the unit holds them, in encoding; its file reads in the same encoding.
    Buffer(std::string fileName, std::string bytes, kit::TTextEncoding encoding = kit::TTextEncoding::Windows1252);

    std::string FileName() const override { return FFileName; }
    std::shared_ptr<const kit::TextSnapshot> Snapshot() override;
    int Length() override;
    // Raises platform::Exception for edits that are not ascending, overlap or leave the text.
    void Apply(const std::vector<kit::TextEdit>& edits) override;
    sdk::TEditPos GetPos(int index) const override { return FPos[index == 1 ? 1 : 0]; }
    // Kept as given, even past the end.
    void SetPos(int index, sdk::TEditPos pos) override { FPos[index == 1 ? 1 : 0] = pos; }
    int LineCount() const override { return FLines; }
    bool Modified() const override { return FModified; }
    bool Save() override;
    kit::TTextEncoding FileEncoding() const override { return FEncoding; }

    // The bytes as the unit holds them.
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
    // The add-in's view of the text, when it differs from the bytes; else null.
    const std::shared_ptr<const std::string>& View();

    std::string FFileName;
    kit::TTextEncoding FEncoding;
    std::shared_ptr<std::string> FText;
    std::shared_ptr<const std::string> FView; // of the text as it is; made when asked
    bool FViewKnown = false;
    std::shared_ptr<long> FReads;
    sdk::TEditPos FPos[2];
    int FLines;
    bool FModified = false;
    std::vector<std::vector<Replaced>> FUndo;
};

} // namespace headless
