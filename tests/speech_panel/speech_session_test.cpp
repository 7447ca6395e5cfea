// The read-aloud session over doubles at its edges: opening, what it restores, reading
// with a system voice and with an on-device voice, text changes, steps, speed and voice
// changes, the account's changes, packages and closing.

#include "speech_fixture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "event/token_invalid_event.h"

namespace {

using namespace speechpanel;

// Sentence k covers the units from 4k to 4k + 4; the expected highlight ranges and caret positions
// below are worked out from this.
const QString kSessionText = QStringLiteral("第一句。第二句！第三句？第四句。");

class SpeechSessionTest : public SpeechSessionFixture {
protected:
    QString systemId(const QString &id) const { return QStringLiteral("system:") + id; }
    // Most tests need this first, because start() refuses while no voice is selected.
    void selectFirstSystemVoice(SpeechSession &s) { run(s.selectSystem(system->voices.first())); }
};

TEST_F(SpeechSessionTest, OpeningTwiceForOneControllerReusesTheSessionAndAnotherControllerClosesIt)
{
    RichTextEditingController &first = makeController(kSessionText);
    RichTextEditingController &second = makeController(QStringLiteral("另一章。"));
    auto a = open(first);
    auto again = open(first);
    // The same session object comes back, and the acquire count of 1 shows that the second open()
    // did not repeat the setup.
    EXPECT_EQ(a, again);
    EXPECT_EQ(*acquireCount, 1) << "no second initialisation";
    EXPECT_EQ(SpeechSession::retainedFor(&first), a);

    // The test never closes the first session itself. Opening one for another controller does
    // that, and the lookup by the first controller then finds nothing.
    auto b = open(second);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a->closed);
    EXPECT_EQ(SpeechSession::current(), b);
    EXPECT_EQ(SpeechSession::retainedFor(&first), nullptr);
}

TEST_F(SpeechSessionTest, AGuestIsAskedToLogIn)
{
    // The account is cleared before open(), so the refusal comes from opening itself, and no
    // half-opened session may stay behind as the current one.
    testenv::await(Account::instance().clear());
    pump();
    RichTextEditingController &controller = makeController(kSessionText);
    EXPECT_EQ(failureOf(SpeechSession::open(&controller, [] { return true; })), QStringLiteral("请先登录后使用语音朗读"));
    EXPECT_EQ(SpeechSession::current(), nullptr);
}

TEST_F(SpeechSessionTest, RestoresOnlyUsableSpeedsAndVoices)
{
    const SpeechPackageEntity installed = package(1, 'a', QStringLiteral("清风"), {3});
    // This package is deliberately not installed. The id built from it is well formed, so it can
    // be refused only because the package is absent.
    const SpeechPackageEntity missing = package(2, 'b', QStringLiteral("晚霞"), {5});
    struct Case {
        const char *name;
        std::optional<double> speed;
        QString voice;
        double expectedSpeed;
        QString expectedVoice;
    };
    // Both bounds, 0.5 and 2.0, are usable. A stored speed outside them falls back to 1.0 instead
    // of moving to the nearest bound: 2.5 gives 1.0, whereas setSpeed(3.0) gives 2.0. A voice that
    // cannot be found leaves the selection empty rather than choosing another.
    const QList<Case> cases = {
        {"speed 0.5 used", 0.5, {}, 0.5, {}},
        {"speed 2.0 used", 2.0, {}, 2.0, {}},
        {"speed absent", std::nullopt, {}, 1.0, {}},
        {"speed 0.4 refused", 0.4, {}, 1.0, {}},
        {"speed 2.5 refused", 2.5, {}, 1.0, {}},
        {"known system voice", std::nullopt, QStringLiteral("system:zh-2"), 1.0, QStringLiteral("system:zh-2")},
        {"unknown system voice", std::nullopt, QStringLiteral("system:gone"), 1.0, {}},
        {"installed local voice", std::nullopt, SpeechSession::localVoiceId(installed, installed.voices[0]), 1.0,
         SpeechSession::localVoiceId(installed, installed.voices[0])},
        {"local voice not installed", std::nullopt, SpeechSession::localVoiceId(missing, missing.voices[0]), 1.0, {}},
    };
    install(installed);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are removed for each case, since a value left by the one before would be
        // restored in its place. An absent speed or an empty voice then really means that nothing
        // is stored.
        testenv::await(HiveUtil().remove(SpeechSession::speedKey(kUser)));
        testenv::await(HiveUtil().remove(SpeechSession::voiceKey(kUser)));
        if (c.speed) storeDouble(SpeechSession::speedKey(kUser), *c.speed);
        if (!c.voice.isEmpty()) store(SpeechSession::voiceKey(kUser), c.voice);
        RichTextEditingController &controller = makeController(kSessionText);
        auto s = open(controller);
        EXPECT_EQ(s->speed, c.expectedSpeed);
        EXPECT_EQ(s->voiceId, c.expectedVoice);
        run(s->close());
    }
}

