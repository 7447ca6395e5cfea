#pragma once

// The clips already synthesised for the sentences of the current text, voice and speed,
// so that a pause and continue, a step or a restart replays them without synthesising
// again; two readers of one sentence share one synthesis. Holds at most 8 MiB and 128
// clips, never the sentences behind the one playing, and evicts the clips furthest ahead
// first. Owns the buffer policy of its binding. One cache per read-aloud session; UI
// thread only.

#include "core/async.h"
#include "data/speech/speech_buffer_policy.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the clips belong to. The text is compared by its revision when both sides carry
// one (the session's snapshot counter), else by value, length first.
struct SpeechSynthesisKey {
    QString voiceId;
    double speed = 1.0;
    QString text;
    std::optional<quint64> textRevision;

    bool operator==(const SpeechSynthesisKey &other) const;
};

class SpeechSynthesisCache {
public:
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kMaxEntries = 128;

    // Tells whether the work still belongs to the binding it began under.
    using StillCurrent = std::function<bool()>;
    using Synthesize = std::function<QCoro::Task<QByteArray>(StillCurrent current)>;

    SpeechSynthesisCache();

    // A different key clears the cache (and starts a new policy); the same key keeps it.
    void bind(SpeechSynthesisKey key);
    // The stored clip, the running synthesis of that index, or a new one. Fails with the
    // synthesis's error, or "离线音频格式异常，请重新尝试" for bytes that are no PCM WAV.
    QCoro::Task<QByteArray> read(int index, Synthesize synthesize);
    // Drops the clips before `index` and stores none before it from now on.
    void retainFrom(int index);
    void clear();

    std::shared_ptr<SpeechBufferPolicy> policy() const;
    std::optional<SpeechSynthesisKey> key() const;
    quint64 generation() const;
    int retainIndex() const;
    qint64 bytes() const;
    bool contains(int index) const;
    bool isPending(int index) const;
    int size() const;

    static QString formatErrorMessage();

private:
    // Shared with running renders, which may outlive the cache.
    struct State;
    static QCoro::Task<> render(std::shared_ptr<State> state, int index, Synthesize synthesize, quint64 generation,
                                core::Completer<QByteArray> result);
    std::shared_ptr<State> m_state;
};
