// Qt's own messages kept off a benchmark's output.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace bench {

// Drops Qt's debug, info and warning messages: the offscreen platform warns that it
// "does not support propagateSizeHints()" for every window shown, QStandardPaths about
// XDG_RUNTIME_DIR. Critical and fatal messages still reach stderr. Call it before the
// application object is made.
inline void QuietQtMessages()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtCriticalMsg && type != QtFatalMsg)
            return;
        if (previous)
            previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    });
}

} // namespace bench
