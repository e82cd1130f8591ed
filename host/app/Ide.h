// The IDE as a whole: the menu model, the main window over it, the host objects for
// add-ins and the experts they registered, started and taken down in a fixed order.
#pragma once

#include "host/app/MainWindow.h"
#include "host/app/WindowDocuments.h"
#include "host/kit/ExpertLoader.h"
#include "host/kit/MenuModel.h"
#include "sdk/ToolIntf.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace app {

struct IdeOptions {
    // Where TEMBRA.so is looked for; empty: the directory of the running executable.
    QString LibraryDir;
    bool LoadDefaultExpert = true;
    // Further add-in libraries (--expert PATH), loaded after it in this order.
    QStringList Experts;
};

// The add-in reads a unit's file in the same view as its buffer (host/kit/UnitFileView.h):
// while the IDE lives it offers that view to the add-ins (platform/qt/HostFileView.h).
class Ide {
public:
    explicit Ide(IdeOptions options = {});
    ~Ide(); // Shutdown
    Ide(const Ide&) = delete;
    Ide& operator=(const Ide&) = delete;

    // Makes the main window the owner of add-in windows and loads every library; a
    // library that is missing or fails is skipped. Returns what went wrong, one text
    // per library, for the caller to show (ShowErrors) once the window is up.
    std::vector<std::string> LoadExperts();
    static void ShowErrors(const std::vector<std::string>& errors);

    // Closes the windows (the main window and every window an add-in left), then runs
    // the add-ins' termination routines, releases their experts, drops their handlers
    // and unloads them. Idempotent.
    void Shutdown();

    MainWindow& Window() { return *FWindow; }
    kit::MenuModel& Menu() { return FMenu; }
    sdk::TIToolServices* Services() { return FServices.get(); }
    const std::vector<kit::LoadedExpert>& Experts() const { return FLoader->Experts(); }
    QString DefaultExpertPath() const;

private:
    IdeOptions FOptions;
    kit::MenuModel FMenu;
    std::unique_ptr<MainWindow> FWindow;
    std::unique_ptr<WindowDocuments> FDocuments;
    QPointer<QObject> FFileView;
    sdk::TRef<sdk::TIToolServices> FServices;
    std::unique_ptr<kit::ExpertLoader> FLoader;
    std::vector<QPointer<QWidget>> FWindowsBefore; // top-level windows that are not ours to close
    bool FDown = false;
};

} // namespace app
