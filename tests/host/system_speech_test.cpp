// The system voice catalogue: the probe with a scripted synthesizer in virtual time, and
// the real espeak-ng rendering to memory without a sound device.

#include "system_speech/espeak_engine.h"
#include "system_speech/system_speech_voice_catalog.h"

#include "test_env.h"
#include "virtual_time.h"

#include <QCoreApplication>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using host::SpeechProbeBuffer;
using host::SpeechVoice;

// Puts the probe's clocks and timers on the test's virtual time, so that time-outs of seconds and
// a cache of a minute can be checked to the millisecond without waiting.
class VirtualProbeTime final : public host::SpeechProbeTime {
public:
    explicit VirtualProbeTime(std::shared_ptr<testenv::VirtualTime> vt) : m_vt(std::move(vt)) {}
    qint64 monotonicMs() const override { return m_vt->monotonicMs(); }
    qint64 wallMs() const override { return m_vt->nowMs(); }
    void after(qint64 ms, std::function<void()> fn, QObject *context) override
    {
        // The interface returns nothing, so the probe has no handle with which to cancel a timer.
        // A time-out can therefore fire after its probe was answered, and the catalogue has to
        // ignore it.
        m_vt->after(ms, std::move(fn), context).release();
    }

private:
    std::shared_ptr<testenv::VirtualTime> m_vt;
};

// Records each render; the test hands buffers to the probe in flight.
class ScriptedSynthesizer final : public host::SpeechProbeSynthesizer {
public:
    // One recorded call to render(). It keeps the buffer handler, so a test can feed a probe at
    // any time, even after the catalogue has moved on to another voice.
    struct Render {
        QString voice;
        QString text;
        BufferHandler onBuffer;
        // Shared with the job, so the flag can still be read once the catalogue has dropped the
        // job.
        std::shared_ptr<bool> stopped = std::make_shared<bool>(false);
    };
    class ScriptedJob final : public Job {
    public:
        explicit ScriptedJob(std::shared_ptr<bool> stopped) : m_stopped(std::move(stopped)) {}
        void stop() override { *m_stopped = true; }

    private:
        std::shared_ptr<bool> m_stopped;
    };

    QList<SpeechVoice> voices() override { return systemVoices; }
    // Produces no sound by itself: the probe stays open until the test sends buffers or lets
    // virtual time run out.
    std::unique_ptr<Job> render(const SpeechVoice &voice, const QString &text, BufferHandler onBuffer) override
    {
        // `stopped` is left out of the list, so its default initializer gives each render a new
        // flag.
        renders.append({voice.identifier, text, std::move(onBuffer)});
        return std::make_unique<ScriptedJob>(renders.last().stopped);
    }

    // Feeds the newest render, so at least one must have been started. The buffer only points into
    // `samples`, which lives until this call returns; the handler has to judge the samples within
    // the call.
    void sendInt16(QList<qint16> samples)
    {
        renders.last().onBuffer(SpeechProbeBuffer{SpeechProbeBuffer::Format::Int16, int(samples.size()), samples.constData()});
    }
    void sendFloat(QList<float> samples)
    {
        renders.last().onBuffer(SpeechProbeBuffer{SpeechProbeBuffer::Format::Float32, int(samples.size()), samples.constData()});
    }
    // A buffer with no frames marks the end of the output.
    void sendEnd() { renders.last().onBuffer(SpeechProbeBuffer{SpeechProbeBuffer::Format::Int16, 0, nullptr}); }
    QStringList renderedVoices() const
    {
        QStringList out;
        for (const auto &r : renders) out.append(r.voice);
        return out;
    }

    QList<SpeechVoice> systemVoices;
    QList<Render> renders;
};

// The name is the identifier in capitals, such as SIT/CMN for sit/cmn, so a reply that mixes up
// the two fields is noticed.
SpeechVoice speechVoice(const char *id, const char *language)
{
    return {QString::fromLatin1(id), QString::fromLatin1(id).toUpper(), QString::fromLatin1(language)};
}

class VoiceCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        synthesizer = std::make_shared<ScriptedSynthesizer>();
        // Only sit/cmn, sit/yue and zh-x are expected to be probed. The last one shows that the
        // case of the language does not matter. mb/mb-cn1 is passed over although its language is
        // zh, which is accepted for the voices of the deadline test, so the language alone does
        // not decide.
        synthesizer->systemVoices = {speechVoice("sit/cmn", "cmn"), speechVoice("sit/cmn-Latn-pinyin", "cmn-latn-pinyin"),
                                     speechVoice("en", "en-gb"), speechVoice("sit/yue", "yue"),
                                     speechVoice("mb/mb-cn1", "zh"), speechVoice("nolang", ""),
                                     speechVoice("zh-x", "ZH-cn")};
        catalog = std::make_unique<host::SystemSpeechVoiceCatalog>(synthesizer, std::make_shared<VirtualProbeTime>(vt));
    }

    // Asks for the voices; the answer lands in the returned slot.
    std::shared_ptr<std::optional<channel::MethodResult>> ask(const QString &method, QVariant args = {})
    {
        // The slot is shared with the reply closure, so it may be filled during the call or much
        // later. An empty optional means that no answer has come yet.
        auto answer = std::make_shared<std::optional<channel::MethodResult>>();
        catalog->handleMethodCall({method, std::move(args)},
                                  channel::Reply([answer](channel::MethodResult result) { *answer = result; }));
        return answer;
    }
    // Lets the verdicts cross to the main thread and the next probe start.
    void pump()
    {
        // One round can queue work for the next, hence several. advance(0) runs what is already
        // due without moving the clock, so pumping never uses up any of a time-out.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            vt->advance(0);
        }
    }
    // Keeps the order of the reply, so comparisons also check the order in which voices are
    // listed.
    static QStringList identifiers(const channel::MethodResult &result)
    {
        QStringList out;
        for (const QVariant &entry : result.value().toList()) out.append(entry.toMap().value(QStringLiteral("identifier")).toString());
        return out;
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<ScriptedSynthesizer> synthesizer;
    std::unique_ptr<host::SystemSpeechVoiceCatalog> catalog;
};

TEST_F(VoiceCatalogTest, ProbesChineseVoicesOneByOneAndListsTheAudibleOnes)
{
    // Both calls are made before any verdict exists. The second has to join the run in progress,
    // and its argument has no effect.
    auto first = ask(QStringLiteral("getAvailableVoices"));
    auto joined = ask(QStringLiteral("getAvailableVoices"), QStringLiteral("ignored"));
    // The first probe starts within the call itself, without a pump, and no second voice is
    // rendered beside it.
    ASSERT_EQ(synthesizer->renderedVoices(), QStringList{QStringLiteral("sit/cmn")});
    EXPECT_EQ(synthesizer->renders.first().text, QStringLiteral("你好。"));

    // sit/cmn: silent buffers first (3 is not above the threshold), then an audible one.
    synthesizer->sendInt16({0, 3, -3, 2});
    pump();
    EXPECT_EQ(synthesizer->renders.size(), 1) << "silence so far: the probe waits";
    // The size of the sample counts, not its sign. 3 / 32768 is about 0.000092 and 4 / 32768 about
    // 0.000122, which fits the limit of 0.0001 that the float samples below are tested against.
    synthesizer->sendInt16({0, -4});
    pump();
    EXPECT_TRUE(*synthesizer->renders.first().stopped) << "a verdict stops the synthesizer";
    // sit/yue: only silence, then the end of output.
    ASSERT_EQ(synthesizer->renderedVoices().last(), QStringLiteral("sit/yue"));
    synthesizer->sendFloat({0.0f, 0.0001f, -0.0001f});
    // The end of the output settles a silent voice at once; no virtual time passes here, so no
    // time-out is involved.
    synthesizer->sendEnd();
    pump();
    // zh-x: float samples just above the threshold.
    ASSERT_EQ(synthesizer->renderedVoices().last(), QStringLiteral("zh-x"));
    synthesizer->sendFloat({0.0f, -0.00011f});
    pump();

    EXPECT_EQ(synthesizer->renderedVoices(),
              (QStringList{QStringLiteral("sit/cmn"), QStringLiteral("sit/yue"), QStringLiteral("zh-x")}));
    ASSERT_TRUE(first->has_value() && joined->has_value());
    // sit/yue was probed but stayed silent, so it is missing, and the others keep the order of the
    // system's list.
    EXPECT_EQ(identifiers(**first), (QStringList{QStringLiteral("sit/cmn"), QStringLiteral("zh-x")}));
    EXPECT_EQ((**joined).value(), (**first).value()) << "two calls share one run";
    EXPECT_EQ((**first).value().toList().first().toMap(),
              (QVariantMap{{QStringLiteral("identifier"), QStringLiteral("sit/cmn")},
                           {QStringLiteral("name"), QStringLiteral("SIT/CMN")},
                           {QStringLiteral("locale"), QStringLiteral("cmn")},
                           {QStringLiteral("quality"), QStringLiteral("default")}}));

    // Within a minute the verdicts are reused without probing.
    vt->advance(59000);
    // Answered within the call, 59 seconds after the verdicts, and the number of renders stays at
    // three.
    auto cached = ask(QStringLiteral("getAvailableVoices"));
    ASSERT_TRUE(cached->has_value());
    EXPECT_EQ(identifiers(**cached), (QStringList{QStringLiteral("sit/cmn"), QStringLiteral("zh-x")}));
    EXPECT_EQ(synthesizer->renders.size(), 3);

    // A minute after the verdicts the voices are probed again.
    vt->advance(1000);
    // Now exactly 60000 ms have passed and the verdicts no longer count. The call stays open and a
    // fourth render starts.
    auto fresh = ask(QStringLiteral("getAvailableVoices"));
    EXPECT_FALSE(fresh->has_value());
    EXPECT_EQ(synthesizer->renders.size(), 4);
}

