// The main of every test program: a QApplication on the offscreen platform, a private
// settings store, and message boxes captured instead of shown.
#include "platform/Messages.h"
#include "platform/qt/ApplicationSeam.h"
#include "platform/qt/QtApplication.h"
#include "tests/support/Support.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never the user's own settings: one fresh store directory per test process.
    testing_support::TempDir* config = new testing_support::TempDir();
    ::setenv("XDG_CONFIG_HOME", config->Path().c_str(), 1);
    // Nor the user's recovery copies of unsaved work.
    testing_support::TempDir* state = new testing_support::TempDir();
    ::setenv("XDG_STATE_HOME", state->Path().c_str(), 1);

    QApplication app(argc, argv);
    new platform::qt::TRecordingSeam(&app);
    platform::qt::InstallMessageBoxSink();

    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    delete state;
    delete config;
    return rc;
}
