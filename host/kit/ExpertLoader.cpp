#include "host/kit/ExpertLoader.h"

#include "platform/Exceptions.h"

#include <dlfcn.h>

#include <algorithm>
#include <set>

namespace kit {

namespace {

// The registration routine is a plain function pointer, so it reaches the loader
// whose entry point call is running through this.
struct Loading {
    std::string Path;
    std::vector<LoadedExpert>* Experts = nullptr;
};
Loading* gLoading = nullptr;

bool RegisterExpert(sdk::TIExpert* expert)
{
    if (!expert)
        return false;
    if (!gLoading) {
        // Nobody to keep it: the reference was handed over, so it is released here.
        expert->Release();
        return false;
    }
    LoadedExpert loaded;
    loaded.LibraryPath = gLoading->Path;
    loaded.Expert = expert;
    gLoading->Experts->push_back(loaded);
    try {
        gLoading->Experts->back().Name = expert->GetName();
        gLoading->Experts->back().IDString = expert->GetIDString();
    } catch (...) {
    }
    return true;
}

std::string DlError()
{
    const char* err = ::dlerror();
    return err ? std::string(err) : std::string("unknown error");
}

void Collect(const std::shared_ptr<MenuNode>& node, std::set<std::shared_ptr<MenuNode>>& into)
{
    into.insert(node);
    for (const auto& child : node->Children())
        Collect(child, into);
}

// Takes out of the menu every node that is not in `before`, with its handler.
void RemoveNew(MenuModel& menu, MenuNode& node, const std::set<std::shared_ptr<MenuNode>>& before)
{
    const auto children = node.Children(); // a copy: removal changes the list
    for (const auto& child : children) {
        if (!before.count(child)) {
            child->OnClick = nullptr;
            menu.Remove(*child);
        } else {
            RemoveNew(menu, *child, before);
        }
    }
}

} // namespace

ExpertLoader::ExpertLoader(sdk::TIToolServices* services, MenuModel& menu) : FServices(services), FMenu(menu) {}

ExpertLoader::~ExpertLoader() { UnloadAll(); }

bool ExpertLoader::Load(const std::string& libraryPath)
{
    ::dlerror();
    void* handle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw platform::Exception("Cannot load expert " + libraryPath + ": " + DlError());
    ::dlerror();
    void* entry = ::dlsym(handle, sdk::ExpertEntryPointName);
    if (!entry) {
        const std::string err = DlError();
        ::dlclose(handle);
        throw platform::Exception("Cannot load expert " + libraryPath + ": no entry point "
            + sdk::ExpertEntryPointName + " (" + err + ")");
    }
    const auto init = reinterpret_cast<sdk::TExpertInitProc>(entry);

    std::set<std::shared_ptr<MenuNode>> nodesBefore;
    Collect(FMenu.Root().shared_from_this(), nodesBefore);
    const size_t expertsBefore = FExperts.size();

    Library library;
    library.Path = libraryPath;
    library.Handle = handle;
    Loading loading{libraryPath, &FExperts};
    Loading* outer = gLoading;
    gLoading = &loading;
    bool result = false;
    std::string failure;
    try {
        result = init(FServices, RegisterExpert, &library.Terminate);
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    gLoading = outer;

    if (failure.empty()) {
        FLibraries.push_back(library);
        return result;
    }

    // A failed start takes down whatever it made, in the order of UnloadAll, so that
    // no code of the library can run once it is closed.
    try {
        if (library.Terminate)
            library.Terminate();
    } catch (...) {
    }
    for (size_t i = expertsBefore; i < FExperts.size(); ++i) {
        try {
            FExperts[i].Expert->Release();
        } catch (...) {
        }
    }
    FExperts.resize(expertsBefore);
    RemoveNew(FMenu, FMenu.Root(), nodesBefore);
    nodesBefore.clear();
    ::dlclose(handle);
    throw platform::Exception("Expert " + libraryPath + " failed to start: " + failure);
}

void ExpertLoader::UnloadAll()
{
    for (const Library& library : FLibraries) {
        try {
            if (library.Terminate)
                library.Terminate();
        } catch (...) {
        }
    }
    for (const LoadedExpert& expert : FExperts) {
        try {
            expert.Expert->Release();
        } catch (...) {
        }
    }
    FExperts.clear();
    FMenu.DropHandlers();
    for (auto it = FLibraries.rbegin(); it != FLibraries.rend(); ++it)
        ::dlclose(it->Handle);
    FLibraries.clear();
}

} // namespace kit