TEST_F(VoiceCatalogTest, SilenceForTwoSecondsIsNotUsableAndLateVerdictsAreDropped)
{
    synthesizer->systemVoices = {speechVoice("sit/cmn", "cmn"), speechVoice("sit/yue", "yue")};
    auto answer = ask(QStringLiteral("getAvailableVoices"));
    // The limit is tested on both sides: after 1999 ms the first voice is still being awaited, and
    // at 2000 ms it is given up.
    vt->advance(1999);
    EXPECT_EQ(synthesizer->renders.size(), 1);
    vt->advance(1);
    pump();
    ASSERT_EQ(synthesizer->renders.size(), 2) << "the time-out moves on to the next voice";
    // A buffer of the timed-out probe arrives late: it changes nothing.
    synthesizer->renders.first().onBuffer(SpeechProbeBuffer{SpeechProbeBuffer::Format::Int16, 1, std::array<qint16, 1>{900}.data()});
    pump();
    // sendInt16 feeds the newest render, which is now the one for sit/yue, so this verdict belongs
    // to the second voice.
    synthesizer->sendInt16({1000});
    pump();
    vt->advance(2000); // the answered probe's own time-out is dropped as well
    pump();
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(identifiers(**answer), QStringList{QStringLiteral("sit/yue")});
    // The late sample of 900 would have counted as audible, yet the verdict from the time-out
    // stands.
    EXPECT_FALSE(catalog->availability().cache().value(QStringLiteral("sit/cmn")).usable);
    EXPECT_EQ(synthesizer->renders.size(), 2);
}

TEST_F(VoiceCatalogTest, InvalidatedVoicesAreHiddenForAMinute)
{
    synthesizer->systemVoices = {speechVoice("sit/cmn", "cmn")};
    auto run = ask(QStringLiteral("getAvailableVoices"));
    // A single audible buffer is enough to finish the run, as there is only one voice.
    synthesizer->sendInt16({500});
    pump();
    ASSERT_EQ(identifiers(**run), QStringList{QStringLiteral("sit/cmn")});

    // A non-text argument is answered and changes nothing.
    auto ignored = ask(QStringLiteral("invalidateVoice"), 42);
    // 42 names no voice, but the caller still gets a success and the cached verdict stays usable.
    ASSERT_TRUE(ignored->has_value() && (**ignored).isSuccess());
    EXPECT_TRUE(catalog->availability().cache().value(QStringLiteral("sit/cmn")).usable);

    auto invalidated = ask(QStringLiteral("invalidateVoice"), QStringLiteral("sit/cmn"));
    ASSERT_TRUE(invalidated->has_value() && (**invalidated).isSuccess());
    // No time has passed since the invalidation, so the minute is measured from it: at 59999 ms
    // the voice is still hidden, and one millisecond later it may be probed again.
    vt->advance(59999);
    auto hidden = ask(QStringLiteral("getAvailableVoices"));
    // The empty list comes straight from the cache; no probe had to run for it.
    ASSERT_TRUE(hidden->has_value());
    EXPECT_EQ(identifiers(**hidden), QStringList());
    vt->advance(1);
    auto again = ask(QStringLiteral("getAvailableVoices"));
    // Goes to the new probe that the call above started. The voice is listed again only because
    // this probe hears it, not because the minute is over.
    synthesizer->sendInt16({500});
    pump();
    ASSERT_TRUE(again->has_value());
    EXPECT_EQ(identifiers(**again), QStringList{QStringLiteral("sit/cmn")});

    auto unknown = ask(QStringLiteral("speak"));
    ASSERT_TRUE(unknown->has_value());
    EXPECT_EQ((**unknown).kind(), channel::MethodResult::Kind::NotImplemented);
}

