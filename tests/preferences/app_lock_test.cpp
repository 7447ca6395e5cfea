// The app lock: the stored lock type, the salted password records (and the plain lists an
// earlier release left), the digit and gesture dialogs in both modes, and the lock the
// main page asks for at start.

#include "preferences_fixture.h"

#include "core/worker_task.h"
#include "data/app_lock/app_lock_screen.h"
#include "data/app_lock/app_lock_util.h"
#include "data/sync/sync_engine_neighbours.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "pages/account/sms_verify_dialog.h"
#include "pages/main/logics/main_page_logic.h"
#include "pages/statistic/plan/code_word_plan_conflict_dialog.h"
#include "utils/hive_util.h"
#include "widget/gesture_recognition_v2/gesture_view.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QLabel>
#include <QMutex>
#include <QThread>
#include <QLineEdit>

using namespace preferences;
using gesture_recognition_v2::GestureView;

namespace {

// Gives a stored text, or "<not text>" when the key is missing or holds something else, so an
// emptied record and an absent one can be told apart. The type is checked first because std::get
// throws on another alternative.
QString storedText(const char *key)
{
    const auto value = HiveUtil().value(QString::fromLatin1(key));
    return value && value->type() == HiveValue::Type::String ? std::get<QString>(value->storage()) : QStringLiteral("<not text>");
}

const QList<int> kDigits{1, 2, 3, 4, 5, 6};
// The digits of kDigits in reverse, so a check that ignored their order would accept them.
const QList<int> kOtherDigits{6, 5, 4, 3, 2, 1};
// Seven points, above the five a new gesture needs.
const QList<int> kZ{0, 1, 2, 4, 6, 7, 8};

// Drives the real dialogs with key and mouse events against the real store. Passwords are checked
// on a worker, so typeDigits() and drag() wait until the panel has finished checking or is gone; a
// test can then read the outcome at once.
class AppLockTest : public PreferencesTest {
protected:
    // setBool takes a HiveValue in spite of its name: texts and lists go through it here. The wait
    // makes sure that the value is in before the next read.
    void store(const char *key, const HiveValue &value) { testenv::await(HiveUtil().setBool(QString::fromLatin1(key), value)); }

    // Null when no digit dialog is up. The tests ask again after an entry, since a right answer
    // closes the dialog and takes the panel with it.
    DigitPasswordPanel *digitPanel() const { return dialogContent<DigitPasswordPanel>(QString::fromLatin1(DigitPasswordDialog::kTag)); }
    GesturePasswordPanel *gesturePanel() const
    {
        return dialogContent<GesturePasswordPanel>(QString::fromLatin1(GesturePasswordDialog::kTag));
    }
    void typeDigits(const QString &digits)
    {
        DigitPasswordPanel *panel = digitPanel();
        ASSERT_NE(panel, nullptr);
        for (QChar c : digits) QTest::keyClick(panel->input(), c.toLatin1());
        settle(3);
        // A sixth digit is checked on a worker: wait for its answer.
        pumpUntil([this] { return !digitPanel() || digitPanel()->message() != QString::fromUtf8(DigitPasswordPanel::kVerifying); });
    }
    // Presses on the first point, moves through the others and releases on the last.
    void drag(GestureView *pad, const QList<QPoint> &path)
    {
        ASSERT_FALSE(path.isEmpty());
        QTest::mousePress(pad, Qt::LeftButton, {}, path.first());
        // A path of one point skips this loop and becomes a plain click.
        for (const QPoint &p : path.mid(1)) QTest::mouseMove(pad, p);
        QTest::mouseRelease(pad, Qt::LeftButton, {}, path.last());
        settle(3);
        pumpUntil([this] { return !gesturePanel() || !gesturePanel()->isVerifying(); });
    }
    // Asks GestureState for the points it lays out at the panel's pad size, so these positions
    // follow that size; the fixed points in the drag cases do not.
    static QPoint centre(int index)
    {
        const auto state = gesture_recognition_v2::GestureState::forPad(GesturePasswordPanel::kPadSize);
        return QPointF(state.points[index].x, state.points[index].y).toPoint();
    }
    static QList<QPoint> through(const QList<int> &indexes)
    {
        QList<QPoint> path;
        for (int i : indexes) path << centre(i);
        return path;
    }
};

} // namespace

