// The list of documents open in a host.
#pragma once

#include "host/kit/TextBuffer.h"

#include <memory>
#include <string>

namespace kit {

class DocumentList {
public:
    virtual ~DocumentList() = default;

    // Full path of the active document; empty when none.
    virtual std::string CurrentFile() = 0;
    virtual bool IsOpen(const std::string& path) = 0;
    // Opens the file (making it active); true when it is open afterwards.
    virtual bool Open(const std::string& path) = 0;
    // The buffer of an open document, or null. It stays usable while referenced, even
    // after its document was closed.
    virtual std::shared_ptr<TextBuffer> Buffer(const std::string& path) = 0;
    virtual int Count() = 0;
    virtual std::string Name(int index) = 0;
    // Owner window handle for add-in windows (a QWidget* in the Qt host); may be null.
    virtual void* ParentHandle() = 0;
};

} // namespace kit
