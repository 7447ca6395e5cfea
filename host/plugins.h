#pragma once

#include "channel/method_channel.h"

class QWidget;

namespace host {

// Registers the host's plugins and channels in their fixed order. The platform
// services (audio, reachability, file dialogs, speech) are libraries inside the
// application on this platform and need no host registration.
void registerPlugins(channel::ChannelRegistry &registry, QWidget *mainWindow);

} // namespace host
