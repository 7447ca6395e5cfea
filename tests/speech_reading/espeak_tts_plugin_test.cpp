// The app's system voice plugin: the host's PCM (a scripted host here) played through
// fake platform players in virtual time.

#include "platform/tts/espeak_tts_plugin.h"

#include "core/host_channel.h"
#include "fake_audio_player.h"
#include "running_task.h"
#include "test_env.h"
#include "virtual_time.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// One second of a 22,050 Hz tone.
QByteArray secondOfPcm()
{
    // Each sample takes two bytes, so 22050 samples need 44100 bytes.
    QByteArray pcm(22050 * 2, '\0');
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    // A sawtooth that repeats every 50 samples, about 441 Hz at this rate. It runs from -5000 (i %
    // 50 == 0) to 4800 (i % 50 == 49), well inside qint16.
    for (int i = 0; i < 22050; ++i) samples[i] = qint16((i % 50) * 200 - 5000);
    return pcm;
}

// Stands in for the host and records what crosses both borders of the plugin: `calls` and
// `arguments` hold what it asks of the host, `events` the callbacks it fires, in order. A test
// scripts the host through `pcm`, `hostError` and `holdSynthesis` before it calls speak().
class EspeakTtsPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        audio = FakeAudioPlayer::install();
        directory = testenv::testRoot() + QStringLiteral("/tts");
        QDir().mkpath(directory);
        registry.setHandler(QStringLiteral("com.sorvantine.app/system_speech"),
                            [this](const channel::MethodCall &call, const channel::Reply &reply) {
                                calls.append(call.method);
                                if (call.method == QLatin1String("synthesize")) {
                                    arguments = call.arguments.toMap();
                                    // Keeping the reply instead of answering leaves the plugin in
                                    // its rendering state until the test passes `held` to
                                    // answer().
                                    if (holdSynthesis) {
                                        held = reply;
                                        return;
                                    }
                                    answer(reply);
                                } else if (call.method == QLatin1String("stopSynthesis")) {
                                    reply.success();
                                } else {
                                    // A method name the script does not know gets a
                                    // not-implemented reply, so a new host call of the plugin
                                    // needs a branch here.
                                    reply.notImplemented();
                                }
                            });
        // The global registry now points at a member of this fixture, so TearDown has to clear it
        // before the fixture goes away.
        core::setHostRegistry(&registry);
        plugin = std::make_unique<EspeakTtsPlugin>(AudioPlayer::Factory{}, directory);
        SystemTtsPlugin::Callbacks callbacks;
        callbacks.started = [this] { events.append(QStringLiteral("started")); };
        callbacks.completed = [this] { events.append(QStringLiteral("completed")); };
        callbacks.cancelled = [this] { events.append(QStringLiteral("cancelled")); };
        callbacks.paused = [this] { events.append(QStringLiteral("paused")); };
        // The message becomes part of the entry, so one list comparison checks both the kind of
        // event and its text.
        callbacks.error = [this](const QString &message) { events.append(QStringLiteral("error ") + message); };
        plugin->setCallbacks(callbacks);
    }
    void TearDown() override
    {
        // The callbacks capture `this` and append to `events`, which is declared after `plugin`
        // and would be destroyed before it. Resetting here ends the plugin while the lists and the
        // registry still exist.
        plugin.reset();
        core::setHostRegistry(nullptr);
    }

    // Reads `hostError` and `pcm` when it is called, not when the request came in, so a held reply
    // carries the values set at the time of the answer.
    void answer(const channel::Reply &reply)
    {
        if (!hostError.isEmpty()) {
            reply.error(QStringLiteral("unavailable"), hostError);
            return;
        }
        reply.success(QVariantMap{{QStringLiteral("sampleRate"), 22050},
                                  {QStringLiteral("pcm"), pcm},
                                  {QStringLiteral("stopped"), false}});
    }

    // The ASSERTs leave this helper only, not the calling test. A refused voice then shows up in
    // the caller as well, because its speak() does not return true.
    void selectVoice()
    {
        testenv::Running<QVariant> selecting(plugin->setVoice({{QStringLiteral("identifier"), QStringLiteral("sit/cmn")}}));
        ASSERT_TRUE(selecting.done());
        ASSERT_EQ(selecting.value(), QVariant(true));
    }

    // True means the request was accepted at once. Rendering and playback follow later and report
    // through the callbacks, which is why the tests wait on `events` or `held` afterwards.
    bool speak(const QString &text)
    {
        testenv::Running<QVariant> speaking(plugin->speak(text));
        return speaking.done() && speaking.value() == QVariant(true);
    }

    // Lists the clips by their name prefix. The tests use an empty list as proof that the plugin
    // has removed its temporary file.
    QStringList clipFiles() const
    {
        return QDir(directory).entryList(QStringList{QStringLiteral("vrek-speech-*")}, QDir::Files);
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<FakeAudioLog> audio;
    QString directory;
    channel::ChannelRegistry registry;
    std::unique_ptr<EspeakTtsPlugin> plugin;
    QStringList events;
    QStringList calls;
    QVariantMap arguments;
    QByteArray pcm = secondOfPcm();
    QString hostError;
    bool holdSynthesis = false;
    std::optional<channel::Reply> held;
};