TEST_F(SpeechSessionTest, FromTheCaretStartsAtTheSentenceAfterTheCaret)
{
    struct Case {
        int caret;
        int index;
    };
    // Sentence k ends at 4(k+1): a caret at its end starts at k + 1; after the last, the last.
    const QList<Case> cases = {{0, 0}, {3, 0}, {4, 1}, {8, 2}, {11, 2}, {12, 3}, {16, 3}};
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    selectFirstSystemVoice(*s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caret);
        // The text stays the same and only the caret moves, so the sentences do not change between
        // cases.
        controller.setText(kSessionText, c.caret);
        pump();
        // The second argument asks for a start at the caret. Caret 3 is still inside sentence 0,
        // caret 4 is at its end and gives 1, and caret 11 lies between 8 and 12 and gives 2. Caret
        // 16 has no sentence after it, so the last one, 3, is read.
        run(s->start(false, true));
        EXPECT_EQ(s->index, c.index);
        EXPECT_EQ(system->spoken.last(), s->sentences.at(c.index).text);
        // Each case has to start from a stopped session, not from one still reading the sentence
        // of the case before.
        run(s->stop());
    }
}

TEST_F(SpeechSessionTest, StartRefusesWithoutVoiceTextOrCaret)
{
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    // The three refusals are met in turn: each step removes the obstacle just reported and sets up
    // the next, so every message has a single cause.
    EXPECT_EQ(failureOf(s->start()), QStringLiteral("请先手动选择一个音色"));
    selectFirstSystemVoice(*s);
    // An offset of -1 means that there is no caret, while the text is kept, so the refusal cannot
    // come from an empty chapter.
    controller.setValue(TextEditingValue{kSessionText, -1, -1});
    pump();
    EXPECT_EQ(failureOf(s->start(false, true)), QStringLiteral("请先在正文中放置光标"));
    controller.setText(QString());
    pump();
    EXPECT_EQ(failureOf(s->start()), QStringLiteral("正文为空"));
}

TEST_F(SpeechSessionTest, ReadingAdvancesSentenceBySentenceAndEndsIdleAtTheFirst)
{
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    selectFirstSystemVoice(*s);
    run(s->start(true));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s->index, i);
        // The highlight covers the sentence being spoken, full stop included: for i = 2 it is 8 to
        // 12.
        EXPECT_EQ(controller.speechRange(), (TextRange{4 * i, 4 * i + 4}));
        EXPECT_TRUE(s->active);
        // On the last turn there is no sentence left to go on to, so this ends the run: the index
        // returns to 0 and the highlight is removed.
        system->finishSentence();
        pump();
    }
    EXPECT_FALSE(s->active);
    EXPECT_EQ(s->index, 0);
    EXPECT_EQ(s->message, QStringLiteral("本章朗读结束"));
    EXPECT_EQ(controller.speechRange(), TextRange::empty());
}

TEST_F(SpeechSessionTest, TypingStopsReadingButCaretMovesDoNot)
{
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    selectFirstSystemVoice(*s);
    run(s->start(true));
    system->finishSentence();
    pump();
    ASSERT_EQ(s->index, 1);

    // The text is identical and only the caret differs. The controller changes in both parts of
    // this test, so the session has to compare the text itself to tell typing from a caret move.
    controller.setText(kSessionText, 2);
    pump();
    EXPECT_TRUE(s->active) << "a caret move changes nothing";
    EXPECT_EQ(s->index, 1);

    // Adding a sentence makes the old index and ranges unreliable. Reading stops, the text is
    // split again into five sentences and the place returns to 0.
    controller.setText(kSessionText + QStringLiteral("第五句。"));
    pump();
    EXPECT_FALSE(s->active);
    EXPECT_EQ(s->index, 0);
    EXPECT_EQ(s->sentences.size(), 5);
    EXPECT_EQ(s->message, QStringLiteral("正文已修改，朗读已停止"));
    EXPECT_EQ(controller.speechRange(), TextRange::empty());
}

