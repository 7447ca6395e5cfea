/*
 * Builds the services a SpeechSession asks for out of test doubles and installs them before each
 * test. The session creates its speech and synthesizer doubles through factories, and these write
 * to logs that the fixture shares with them, so a test can steer a double and read what it did
 * even after the session has dropped it. Time moves only as the test advances it, and pumping then
 * lets pending work run. Closing comes first in the teardown, while everything the session points
 * to is still alive.
 */
#pragma once

// A read-aloud session over doubles at its edges: a system speech whose utterances end
// when the test says, a synthesis that answers with short silent WAVs (or fails on a
// chosen text), the fake audio player in virtual time, the window state by hand, and the
// user's download object with its packages set by hand. The account is user 7, ready.

#include "await.h"
#include "fake_audio_player.h"
#include "fake_window_state_source.h"
#include "restored_account.h"
#include "running_task.h"
#include "test_env.h"
#include "virtual_time.h"

#include "core/async.h"
#include "data/speech/speech_api.h"
#include "data/speech/speech_download.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/speech/speech_session.h"
#include "utils/hive_util.h"
#include "utils/state_error.h"

#include <QDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace speechpanel {

// Makes a 24000 Hz mono 16-bit wave, which is 24 samples per millisecond; the zero fill is the
// silence. For 400 ms that is 9600 samples, 19200 data bytes and 19244 in all.
inline QByteArray silentWav(int ms)
{
    const int samples = 24 * ms;
    QByteArray wav(44 + samples * 2, '\0');
    char *d = wav.data();
    memcpy(d, "RIFF", 4);
    // The size after this field: the 36 remaining header bytes plus the data.
    qToLittleEndian<quint32>(quint32(36 + samples * 2), d + 4);
    memcpy(d + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, d + 16);
    qToLittleEndian<quint16>(1, d + 20);
    qToLittleEndian<quint16>(1, d + 22);
    qToLittleEndian<quint32>(24000, d + 24);
    qToLittleEndian<quint32>(48000, d + 28);
    qToLittleEndian<quint16>(2, d + 32);
    qToLittleEndian<quint16>(16, d + 34);
    memcpy(d + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(samples * 2), d + 40);
    return wav;
}

inline SystemSpeechVoice systemVoice(const QString &id, const QString &name, const QString &locale = QStringLiteral("zh-CN"))
{
    return SystemSpeechVoice({{QStringLiteral("identifier"), id},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("locale"), locale},
                              {QStringLiteral("quality"), QStringLiteral("default")}});
}

// The controls and the record of the system speech, shared by the doubles made over it.
struct SystemSpeechLog {
    QList<SystemSpeechVoice> voices;
    bool voicesFail = false;
    QStringList spoken;
    QList<double> selectedSpeeds;
    QStringList rejected;
    // select/speak of this voice id fail as unavailable.
    QString unavailableId;
    // Engaged while an utterance is being spoken; empty between utterances.
    std::optional<core::Completer<void>> speaking;
    int stops = 0;

    // Ends the current utterance, and does nothing when there is none.
    void finishSentence()
    {
        if (!speaking) return;
        // The member is emptied before completing. If completion resumes the speaker at once and
        // it starts the next sentence, that sentence's new completer must not be cleared here.
        auto s = *speaking;
        speaking.reset();
        s.complete();
    }
};

class FakeSystemSpeech final : public ReadAloudSystemSpeech {
public:
    explicit FakeSystemSpeech(std::shared_ptr<SystemSpeechLog> log) : m_log(std::move(log)) {}
    QCoro::Task<QList<SystemSpeechVoice>> voices() override
    {
        if (m_log->voicesFail) throw StateError(QStringLiteral("no voices"));
        QList<SystemSpeechVoice> copy = m_log->voices; // co_return moves from what it is given
        co_return copy;
    }
    QCoro::Task<> select(SystemSpeechVoice voice, double speed) override
    {
        // Refused before the speed is noted, so `selectedSpeeds` lists successful selections only.
        if (voice.id() == m_log->unavailableId) throw SystemSpeechUnavailable(QStringLiteral("该系统音色不可用"));
        m_log->selectedSpeeds << speed;
        co_return;
    }
    // Notes the text and then waits until finishSentence() or stop() is called. The callback is
    // not consulted.
    QCoro::Task<> speak(QString text, std::function<bool()>) override
    {
        m_log->spoken << text;
        m_log->speaking.emplace();
        // A copy, because finishSentence() empties the member while this coroutine is still
        // waiting on it.
        auto waiting = *m_log->speaking;
        co_await waiting;
    }
    // Counts each call, even with nothing being spoken. An utterance in progress ends normally,
    // without an exception.
    QCoro::Task<> stop() override
    {
        ++m_log->stops;
        m_log->finishSentence();
        co_return;
    }
    void reject(SystemSpeechVoice voice) override { m_log->rejected << voice.id(); }

private:
    std::shared_ptr<SystemSpeechLog> m_log;
};

