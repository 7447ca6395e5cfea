#pragma once

// Renders a text with a system voice for the app, which plays it itself: "synthesize"
// {identifier, rate, volume, text} answers {sampleRate, pcm, stopped} with mono 16-bit PCM
// in the machine's byte order; "stopSynthesis" ends every rendering under way between two
// chunks (they answer with what they have and stopped = true). The rendering runs on the
// espeak-ng worker; answers come back on the main thread.

#include "channel/method_channel.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <set>

namespace host {

class SystemSpeechSynthesis {
public:
    SystemSpeechSynthesis();
    ~SystemSpeechSynthesis();

    // True when the method was one of this class's (and has been answered or will be).
    bool handleMethodCall(const channel::MethodCall &call, const channel::Reply &reply);

    // espeak-ng's words per minute for a plugin rate (0.5 = 175), 80 … 450.
    static int wordsPerMinute(double rate);

private:
    void synthesize(const QVariantMap &arguments, const channel::Reply &reply);

    QObject m_context; // answers are dropped once this object is gone
    std::set<std::shared_ptr<std::atomic_bool>> m_running;
    int m_sampleRate = 0;
};

} // namespace host
