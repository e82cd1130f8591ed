// Loads add-in libraries through their entry point and takes them down again.
#pragma once

#include "host/kit/MenuModel.h"
#include "sdk/ToolIntf.h"

#include <string>
#include <vector>

namespace kit {

struct LoadedExpert {
    std::string LibraryPath;
    std::string Name;
    std::string IDString;
    sdk::TIExpert* Expert = nullptr;
};

class ExpertLoader {
public:
    ExpertLoader(sdk::TIToolServices* services, MenuModel& menu);
    ~ExpertLoader(); // UnloadAll

    // dlopen the library, call its INITEXPERT0017 with the services object, keep what
    // it registers. Raises platform::Exception with a clear text when the library is
    // missing or lacks the entry point ("Cannot load expert PATH: <dlerror>"), or when
    // its entry point throws ("Expert PATH failed to start: <message>"); then nothing
    // stays loaded: its termination routine runs, what it registered is released, the
    // menu items it inserted are removed and the library is closed.
    // Returns the entry point's result (false: it was started already).
    bool Load(const std::string& libraryPath);

    const std::vector<LoadedExpert>& Experts() const { return FExperts; }

    // Termination routines, then the final Release of each expert, then the menu
    // model's handlers are dropped, then the libraries are unloaded. Nothing an add-in
    // throws here leaves it. The menu model must still be alive.
    void UnloadAll();

private:
    struct Library {
        std::string Path;
        void* Handle = nullptr;
        sdk::TExpertTerminateProc Terminate = nullptr;
    };
    sdk::TIToolServices* FServices;
    MenuModel& FMenu;
    std::vector<Library> FLibraries;
    std::vector<LoadedExpert> FExperts;
};

} // namespace kit
