#include "platform/qt/QtApplication.h"

#include "platform/Application.h"
#include "platform/Messages.h"
#include "platform/qt/AnsiText.h"
#include "platform/qt/ApplicationSeam.h"
#include "platform/qt/HostFileView.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

namespace platform::qt {

namespace {

void ShowBox(TMessageKind kind, const std::string& text)
{
    const QString qtext = FromAnsi(text);
    if (TApplicationSeam* seam = FindApplicationSeam()) {
        seam->Message(kind, qtext);
        return;
    }
    if (!qApp) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    if (kind == TMessageKind::Error) {
        QMessageBox::critical(OwnerWindow(), QStringLiteral("Error"), qtext, QMessageBox::Ok);
    } else {
        // A plain message, as the platform's ShowMessage showed it: text and OK, no icon.
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), qtext, QMessageBox::Ok, OwnerWindow());
        box.exec();
    }
}

} // namespace

void InstallMessageBoxSink() { SetMessageSink(ShowBox); }

void InitQtApplication(void* parentHandle)
{
    Application().SetHandle(parentHandle);
    if (const TApplicationSeam* seam = FindApplicationSeam()) {
        const QString exe = seam->ExeName();
        if (!exe.isEmpty())
            Application().SetExeName(exe.toStdString());
    }
    InstallHostFileView();
    InstallMessageBoxSink();
}

QWidget* OwnerWindow() { return static_cast<QWidget*>(Application().Handle()); }

} // namespace platform::qt
