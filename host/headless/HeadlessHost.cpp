#include "host/headless/HeadlessHost.h"

#include "host/headless/HeadlessBuffer.h"
#include "host/kit/Documents.h"
#include "host/kit/HostObjects.h"
#include "host/kit/UnitFileView.h"
#include "platform/Exceptions.h"
#include "platform/FileRead.h"
#include "platform/TextFile.h"

#include <utility>
#include <vector>

namespace headless {

namespace {

class Documents : public kit::DocumentList {
public:
    std::string CurrentFile() override { return FCurrent; }
    bool IsOpen(const std::string& path) override { return Find(path) != FDocs.end(); }
    bool Open(const std::string& path) override
    {
        if (IsOpen(path)) {
            FCurrent = path;
            return true;
        }
        std::string bytes;
        try {
            platform::ReadWholeFile(path, bytes);
        } catch (const platform::Exception&) {
            return false;
        }
        Add(path, std::move(bytes));
        return true;
    }
    std::shared_ptr<kit::TextBuffer> Buffer(const std::string& path) override
    {
        const auto it = Find(path);
        return it == FDocs.end() ? nullptr : *it;
    }
    int Count() override { return static_cast<int>(FDocs.size()); }
    std::string Name(int index) override
    {
        return index >= 0 && index < Count() ? FDocs[static_cast<size_t>(index)]->FileName() : std::string();
    }
    void* ParentHandle() override { return nullptr; }

    void Add(const std::string& path, std::string bytes,
        kit::TTextEncoding encoding = kit::TTextEncoding::Windows1252)
    {
        auto buffer = std::make_shared<headless::Buffer>(path, std::move(bytes), encoding);
        if (const auto it = Find(path); it != FDocs.end())
            *it = buffer;
        else
            FDocs.push_back(buffer);
        FCurrent = path;
    }
    void Close(const std::string& path)
    {
        if (const auto it = Find(path); it != FDocs.end())
            FDocs.erase(it);
        if (FCurrent == path)
            FCurrent = FDocs.empty() ? std::string() : FDocs.back()->FileName();
    }
    void SetCurrent(const std::string& path) { FCurrent = path; }
    headless::Buffer& Get(const std::string& path) const
    {
        for (const auto& doc : FDocs)
            if (doc->FileName() == path)
                return *doc;
        throw platform::Exception("No document " + path);
    }

private:
    using List = std::vector<std::shared_ptr<headless::Buffer>>;
    List::iterator Find(const std::string& path)
    {
        for (auto it = FDocs.begin(); it != FDocs.end(); ++it)
            if ((*it)->FileName() == path)
                return it;
        return FDocs.end();
    }

    List FDocs;
    std::string FCurrent;
};

kit::MenuNode Item(const std::string& name, const std::string& caption, sdk::TShortCut shortCut = 0)
{
    kit::MenuNode node;
    node.Name = name;
    node.Caption = caption;
    node.ShortCut = shortCut;
    return node;
}

} // namespace

struct Host::Impl {
    kit::MenuModel Menu;
    Documents Docs;
    sdk::TIToolServices* Services = nullptr;
    platform::TFileView OldFileView;
};

Host::Host(bool withEditMenu) : FImpl(std::make_unique<Impl>())
{
    kit::MenuModel& menu = FImpl->Menu;
    menu.Insert(menu.Root(), 0, Item("FileMenu", "&File"));
    if (withEditMenu) {
        auto edit = menu.Insert(menu.Root(), 1, Item("EditMenu", "&Edit"));
        menu.Insert(*edit, 0, Item("EditUndoItem", "&Undo", 0x4000 | 'Z'));
        menu.Insert(*edit, 1, Item("EditRedoItem", "&Redo", 0x6000 | 'Z'));
    }
    FImpl->Services = kit::CreateToolServices(FImpl->Docs, FImpl->Menu);
    // An add-in in this program reads with this program's platform: it is told here.
    FImpl->OldFileView = platform::SetFileView([docs = &FImpl->Docs](const std::string& fileName, std::string& text) {
        std::optional<std::string> view = kit::UnitFileView(*docs, fileName);
        if (view)
            text = std::move(*view);
        return view.has_value();
    });
}

Host::~Host()
{
    platform::SetFileView(std::move(FImpl->OldFileView));
    FImpl->Services->Release();
}

sdk::TIToolServices* Host::Services() { return FImpl->Services; }
kit::MenuModel& Host::Menu() { return FImpl->Menu; }

void Host::OpenDocument(const std::string& path, const std::string& bytes, kit::TTextEncoding encoding)
{
    FImpl->Docs.Add(path, bytes, encoding);
}
void Host::CloseDocument(const std::string& path) { FImpl->Docs.Close(path); }
void Host::SetCurrentFile(const std::string& path) { FImpl->Docs.SetCurrent(path); }

std::string Host::Text(const std::string& path) const { return FImpl->Docs.Get(path).Text(); }
sdk::TEditPos Host::Cursor(const std::string& path) const { return FImpl->Docs.Get(path).GetPos(0); }
sdk::TEditPos Host::Top(const std::string& path) const { return FImpl->Docs.Get(path).GetPos(1); }
void Host::SetCursor(const std::string& path, sdk::TEditPos pos) { FImpl->Docs.Get(path).SetPos(0, pos); }
void Host::SetTop(const std::string& path, sdk::TEditPos pos) { FImpl->Docs.Get(path).SetPos(1, pos); }
int Host::UndoCount(const std::string& path) const { return FImpl->Docs.Get(path).UndoCount(); }
void Host::Undo(const std::string& path) { FImpl->Docs.Get(path).Undo(); }
long Host::ReadCalls(const std::string& path) const { return FImpl->Docs.Get(path).ReadCalls(); }

} // namespace headless
