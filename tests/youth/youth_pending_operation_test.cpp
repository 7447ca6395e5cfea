// The store of exactly-once request numbers and the confirmation dialog before a
// claim or a registration.

#include "youth_fixture.h"

#include "core/clock.h"
#include "pages/youth/data/youth_pending_operation_store.h"
#include "pages/youth/kit/youth_action_confirm_dialog.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_info_section.h"

#include <QLabel>
#include <QRegularExpression>

using youthtest::YouthFixture;

namespace {

// Whether saving `op` threw.
QCoro::Task<bool> youthPendingSaveFails(YouthPendingOperation op)
{
    // The operation is taken by value, so it lives in the coroutine frame for as long as the save
    // is suspended.
    try {
        QCoro::Task<> saving = YouthPendingOperationStore::instance().save(8, op, QStringLiteral("claim"));
        // An error from the save is rethrown at this co_await, so the await has to stand inside
        // the try block. Any std::exception counts as a failed save.
        co_await std::move(saving);
    } catch (const std::exception &) {
        co_return true;
    }
    co_return false;
}

class YouthPendingOperationTest : public YouthFixture {
protected:
    // The store is a single shared instance, so what a test changes on it, such as the write hook,
    // lasts until it is put back.
    YouthPendingOperationStore &store() { return YouthPendingOperationStore::instance(); }
    QString keyOf(qint64 id, const char *kind = "claim") const
    {
        // The key is spelled out here and not built with the store's own key(), so a change to the
        // stored format shows up. For id 41 it is youthHomePendingOperation:21:claim:41, with 21
        // as the signed-in user.
        return QStringLiteral("youthHomePendingOperation:21:%1:%2").arg(QLatin1String(kind)).arg(id);
    }
    std::optional<YouthPendingOperation> read(qint64 id, const QString &kind = QStringLiteral("claim"))
    {
        // Only the outer layer, the task's result, is unwrapped. The optional that remains tells
        // whether a usable record was found.
        return *finish(store().read(id, kind)).value;
    }
    YouthPendingOperation aged(qint64 ageMs)
    {
        YouthPendingOperation op = store().create();
        // The age is counted back from the application's clock and not from the system time. A
        // negative age gives a future date: -3600 * 1000 puts the record one hour ahead.
        op.createdAt = core::Clock::instance().now().addMSecs(-ageMs).toLocalTime();
        return op;
    }
};

} // namespace

TEST_F(YouthPendingOperationTest, ARecordLivesSevenDaysAndUnreadableOnesAreDeleted)
{
    signIn();
    const YouthPendingOperation created = store().create();
    // The number is "app-" and a random UUID in lower case. The 4 that opens the third group is
    // the UUID version, and 8, 9, a or b at the start of the fourth is its variant.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^app-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(created.requestNo)
                    .hasMatch())
        << created.requestNo.toStdString();
    EXPECT_NE(store().create().requestNo, created.requestNo);

    struct Case {
        const char *what;
        std::optional<qint64> ageMs; // a record of this age, or the raw text below
        QString raw;
        bool kept;
    };
    // Seven days are 604,800 seconds, so 604,800,000 ms here. Exactly that age is still kept and
    // 1000 ms more is not; the first case therefore leaves no room for the clock to move between
    // aged() and the read.
    const qint64 week = YouthPendingOperationStore::kMaxAgeSeconds * 1000;
    const QList<Case> cases = {
        {"exactly 7 days", week, {}, true},
        {"a second more", week + 1000, {}, false},
        {"a future date", -3600 * 1000, {}, true},
        {"fresh", 0, {}, true},
        {"not JSON", std::nullopt, QStringLiteral("{not json"), false},
        {"not an object", std::nullopt, QStringLiteral("[1,2]"), false},
        {"blank number", std::nullopt, QStringLiteral(R"({"requestNo":"  ","answers":{},"createdAt":"2026-01-01T00:00:00"})"), false},
        {"bad date", std::nullopt, QStringLiteral(R"({"requestNo":"app-1","answers":{},"createdAt":"yesterday"})"), false},
    };
    qint64 id = 40;
    for (const Case &c : cases) {
        // Each case gets its own id, from 41 on, and so its own key, which keeps one case's record
        // from answering for another.
        ++id;
        std::optional<YouthPendingOperation> saved;
        if (c.ageMs) {
            saved = aged(*c.ageMs);
            finishVoid(store().save(id, *saved, QStringLiteral("claim")));
        } else {
            // The raw text goes straight into storage, because save() takes a record and could not
            // produce these malformed ones.
            finishVoid(HiveUtil().setString(keyOf(id), c.raw));
        }
        // The entry must be there before the read. Otherwise a write that never happened would
        // look the same as a record that the read deleted.
        ASSERT_TRUE(HiveUtil().containsKey(keyOf(id))) << c.what;
        const std::optional<YouthPendingOperation> got = read(id);
        EXPECT_EQ(got.has_value(), c.kept) << c.what;
        // Reading has a side effect: a record that is too old or unreadable is removed from
        // storage as well as not returned.
        EXPECT_EQ(HiveUtil().containsKey(keyOf(id)), c.kept) << c.what;
        if (c.kept && saved) EXPECT_EQ(got->requestNo, saved->requestNo) << c.what;
    }
}

