#pragma once

#include "channel/method_channel.h"

namespace host {

// "com.sorvantine.app/system_speech": the system speech voices usable for reading
// aloud. Until the voice catalogue lands the channel has no handler.
class SystemSpeechVoiceCatalog {
public:
    static void registerWith(channel::ChannelRegistry &registry);
};

} // namespace host
