// The app lock: the stored lock type, the salted password records (and the plain lists an
// earlier release left), the digit and gesture dialogs in both modes, and the lock the
// main page asks for at start.

#include "preferences_fixture.h"

#include "data/app_lock/app_lock_util.h"
#include "pages/account/sms_verify_dialog.h"
#include "pages/main/logics/main_page_logic.h"
#include "utils/hive_util.h"
#include "widget/gesture_recognition_v2/gesture_view.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>

using namespace preferences;
using gesture_recognition_v2::GestureView;

namespace {

QString storedText(const char *key)
{
    const auto value = HiveUtil().value(QString::fromLatin1(key));
    return value && value->type() == HiveValue::Type::String ? std::get<QString>(value->storage()) : QStringLiteral("<not text>");
}

const QList<int> kDigits{1, 2, 3, 4, 5, 6};
const QList<int> kOtherDigits{6, 5, 4, 3, 2, 1};
const QList<int> kZ{0, 1, 2, 4, 6, 7, 8};

class AppLockTest : public PreferencesTest {
protected:
    void store(const char *key, const HiveValue &value) { testenv::await(HiveUtil().setBool(QString::fromLatin1(key), value)); }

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
    }
    // Presses on the first point, moves through the others and releases on the last.
    void drag(GestureView *pad, const QList<QPoint> &path)
    {
        ASSERT_FALSE(path.isEmpty());
        QTest::mousePress(pad, Qt::LeftButton, {}, path.first());
        for (const QPoint &p : path.mid(1)) QTest::mouseMove(pad, p);
        QTest::mouseRelease(pad, Qt::LeftButton, {}, path.last());
        settle(3);
    }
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
    const QString digitRecord = AppLockUtil::makeRecord(kDigits);
    const QString gestureRecord = AppLockUtil::makeRecord(kZ);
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

TEST_F(AppLockTest, ARecordIsAFreshlySaltedDigestAndNeverThePassword)
{
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    const QString first = storedText(AppLockUtil::kDigitKey);
    testenv::await(AppLockUtil::setDigitPassword(kDigits));
    const QString second = storedText(AppLockUtil::kDigitKey);

    EXPECT_TRUE(AppLockUtil::isValidRecord(first));
    EXPECT_TRUE(AppLockUtil::isValidRecord(second));
    EXPECT_NE(first.left(32), second.left(32)) << "a new salt every time a password is set";
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains(QStringLiteral("1,2,3"))) << "the sequence itself is never stored";
    // The digest is SHA-256 over the salt's bytes and "1,2,3,4,5,6".
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::fromHex(second.left(32).toLatin1()));
    hash.addData(QByteArrayLiteral("1,2,3,4,5,6"));
    EXPECT_EQ(second.mid(33), QString::fromLatin1(hash.result().toHex()));

    EXPECT_TRUE(AppLockUtil::verifyDigitPassword(kDigits));
    EXPECT_FALSE(AppLockUtil::verifyDigitPassword(kOtherDigits));
    EXPECT_FALSE(AppLockUtil::verifyDigitPassword({1, 2, 3, 4, 5}));
    EXPECT_FALSE(AppLockUtil::verifyGesturePassword(kDigits)) << "no gesture record";

    // Setting the other kind replaces this one; clearing empties both.
    testenv::await(AppLockUtil::setGesturePassword(kZ));
    EXPECT_EQ(storedText(AppLockUtil::kDigitKey), QString());
    EXPECT_EQ(storedText(AppLockUtil::kTypeKey), QStringLiteral("gesture"));
    EXPECT_TRUE(AppLockUtil::verifyGesturePassword(kZ));
    testenv::await(AppLockUtil::clear());
    EXPECT_EQ(storedText(AppLockUtil::kGestureKey), QString());
    EXPECT_EQ(storedText(AppLockUtil::kTypeKey), QStringLiteral("none"));
    EXPECT_EQ(AppLockUtil::type(), AppLockType::none);
}

TEST_F(AppLockTest, APlainListOfAnEarlierReleaseUnlocksAndIsStoredAsARecordFromThenOn)
{
    store(AppLockUtil::kTypeKey, "digit");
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

    typeDigits(QStringLiteral("65432"));
    EXPECT_EQ(digitPanel()->input()->text(), QStringLiteral("65432")) << "five digits wait";
    EXPECT_TRUE(toasts.isEmpty());
    typeDigits(QStringLiteral("x"));
    EXPECT_EQ(digitPanel()->input()->text(), QStringLiteral("65432")) << "digits only";

    for (int wrong = 1; wrong <= 4; ++wrong) {
        typeDigits(wrong == 1 ? QStringLiteral("1") : QStringLiteral("654321"));
        ASSERT_NE(digitPanel(), nullptr) << wrong;
        EXPECT_EQ(digitPanel()->input()->text(), QString()) << "emptied after wrong answer " << wrong;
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

TEST_F(AppLockTest, SettingADigitPasswordAsksTwiceAndAMismatchStartsOver)
{
    int set = 0;
    DigitPasswordDialog{{.onPasswordSet = [&] { ++set; }}}.show();
    advance(300);
    EXPECT_EQ(digitPanel()->message(), QStringLiteral("请输入6位数字密码"));
    typeDigits(QStringLiteral("123456"));
    EXPECT_EQ(digitPanel()->message(), QStringLiteral("请再输入一次"));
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
    EXPECT_TRUE(AppLockUtil::verifyDigitPassword({1, 2, 3, 4, 5, 7}));
}

TEST_F(AppLockTest, GestureDragsJoinEachTouchedPointOnce)
{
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
        toasts.clear();
        GesturePasswordDialog dialog;
        dialog.verifyMode = c.verifyMode;
        dialog.show();
        advance(300);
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
    drag(pad, through({0, 3, 6, 7, 8}));
    EXPECT_TRUE(toastShown(QStringLiteral("两次连线不一致")));
    EXPECT_EQ(gesturePanel()->firstPattern(), kZ) << "the first pattern is kept";
    EXPECT_EQ(set, 0);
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
    EXPECT_EQ(DialogLayer::find(QString::fromLatin1(DigitPasswordDialog::kTag)).maskColor().alpha(), 255);
    typeDigits(QStringLiteral("123456"));
    EXPECT_EQ(unlocked, 1);
    EXPECT_TRUE(pumpUntil([&] { return digitPanel() == nullptr; }));

    // The gate's clear is the one logout and the start without a login use.
    testenv::await(neighbours.clearAppLock());
    EXPECT_EQ(AppLockUtil::type(), AppLockType::none);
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
    clickForgot();
    EXPECT_EQ(otherWays, 1);
    drive(DialogLayer::dismissAll(false));

    addUser(7, QStringLiteral("青山"));
    login(7);
    clickForgot();
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(SmsVerifyDialog::kTag)));
    EXPECT_NE(digitPanel(), nullptr) << "the lock stays where it is";
    EXPECT_EQ(AppLockUtil::type(), AppLockType::digit);
    EXPECT_EQ(otherWays, 1) << "a bound number goes by SMS";
}
