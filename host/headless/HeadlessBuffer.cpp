#include "host/headless/HeadlessBuffer.h"

#include "host/kit/AnsiView.h"
#include "platform/Exceptions.h"
#include "platform/SafeFile.h"

#include <algorithm>
#include <cstring>

namespace headless {

namespace {

class Snap : public kit::TextSnapshot {
public:
    Snap(std::shared_ptr<const std::string> text, std::shared_ptr<long> reads)
        : FText(std::move(text)), FReads(std::move(reads))
    {
    }
    int Length() const override { return static_cast<int>(FText->size()); }
    int Read(int offset, char* dst, int count) const override
    {
        ++*FReads;
        const int size = Length();
        if (offset < 0 || count <= 0 || offset >= size)
            return 0;
        const int n = std::min(count, size - offset);
        std::memcpy(dst, FText->data() + offset, static_cast<size_t>(n));
        return n;
    }

private:
    std::shared_ptr<const std::string> FText;
    std::shared_ptr<long> FReads;
};

int LineEnds(const char* p, size_t n) { return static_cast<int>(std::count(p, p + n, '\n')); }

void CheckEdits(const std::vector<kit::TextEdit>& ascending, size_t size)
{
    int end = 0;
    for (const kit::TextEdit& e : ascending) {
        if (e.Offset < end || e.Length < 0 || static_cast<size_t>(e.Offset) + static_cast<size_t>(e.Length) > size)
            throw platform::Exception("Edit outside the text");
        end = e.Offset + e.Length;
    }
}

} // namespace

Buffer::Buffer(std::string fileName, std::string bytes, kit::TTextEncoding encoding)
    : FFileName(std::move(fileName)),
      FEncoding(encoding),
      FText(std::make_shared<std::string>(std::move(bytes))),
      FReads(std::make_shared<long>(0)),
      FLines(1 + LineEnds(FText->data(), FText->size()))
{
}

const std::shared_ptr<const std::string>& Buffer::View()
{
    if (!FViewKnown) {
        FView.reset();
        if (FEncoding == kit::TTextEncoding::Utf8 && !kit::IsAscii(*FText))
            FView = std::make_shared<const std::string>(kit::ToAnsiView(*FText));
        FViewKnown = true;
    }
    return FView;
}

std::shared_ptr<const kit::TextSnapshot> Buffer::Snapshot()
{
    if (const auto& view = View())
        return std::make_shared<Snap>(view, FReads);
    return std::make_shared<Snap>(FText, FReads);
}

int Buffer::Length()
{
    const auto& view = View();
    return static_cast<int>(view ? view->size() : FText->size());
}

std::string& Buffer::Writable()
{
    if (FText.use_count() > 1)
        FText = std::make_shared<std::string>(*FText);
    return *FText;
}

void Buffer::Replace(const std::vector<kit::TextEdit>& ascending)
{
    const std::string& text = *FText;
    CheckEdits(ascending, text.size());
    FViewKnown = false;
    std::vector<Replaced> step;
    int delta = 0;
    for (const kit::TextEdit& e : ascending) {
        step.push_back({e.Offset + delta, static_cast<int>(e.Text.size()), text.substr(e.Offset, e.Length)});
        delta += static_cast<int>(e.Text.size()) - e.Length;
        FLines += LineEnds(e.Text.data(), e.Text.size()) - LineEnds(text.data() + e.Offset, e.Length);
    }
    if (FText.use_count() > 1) {
        // A snapshot still reads the old bytes: build the new text in one pass.
        std::string next;
        next.reserve(text.size() + static_cast<size_t>(std::max(delta, 0)));
        size_t from = 0;
        for (const kit::TextEdit& e : ascending) {
            next.append(text, from, e.Offset - from);
            next += e.Text;
            from = static_cast<size_t>(e.Offset + e.Length);
        }
        next.append(text, from, std::string::npos);
        FText = std::make_shared<std::string>(std::move(next));
    } else {
        std::string& own = Writable();
        for (auto it = ascending.rbegin(); it != ascending.rend(); ++it)
            own.replace(static_cast<size_t>(it->Offset), static_cast<size_t>(it->Length), it->Text);
    }
    FUndo.push_back(std::move(step));
}

void Buffer::Apply(const std::vector<kit::TextEdit>& edits)
{
    if (edits.empty())
        return;
    if (FEncoding == kit::TTextEncoding::Utf8) {
        CheckEdits(edits, static_cast<size_t>(Length()));
        Replace(kit::ToUtf8Edits(*FText, edits));
    } else {
        Replace(edits);
    }
    FModified = true;
}

void Buffer::Undo()
{
    if (FUndo.empty())
        return;
    std::vector<Replaced> step = std::move(FUndo.back());
    FUndo.pop_back();
    std::vector<kit::TextEdit> back;
    for (const Replaced& r : step)
        back.push_back({r.Offset, r.InsertedLength, r.Removed});
    Replace(back);
    FUndo.pop_back(); // undoing records no step of its own
    FModified = true;
}

bool Buffer::Save()
{
    try {
        platform::WriteFileSafely(FFileName, *FText);
    } catch (const platform::Exception&) {
        return false;
    }
    FModified = false;
    return true;
}

} // namespace headless
