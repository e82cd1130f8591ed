// tembra-ide [--expert PATH]... [FILE]...
#include "host/app/Ide.h"
#include "host/app/Identity.h"
#include "host/app/InputScript.h"
#include "host/app/Prompts.h"
#include "platform/qt/ApplicationSeam.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reports the time from the start of main to the first paint of the main window, then
// quits: how long a user waits for the editor.
class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(QWidget* window, const QElapsedTimer& clock) : FWindow(window), FClock(clock) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!FSeen && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == FWindow) {
            FSeen = true;
            // After this paint pass has been drawn and flushed.
            QTimer::singleShot(0, [this] {
                const auto epoch = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch());
                std::printf("first paint after %.1f ms (epoch-us %lld)\n", FClock.nsecsElapsed() / 1e6,
                    static_cast<long long>(epoch.count()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QWidget* FWindow;
    const QElapsedTimer& FClock;
    bool FSeen = false;
};

// The program's options and what it was given.
struct TCommandLine {
    QCommandLineParser Parser;
    const QCommandLineOption Help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Print this help and exit.")};
    const QCommandLineOption Version{{QStringLiteral("v"), QStringLiteral("version")},
        QStringLiteral("Print the version and exit.")};
    const QCommandLineOption Expert{QStringLiteral("expert"),
        QStringLiteral("Load the add-in library PATH as well (may be given more than once)."), QStringLiteral("PATH")};
    const QCommandLineOption NoDefault{QStringLiteral("no-default-expert"),
        QStringLiteral("Do not load TEMBRA.so from the program's directory.")};
    const QCommandLineOption FirstPaint{QStringLiteral("quit-after-first-paint"),
        QStringLiteral("Print the time to the first painted window and quit (for benchmarks).")};
    const QCommandLineOption Unattended{QStringLiteral("unattended"),
        QStringLiteral("Ask nothing and show no message box: print them on standard error instead, taking the answer "
                       "that loses nothing (unsaved work left by a crash is kept for later).")};
    // A test seam: a script plays the user (InputScript.h).
    QCommandLineOption CommandsFrom{QStringLiteral("commands-from"),
        QStringLiteral("Read the user's input from FILE (- for standard input)."), QStringLiteral("FILE")};

    TCommandLine()
    {
        Parser.setApplicationDescription(QStringLiteral("A Pascal source editor that loads Tembra and other experts."));
        CommandsFrom.setFlags(QCommandLineOption::HiddenFromHelp);
        for (const QCommandLineOption* o : std::initializer_list<const QCommandLineOption*>{
                 &Help, &Version, &Expert, &NoDefault, &FirstPaint, &Unattended, &CommandsFrom})
            Parser.addOption(*o);
        Parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Units to open."), QStringLiteral("[FILE...]"));
    }

    // Nothing may wait for a click: every message box, the add-in's too, is printed.
    bool UnattendedRun() const
    {
        return Parser.isSet(FirstPaint) || Parser.isSet(Unattended) || Parser.isSet(CommandsFrom);
    }
};

// Help and version need no display: answered before the windowing application object
// exists. Qt's own options (-platform and the like) are unknown words here, and do not
// keep the answer from being given. True when answered.
bool AnsweredWithoutWindows(TCommandLine& line, int argc, char** argv)
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    line.Parser.parse(words);
    if (!line.Parser.isSet(line.Help) && !line.Parser.isSet(line.Version))
        return false;
    const QCoreApplication plain(argc, argv); // names the program in the usage line
    const QString answer = line.Parser.isSet(line.Help)
        ? line.Parser.helpText()
        : QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
    std::fputs(answer.toLocal8Bit().constData(), stdout);
    return true;
}

// The script of the user's input that --commands-from names, or null with the reason
// printed when it cannot be opened.
std::unique_ptr<app::InputScript> OpenScript(const QString& from, app::Ide& ide)
{
    const int fd = from == QLatin1String("-") ? STDIN_FILENO : ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "tembra-ide: %s: %s\n", qPrintable(from), std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<app::InputScript>(fd, ide.Window(), ide.Menu());
}

// The experts loaded and the files given opened: what failed, one message each.
std::vector<std::string> LoadExpertsAndFiles(app::Ide& ide, const QStringList& files)
{
    std::vector<std::string> errors = ide.LoadExperts();
    for (const QString& file : files) {
        try {
            ide.Window().OpenOrNew(file);
        } catch (const std::exception& e) {
            errors.emplace_back(e.what());
        }
    }
    return errors;
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    app::SetApplicationIdentity();
    TCommandLine line;
    if (AnsweredWithoutWindows(line, argc, argv))
        return 0;
    QApplication qapp(argc, argv);
    if (!line.Parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "tembra-ide: %s\nTry 'tembra-ide --help' for more information.\n",
            qPrintable(line.Parser.errorText()));
        return 2;
    }

    // Unattended, the platform finds the seam below the application and prints.
    const bool unattended = line.UnattendedRun();
    platform::qt::TRecordingSeam* printedMessages = unattended ? new platform::qt::TRecordingSeam(&qapp) : nullptr;
    app::IdeOptions options;
    options.Experts = line.Parser.values(line.Expert);
    options.LoadDefaultExpert = !line.Parser.isSet(line.NoDefault);
    app::Ide ide(options);
    std::unique_ptr<app::InputScript> script;
    if (line.Parser.isSet(line.CommandsFrom) && !(script = OpenScript(line.Parser.value(line.CommandsFrom), ide)))
        return 2;
    if (unattended) {
        app::UnattendedPrompts::TAsker asker;
        if (script)
            asker = [&script](const QString& kind, const QString& text) { return script ? script->Ask(kind, text) : QString(); };
        ide.Window().SetPrompts(std::make_unique<app::UnattendedPrompts>(asker));
    }
    std::vector<std::string> errors = LoadExpertsAndFiles(ide, line.Parser.positionalArguments());

    FirstPaintProbe probe(&ide.Window(), clock);
    if (line.Parser.isSet(line.FirstPaint))
        qapp.installEventFilter(&probe);
    if (unattended) {
        for (const std::string& error : errors)
            std::fprintf(stderr, "%s\n", error.c_str());
        errors.clear();
    }
    // Once the window is up: what failed, then the work a crash left unsaved.
    QTimer::singleShot(0, &ide.Window(), [&ide, &script, errors] {
        app::Ide::ShowErrors(errors);
        ide.Window().OfferRecovery();
        if (script)
            script->Start();
    });
    QObject::connect(&ide.Window(), &app::MainWindow::Closed, &qapp, &QCoreApplication::quit, Qt::QueuedConnection);
    ide.Window().show();
    const int rc = qapp.exec();
    qapp.removeEventFilter(&probe);
    script.reset();
    ide.Shutdown();
    if (printedMessages)
        for (const auto& message : printedMessages->Messages())
            std::fprintf(stderr, "%s\n", qPrintable(message.Tagged()));
    return rc;
}