TEST_F(SpeechSessionTest, StepsStopAtBothEndsAndAStepWhileIdlePauses)
{
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    selectFirstSystemVoice(*s);
    struct Case {
        int from;
        int delta;
        int to;
    };
    // The first two cases run against the ends, where the index stays put: 0 - 1 remains 0 and 3 +
    // 1 remains 3. The other two move by one.
    const QList<Case> cases = {{0, -1, 0}, {3, 1, 3}, {1, 1, 2}, {2, -1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "+" + std::to_string(c.delta));
        // The index is set directly, so each case has its own starting place without reading up to
        // it.
        s->index = c.from;
        run(s->step(c.delta));
        EXPECT_EQ(s->index, c.to);
        // The session pauses even when the step could not move, and the highlight shows the
        // sentence at which it would continue.
        EXPECT_TRUE(s->paused);
        EXPECT_FALSE(s->active);
        EXPECT_EQ(controller.speechRange(), (TextRange{4 * c.to, 4 * c.to + 4}));
    }
    // While reading, a step reads on from the new sentence.
    run(s->start());
    // The last case left the index at 1, so start() continues there and the step back reaches
    // sentence 0.
    run(s->step(-1));
    EXPECT_TRUE(s->active);
    EXPECT_EQ(s->index, 0);
    EXPECT_EQ(system->spoken.last(), s->sentences.at(s->index).text);
}

TEST_F(SpeechSessionTest, SpeedIsClampedStoredAndRestartsOnlyWhileReading)
{
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    selectFirstSystemVoice(*s);
    // The clamped value is what gets stored. Storing 3.0 itself would make the next session refuse
    // it and fall back to 1.0.
    run(s->setSpeed(3.0));
    EXPECT_EQ(s->speed, 2.0);
    EXPECT_EQ(HiveUtil().getDouble(SpeechSession::speedKey(kUser)), 2.0);

    run(s->start(true));
    // Reading is moved to sentence 1, so that a restart at the current sentence can be told from
    // one at the beginning.
    system->finishSentence();
    pump();
    ASSERT_EQ(s->index, 1);
    // Exactly one more spoken sentence is expected after the change: the current one, started
    // again at the new speed.
    const int spokenBefore = int(system->spoken.size());
    run(s->setSpeed(1.25));
    EXPECT_TRUE(s->active);
    EXPECT_EQ(s->index, 1);
    EXPECT_EQ(system->selectedSpeeds.last(), 1.25);
    EXPECT_EQ(system->spoken.size(), spokenBefore + 1);
    EXPECT_EQ(system->spoken.last(), s->sentences.at(1).text) << "the current sentence again";

    run(s->pause());
    EXPECT_TRUE(s->paused);
    // While paused, the new speed must neither resume reading nor move the index.
    run(s->setSpeed(1.5));
    EXPECT_TRUE(s->paused);
    EXPECT_FALSE(s->active);
    EXPECT_EQ(s->index, 1);
}

