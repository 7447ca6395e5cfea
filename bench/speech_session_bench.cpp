// The read-aloud session beside its targets:
//   the session's share of a key in a chapter of 1,000,000 UTF-16 units        < 2 ms
//   (the text is split again on the next frame, once for a burst of keys)
//   the session's share of a key at the longest text split during the key       < 2 ms
//   "开始朗读" to the first sound with a system voice                           < 250 ms
//   "开始朗读" to the first sound with a warm on-device voice, beyond the
//   synthesis of the first sentence (an instant synthesis here)                < 100 ms
// The editor's own work for the key is not counted; the system voice, the synthesis and
// the audio output are doubles that answer at once, so the figures are the session's own.

#include "bench_support.h"
#include "restored_account.h"

#include "data/speech/speech_api.h"
#include "data/speech/speech_download.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/speech/speech_session.h"
#include "utils/hive_util.h"
#include "utils/state_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

// Builds a session directly, without SpeechSession::open(), and exposes the text change and the
// pending split as two separate steps, so that the key benchmark can time one and leave the other
// out.
class SpeechSessionTestAccess {
public:
    static std::shared_ptr<SpeechSession> make(RichTextEditingController *controller)
    {
        auto session = std::make_shared<SpeechSession>(SpeechSession::Private{}, controller, [] { return true; });
        // A system speech with no voices that finishes every call at once, so the session has an
        // object to talk to but nothing to wait for.
        session->systemSpeech = std::make_shared<Quiet>();
        return session;
    }
    static void typed(SpeechSession &session) { session.textChanged(); }
    static void splitNow(SpeechSession &session) { session.splitPendingText(); }

private:
    class Quiet final : public ReadAloudSystemSpeech {
    public:
        QCoro::Task<QList<SystemSpeechVoice>> voices() override { co_return QList<SystemSpeechVoice>(); }
        QCoro::Task<> select(SystemSpeechVoice, double) override { co_return; }
        QCoro::Task<> speak(QString, std::function<bool()>) override { co_return; }
        QCoro::Task<> stop() override { co_return; }
        void reject(SystemSpeechVoice) override {}
    };
};

namespace {

// Repeats whole paragraphs until the length is reached and then cuts to exactly `units`, so the
// benchmark argument is the true text length. The cut may fall inside a sentence.
QString speechSessionBenchChapter(qsizetype units)
{
    const QString paragraph = QStringLiteral(
        "\u3000\u3000他看了看表，已经是晚上十一点三十分了，街上的行人越来越少，只有几家店还亮着灯。"
        "“你确定要去吗？”她问道，声音里带着一丝不安。\n");
    QString out;
    while (out.size() < units) out += paragraph;
    out.truncate(units);
    return out;
}

void BM_SpeechSessionKey(benchmark::State &state)
{
    const QString chapter = speechSessionBenchChapter(state.range(0));
    RichTextEditingController controller(chapter);
    auto session = SpeechSessionTestAccess::make(&controller);
    bool longer = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Clears the split left by the previous key while the timer is paused, so each timed call
        // starts with none outstanding.
        SpeechSessionTestAccess::splitNow(*session); // the frame after the previous key
        // The text alternates between the chapter and the chapter plus one character, so every key
        // brings a real change without the text growing over the iterations.
        longer = !longer;
        controller.setText(longer ? chapter + QStringLiteral("字") : chapter);
        state.ResumeTiming();
        SpeechSessionTestAccess::typed(*session);
    }
    state.counters["target_ms"] = 2;
}
BENCHMARK(BM_SpeechSessionKey)
    ->ArgName("units")
    ->Arg(1'000'000)
    ->Arg(SpeechSession::kInlineSplitUnits)
    ->Unit(benchmark::kMillisecond);


// ---- time to the first sound ------------------------------------------------------------

// When the first sound began (ns of the bench clock), -1 before.
struct FirstSound {
    // Must be started before mark() is called, since the stamp is read from it.
    QElapsedTimer clock;
    qint64 atNs = -1;
    void mark()
    {
        // Later sounds do not move the stamp; it has to be set back to -1 before another
        // measurement.
        if (atNs < 0) atNs = clock.nsecsElapsed();
    }
};