TEST_F(AppLockTest, TheTypeFollowsTheRecordsThatAreReallyStored)
{
    // Made once for the whole table, since deriving a record takes many rounds.
    const QString digitRecord = AppLockUtil::makeRecord(kDigits);
    const QString gestureRecord = AppLockUtil::makeRecord(kZ);
    // The choice counts if its record is there. A choice without one gives way to the kind that is
    // stored, and with both stored and nothing chosen the gesture wins. A record must have its
    // exact form: the same one in capitals is refused.
    struct Case {
        const char *name;
        QString chosen;
        QString digit;
        QString gesture;
        AppLockType type;
        const char *status;
    } cases[] = {
        {"digit chosen, only a gesture stored", "digit", "", gestureRecord, AppLockType::gesture, "手势密码"},
        {"gesture chosen, only a digit stored", "gesture", digitRecord, "", AppLockType::digit, "6位数字密码"},
        {"both empty", "digit", "", "", AppLockType::none, "未开启"},
        {"digit chosen and stored", "digit", digitRecord, "", AppLockType::digit, "6位数字密码"},
        {"both stored, digit chosen", "digit", digitRecord, gestureRecord, AppLockType::digit, "6位数字密码"},
        {"nothing chosen, both stored", "", digitRecord, gestureRecord, AppLockType::gesture, "手势密码"},
        {"a damaged record counts as none", "digit", "abc:def", "", AppLockType::none, "未开启"},
        {"upper-case hex is no record", "digit", digitRecord.toUpper(), "", AppLockType::none, "未开启"},
    };
    for (const Case &c : cases) {
        store(AppLockUtil::kTypeKey, c.chosen);
        store(AppLockUtil::kDigitKey, c.digit);
        store(AppLockUtil::kGestureKey, c.gesture);
        EXPECT_EQ(AppLockUtil::type(), c.type) << c.name;
        EXPECT_EQ(AppLockUtil::statusText(), QString::fromUtf8(c.status)) << c.name;
    }
}

TEST_F(AppLockTest, ARecordIsASlowFreshlySaltedKeyAndNeverThePassword)
{
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    const QString first = storedText(AppLockUtil::kDigitKey);
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    const QString second = storedText(AppLockUtil::kDigitKey);

    EXPECT_TRUE(AppLockUtil::isValidRecord(first));
    EXPECT_TRUE(AppLockUtil::isValidRecord(second));
    EXPECT_FALSE(AppLockUtil::isFastRecord(second));
    // The four parts are scheme, rounds, salt and key, with salt and key in hex.
    const QStringList parts = second.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4) << second.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1].toInt(), AppLockUtil::kIterations);
    EXPECT_GE(AppLockUtil::kIterations, 50'000) << "a million six-digit guesses must take a day, not a second";
    // value(2) gives an empty text if the first record had fewer parts, where [2] would run past
    // the end.
    EXPECT_NE(first.split(QLatin1Char('$')).value(2), parts[2]) << "a new salt every time a password is set";
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains(QStringLiteral("1,2,3"))) << "the sequence itself is never stored";
    // The key is PBKDF2-HMAC-SHA256 of "1,2,3,4,5,6" with the salt's bytes.
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArrayLiteral("1,2,3,4,5,6"),
                                                              QByteArray::fromHex(parts[2].toLatin1()), parts[1].toInt(), 32);
    // Derived here with Qt alone, so the record is checked against the standard and not against
    // its own code. 32 bytes make 64 hex digits.
    EXPECT_EQ(parts[3], QString::fromLatin1(key.toHex()));
    // A record naming too few or too many rounds is none.
    for (const QString &rounds : {QStringLiteral("1"), QStringLiteral("99999999")}) {
        // Salt and key stay as they were, so the number of rounds is the sole ground for the
        // refusal.
        QStringList changed = parts;
        changed[1] = rounds;
        EXPECT_FALSE(AppLockUtil::isValidRecord(changed.join(QLatin1Char('$')))) << rounds.toStdString();
    }

    EXPECT_TRUE(AppLockUtil::verifyDigitPassword(kDigits));
    EXPECT_FALSE(AppLockUtil::verifyDigitPassword(kOtherDigits));
    EXPECT_FALSE(AppLockUtil::verifyDigitPassword({1, 2, 3, 4, 5}));
    EXPECT_FALSE(AppLockUtil::verifyGesturePassword(kDigits)) << "no gesture record";

    // Setting the other kind replaces this one; clearing empties both.
    testenv::await(AppLockUtil::setGesturePassword(kZ));
    // An emptied record is kept as an empty text; the key is not removed.
    EXPECT_EQ(storedText(AppLockUtil::kDigitKey), QString());
    EXPECT_EQ(storedText(AppLockUtil::kTypeKey), QStringLiteral("gesture"));
    EXPECT_TRUE(AppLockUtil::verifyGesturePassword(kZ));
    testenv::await(AppLockUtil::clear());
    EXPECT_EQ(storedText(AppLockUtil::kGestureKey), QString());
    EXPECT_EQ(storedText(AppLockUtil::kTypeKey), QStringLiteral("none"));
    EXPECT_EQ(AppLockUtil::type(), AppLockType::none);
}

