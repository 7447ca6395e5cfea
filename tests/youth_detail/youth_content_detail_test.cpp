// The content detail against the fake service: the footer's action by state, the points
// check, and the exactly-once claim (the number on disk before the request, kept after an
// uncertain outcome and sent again, dropped after a refusal).

#include "youth/youth_fixture.h"

#include "core/singletons.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/content/youth_content_detail_dialog.h"
#include "pages/youth/data/youth_pending_operation_store.h"
#include "pages/youth/kit/youth_action_confirm_dialog.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_media_gallery.h"
#include "pages/youth/registration/youth_registration_dialog.h"
#include "pages/youth/rights/youth_right_detail_dialog.h"
#include "utils/motion_preferences.h"

#include <QLabel>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Builds the service's JSON for one item that can be acquired. Free items leave points at 0; tests
// of a blocked state overwrite canAcquire, unavailableReason or effectiveStatus on the returned
// value.
Json youthDetailItem(qint64 id, const char *type, bool free, qint64 points = 0)
{
    return Json{{"id", id},
                {"contentType", type},
                {"title", "观影兑换券"},
                {"acquisitionType", free ? "free" : "points"},
                {"pointsValue", points},
                {"canAcquire", true},
                {"venueId", 9},
                {"venueName", "青年影院"}};
}

// Drives the dialog as a user would: open() loads an item, press() asks for the confirmation, and
// the test calls confirm() itself. Everything asynchronous goes through settle().
class YouthContentDetailTest : public YouthFixture {
protected:
    void SetUp() override
    {
        YouthFixture::SetUp();
        // The override is static and outlives the fixture, so TearDown has to withdraw it again.
        MotionPreferences::overrideDisableAnimations(true);
        // Holding the subscription in a member keeps the handler bound for the whole test. The
        // handler writes to this fixture.
        events = eventBus.on<YouthContentChangedEvent>([this](const YouthContentChangedEvent &) { ++changes; });
    }
    void TearDown() override
    {
        // An empty optional withdraws the override, where false would force a value on the tests
        // that follow.
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        YouthFixture::TearDown();
    }

    // Moves time by 50 before each check, so the predicate is never judged before pending work had
    // a chance to run. Passes on what waitUntil reports, so callers wrap it in ASSERT_TRUE or
    // EXPECT_TRUE.
    bool settle(const std::function<bool()> &predicate)
    {
        return testenv::waitUntil([&] {
            advance(50);
            return predicate();
        });
    }

    // Returns the content once its load has ended, whether in data or in an error. A timeout only
    // records a failure and still returns the last pointer found, which may be null, so callers
    // check it before use.
    YouthContentDetailContent *open(qint64 id)
    {
        YouthContentDetailDialog::open(id, [](qint64) {}, [] {});
        YouthContentDetailContent *content = nullptr;
        EXPECT_TRUE(settle([&] {
            // Looked up again on each round, because the dialog may not be there yet on the first
            // ones.
            content = dialogContent<YouthContentDetailContent>(QString::fromLatin1(YouthContentDetailDialog::kTag));
            return content && !content->loading();
        }));
        return content;
    }
    // A first claim and a retry ask under different tags, so the tag a test passes also states
    // which of the two questions it expects.
    static YouthActionConfirmContent *confirmation(const char *tag)
    {
        return dialogContent<YouthActionConfirmContent>(QString::fromLatin1(tag));
    }
    // Gives an empty string when no dialog has the tag or its content is not a YouthDialogFrame,
    // so a title check fails in the ordinary way and no null is followed.
    static QString titleOf(const char *tag)
    {
        const DialogHandle handle = DialogLayer::find(QString::fromLatin1(tag));
        auto *frame = handle.content() ? qobject_cast<YouthDialogFrame *>(handle.content()) : nullptr;
        return frame ? frame->titleLabel()->text() : QString();
    }
    // Activates the footer and waits for the question under the given tag. It does not answer it:
    // the claim goes on only when the caller calls confirm() on the result, which is null if the
    // question never came.
    YouthActionConfirmContent *press(YouthContentDetailContent *content, const char *tag)
    {
        content->actionButton()->activate();
        YouthActionConfirmContent *confirm = nullptr;
        // The assignment inside the predicate is intended: it keeps the dialog that ended the
        // wait.
        EXPECT_TRUE(settle([&] { return (confirm = confirmation(tag)) != nullptr; }));
        return confirm;
    }
    // A name that was never requested counts as 0, so this can be read before the first request.
    int hits(const char *name) const { return youth->hits.value(QString::fromLatin1(name)); }
    // Reads the requestNo of the latest claim body. At least one claim must have reached the
    // service, since last() needs a list that is not empty.
    QString sentNumber() const
    {
        return QString::fromStdString(youth->bodies.value(QStringLiteral("claim")).last()["requestNo"].get<std::string>());
    }

