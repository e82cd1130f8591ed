#include "host/kit/Objects.h"

namespace kit::detail {

namespace {

class EditReader : public sdk::TIEditReader, Live {
public:
    explicit EditReader(std::shared_ptr<const TextSnapshot> snapshot) : FSnapshot(std::move(snapshot)) {}

    int GetText(int position, char* buffer, int count) override
    {
        if (!buffer || position < 0 || count <= 0)
            return 0;
        return FSnapshot->Read(position, buffer, count);
    }

private:
    std::shared_ptr<const TextSnapshot> FSnapshot;
};

class EditView : public sdk::TIEditView, Live {
public:
    explicit EditView(std::shared_ptr<TextBuffer> buffer) : FBuffer(std::move(buffer)) {}

    bool GetPos(int index, sdk::TEditPos& pos) override
    {
        if (index != 0 && index != 1)
            return false;
        pos = FBuffer->GetPos(index);
        return true;
    }
    bool SetPos(int index, const sdk::TEditPos& pos) override
    {
        if (index != 0 && index != 1)
            return false;
        SetPosAfterWriters(*FBuffer, index, pos);
        return true;
    }

private:
    std::shared_ptr<TextBuffer> FBuffer;
};

class EditorInterface : public sdk::TIEditorInterface, Live {
public:
    explicit EditorInterface(std::shared_ptr<TextBuffer> buffer) : FBuffer(std::move(buffer)) {}

    sdk::TIEditReader* CreateReader() override { return detail::CreateReader(FBuffer); }
    sdk::TIEditWriter* CreateWriter() override { return detail::CreateWriter(FBuffer); }
    int GetViewCount() override { return 1; }
    sdk::TIEditView* GetView(int index) override { return index == 0 ? CreateView(FBuffer) : nullptr; }
    std::string FileName() override { return FBuffer->FileName(); }
    int LinesInBuffer() override { return FBuffer->LineCount(); }
    bool BufferModified() override { return FBuffer->Modified(); }

private:
    std::shared_ptr<TextBuffer> FBuffer;
};

class ModuleInterface : public sdk::TIModuleInterface, Live {
public:
    explicit ModuleInterface(std::shared_ptr<TextBuffer> buffer) : FBuffer(std::move(buffer)) {}

    sdk::TIEditorInterface* GetEditorInterface() override { return CreateEditor(FBuffer); }
    bool Save(bool forceSave) override
    {
        if (!forceSave && !FBuffer->Modified())
            return true;
        return FBuffer->Save();
    }

private:
    std::shared_ptr<TextBuffer> FBuffer;
};

} // namespace

sdk::TIModuleInterface* CreateModule(std::shared_ptr<TextBuffer> buffer)
{
    return new ModuleInterface(std::move(buffer));
}
sdk::TIEditorInterface* CreateEditor(std::shared_ptr<TextBuffer> buffer)
{
    return new EditorInterface(std::move(buffer));
}
sdk::TIEditReader* CreateReader(std::shared_ptr<TextBuffer> buffer) { return new EditReader(buffer->Snapshot()); }
sdk::TIEditView* CreateView(std::shared_ptr<TextBuffer> buffer) { return new EditView(std::move(buffer)); }

} // namespace kit::detail
