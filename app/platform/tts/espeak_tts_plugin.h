#pragma once

// The system voices on this platform: the host renders the text with espeak-ng
// ("synthesize" on "com.sorvantine.app/system_speech") and hands back the PCM, which is
// wrapped in a WAV in the app's temporary folder (owner-only) and played through an
// AudioPlayer. One text at a time; a stop ends the rendering or the playing.

#include "platform/audio/audio_player.h"
#include "platform/tts/system_tts_plugin.h"

#include <QByteArray>

#include <memory>

class EspeakTtsPlugin final : public SystemTtsPlugin {
public:
    // `players` empty: AudioPlayer::create. `directory` empty: the app's temporary folder.
    explicit EspeakTtsPlugin(AudioPlayer::Factory players = {}, QString directory = {});
    ~EspeakTtsPlugin() override;

    QCoro::Task<QVariant> setVoice(QVariantMap voice) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setSpeechRate(double rate) override;
    QCoro::Task<QVariant> speak(QString text) override;
    QCoro::Task<> stop() override;

    // A mono 16-bit WAV around machine-order PCM samples.
    static QByteArray wav(const QByteArray &pcm, int sampleRate);

private:
    struct State;
    static QCoro::Task<> run(std::shared_ptr<State> state, quint64 utterance, QString text);
    std::shared_ptr<State> m_state;
};