    // Counts the change events since it was last set to 0. The checks compare exact numbers, so a
    // test that loops resets it at the end of each round.
    int changes = 0;
    EventSubscription events;
};

} // namespace

TEST_F(YouthContentDetailTest, TheFooterFollowsTheItem)
{
    signIn();
    struct Case {
        Json item;
        QString label;
        bool enabled;
    };
    // With canAcquire false and no reason from the service, the label depends on the type: an
    // activity speaks of signing up, a voucher of claiming.
    Json unavailableActivity = youthDetailItem(5, "activity", true);
    unavailableActivity["canAcquire"] = false;
    Json unavailableVoucher = youthDetailItem(6, "voucher", true);
    unavailableVoucher["canAcquire"] = false;
    // A reason sent by the service replaces the general wording.
    Json reason = youthDetailItem(7, "voucher", true);
    reason["canAcquire"] = false;
    reason["unavailableReason"] = "库存不足";
    Json shortStatus = youthDetailItem(8, "voucher", false, 30);
    // Too few points does not disable the button: its label then leads to the details, where the
    // shortage is spelled out.
    shortStatus["effectiveStatus"] = "insufficient_points";
    const std::vector<Case> cases{
        {youthDetailItem(1, "service", true), QStringLiteral("立即领取"), true},
        {youthDetailItem(2, "voucher", false, 30), QStringLiteral("使用 30 积分兑换"), true},
        {youthDetailItem(3, "activity", true), QStringLiteral("填写报名信息"), true},
        {youthDetailItem(4, "activity", false, 12), QStringLiteral("使用 12 积分报名"), true},
        {unavailableActivity, QStringLiteral("暂不可报名"), false},
        {unavailableVoucher, QStringLiteral("暂不可领取"), false},
        {reason, QStringLiteral("库存不足"), false},
        {shortStatus, QStringLiteral("积分不足，查看明细"), true},
    };
    for (const Case &c : cases) {
        // Ids 1 to 8 all differ, so each round loads its own item from the one service that
        // gathers them.
        youth->addContent(c.item);
        YouthContentDetailContent *content = open(c.item["id"].get<qint64>());
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->actionButton()->params().label, c.label);
        EXPECT_EQ(content->actionButton()->isActionEnabled(), c.enabled) << c.label.toStdString();
        // The next open() searches by the same tag and would find this dialog if it stayed.
        finishVoid(DialogLayer::dismissAll(false));
    }
}

TEST_F(YouthContentDetailTest, TheGalleryLeavesOutTheCover)
{
    Json item = youthDetailItem(11, "service", true);
    item["coverResourceKey"] = "youth/cover.png";
    // The first album key is the cover's key with spaces around it, so leaving it out takes a
    // comparison of trimmed keys. The other two must keep their order.
    item["albumResourceKeys"] = Json::array({" youth/cover.png ", "youth/a.png", "youth/b.png"});
    youth->addContent(item);
    YouthContentDetailContent *content = open(11);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->gallery(), nullptr);
    EXPECT_EQ(content->gallery()->images(), (QStringList{QStringLiteral("youth/a.png"), QStringLiteral("youth/b.png")}));
}

