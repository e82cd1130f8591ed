#include "host/app/InputScript.h"

#include "host/app/MainWindow.h"
#include "host/app/MenuBarMirror.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace app {

InputScript::InputScript(int fd, MainWindow& window, kit::MenuModel& menu)
    : FFd(fd), FWindow(window), FMenu(menu), FNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadInput(); });
}

InputScript::~InputScript() = default;

void InputScript::Say(const QString& line)
{
    std::fputs(line.toUtf8().append('\n').constData(), stdout);
    std::fflush(stdout);
}

void InputScript::ReadInput()
{
    char buf[65536];
    const ssize_t n = ::read(FFd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        FEnded = true;
        FNotifier->setEnabled(false);
        return;
    }
    FPartial.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = FPartial.find('\n')) != std::string::npos; FPartial.erase(0, end + 1)) {
        std::string line = FPartial.substr(0, end);
        if (line.rfind("answer ", 0) == 0)
            FAnswers.push_back(line.substr(7));
        else if (!line.empty())
            FCommands.push_back(std::move(line));
    }
    Pump();
}

void InputScript::Start()
{
    FStarted = true;
    Say(QStringLiteral("ready"));
    Pump();
}

QString InputScript::Ask(const QString& kind, const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    Say(QStringLiteral("ask %1: %2").arg(kind, shown));
    ++FAsking;
    while (FAnswers.empty() && !FEnded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --FAsking;
    if (FAnswers.empty())
        return QString();
    const QString answer = QString::fromStdString(FAnswers.front());
    FAnswers.pop_front();
    return answer;
}

void InputScript::Pump()
{
    // One command at a time: a command that asks (a nested wait) finishes before the
    // next one starts, as a dialog holds the user.
    if (!FStarted || FRunning || FAsking > 0)
        return;
    FRunning = true;
    while (!FCommands.empty()) {
        const std::string line = FCommands.front();
        FCommands.pop_front();
        Run(line);
        Say(QStringLiteral("ok %1").arg(++FDone));
    }
    FRunning = false;
}

void InputScript::Run(const std::string& line)
{
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string arg = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (verb == "type") {
        auto doc = FWindow.CurrentDocument();
        if (!doc) {
            Say(QStringLiteral("error: no document to type into"));
            return;
        }
        for (const QChar c : QString::fromUtf8(arg)) {
            const int key = c.unicode() < 128 ? c.toUpper().unicode() : 0;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(doc->Editor(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(doc->Editor(), &release);
        }
    } else if (verb == "menu") {
        const auto node = FMenu.Find(arg);
        QAction* action = node ? MenuBarMirror::ActionOf(*node) : nullptr;
        if (!action || !action->isEnabled()) {
            Say(QStringLiteral("error: no menu item %1 to click").arg(QString::fromStdString(arg)));
            return;
        }
        action->trigger();
    } else {
        Say(QStringLiteral("error: unknown command %1").arg(QString::fromStdString(line)));
    }
}

} // namespace app
