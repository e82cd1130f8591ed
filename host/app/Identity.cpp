#include "host/app/Identity.h"

#include "tembra/Version.h"

#include <QCoreApplication>
#include <QString>

namespace app {

void SetApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("tembra"));
    QCoreApplication::setApplicationName(QStringLiteral("tembra-ide"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(tembra::Version));
}

} // namespace app