struct SynthLog {
    QStringList texts;
    QList<double> speeds;
    // The synthesis of exactly this text fails; while it is empty none does.
    QString failText;
    int warmUps = 0;
    int closes = 0;
    int ms = 400;
};

class FakeSynthesizer final : public ReadAloudSynthesizer {
public:
    explicit FakeSynthesizer(std::shared_ptr<SynthLog> log) : m_log(std::move(log)) {}
    QCoro::Task<QByteArray> synthesize(QString, QString text, int, double speed) override
    {
        // Noted before the failure check, so a failed text is in the log too.
        m_log->texts << text;
        m_log->speeds << speed;
        if (!m_log->failText.isEmpty() && text == m_log->failText) throw StateError(QStringLiteral("本机模型运行失败"));
        co_return silentWav(m_log->ms);
    }
    QCoro::Task<> warmUp(QString) override
    {
        ++m_log->warmUps;
        co_return;
    }
    QCoro::Task<> close() override
    {
        ++m_log->closes;
        co_return;
    }

private:
    std::shared_ptr<SynthLog> m_log;
};

// Fails until the test sets `fail` to false and fills `result`. Failed calls are counted as well.
class FakeSpeechApi final : public SpeechApi {
public:
    QCoro::Task<SpeechCatalogEntity> catalog() override
    {
        ++calls;
        if (fail) throw StateError(QStringLiteral("语音服务暂不可用"));
        SpeechCatalogEntity copy = result;
        co_return copy;
    }
    SpeechCatalogEntity result;
    bool fail = true;
    int calls = 0;
};