TEST_F(SpeechSessionTest, ChangingVoiceKeepsThePlaceAndResplitsBetweenKinds)
{
    // The on-device rules also end a sentence at a comma.
    services.split = [](const QString &text, SpeechSplitOptions options) {
        // The comma is replaced by a mark of the same length, one unit for one, so the offsets
        // found in the changed copy also hold for the original text.
        QString t = text;
        if (options.offline) t.replace(QStringLiteral("，"), QStringLiteral("；"));
        QList<SpeechSentence> list = SpeechSentence::split(t, options);
        // The sentence texts are taken again from the original, otherwise they would carry the
        // substituted semicolons.
        for (SpeechSentence &sentence : list) sentence.text = text.mid(sentence.start, sentence.end - sentence.start);
        return list;
    };
    // Set before the session opens, so that its first split already goes through this function.
    SpeechSession::setServicesForTesting(services);
    // Four sentences of four units for a system voice. On the device each also breaks at its
    // comma, which gives eight of two units.
    const QString text = QStringLiteral("甲，乙。丙，丁。戊，己。庚，辛。");
    const SpeechPackageEntity p = package(1, 'a', QStringLiteral("清风"), {3});
    install(p);
    RichTextEditingController &controller = makeController(text);
    auto s = open(controller);
    selectFirstSystemVoice(*s);
    ASSERT_EQ(s->sentences.size(), 4);
    s->index = 3;
    // Both voices are system voices, so the sentences stay as they are and the index can be kept
    // unchanged.
    run(s->selectSystem(system->voices.at(1)));
    EXPECT_TRUE(s->paused) << "idle at sentence 3: paused there";
    EXPECT_EQ(s->index, 3);

    s->index = 2;
    // Between the two kinds the place is kept by text offset, not by index. Sentence 2 of four
    // starts at 8, which is sentence 4 of eight; going back, offset 8 is sentence 2 again.
    const int start = s->sentences.at(2).start;
    run(s->selectLocal(p, p.voices[0]));
    EXPECT_EQ(s->sentences.size(), 8);
    EXPECT_EQ(s->sentences.at(s->index).start, start);
    EXPECT_EQ(HiveUtil().getString(SpeechSession::voiceKey(kUser)), SpeechSession::localVoiceId(p, p.voices[0]));
    run(s->selectSystem(system->voices.at(0)));
    EXPECT_EQ(s->sentences.size(), 4);
    EXPECT_EQ(s->sentences.at(s->index).start, start);
    // The package was never installed, so the choice is refused on that ground, even with a
    // default voice entity.
    EXPECT_EQ(failureOf(s->selectLocal(package(2, 'b', QStringLiteral("晚霞"), {1}), SpeechVoiceEntity{})),
              QStringLiteral("请先下载此音色所在的资源包"));
}

