// The host's rendering of a text for the app: the real espeak-ng voices, headless.

#include "system_speech/system_speech_synthesis.h"
#include "system_speech/system_speech_voice_catalog.h"

#include "test_env.h"

#include <QtEndian>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Turns an asynchronous channel call into one that a test can read straight through: it invokes
// `method`, then waits until the reply callback has filled `answer`. If no reply comes within 60
// seconds the result is an empty optional, so callers check has_value() before they read it.
std::optional<channel::MethodResult> callSynthesis(channel::ChannelRegistry &registry, const QString &method,
                                                   const QVariant &arguments)
{
    std::optional<channel::MethodResult> answer;
    registry.invoke(QString::fromLatin1(host::SystemSpeechVoiceCatalog::kChannel), {method, arguments},
                    [&](channel::MethodResult result) { answer = result; });
    testenv::waitUntil([&] { return answer.has_value(); }, 60000);
    return answer;
}

// A complete, valid argument map. The rate of 0.5 stands for 175 words per minute, as the table in
// WordsPerMinuteFollowTheRate shows.
QVariantMap synthesisArguments(const QString &identifier, const QString &text)
{
    return {{QStringLiteral("identifier"), identifier},
            {QStringLiteral("rate"), 0.5},
            {QStringLiteral("volume"), 1.0},
            {QStringLiteral("text"), text}};
}

// Peak amplitude of 16-bit samples, 0 for an empty array. The loop condition needs both bytes of a
// sample, so an odd last byte is ignored.
int loudestSample(const QByteArray &pcm)
{
    int loudest = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const qint16 sample = *reinterpret_cast<const qint16 *>(pcm.constData() + i);
        // Taken as an int, -32768 becomes 32768, a value that qint16 cannot hold.
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    return loudest;
}

TEST(SystemSpeechSynthesis, RendersMandarinToAudiblePcm)
{
    channel::ChannelRegistry registry;
    host::SystemSpeechVoiceCatalog::registerWith(registry);
    const auto answer = callSynthesis(registry, QStringLiteral("synthesize"),
                                      synthesisArguments(QStringLiteral("sit/cmn"), QStringLiteral("你好。")));
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->isSuccess()) << answer->errorMessage().toStdString();
    const QVariantMap reply = answer->value().toMap();
    EXPECT_EQ(reply.value(QStringLiteral("sampleRate")).toInt(), 22050);
    const QByteArray pcm = reply.value(QStringLiteral("pcm")).toByteArray();
    // The division comes first: 22050 / 4 = 5512 samples, and at 2 bytes each that makes 11024
    // bytes.
    EXPECT_GT(pcm.size(), 22050 / 4 * 2); // more than a quarter second
    // The size alone would also accept a buffer full of zeros; the peak shows that there is sound
    // in it.
    EXPECT_GT(loudestSample(pcm), 1000);
    EXPECT_FALSE(reply.value(QStringLiteral("stopped")).toBool());
}

TEST(SystemSpeechSynthesis, AStopEndsALongTextEarly)
{
    channel::ChannelRegistry registry;
    host::SystemSpeechVoiceCatalog::registerWith(registry);
    std::optional<channel::MethodResult> answer;
    // About five minutes of speech.
    registry.invoke(QString::fromLatin1(host::SystemSpeechVoiceCatalog::kChannel),
                    {QStringLiteral("synthesize"),
                     synthesisArguments(QStringLiteral("sit/cmn"), QStringLiteral("今天天气很好。").repeated(300))},
                    [&](channel::MethodResult result) { answer = result; });
    // Sent while the long synthesis is still unanswered. The stop has a reply of its own, which
    // arrives separately from the one that ends up in `answer`.
    const auto stopped = callSynthesis(registry, QStringLiteral("stopSynthesis"), {});
    ASSERT_TRUE(stopped.has_value() && stopped->isSuccess());
    ASSERT_TRUE(testenv::waitUntil([&] { return answer.has_value(); }, 60000));
    // A stopped synthesis is still answered as a success; only the `stopped` entry tells it from a
    // finished one.
    ASSERT_TRUE(answer->isSuccess());
    const QVariantMap reply = answer->value().toMap();
    EXPECT_TRUE(reply.value(QStringLiteral("stopped")).toBool());
    // 22050 * 2 * 60 = 2646000 bytes is one minute of sound, about a fifth of what the whole text
    // would give.
    EXPECT_LT(reply.value(QStringLiteral("pcm")).toByteArray().size(), 22050 * 2 * 60);
}