TEST_F(YouthContentDetailTest, PointsConfirmationsByBalance)
{
    signIn();
    Json free = youthDetailItem(21, "service", true);
    youth->addContent(free);
    YouthContentDetailContent *content = open(21);
    YouthActionConfirmContent *confirm = press(content, "youth_home_claim_confirm_dialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(titleOf("youth_home_claim_confirm_dialog"), QStringLiteral("确认领取"));
    // A free item has no price to set against a balance, so the points panel is not built at all.
    EXPECT_EQ(confirm->pointsPanel(), nullptr);
    finishVoid(DialogLayer::dismissAll(false));

    Json shortItem = youthDetailItem(22, "voucher", false, 30);
    // A balance of 20 against a price of 30 leaves 20 - 30 = -10, shown as the remainder and,
    // without its sign, as the 10 points still needed.
    shortItem["userPoints"] = 20;
    youth->addContent(shortItem);
    content = open(22);
    confirm = press(content, "youth_home_claim_confirm_dialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(titleOf("youth_home_claim_confirm_dialog"), QStringLiteral("积分不足"));
    ASSERT_NE(confirm->shortageLabel(), nullptr);
    EXPECT_EQ(confirm->shortageLabel()->text(), QStringLiteral("当前积分不足，还差 10 积分。"));
    EXPECT_EQ(confirm->remainingLabel()->text(), QStringLiteral("-10 积分"));
    EXPECT_EQ(confirm->confirmButton()->params().label, QStringLiteral("积分不足"));
    EXPECT_FALSE(confirm->confirmButton()->isActionEnabled());
    finishVoid(DialogLayer::dismissAll(false));

    Json status = youthDetailItem(23, "service", false, 10);
    // Here the balance of 50 covers the price of 10, so the button keeps its normal label, yet the
    // status from the service still disables it. The two conditions count separately.
    status["userPoints"] = 50;
    status["effectiveStatus"] = "insufficient_points";
    youth->addContent(status);
    content = open(23);
    confirm = press(content, "youth_home_claim_confirm_dialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->confirmButton()->params().label, QStringLiteral("确认领取"));
    EXPECT_FALSE(confirm->confirmButton()->isActionEnabled());
    // Called directly, past the disabled button, to show that confirm() itself holds back. The
    // time that follows would let a request go out.
    confirm->confirm();
    advance(300);
    // The count covers the whole test, so none of the three confirmations sent a claim.
    EXPECT_EQ(hits("claim"), 0);
}

TEST_F(YouthContentDetailTest, AnUncertainClaimKeepsItsNumberForTheRetry)
{
    signIn();
    // After each of these failures the client cannot tell whether the claim was taken, so none of
    // them may be treated as a refusal.
    const YouthService::Fault faults[] = {YouthService::Fault::reset, YouthService::Fault::badGateway,
                                          YouthService::Fault::nonJson500};
    qint64 id = 30;
    for (const YouthService::Fault fault : faults) {
        // Ids 31, 32 and 33: a fresh item per fault, so no round starts with a record left by
        // another.
        ++id;
        Json item = youthDetailItem(id, "voucher", false, 5);
        // 100 points cover the price of 5, so the first confirmation is the normal one and not the
        // shortage.
        item["userPoints"] = 100;
        youth->addContent(item);
        YouthContentDetailContent *content = open(id);
        ASSERT_NE(content, nullptr);
        youth->faults[QStringLiteral("claim")] = fault;
        // The service applies the claim and then fails. This is the case where a retry under a new
        // number would take the points twice.
        youth->failAfterApply = true;
        // Both counters run on through all rounds, so each round compares with its own starting
        // values.
        const int ledger = youth->deductions();
        const int before = hits("claim");
        YouthActionConfirmContent *confirm = press(content, "youth_home_claim_confirm_dialog");
        ASSERT_NE(confirm, nullptr);
        confirm->confirm();
        // Both conditions are needed: claiming() is also false before the claim starts, and the
        // request is counted before its outcome has been handled.
        ASSERT_TRUE(settle([&] { return hits("claim") > before && !content->claiming(); }));
        EXPECT_EQ(toast(), QStringLiteral("领取结果暂未确认，请稍后点击“继续确认领取结果”"));
        ASSERT_TRUE(content->pendingClaim());
        // Kept as the reference for the retry, which must send this very number.
        const QString number = sentNumber();
        EXPECT_EQ(content->pendingClaim()->requestNo, number);
        EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("继续确认领取结果"));
        // Nothing is announced while the outcome is unknown.
        EXPECT_EQ(changes, 0);

        // Opened again later: the stored number is found and sent.
        finishVoid(DialogLayer::dismissAll(false));
        content = open(id);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("继续确认领取结果"));
        // Both switches go back before the retry, so this time the service gives a definite
        // answer.
        youth->faults.clear();
        youth->failAfterApply = false;
        confirm = press(content, "youth_home_claim_retry_dialog");
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(titleOf("youth_home_claim_retry_dialog"), QStringLiteral("确认上次领取结果"));
        confirm->confirm();
        ASSERT_TRUE(settle([&] { return DialogLayer::isShowing(QString::fromLatin1(YouthRightDetailDialog::kTag)); }));
        EXPECT_EQ(sentNumber(), number);
        // Two requests with one number cost one deduction.
        EXPECT_EQ(youth->deductions(), ledger + 1);
        EXPECT_TRUE(settle([&] { return changes == 1; })) << "the change is announced on the next turn";
        // The star only unwraps the result of finish(). What is tested is the optional that read()
        // gives, which is empty once the record has been dropped.
        EXPECT_FALSE(*finish(YouthPendingOperationStore::instance().read(id, QStringLiteral("claim"))).value);
        finishVoid(DialogLayer::dismissAll(false));
        // The next round again expects 0 and then exactly 1.
        changes = 0;
    }
}

TEST_F(YouthContentDetailTest, ARefusalDropsTheNumberWithItsMessage)
{
    signIn();
    youth->addContent(youthDetailItem(41, "service", true));
    YouthContentDetailContent *content = open(41);
    youth->faults[QStringLiteral("claim")] = YouthService::Fault::refusal;
    youth->refusalMessage = QStringLiteral("已领完");
    // An item without a stored number asks under the first-claim tag.
    press(content, "youth_home_claim_confirm_dialog")->confirm();
    ASSERT_TRUE(settle([&] { return hits("claim") == 1 && !content->claiming(); }));
    // The service's own words are shown, not a general failure text.
    EXPECT_EQ(toast(), QStringLiteral("已领完"));
    EXPECT_FALSE(content->pendingClaim());
    EXPECT_FALSE(*finish(YouthPendingOperationStore::instance().read(41, QStringLiteral("claim"))).value);
    // With the number gone the footer offers a first claim again, not the retry.
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("立即领取"));
}

