// Inside the kit: how the host objects make each other and count themselves.
#pragma once

#include "host/kit/TextBuffer.h"
#include "sdk/ToolIntf.h"

#include <memory>

namespace kit::detail {

// Base of every host object: counts the objects alive for LiveHostObjects.
class Live {
public:
    Live();
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;
    ~Live();
};

sdk::TIModuleInterface* CreateModule(std::shared_ptr<TextBuffer> buffer);
sdk::TIEditorInterface* CreateEditor(std::shared_ptr<TextBuffer> buffer);
sdk::TIEditReader* CreateReader(std::shared_ptr<TextBuffer> buffer);
sdk::TIEditView* CreateView(std::shared_ptr<TextBuffer> buffer);
// Null while another writer is open on the buffer.
sdk::TIEditWriter* CreateWriter(std::shared_ptr<TextBuffer> buffer);

// Sets a view position now, or once the writer open on the buffer has landed.
void SetPosAfterWriters(TextBuffer& buffer, int index, sdk::TEditPos pos);

} // namespace kit::detail
