// "我的权益" against the fake service: its request, the tab and status filters, what a
// card opens, and a logout elsewhere.

#include "youth/youth_fixture.h"

#include "fake_window_state_source.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_auth.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_pager.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/registration/youth_registration_result_dialog.h"
#include "pages/youth/rights/youth_right_detail_dialog.h"
#include "pages/youth/rights/youth_rights_dialog.h"

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// Seeds rights in the fake service, opens the dialog and checks three things: the content widget,
// the bodies and hit counts recorded per route, and the stack of open dialogs. Loads finish
// asynchronously, so a step that depends on a reply waits for it with until(). Tests that expect
// cards call signIn() before open(), because without an account the dialog raises the login and
// sends no rights request.
class YouthRightsListTest : public YouthFixture {
protected:
    // Returns null when the dialog's content cannot be found. Otherwise it waits for the first
    // load, so a caller can read cards and pages straight away.
    YouthRightsContent *open()
    {
        YouthRightsDialog{[](qint64) {}, [](qint64) {}}.show();
        advance(300);
        auto *content = dialogContent<YouthRightsContent>(QString::fromLatin1(YouthRightsDialog::kTag));
        if (content) until([content] { return !content->loading(); });
        return content;
    }
    int hits(const char *route) const { return youth->hits.value(QString::fromLatin1(route)); }
    // last() needs an entry, so this may be called only after a rights request has gone out.
    Json lastBody() const { return youth->bodies.value(QStringLiteral("rights")).last(); }

    FakeWindowStateSource windowState;
};

} // namespace

TEST_F(YouthRightsListTest, TheFirstPageAndAFailedTabSwitch)
{
    signIn();
    // Ten service rights at eight to a page make two pages. Right 200 is an activity and so counts
    // on another tab only.
    for (int i = 0; i < 10; ++i)
        youth->addRight({{"rightId", 100 + i}, {"contentType", "service"}, {"contentTitle", "自习室预约"}, {"status", "unused"}});
    youth->addRight({{"rightId", 200}, {"contentType", "activity"}, {"contentTitle", "读书会"}, {"status", "cancelled"}});
    YouthRightsContent *content = open();
    ASSERT_NE(content, nullptr);
    const Json body = lastBody();
    EXPECT_EQ(body["page"], 1);
    EXPECT_EQ(body["pageSize"], 8);
    EXPECT_EQ(body["contentType"], "service");
    // With no status chosen the key is left out of the request, not sent empty.
    EXPECT_FALSE(body.contains("status"));
    EXPECT_EQ(content->cards().size(), 8);
    EXPECT_EQ(content->totalPages(), 2);
    EXPECT_EQ(content->cards().first()->accessibleLabel(), QStringLiteral("查看自习室预约权益"));

    EXPECT_EQ(YouthRightsContent::statusChoices(QStringLiteral("service")).size(), 5);
    const auto activity = YouthRightsContent::statusChoices(QStringLiteral("activity"));
    // The size is asserted, not just expected, because entries 2 and 4 are read next.
    ASSERT_EQ(activity.size(), 7);
    EXPECT_EQ(YouthRightsContent::statusLabel(activity[2]), QStringLiteral("审核中"));
    EXPECT_EQ(YouthRightsContent::statusLabel(activity[4]), QStringLiteral("未通过"));

    // A status, then a failing tab switch: tab and status come back, with a toast.
    content->selectStatus(QStringLiteral("unused"));
    // The first request had no status, so looking for one in the last body proves that the
    // filtered request is the one that finished.
    ASSERT_TRUE(until([&] { return !content->loading() && lastBody().contains("status"); }));
    // The fault is set only once the status load is done, so it hits the tab switch alone.
    youth->faults[QStringLiteral("rights")] = YouthService::Fault::refusal;
    youth->refusalMessage = QStringLiteral("权益服务维护");
    content->tabActions().at(2)->activate();
    // Read before any wait: the new tab shows at once and the status is cleared, while the request
    // is still running.
    EXPECT_EQ(content->contentType(), QStringLiteral("activity"));
    EXPECT_FALSE(content->status());
    ASSERT_TRUE(until([&] { return !content->loading(); }));
    EXPECT_EQ(content->contentType(), QStringLiteral("service"));
    EXPECT_EQ(content->status(), QStringLiteral("unused"));
    EXPECT_TRUE(content->tabActions().at(0)->actionParams().selected);
    EXPECT_EQ(toast(), QStringLiteral("权益服务维护"));
    // The refused switch leaves the eight cards of the last good load in place.
    EXPECT_EQ(content->cards().size(), 8);

    youth->faults.clear();
    content->tabActions().at(2)->activate();
    // The type changes as soon as the tab is activated, so it is the loading check that waits for
    // the reply.
    ASSERT_TRUE(until([&] { return !content->loading() && content->contentType() == "activity"; }));
    ASSERT_EQ(content->cards().size(), 1);
    auto *tag = content->cards().first()->findChild<YouthTag *>();
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->text(), QStringLiteral("已终止"));
    EXPECT_EQ(tag->tone(), YouthTagTone::danger);
}