TEST_F(VoiceCatalogTest, TheTwelveSecondDeadlineAnswersWithTheVoicesFoundSoFar)
{
    // Nine voices at up to two seconds each would take longer than the deadline allows, so the run
    // has to end before the list does.
    synthesizer->systemVoices.clear();
    for (int i = 0; i < 9; ++i)
        synthesizer->systemVoices.append({QStringLiteral("zh-%1").arg(i), QStringLiteral("voice %1").arg(i), QStringLiteral("zh")});
    auto answer = ask(QStringLiteral("getAvailableVoices"));
    synthesizer->sendInt16({800}); // zh-0 speaks; the others never answer
    pump();
    // zh-0 is answered at 0 s, then zh-1 to zh-6 time out at 2, 4, 6, 8, 10 and 12 s. Each step is
    // pumped so that the next probe starts, and its own two seconds begin, at the right moment.
    for (int i = 0; i < 6 && !answer->has_value(); ++i) {
        vt->advance(2000);
        pump();
    }
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(identifiers(**answer), QStringList{QStringLiteral("zh-0")});
    // zh-1 … zh-6 were probed (the last one started before the deadline); the rest were not
    // visited and are neither listed nor cached.
    EXPECT_EQ(synthesizer->renders.size(), 7);
    EXPECT_TRUE(catalog->availability().cache().contains(QStringLiteral("zh-6")));
    EXPECT_FALSE(catalog->availability().cache().contains(QStringLiteral("zh-7")));
    // The deadline closes the run instead of letting it go on behind the answer.
    EXPECT_FALSE(catalog->availability().isRunning());
}

TEST(EspeakVoices, MandarinAndCantoneseAreListedAndSpeakAudibly)
{
    const auto voices = host::EspeakEngine::instance().voices();
    QStringList candidates;
    // Applies the catalogue's own filter to the real list, so a change in the filter or in the
    // installed voices shows up here.
    for (const auto &voice : voices)
        if (host::SpeechVoiceAvailability::isCandidate(voice)) candidates.append(voice.identifier);
    EXPECT_TRUE(candidates.contains(QStringLiteral("sit/cmn"))) << candidates.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(candidates.contains(QStringLiteral("sit/yue")));
    EXPECT_FALSE(candidates.contains(QStringLiteral("sit/cmn-Latn-pinyin")));

    const host::SpeechPcm pcm = host::EspeakEngine::instance().render(QStringLiteral("sit/cmn"), QStringLiteral("你好。"));
    EXPECT_EQ(pcm.sampleRate, 22050);
    // 2205 frames at 22050 per second are 0.1 s.
    ASSERT_GT(pcm.frameCount(), 2205) << "at least a tenth of a second";
    EXPECT_TRUE(host::SpeechVoiceAvailability::isAudible(
        SpeechProbeBuffer{SpeechProbeBuffer::Format::Int16, pcm.frameCount(), pcm.samples.constData()}));
    EXPECT_FALSE(pcm.stopped);

    // A stop request ends a long text between two chunks.
    auto stop = std::make_shared<std::atomic_bool>(false);
    // Atomic because the callback may run on the engine's thread while the test reads the values
    // on its own.
    std::atomic_int chunks = 0;
    std::atomic_bool ended = false;
    host::EspeakEngine::instance().renderAsync(
        QStringLiteral("sit/cmn"), QStringLiteral("你好。").repeated(200), 1.0, 1.0,
        [&](const qint16 *, int count) {
            // As with the probe buffers, a count of 0 reports the end. It comes after a stop as
            // well, and the test relies on that to know when the rendering is over.
            if (count == 0) {
                ended = true;
                return true;
            }
            // The callback goes on returning true, so the shared flag is the only thing that asks
            // for the end.
            if (++chunks == 2) stop->store(true);
            return true;
        },
        stop);
    ASSERT_TRUE(testenv::waitUntil([&] { return ended.load(); }, 20000));
    // The flag is raised in the second chunk. One more is tolerated, while the 200 repetitions
    // would give far more if the flag were ignored.
    EXPECT_LE(chunks.load(), 3);
}

