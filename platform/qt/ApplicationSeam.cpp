#include "platform/qt/ApplicationSeam.h"

#include <QCoreApplication>

namespace platform::qt {

TApplicationSeam* FindApplicationSeam()
{
    if (!qApp)
        return nullptr;
    for (QObject* child : qApp->children())
        if (auto* seam = qobject_cast<TApplicationSeam*>(child))
            return seam;
    return nullptr;
}

QString TRecordingSeam::TRecord::Tagged() const
{
    return (Kind == TMessageKind::Error ? QStringLiteral("error:") : QStringLiteral("plain:")) + Text;
}

TRecordingSeam::TRecordingSeam(QObject* application) : QObject(application) {}

void TRecordingSeam::Message(TMessageKind kind, const QString& text) { FMessages.push_back({kind, text}); }

} // namespace platform::qt
