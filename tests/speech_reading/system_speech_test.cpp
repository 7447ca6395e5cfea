// System voices: the host's voice list, and speaking through a scripted plugin in virtual
// time.

#include "data/speech/system_speech.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/host_channel.h"
#include "running_task.h"
#include "speech_clips.h"
#include "test_env.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

namespace {

using speechtest::messageOf;

// Checks how host voice records turn into a filtered, merged and ranked list, and how a spoken
// text runs from request to end. The first tests hand replies built here straight to
// SystemSpeechVoice::available. Most of the others use a fixture that joins SystemSpeech to a
// scripted plugin: the test starts a speak, stop or select as a running task, fires plugin
// callbacks by hand, moves a virtual clock, and then looks at whether and how the task ended. The
// last two tests reach the host through a channel registry, which is set before voices() is
// called.
QVariantMap hostVoice(const QString &identifier, const QString &name, const QString &locale)
{
    QVariantMap entry;
    // A null identifier leaves the key out altogether, while an empty but non-null string would
    // still be inserted. The case "a voice without identifier" relies on this.
    if (!identifier.isNull()) entry.insert(QStringLiteral("identifier"), identifier);
    entry.insert(QStringLiteral("name"), name);
    entry.insert(QStringLiteral("locale"), locale);
    entry.insert(QStringLiteral("quality"), QStringLiteral("default"));
    return entry;
}

// Keeps the order of the list, so comparing the result checks the ranking as well as which voices
// were kept.
QStringList idsOf(const QList<SystemSpeechVoice> &voices)
{
    QStringList out;
    for (const auto &voice : voices) out.append(voice.id());
    return out;
}

// A reply that is not a list gives no voices and no error, even when it is a map that would be a
// valid entry inside a list.
TEST(SystemSpeechVoice, AvailableVoicesAreFilteredMergedAndRanked)
{
    struct Case {
        const char *name;
        QVariant reply;
        QSet<QString> rejected;
        QStringList ids;
    };
    // Three of the seven entries must vanish: "en" because its language is not Chinese, "nameless"
    // because its name is empty, and the plain string because it is not a map. The other four are
    // listed out of rank order, so the sort has work to do.
    const QVariantList mixed = {
        hostVoice(QStringLiteral("tw"), QStringLiteral("Mei-Jia"), QStringLiteral("zh-TW")),
        hostVoice(QStringLiteral("plain"), QStringLiteral("Plain"), QStringLiteral("zh")),
        hostVoice(QStringLiteral("cn"), QStringLiteral("Tingting"), QStringLiteral("zh_CN")),
        hostVoice(QStringLiteral("en"), QStringLiteral("Alex"), QStringLiteral("en-US")),
        hostVoice(QStringLiteral("nameless"), QString(), QStringLiteral("zh-CN")),
        hostVoice(QStringLiteral("hk"), QStringLiteral("Sinji"), QStringLiteral("zh-HK")),
        QStringLiteral("not a map"),
    };
    // In the ranked case "cn" has rank 0 and "plain" rank 1, while "hk" and "tw" share rank 2 and
    // are ordered by locale, zh-HK before zh-TW. Rejected voices are matched by id. A voice
    // without an identifier gets an id joined from its name and locale, here "yue|yue".
    const QList<Case> cases = {
        {"not a list", QVariant(QStringLiteral("voices")), {}, {}},
        {"a map", QVariant(hostVoice(QStringLiteral("cn"), QStringLiteral("Tingting"), QStringLiteral("zh-CN"))), {}, {}},
        {"ranked, then by locale and name", mixed, {},
         {QStringLiteral("cn"), QStringLiteral("plain"), QStringLiteral("hk"), QStringLiteral("tw")}},
        {"a rejected voice stays away", mixed, {QStringLiteral("plain")},
         {QStringLiteral("cn"), QStringLiteral("hk"), QStringLiteral("tw")}},
        {"a voice without identifier",
         QVariantList{hostVoice(QString(), QStringLiteral("yue"), QStringLiteral("yue"))}, {}, {QStringLiteral("yue|yue")}},
        {"cmn-CN and zh-Hans rank first",
         QVariantList{hostVoice(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("zh")),
                      hostVoice(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("cmn-CN")),
                      hostVoice(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("zh-Hans"))},
         {}, {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}},
    };
    for (const auto &c : cases) {
        // Adds the case name to each failure message, since all rows share the same assertion
        // line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(SystemSpeechVoice::available(c.reply, c.rejected)), c.ids);
    }
}

// The shown name, the language label and the rank all follow from name and locale alone.
TEST(SystemSpeechVoice, NamesLabelsAndRanks)
{
    struct Case {
        QString name;
        QString locale;
        QString shown;
        QString label;
        // A lower rank is listed earlier: 0 for mainland Chinese, 1 for Chinese without a region,
        // 2 for Cantonese and for the Hong Kong and traditional locales.
        int rank;
    };
    // A name that merely repeats its locale tells the user nothing, so a generic name takes its
    // place. The row "ZH" with "zh" shows that case is ignored in this comparison, while a real
    // name such as "Sinji" is kept.
    const QList<Case> cases = {
        {QStringLiteral("Tingting"), QStringLiteral("zh_CN"), QStringLiteral("Tingting"), QStringLiteral("中文"), 0},
        {QStringLiteral("cmn"), QStringLiteral("cmn"), QStringLiteral("系统中文音色"), QStringLiteral("中文"), 1},
        {QStringLiteral("ZH"), QStringLiteral("zh"), QStringLiteral("系统中文音色"), QStringLiteral("中文"), 1},
        {QStringLiteral("yue"), QStringLiteral("yue"), QStringLiteral("系统粤语音色"), QStringLiteral("中文 · 香港"), 2},
        {QStringLiteral("Sinji"), QStringLiteral("zh-HK"), QStringLiteral("Sinji"), QStringLiteral("中文 · 香港"), 2},
        {QStringLiteral("Mei-Jia"), QStringLiteral("zh-TW"), QStringLiteral("Mei-Jia"), QStringLiteral("中文 · 繁体"), 2},
        {QStringLiteral("Han"), QStringLiteral("zh-Hant-MO"), QStringLiteral("Han"), QStringLiteral("中文 · 繁体"), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.toStdString());
        const auto voices = SystemSpeechVoice::available(QVariantList{hostVoice(QStringLiteral("x"), c.name, c.locale)}, {});
        // Must be an ASSERT: the lines below index the first voice, which would be out of range if
        // the row had been filtered out.
        ASSERT_EQ(voices.size(), 1);
        EXPECT_EQ(voices[0].name(), c.shown);
        EXPECT_EQ(voices[0].languageLabel(), c.label);
        EXPECT_EQ(SystemSpeechVoice::rank(voices[0]), c.rank);
    }
}

TEST(SystemSpeechVoice, SuperCompactAndCompactBecomeOneVoice)
{
    // The two identifiers differ only in "super-compact" against "compact". This record has locale
    // zh, rank 1, and the second has zh-CN, rank 0, so the later record is the better one and
    // order of arrival cannot explain the result.
    QVariantMap extra = hostVoice(QStringLiteral("com.voice.super-compact.zh-CN.Tingting"), QStringLiteral("Tingting"),
                                  QStringLiteral("zh"));
    extra.insert(QStringLiteral("gender"), QStringLiteral("female"));
    // A null value under a key, as opposed to a missing key; it must not turn into an empty text
    // field.
    extra.insert(QStringLiteral("empty"), QVariant());
    const QVariantList reply = {
        extra,
        hostVoice(QStringLiteral("com.voice.compact.zh-CN.Tingting"), QStringLiteral("Tingting"), QStringLiteral("zh-CN")),
    };
    const auto voices = SystemSpeechVoice::available(reply, {});
    ASSERT_EQ(voices.size(), 1);
    const auto &voice = voices[0];
    // The better ranked newcomer's fields win.
    EXPECT_EQ(voice.locale(), QStringLiteral("zh-CN"));
    // The winner's fields replace the others and are not mixed with them: gender came only with
    // the super-compact record, so it is gone after the merge.
    EXPECT_FALSE(voice.fields().contains(QStringLiteral("gender")));
    // Both identifiers survive as aliases although only one record's fields do, so an id taken
    // from either record still finds the merged voice.
    EXPECT_EQ(voice.aliases(), (QSet<QString>{QStringLiteral("com.voice.super-compact.zh-CN.Tingting"),
                                               QStringLiteral("com.voice.compact.zh-CN.Tingting")}));
    EXPECT_TRUE(voice.matchesId(QStringLiteral("com.voice.super-compact.zh-CN.Tingting")));
    EXPECT_TRUE(voice.matchesId(QStringLiteral("com.voice.compact.zh-CN.Tingting")));
    EXPECT_FALSE(voice.matchesId(QStringLiteral("com.voice.compact.zh-CN.Other")));

    // Null values are left out; other fields pass through as text.
    const auto single = SystemSpeechVoice::available(QVariantList{extra}, {});
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0].fields().value(QStringLiteral("gender")), QStringLiteral("female"));
    EXPECT_FALSE(single[0].fields().contains(QStringLiteral("empty")));
    // The canonical id is the compact form even when only the super-compact record was reported.
    // It comes from the identifier itself, not from a merge.
    EXPECT_EQ(single[0].canonicalId(), QStringLiteral("com.voice.compact.zh-CN.Tingting"));
}

