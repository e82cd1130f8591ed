// The Qt side of the application object: the owner window of the add-in's dialogs and
// the message boxes.
#pragma once

class QWidget;

namespace platform::qt {

// Hands the host's window handle to the application object, takes the host's file view
// (HostFileView.h) and routes messages to Qt message boxes. An application seam
// (ApplicationSeam.h) below the QApplication may replace the executable name and takes
// every message instead of a box.
void InitQtApplication(void* parentHandle);

// The owner window for dialogs: the application object's handle as a widget (null
// when the host has no window).
QWidget* OwnerWindow();

// The message sink that shows Qt message boxes (or hands them to the application seam).
void InstallMessageBoxSink();

} // namespace platform::qt