TEST_F(YouthRightsListTest, CardsOpenTheRightOrTheRegistrationAndTheCurrentPageReloads)
{
    signIn();
    // Nine rights, one registration and one record without an id make eleven. Page 2 therefore
    // holds three cards: right 108, registration 77 and the one without an id.
    for (int i = 0; i < 9; ++i) youth->addRight({{"rightId", 100 + i}, {"contentType", "service"}});
    youth->addRight({{"registrationId", 77}, {"contentType", "service"}});
    youth->addRight({{"contentType", "service"}, {"contentTitle", "无编号"}});
    youth->setRegistration(77, {{"registrationId", 77}, {"status", "pending"}});
    YouthRightsContent *content = open();
    content->load(2);
    ASSERT_TRUE(until([&] { return !content->loading() && content->page() == 2; }));
    ASSERT_EQ(content->cards().size(), 3);

    // Neither id: nothing, no reload.
    const int before = hits("rights");
    content->cards().at(2)->activate();
    advance(300);
    EXPECT_EQ(hits("rights"), before);

    // A registration without a right opens its progress; its "my rights" only closes it.
    content->cards().at(1)->activate();
    ASSERT_TRUE(until([&] { return DialogLayer::isShowing(QString::fromLatin1(YouthRegistrationResultDialog::kTag)); }));
    auto *result = dialogContent<YouthRegistrationResultContent>(QString::fromLatin1(YouthRegistrationResultDialog::kTag));
    ASSERT_NE(result, nullptr);
    // The service's copy changes first, so that the load() below brings in the cancelled state
    // and, with it, the button.
    youth->setRegistration(77, {{"registrationId", 77}, {"status", "cancelled"}});
    result->load();
    ASSERT_TRUE(until([&] { return result->registration() && result->registration()->status == "cancelled" && result->button(); }));
    result->button()->activate();
    ASSERT_TRUE(until([&] { return !DialogLayer::isShowing(QString::fromLatin1(YouthRegistrationResultDialog::kTag)); }));
    // The hit count alone is not enough: the next step takes a card, so the reload must have
    // finished too.
    ASSERT_TRUE(until([&] { return hits("rights") == before + 1 && !content->loading(); }));
    EXPECT_EQ(lastBody()["page"], 2);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(YouthRightsDialog::kTag)));

    // A right opens its detail; closing it reloads the same page.
    content->cards().at(0)->activate();
    ASSERT_TRUE(until([&] { return DialogLayer::isShowing(QString::fromLatin1(YouthRightDetailDialog::kTag)); }));
    auto *detail = dialogContent<YouthRightDetailContent>(QString::fromLatin1(YouthRightDetailDialog::kTag));
    ASSERT_NE(detail, nullptr);
    detail->close();
    ASSERT_TRUE(until([&] { return hits("rights") == before + 2 && !content->loading(); }));
    EXPECT_EQ(lastBody()["page"], 2);
}

