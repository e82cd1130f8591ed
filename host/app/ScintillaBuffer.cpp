#include "host/app/ScintillaBuffer.h"

#include "host/kit/AnsiView.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace app {

// A snapshot over the editor's bytes, which it does not own until told to take a copy,
// or over a text it keeps.
class ScintillaBuffer::Snap : public kit::TextSnapshot {
public:
    Snap(const char* data, int length) : FData(data), FLength(length), FInEditor(true) {}
    explicit Snap(std::shared_ptr<const std::string> kept)
        : FData(kept->data()), FLength(static_cast<int>(kept->size())), FKept(std::move(kept))
    {
    }

    int Length() const override { return FLength; }
    int Read(int offset, char* dst, int count) const override
    {
        if (offset < 0 || count <= 0 || offset >= FLength)
            return 0;
        const int n = std::min(count, FLength - offset);
        std::memcpy(dst, FData + offset, static_cast<size_t>(n));
        return n;
    }
    // False when it already keeps its text.
    bool TakeCopy()
    {
        if (!FInEditor)
            return false;
        FOwn.assign(FData, static_cast<size_t>(FLength));
        FData = FOwn.data();
        FInEditor = false;
        return true;
    }

private:
    const char* FData;
    int FLength;
    bool FInEditor = false;
    std::string FOwn;
    std::shared_ptr<const std::string> FKept;
};

std::shared_ptr<ScintillaBuffer::Snap> ScintillaBuffer::ViewOf(std::shared_ptr<const std::string> text) const
{
    if (kit::IsAscii(*text))
        return std::make_shared<Snap>(std::move(text));
    return std::make_shared<Snap>(std::make_shared<const std::string>(kit::ToAnsiView(*text)));
}

ScintillaBuffer::ScintillaBuffer(PascalEditor* editor) : FEditor(editor)
{
    Connect();
}

ScintillaBuffer::~ScintillaBuffer()
{
    // A reader may outlive the buffer; it must not point into an editor that changes.
    BeforeChange();
    QObject::disconnect(FModified);
    QObject::disconnect(FClosing);
}

void ScintillaBuffer::Connect()
{
    PascalEditor* ed = FEditor.data();
    FClosing = QObject::connect(ed, &PascalEditor::Closing, ed, [this] { Detach(); });
    const long mask = ed->SendScintilla(QsciScintilla::SCI_GETMODEVENTMASK);
    ed->SendScintilla(QsciScintilla::SCI_SETMODEVENTMASK,
        mask | QsciScintilla::SC_MOD_BEFOREINSERT | QsciScintilla::SC_MOD_BEFOREDELETE);
    FModified = QObject::connect(ed, &QsciScintillaBase::SCN_MODIFIED, ed,
        [this](int, int type, const char*, int, int, int, int, int, int, int) {
            if (type & (QsciScintilla::SC_MOD_BEFOREINSERT | QsciScintilla::SC_MOD_BEFOREDELETE))
                BeforeChange();
        });
}

void ScintillaBuffer::BeforeChange()
{
    if (auto live = FLive.lock(); live && live->TakeCopy())
        ++FSnapshotCopies;
    FLive.reset();
}

std::string_view ScintillaBuffer::Range(long from, long length) const
{
    if (length <= 0)
        return std::string_view();
    // Only a range that holds the editor's gap moves it: the cursor's line is cheap.
    const auto* data = reinterpret_cast<const char*>(
        FEditor->SendScintilla(QsciScintilla::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), length));
    return std::string_view(data, static_cast<size_t>(length));
}

