// Voice previews: how they interrupt and give back reading, how they end, where their
// audio comes from, and the fetch of a preview recording from the loopback service.

#include "speech_fixture.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_speech.h"
#include "pages/book/speech/speech_preview.h"

#include <QUrl>

namespace {

using namespace speechpanel;

// Four sentences of four UTF-16 units each, so sentence k covers 4k to 4k + 4 and an index tells
// exactly where reading stands.
const QString kPreviewText = QStringLiteral("第一句。第二句！第三句？第四句。");

class SpeechPreviewTest : public SpeechSessionFixture {};

TEST_F(SpeechPreviewTest, APreviewDuringReadingLeavesTheSessionPausedAtItsSentence)
{
    // A voice has to be selected before start(), which refuses without one. The preview then uses
    // the other voice, so the reported preview id cannot be confused with the reading voice.
    RichTextEditingController &controller = makeController(kPreviewText);
    auto s = open(controller);
    run(s->selectSystem(system->voices.at(0)));
    run(s->start(true));
    // Moves reading on to sentence 1. Were it left at 0, a session that kept its place could not
    // be told from one that had gone back to the start.
    system->finishSentence();
    pump();
    ASSERT_EQ(s->index, 1);

    // Held as a running task rather than run to its end, because the checks below look at the
    // session while the preview is still speaking.
    testenv::Running<void> preview(s->previewSystem(system->voices.at(1)));
    pump();
    EXPECT_TRUE(s->previewing);
    EXPECT_EQ(s->previewVoiceId, QStringLiteral("system:zh-2"));
    EXPECT_EQ(system->spoken.last(), SpeechSession::kPreviewSentence);
    // The sentence finished here is the preview's own, so the index must stay at 1 instead of
    // advancing to 2.
    system->finishSentence();
    ASSERT_TRUE(preview.waitDone());
    pump();
    EXPECT_FALSE(s->previewing);
    EXPECT_FALSE(s->active);
    EXPECT_TRUE(s->paused);
    EXPECT_EQ(s->index, 1);
    EXPECT_TRUE(s->previewVoiceId.isEmpty());
}

TEST_F(SpeechPreviewTest, ASecondPreviewGivesBackWhatWasRememberedBeforeTheFirst)
{
    struct Case {
        const char *name;
        bool reading;
        bool expectPaused;
    };
    // With reading before, the second preview must end paused, although the first had already
    // interrupted the reading by the time the second began. With nothing read before, there is
    // nothing to give back and the session stays idle.
    const QList<Case> cases = {{"reading before", true, true}, {"idle before", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RichTextEditingController &controller = makeController(kPreviewText);
        auto s = open(controller);
        run(s->selectSystem(system->voices.at(0)));
        if (c.reading) run(s->start(true));
        testenv::Running<void> first(s->previewSystem(system->voices.at(0)));
        pump();
        testenv::Running<void> second(s->previewSystem(system->voices.at(1)));
        pump();
        // No sentence has been finished yet, so only the start of the second preview can have
        // ended the first.
        ASSERT_TRUE(first.waitDone()) << "the first ends without finishing";
        EXPECT_TRUE(s->previewing);
        EXPECT_EQ(s->previewVoiceId, QStringLiteral("system:zh-2"));
        system->finishSentence();
        ASSERT_TRUE(second.waitDone());
        pump();
        EXPECT_EQ(s->paused, c.expectPaused);
        EXPECT_FALSE(s->previewing);
        // Closing here lets each case open a fresh session for its own controller.
        run(s->close());
    }
}

TEST_F(SpeechPreviewTest, StoppingAPreviewEndsItAtOnce)
{
    RichTextEditingController &controller = makeController(kPreviewText);
    auto s = open(controller);
    testenv::Running<void> preview(s->previewSystem(system->voices.at(0)));
    pump();
    ASSERT_TRUE(s->previewing);
    // The double is never told to finish the sentence, so the waiting preview can complete only
    // through stopPreview().
    run(s->stopPreview());
    EXPECT_FALSE(s->previewing);
    EXPECT_FALSE(s->active);
    EXPECT_TRUE(preview.waitDone());
}

TEST_F(SpeechPreviewTest, AnUnavailableSystemVoiceIsDiscarded)
{
    // The voice is stored before open(), which is when the session restores it. It is still listed
    // then, so it is accepted, and only the attempt to speak with it shows that it is unavailable.
    store(SpeechSession::voiceKey(kUser), QStringLiteral("system:zh-2"));
    system->unavailableId = QStringLiteral("zh-2");
    RichTextEditingController &controller = makeController(kPreviewText);
    auto s = open(controller);
    ASSERT_EQ(s->voiceId, QStringLiteral("system:zh-2"));
    EXPECT_EQ(failureOf(s->previewSystem(system->voices.at(1))), QStringLiteral("该系统音色不可用"));
    pump();
    EXPECT_EQ(system->rejected, QStringList{QStringLiteral("zh-2")});
    EXPECT_EQ(s->systemVoices.size(), 1);
    EXPECT_TRUE(s->voiceId.isEmpty());
    // The stored choice has to go as well as the one in memory, or the next session would begin
    // from the discarded voice.
    EXPECT_EQ(HiveUtil().getString(SpeechSession::voiceKey(kUser)), QString());
    EXPECT_FALSE(s->previewing);
}

TEST_F(SpeechPreviewTest, LocalPreviewsTakeTheFirstSourceThatApplies)
{
    SpeechPackageEntity installed = package(1, 'a', QStringLiteral("清风"), {3, 4});
    // Only the second voice gets an address, so one installed package covers both synthesis and
    // fetching. The remote package is never installed and its voice has no address, which leaves
    // it without a source.
    installed.voices[1].previewUrl = QStringLiteral("https://cdn.example.com/p4.wav");
    const SpeechPackageEntity remote = package(2, 'b', QStringLiteral("晚霞"), {5});
    install(installed);
    RichTextEditingController &controller = makeController(kPreviewText);
    auto s = open(controller);
    // Differs from the default speed of 1.0, so a synthesis that ignored the session's speed would
    // show.
    run(s->setSpeed(1.5));

    struct Case {
        const char *name;
        SpeechPackageEntity p;
        SpeechVoiceEntity v;
        QString failure;
        int syntheses;
        int fetches;
    };
    const QList<Case> cases = {
        {"installed without address: synthesised", installed, installed.voices[0], {}, 1, 0},
        {"with an address: fetched", installed, installed.voices[1], {}, 0, 1},
        {"no source", remote, remote.voices[0], QStringLiteral("请下载此音色包后试听"), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Texts and fetched addresses are counted afresh for each case, while the plays go on
        // accumulating and are therefore compared with the count taken before.
        synth->texts.clear();
        fetchedUrls->clear();
        const int playsBefore = int(audio->plays.size());
        testenv::Running<void> preview(s->previewLocal(c.p, c.v));
        // Playback ends only as virtual time moves. The loop stops as soon as the preview is done,
        // and ten turns bound it if it never is.
        for (int turn = 0; turn < 10 && !preview.done(); ++turn) advance(500);
        ASSERT_TRUE(preview.waitDone());
        EXPECT_EQ(textOf(preview.error()), c.failure);
        EXPECT_EQ(synth->texts.size(), c.syntheses);
        if (c.syntheses) {
            EXPECT_EQ(synth->texts.first(), SpeechSession::kPreviewSentence);
            EXPECT_EQ(synth->speeds.last(), 1.5) << "at the session's speed";
        }
        EXPECT_EQ(fetchedUrls->size(), c.fetches);
        // A successful preview plays exactly one clip, whether synthesised or fetched; a refused
        // one plays nothing.
        EXPECT_EQ(audio->plays.size(), playsBefore + (c.failure.isEmpty() ? 1 : 0));
        if (c.failure.isEmpty())
            EXPECT_TRUE(audio->plays.last().path.section('/', -1).startsWith(QStringLiteral("vrek-speech-7-")));
        EXPECT_TRUE(speechTempEntries().isEmpty()) << "the preview file is gone";
        EXPECT_FALSE(s->previewing);
    }
    // The query must agree with the outcomes above: false for the voice that had no source, true
    // for the one that could be synthesised.
    EXPECT_FALSE(s->canPreviewLocal(remote, remote.voices[0]));
    EXPECT_TRUE(s->canPreviewLocal(installed, installed.voices[0]));
}

// ---- fetching a preview recording ---------------------------------------------------------

class SpeechPreviewFetchTest : public testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        service = std::make_unique<fake::Service>();
        speech = std::make_unique<fake::SpeechService>(*service);
    }
    // Returns the message of a StateError, or an empty string on success. On failure the output
    // array is left as it was, and an exception of another type passes through to the test.
    QString fetch(const QString &url, QByteArray *out = nullptr)
    {
        try {
            QByteArray bytes = testenv::await(SpeechPreview::fetch(url, [] { return true; }));
            if (out) *out = bytes;
        } catch (const StateError &e) {
            return e.message();
        }
        return QString();
    }
    std::shared_ptr<testenv::VirtualTime> vt;
    // Members are destroyed in reverse order, so the speech service goes before the service it was
    // built on.
    std::unique_ptr<fake::Service> service;
    std::unique_ptr<fake::SpeechService> speech;
};

TEST_F(SpeechPreviewFetchTest, SizeAndFormatLimits)
{
    // Zeros are appended to a short real recording, so its header stays at the front and only the
    // size reaches the limit: 2 * 1024 * 1024 = 2097152 bytes.
    QByteArray exact = silentWav(10);
    exact.append(QByteArray(SpeechPreview::kMaxBytes - exact.size(), '\0'));
    ASSERT_EQ(exact.size(), 2097152);
    struct Case {
        const char *name;
        QByteArray body;
        QString failure;
    };
    // The limit itself is accepted and one byte more is not. 43 bytes is one short of the usual
    // 44-byte WAV header, while the 100 bytes of x are long enough but lack the RIFF mark.
    const QList<Case> cases = {
        {"exactly 2 MiB", exact, {}},
        {"one byte more", exact + QByteArray(1, '\0'), QStringLiteral("试听文件过大，请管理员使用2MB以内的短WAV")},
        {"43 bytes", silentWav(10).left(43), QStringLiteral("试听文件必须是WAV音频")},
        {"not RIFF", QByteArray(100, 'x'), QStringLiteral("试听文件必须是WAV音频")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each case, /previews/p1.wav to /previews/p4.wav, keeps one body
        // from being served for another.
        const QString path = QStringLiteral("/previews/p") + QString::number(++n) + QStringLiteral(".wav");
        speech->serveFile(path, c.body);
        QByteArray got;
        EXPECT_EQ(fetch(service->baseUrl() + path, &got), c.failure);
        if (c.failure.isEmpty()) EXPECT_EQ(got.size(), c.body.size());
    }
    // Nothing is served at this path, and the failure is reported as a loading error, distinct
    // from the size and format messages.
    EXPECT_EQ(fetch(service->baseUrl() + QStringLiteral("/previews/missing.wav")), QStringLiteral("试听加载失败，请稍后重试"));
}

TEST_F(SpeechPreviewFetchTest, BadAddressesSendNothing)
{
    // The authority carries the port too, so the first three addresses point at the running
    // service and a request sent by mistake would be counted there.
    const QString host = QUrl(service->baseUrl()).authority();
    // Covers credentials with and without a password, a scheme other than HTTP, an empty host, a
    // bare path and plain words. All give the same message.
    const QStringList urls = {
        QStringLiteral("http://user:pw@") + host + QStringLiteral("/p.wav"),
        QStringLiteral("http://user@") + host + QStringLiteral("/p.wav"),
        QStringLiteral("ftp://") + host + QStringLiteral("/p.wav"),
        QStringLiteral("http:///p.wav"),
        QStringLiteral("/p.wav"),
        QStringLiteral("not a url"),
    };
    const int before = int(service->requests().size());
    for (const QString &url : urls) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(fetch(url), QStringLiteral("试听地址无效"));
    }
    EXPECT_EQ(service->requests().size(), before);
}

} // namespace
