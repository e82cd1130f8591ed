// The main of the IDE's benchmark programs: the offscreen platform unless one is named,
// the copies of edited units in a directory of the run's own (never among the user's),
// Qt kept quiet, and the program's fixture let go before the application object.
#pragma once

#include "bench/BenchMain.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace bench {

inline int RunIdeBenchmarks(int argc, char** argv, const std::function<void()>& dropFixture)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QuietQtMessages();
    QApplication qapp(argc, argv);
    const int status = RunBenchmarks(argc, argv);
    dropFixture();
    return status;
}

} // namespace bench