TEST(SystemSpeechSynthesis, RefusesMalformedCalls)
{
    channel::ChannelRegistry registry;
    host::SystemSpeechVoiceCatalog::registerWith(registry);
    // Two wrong shapes: a bare string where a map is expected, and a map that has a text but no
    // identifier.
    for (const QVariant &arguments : {QVariant(QStringLiteral("你好")), QVariant(QVariantMap{{QStringLiteral("text"), QStringLiteral("你好")}})}) {
        const auto answer = callSynthesis(registry, QStringLiteral("synthesize"), arguments);
        ASSERT_TRUE(answer.has_value());
        EXPECT_FALSE(answer->isSuccess());
        EXPECT_EQ(answer->errorCode(), QStringLiteral("invalid_argument"));
    }
    // An unknown method is told apart from bad arguments: it gives NotImplemented, not an error
    // code.
    const auto unknown = callSynthesis(registry, QStringLiteral("speakAloud"), {});
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->kind(), channel::MethodResult::Kind::NotImplemented);
}

TEST(SystemSpeechSynthesis, WordsPerMinuteFollowTheRate)
{
    struct Case {
        double rate;
        int wpm;
    };
    // The expected values follow 350 * rate, rounded and kept within 80 to 450. So 0.25 gives 87.5
    // and then 88, 0.1 gives 35 and is raised to 80, and 2.0 gives 700 and is cut to 450. A rate
    // that is not a number counts as 0.5.
    for (const Case c : {Case{0.5, 175}, Case{1.0, 350}, Case{0.25, 88}, Case{0.1, 80}, Case{2.0, 450},
                         Case{std::nan(""), 175}, Case{-1.0, 80}}) {
        EXPECT_EQ(host::SystemSpeechSynthesis::wordsPerMinute(c.rate), c.wpm) << c.rate;
    }
}

} // namespace

#include "data/speech/system_speech.h"
#include "fake_audio_player.h"
#include "running_task.h"
#include "virtual_time.h"

#include "core/host_channel.h"
#include "platform/tts/espeak_tts_plugin.h"

namespace {

// The whole path of a system voice: the app's SystemSpeech and plugin, the channel, the
// host's espeak-ng rendering, and a fake platform player that plays in virtual time.
TEST(SystemSpeechSynthesis, TheAppSpeaksThroughTheHost)
{
    auto vt = testenv::VirtualTime::install();
    auto audio = FakeAudioPlayer::install();
    channel::ChannelRegistry registry;
    host::SystemSpeechVoiceCatalog::registerWith(registry);
    // The app side finds the host through this global pointer to a local registry. It is cleared
    // at the end of the test, after the inner block has destroyed `speech` and before `registry`
    // itself goes away.
    core::setHostRegistry(&registry);
    {
        SystemSpeech speech(std::make_shared<EspeakTtsPlugin>());
        const SystemSpeechVoice voice(QMap<QString, QString>{{QStringLiteral("identifier"), QStringLiteral("sit/cmn")},
                                                             {QStringLiteral("name"), QStringLiteral("cmn")},
                                                             {QStringLiteral("locale"), QStringLiteral("cmn")}});
        testenv::Running<void> selecting(speech.select(voice, 1.0));
        ASSERT_TRUE(selecting.done() && !selecting.failed());

        testenv::Running<void> speaking(speech.speak(QStringLiteral("你好。"), [] { return true; }));
        // The rendering is real and takes real time, so this waits on the real clock; the playback
        // that follows moves only with `vt`.
        ASSERT_TRUE(testenv::waitUntil([&] { return audio->plays.size() == 1; }, 60000));
        const qint64 lengthMs = FakeAudioPlayer::wavDurationMs(audio->loads.last());
        EXPECT_GT(lengthMs, 250);
        // Starting the sound is not enough: the speak stays open until the clip's full length has
        // passed in virtual time.
        EXPECT_FALSE(speaking.done());
        vt->advance(lengthMs);
        ASSERT_TRUE(speaking.done());
        EXPECT_FALSE(speaking.failed());

        // A stop in the middle of a long text ends the speak at once.
        testenv::Running<void> longer(speech.speak(QStringLiteral("今天天气很好，我们去公园散步吧。"), [] { return true; }));
        // Virtual time stands still from here on, so the second clip cannot end by itself and the
        // stop surely meets it while it plays.
        ASSERT_TRUE(testenv::waitUntil([&] { return audio->plays.size() == 2; }, 60000));
        testenv::Running<void> stopping(speech.stop());
        // Checked before any further waiting: the interrupted speak ends within the call to
        // stop(), and without an error. The stop itself may take longer, so it is awaited below.
        ASSERT_TRUE(longer.done());
        EXPECT_FALSE(longer.failed());
        ASSERT_TRUE(testenv::waitUntil([&] { return stopping.done(); }, 10000));
        EXPECT_EQ(audio->playing, 0);
    }
    core::setHostRegistry(nullptr);
}

} // namespace
