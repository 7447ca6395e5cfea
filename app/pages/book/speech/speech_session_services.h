#pragma once

// What the read-aloud session needs from the rest of the system, gathered in one place so
// that the session can be driven through doubles: the sentence rules, the system voices,
// the synthesis worker, the download object of the user, the preview fetch, the audio
// players and the temporary directory. `defaults()` gives the running app's pieces; a
// test puts its own in place with SpeechSession::setServicesForTesting.

#include "data/speech/speech_sentence.h"
#include "data/speech/system_speech.h"
#include "data/speech/system_speech_voice.h"
#include "platform/audio/audio_player.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class SpeechApi;
class SpeechDownload;

// The system's text-to-speech as the session uses it (SystemSpeech in the app).
class ReadAloudSystemSpeech {
public:
    virtual ~ReadAloudSystemSpeech() = default;
    virtual QCoro::Task<QList<SystemSpeechVoice>> voices() = 0;
    virtual QCoro::Task<> select(SystemSpeechVoice voice, double speed) = 0;
    // Completes when the text has been spoken (or a stop ended it).
    virtual QCoro::Task<> speak(QString text, std::function<bool()> stillWanted) = 0;
    virtual QCoro::Task<> stop() = 0;
    // The host records the voice as unusable.
    virtual void reject(SystemSpeechVoice voice) = 0;
};

// The on-device synthesis of one voice package folder, one request at a time
// (KokoroWorker in the app).
class ReadAloudSynthesizer {
public:
    virtual ~ReadAloudSynthesizer() = default;
    virtual QCoro::Task<QByteArray> synthesize(QString directory, QString text, int speakerId, double speed) = 0;
    virtual QCoro::Task<> warmUp(QString directory) = 0;
    virtual QCoro::Task<> close() = 0;
};

struct SpeechSessionServices {
    std::function<QList<SpeechSentence>(const QString &text, SpeechSplitOptions options)> split;
    std::function<std::shared_ptr<ReadAloudSystemSpeech>()> systemSpeech;
    // The session's own player (previews); the offline playback makes its players with
    // `playbackPlayers` (empty: AudioPlayer::create).
    std::function<std::unique_ptr<AudioPlayer>()> player;
    AudioPlayer::Factory playbackPlayers;
    std::function<std::unique_ptr<ReadAloudSynthesizer>()> synthesizer;
    std::function<std::shared_ptr<SpeechApi>()> api;
    std::function<QCoro::Task<std::shared_ptr<SpeechDownload>>(std::shared_ptr<SpeechApi>, qint64 userId,
                                                               qint64 generation)>
        acquireDownload;
    std::function<QCoro::Task<QByteArray>(QString url, std::function<bool()> stillWanted)> fetchPreview;
    // Evens out the loudness of a WAV that did not come from the synthesis.
    std::function<QCoro::Task<QByteArray>(QByteArray)> normalize;
    // The bytes of a built-in preview recording, or empty.
    std::function<QByteArray(qint64 speakerId)> bundledPreview;
    std::function<QString()> temporaryDirectory;

    static SpeechSessionServices defaults();
};