TEST_F(YouthContentDetailTest, ASettingsStoreThatCannotWriteSendsNothing)
{
    signIn();
    youth->addContent(youthDetailItem(42, "service", true));
    YouthContentDetailContent *content = open(42);
    // Replaces the store's write step with one that fails. The co_return after the throw is never
    // reached but makes the lambda a coroutine, so the error arrives where the task is awaited and
    // not out of the call itself.
    YouthPendingOperationStore::instance().setWriterForTesting([](QString, QString) -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    });
    press(content, "youth_home_claim_confirm_dialog")->confirm();
    // Waiting for the toast marks the end of the attempt, as there is no request to wait for.
    ASSERT_TRUE(settle([&] { return toast() == QStringLiteral("领取未完成，请重试"); }));
    // The store is shared through instance(), so the failing writer must not stay behind.
    YouthPendingOperationStore::instance().setWriterForTesting(nullptr);
    // The number has to be on disk before the request leaves; a failed write therefore means no
    // request.
    EXPECT_EQ(hits("claim"), 0);
    EXPECT_FALSE(content->claiming());
    // Nothing was sent, so there is no outcome to ask about and no retry to offer.
    EXPECT_FALSE(content->pendingClaim());
}

TEST_F(YouthContentDetailTest, ARetryWhoseNumberCannotBeWrittenKeepsTheHeldNumber)
{
    signIn();
    youth->addContent(youthDetailItem(43, "voucher", true));
    const YouthPendingOperation held = YouthPendingOperationStore::instance().create();
    // Saved after signIn(), because the record is filed under the signed-in user, and before
    // open(), so the dialog finds it while loading.
    finishVoid(YouthPendingOperationStore::instance().save(43, held, QStringLiteral("claim")));
    YouthContentDetailContent *content = open(43);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->pendingClaim());
    // A retry writes its number before sending too, so the same failure stops it.
    YouthPendingOperationStore::instance().setWriterForTesting([](QString, QString) -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    });
    press(content, "youth_home_claim_retry_dialog")->confirm();
    ASSERT_TRUE(settle([&] { return toast() == QStringLiteral("领取未完成，请重试"); }));
    YouthPendingOperationStore::instance().setWriterForTesting(nullptr);
    EXPECT_EQ(hits("claim"), 0);
    // Unlike a failed first claim, the number must survive here: an earlier request may have gone
    // out under it, and only the same number can settle that.
    ASSERT_TRUE(content->pendingClaim());
    EXPECT_EQ(content->pendingClaim()->requestNo, held.requestNo);
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("继续确认领取结果"));

    // The next confirmation sends the same number.
    advance(3000);
    // The writer works again by now, so this attempt reaches the service.
    press(content, "youth_home_claim_retry_dialog")->confirm();
    ASSERT_TRUE(settle([&] { return hits("claim") == 1 && !content->claiming(); }));
    EXPECT_EQ(sentNumber(), held.requestNo);
}