// The message of a stored exception, or an empty string for a null one. StateError is caught first
// so that its own message is used and not what().
inline QString textOf(const std::exception_ptr &error)
{
    if (!error) return QString();
    try {
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// One character repeated to 64, the length of a SHA-256 in hex, so a single letter identifies a
// package.
inline QString shaOf(char c)
{
    return QString(64, QLatin1Char(c));
}

// Builds a package with one voice per speaker. Voice ids are id * 100 + speaker, so speaker 12 of
// package 3 is voice 312; they stay distinct across packages while speakers are below 100.
inline SpeechPackageEntity package(qint64 id, char sha, QString name, QList<qint64> speakers, bool compatible = true)
{
    SpeechPackageEntity p;
    p.id = id;
    p.sha256 = shaOf(sha);
    p.name = std::move(name);
    p.sizeBytes = 157286400;
    p.compatible = compatible;
    for (qint64 speaker : speakers) {
        SpeechVoiceEntity v;
        v.id = id * 100 + speaker;
        v.packageId = id;
        v.speakerId = speaker;
        v.name = p.name + QStringLiteral("·") + QString::number(speaker);
        p.voices << v;
    }
    return p;
}

class SpeechSessionFixture : public testing::Test {
protected:
    static constexpr qint64 kUser = 7;

    // The virtual clock comes first so that the rest is set up under it, and the services are
    // installed last, when every double they hand out exists.
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        testenv::await(HiveUtil::init());
        account = testenv::restoreAccount(kUser, QStringLiteral("token-7"));
        audio = FakeAudioPlayer::install();
        windows = std::make_unique<FakeWindowStateSource>();
        system = std::make_shared<SystemSpeechLog>();
        system->voices = {systemVoice(QStringLiteral("zh-1"), QStringLiteral("婷婷")),
                          systemVoice(QStringLiteral("zh-2"), QStringLiteral("美嘉"), QStringLiteral("zh-TW"))};
        synth = std::make_shared<SynthLog>();
        api = std::make_shared<FakeSpeechApi>();
        tempDir = testenv::testRoot() + QStringLiteral("/tmp");
        QDir().mkpath(tempDir);
        download = std::make_shared<SpeechDownload>(api, kUser, [] { return true; });
        download->root = testenv::testRoot() + QStringLiteral("/speech-v1/user-7");

        // Starts from the defaults, so a service not replaced below keeps its usual
        // implementation.
        SpeechSessionServices s = SpeechSessionServices::defaults();
        // The factories capture copies of the shared pointers and not the fixture. Each call makes
        // a new double over the same log.
        auto sys = system;
        s.systemSpeech = [sys] { return std::make_shared<FakeSystemSpeech>(sys); };
        auto syn = synth;
        s.synthesizer = [syn] { return std::make_unique<FakeSynthesizer>(syn); };
        auto fakeApi = api;
        s.api = [fakeApi] { return fakeApi; };
        auto dl = download;
        auto acquires = acquireCount;
        // Ignores its arguments and hands out the one prepared download, counting how often it was
        // asked for.
        s.acquireDownload = [dl, acquires](std::shared_ptr<SpeechApi>, qint64, qint64) -> QCoro::Task<std::shared_ptr<SpeechDownload>> {
            ++*acquires;
            std::shared_ptr<SpeechDownload> copy = dl;
            co_return copy;
        };
        auto fetched = fetchedUrls;
        s.fetchPreview = [fetched](QString url, std::function<bool()>) -> QCoro::Task<QByteArray> {
            // 800 ms by default against the 400 of a synthesised sentence, so the two can be told
            // apart by length.
            fetched->append(url);
            co_return silentWav(800);
        };
        // Hands the bytes back unchanged, so the doubles' waves keep their exact content.
        s.normalize = [](QByteArray bytes) -> QCoro::Task<QByteArray> { co_return bytes; };
        const QString dir = tempDir;
        s.temporaryDirectory = [dir] { return dir; };
        services = s;
        SpeechSession::setServicesForTesting(services);
    }

    void TearDown() override
    {
        // The session holds a plain pointer to its controller and uses the services, so it is
        // closed and the pending work pumped before any of them goes.
        if (auto current = SpeechSession::current()) testenv::await(current->close());
        pump();
        SpeechSession::setServicesForTesting(std::nullopt);
        AudioPlayer::setFactory({});
        windows.reset();
        controllers.clear();
        account.reset();
    }

    void pump() { testenv::pumpFrames(*vt); }
    void advance(qint64 ms)
    {
        vt->advance(ms);
        pump();
    }

    // Opens a session and lets its first work settle. Without a callback the session counts as
    // valid throughout.
    std::shared_ptr<SpeechSession> open(RichTextEditingController &controller, std::function<bool()> valid = {})
    {
        if (!valid) valid = [] { return true; };
        auto session = testenv::await(SpeechSession::open(&controller, valid));
        pump();
        return session;
    }
    // For tasks expected to succeed: an exception goes on to the test, and the pump is then
    // skipped.
    template<typename T>
    void run(QCoro::Task<T> &&task)
    {
        testenv::await(std::move(task));
        pump();
    }
    // Returns the error text, or an empty string on success. It does not pump, so a test that
    // needs the follow-up work must do so itself.
    template<typename T>
    QString failureOf(QCoro::Task<T> &&task)
    {
        try {
            testenv::await(std::move(task));
        } catch (const StateError &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }
    // Lives until the sessions are closed, as a pane outlives its session.
    RichTextEditingController &makeController(const QString &text)
    {
        // Held by pointer, so references given out earlier stay valid when the vector grows.
        controllers.push_back(std::make_unique<RichTextEditingController>(text));
        return *controllers.back();
    }
    // Marks a package as installed without a download or files. The hash is the key, so a second
    // package made with the same letter replaces the first.
    void install(const SpeechPackageEntity &p) { download->installed.insert(p.sha256, p); }
    void store(const QString &key, const QString &value) { testenv::await(HiveUtil().setString(key, value)); }
    void storeDouble(const QString &key, double value) { testenv::await(HiveUtil().setDouble(key, value)); }
    // Lists the files and directories with the session's temporary prefix; an empty list means
    // nothing is left over.
    QStringList speechTempEntries() const
    {
        return QDir(tempDir).entryList({QStringLiteral("vrek-speech-*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<Account> account;
    std::shared_ptr<FakeAudioLog> audio;
    std::unique_ptr<FakeWindowStateSource> windows;
    std::shared_ptr<SystemSpeechLog> system;
    std::shared_ptr<SynthLog> synth;
    std::shared_ptr<FakeSpeechApi> api;
    std::shared_ptr<SpeechDownload> download;
    // Created with the fixture, since SetUp() copies the pointer into a service; a later
    // replacement would part the test from the count.
    std::shared_ptr<int> acquireCount = std::make_shared<int>(0);
    std::shared_ptr<QStringList> fetchedUrls = std::make_shared<QStringList>();
    QString tempDir;
    SpeechSessionServices services;
    std::vector<std::unique_ptr<RichTextEditingController>> controllers;
};

} // namespace speechpanel
