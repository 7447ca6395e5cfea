/*
 * Takes the registry but leaves it untouched, registering no handler.
 */
#include "vrek_hid_listener/hid_listener_plugin.h"

namespace host {

void HidListenerPlugin::registerWith(channel::ChannelRegistry &registry)
{
    Q_UNUSED(registry);
}

} // namespace host
