// Who the program is to Qt: the organisation and name that place its settings
// ($XDG_CONFIG_HOME/tembra/tembra-ide.conf) and the version --version prints. Set
// before the application object, so that --help and --version need no display.
#pragma once

namespace app {

// No display name is set: Qt would append it to every window's title, the add-in's
// "Tag Browser" and "Expert Settings" too. The main window names itself.
void SetApplicationIdentity();

} // namespace app