TEST_F(SpeechSessionTest, AccountChangesCloseTheSession)
{
    struct Case {
        const char *name;
        std::function<void(SpeechSessionTest &)> act;
        bool closes;
    };
    // An expired login counts only when it carries the current generation. One from the generation
    // before concerns a login that has already been replaced, and must not close the session of
    // the present one.
    const QList<Case> cases = {
        {"account session changed",
         [](SpeechSessionTest &) { eventBus.fire(AccountSessionChangedEvent(Account::instance().sessionGeneration())); }, true},
        {"expired login of this generation",
         [](SpeechSessionTest &) { eventBus.fire(TokenInvalidEvent(Account::instance().sessionGeneration())); }, true},
        {"expired login of an older generation",
         [](SpeechSessionTest &) { eventBus.fire(TokenInvalidEvent(Account::instance().sessionGeneration() - 1)); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RichTextEditingController &controller = makeController(kSessionText);
        auto s = open(controller);
        int invalidated = 0;
        // The callback has to come exactly once when the session closes on its own account, and
        // not at all when the event is ignored.
        s->setCloseCallback([&invalidated] { ++invalidated; });
        c.act(*this);
        pump();
        EXPECT_EQ(s->closed, c.closes);
        EXPECT_EQ(invalidated, c.closes ? 1 : 0);
        // Needed for the case that stays open. For the others the session is already closed, and
        // closing it again does no harm.
        run(s->close());
    }
}

TEST_F(SpeechSessionTest, ComingBackAfterALogoutClosesTheSession)
{
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    int invalidated = 0;
    s->setCloseCallback([&invalidated] { ++invalidated; });
    // The application is sent to the background first, because the session checks its account when
    // it comes back to the foreground.
    windows->setForeground(false);
    windows->set(WindowState{false, false, false, true});
    pump();
    s->accountSession = -5; // as after a logout that the bus has not delivered yet
    // No account event is fired in this test, so the closing can come only from comparing the
    // remembered account session on return.
    windows->setForeground(true);
    pump();
    EXPECT_TRUE(s->closed);
    EXPECT_EQ(invalidated, 1);
}

TEST_F(SpeechSessionTest, RemovingThePackageOfTheSelectedVoiceClearsTheSelection)
{
    const SpeechPackageEntity a = package(1, 'a', QStringLiteral("清风"), {3});
    const SpeechPackageEntity b = package(2, 'b', QStringLiteral("晚霞"), {5});
    install(a);
    install(b);
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    run(s->selectLocal(a, a.voices[0]));
    // Both packages are installed but only the first one's voice is selected, so removing the
    // other must not touch the selection.
    run(s->removePackage(b));
    EXPECT_EQ(s->voiceId, SpeechSession::localVoiceId(a, a.voices[0])) << "another package keeps the selection";
    // The voice can no longer be used once its package is gone. The stored id is cleared with the
    // selection, and the installed entry, keyed by hash, disappears too.
    run(s->removePackage(a));
    EXPECT_TRUE(s->voiceId.isEmpty());
    EXPECT_EQ(HiveUtil().getString(SpeechSession::voiceKey(kUser)), QString());
    EXPECT_FALSE(download->installed.contains(a.sha256));
}

TEST_F(SpeechSessionTest, PackagesListInstalledOnesMissingFromTheCatalogueLast)
{
    const SpeechPackageEntity listed = package(1, 'a', QStringLiteral("清风"), {3});
    const SpeechPackageEntity extra = package(9, 'c', QStringLiteral("旧包"), {1});
    // The catalogue answers with one package only. The other is known just because it is
    // installed, and it must still be listed so that the user can reach it.
    api->fail = false;
    api->result.userId = kUser;
    api->result.packages = {listed};
    install(extra);
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    ASSERT_EQ(s->packages().size(), 2);
    // Catalogue entries come first, followed by the installed package that the catalogue lacks.
    EXPECT_EQ(s->packages().at(0).name, QStringLiteral("清风"));
    EXPECT_EQ(s->packages().at(1).name, QStringLiteral("旧包"));
}

TEST_F(SpeechSessionTest, CloseTwiceWaitsForTheSameWorkAndLeavesNoSpeechFiles)
{
    // Three entries share a prefix: a numbered clip, a buffer directory and a notes file. The
    // first two have the form of the session's own files; the third shows that the prefix alone is
    // not enough for removal.
    QFile leftover(tempDir + QStringLiteral("/vrek-speech-7-3-0.wav"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    QDir().mkpath(tempDir + QStringLiteral("/vrek-speech-buffer-old"));
    QFile unrelated(tempDir + QStringLiteral("/vrek-speech-notes.txt"));
    ASSERT_TRUE(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();

    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    // The clearing happens on opening, before any reading, so files left by an earlier run do not
    // pile up.
    EXPECT_EQ(speechTempEntries(), QStringList{QStringLiteral("vrek-speech-notes.txt")}) << "only the session's own leftovers go";
    selectFirstSystemVoice(*s);
    run(s->start());
    int notified = 0;
    // Listening begins after start(), so the notifications made by starting are not counted, only
    // those that closing might send.
    auto sub = s->changes().listen([&notified] { ++notified; });
    testenv::Running<void> first(s->close());
    // The second call is made without waiting for the first. Both must complete, so a caller that
    // comes late is not left hanging.
    testenv::Running<void> second(s->close());
    ASSERT_TRUE(first.waitDone());
    ASSERT_TRUE(second.waitDone());
    EXPECT_TRUE(s->closed);
    EXPECT_EQ(notified, 0) << "a closed session notifies nobody";
    EXPECT_EQ(controller.speechRange(), TextRange::empty());
    EXPECT_EQ(SpeechSession::current(), nullptr);
    // The session leaves this file alone, so the test has to remove it.
    QFile::remove(tempDir + QStringLiteral("/vrek-speech-notes.txt"));
}

// ---- on-device voices ---------------------------------------------------------------------

class SpeechLocalReadingTest : public SpeechSessionTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, because install() works on the doubles it prepares. The
        // package is then in place before a test opens its session.
        SpeechSessionTest::SetUp();
        pkg = package(1, 'a', QStringLiteral("清风"), {3});
        install(pkg);
    }
    SpeechPackageEntity pkg;
};

TEST_F(SpeechLocalReadingTest, TheHighlightFollowsEachSentenceAsItSounds)
{
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    run(s->selectLocal(pkg, pkg.voices[0]));
    EXPECT_GE(synth->warmUps, 1) << "the model is warmed when the voice is chosen";
    QList<TextRange> marked;
    auto watching = controller.listeners().listen([&] {
        // The controller may notify without a change of highlight, so a range is recorded only
        // when it differs from the last one.
        if (marked.isEmpty() || marked.last() != controller.speechRange()) marked << controller.speechRange();
    });
    run(s->start(true));
    // Each turn moves virtual time on by 400. The loop ends with the run, and twenty turns bound
    // it should the run never end.
    for (int turn = 0; turn < 20 && s->active; ++turn) advance(400);
    // Every sentence is marked once and in order, with no empty range between two of them; the
    // only one comes at the end.
    EXPECT_EQ(marked, (QList<TextRange>{{0, 4}, {4, 8}, {8, 12}, {12, 16}, TextRange::empty()}));
    EXPECT_EQ(synth->texts, (QStringList{QStringLiteral("第一句。"), QStringLiteral("第二句！"), QStringLiteral("第三句？"),
                                          QStringLiteral("第四句。")}));
    EXPECT_EQ(s->message, QStringLiteral("本章朗读结束"));
    EXPECT_TRUE(speechTempEntries().isEmpty());
}

TEST_F(SpeechLocalReadingTest, ASynthesisFailureEndsWithItsMessageAndKeepsThePlace)
{
    // Only the third sentence fails, so the two before it can be synthesised and the run has a
    // place to keep.
    synth->failText = QStringLiteral("第三句？");
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    run(s->selectLocal(pkg, pkg.voices[0]));
    run(s->start(true));
    for (int turn = 0; turn < 10 && s->active; ++turn) advance(400);
    EXPECT_FALSE(s->active);
    // Synthesis runs ahead of playback: the run ends where it had got to, not at the start.
    EXPECT_GE(s->index, 1);
    EXPECT_LE(s->index, 2);
    EXPECT_EQ(s->message, QStringLiteral("本机模型运行失败"));
    // Continuing replays what was made and tries the failed sentence again.
    synth->failText.clear();
    // Two more syntheses are allowed on continuing: the third sentence, tried again, and the
    // fourth. Making the first two again would exceed that.
    const int made = int(synth->texts.size());
    run(s->start());
    for (int turn = 0; turn < 10 && s->active; ++turn) advance(400);
    EXPECT_EQ(s->message, QStringLiteral("本章朗读结束"));
    EXPECT_LE(synth->texts.size(), made + 2) << "the clips already made are not made again";
}

TEST_F(SpeechLocalReadingTest, APackageRemovedElsewhereEndsTheRunWithAHint)
{
    RichTextEditingController &controller = makeController(kSessionText);
    auto s = open(controller);
    run(s->selectLocal(pkg, pkg.voices[0]));
    // The package vanishes without removePackage(), so the session is not told and still holds the
    // voice. The loss is noticed only when reading starts, and is reported through the message.
    download->installed.clear();
    run(s->start(true));
    EXPECT_FALSE(s->active);
    EXPECT_EQ(s->message, QStringLiteral("资源包已被删除，请重新选择音色"));
}

} // namespace

namespace {

using namespace speechpanel;

// Covers chapters above the limit for splitting at once, where the sentences may lag behind the
// text until the next frame.
class SpeechLongChapterTest : public SpeechSessionFixture {};

TEST_F(SpeechLongChapterTest, TypingInALongChapterSplitsOnTheNextFrame)
{
    // Whole sentences are added until the limit is passed, so the chapter is just long enough for
    // the split to be put off.
    QString chapter;
    while (chapter.size() <= SpeechSession::kInlineSplitUnits) chapter += QStringLiteral("这是一句话。");
    RichTextEditingController &controller = makeController(chapter);
    auto s = open(controller);
    const qsizetype before = s->sentences.size();
    // Reading is reported as stopped immediately, while the costly split waits. Until pump() runs,
    // the sentence list still describes the old text.
    controller.setText(chapter + QStringLiteral("又一句。"));
    EXPECT_EQ(s->sentences.size(), before) << "not during the key";
    EXPECT_EQ(s->message, QStringLiteral("正文已修改，朗读已停止"));
    pump();
    EXPECT_EQ(s->sentences.size(), before + 1) << "on the next frame";

    // An operation right after a key splits first.
    run(s->selectSystem(system->voices.at(0)));
    // No pump() comes between this change and start(), so the put-off split is still due. Starting
    // has to carry it out first, or it would read from sentences that no longer match the text.
    // Two sentences were added to the chapter, hence before + 2.
    controller.setText(chapter + QStringLiteral("又一句。再一句。"));
    run(s->start(true));
    EXPECT_EQ(s->sentences.size(), before + 2);
    EXPECT_TRUE(s->active);
}

} // namespace
