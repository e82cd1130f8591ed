// An in-memory host: documents are byte buffers, the menu is the model alone, there
// are no windows. It honours the same buffer rules as the IDE (snapshot readers,
// writers that land on their last release as one undo step, positions set during a
// writer applying afterwards), so tests of the add-in run against a real host.
#pragma once

#include "host/kit/MenuModel.h"
#include "host/kit/TextBuffer.h"
#include "sdk/ToolIntf.h"

#include <memory>
#include <string>

namespace headless {

class Host {
public:
    // The main menu holds the File menu (component name "FileMenu", caption "&File")
    // at index 0 and the Edit menu, component name "EditMenu", at index 1 with
    // "&Undo" ("EditUndoItem") and "&Redo" ("EditRedoItem"); withEditMenu false leaves
    // the Edit menu out. The host's items have no handlers.
    explicit Host(bool withEditMenu = true);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host's own services object; the caller does not release it.
    sdk::TIToolServices* Services();
    kit::MenuModel& Menu();

    // Opens a document holding bytes under path (need not exist on disk) and makes it
    // the current file; the cursor and top line start at line 1, column 1. A document
    // already open under path is replaced. Edits never move the cursor or the top line;
    // positions are kept as set, even past the buffer's end, so add-ins can be tried
    // on them. LinesInBuffer counts line ends (LF) plus one.
    //
    // A UTF-8 unit (its bytes and its file on disk UTF-8) shows the add-in the
    // Windows-1252 view of both, as the IDE does (host/kit/AnsiView.h): positions are
    // then given and kept in the view's columns, and Text gives the UTF-8 bytes.
    void OpenDocument(const std::string& path, const std::string& bytes,
        kit::TTextEncoding encoding = kit::TTextEncoding::Windows1252);
    // Closing the current document makes the last one left current (none: "").
    void CloseDocument(const std::string& path);
    // Any path, open or not (a current file that is not open is a case add-ins meet).
    void SetCurrentFile(const std::string& path);
    // OpenFile of the services object opens files that exist on disk, reading their
    // bytes (as Windows-1252), and makes them current. A module's Save writes the bytes
    // back to path. While the host lives, the readers of files of this program see an
    // open UTF-8 unit's file in the add-in's view (platform::SetFileView).

    // The calls below raise platform::Exception for a path that is not open.
    std::string Text(const std::string& path) const;
    sdk::TEditPos Cursor(const std::string& path) const;
    sdk::TEditPos Top(const std::string& path) const;
    void SetCursor(const std::string& path, sdk::TEditPos pos);
    void SetTop(const std::string& path, sdk::TEditPos pos);
    // Undo steps recorded so far, and undoing the last one (which removes that step).
    int UndoCount(const std::string& path) const;
    void Undo(const std::string& path);
    // Number of GetText calls made on readers of the document.
    long ReadCalls(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace headless
