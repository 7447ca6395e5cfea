#pragma once

// What the read-aloud session needs from the rest of the system, gathered in one place so
// that the session can be driven through doubles: the sentence rules, the system voices,
// the offline playback of synthesised sentences, the synthesis worker, the download
// object of the user, the preview fetch and the temporary directory. `defaults()` gives
// the running app's pieces; a test puts its own in place with
// SpeechSession::setServicesForTesting.

#include "utils/state_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class AudioPlayer;
class SpeechApi;
class SpeechDownload;

// One sentence of the text: its text and its range [start, end) in the text.
struct ReadAloudSentence {
    QString text;
    int start = 0;
    int end = 0;
    bool operator==(const ReadAloudSentence &) const = default;
};

// A voice of the operating system's text-to-speech.
struct ReadAloudSystemVoice {
    QString id;
    QString name;
    QString languageLabel;
    // Whether a stored or reported identifier names this voice.
    bool matchesId(const QString &other) const { return !other.isEmpty() && other == id; }
    bool operator==(const ReadAloudSystemVoice &) const = default;
};

// The system voice cannot be selected or does not answer: it is dropped from the list.
class SystemVoiceUnavailable : public StateError {
public:
    using StateError::StateError;
};
// The system stopped the utterance (another program took the audio): reading pauses.
class SystemVoiceInterrupted : public StateError {
public:
    using StateError::StateError;
};

class ReadAloudSystemSpeech {
public:
    virtual ~ReadAloudSystemSpeech() = default;
    virtual QCoro::Task<QList<ReadAloudSystemVoice>> voices() = 0;
    virtual QCoro::Task<> select(ReadAloudSystemVoice voice, double speed) = 0;
    // Completes when the text has been spoken (or stillWanted turned false).
    virtual QCoro::Task<> speak(QString text, std::function<bool()> stillWanted) = 0;
    virtual QCoro::Task<> stop() = 0;
    // The host records the voice as unusable.
    virtual void reject(ReadAloudSystemVoice voice) = 0;
};

// The on-device synthesis of one voice package folder, one request at a time.
class ReadAloudSynthesizer {
public:
    virtual ~ReadAloudSynthesizer() = default;
    virtual QCoro::Task<QByteArray> synthesize(QString directory, QString text, int speakerId, double speed) = 0;
    virtual QCoro::Task<> warmUp(QString directory) = 0;
    virtual QCoro::Task<> close() = 0;
};

// Plays the synthesised sentences of a run one after another from `startIndex`.
struct ReadAloudPlaybackCallbacks {
    std::function<bool()> isActive;
    // The WAV bytes of sentence i.
    std::function<QCoro::Task<QByteArray>(int)> load;
    // Sentence i is wanted and its audio is not ready yet.
    std::function<void(int)> onWaiting;
    // Sentence i begins to sound.
    std::function<void(int)> onPlaying;
};

class ReadAloudPlayback {
public:
    virtual ~ReadAloudPlayback() = default;
    // Completes after the last sentence has been played, or when the run stops.
    virtual QCoro::Task<> play() = 0;
    // Stops at once: no further callback.
    virtual void cancel() = 0;
    // Releases the audio and the files of the run.
    virtual QCoro::Task<> stop() = 0;
};

struct SpeechSessionServices {
    // The sentences of `text`; `offline` are the rules of the on-device voices; a sentence
    // starts exactly at `resumeOffset` when it is above 0.
    std::function<QList<ReadAloudSentence>(const QString &text, bool offline, int resumeOffset)> split;
    std::function<std::shared_ptr<ReadAloudSystemSpeech>()> systemSpeech;
    std::function<std::unique_ptr<AudioPlayer>()> player;
    std::function<std::unique_ptr<ReadAloudSynthesizer>()> synthesizer;
    std::function<std::shared_ptr<ReadAloudPlayback>(QString directory, int count, int startIndex,
                                                     ReadAloudPlaybackCallbacks callbacks)>
        playback;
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

// The sentence rules used until the reading machinery brings its own: a sentence ends
// after 。！？!?；; or a line break, with the closing quotes and brackets that follow.
QList<ReadAloudSentence> splitReadAloudSentences(const QString &text, bool offline, int resumeOffset);