TEST(EspeakVoices, AskingForTheVoicesNeverWaitsBehindASynthesis)
{
    auto &engine = host::EspeakEngine::instance();
    // Gets the start of the engine out of the way, so the checks below deal only with waiting
    // behind a synthesis.
    ASSERT_FALSE(engine.voices().isEmpty()); // started

    // A synthesis that holds the engine's thread until the test lets it go.
    std::mutex gate;
    // `open` is guarded by `gate`; the two flags beside it are atomic because they are read
    // without the lock.
    std::condition_variable opened;
    bool open = false;
    std::atomic_bool rendering = false;
    std::atomic_bool ended = false;
    engine.renderAsync(
        QStringLiteral("sit/cmn"), QStringLiteral("你好。").repeated(20), 1.0, 1.0,
        [&](const qint16 *, int count) {
            if (count == 0) {
                ended = true;
                return true;
            }
            // Set before the wait, so once the test sees it, the engine's thread is inside the
            // callback and stays there until the gate opens.
            rendering = true;
            std::unique_lock lock(gate);
            // The predicate covers spurious wake-ups and also lets later chunks pass straight
            // through once `open` is true.
            opened.wait(lock, [&] { return open; });
            return true;
        });
    ASSERT_TRUE(testenv::waitUntil([&] { return rendering.load(); }, 20000));

    // While it is held: the voices and the sample rate answer at once, on this thread.
    std::optional<QList<host::SpeechVoice>> listed;
    // The callback has to run before voicesAsync returns: nothing is pumped between this call and
    // the check.
    engine.voicesAsync([&listed](QList<host::SpeechVoice> voices) { listed = std::move(voices); });
    ASSERT_TRUE(listed.has_value()) << "answered without waiting";
    EXPECT_FALSE(listed->isEmpty());
    EXPECT_EQ(engine.voices().size(), listed->size());
    EXPECT_EQ(engine.sampleRate(), 22050);
    // Shows that the synthesis was still held during all the answers above, so they did not simply
    // come after it.
    EXPECT_FALSE(ended.load());

    {
        // Changed under the lock, so the waiting thread cannot miss it between testing `open` and
        // going to sleep. The block releases the lock before the notification, so the woken thread
        // can take it at once.
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    ASSERT_TRUE(testenv::waitUntil([&] { return ended.load(); }, 20000));
}

TEST(EspeakVoices, TheChannelAnswersWithTheRealVoices)
{
    channel::ChannelRegistry registry;
    host::SystemSpeechVoiceCatalog::registerWith(registry);
    std::optional<channel::MethodResult> answer;
    registry.invoke(QString::fromLatin1(host::SystemSpeechVoiceCatalog::kChannel), {QStringLiteral("getAvailableVoices"), {}},
                    [&](channel::MethodResult result) { answer = result; });
    // These probes use the real engine and real time, so the wait is longer than the twelve
    // seconds a run may take.
    ASSERT_TRUE(testenv::waitUntil([&] { return answer.has_value(); }, 20000));
    QStringList ids;
    for (const QVariant &entry : answer->value().toList()) ids.append(entry.toMap().value(QStringLiteral("identifier")).toString());
    EXPECT_TRUE(ids.contains(QStringLiteral("sit/cmn"))) << ids.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(ids.contains(QStringLiteral("sit/yue")));
}

} // namespace
