// The host interface: the only thing that crosses between an IDE and an add-in.
//
// Every object here is reference counted. An object is born with count 1 and is
// owned by whoever received it from the call that made it; that owner frees it with
// Release (when not null), never with delete. Add-ins never call AddRef on host
// objects. Strings cross as std::string of single bytes (Windows-1252 text); both
// sides share one C++ runtime.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sdk {

class TInterface {
public:
    TInterface() = default;
    TInterface(const TInterface&) = delete;
    TInterface& operator=(const TInterface&) = delete;

    // Raises the count; returns the new count.
    virtual int AddRef() { return ++FRefCount; }
    // Lowers the count; returns the new count and deletes the object at 0.
    virtual int Release()
    {
        const int count = --FRefCount;
        if (count == 0)
            delete this;
        return count;
    }
    // Version of the interface this object implements.
    virtual int GetVersion() { return 3; }

protected:
    virtual ~TInterface() = default;

private:
    int FRefCount = 1;
};

// A position in an editor view. Packed: Col (16-bit) directly followed by Line
// (32-bit), both 1-based, as the original layout.
#pragma pack(push, 1)
struct TEditPos {
    int16_t Col = 1;
    int32_t Line = 1;
};
#pragma pack(pop)
static_assert(sizeof(TEditPos) == 6, "TEditPos must be the packed 6-byte record");

inline bool operator==(const TEditPos& a, const TEditPos& b)
{
    return a.Col == b.Col && a.Line == b.Line;
}

// Menu flags, as bits. {mfEnabled, mfVisible} == 6.
using TIMenuFlags = uint32_t;
constexpr TIMenuFlags mfInvalid = 1;
constexpr TIMenuFlags mfEnabled = 2;
constexpr TIMenuFlags mfVisible = 4;

// Expert style and state values.
enum TExpertStyle : int { esStandard = 0, esForm = 1, esProject = 2, esAddIn = 3 };
using TExpertState = uint32_t;
constexpr TExpertState esEnabled = 1; // the set {esEnabled}
constexpr TExpertState esChecked = 2; // the set {esChecked}

// The platform's 16-bit shortcut value: virtual-key code in the low byte, plus
// 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt; 0 is no shortcut.
using TShortCut = uint16_t;

class TIMenuItemIntf;
// A click handler. An empty function is "no handler". The handler is code of the
// library that gave it: the host drops every handler before it unloads that library.
using TIMenuClickEvent = std::function<void(TIMenuItemIntf* sender)>;

// One item of the host's main menu (a top-level menu or an entry in one).
class TIMenuItemIntf : public TInterface {
public:
    // Component name given at insertion ("EditMenu" for the Edit menu).
    virtual std::string GetName() = 0;
    // 0-based position among its siblings; -1 when the item is no longer in a menu.
    virtual int GetIndex() = 0;
    // Number of child items, and a new reference to child Index (null out of range).
    virtual int GetItemCount() = 0;
    virtual TIMenuItemIntf* GetItem(int index) = 0;
    // Creates a child at Index (clamped to 0..count) and returns it with one reference
    // for the caller, or null when the host refuses.
    virtual TIMenuItemIntf* InsertItem(int index, const std::string& caption, const std::string& name,
        const std::string& hint, TShortCut shortCut, int context, int groupIndex,
        TIMenuFlags flags, TIMenuClickEvent eventHandler)
        = 0;
    // Removes the item from its menu. Returns false when it is not in one.
    virtual bool DestroyMenuItem() = 0;

    virtual std::string GetCaption() = 0; // "&" marks the mnemonic; "-" is a separator
    virtual bool SetCaption(const std::string& caption) = 0;
    virtual TShortCut GetShortCut() = 0;
    virtual bool SetShortCut(TShortCut shortCut) = 0;
    virtual TIMenuFlags GetFlags() = 0;
    virtual bool SetFlags(TIMenuFlags mask, TIMenuFlags flags) = 0;
    virtual std::string GetHint() = 0;
    virtual int GetContext() = 0;
    virtual int GetGroupIndex() = 0;
    virtual TIMenuClickEvent GetOnClick() = 0;
    virtual bool SetOnClick(TIMenuClickEvent handler) = 0;
};

// The host's main menu.
class TIMainMenuIntf : public TInterface {
public:
    // New reference to the item with that component name anywhere in the menu, or null.
    virtual TIMenuItemIntf* FindMenuItem(const std::string& name) = 0;
    // New reference to an item standing for the menu bar itself (its children are the
    // top-level menus).
    virtual TIMenuItemIntf* GetMenuItems() = 0;
};

// Reads a snapshot of an editor buffer: the buffer as it was when the reader was made.
class TIEditReader : public TInterface {
public:
    // Copies up to count bytes from the 0-based offset position into buffer and
    // returns how many it copied: fewer at the end of the buffer, 0 at or past it.
    virtual int GetText(int position, char* buffer, int count) = 0;
};