std::shared_ptr<const kit::TextSnapshot> ScintillaBuffer::Snapshot()
{
    if (!FEditor)
        return ViewOf(FKeptText);
    if (auto live = FLive.lock())
        return live;
    const auto* data = reinterpret_cast<const char*>(
        FEditor->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    const int length = TextLength();
    const std::string_view bytes(data, static_cast<size_t>(length));
    auto snap = kit::IsAscii(bytes) ? std::make_shared<Snap>(data, length)
                                    : std::make_shared<Snap>(std::make_shared<const std::string>(kit::ToAnsiView(bytes)));
    FLive = snap;
    return snap;
}

void ScintillaBuffer::Apply(const std::vector<kit::TextEdit>& viewEdits)
{
    if (viewEdits.empty())
        return;
    if (!FEditor) {
        std::string text = *FKeptText;
        const std::vector<kit::TextEdit> edits = kit::ToUtf8Edits(text, viewEdits);
        for (auto it = edits.rbegin(); it != edits.rend(); ++it)
            text.replace(static_cast<size_t>(it->Offset), static_cast<size_t>(it->Length), it->Text);
        FKeptText = std::make_shared<const std::string>(std::move(text));
        FKeptModified = true;
        return;
    }
    QsciScintilla* ed = FEditor.data();
    const auto* data = reinterpret_cast<const char*>(ed->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    const std::vector<kit::TextEdit> edits
        = kit::ToUtf8Edits(std::string_view(data, static_cast<size_t>(TextLength())), viewEdits);
    ed->SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
    // Back to front, so the offsets of the edits not yet made still hold.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
        ed->SendScintilla(QsciScintilla::SCI_SETTARGETSTART, static_cast<unsigned long>(it->Offset));
        ed->SendScintilla(QsciScintilla::SCI_SETTARGETEND, static_cast<unsigned long>(it->Offset + it->Length));
        ed->SendScintilla(QsciScintilla::SCI_REPLACETARGET, static_cast<unsigned long>(it->Text.size()),
            it->Text.data());
    }
    ed->SendScintilla(QsciScintilla::SCI_ENDUNDOACTION);
}

sdk::TEditPos ScintillaBuffer::GetPos(int index) const
{
    if (!FEditor)
        return FKeptPos[index == 1 ? 1 : 0];
    QsciScintilla* ed = FEditor.data();
    sdk::TEditPos pos;
    if (index == 1) {
        const long visible = ed->SendScintilla(QsciScintilla::SCI_GETFIRSTVISIBLELINE);
        pos.Line = static_cast<int32_t>(ed->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE, visible) + 1);
        const long space = ed->SendScintilla(QsciScintilla::SCI_TEXTWIDTH, QsciScintilla::STYLE_DEFAULT, " ");
        const long x = ed->SendScintilla(QsciScintilla::SCI_GETXOFFSET);
        pos.Col = static_cast<int16_t>(space > 0 ? x / space + 1 : 1);
        return pos;
    }
    const long caret = ed->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long line = ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, caret);
    const long start = ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long main = ed->SendScintilla(QsciScintilla::SCI_GETMAINSELECTION);
    const long virt = ed->SendScintilla(QsciScintilla::SCI_GETSELECTIONNCARETVIRTUALSPACE, main);
    const std::string_view before = Range(start, caret - start);
    const long col = static_cast<long>(kit::CountChars(before, 0, before.size())) + 1 + virt;
    pos.Line = static_cast<int32_t>(line + 1);
    pos.Col = static_cast<int16_t>(std::min<long>(col, std::numeric_limits<int16_t>::max()));
    return pos;
}

void ScintillaBuffer::SetPos(int index, sdk::TEditPos pos)
{
    if (!FEditor) {
        FKeptPos[index == 1 ? 1 : 0] = pos;
        return;
    }
    QsciScintilla* ed = FEditor.data();
    const long lines = ed->SendScintilla(QsciScintilla::SCI_GETLINECOUNT);
    const long line = std::clamp<long>(pos.Line - 1, 0, lines - 1);
    const long col = std::max<long>(pos.Col, 1);
    if (index == 1) {
        ed->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE,
            ed->SendScintilla(QsciScintilla::SCI_VISIBLEFROMDOCLINE, line));
        const long space = ed->SendScintilla(QsciScintilla::SCI_TEXTWIDTH, QsciScintilla::STYLE_DEFAULT, " ");
        ed->SendScintilla(QsciScintilla::SCI_SETXOFFSET, (col - 1) * space);
        return;
    }
    const long start = ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    const long end = ed->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    size_t stepped = 0;
    const long caret = start
        + static_cast<long>(kit::SkipChars(Range(start, end - start), 0, static_cast<size_t>(col - 1), &stepped));
    const long virt = col - 1 - static_cast<long>(stepped);
    ed->SendScintilla(QsciScintilla::SCI_SETSELECTION, caret, caret);
    ed->SendScintilla(QsciScintilla::SCI_SETSELECTIONNCARETVIRTUALSPACE, 0UL, virt);
    ed->SendScintilla(QsciScintilla::SCI_SETSELECTIONNANCHORVIRTUALSPACE, 0UL, virt);
    ed->SendScintilla(QsciScintilla::SCI_CHOOSECARETX);
    ed->SendScintilla(QsciScintilla::SCI_SCROLLCARET);
}

