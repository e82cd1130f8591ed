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

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer clock;
    clock.start();
    app::SetApplicationIdentity();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A Pascal source editor that loads Tembra and other experts."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
        QStringLiteral("Print this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
        QStringLiteral("Print the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption expert(QStringLiteral("expert"),
        QStringLiteral("Load the add-in library PATH as well (may be given more than once)."), QStringLiteral("PATH"));
    const QCommandLineOption noDefault(QStringLiteral("no-default-expert"),
        QStringLiteral("Do not load TEMBRA.so from the program's directory."));
    const QCommandLineOption firstPaint(QStringLiteral("quit-after-first-paint"),
        QStringLiteral("Print the time to the first painted window and quit (for benchmarks)."));
    const QCommandLineOption unattendedOption(QStringLiteral("unattended"),
        QStringLiteral("Ask nothing and show no message box: print them on standard error instead, taking the answer "
                       "that loses nothing (unsaved work left by a crash is kept for later)."));
    // A test seam: a script plays the user (InputScript.h).
    QCommandLineOption commandsFrom(QStringLiteral("commands-from"),
        QStringLiteral("Read the user's input from FILE (- for standard input)."), QStringLiteral("FILE"));
    commandsFrom.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(expert);
    parser.addOption(noDefault);
    parser.addOption(firstPaint);
    parser.addOption(unattendedOption);
    parser.addOption(commandsFrom);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Units to open."), QStringLiteral("[FILE...]"));

    // Help and version need no display: answered before the windowing application
    // object exists. Qt's own options (-platform and the like) are unknown words here,
    // and do not keep the answer from being given.
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    parser.parse(words);
    if (parser.isSet(help) || parser.isSet(version)) {
        const QCoreApplication plain(argc, argv); // names the program in the usage line
        const QString answer = parser.isSet(help)
            ? parser.helpText()
            : QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        std::fputs(answer.toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication qapp(argc, argv);
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "tembra-ide: %s\nTry 'tembra-ide --help' for more information.\n",
            qPrintable(parser.errorText()));
        return 2;
    }

    // Unattended, nothing may wait for a click: every message box, the add-in's too, is
    // printed instead (through the seam the platform finds below the application).
    const bool unattended = parser.isSet(firstPaint) || parser.isSet(unattendedOption) || parser.isSet(commandsFrom);
    platform::qt::TRecordingSeam* printedMessages = nullptr;
    if (unattended)
        printedMessages = new platform::qt::TRecordingSeam(&qapp);

    app::IdeOptions options;
    options.Experts = parser.values(expert);
    options.LoadDefaultExpert = !parser.isSet(noDefault);
    app::Ide ide(options);
    std::unique_ptr<app::InputScript> script;
    if (parser.isSet(commandsFrom)) {
        const QString from = parser.value(commandsFrom);
        const int fd = from == QLatin1String("-") ? STDIN_FILENO : ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "tembra-ide: %s: %s\n", qPrintable(from), std::strerror(errno));
            return 2;
        }
        script = std::make_unique<app::InputScript>(fd, ide.Window(), ide.Menu());
    }
    if (unattended) {
        app::UnattendedPrompts::TAsker asker;
        if (script)
            asker = [&script](const QString& kind, const QString& text) { return script ? script->Ask(kind, text) : QString(); };
        ide.Window().SetPrompts(std::make_unique<app::UnattendedPrompts>(asker));
    }
    std::vector<std::string> errors = ide.LoadExperts();
    for (const QString& file : parser.positionalArguments()) {
        try {
            ide.Window().OpenOrNew(file);
        } catch (const std::exception& e) {
            errors.emplace_back(e.what());
        }
    }

    FirstPaintProbe probe(&ide.Window(), clock);
    if (parser.isSet(firstPaint))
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