TEST_F(AppLockTest, AFastRecordOfAnEarlierReleaseIsStoredInTheSlowFormOnItsNextUnlock)
{
    struct Case {
        const char *key;
        QList<int> sequence;
        bool (*verify)(const QList<int> &);
    };
    const Case cases[] = {
        {AppLockUtil::kDigitKey, kDigits, &AppLockUtil::verifyDigitPassword},
        {AppLockUtil::kGestureKey, kZ, &AppLockUtil::verifyGesturePassword},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QString fast = AppLockUtil::_makeFastRecord(c.sequence);
        ASSERT_TRUE(AppLockUtil::isFastRecord(fast));
        store(c.key, fast);
        // A wrong answer changes nothing.
        EXPECT_FALSE(c.verify({0, 0, 0, 0, 0, 0}));
        // The check may have started a write it does not wait for; the flush lets it land, so an
        // unchanged record really means that nothing was written.
        testenv::await(HiveUtil::flush());
        EXPECT_EQ(storedText(c.key), fast);
        // The right one unlocks and leaves the record in the slow form.
        EXPECT_TRUE(c.verify(c.sequence));
        testenv::await(HiveUtil::flush());
        const QString upgraded = storedText(c.key);
        EXPECT_TRUE(upgraded.startsWith(QStringLiteral("pbkdf2-sha256$"))) << upgraded.toStdString();
        // The second right answer must not derive a new record: with its fresh salt it would
        // differ from upgraded.
        EXPECT_TRUE(c.verify(c.sequence));
        EXPECT_FALSE(c.verify({1, 1, 1, 1, 1, 1}));
        testenv::await(HiveUtil::flush());
        EXPECT_EQ(storedText(c.key), upgraded) << "upgraded once";
        store(c.key, QString());
    }
}

