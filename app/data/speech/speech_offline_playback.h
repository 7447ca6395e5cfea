#pragma once

// Plays the synthesised sentences of one read run back to back: two players take turns,
// so the next clip is written and loaded while the current one plays and starts the
// moment it ends. The clips come from a SpeechAudioBuffer that synthesises ahead. The
// session makes one playback per read run and drops it when the run ends; UI thread
// only. Held by shared_ptr: the running play() keeps it alive.

#include "core/async.h"
#include "data/speech/speech_audio_buffer.h"
#include "data/speech/speech_buffer_policy.h"
#include "platform/audio/audio_player.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One platform player kept loaded with the next clip. Each load replaces (and deletes)
// the file it held before.
class PreparedSpeechPlayer {
public:
    // Fails a play that does not end within the clip's duration plus this.
    static constexpr qint64 kEndGraceMs = 30'000;

    explicit PreparedSpeechPlayer(std::unique_ptr<AudioPlayer> player);
    ~PreparedSpeechPlayer();

    // Loads the file; nothing once closed.
    QCoro::Task<> prepare(QString file);
    // Starts the loaded clip and completes when it has played to its end; fails with the
    // player's error, or "朗读播放超时" when no end comes within duration + 30 s.
    QCoro::Task<> play(qint64 durationUs);
    // Once; later calls await the first. A play under way completes.
    QCoro::Task<> close();
    bool isClosed() const;
    QString file() const;

    static QString timeoutMessage();

private:
    struct State;
    static QCoro::Task<> doClose(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

class SpeechOfflinePlayback : public std::enable_shared_from_this<SpeechOfflinePlayback> {
public:
    struct Options {
        QString directory;                      // where the run's temporary folder is made
        int count = 0;                          // sentences of the text
        int startIndex = 0;                     // the first one to play
        std::shared_ptr<SpeechBufferPolicy> policy;
        SpeechAudioBuffer::Load load;           // the WAV of a sentence (the cache's read)
        std::function<bool()> isActive;         // the run is still wanted
        std::function<void(int index)> onWaiting; // playback waits for this sentence
        std::function<void(int index)> onPlaying; // this sentence starts playing
        AudioPlayer::Factory playerFactory;     // empty: AudioPlayer::create
    };

    static std::shared_ptr<SpeechOfflinePlayback> create(Options options);

    // Completes when the run has ended (sentences exhausted, inactive or cancelled);
    // fails with the first failure of synthesis or playback, after everything is released
    // and the temporary folder deleted. Every call returns the same result.
    QCoro::Task<> play();
    // Immediate: the run ends quietly at its next check.
    void cancel();
    // Cancels, releases the players and waits for play() to end (its failure ignored).
    QCoro::Task<> stop();

    bool isCancelled() const { return m_cancelled; }
    bool isActive() const;
    // The run's folder ("vrek-speech-buffer-…"); empty before it is made.
    QString tempDirectory() const { return m_tempDirectory; }

    explicit SpeechOfflinePlayback(Options options);
    ~SpeechOfflinePlayback();

private:
    struct Clip {
        int index = 0;
        qint64 durationUs = 0;
        PreparedSpeechPlayer *player = nullptr;
    };
    QCoro::Task<> run();
    QCoro::Task<std::optional<Clip>> prepareClip(PreparedSpeechPlayer *player);
    QCoro::Task<> disposePlayers();
    SpeechAudioBuffer &buffer();

    Options m_options;
    std::shared_ptr<SpeechAudioBuffer> m_buffer;
    std::unique_ptr<PreparedSpeechPlayer> m_players[2];
    QString m_tempDirectory;
    bool m_cancelled = false;
    bool m_waitingOnEmpty = false;
    std::optional<core::Completer<void>> m_playing;
    std::optional<core::Completer<void>> m_disposing;
};
