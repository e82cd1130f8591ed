// The add-in's windows as a window manager sees them, on an X server of the test's own
// (Xvfb -displayfd), in a program set up as tembra-ide sets itself up: titles exactly as
// the windows name themselves, nothing of the program appended.
#include "addin/ui/ExpSet.h"
#include "addin/ui/ExpSplsh.h"
#include "addin/ui/TagBrws.h"
#include "host/app/Identity.h"
#include "platform/qt/ApplicationSeam.h"
#include "platform/qt/QtApplication.h"
#include "tests/support/Support.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace addin;

namespace {

// What xprop reports of one property of window w: the text after "= ".
std::string Property(QWidget& w, const char* name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()), QString::fromLatin1(name)});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return "xprop failed: " + xprop.readAllStandardError().toStdString();
    const std::string line = xprop.readAllStandardOutput().trimmed().toStdString();
    const size_t at = line.find(" = ");
    return at == std::string::npos ? line : line.substr(at + 3);
}

void ShowOnScreen(QWidget& w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
}

TEST(WindowTitles, TheAddInsWindowsKeepTheirOwnTitles)
{
    TFrmTagBrowser browser(nullptr);
    ShowOnScreen(browser);
    EXPECT_EQ(Property(browser, "_NET_WM_NAME"), "\"Tag Browser\"");
    EXPECT_EQ(Property(browser, "WM_NAME"), "\"Tag Browser\"");

    TfrmExpertSettings settings(nullptr);
    ShowOnScreen(settings);
    EXPECT_EQ(Property(settings, "_NET_WM_NAME"), "\"Expert Settings\"");
}

// A splash window: window managers give it neither frame nor title bar nor a taskbar
// entry. Its name is the form's own.
TEST(WindowTitles, TheSplashShowsNoTitle)
{
    auto* splash = new TfrmExpertSplash();
    ShowOnScreen(*splash);
    EXPECT_EQ(Property(*splash, "_NET_WM_WINDOW_TYPE").rfind("_NET_WM_WINDOW_TYPE_SPLASH,", 0), 0u);
    EXPECT_EQ(Property(*splash, "_NET_WM_NAME"), "\"frmExpertSplash\"");
    delete splash;
}

// An X server for this process; stopped when the tests end.
class XServer {
public:
    XServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty())
            Display = ":" + number;
    }
    ~XServer()
    {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    std::string Display;

private:
    pid_t FPid = -1;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    XServer server;
    if (server.Display.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    ::setenv("DISPLAY", server.Display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    testing_support::TempDir config, runtime;
    ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    // As tembra-ide starts.
    app::SetApplicationIdentity();
    QApplication app(argc, argv);
    new platform::qt::TRecordingSeam(&app); // no box may wait for a click
    platform::qt::InstallMessageBoxSink();
    return RUN_ALL_TESTS();
}
