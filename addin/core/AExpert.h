// The expert: the add-in's one object, registered with the host. It owns its settings
// store, its template list, the template directory and one reference to each of its
// seven Edit-menu items for its whole life; every command is one of its methods.
#pragma once

#include "sdk/ToolIntf.h"

#include <memory>
#include <optional>
#include <string>

namespace addin {

class TExpRegistry;
class TTemplateList;

// The host's services object, set once by the entry point; null before.
extern sdk::TIToolServices* ToolServices;

// The unit an editing command works on: the current file's name, and its module and
// editor held for the command. They are let go in reverse order: the editor first.
struct TCurrentUnit {
    std::string FileName;
    sdk::TRef<sdk::TIModuleInterface> Module;
    sdk::TRef<sdk::TIEditorInterface> Editor;
};

class TEditHeaderExpert : public sdk::TIExpert {
public:
    // Makes the settings store, inserts the menu items, records the template
    // directory and loads the templates. An exception leaves a partly made expert
    // taken apart as the destructor does it.
    TEditHeaderExpert();

    std::string GetName() override;
    std::string GetAuthor() override;
    std::string GetComment() override;
    std::string GetPage() override;
    uintptr_t GetGlyph() override;
    sdk::TExpertStyle GetStyle() override;
    sdk::TExpertState GetState() override;
    std::string GetIDString() override;
    std::string GetMenuText() override;
    void Execute() override;

    void InstallMenuItems();
    void LoadTemplates(TTemplateList& list);
    // True when the current file is a ".PAS" file open in the editor; otherwise tells
    // the user why ("Pascal source must have focus", "Can't open %s").
    bool CheckCurrentFile();
    // How every editing command begins: CheckCurrentFile, then the current file's
    // module and its editor. Empty when a check fails or the host hands out neither.
    std::optional<TCurrentUnit> OpenCurrentUnit();

    // The menu commands. Insert File Header and Insert Separator share one handler,
    // told apart by the clicked item's name.
    void InsertHeaderClick(sdk::TIMenuItemIntf* sender);
    void BrowseTagsClick();
    void ApplyTemplateClick();
    void ConfigureClick();

    // Fields, in the original order.
    sdk::TIMenuItemIntf* HeaderItem = nullptr;
    sdk::TIMenuItemIntf* Separator1Item = nullptr;
    sdk::TIMenuItemIntf* SeparatorItem = nullptr;
    sdk::TIMenuItemIntf* ApplyTemplateItem = nullptr;
    sdk::TIMenuItemIntf* BrowseTagsItem = nullptr;
    sdk::TIMenuItemIntf* Separator2Item = nullptr;
    sdk::TIMenuItemIntf* ConfigureItem = nullptr;
    std::unique_ptr<TExpRegistry> Settings;
    std::unique_ptr<TTemplateList> Templates;
    std::string TemplateDir; // with its trailing "/"

protected:
    // Destroy: frees Templates, then Settings, then releases the menu items.
    ~TEditHeaderExpert() override;

private:
    void TearDown();
};

} // namespace addin
