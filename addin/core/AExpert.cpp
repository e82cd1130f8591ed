#include "addin/core/AExpert.h"

#include "addin/settings/ExpReg.h"
#include "addin/templates/TmplList.h"
#include "platform/Application.h"

namespace addin {

sdk::TIToolServices* ToolServices = nullptr;

TEditHeaderExpert::TEditHeaderExpert()
{
    try {
        Settings = std::make_unique<TExpRegistry>();
        InstallMenuItems();
        TemplateDir = platform::ExtractFilePath(platform::Application().ExeName());
        Templates = std::make_unique<TTemplateList>();
        LoadTemplates(*Templates);
    } catch (...) {
        // No destructor runs for a half-made object: take it apart as Destroy does.
        TearDown();
        throw;
    }
}

TEditHeaderExpert::~TEditHeaderExpert() { TearDown(); }

void TEditHeaderExpert::TearDown()
{
    Templates.reset();
    Settings.reset();
    for (sdk::TIMenuItemIntf** item : {&HeaderItem, &Separator1Item, &SeparatorItem, &BrowseTagsItem,
             &ApplyTemplateItem, &Separator2Item, &ConfigureItem}) {
        if (*item)
            (*item)->Release();
        *item = nullptr;
    }
}

std::string TEditHeaderExpert::GetName() { return "ZAF Editor Expert"; }
std::string TEditHeaderExpert::GetAuthor() { return "ZAF Systems"; }
std::string TEditHeaderExpert::GetComment() { return "File headers, code templates and a tag browser for Pascal units"; }
std::string TEditHeaderExpert::GetPage() { return ""; }
uintptr_t TEditHeaderExpert::GetGlyph() { return 0; }
sdk::TExpertStyle TEditHeaderExpert::GetStyle() { return sdk::esAddIn; }
sdk::TExpertState TEditHeaderExpert::GetState() { return sdk::esEnabled; }
std::string TEditHeaderExpert::GetIDString() { return "ZAF_Systems.Tembra"; }
std::string TEditHeaderExpert::GetMenuText() { return ""; }
void TEditHeaderExpert::Execute() {}

void TEditHeaderExpert::InstallMenuItems()
{
    if (!ToolServices)
        return;
    sdk::TRef<sdk::TIMainMenuIntf> mainMenu(ToolServices->GetMainMenu());
    if (!mainMenu)
        return;
    // Declared after the main menu, so released before it, on every path.
    sdk::TRef<sdk::TIMenuItemIntf> editMenu(mainMenu->FindMenuItem("EditMenu"));
    if (!editMenu)
        return;

    using Handler = void (*)(TEditHeaderExpert&, sdk::TIMenuItemIntf* sender);
    struct Row {
        const char* Name;
        const char* Caption;
        int ShortCutNo; // 0: none
        sdk::TIMenuFlags Flags;
        Handler OnClick; // null: none
        sdk::TIMenuItemIntf* TEditHeaderExpert::*Field;
    };
    constexpr sdk::TIMenuFlags separator = sdk::mfVisible;
    constexpr sdk::TIMenuFlags command = sdk::mfEnabled | sdk::mfVisible;
    const Handler insertHeader = [](TEditHeaderExpert& e, sdk::TIMenuItemIntf* sender) { e.InsertHeaderClick(sender); };
    const Handler browseTags = [](TEditHeaderExpert& e, sdk::TIMenuItemIntf*) { e.BrowseTagsClick(); };
    const Handler applyTemplate = [](TEditHeaderExpert& e, sdk::TIMenuItemIntf*) { e.ApplyTemplateClick(); };
    const Handler configure = [](TEditHeaderExpert& e, sdk::TIMenuItemIntf*) { e.ConfigureClick(); };
    const Row rows[] = {
        {"EditExpSepa1", "-", 0, separator, nullptr, &TEditHeaderExpert::Separator1Item},
        {"InsHeaderItem", "I&nsert File Header", 1, command, insertHeader, &TEditHeaderExpert::HeaderItem},
        {"InsSeparatorItem", "Insert &Separator", 2, command, insertHeader, &TEditHeaderExpert::SeparatorItem},
        {"TagListItem", "Browse &Tags", 3, command, browseTags, &TEditHeaderExpert::BrowseTagsItem},
        {"EditKeyExtenderItem", "&Apply template", 4, command, applyTemplate, &TEditHeaderExpert::ApplyTemplateItem},
        {"EditExpSepa2", "-", 0, separator, nullptr, &TEditHeaderExpert::Separator2Item},
        {"EditShortCut", "ZAF Expert Configure...", 0, command, configure, &TEditHeaderExpert::ConfigureItem},
    };

    int index = editMenu->GetIndex() + 1;
    for (const Row& row : rows) {
        const sdk::TShortCut shortCut = row.ShortCutNo ? Settings->ReadShortCut(row.ShortCutNo) : 0;
        sdk::TIMenuClickEvent onClick;
        if (row.OnClick)
            onClick = [this, handler = row.OnClick](sdk::TIMenuItemIntf* sender) { handler(*this, sender); };
        sdk::TIMenuItemIntf* item =
            editMenu->InsertItem(index, row.Caption, row.Name, "", shortCut, 0, 0, row.Flags, std::move(onClick));
        // Stored at once: the next insertion asks it for its place, and a failure
        // further on must still release it.
        this->*row.Field = item;
        if (!item)
            break; // without it there is no place for the next one
        index = item->GetIndex() + 1;
    }
}

} // namespace addin
