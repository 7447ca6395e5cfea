#include "desktop_kiosk_mode/desktop_kiosk_mode_plugin.h"

namespace host {

void DesktopKioskModePlugin::registerWith(channel::ChannelRegistry &registry, QWidget *mainWindow)
{
    Q_UNUSED(registry);
    Q_UNUSED(mainWindow);
}

} // namespace host
