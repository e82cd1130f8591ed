// An in-memory host: documents are byte buffers, the menu is the model alone, there
// are no windows. It honours the same buffer rules as the IDE (snapshot readers,
// writers that land on their last release as one undo step, positions set during a
// writer applying afterwards), so tests of the add-in run against a real host.
#pragma once

#include "host/kit/MenuModel.h"
#include "sdk/ToolIntf.h"

#include <memory>
#include <string>

namespace headless {

class Host {
public:
    // The main menu holds "File" (index 0) and the Edit menu, component name
    // "EditMenu", at index 1 with "Undo" and "Redo"; withEditMenu false leaves the
    // Edit menu out.
    explicit Host(bool withEditMenu = true);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host's own services object; the caller does not release it.
    sdk::TIToolServices* Services();
    kit::MenuModel& Menu();

    // Opens a document holding bytes under path (need not exist on disk) and makes it
    // the current file; the cursor and top line start at line 1, column 1.
    void OpenDocument(const std::string& path, const std::string& bytes);
    void CloseDocument(const std::string& path);
    void SetCurrentFile(const std::string& path);
    // OpenFile of the services object opens files that exist on disk.

    std::string Text(const std::string& path) const;
    sdk::TEditPos Cursor(const std::string& path) const;
    sdk::TEditPos Top(const std::string& path) const;
    void SetCursor(const std::string& path, sdk::TEditPos pos);
    void SetTop(const std::string& path, sdk::TEditPos pos);
    // Undo steps recorded so far, and undoing the last one.
    int UndoCount(const std::string& path) const;
    void Undo(const std::string& path);
    // Number of GetText calls made on readers of the document.
    long ReadCalls(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace headless
