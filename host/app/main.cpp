// tembra-ide [--expert PATH]... [FILE]...
#include "host/app/Ide.h"
#include "platform/qt/ApplicationSeam.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>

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
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("tembra"));
    QApplication::setApplicationName(QStringLiteral("tembra-ide"));
    QApplication::setApplicationDisplayName(QStringLiteral("tembra-ide"));
    QApplication::setApplicationVersion(QStringLiteral("1.01"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A Pascal source editor that loads Tembra and other experts."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption expert(QStringLiteral("expert"),
        QStringLiteral("Load the add-in library PATH as well (may be given more than once)."), QStringLiteral("PATH"));
    const QCommandLineOption noDefault(QStringLiteral("no-default-expert"),
        QStringLiteral("Do not load TEMBRA.so from the program's directory."));
    const QCommandLineOption firstPaint(QStringLiteral("quit-after-first-paint"),
        QStringLiteral("Print the time to the first painted window and quit (for benchmarks)."));
    parser.addOption(expert);
    parser.addOption(noDefault);
    parser.addOption(firstPaint);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Units to open."), QStringLiteral("[FILE...]"));
    parser.process(qapp);

    // Unattended, nothing may wait for a click: every message box, the add-in's too, is
    // printed instead (through the seam the platform finds below the application).
    platform::qt::TRecordingSeam* printedMessages = nullptr;
    if (parser.isSet(firstPaint))
        printedMessages = new platform::qt::TRecordingSeam(&qapp);

    app::IdeOptions options;
    options.Experts = parser.values(expert);
    options.LoadDefaultExpert = !parser.isSet(noDefault);
    app::Ide ide(options);
    std::vector<std::string> errors = ide.LoadExperts();
    for (const QString& file : parser.positionalArguments()) {
        try {
            ide.Window().OpenOrNew(file);
        } catch (const std::exception& e) {
            errors.emplace_back(e.what());
        }
    }

    FirstPaintProbe probe(&ide.Window(), clock);
    if (parser.isSet(firstPaint)) {
        qapp.installEventFilter(&probe);
        for (const std::string& error : errors)
            std::fprintf(stderr, "%s\n", error.c_str());
    } else {
        QTimer::singleShot(0, &ide.Window(), [errors] { app::Ide::ShowErrors(errors); });
    }
    QObject::connect(&ide.Window(), &app::MainWindow::Closed, &qapp, &QCoreApplication::quit, Qt::QueuedConnection);
    ide.Window().show();
    const int rc = qapp.exec();
    qapp.removeEventFilter(&probe);
    ide.Shutdown();
    if (printedMessages)
        for (const auto& message : printedMessages->Messages())
            std::fprintf(stderr, "%s\n", qPrintable(message.Tagged()));
    return rc;
}