// Offers one voice and treats an utterance as lasting until stop(), so the session stays at its
// first sentence while the time is read.
class BenchSystemSpeech final : public ReadAloudSystemSpeech {
public:
    explicit BenchSystemSpeech(std::shared_ptr<FirstSound> sound) : m_sound(std::move(sound)) {}
    QCoro::Task<QList<SystemSpeechVoice>> voices() override
    {
        QList<SystemSpeechVoice> list = {SystemSpeechVoice({{QStringLiteral("identifier"), QStringLiteral("zh-1")},
                                                            {QStringLiteral("name"), QStringLiteral("婷婷")},
                                                            {QStringLiteral("locale"), QStringLiteral("zh-CN")}})};
        co_return list;
    }
    QCoro::Task<> select(SystemSpeechVoice, double) override { co_return; }
    QCoro::Task<> speak(QString, std::function<bool()>) override
    {
        // Stamped before the coroutine suspends, so the figure is the moment the session asked for
        // speech.
        m_sound->mark();
        m_speaking.emplace();
        // The local copy keeps the completer available to this coroutine when stop() resets the
        // member during the wait.
        auto waiting = *m_speaking;
        co_await waiting;
    }
    QCoro::Task<> stop() override
    {
        if (m_speaking) {
            // The member is emptied before complete(), because completing can resume the waiting
            // code, and a new speak() may then fill the member again. Resetting it afterwards
            // would drop that new utterance. With nothing being spoken, stop() just returns.
            auto s = *m_speaking;
            m_speaking.reset();
            s.complete();
        }
        co_return;
    }
    void reject(SystemSpeechVoice) override {}

private:
    std::shared_ptr<FirstSound> m_sound;
    std::optional<core::Completer<void>> m_speaking;
};

// Mono 16-bit PCM at 24,000 Hz, which is 24 samples per millisecond. For 1,500 ms that makes
// 36,000 samples, 72,000 data bytes and a file of 72,044 bytes with its 44-byte header.
QByteArray benchWav(int ms)
{
    const int samples = 24 * ms;
    QByteArray wav(44 + samples * 2, '\0');
    char *d = wav.data();
    memcpy(d, "RIFF", 4);
    // The RIFF size leaves out its own tag and length field, 8 bytes in all: 44 - 8 = 36 plus the
    // data.
    qToLittleEndian<quint32>(quint32(36 + samples * 2), d + 4);
    memcpy(d + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, d + 16);
    qToLittleEndian<quint16>(1, d + 20);
    qToLittleEndian<quint16>(1, d + 22);
    qToLittleEndian<quint32>(24000, d + 24);
    // Bytes per second: 24,000 samples of 2 bytes. It has to change along with the rate or the
    // sample width.
    qToLittleEndian<quint32>(48000, d + 28);
    qToLittleEndian<quint16>(2, d + 32);
    qToLittleEndian<quint16>(16, d + 34);
    memcpy(d + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(samples * 2), d + 40);
    // A sawtooth that repeats every 48 samples, which is 500 Hz, and runs from -4,800 to 4,600, so
    // the clip is not silent.
    for (int i = 0; i < samples; ++i) qToLittleEndian<qint16>(qint16((i % 48) * 200 - 4800), d + 44 + 2 * i);
    return wav;
}

class BenchSynthesizer final : public ReadAloudSynthesizer {
public:
    QCoro::Task<QByteArray> synthesize(QString, QString, int, double) override
    {
        // The clip is built inside the call, so this small cost is part of the measured time.
        QByteArray wav = benchWav(1500);
        co_return wav;
    }
    QCoro::Task<> warmUp(QString) override { co_return; }
    QCoro::Task<> close() override { co_return; }
};

// Plays nothing: notes when the first clip starts and never ends.
class BenchPlayer final : public AudioPlayer {
public:
    explicit BenchPlayer(std::shared_ptr<FirstSound> sound) : m_sound(std::move(sound)) {}
    QCoro::Task<> setSource(QString) override { co_return; }
    // The length of the clip that BenchSynthesizer makes; the two have to be changed together.
    qint64 durationMs() const override { return 1500; }
    void setVolume(double) override {}
    void setPlaybackRate(double) override {}
    void seekToStart() override {}
    void play() override { m_sound->mark(); }
    void stop() override {}
    QCoro::Task<> dispose() override { co_return; }

private:
    std::shared_ptr<FirstSound> m_sound;
};

class BenchSpeechApi final : public SpeechApi {
public:
    QCoro::Task<SpeechCatalogEntity> catalog() override
    {
        throw StateError(QStringLiteral("语音服务暂不可用"));
        // Never reached, but the co_return makes this function a coroutine, so the exception
        // arrives when the task is awaited instead of leaving the call itself.
        co_return SpeechCatalogEntity{};
    }
};