// A plugin whose answers and callbacks the test scripts.
class ScriptedTtsPlugin final : public SystemTtsPlugin {
public:
    // Answers are loosely typed: the number 1 and the boolean true both count as success, while 0
    // and false count as a refusal.
    QVariant voiceAnswer = 1;
    bool voiceThrows = false;
    QVariant speakAnswer = true;
    // When set, speak() logs its request and then never answers, which is different from answering
    // with a refusal.
    bool holdSpeakAnswer = false;
    bool cancelAfterStop = false; // the cancelled callback of a stopped text, a turn later
    QStringList requests;
    QList<double> rates;

    QCoro::Task<QVariant> setVoice(QVariantMap voice) override
    {
        // Logged before the possible throw, so a failed attempt shows up in the requests too.
        requests.append(QStringLiteral("voice ") + voice.value(QStringLiteral("identifier")).toString());
        if (voiceThrows) throw core::PlatformException(QStringLiteral("voice_failed"), QStringLiteral("不行"));
        QVariant answer = voiceAnswer; // a copy: co_return would move from the member
        co_return answer;
    }
    QCoro::Task<> setVolume(double volume) override
    {
        requests.append(QStringLiteral("volume %1").arg(volume));
        co_return;
    }
    QCoro::Task<> setSpeechRate(double rate) override
    {
        // Rates go into their own list, so tests that compare the whole of requests need not
        // mention them.
        rates.append(rate);
        co_return;
    }
    QCoro::Task<QVariant> speak(QString text) override
    {
        requests.append(QStringLiteral("speak ") + text);
        if (holdSpeakAnswer) {
            // Nobody else holds this completer and nothing completes it, so the await below never
            // resumes and the caller has to rely on its own time limit.
            core::Completer<QVariant> never;
            QVariant answer = co_await never;
            co_return answer;
        }
        QVariant answer = speakAnswer;
        co_return answer;
    }
    QCoro::Task<> stop() override
    {
        requests.append(QStringLiteral("stop"));
        // Posting puts the callback in a later scheduler turn, after stop() has returned. The
        // lambda holds a bare this, so the plugin must still exist when that turn runs.
        if (cancelAfterStop) core::Scheduler::instance().post([this] { notifyCancelled(); });
        co_return;
    }

