#pragma once

// The platform player over QMediaPlayer and QAudioOutput (GStreamer underneath). Set to
// stop at the end of a sound and keep the source loaded; no position updates.

#include "platform/audio/audio_player.h"

#include <memory>

class QtAudioPlayer final : public AudioPlayer {
public:
    QtAudioPlayer();
    ~QtAudioPlayer() override;

    QCoro::Task<> setSource(QString path) override;
    qint64 durationMs() const override;
    void setVolume(double volume) override;
    void setPlaybackRate(double rate) override;
    void seekToStart() override;
    void play() override;
    void stop() override;
    QCoro::Task<> dispose() override;

private:
    struct Parts;
    std::shared_ptr<Parts> m_parts;
};
