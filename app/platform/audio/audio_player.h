#pragma once

// One audio player of the platform: plays one file at a time. Every sound the app makes
// goes through this seam, so tests put a player in place that ends in virtual time.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class AudioPlayer {
public:
    using CompletedHandler = std::function<void()>;
    using ErrorHandler = std::function<void(const QString &message)>;

    virtual ~AudioPlayer() = default;

    // Loads a file as the source; completes when it is ready to play and fails with a
    // message when it cannot be read. A player may load its next file while another
    // player plays.
    virtual QCoro::Task<> setSource(QString path) = 0;
    // Length of the loaded source in milliseconds (0 when unknown).
    virtual qint64 durationMs() const = 0;
    virtual void setVolume(double volume) = 0;      // 0 … 1
    virtual void setPlaybackRate(double rate) = 0;  // 1 is normal speed
    virtual void seekToStart() = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    // Releases the platform resources; a second call does nothing. No event follows.
    virtual QCoro::Task<> dispose() = 0;

    // The end of a playback and a playback error; one listener each (the owner).
    void setCompletedHandler(CompletedHandler handler) { m_onCompleted = std::move(handler); }
    void setErrorHandler(ErrorHandler handler) { m_onError = std::move(handler); }

    // The process's player maker (the Qt player unless a test put another in place).
    using Factory = std::function<std::unique_ptr<AudioPlayer>()>;
    static std::unique_ptr<AudioPlayer> create();
    // An empty factory restores the Qt player.
    static void setFactory(Factory factory);

protected:
    void notifyCompleted() const
    {
        if (m_onCompleted) m_onCompleted();
    }
    void notifyError(const QString &message) const
    {
        if (m_onError) m_onError(message);
    }

private:
    CompletedHandler m_onCompleted;
    ErrorHandler m_onError;
};
