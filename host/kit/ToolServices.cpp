/*
 * Answers an add-in's requests to the host: file questions go to the document list, menu requests
 * to an object over the menu model. The wrappers hold only references to the models, and menu
 * objects are made anew on each request. The count of live objects is kept here too, moved by the
 * constructor and destructor of their common base.
 */
#include "host/kit/HostObjects.h"
#include "host/kit/Objects.h"

namespace kit {

namespace {

// Not synchronized, so the count holds only while host objects are made and released on one
// thread.
int gLiveObjects = 0;

class MainMenu : public sdk::TIMainMenuIntf, detail::Live {
public:
    explicit MainMenu(MenuModel& menu) : FMenu(menu) {}

    sdk::TIMenuItemIntf* FindMenuItem(const std::string& name) override
    {
        const auto node = FMenu.Find(name);
        // An unknown name gives null, leaving the caller nothing to release.
        return node ? CreateMenuItem(FMenu, node) : nullptr;
    }
    // The root is wrapped like any other node, so callers walk down from it with GetItem; its own
    // GetIndex is -1.
    sdk::TIMenuItemIntf* GetMenuItems() override { return CreateMenuItem(FMenu, FMenu.Root().shared_from_this()); }

private:
    MenuModel& FMenu;
};

class ToolServicesObject : public sdk::TIToolServices, detail::Live {
public:
    ToolServicesObject(DocumentList& documents, MenuModel& menu) : FDocuments(documents), FMenu(menu) {}

    void* GetParentHandle() override { return FDocuments.ParentHandle(); }
    sdk::TIMainMenuIntf* GetMainMenu() override { return new MainMenu(FMenu); }
    std::string GetCurrentFile() override { return FDocuments.CurrentFile(); }
    bool IsFileOpen(const std::string& fileName) override { return FDocuments.IsOpen(fileName); }
    bool OpenFile(const std::string& fileName) override { return FDocuments.Open(fileName); }
    sdk::TIModuleInterface* GetModuleInterface(const std::string& fileName) override
    {
        auto buffer = FDocuments.Buffer(fileName);
        return buffer ? detail::CreateModule(std::move(buffer)) : nullptr;
    }
    int GetUnitCount() override { return FDocuments.Count(); }
    std::string GetUnitName(int index) override
    {
        // With two documents, -1 and 2 give an empty string and never reach the list.
        return index >= 0 && index < FDocuments.Count() ? FDocuments.Name(index) : std::string();
    }

private:
    DocumentList& FDocuments;
    MenuModel& FMenu;
};

} // namespace

namespace detail {
Live::Live() { ++gLiveObjects; }
Live::~Live() { --gLiveObjects; }
} // namespace detail

int LiveHostObjects() { return gLiveObjects; }

sdk::TIToolServices* CreateToolServices(DocumentList& documents, MenuModel& menu)
{
    return new ToolServicesObject(documents, menu);
}

} // namespace kit