TEST_F(YouthContentDetailTest, AClaimOpensTheNewRightAndReloadsWhenItCloses)
{
    signIn();
    youth->addContent(youthDetailItem(44, "service", true));
    YouthContentDetailContent *content = open(44);
    ASSERT_NE(content, nullptr);
    press(content, "youth_home_claim_confirm_dialog")->confirm();
    ASSERT_TRUE(settle([&] { return DialogLayer::isShowing(QString::fromLatin1(YouthRightDetailDialog::kTag)); }));
    // The detail has to come to rest first, so that the load count taken below holds no load still
    // under way.
    ASSERT_TRUE(settle([&] { return !content->loading() && !content->claiming(); }));
    EXPECT_TRUE(settle([&] { return changes == 1; })) << "the change is announced on the next turn";
    const int loads = hits("content");
    // That something does not happen can only be shown by letting time pass, hence a fixed wait
    // and no settle().
    advance(2000);
    EXPECT_EQ(hits("content"), loads) << "no reload while the right shows";
    DialogLayer::find(QString::fromLatin1(YouthRightDetailDialog::kTag)).close();
    // Exactly one more load, set off by closing the right.
    ASSERT_TRUE(settle([&] { return hits("content") == loads + 1 && !content->loading(); }));
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(YouthContentDetailDialog::kTag)));
}

TEST_F(YouthContentDetailTest, AnActivityOpensTheRegistrationForm)
{
    signIn();
    youth->addContent(youthDetailItem(51, "activity", true));
    YouthContentDetailContent *content = open(51);
    // Pressed directly and not through press(), because an activity goes to the registration form
    // without a claim confirmation.
    content->actionButton()->activate();
    ASSERT_TRUE(settle([] { return DialogLayer::isShowing(QString::fromLatin1(YouthRegistrationDialog::kTag)); }));
    EXPECT_EQ(hits("claim"), 0);
}

TEST_F(YouthContentDetailTest, ALogoutHidesTheRetryState)
{
    signIn();
    youth->addContent(youthDetailItem(61, "voucher", true));
    YouthPendingOperation held = YouthPendingOperationStore::instance().create();
    finishVoid(YouthPendingOperationStore::instance().save(61, held, QStringLiteral("claim")));
    YouthContentDetailContent *content = open(61);
    ASSERT_TRUE(content->pendingClaim());
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("继续确认领取结果"));
    // The account is emptied before the event is fired, so the dialog already finds no user when
    // it reacts.
    finishVoid(account->clear());
    eventBus.fire(LogoutSuccessEvent{});
    ASSERT_TRUE(settle([&] { return !content->loading(); }));
    // Only the view forgets the claim. The read at the end names user 21 explicitly, since nobody
    // is signed in by then.
    EXPECT_FALSE(content->pendingClaim());
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("立即领取"));
    // The record stays under the first user's key.
    EXPECT_TRUE(*finish(YouthPendingOperationStore::instance().read(61, QStringLiteral("claim"), 21)).value);
}

TEST_F(YouthContentDetailTest, AUserSwitchDuringAClaimShowsNothingAndFiresNothing)
{
    // A second user with id 22; signIn() brings in the first one, whose records are under 21.
    accounts->addAccount(QStringLiteral("13800000022"), QStringLiteral("pw"), {{"id", 22}, {"nick", "白露"}});
    signIn();
    youth->addContent(youthDetailItem(71, "service", true));
    YouthContentDetailContent *content = open(71);
    // The reply is held back so that the user can change while the claim is under way.
    youth->faults[QStringLiteral("claim")] = YouthService::Fault::hold;
    press(content, "youth_home_claim_confirm_dialog")->confirm();
    ASSERT_TRUE(settle([&] { return service->heldReplies().size() == 1; }));
    finishVoid(account->clear());
    // The new user is put in place without a LogoutSuccessEvent from the test, so the claim has to
    // notice the change itself when its answer arrives.
    account = testenv::restoreAccount(22, accounts->issueToken(22));
    advance(3000);
    // Taken just before the answer is let go; the same text afterwards shows that the answer added
    // no toast of its own.
    const QString before = toast();
    youth->faults.clear();
    // The answer is a grant, the outcome that would normally open the right and announce a change.
    service->heldReplies().at(0)->release(fake::Reply::envelope(200, "ok", Json{{"rightId", 1}}));
    ASSERT_TRUE(settle([&] { return !content->claiming(); }));
    // The announcement comes a turn late, so a little more time is needed before its absence means
    // anything.
    advance(200);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(YouthRightDetailDialog::kTag)));
    EXPECT_EQ(toast(), before);
    // The store work used the first user's key: the new user holds nothing.
    EXPECT_FALSE(*finish(YouthPendingOperationStore::instance().read(71, QStringLiteral("claim"), 22)).value);
    // Holding a number or not is both accepted here; if one is held, the footer must show the
    // retry label with it.
    EXPECT_FALSE(content->pendingClaim() && content->actionButton()->params().label != QStringLiteral("继续确认领取结果"));
}