int ScintillaBuffer::LineCount() const
{
    if (!FEditor)
        return static_cast<int>(std::count(FKeptText->begin(), FKeptText->end(), '\n')) + 1;
    return static_cast<int>(FEditor->SendScintilla(QsciScintilla::SCI_GETLINECOUNT));
}

bool ScintillaBuffer::Modified() const
{
    if (!FEditor)
        return FKeptModified;
    return FEditor->SendScintilla(QsciScintilla::SCI_GETMODIFY) != 0;
}

int ScintillaBuffer::Length() { return Snapshot()->Length(); }

int ScintillaBuffer::TextLength() const
{
    if (!FEditor)
        return static_cast<int>(FKeptText->size());
    return static_cast<int>(FEditor->SendScintilla(QsciScintilla::SCI_GETLENGTH));
}

std::string ScintillaBuffer::Text() const
{
    if (!FEditor)
        return *FKeptText;
    const auto* data = reinterpret_cast<const char*>(
        FEditor->SendScintilla(QsciScintilla::SCI_GETCHARACTERPOINTER));
    return std::string(data, static_cast<size_t>(TextLength()));
}

void ScintillaBuffer::LoadText(const std::string& text)
{
    if (!FEditor) {
        FKeptText = std::make_shared<const std::string>(text);
        FKeptModified = false;
        return;
    }
    PascalEditor* ed = FEditor.data();
    BeforeChange();
    ed->FitStylingToLength(static_cast<int>(text.size()));
    ed->SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 0UL);
    ed->SendScintilla(QsciScintilla::SCI_CLEARALL);
    ed->SendScintilla(QsciScintilla::SCI_ALLOCATE, static_cast<unsigned long>(text.size() + 1));
    ed->SendScintilla(QsciScintilla::SCI_ADDTEXT, static_cast<unsigned long>(text.size()), text.data());
    ed->SendScintilla(QsciScintilla::SCI_SETUNDOCOLLECTION, 1UL);
    ed->SendScintilla(QsciScintilla::SCI_EMPTYUNDOBUFFER);
    ed->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    ed->SendScintilla(QsciScintilla::SCI_GOTOPOS, 0UL);
}

void ScintillaBuffer::ReplaceAll(const std::string& text)
{
    if (!FEditor) {
        FKeptText = std::make_shared<const std::string>(text);
        FKeptModified = true;
        return;
    }
    PascalEditor* ed = FEditor.data();
    ed->FitStylingToLength(static_cast<int>(text.size()));
    ed->SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
    ed->SendScintilla(QsciScintilla::SCI_SETTARGETSTART, 0UL);
    ed->SendScintilla(QsciScintilla::SCI_SETTARGETEND, static_cast<unsigned long>(TextLength()));
    ed->SendScintilla(QsciScintilla::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), text.data());
    ed->SendScintilla(QsciScintilla::SCI_ENDUNDOACTION);
}

void ScintillaBuffer::ReplaceText(const std::string& text)
{
    ReplaceAll(text);
    MarkSaved();
}

void ScintillaBuffer::MarkSaved()
{
    if (!FEditor) {
        FKeptModified = false;
        return;
    }
    FEditor->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
}

void ScintillaBuffer::Detach()
{
    if (!FEditor)
        return;
    BeforeChange();
    FKeptText = std::make_shared<const std::string>(Text());
    FKeptPos[0] = GetPos(0);
    FKeptPos[1] = GetPos(1);
    FKeptModified = Modified();
    QObject::disconnect(FModified);
    QObject::disconnect(FClosing);
    FEditor.clear();
}

} // namespace app
