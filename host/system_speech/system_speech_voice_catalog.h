#pragma once

#include "channel/method_channel.h"
#include "system_speech/speech_voice_availability.h"
#include "system_speech/system_speech_synthesis.h"

#include <memory>

namespace host {

// "com.sorvantine.app/system_speech": the Chinese system voices that really speak
// ("getAvailableVoices"), the app's report of a voice that failed ("invalidateVoice"), and
// the rendering of a text with one of them ("synthesize", "stopSynthesis").
class SystemSpeechVoiceCatalog {
public:
    static constexpr const char *kChannel = "com.sorvantine.app/system_speech";

    SystemSpeechVoiceCatalog(std::shared_ptr<SpeechProbeSynthesizer> synthesizer, std::shared_ptr<SpeechProbeTime> time);

    // Registers a catalogue over espeak-ng and the system clock.
    static void registerWith(channel::ChannelRegistry &registry);

    void handleMethodCall(const channel::MethodCall &call, const channel::Reply &reply);
    SpeechVoiceAvailability &availability() { return m_availability; }

private:
    SpeechVoiceAvailability m_availability;
    SystemSpeechSynthesis m_synthesis;
};

} // namespace host
