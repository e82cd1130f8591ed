// A user's input read from a file descriptor, one command a line: what lets a test
// drive a real tembra-ide process (type into it, pick its menu items, answer its
// questions) and then kill it.
//
//   type TEXT     key presses, one per character (UTF-8), into the current editor
//   menu NAME     clicks the menu item of that component name ("FileSaveItem")
//   answer WORD   answers the question asked (see UnattendedPrompts)
//
// On standard output it says "ready" once the start is over (commands that came
// earlier wait for it), "ok N" when its Nth command is done, "ask KIND: TEXT" when the
// IDE asks something (line feeds in TEXT as "\n"), and "error: ..." for a command it
// cannot do. While a question waits for its answer, events run as under a dialog.
#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <string>

class QSocketNotifier;

namespace kit {
class MenuModel;
}

namespace app {

class MainWindow;

class InputScript : public QObject {
public:
    // Reads fd (not closed) from now on.
    InputScript(int fd, MainWindow& window, kit::MenuModel& menu);
    ~InputScript() override;

    // Runs commands from now on, starting with those that came already.
    void Start();
    // Prints the question and waits for its answer; empty at the end of the input.
    QString Ask(const QString& kind, const QString& text);

private:
    void ReadInput();
    void Pump();
    void Run(const std::string& line);
    static void Say(const QString& line);

    int FFd;
    MainWindow& FWindow;
    kit::MenuModel& FMenu;
    QSocketNotifier* FNotifier;
    std::string FPartial;
    std::deque<std::string> FCommands;
    std::deque<std::string> FAnswers;
    bool FStarted = false;
    bool FEnded = false;
    bool FRunning = false;
    int FAsking = 0;
    int FDone = 0;
};

} // namespace app
