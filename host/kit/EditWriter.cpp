#include "host/kit/Objects.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace kit::detail {

namespace {

// Positions set through a view while a writer is open on the buffer; they apply once
// the writer has landed, to the text as it is then. Everything runs on the host's one
// user-interface thread.
struct Pending {
    std::optional<sdk::TEditPos> Pos[2];
};
std::unordered_map<const TextBuffer*, Pending>& OpenWriters()
{
    static std::unordered_map<const TextBuffer*, Pending> open;
    return open;
}

class EditWriter : public sdk::TIEditWriter, Live {
public:
    explicit EditWriter(std::shared_ptr<TextBuffer> buffer) : FBuffer(std::move(buffer)), FLength(FBuffer->Length())
    {
        OpenWriters().emplace(FBuffer.get(), Pending());
    }

    // The last Release: the edits land as one step, then the positions that waited.
    ~EditWriter() override
    {
        Pending pending;
        if (auto it = OpenWriters().find(FBuffer.get()); it != OpenWriters().end()) {
            pending = it->second;
            OpenWriters().erase(it);
        }
        // Nothing may leave a Release; a buffer that refuses the edits keeps its text.
        try {
            if (!FEdits.empty())
                FBuffer->Apply(FEdits);
            for (int index = 0; index < 2; ++index)
                if (pending.Pos[index])
                    FBuffer->SetPos(index, *pending.Pos[index]);
        } catch (...) {
        }
    }

    bool CopyTo(int position) override
    {
        if (position < FPos)
            return false;
        FPos = std::min(position, FLength);
        return true;
    }

    bool DeleteTo(int position) override
    {
        if (position < FPos)
            return false;
        position = std::min(position, FLength);
        if (position > FPos) {
            OpenEdit().Length += position - FPos;
            FPos = position;
        }
        return true;
    }

    bool Insert(const char* text) override
    {
        if (!text)
            return false;
        if (*text)
            OpenEdit().Text.append(text, std::strlen(text));
        return true;
    }

    int Position() override { return FPos; }

private:
    // The edit at the current point: the last one when it ends there, else a new one.
    TextEdit& OpenEdit()
    {
        if (FEdits.empty() || FEdits.back().Offset + FEdits.back().Length != FPos)
            FEdits.push_back(TextEdit{FPos, 0, std::string()});
        return FEdits.back();
    }

    std::shared_ptr<TextBuffer> FBuffer;
    int FLength; // of the original
    int FPos = 0; // in the original
    std::vector<TextEdit> FEdits; // ascending offsets into the original
};

} // namespace

sdk::TIEditWriter* CreateWriter(std::shared_ptr<TextBuffer> buffer)
{
    if (OpenWriters().count(buffer.get()))
        return nullptr;
    return new EditWriter(std::move(buffer));
}

void SetPosAfterWriters(TextBuffer& buffer, int index, sdk::TEditPos pos)
{
    if (auto it = OpenWriters().find(&buffer); it != OpenWriters().end())
        it->second.Pos[index] = pos;
    else
        buffer.SetPos(index, pos);
}

} // namespace kit::detail
