#pragma once

#include "channel/method_channel.h"

namespace host {

// The keyboard-listener plugin. Its registration accepts the registry and does
// nothing: no channel, no instance, no listener. Nothing in the program observes
// keyboard or mouse input outside its own window.
class HidListenerPlugin {
public:
    static void registerWith(channel::ChannelRegistry &registry);
};

} // namespace host