TEST_F(YouthRightsListTest, ALogoutElsewhereShowsTheLoginPromptOnOneEmptyPage)
{
    signIn();
    for (int i = 0; i < 10; ++i) youth->addRight({{"rightId", 100 + i}, {"contentType", "service"}});
    YouthRightsContent *content = open();
    // Starting on page 2 of 2 makes the fall back to page 1 visible.
    content->load(2);
    ASSERT_TRUE(until([&] { return !content->loading() && content->page() == 2; }));
    // The account is emptied before the event is fired, so whoever handles the event already finds
    // nobody logged in.
    finishVoid(account->clear());
    eventBus.fire(LogoutSuccessEvent{});
    advance(0);
    EXPECT_TRUE(content->loginRequired());
    EXPECT_TRUE(content->items().isEmpty());
    EXPECT_EQ(content->page(), 1);
    EXPECT_EQ(content->totalPages(), 1);
    EXPECT_EQ(content->total(), 0);
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("登录后可查看领取和报名记录"));
    EXPECT_TRUE(content->stateView()->isVisibleTo(content));
}

TEST_F(YouthRightsListTest, LoggedOutTheLoginOpensAboveTheList)
{
    YouthRightsDialog{[](qint64) {}, [](qint64) {}}.show();
    const QString loginTag = QString::fromLatin1(youth_login_tags::kRights);
    ASSERT_TRUE(until([&] { return DialogLayer::find(loginTag).isOpen(); }));
    QStringList stack;
    for (const DialogHandle &shown : DialogLayer::dialogs()) stack.append(shown.tag());
    // A higher index in dialogs() means nearer the top; on failure the whole stack is printed.
    EXPECT_GT(stack.indexOf(loginTag), stack.indexOf(QString::fromLatin1(YouthRightsDialog::kTag)))
        << stack.join(QLatin1Char(' ')).toStdString();
    // Closing the login without signing in has to leave the list open with its prompt.
    DialogLayer::find(loginTag).close();
    YouthRightsContent *content = nullptr;
    ASSERT_TRUE(until([&] {
        // Time moves on and the content is looked up afresh in each pass, so no pointer from an
        // earlier pass is relied on.
        advance(50);
        content = dialogContent<YouthRightsContent>(QString::fromLatin1(YouthRightsDialog::kTag));
        return content && content->loginRequired();
    }));
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("登录后可查看领取和报名记录"));
    EXPECT_EQ(hits("rights"), 0);
}

TEST_F(YouthRightsListTest, CardsOfOneShapeAreOneHeightWhateverTheirFooterHolds)
{
    // A free service credential, a voucher bought with points, one whose points came back:
    // the footer line is as tall in each, so a tab switch moves nothing.
    YouthRightItemEntity base;
    base.contentTitle = QStringLiteral("免费自习座位预约");
    base.venueName = QStringLiteral("天河青年之家");
    base.operatorName = QStringLiteral("共青团天河区委员会");
    base.businessNo = QStringLiteral("YR20261201000");
    base.status = QStringLiteral("unused");
    const struct {
        const char *name;
        std::function<void(YouthRightItemEntity &)> shape;
    } rows[] = {
        {"free", [](YouthRightItemEntity &) {}},
        {"points", [](YouthRightItemEntity &r) {
             r.acquisitionType = QStringLiteral("points");
             r.pointsCost = 20;
         }},
        {"refunded", [](YouthRightItemEntity &r) { r.pointsRefunded = true; }},
    };
    std::optional<int> height;
    for (const auto &row : rows) {
        YouthRightItemEntity right = base;
        row.shape(right);
        YouthRightCard card(right, [] {});
        const int h = card.sizeHint().height();
        // The first row sets the height and so matches itself; the other two are measured against
        // it.
        if (!height) height = h;
        EXPECT_EQ(h, *height) << row.name;
    }
}