// Rewrites an editor buffer front to back. It starts at offset 0 of the buffer as it
// was when the writer was made. On the writer's last Release the rest of the original
// follows what was written, and all changes land as one undo step.
class TIEditWriter : public TInterface {
public:
    // Keeps original text up to position. False when position is behind the current point.
    virtual bool CopyTo(int position) = 0;
    // Drops original text up to position. False when position is behind the current point.
    virtual bool DeleteTo(int position) = 0;
    // Inserts text at the current point (up to its first NUL byte).
    virtual bool Insert(const char* text) = 0;
    // Offset in the original buffer up to which it has been copied or deleted.
    virtual int Position() = 0;
};

// A view of an editor buffer: cursor and top line.
class TIEditView : public TInterface {
public:
    // Index 0 is the cursor, 1 the top line shown. Columns may stand past a line's end.
    virtual bool GetPos(int index, TEditPos& pos) = 0;
    // A position set while a writer is open applies to the text after that writer lands.
    virtual bool SetPos(int index, const TEditPos& pos) = 0;
};

// The source buffer of a module.
class TIEditorInterface : public TInterface {
public:
    virtual TIEditReader* CreateReader() = 0; // new reference, or null
    virtual TIEditWriter* CreateWriter() = 0; // new reference, or null
    virtual int GetViewCount() = 0;
    virtual TIEditView* GetView(int index) = 0; // new reference, or null
    virtual std::string FileName() = 0;
    virtual int LinesInBuffer() = 0;
    virtual bool BufferModified() = 0;
};

// An open file of the IDE.
class TIModuleInterface : public TInterface {
public:
    virtual TIEditorInterface* GetEditorInterface() = 0; // new reference, or null
    virtual bool Save(bool forceSave) = 0;
};

// The services object the IDE hands to an add-in at load.
class TIToolServices : public TInterface {
public:
    // Owner window for all the add-in's windows: an opaque handle (the Qt host passes
    // its main window as a QWidget*). May be null in a host without windows.
    virtual void* GetParentHandle() = 0;
    // New reference to the main menu, or null.
    virtual TIMainMenuIntf* GetMainMenu() = 0;
    // Full path of the active editor file; empty when none is open.
    virtual std::string GetCurrentFile() = 0;
    virtual bool IsFileOpen(const std::string& fileName) = 0;
    // Opens the file in the editor (making it the active one); false when it cannot.
    virtual bool OpenFile(const std::string& fileName) = 0;
    // New reference to the module of an open file, or null.
    virtual TIModuleInterface* GetModuleInterface(const std::string& fileName) = 0;
    // Counts of open files and their names, for hosts and add-ins that list them.
    virtual int GetUnitCount() = 0;
    virtual std::string GetUnitName(int index) = 0;
};

// An expert: the object an add-in registers with the host.
class TIExpert : public TInterface {
public:
    virtual std::string GetName() = 0;
    virtual std::string GetAuthor() = 0;
    virtual std::string GetComment() = 0;
    virtual std::string GetPage() = 0;
    virtual uintptr_t GetGlyph() = 0; // 0: none
    virtual TExpertStyle GetStyle() = 0;
    virtual TExpertState GetState() = 0;
    virtual std::string GetIDString() = 0;
    virtual std::string GetMenuText() = 0;
    virtual void Execute() = 0;
};

// Registration routine the host passes to the entry point; takes the expert's one
// reference. Its result says whether the host accepted the expert.
using TExpertRegisterProc = bool (*)(TIExpert* expert);
// Termination routine the add-in hands back; called once before the host releases
// the experts and unloads the library.
using TExpertTerminateProc = void (*)();
// The entry point every add-in exports under the name INITEXPERT0017. Returns true
// when this call initialised the add-in.
using TExpertInitProc = bool (*)(TIToolServices* toolServices, TExpertRegisterProc registerProc,
    TExpertTerminateProc* terminate);

constexpr const char* ExpertEntryPointName = "INITEXPERT0017";

// Holds one reference to a host object and releases it when it goes out of scope.
template <class T>
class TRef {
public:
    TRef() = default;
    explicit TRef(T* p) : FPtr(p) {}
    TRef(const TRef&) = delete;
    TRef& operator=(const TRef&) = delete;
    TRef(TRef&& o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
    TRef& operator=(TRef&& o) noexcept
    {
        if (this != &o) {
            reset();
            FPtr = o.FPtr;
            o.FPtr = nullptr;
        }
        return *this;
    }
    ~TRef() { reset(); }

    void reset(T* p = nullptr)
    {
        T* old = FPtr;
        FPtr = p;
        if (old)
            old->Release();
    }
    T* release() // gives the reference up without releasing it
    {
        T* p = FPtr;
        FPtr = nullptr;
        return p;
    }
    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    T* FPtr = nullptr;
};

} // namespace sdk
