// The IDE's own settings (window geometry, recent files): Qt's per-user store,
// $XDG_CONFIG_HOME/tembra/tembra-ide.conf. The add-in's settings live elsewhere.
#pragma once

#include <QSettings>

namespace app {

inline QSettings IdeSettings() { return QSettings(QStringLiteral("tembra"), QStringLiteral("tembra-ide")); }

} // namespace app
