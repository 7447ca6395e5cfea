#pragma once

#include "channel/method_channel.h"

class QWidget;

namespace host {

// "desktop_kiosk_mode": kiosk presentation of the main window for the writing lock.
// Until it lands the channel has no handler and the application's client reports
// the missing plugin.
class DesktopKioskModePlugin {
public:
    static void registerWith(channel::ChannelRegistry &registry, QWidget *mainWindow);
};

} // namespace host
