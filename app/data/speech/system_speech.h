#pragma once

// Read-aloud's handle on the system voices: lists the ones the host reports as usable,
// prepares the system text-to-speech plugin for a voice and speed, speaks one text at a
// time and waits for its end, stops, and remembers voices that failed so that they are
// not offered again in this session (and tells the host). One per read-aloud session;
// UI thread only.

#include "data/speech/system_speech_voice.h"
#include "platform/tts/system_tts_plugin.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// This voice cannot be used now; the caller rejects it.
class SystemSpeechUnavailable : public std::runtime_error {
public:
    explicit SystemSpeechUnavailable(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The system stopped the utterance from outside; reading can go on at this sentence.
class SystemSpeechInterrupted : public std::runtime_error {
public:
    SystemSpeechInterrupted() : std::runtime_error(message().toStdString()) {}
    static QString message() { return QStringLiteral("系统朗读已中断，可从当前句继续"); }
};

class SystemSpeech {
public:
    static constexpr qint64 kVoicesTimeoutMs = 30'000;
    static constexpr qint64 kStartTimeoutMs = 5'000;
    static constexpr qint64 kSpeakTimeoutMs = 180'000;
    static constexpr qint64 kStopTimeoutMs = 2'000;
    static constexpr qint64 kStopAcknowledgeMs = 400;

    // `plugin` empty: the espeak-ng plugin.
    explicit SystemSpeech(std::shared_ptr<SystemTtsPlugin> plugin = {});
    ~SystemSpeech();
    SystemSpeech(const SystemSpeech &) = delete;
    SystemSpeech &operator=(const SystemSpeech &) = delete;

    // The host's usable voices without the rejected ones; fails when the call fails or
    // takes more than 30 s.
    QCoro::Task<QList<SystemSpeechVoice>> voices();
    // Not offered again in this session; the host is told (not awaited).
    void reject(const SystemSpeechVoice &voice);
    // Sets the voice, full volume and the rate for the reading speed (0.5 … 2.0).
    // SystemSpeechUnavailable when the plugin refuses the voice.
    QCoro::Task<> select(SystemSpeechVoice voice, double speed);
    // Speaks and completes when the system has finished the text (or a stop ended it).
    // Nothing is spoken when `stillValid` is false once an earlier stop has ended.
    QCoro::Task<> speak(QString text, std::function<bool()> stillValid);
    // Ends speaking; completes when the plugin has stopped. Stops run one after another.
    QCoro::Task<> stop();

    const QSet<QString> &rejected() const;
    bool isSpeaking() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