TEST_F(EspeakTtsPluginTest, PlaysTheHostsRenderingToItsEnd)
{
    selectVoice();
    // Rate and volume are set before speak() because they travel to the host as arguments of the
    // synthesize call, checked below.
    testenv::Running<void> rate(plugin->setSpeechRate(1.0));
    testenv::Running<void> volume(plugin->setVolume(0.8));
    ASSERT_TRUE(speak(QStringLiteral("你好。")));
    ASSERT_TRUE(testenv::waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{QStringLiteral("started")});
    EXPECT_EQ(arguments.value(QStringLiteral("identifier")), QStringLiteral("sit/cmn"));
    EXPECT_EQ(arguments.value(QStringLiteral("text")), QStringLiteral("你好。"));
    EXPECT_DOUBLE_EQ(arguments.value(QStringLiteral("rate")).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(arguments.value(QStringLiteral("volume")).toDouble(), 0.8);

    // The clip is a WAV of one second, readable by its owner only.
    ASSERT_EQ(clipFiles().size(), 1);
    const QString path = directory + QLatin1Char('/') + clipFiles()[0];
    EXPECT_EQ(FakeAudioPlayer::wavDurationMs(path), 1000);
    // The mask picks out the read and write bits of group and others; a single one of them left
    // set makes the expression true and fails the check.
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));

    // The clip lasts 1000 ms of virtual time: at 999 ms there must be no completion yet, and the
    // last millisecond brings it.
    vt->advance(999);
    EXPECT_EQ(events.size(), 1);
    vt->advance(1);
    EXPECT_EQ(events, (QStringList{QStringLiteral("started"), QStringLiteral("completed")}));
    // The file is already gone once the completed event has been seen.
    EXPECT_TRUE(clipFiles().isEmpty());
}

TEST_F(EspeakTtsPluginTest, AStopWhilePlayingCancels)
{
    selectVoice();
    ASSERT_TRUE(speak(QStringLiteral("你好。")));
    ASSERT_TRUE(testenv::waitUntil([&] { return !events.isEmpty(); }));
    // Stops halfway through the one-second clip, so there is a running player to silence and a
    // file to remove.
    vt->advance(500);
    testenv::Running<void> stopping(plugin->stop());
    ASSERT_TRUE(testenv::waitUntil([&] { return stopping.done(); }));
    EXPECT_EQ(events, (QStringList{QStringLiteral("started"), QStringLiteral("cancelled")}));
    EXPECT_EQ(audio->playing, 0);
    EXPECT_TRUE(calls.contains(QStringLiteral("stopSynthesis")));
    EXPECT_TRUE(clipFiles().isEmpty());
    // Far beyond the 500 ms that were left, so a completion timer that survived the stop would
    // fire here.
    vt->advance(2000);
    EXPECT_EQ(events.size(), 2); // no completion of the stopped clip
    // Nothing under way: a stop says nothing.
    testenv::Running<void> again(plugin->stop());
    ASSERT_TRUE(again.done());
    EXPECT_EQ(events.size(), 2);
}

