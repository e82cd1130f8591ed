// The IDE's own settings (window geometry, recent files): Qt's per-user store,
// $XDG_CONFIG_HOME/tembra/tembra-ide.conf. The add-in's settings live elsewhere.
//
// Only a regular file (or none yet) is read and written. Anything else standing at that
// name (a FIFO, a device, a directory) would keep the editor waiting at its start or be
// replaced by a save; the settings are then kept in memory for this run only, and the
// editor says so once on standard error.
#pragma once

#include <QString>
#include <QVariant>

namespace app {

class IdeSettingsStore {
public:
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
};

inline IdeSettingsStore IdeSettings() { return {}; }

// Where the settings file is, whether it is used or not.
QString IdeSettingsPath();

} // namespace app