TEST_F(AppLockTest, APlainListOfAnEarlierReleaseUnlocksAndIsStoredAsARecordFromThenOn)
{
    store(AppLockUtil::kTypeKey, "digit");
    // The older form: a bare list of numbers with no salt. It counts as a stored digit lock even
    // before the first unlock.
    store(AppLockUtil::kDigitKey, QList<qint64>{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(AppLockUtil::type(), AppLockType::digit);
    EXPECT_TRUE(AppLockUtil::verifyDigitPassword(kDigits));
    testenv::await(HiveUtil::flush());
    const QString record = storedText(AppLockUtil::kDigitKey);
    EXPECT_TRUE(AppLockUtil::isValidRecord(record)) << "rewritten as a record";
    EXPECT_TRUE(AppLockUtil::verifyDigitPassword(kDigits));
    EXPECT_EQ(storedText(AppLockUtil::kDigitKey), record) << "converted once";

    // Lists that are no password count as none.
    for (const QList<qint64> &plain : {QList<qint64>{}, QList<qint64>{1, 12, 3}}) {
        // The type key still says digit, so none comes from the list itself: the empty one has no
        // digits, and 12 is not a single digit.
        store(AppLockUtil::kDigitKey, plain);
        EXPECT_EQ(AppLockUtil::type(), AppLockType::none);
    }
}

TEST_F(AppLockTest, TheDigitDialogChecksTheSixthDigitAndQuitsAfterFiveWrongAnswers)
{
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    int verified = 0;
    DigitPasswordDialog{{.verifyMode = true, .onVerified = [&] { ++verified; }}}.show();
    advance(300);
    ASSERT_NE(digitPanel(), nullptr);
    EXPECT_EQ(digitPanel()->message(), QStringLiteral("请输入数字密码"));

    // Checking starts with the sixth digit. The loop below adds the last digit in its first round,
    // turning 65432 into 654321, and types all six in the later ones.
    typeDigits(QStringLiteral("65432"));
    EXPECT_EQ(digitPanel()->input()->text(), QStringLiteral("65432")) << "five digits wait";
    EXPECT_TRUE(toasts.isEmpty());
    typeDigits(QStringLiteral("x"));
    EXPECT_EQ(digitPanel()->input()->text(), QStringLiteral("65432")) << "digits only";

    for (int wrong = 1; wrong <= 4; ++wrong) {
        typeDigits(wrong == 1 ? QStringLiteral("1") : QStringLiteral("654321"));
        ASSERT_NE(digitPanel(), nullptr) << wrong;
        EXPECT_EQ(digitPanel()->input()->text(), QString()) << "emptied after wrong answer " << wrong;
        // 4, 3, 2 and 1 are left after the four rounds; the fifth wrong answer then uses up the
        // last.
        EXPECT_EQ(digitPanel()->attemptsLeft(), 5 - wrong);
        EXPECT_EQ(exits, 0);
        advance(2600); // the toast's turn
    }
    EXPECT_EQ(toasts.count(QStringLiteral("验证失败")), 4);
    typeDigits(QStringLiteral("654321"));
    pumpUntil([&] { return AppExitUtil::isDestroying(); }); // the exit sequence ran to its end
    EXPECT_EQ(exits, 1) << "the fifth wrong answer quits the application";
    EXPECT_TRUE(AppExitUtil::isDestroying());
    EXPECT_NE(digitPanel(), nullptr) << "the dialog stays while the application quits";
    EXPECT_EQ(verified, 0);
}

TEST_F(AppLockTest, TheSlowChecksRunOnAWorkerWhileTheDialogIgnoresFurtherInput)
{
    // The probe is called on the thread that does the work, so two threads can reach the lists.
    QMutex mutex;
    QStringList offThread;
    QStringList onUiThread;
    QThread *const ui = QThread::currentThread();
    core::setWorkerProbe([&](const char *what) {
        const QMutexLocker lock(&mutex);
        (QThread::currentThread() == ui ? onUiThread : offThread) << QString::fromLatin1(what ? what : "");
    });
    // Set after the probe is in place, so that deriving the record is seen as well.
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    int verified = 0;
    DigitPasswordDialog{{.verifyMode = true, .onVerified = [&] { ++verified; }}}.show();
    advance(300);
    DigitPasswordPanel *panel = digitPanel();
    ASSERT_NE(panel, nullptr);
    // Typed key by key here: typeDigits() would wait for the check to end, and the busy message
    // and the extra key belong to the time before that.
    for (QChar c : QStringLiteral("123456")) QTest::keyClick(panel->input(), c.toLatin1());
    EXPECT_EQ(panel->message(), QString::fromUtf8(DigitPasswordPanel::kVerifying)) << "busy at once";
    QTest::keyClick(panel->input(), '9');
    pumpUntil([&] { return verified == 1; });
    // Taken out before the lists are read without the lock and before the locals it refers to go
    // away.
    core::setWorkerProbe(nullptr);
    EXPECT_EQ(verified, 1) << "the keys typed while checking changed nothing";
    EXPECT_TRUE(onUiThread.isEmpty());
    EXPECT_TRUE(offThread.contains(QStringLiteral("AppLockUtil.makeRecord"))) << "setting derives on a worker";
    EXPECT_TRUE(offThread.contains(QStringLiteral("AppLockUtil.verify"))) << "unlocking derives on a worker";
}

TEST_F(AppLockTest, SettingADigitPasswordAsksTwiceAndAMismatchStartsOver)
{
    int set = 0;
    DigitPasswordDialog{{.onPasswordSet = [&] { ++set; }}}.show();
    advance(300);
    EXPECT_EQ(digitPanel()->message(), QStringLiteral("请输入6位数字密码"));
    typeDigits(QStringLiteral("123456"));
    EXPECT_EQ(digitPanel()->message(), QStringLiteral("请再输入一次"));
    // Differs in the last digit. The dialog forgets both entries, so 123456 is no longer waited
    // for and the two entries of 123457 that follow make up a new pair.
    typeDigits(QStringLiteral("123457"));
    EXPECT_TRUE(toastShown(QStringLiteral("两次密码不一致")));
    EXPECT_EQ(digitPanel()->message(), QStringLiteral("请输入6位数字密码"));
    // The next entry is a new first entry.
    typeDigits(QStringLiteral("123457"));
    EXPECT_EQ(digitPanel()->message(), QStringLiteral("请再输入一次"));
    typeDigits(QStringLiteral("123457"));
    pumpUntil([&] { return set == 1; });
    EXPECT_EQ(set, 1);
    EXPECT_TRUE(toastShown(QStringLiteral("设置成功")));
    EXPECT_TRUE(pumpUntil([&] { return digitPanel() == nullptr; }));
    EXPECT_EQ(AppLockUtil::type(), AppLockType::digit);
    // The stored password is the pair that matched, not the first entry.
    EXPECT_TRUE(AppLockUtil::verifyDigitPassword({1, 2, 3, 4, 5, 7}));
}

TEST_F(AppLockTest, GestureDragsJoinEachTouchedPointOnce)
{
    // Points are in pad coordinates. Near the first point an x of 83 is just outside the square
    // and 82 is inside it, which fixes the edge to the pixel. Going 0, 1, 2, 1, 5, 8, 7, 8 keeps
    // 0, 1, 2, 5, 8, 7. A single point costs a try in verify mode (5 to 4) but is merely too short
    // in set mode.
    struct Case {
        const char *name;
        bool verifyMode;
        QList<QPoint> path;
        QStringList toasts;
        QList<int> firstPattern; // set mode: what was kept
        int attemptsLeft;
    } cases[] = {
        {"no square touched", true, {QPoint(130, 130), QPoint(270, 130), QPoint(130, 270)}, {}, {}, 5},
        {"a click away from the points", false, {QPoint(20, 390)}, {}, {}, 5},
        {"one point in verify mode", true, through({4}), {"验证失败"}, {}, 4},
        {"one point in set mode", false, through({4}), {"至少连接5个点"}, {}, 5},
        {"a just missed square", false, {QPoint(83, 67)}, {}, {}, 5},
        {"an edge of the square counts", false, {QPoint(82, 51), centre(1), centre(2), centre(5), centre(8)},
         {"请再一次连线"}, {0, 1, 2, 5, 8}, 5},
        {"a revisited point is not added", false, through({0, 1, 2, 1, 5, 8, 7, 8}), {"请再一次连线"}, {0, 1, 2, 5, 8, 7}, 5},
    };
    for (const Case &c : cases) {
        // The whole list is compared below, so toasts of the case before must be gone.
        toasts.clear();
        GesturePasswordDialog dialog;
        dialog.verifyMode = c.verifyMode;
        dialog.show();
        advance(300);
        // The pointer stays good for the whole round: no case here gives a right answer or
        // completes a pair, so the dialog does not close by itself.
        GesturePasswordPanel *panel = gesturePanel();
        ASSERT_NE(panel, nullptr) << c.name;
        drag(panel->pad(), c.path);
        advance(2500);
        EXPECT_EQ(toasts, c.toasts) << c.name;
        EXPECT_EQ(panel->firstPattern(), c.firstPattern) << c.name;
        EXPECT_EQ(panel->attemptsLeft(), c.attemptsLeft) << c.name;
        EXPECT_TRUE(panel->pad()->state().selectedPoints.isEmpty()) << "the pad clears itself: " << c.name;
        drive(DialogLayer::dismissAll(false));
    }
}

TEST_F(AppLockTest, AfterAMismatchAThirdGestureEqualToTheFirstIsStored)
{
    int set = 0;
    GesturePasswordDialog{{.onPasswordSet = [&] { ++set; }}}.show();
    advance(300);
    GestureView *pad = gesturePanel()->pad();
    drag(pad, through(kZ));
    // Also five points long, so the refusal is about the mismatch and not about the length.
    drag(pad, through({0, 3, 6, 7, 8}));
    EXPECT_TRUE(toastShown(QStringLiteral("两次连线不一致")));
    EXPECT_EQ(gesturePanel()->firstPattern(), kZ) << "the first pattern is kept";
    EXPECT_EQ(set, 0);
    // Unlike the digit dialog, which starts over, this one still holds the first pattern; a third
    // drag equal to it completes the pair.
    drag(pad, through(kZ));
    pumpUntil([&] { return set == 1; });
    EXPECT_EQ(set, 1);
    EXPECT_EQ(AppLockUtil::type(), AppLockType::gesture);
    EXPECT_TRUE(AppLockUtil::verifyGesturePassword(kZ));
    EXPECT_FALSE(AppLockUtil::verifyGesturePassword({0, 3, 6, 7, 8}));
}

TEST_F(AppLockTest, TheTrailingLineStopsAtThePadsEdge)
{
    GesturePasswordDialog{{.verifyMode = true}}.show();
    advance(300);
    GestureView *pad = gesturePanel()->pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, centre(0));
    QTest::mouseMove(pad, centre(4));
    // Left of and below the pad. The end of the line is held to the pad, so (-60, 520) becomes (0,
    // 400), while the joined points stay 0 and 4.
    QTest::mouseMove(pad, QPoint(-60, 520));
    EXPECT_EQ(pad->state().selectedIndexes(), (QList<int>{0, 4}));
    EXPECT_EQ(pad->trailingEnd(), QPointF(0, 400));
    EXPECT_EQ(pad->cursor().shape(), Qt::CrossCursor);
    setDark(false);
    shot(QStringLiteral("gesture_pad_mid_drag"));
    setDark(true);
    shot(QStringLiteral("gesture_pad_mid_drag"));
    setDark(false);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(-60, 520));
}