TEST_F(EspeakTtsPluginTest, AStopWhileTheHostRendersCancelsAndDropsTheLateRendering)
{
    holdSynthesis = true;
    selectVoice();
    ASSERT_TRUE(speak(QStringLiteral("你好。")));
    // speak() has already returned true, so wait until the request has really reached the host;
    // otherwise the stop might come before there is a rendering to cancel.
    ASSERT_TRUE(testenv::waitUntil([&] { return held.has_value(); }));
    testenv::Running<void> stopping(plugin->stop());
    ASSERT_TRUE(testenv::waitUntil([&] { return stopping.done(); }));
    EXPECT_EQ(events, QStringList{QStringLiteral("cancelled")});
    // The host now delivers a full second of good PCM for a request that was stopped. It must lead
    // to no event, no play and no file.
    answer(*held);
    // Events are processed on both sides of the time step, so that work queued by the late reply
    // and work queued by timers both get their chance to go wrong.
    QCoreApplication::processEvents();
    vt->advance(2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(events, QStringList{QStringLiteral("cancelled")});
    EXPECT_TRUE(audio->plays.isEmpty());
    EXPECT_TRUE(clipFiles().isEmpty());
}

TEST_F(EspeakTtsPluginTest, FailuresComeAsErrors)
{
    // An empty `hostError` lets the host answer with `pcm`; `failLoad` lists the file endings the
    // fake player refuses to load; `event` is the one entry expected.
    struct Case {
        const char *name;
        QString hostError;
        QByteArray pcm;
        QStringList failLoad;
        QString event;
    };
    // The host's own message is passed on unchanged, whereas an empty rendering and a failed load
    // are reported in the plugin's words.
    const QList<Case> cases = {
        {"the host fails", QStringLiteral("系统朗读不可用"), secondOfPcm(), {}, QStringLiteral("error 系统朗读不可用")},
        {"nothing rendered", {}, QByteArray(), {}, QStringLiteral("error 系统朗读没有返回音频")},
        {"the player cannot load", {}, secondOfPcm(), {QStringLiteral(".wav")}, QStringLiteral("error 系统朗读失败")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One plugin serves all the cases, so each round also shows that it can speak again after
        // the failure before it.
        events.clear();
        hostError = c.hostError;
        pcm = c.pcm;
        audio->failLoadSuffixes = c.failLoad;
        selectVoice();
        ASSERT_TRUE(speak(QStringLiteral("你好。")));
        ASSERT_TRUE(testenv::waitUntil([&] { return !events.isEmpty(); }));
        EXPECT_EQ(events, QStringList{c.event});
        EXPECT_TRUE(clipFiles().isEmpty());
    }
}

TEST_F(EspeakTtsPluginTest, AVoiceWithoutIdentifierIsRefused)
{
    // The map has a name but no identifier. The refusal is a plain false result, not a failed
    // task.
    testenv::Running<QVariant> selecting(plugin->setVoice({{QStringLiteral("name"), QStringLiteral("cmn")}}));
    ASSERT_TRUE(selecting.done());
    EXPECT_EQ(selecting.value(), QVariant(false));
    // With no voice accepted, speak() answers false too, and the empty `calls` shows that the host
    // was not asked.
    testenv::Running<QVariant> speaking(plugin->speak(QStringLiteral("你好。")));
    ASSERT_TRUE(speaking.done());
    EXPECT_EQ(speaking.value(), QVariant(false));
    EXPECT_TRUE(calls.isEmpty());
}

TEST(EspeakTtsPluginWave, HeaderDescribesMono16BitPcm)
{
    const QByteArray pcm(22050 * 2 + 1, '\x01'); // an odd byte is left out
    const QByteArray wav = EspeakTtsPlugin::wav(pcm, 22050);
    // Of the 44101 bytes, 44100 make whole 16-bit samples; with the 44-byte header that gives
    // 44144.
    ASSERT_EQ(wav.size(), 44 + 22050 * 2);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.mid(8, 8), QByteArray("WAVEfmt "));
    // The RIFF size leaves out its own first 8 bytes: 44144 - 8 = 44136, which is 36 + 44100.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(36 + 22050 * 2));
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 22), 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 22050u);
    // Bytes per second: 22050 samples of one channel at 2 bytes each.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 44100u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(22050 * 2));
}

} // namespace
