#include "platform/qt/QtApplication.h"

#include "platform/Application.h"
#include "platform/Messages.h"
#include "platform/qt/AnsiText.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <cstdio>

namespace platform::qt {

namespace {

QObject* TestSink()
{
    return qApp ? qApp->findChild<QObject*>(QStringLiteral("tembraMessageSink"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void ShowBox(TMessageKind kind, const std::string& text)
{
    const QString qtext = FromAnsi(text);
    if (QObject* sink = TestSink()) {
        QStringList messages = sink->property("messages").toStringList();
        messages << (kind == TMessageKind::Error ? QStringLiteral("error:") : QStringLiteral("plain:")) + qtext;
        sink->setProperty("messages", messages);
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
    if (qApp) {
        const QString exe = qApp->property("tembraExeName").toString();
        if (!exe.isEmpty())
            Application().SetExeName(exe.toStdString());
    }
    InstallMessageBoxSink();
}

QWidget* OwnerWindow() { return static_cast<QWidget*>(Application().Handle()); }

} // namespace platform::qt
