#include "host/app/IdeSettings.h"

#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>

namespace app {

namespace {

// Whether the file Qt's store reads may be opened: a regular file, or nothing yet.
bool Usable()
{
    static const bool usable = [] {
        const QFileInfo file(IdeSettingsPath());
        if (!file.exists() || file.isFile())
            return true;
        std::fprintf(stderr, "tembra-ide: %s is not a regular file: the window's place and the recent files are kept "
                             "for this run only\n", qPrintable(IdeSettingsPath()));
        return false;
    }();
    return usable;
}

QMap<QString, QVariant>& InMemory()
{
    static QMap<QString, QVariant> values;
    return values;
}

} // namespace

QString IdeSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/tembra/tembra-ide.conf");
}

QVariant IdeSettingsStore::value(const QString& key) const
{
    if (!Usable())
        return InMemory().value(key);
    return QSettings(QStringLiteral("tembra"), QStringLiteral("tembra-ide")).value(key);
}

void IdeSettingsStore::setValue(const QString& key, const QVariant& value)
{
    if (!Usable()) {
        InMemory().insert(key, value);
        return;
    }
    QSettings(QStringLiteral("tembra"), QStringLiteral("tembra-ide")).setValue(key, value);
}

} // namespace app