TEST_F(AppLockTest, WithAStoredLockTheStartUpGateAsksAndUnlocksOnTheRightPassword)
{
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    // The gate links the main page's lock questions to the real dialogs, so it goes in before the
    // first of them is asked.
    AppLockGate::install(std::make_shared<AppLockDialogGate>());
    MainPageNeighbours neighbours;
    EXPECT_EQ(neighbours.appLockType(), AppLockType::digit);
    int unlocked = 0;
    neighbours.showAppLock(neighbours.appLockType(), [&] { ++unlocked; });
    advance(300);
    ASSERT_NE(digitPanel(), nullptr);
    EXPECT_TRUE(digitPanel()->verifyMode());
    // Nothing but the password takes it away.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    advance(300);
    ASSERT_NE(digitPanel(), nullptr);
    // Fully opaque: nothing of the page behind the lock shows through.
    EXPECT_EQ(DialogLayer::find(QString::fromLatin1(DigitPasswordDialog::kTag)).maskColor().alpha(), 255);
    typeDigits(QStringLiteral("123456"));
    EXPECT_EQ(unlocked, 1);
    EXPECT_TRUE(pumpUntil([&] { return digitPanel() == nullptr; }));

    // The gate's clear is the one logout and the start without a login use.
    testenv::await(neighbours.clearAppLock());
    EXPECT_EQ(AppLockUtil::type(), AppLockType::none);
}

