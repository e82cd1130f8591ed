// The Qt side of the application object: the owner window of the add-in's dialogs and
// the message boxes.
#pragma once

class QWidget;

namespace platform::qt {

// Hands the host's window handle to the application object and routes messages to Qt
// message boxes. Test seams, read from the QApplication so that they reach into a
// loaded library too: a string property "tembraExeName" replaces the executable name,
// and a child object named "tembraMessageSink" receives every message (appended to its
// string-list property "messages" as "plain:<text>" or "error:<text>") instead of a box.
void InitQtApplication(void* parentHandle);

// The owner window for dialogs: the application object's handle as a widget (null
// when the host has no window).
QWidget* OwnerWindow();

// The message sink that shows Qt message boxes (or feeds the test sink object).
void InstallMessageBoxSink();

} // namespace platform::qt