// Polls the condition between rounds of event processing, each limited to 5 ms. It returns without
// a result in both cases, so a caller that must tell success from the time limit has to test the
// condition again.
void spinUntil(const std::function<bool()> &done, int limitMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_SpeechSessionFirstSound(benchmark::State &state)
{
    const bool local = state.range(0) != 0;
    QTemporaryDir temp;
    bench::runTask(HiveUtil::init());
    auto account = testenv::restoreAccount(7, QStringLiteral("bench-token"));
    // Shared by the system speech and both player factories, so the same stamp serves whichever
    // kind of voice is measured.
    auto sound = std::make_shared<FirstSound>();
    SpeechPackageEntity package;
    package.id = 1;
    package.sha256 = QString(64, QLatin1Char('a'));
    package.name = QStringLiteral("清风");
    SpeechVoiceEntity voice;
    voice.speakerId = 3;
    voice.name = QStringLiteral("清风·3");
    package.voices = {voice};
    auto api = std::make_shared<BenchSpeechApi>();
    auto download = std::make_shared<SpeechDownload>(api, 7, [] { return true; });
    download->root = temp.path() + QStringLiteral("/speech");
    // Entered directly under its digest, so the package counts as installed although no archive
    // was downloaded or unpacked.
    download->installed.insert(package.sha256, package);

    // Starts from the usual services and replaces the ones that would reach a device, a speech
    // engine or the network.
    SpeechSessionServices services = SpeechSessionServices::defaults();
    services.systemSpeech = [sound] { return std::make_shared<BenchSystemSpeech>(sound); };
    services.synthesizer = [] { return std::make_unique<BenchSynthesizer>(); };
    services.playbackPlayers = [sound] { return std::make_unique<BenchPlayer>(sound); };
    services.player = [sound] { return std::make_unique<BenchPlayer>(sound); };
    services.api = [api] { return api; };
    services.acquireDownload = [download](std::shared_ptr<SpeechApi>, qint64, qint64)
        -> QCoro::Task<std::shared_ptr<SpeechDownload>> {
        // Returning a local copy leaves the captured pointer in place, so every call gets the same
        // prepared download, whatever its arguments.
        std::shared_ptr<SpeechDownload> copy = download;
        co_return copy;
    };
    const QString tempPath = temp.path();
    services.temporaryDirectory = [tempPath] { return tempPath; };
    // Has to come before open(), so that the session is made with these doubles.
    SpeechSession::setServicesForTesting(services);

    QString chapter;
    // 200 sentences of 19 characters, 3,800 in all.
    for (int i = 0; i < 200; ++i) chapter += QStringLiteral("他看了看表，已经是晚上十一点三十分了。");
    RichTextEditingController controller(chapter);
    auto session = bench::runTask(SpeechSession::open(&controller, [] { return true; }));
    if (local) bench::runTask(session->selectLocal(package, voice));
    else bench::runTask(session->selectSystem(session->systemVoices.value(0)));
    // The condition is never true, so this runs the event loop for the full 50 ms.
    spinUntil([] { return false; }, 50); // the warm-up settles

    for (auto _ : state) {
        // The stamp is cleared and the clock restarted before start(), so the time includes
        // everything the session does up to its first sound.
        sound->atNs = -1;
        sound->clock.start();
        // Goes back to the first sentence, so each iteration reads the same text.
        session->index = 0;
        // Not awaited, because the doubles never end a sound by themselves; the loop below waits
        // for the stamp instead.
        core::spawnDetached(session->start(), QStringLiteral("bench"));
        spinUntil([&] { return sound->atNs >= 0; });
        state.SetIterationTime(double(std::max<qint64>(sound->atNs, 0)) / 1e9);
        state.PauseTiming();
        // Ends the utterance that speak() is still waiting in, so the next iteration starts from a
        // stopped session.
        bench::runTask(session->stop());
        // Without this a local voice could answer the next iteration from the cached clip and skip
        // the synthesis step.
        session->cache.clear();
        state.ResumeTiming();
    }
    state.counters["target_ms"] = local ? 100 : 250;
    bench::runTask(session->close());
    // The services are static to SpeechSession, so they are reset once the session is closed;
    // otherwise later sessions in this process would get the doubles.
    SpeechSession::setServicesForTesting(std::nullopt);
}
BENCHMARK(BM_SpeechSessionFirstSound)
    ->ArgName("local")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