TEST_F(AppLockTest, WhileTheUnlockScreenIsUpNothingOpensOverItAndTheAutomaticSyncWaits)
{
    // A logged-in author whose automatic sync runs every minute, with the sync's start
    // counted instead of run.
    struct LoggedInNeighbours final : SyncEngineNeighbours {
        // The yes-or-no conditions are all true, so the lock is the one thing left that should
        // hold the sync back.
        bool isLogin() const override { return true; }
        std::optional<qint64> userId() const override { return 7; }
        qint64 sessionGeneration() const override { return 0; }
        bool isSessionReady() const override { return true; }
        bool isAccountDataReady() const override { return true; }
        bool canSyncAccountData() const override { return true; }
        QCoro::Task<void> flushPendingSaves() override { co_return; }
        void startContentVisibilitySync() override {}
        QCoro::Task<ContentVisibilityRunOutcome> runContentVisibilitySync(bool) override { co_return {true, {}}; }
    };
    SyncUtil::installNeighbours(std::make_shared<LoggedInNeighbours>());
    QList<SyncTriggerSource> started;
    // Records the trigger in place of a run, so started counts the ticks that got through.
    SyncUtil::instance().setRunStarter([&started](SyncTriggerSource trigger) { started << trigger; });
    testenv::await(SyncUtil::instance().setAutoSyncDuration(1));
    // The timer is set going before the lock goes up, so the lock has to hold back ticks of a
    // timer already running.
    SyncUtil::instance().checkAutoSyncTimer();

    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    int unlocked = 0;
    DigitPasswordDialog{{.verifyMode = true, .onVerified = [&] { ++unlocked; }}}.show();
    advance(300);
    ASSERT_NE(digitPanel(), nullptr);
    EXPECT_TRUE(AppLockScreen::isShown());

    // A sync asks which writing plan to keep: the question waits behind the lock.
    CodeWordPlanEntity local;
    local.id = QStringLiteral("p-local");
    CodeWordPlanEntity cloud;
    cloud.id = QStringLiteral("p-cloud");
    std::optional<bool> answer;
    // Runs on its own because the test must go on while the question waits. The plans and the
    // pointer are parameters and so live in the coroutine frame; the pointer's target is a local
    // that lasts until the dialogs are dismissed.
    core::spawnDetached(
        [](CodeWordPlanEntity l, CodeWordPlanEntity c, std::optional<bool> *out) -> QCoro::Task<> {
            // A dismissed question ends in an exception; it is caught here, so answer stays empty
            // and nothing leaves the detached task.
            try {
                QCoro::Task<bool> asking = CodeWordPlanConflictDialog(std::move(l), std::move(c)).show();
                *out = co_await std::move(asking);
            } catch (const std::exception &) {
                // Closed without a choice at the end of the test.
            }
        }(local, cloud, &answer),
        QStringLiteral("test.planConflict"));
    // Three minutes are three ticks at a sync interval of one minute; none may start a sync.
    advance(3 * 60'000);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(CodeWordPlanConflictDialog::kTag)));
    EXPECT_TRUE(started.isEmpty()) << "no automatic sync behind the lock";

    typeDigits(QStringLiteral("123456"));
    EXPECT_EQ(unlocked, 1);
    EXPECT_TRUE(pumpUntil([] { return !AppLockScreen::isShown(); })) << "the lock has closed";
    EXPECT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(CodeWordPlanConflictDialog::kTag)); }))
        << "asked once the author is in";
    advance(60'000);
    // Ticks missed behind the lock are not made up for: one minute after the unlock there is one
    // start, not four.
    EXPECT_EQ(started, QList<SyncTriggerSource>{SyncTriggerSource::automatic}) << "the next tick syncs";
    // SyncUtil outlives the test, and the starter writes to a local list.
    SyncUtil::instance().setRunStarter(nullptr);
    drive(DialogLayer::dismissAll(false));
}

