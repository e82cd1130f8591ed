// The library's entry point: the one symbol TEMBRA.so exports.
#include "addin/core/AExpert.h"
#include "addin/ui/ExpSplsh.h"
#include "platform/qt/QtApplication.h"

#include <QApplication>
#include <QPointer>

namespace {

// Kept only so the termination routine can take down a splash still showing: its
// window and timer are code of this library, which the host is about to unload.
QPointer<addin::TfrmExpertSplash> gSplash;

void Terminate()
{
    if (gSplash)
        delete gSplash.data();
}

void ShowSplash()
{
    // Widgets need a widget application; a host without one gets no splash.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    gSplash = new addin::TfrmExpertSplash(platform::qt::OwnerWindow());
    gSplash->show();
    gSplash->repaint();
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool INITEXPERT0017(
    sdk::TIToolServices* toolServices, sdk::TExpertRegisterProc registerProc, sdk::TExpertTerminateProc* terminate)
{
    using addin::ToolServices;
    if (ToolServices)
        return false;
    // Without services there is no menu to install into, and without a registration
    // routine nobody would own the expert: start nothing.
    if (!toolServices || !registerProc)
        return false;
    ToolServices = toolServices;
    platform::qt::InitQtApplication(ToolServices->GetParentHandle());
    ShowSplash();
    if (terminate)
        *terminate = Terminate;
    registerProc(new addin::TEditHeaderExpert());
    return true;
}
