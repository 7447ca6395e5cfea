#pragma once

// The system text-to-speech component as read-aloud uses it: five requests and five
// callbacks. Callbacks arrive on the UI thread, one listener each (the owner).

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class SystemTtsPlugin {
public:
    struct Callbacks {
        std::function<void()> started;
        std::function<void()> completed;
        std::function<void()> paused;
        std::function<void()> cancelled;
        std::function<void(const QString &message)> error;
    };

    virtual ~SystemTtsPlugin() = default;

    // Chooses the voice (the host's voice entry); answers 1 or true on success. May throw
    // core::PlatformException.
    virtual QCoro::Task<QVariant> setVoice(QVariantMap voice) = 0;
    virtual QCoro::Task<> setVolume(double volume) = 0; // 0 … 1
    // 0.5 is the normal speed; 0.1 … 1.0.
    virtual QCoro::Task<> setSpeechRate(double rate) = 0;
    // Starts speaking; answers 1 or true once it has begun to work on the text. Its end
    // comes as a callback.
    virtual QCoro::Task<QVariant> speak(QString text) = 0;
    // Ends what is being spoken; a cancelled callback follows when something was.
    virtual QCoro::Task<> stop() = 0;

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

protected:
    void notifyStarted() const
    {
        if (m_callbacks.started) m_callbacks.started();
    }
    void notifyCompleted() const
    {
        if (m_callbacks.completed) m_callbacks.completed();
    }
    void notifyPaused() const
    {
        if (m_callbacks.paused) m_callbacks.paused();
    }
    void notifyCancelled() const
    {
        if (m_callbacks.cancelled) m_callbacks.cancelled();
    }
    void notifyError(const QString &message) const
    {
        if (m_callbacks.error) m_callbacks.error(message);
    }

private:
    Callbacks m_callbacks;
};