TEST_F(AppLockTest, LockDialogScreens)
{
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    for (bool dark : {false, true}) {
        setDark(dark);
        for (bool verify : {false, true}) {
            const QString mode = verify ? QStringLiteral("verify") : QStringLiteral("set");
            DigitPasswordDialog{{.verifyMode = verify}}.show();
            advance(300);
            // Two digits are below six, so no check starts and the picture shows a half-filled
            // entry in both modes.
            typeDigits(QStringLiteral("12"));
            shot(QStringLiteral("digit_") + mode);
            drive(DialogLayer::dismissAll(false));
            GesturePasswordDialog{{.verifyMode = verify}}.show();
            shot(QStringLiteral("gesture_") + mode);
            drive(DialogLayer::dismissAll(false));
        }
    }
    setDark(false);
}

TEST_F(AppLockTest, AForgottenPasswordIsRemovedThroughTheBoundMobileNumberOnly)
{
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    // Opens a new lock dialog each time, so the earlier one has to be dismissed between two calls.
    auto clickForgot = [&] {
        DigitPasswordDialog{{.verifyMode = true}}.show();
        advance(300);
        QLabel *forgot = digitPanel()->findChild<QLabel *>(QStringLiteral("appLockForgot"));
        ASSERT_NE(forgot, nullptr);
        QTest::mouseClick(forgot, Qt::LeftButton);
        advance(300);
    };
    // Without a bound number the other ways of proving it are asked for.
    int otherWays = 0;
    AppLockRemoval::setVerifyWithoutMobile([&] { ++otherWays; });
    // No user has been logged in by the test yet, so there is no bound number.
    clickForgot();
    EXPECT_EQ(otherWays, 1);
    drive(DialogLayer::dismissAll(false));

    addUser(7, QStringLiteral("青山"));
    login(7);
    clickForgot();
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SmsVerifyDialog::kTag)));
    EXPECT_NE(digitPanel(), nullptr) << "the lock stays where it is";
    // Asking for the SMS removes nothing by itself; the record is still there while that dialog is
    // open.
    EXPECT_EQ(AppLockUtil::type(), AppLockType::digit);
    EXPECT_EQ(otherWays, 1) << "a bound number goes by SMS";
}
