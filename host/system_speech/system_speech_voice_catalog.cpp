#include "system_speech/system_speech_voice_catalog.h"

namespace host {

void SystemSpeechVoiceCatalog::registerWith(channel::ChannelRegistry &registry)
{
    Q_UNUSED(registry);
}

} // namespace host