TEST_F(YouthPendingOperationTest, KeysNeedAUserAPositiveIdAndAKnownKind)
{
    // A missing user, an id of 0 and an unknown kind each give no key. The arguments run kind, id,
    // user, while the key text puts the user first.
    EXPECT_FALSE(YouthPendingOperationStore::key(QStringLiteral("claim"), 5, std::nullopt));
    EXPECT_FALSE(YouthPendingOperationStore::key(QStringLiteral("claim"), 0, 21));
    EXPECT_FALSE(YouthPendingOperationStore::key(QStringLiteral("follow"), 5, 21));
    EXPECT_EQ(YouthPendingOperationStore::key(QStringLiteral("registration"), 42, 815),
              QStringLiteral("youthHomePendingOperation:815:registration:42"));

    // Logged out: nothing is stored or read.
    finishVoid(store().save(5, store().create(), QStringLiteral("claim")));
    EXPECT_TRUE(HiveUtil().keysWithPrefix(QStringLiteral("youthHomePendingOperation")).isEmpty());
    signIn();
    finishVoid(store().save(0, store().create(), QStringLiteral("claim")));
    finishVoid(store().save(5, store().create(), QStringLiteral("follow")));
    // Without a key, save() finishes quietly and writes nothing, even when a user is signed in.
    // The search by prefix would also catch an entry stored under an unexpected kind or id.
    EXPECT_TRUE(HiveUtil().keysWithPrefix(QStringLiteral("youthHomePendingOperation")).isEmpty());

    // Answers keep their order and values through the store.
    core::Json answers = core::Json::object();
    // The names go in as 9, 2, 5, in no sorted order, so a store that sorted them would give a
    // different dump below.
    answers["9"] = "张三";
    answers["2"] = core::Json::array({"a", "b"});
    answers["5"] = "+86 138-0000-0000";
    const YouthPendingOperation op = store().create(answers);
    finishVoid(store().save(7, op, QStringLiteral("registration")));
    const auto back = read(7, QStringLiteral("registration"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->answers.dump(), answers.dump());
    EXPECT_EQ(back->requestNo, op.requestNo);
    finishVoid(store().clear(7, QStringLiteral("registration")));
    EXPECT_FALSE(read(7, QStringLiteral("registration")));

    // A write that fails reaches the caller.
    store().setWriterForTesting([](QString, QString) -> QCoro::Task<> {
        // The co_return after the throw is never reached but makes the lambda a coroutine, so the
        // error travels inside the task and comes out where it is awaited, not at the call.
        throw HiveError(QStringLiteral("disk full"));
        co_return;
    });
    EXPECT_EQ(finish(youthPendingSaveFails(op)).value, true);
    // The hook sits on the shared store, so it is taken off again before other tests save through
    // it.
    store().setWriterForTesting(nullptr);
}

TEST_F(YouthPendingOperationTest, TheConfirmationShowsThePointsAndRunsOnce)
{
    int runs = 0;
    const QString tag = QStringLiteral("youth_home_claim_confirm_dialog");
    YouthActionConfirmDialog::show(QStringLiteral("确认领取"), QStringLiteral("领取后将扣除积分。"),
                                   [&runs]() -> QCoro::Task<> {
                                       ++runs;
                                       co_return;
                                   },
                                   QStringLiteral("周末观影券"), QStringLiteral("兑换券"), tag, QStringLiteral("确认领取"),
                                   {true, 20, 30});
    advance(300);
    auto *content = dialogContent<YouthActionConfirmContent>(tag);
    ASSERT_NE(content, nullptr);
    auto *panel = dynamic_cast<YouthInfoSection *>(content->pointsPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->valueOf(QStringLiteral("当前积分")), QStringLiteral("20 积分"));
    EXPECT_EQ(panel->valueOf(QStringLiteral("本次消耗")), QStringLiteral("30 积分"));
    // 20 - 30 = -10: the remainder is shown as a negative number and not held at 0, and the
    // shortage text below turns it round into 10 points missing.
    EXPECT_EQ(panel->valueOf(QStringLiteral("剩余积分")), QStringLiteral("-10 积分"));
    EXPECT_EQ(panel->accessibleName(), QStringLiteral("当前积分 20，本次消耗 30，剩余积分 -10"));
    ASSERT_NE(content->remainingLabel(), nullptr);
    EXPECT_EQ(content->remainingLabel()->palette().color(QPalette::WindowText), ThemeUtil::errorColor());
    ASSERT_NE(content->shortageLabel(), nullptr);
    EXPECT_EQ(content->shortageLabel()->text(), QStringLiteral("当前积分不足，还差 10 积分。"));
    // The first value of the points argument allows the claim, so the shortage alone disables the
    // button and replaces its label.
    EXPECT_EQ(content->confirmButton()->params().label, QStringLiteral("积分不足"));
    EXPECT_FALSE(content->confirmButton()->isActionEnabled());
    // Neither Escape nor the mask closes it; "取消" does.
    DialogLayer::backRequest();
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(tag));
    content->cancelAction()->activate();
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(tag));
    EXPECT_EQ(runs, 0);

    // Without points: no panel; a double press runs the action once, after closing.
    bool closedFirst = false;
    YouthActionConfirmDialog::show(QStringLiteral("立即领取"), QStringLiteral("确认领取该服务？"),
                                   [&runs, &closedFirst, tag]() -> QCoro::Task<> {
                                       // Whether the dialog is gone is recorded at the moment the
                                       // action starts; looking afterwards could not show which
                                       // came first.
                                       closedFirst = !DialogLayer::isShowing(tag);
                                       ++runs;
                                       co_return;
                                   },
                                   QStringLiteral("自习室预约"), QStringLiteral("服务"), tag, QStringLiteral("确认领取"));
    advance(300);
    content = dialogContent<YouthActionConfirmContent>(tag);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->pointsPanel(), nullptr);
    EXPECT_EQ(content->shortageLabel(), nullptr);
    ASSERT_TRUE(content->confirmButton()->isActionEnabled());
    content->confirm();
    // No time passes between the two calls, so the second meets a dialog that is already busy and
    // must be ignored. The busy flag is read before the clock moves, while the content is still on
    // screen.
    content->confirm();
    EXPECT_TRUE(content->confirmButton()->params().busy);
    advance(300);
    ASSERT_TRUE(until([&] { return runs == 1 && !DialogLayer::isShowing(tag); }));
    // The extra time gives a second run the chance to happen before the count is checked.
    advance(300);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(closedFirst);

    // Not allowed at all: disabled whatever the points.
    YouthActionConfirmDialog::show(QStringLiteral("确认领取"), QStringLiteral("积分不足"), {}, QStringLiteral("券"),
                                   QStringLiteral("兑换券"), tag, QStringLiteral("确认领取"), {false, 100, 10});
    advance(300);
    content = dialogContent<YouthActionConfirmContent>(tag);
    ASSERT_NE(content, nullptr);
    // 100 points cover the cost of 10, so there is no shortage and the label stays as given; the
    // first value, false, disables the button by itself.
    EXPECT_EQ(content->confirmButton()->params().label, QStringLiteral("确认领取"));
    EXPECT_FALSE(content->confirmButton()->isActionEnabled());
}