TEST_F(YouthContentDetailTest, TheRetryStateComesBackAfterARestart)
{
    signIn();
    youth->addContent(youthDetailItem(72, "voucher", true));
    YouthPendingOperation held = YouthPendingOperationStore::instance().create();
    finishVoid(YouthPendingOperationStore::instance().save(72, held, QStringLiteral("claim")));
    // A fresh process over the same settings file.
    core::resetSingletons();
    // The singletons are new and empty, so storage, toasts and the user have to be set up again
    // before the dialog can look for the record.
    testenv::await(HiveUtil::init());
    HUDUtil::init();
    signIn();
    YouthContentDetailContent *content = open(72);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->pendingClaim());
    // The number comes back from the settings file, not from memory.
    EXPECT_EQ(content->pendingClaim()->requestNo, held.requestNo);
    EXPECT_EQ(content->actionButton()->params().label, QStringLiteral("继续确认领取结果"));
}

TEST_F(YouthContentDetailTest, AnAnswerWhoseNumberCannotBeClearedStillEndsTheClaim)
{
    signIn();
    struct Case {
        const char *what;
        bool refused;
    };
    // Both are definite answers, so the claim must end in either case even if its record cannot be
    // removed.
    const Case cases[] = {{"granted", false}, {"refused", true}};
    qint64 id = 80;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        youth->addContent(youthDetailItem(id, "service", true));
        YouthContentDetailContent *content = open(id);
        ASSERT_NE(content, nullptr);
        // The size before the press is also the index at which this round's reply will appear.
        const qsizetype held = service->heldReplies().size();
        youth->faults[QStringLiteral("claim")] = YouthService::Fault::hold;
        press(content, "youth_home_claim_confirm_dialog")->confirm();
        ASSERT_TRUE(settle([&] { return service->heldReplies().size() == held + 1; }));
        {
            // The settings file refuses the clearing that follows the answer.
            youthtest::SettingsWriteLock lock;
            // The lock above is taken only after the request has gone out; earlier it would also
            // block writing the number, and nothing would be sent. The fault is cleared so that
            // later requests are not held.
            youth->faults.clear();
            service->heldReplies().at(held)->release(
                c.refused ? fake::Reply::envelope(409, "已领完", nullptr)
                          : fake::Reply::envelope(200, "ok", Json{{"rightId", 0}}));
            ASSERT_TRUE(settle([&] { return !content->claiming(); })) << "the footer spins for good";
        }
        // The busy state must end along with the claim.
        EXPECT_FALSE(content->actionButton()->params().busy);
        if (c.refused) EXPECT_TRUE(settle([&] { return toast() == QStringLiteral("已领完"); }));
        else EXPECT_TRUE(settle([&] { return changes == 1; })) << "the change is announced on the next turn";
        finishVoid(DialogLayer::dismissAll(false));
        changes = 0;
    }
}

TEST_F(YouthContentDetailTest, AnUnreadableRecordThatCannotBeDeletedStillLetsTheActionRun)
{
    signIn();
    youth->addContent(youthDetailItem(90, "service", true));
    // The key for user 21, built by the store itself, so the text written below lands exactly
    // where the dialog will look.
    const QString key = *YouthPendingOperationStore::key(QStringLiteral("claim"), 90, 21);
    // Written past the store, which would only save a well-formed record. The lock comes after
    // this write and before open(), so that only the deletion fails.
    finishVoid(HiveUtil().setString(key, QStringLiteral("{broken")));
    youthtest::SettingsWriteLock lock;
    YouthContentDetailContent *content = open(90);
    ASSERT_NE(content, nullptr);
    // A record that cannot be read counts as no record, even while it is still in the file.
    EXPECT_FALSE(content->pendingClaim());
    // The button asks for a confirmation as it would without the record.
    YouthActionConfirmContent *confirm = press(content, "youth_home_claim_confirm_dialog");
    // The question came under the first-claim tag, so the leftover record did not turn the action
    // into a retry.
    EXPECT_NE(confirm, nullptr);
}
