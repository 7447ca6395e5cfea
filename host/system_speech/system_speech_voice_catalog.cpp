/*
 * Routes the channel's calls: voice listing and invalidation go to m_availability, and the rest is
 * offered to m_synthesis. A method that neither knows is answered as not implemented.
 */
#include "system_speech/system_speech_voice_catalog.h"

namespace host {

SystemSpeechVoiceCatalog::SystemSpeechVoiceCatalog(std::shared_ptr<SpeechProbeSynthesizer> synthesizer,
                                                   std::shared_ptr<SpeechProbeTime> time)
    : m_availability(std::move(synthesizer), std::move(time))
{
}

void SystemSpeechVoiceCatalog::registerWith(channel::ChannelRegistry &registry)
{
    // The handler's copy of this pointer keeps the catalogue, with its cache and running
    // renderings, alive as long as the handler exists.
    auto catalog = std::make_shared<SystemSpeechVoiceCatalog>(std::make_shared<EspeakProbeSynthesizer>(),
                                                              SpeechProbeTime::system());
    registry.setHandler(QString::fromLatin1(kChannel), [catalog](const channel::MethodCall &call, const channel::Reply &reply) {
        catalog->handleMethodCall(call, reply);
    });
}

void SystemSpeechVoiceCatalog::handleMethodCall(const channel::MethodCall &call, const channel::Reply &reply)
{
    if (call.method == QLatin1String("getAvailableVoices")) {
        m_availability.requestVoices([reply](const QVariantList &voices) { reply.success(voices); });
    } else if (call.method == QLatin1String("invalidateVoice")) {
        // An argument of another type changes nothing but is still answered with success.
        if (call.arguments.typeId() == QMetaType::QString) m_availability.invalidateVoice(call.arguments.toString());
        reply.success();
    } else if (!m_synthesis.handleMethodCall(call, reply)) {
        reply.notImplemented();
    }
}

} // namespace host