    // These forwarders let a test body fire each callback at an exact moment, in whatever order it
    // wants, including orders that do not fit a normal run.
    void started() { notifyStarted(); }
    void completed() { notifyCompleted(); }
    void cancelled() { notifyCancelled(); }
    void paused() { notifyPaused(); }
    void failed() { notifyError(QStringLiteral("boom")); }
};

// Each test gets a fresh clock, plugin and speech object. The plugin is shared, so the test can go
// on scripting it after handing it to SystemSpeech.
class SystemSpeechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        plugin = std::make_shared<ScriptedTtsPlugin>();
        speech = std::make_unique<SystemSpeech>(plugin);
    }
    // Tests that set a registry keep it as a local variable, so the global pointer is cleared here
    // to keep it from reaching the next test. It runs even when an ASSERT has ended the body
    // early.
    void TearDown() override { core::setHostRegistry(nullptr); }

    std::shared_ptr<testenv::VirtualTime> vt;
    std::shared_ptr<ScriptedTtsPlugin> plugin;
    // Declared last and therefore destroyed first, while the plugin and the virtual clock still
    // exist.
    std::unique_ptr<SystemSpeech> speech;
};

// Each row drives one speak into failure and checks the message, the error type and that the
// object is idle again afterwards.
TEST_F(SystemSpeechTest, SpeakFailures)
{
    struct Case {
        const char *name;
        std::function<void(ScriptedTtsPlugin &)> script;   // before speaking
        // Runs once the speak is under way. Both functions may be empty, which is why the loop
        // tests them before calling.
        std::function<void(ScriptedTtsPlugin &, testenv::VirtualTime &)> during;
        QString message;
        // True expects SystemSpeechInterrupted, false expects SystemSpeechUnavailable.
        bool interrupted;
    };
    // Two rows advance by the same 5000 ms but expect different messages. In the first the plugin
    // accepts the text and never reports a start; in "no speak answer" the call itself gets no
    // reply.
    const QList<Case> cases = {
        {"no start within 5 s", {}, [](ScriptedTtsPlugin &, testenv::VirtualTime &t) { t.advance(5000); },
         QStringLiteral("此系统音色未能开始朗读，请选择其他音色"), false},
        {"a refused speak", [](ScriptedTtsPlugin &p) { p.speakAnswer = 0; }, {},
         QStringLiteral("系统音色启动失败，请选择其他音色"), false},
        {"no speak answer", [](ScriptedTtsPlugin &p) { p.holdSpeakAnswer = true; },
         [](ScriptedTtsPlugin &, testenv::VirtualTime &t) { t.advance(5000); },
         QStringLiteral("系统音色响应超时，请选择其他音色"), false},
        {"no end within 180 s", {},
         [](ScriptedTtsPlugin &p, testenv::VirtualTime &t) {
             // The start must be reported first, otherwise the 5 s limit would end the speak long
             // before the 180 s limit is reached.
             p.started();
             t.advance(180'000);
         },
         QStringLiteral("系统音色响应超时，请选择其他音色"), false},
        {"an error callback", {},
         [](ScriptedTtsPlugin &p, testenv::VirtualTime &) {
             p.started();
             p.failed();
         },
         QStringLiteral("此系统音色暂时无法朗读，请选择其他音色"), false},
        {"a cancel nobody asked for", {},
         [](ScriptedTtsPlugin &p, testenv::VirtualTime &) {
             // No stop() was called on the speech object, so this cancel counts as an interruption
             // from outside and not as a normal end.
             p.started();
             p.cancelled();
         },
         SystemSpeechInterrupted::message(), true},
        {"a pause nobody asked for", {},
         [](ScriptedTtsPlugin &p, testenv::VirtualTime &) {
             p.started();
             p.paused();
         },
         SystemSpeechInterrupted::message(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Called again for every row, because the scripted settings and the state of the previous
        // row would otherwise carry over.
        SetUp();
        if (c.script) c.script(*plugin);
        // The second argument is the caller's check of whether the text is still wanted. It says
        // yes here, so only the plugin and the clock decide the outcome.
        testenv::Running<void> speaking(speech->speak(QStringLiteral("你好。"), [] { return true; }));
        vt->runPending();
        if (c.during) c.during(*plugin, *vt);
        vt->runPending();
        ASSERT_TRUE(speaking.done());
        ASSERT_TRUE(speaking.failed());
        EXPECT_EQ(messageOf(speaking.error()), c.message);
        bool interrupted = false;
        // An exception_ptr does not reveal its type, so the error is thrown again and sorted by
        // the catch clauses. The unavailable type leaves the flag false; anything else is reported
        // as a failure.
        try {
            std::rethrow_exception(speaking.error());
        } catch (const SystemSpeechInterrupted &) {
            interrupted = true;
        } catch (const SystemSpeechUnavailable &) {
        } catch (...) {
            ADD_FAILURE() << "another error type";
        }
        EXPECT_EQ(interrupted, c.interrupted);
        EXPECT_FALSE(speech->isSpeaking());
    }
}

TEST_F(SystemSpeechTest, ACompletedTextEndsTheSpeak)
{
    testenv::Running<void> speaking(speech->speak(QStringLiteral("你好。"), [] { return true; }));
    plugin->started();
    // 60 s is past the 5 s start limit but within the 180 s end limit, so a started text must
    // still be running.
    vt->advance(60'000);
    EXPECT_FALSE(speaking.done());
    plugin->completed();
    // No scheduler turn is run in between: the completed callback ends the speak directly.
    ASSERT_TRUE(speaking.done());
    EXPECT_FALSE(speaking.failed());
    // A completion that comes before the start is not the end of the text.
    testenv::Running<void> early(speech->speak(QStringLiteral("再见。"), [] { return true; }));
    plugin->completed();
    EXPECT_FALSE(early.done()) << (early.failed() ? messageOf(early.error()).toStdString() : "");
    plugin->started();
    plugin->completed();
    EXPECT_TRUE(early.done());
}

TEST_F(SystemSpeechTest, AStopEndsTheSpeakAndConsumesTheLateCallback)
{
    // Makes the plugin confirm the stop with a cancelled callback one turn later, so the old
    // text's callback is still on its way when the speak has already ended.
    plugin->cancelAfterStop = true;
    testenv::Running<void> speaking(speech->speak(QStringLiteral("第一句。"), [] { return true; }));
    plugin->started();
    testenv::Running<void> stopping(speech->stop());
    // The speak ends as soon as the stop is requested, and normally, without an error. Only the
    // stop itself goes on waiting.
    ASSERT_TRUE(speaking.done());
    EXPECT_FALSE(speaking.failed());
    EXPECT_FALSE(stopping.done()); // waits for the plugin's acknowledgement
    vt->runPending();               // the cancelled callback arrives
    ASSERT_TRUE(stopping.done());

    // The next text is not touched by the stopped one's callback.
    testenv::Running<void> next(speech->speak(QStringLiteral("第二句。"), [] { return true; }));
    plugin->started();
    vt->advance(1000);
    // Had the old cancel been charged to this text, it would have ended as interrupted, like "a
    // cancel nobody asked for" above.
    EXPECT_FALSE(next.done()) << (next.failed() ? messageOf(next.error()).toStdString() : "");
    plugin->completed();
    ASSERT_TRUE(next.done());
    EXPECT_FALSE(next.failed());
    EXPECT_EQ(plugin->requests, (QStringList{QStringLiteral("speak 第一句。"), QStringLiteral("stop"),
                                             QStringLiteral("speak 第二句。")}));
}

// Here the plugin accepts the stop but never sends a cancelled callback, so only the time limit
// can end the wait.
TEST_F(SystemSpeechTest, AStopWithoutAcknowledgementEndsAfterItsWait)
{
    testenv::Running<void> speaking(speech->speak(QStringLiteral("第一句。"), [] { return true; }));
    plugin->started();
    testenv::Running<void> stopping(speech->stop());
    EXPECT_TRUE(speaking.done());
    // Together with the single millisecond further down this pins the wait at 400 ms: at 399 the
    // stop is still open, at 400 it is done.
    vt->advance(399);
    EXPECT_FALSE(stopping.done());
    // A speak waits for the stop in progress; then the check of the caller decides.
    bool valid = false;
    testenv::Running<void> refused(speech->speak(QStringLiteral("第二句。"), [&] { return valid; }));
    vt->advance(1);
    ASSERT_TRUE(stopping.done());
    ASSERT_TRUE(refused.done());
    EXPECT_FALSE(refused.failed());
    // The refused text ended without an error and without reaching the plugin: the only speak
    // request is the first sentence.
    EXPECT_EQ(plugin->requests.filter(QStringLiteral("speak")).size(), 1);
}

TEST_F(SystemSpeechTest, SelectSetsVoiceVolumeAndRate)
{
    const auto voice = SystemSpeechVoice::available(
        QVariantList{hostVoice(QStringLiteral("sit/cmn"), QStringLiteral("cmn"), QStringLiteral("cmn"))}, {})[0];
    struct Case {
        double speed;
        double rate;
    };
    // The expected rate is half the speed, held between 0.1 and 1.0. Speed 0.1 would give 0.05 and
    // is raised to 0.1; speed 3.0 would give 1.5 and is cut to 1.0.
    for (const Case c : {Case{2.0, 1.0}, Case{1.0, 0.5}, Case{0.5, 0.25}, Case{0.1, 0.1}, Case{3.0, 1.0}}) {
        // The whole list is compared below, so rates from the previous round must go first.
        plugin->rates.clear();
        testenv::Running<void> selecting(speech->select(voice, c.speed));
        ASSERT_TRUE(selecting.done());
        ASSERT_FALSE(selecting.failed()) << messageOf(selecting.error()).toStdString();
        EXPECT_EQ(plugin->rates, QList<double>{c.rate}) << c.speed;
    }
    EXPECT_TRUE(plugin->requests.contains(QStringLiteral("voice sit/cmn")));
    EXPECT_TRUE(plugin->requests.contains(QStringLiteral("volume 1")));

    // Round 0 answers false, round 1 answers 0 and round 2 throws. All three end in the same
    // message, and the plugin's own error text does not show through.
    for (int refusal = 0; refusal < 3; ++refusal) {
        SCOPED_TRACE(refusal);
        plugin->voiceAnswer = refusal == 0 ? QVariant(false) : QVariant(0);
        plugin->voiceThrows = refusal == 2;
        testenv::Running<void> selecting(speech->select(voice, 1.0));
        ASSERT_TRUE(selecting.failed());
        EXPECT_EQ(messageOf(selecting.error()), QStringLiteral("此系统音色无法启用，请选择其他音色"));
    }
}

TEST_F(SystemSpeechTest, VoicesComeFromTheHostAndRejectedOnesStayAway)
{
    channel::ChannelRegistry registry;
    QVariantList invalidated;
    registry.setHandler(QStringLiteral("com.sorvantine.app/system_speech"),
                        [&](const channel::MethodCall &call, const channel::Reply &reply) {
                            if (call.method == QLatin1String("getAvailableVoices")) {
                                reply.success(QVariantList{
                                    hostVoice(QStringLiteral("sit/cmn"), QStringLiteral("cmn"), QStringLiteral("cmn")),
                                    hostVoice(QStringLiteral("sit/yue"), QStringLiteral("yue"), QStringLiteral("yue"))});
                            } else if (call.method == QLatin1String("invalidateVoice")) {
                                // Collects what the host is told, so the test can see that exactly
                                // one voice was invalidated, and by its identifier.
                                invalidated.append(call.arguments);
                                reply.success();
                            } else {
                                reply.notImplemented();
                            }
                        });
    core::setHostRegistry(&registry);
    testenv::Running<QList<SystemSpeechVoice>> listing(speech->voices());
    ASSERT_TRUE(listing.waitDone());
    ASSERT_FALSE(listing.failed()) << messageOf(listing.error()).toStdString();
    ASSERT_EQ(idsOf(listing.value()), (QStringList{QStringLiteral("sit/cmn"), QStringLiteral("sit/yue")}));
    EXPECT_EQ(listing.value()[0].name(), QStringLiteral("系统中文音色"));
    EXPECT_EQ(listing.value()[1].name(), QStringLiteral("系统粤语音色"));

    speech->reject(listing.value()[0]);
    // reject() hands back no task to await, so the test waits until the call to the host has
    // arrived.
    ASSERT_TRUE(testenv::waitUntil([&] { return !invalidated.isEmpty(); }));
    EXPECT_EQ(invalidated, QVariantList{QStringLiteral("sit/cmn")});
    // The handler still offers both voices, so the missing one is held back by the speech object
    // and not by the host.
    testenv::Running<QList<SystemSpeechVoice>> again(speech->voices());
    ASSERT_TRUE(again.waitDone());
    EXPECT_EQ(idsOf(again.value()), QStringList{QStringLiteral("sit/yue")});
}

TEST_F(SystemSpeechTest, VoicesFailWhenTheHostDoesNotAnswer)
{
    channel::ChannelRegistry registry;
    std::optional<channel::Reply> held;
    // Keeping a copy of the reply without using it leaves the call open, as with a host that never
    // answers.
    registry.setHandler(QStringLiteral("com.sorvantine.app/system_speech"),
                        [&](const channel::MethodCall &, const channel::Reply &reply) { held = reply; });
    core::setHostRegistry(&registry);
    testenv::Running<QList<SystemSpeechVoice>> listing(speech->voices());
    // The clock may only move once the request has reached the host; until then there is no
    // unanswered call to time out.
    ASSERT_TRUE(testenv::waitUntil([&] { return held.has_value(); }));
    vt->advance(SystemSpeech::kVoicesTimeoutMs);
    ASSERT_TRUE(listing.done());
    EXPECT_TRUE(listing.failed());
    // Answers after the listing has already failed, so the late reply arrives when nothing waits
    // for it any more.
    held->success(QVariantList{});
}

} // namespace
