// The right detail and its one-time credential against the fake service, with a window
// state the test sets: when the credential is fetched, and every way it goes away.

#include "youth/youth_fixture.h"

#include "fake_window_state_source.h"
#include "log_capture.h"

#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_frame.h"
#include "pages/youth/kit/youth_info_section.h"
#include "pages/youth/kit/youth_tags.h"
#include "pages/youth/rights/youth_qr_code.h"
#include "pages/youth/rights/youth_right_detail_dialog.h"

#include <QLabel>

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;
using YouthService = fake::YouthService;

namespace {

// A right with its optional fields filled, so that a detail opened from it shows the full set of
// rows and a credential button. Tests needing less alter a copy or write a bare record.
Json fullRight(qint64 id)
{
    return {{"rightId", id},
            {"businessNo", "B" + std::to_string(id)},
            {"contentType", "voucher"},
            {"contentTypeText", "兑换券"},
            {"contentId", 7},
            {"contentTitle", "周末观影券"},
            {"venueId", 3},
            {"venueName", "青年影院"},
            {"venueAddress", "天河路 1 号"},
            {"boundAccount", "138****0021"},
            {"acquisitionType", "points"},
            {"pointsCost", 20},
            {"status", "unused"},
            {"benefit", "观影一次"},
            {"credentialAvailable", true}};
}

// Fixture that opens the detail of one right, fetches its credential on request and records which
// content and venue the links ask for.
class YouthRightDetailTest : public YouthFixture {
protected:
    YouthRightDetailContent *open(qint64 rightId)
    {
        // The dialog is a temporary, destroyed at the end of this statement. Its callbacks capture
        // the fixture and are still called later, as the content link in the first test shows.
        YouthRightDetailDialog{rightId, [this](qint64 id) { contents.append(id); },
                               [this](qint64 id) { venues.append(id); }}
            .show();
        advance(300);
        auto *content = dialogContent<YouthRightDetailContent>(QString::fromLatin1(YouthRightDetailDialog::kTag));
        // Waits for the detail only. The credential is a separate request, made through
        // showCredential().
        if (content) until([content] { return !content->loading(); });
        return content;
    }

    // Presses the button and waits until the credential is there. False means that there was no
    // button or that nothing arrived in time.
    bool showCredential(YouthRightDetailContent *content)
    {
        if (!content->credentialButton()) return false;
        content->credentialButton()->activate();
        return until([content] { return content->hasCredential(); });
    }

    // Tells the two requests apart: "right" is the detail, "credential" the one-time code.
    int hits(const char *route) const { return youth->hits.value(QString::fromLatin1(route)); }

    FakeWindowStateSource windowState;
    QList<qint64> contents;
    QList<qint64> venues;
};

} // namespace

// Walks through the normal use: nothing fetched on opening, one fetch on the button, everything
// forgotten on hiding, and a retry offered after a failure.
TEST_F(YouthRightDetailTest, OnlyTheButtonFetchesTheCredentialAndHidingForgetsIt)
{
    signIn();
    youth->addRight(fullRight(1001));
    YouthRightDetailContent *content = open(1001);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(content->detail());
    // The detail has finished loading by now, so a zero shows that opening alone does not ask for
    // the credential.
    EXPECT_EQ(hits("credential"), 0);
    // The title belongs to the frame around the content, so it is reached through the layer. The
    // cast gives null if the layer holds anything other than a frame.
    auto *frame = dynamic_cast<YouthDialogFrame *>(DialogLayer::find(QString::fromLatin1(YouthRightDetailDialog::kTag)).content());
    ASSERT_NE(frame, nullptr);
    // The title is the type text 兑换券 followed by 凭证.
    EXPECT_EQ(frame->titleLabel()->text(), QStringLiteral("兑换券凭证"));
    ASSERT_NE(content->credentialNotice(), nullptr);
    EXPECT_EQ(content->credentialNotice()->text(), QString::fromUtf8(YouthRightDetailContent::kHiddenNotice));
    ASSERT_NE(content->credentialButton(), nullptr);
    EXPECT_EQ(content->credentialButton()->params().label, QStringLiteral("显示核销凭证"));

    ASSERT_TRUE(showCredential(content));
    EXPECT_EQ(hits("credential"), 1);
    ASSERT_NE(content->qrCode(), nullptr);
    EXPECT_TRUE(content->qrCode()->hasCode());
    // The service's code 88481001 is shown with a space between the digits, so the expected text
    // is the spaced form.
    EXPECT_EQ(content->backupCode()->shownText(), QStringLiteral("8 8 4 8 1 0 0 1"));
    ASSERT_NE(content->hideAction(), nullptr);
    content->hideAction()->activate();
    // Hiding takes effect once pending work has run. Widgets are asked for again afterwards,
    // because the earlier QR widget no longer exists.
    advance(0);
    EXPECT_FALSE(content->hasCredential());
    EXPECT_EQ(content->qrCode(), nullptr);
    EXPECT_EQ(content->credentialButton()->params().label, QStringLiteral("显示核销凭证"));

    // The rows and the links.
    EXPECT_EQ(content->infoSection()->labels(),
              (QStringList{QStringLiteral("权益编号"), QStringLiteral("绑定账号"), QStringLiteral("适用场所"),
                           QStringLiteral("场所地址"), QStringLiteral("可用时间"), QStringLiteral("获取方式"),
                           QStringLiteral("使用限制")}));
    // The row combines two fields: acquired by points, at a cost of 20.
    EXPECT_EQ(content->infoSection()->valueOf(QStringLiteral("获取方式")), QStringLiteral("20 积分"));
    ASSERT_NE(content->descriptionSection(), nullptr);
    // The link hands over the contentId 7, not the id of the right.
    content->openContentAction()->activate();
    EXPECT_EQ(contents, QList<qint64>{7});

    // A failed fetch offers "重新获取".
    youth->faults[QStringLiteral("credential")] = YouthService::Fault::badGateway;
    content->credentialButton()->activate();
    // A failed fetch must leave an error and a button with a new label, so the user can try again
    // without reopening the dialog.
    ASSERT_TRUE(until([content] { return content->credentialError().has_value(); }));
    EXPECT_EQ(content->credentialButton()->params().label, QStringLiteral("重新获取"));
}

// A credential is shown only while the window is in front. The test takes it away by blur and by
// minimising, then lets a reply arrive too late.
TEST_F(YouthRightDetailTest, LeavingTheForegroundRemovesTheCredentialAndDropsALateReply)
{
    signIn();
    youth->addRight(fullRight(1001));
    YouthRightDetailContent *content = open(1001);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(showCredential(content));

    windowState.setForeground(false);
    advance(0);
    EXPECT_FALSE(content->hasCredential());
    EXPECT_EQ(content->qrCode(), nullptr);
    // The count is taken while the window is away, so the reload on return shows as exactly one
    // more.
    const int before = hits("right");
    windowState.setForeground(true);
    ASSERT_TRUE(until([&] { return hits("right") == before + 1 && !content->loading(); }));
    // The return refreshes the detail but must not bring the credential back; it takes another
    // press of the button.
    EXPECT_FALSE(content->hasCredential());
    EXPECT_EQ(content->credentialButton()->params().label, QStringLiteral("显示核销凭证"));

    // Minimised: the same.
    ASSERT_TRUE(showCredential(content));
    // Minimising is set apart from the foreground flag, which stays true here, so this state has
    // to remove the credential by itself.
    windowState.setMinimized(true);
    advance(0);
    EXPECT_FALSE(content->hasCredential());
    windowState.setMinimized(false);

    // A reply that lands after a blur is never shown.
    youth->faults[QStringLiteral("credential")] = YouthService::Fault::hold;
    content->credentialButton()->activate();
    ASSERT_TRUE(until([&] { return service->heldReplies().size() == 1; }));
    EXPECT_TRUE(content->credentialLoading());
    windowState.setForeground(false);
    advance(0);
    // The blur ends the loading state at once, without waiting for the reply.
    EXPECT_FALSE(content->credentialLoading());
    // The late reply is a complete, usable credential. If it were accepted, hasCredential() would
    // turn true, so the checks below can tell the difference.
    service->heldReplies().at(0)->release(fake::Reply::envelope(
        200, "ok", {{"rightId", 1001}, {"qrPayload", "late-payload"}, {"backupCode", "11112222"}}));
    // The reply must really have been delivered. Without this wait the checks could pass merely
    // because nothing had arrived yet.
    ASSERT_TRUE(until([&] { return !service->heldReplies().at(0)->isPending(); }));
    advance(100);
    // Coming back to the front must not reveal the late reply either.
    windowState.setForeground(true);
    advance(100);
    EXPECT_FALSE(content->hasCredential());
    EXPECT_EQ(content->qrCode(), nullptr);
}

TEST_F(YouthRightDetailTest, ALogoutElsewhereShowsTheLoginPromptAndDropsEverything)
{
    signIn();
    youth->addRight(fullRight(1001));
    YouthRightDetailContent *content = open(1001);
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(showCredential(content));
    // The account is empty before the event goes out, as at a logout made in another place in the
    // program.
    finishVoid(account->clear());
    eventBus.fire(LogoutSuccessEvent{});
    advance(0);
    EXPECT_FALSE(content->hasCredential());
    // A logout goes further than a blur: the detail goes as well, and the login prompt takes its
    // place.
    EXPECT_FALSE(content->detail());
    EXPECT_TRUE(content->loginRequired());
    ASSERT_NE(content->stateView(), nullptr);
    EXPECT_EQ(content->stateView()->params().message, QStringLiteral("登录后可查看权益与核销凭证"));
    EXPECT_EQ(content->stateView()->params().actionLabel, QStringLiteral("去登录"));
}

// First, rights that never had a credential to offer; then one whose credential is withdrawn while
// it is on the screen.
TEST_F(YouthRightDetailTest, AnUnavailableCredentialShowsTheReasonAndAReloadClearsAShownOne)
{
    signIn();
    Json right = fullRight(1001);
    youth->addRight(right);
    // The service's reason; without one, a short line of ours in place of an empty gap.
    const struct {
        qint64 id;
        Json reason;
        const char *shown;
    } rows[] = {{1002, "权益已过期，无法核销", "权益已过期，无法核销"},
                {1003, "", YouthRightDetailContent::kNoCredentialNotice},
                {1004, nullptr, YouthRightDetailContent::kNoCredentialNotice}};
    for (const auto &row : rows) {
        Json unavailable = right;
        unavailable["rightId"] = row.id;
        unavailable["credentialAvailable"] = false;
        // The null row leaves the field out of the record altogether, so the three rows cover a
        // given reason, an empty one and none. Erasing a key that is not there does nothing.
        if (row.reason.is_null()) unavailable.erase("unavailableReason");
        else unavailable["unavailableReason"] = row.reason;
        youth->addRight(unavailable);
        YouthRightDetailContent *content = open(row.id);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->credentialNotice()->text(), QString::fromUtf8(row.shown)) << row.id;
        // Without a credential to fetch there is no button at all, rather than a disabled one.
        EXPECT_EQ(content->credentialButton(), nullptr);
        // Closing here matters because the next open() looks for the same tag and would otherwise
        // find this content.
        content->close();
        advance(300);
    }

    YouthRightDetailContent *content = open(1001);
    ASSERT_TRUE(showCredential(content));
    // The service changes its mind while the code is visible. The dialog learns of it only through
    // the forced load below.
    youth->updateRight(1001, {{"credentialAvailable", false}, {"unavailableReason", "已核销"}});
    content->load(true);
    // Waits for the new detail and not for the loading flag, so the checks run against the answer
    // that withdrew the credential.
    ASSERT_TRUE(until([content] { return !content->detail()->credentialAvailable; }));
    EXPECT_FALSE(content->hasCredential());
    EXPECT_EQ(content->qrCode(), nullptr);
    EXPECT_EQ(content->credentialButton(), nullptr);
    EXPECT_EQ(content->credentialNotice()->text(), QStringLiteral("已核销"));
}

TEST_F(YouthRightDetailTest, AnEmptyPayloadStillShowsTheCodeAndNothingSecretIsLogged)
{
    // Capturing starts before the sign-in, so the lines searched at the end cover the whole test.
    testenv::LogCapture logs;
    signIn();
    youth->addRight(fullRight(1001));
    // An entry for the right replaces the credential the service would otherwise give. Its backup
    // code differs from the default, so each can be searched for separately.
    youth->credentials.insert(1001, {{"rightId", 1001}, {"businessNo", "B1001"}, {"qrPayload", ""}, {"backupCode", "12345678"}});
    YouthRightDetailContent *content = open(1001);
    ASSERT_TRUE(showCredential(content));
    EXPECT_TRUE(content->qrCode() == nullptr || !content->qrCode()->hasCode());
    // The backup code must be offered even when there is no QR code to draw; it is then the only
    // way to use the right.
    ASSERT_NE(content->backupCode(), nullptr);
    EXPECT_EQ(content->backupCode()->shownText(), QStringLiteral("1 2 3 4 5 6 7 8"));
    ASSERT_NE(content->hideAction(), nullptr);
    content->hideAction()->activate();
    advance(0);

    // Drops the replacement, so the second fetch brings the default credential and its values pass
    // through the program too.
    youth->credentials.clear();
    ASSERT_TRUE(showCredential(content));
    content->close();
    advance(300);
    // 12345678 comes from the first credential, the other two strings from the second. None of
    // them may appear in a line written while they were fetched, shown, hidden or closed.
    for (const QString &line : logs.rawLines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("12345678"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("youth-right:1001"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("88481001"))) << line.toStdString();
    }
}

// The text form may end up in a log, so it must show that a credential exists without giving its
// contents.
TEST_F(YouthRightDetailTest, TheCredentialsTextFormNamesNeitherSecret)
{
    YouthCredentialEntity credential;
    credential.rightId = 1001;
    credential.businessNo = QStringLiteral("B1001");
    credential.qrPayload = QStringLiteral("secret-payload");
    credential.backupCode = QStringLiteral("12345678");
    // Payload and backup code are merged into one redacted field. The whole text is compared, so a
    // field added to the output later fails here until it is considered.
    EXPECT_EQ(credential.toString(),
              QStringLiteral(R"({"rightId":1001,"businessNo":"B1001","credential":"[REDACTED]","issuedAt":null})"));
    // Setting the time shows that the other branch, with a date in place of null, keeps the
    // contents out as well.
    credential.issuedAt = QDateTime(QDate(2026, 5, 1), QTime(9, 30));
    const QString text = credential.toString();
    EXPECT_FALSE(text.contains(QStringLiteral("secret-payload")));
    EXPECT_FALSE(text.contains(QStringLiteral("12345678")));
    // Even the field names must be missing, so the text does not tell which of the two the
    // credential has.
    EXPECT_FALSE(text.contains(QStringLiteral("qrPayload")));
    EXPECT_FALSE(text.contains(QStringLiteral("backupCode")));
    // Only the part up to the minute is checked; what follows it is left open.
    EXPECT_TRUE(text.contains(QStringLiteral("2026-05-01T09:30")));
}

// Compares a nearly empty right with an activity to show which parts are left out, which get a
// dash and which change their label.
TEST_F(YouthRightDetailTest, TitleAndRowsFollowTheRight)
{
    signIn();
    // With no type text to build a title from, the title falls back to 权益详情.
    youth->addRight({{"rightId", 5}, {"contentType", "service"}});
    youth->addRight({{"rightId", 6}, {"contentType", "activity"}, {"contentTypeText", "活动报名"}});
    YouthRightDetailContent *content = open(5);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(YouthRightDetailContent::titleFor(content->detail()), QStringLiteral("权益详情"));
    // Two of the seven rows of a full right are gone, the address and the way of acquisition. The
    // others stay even without a value.
    EXPECT_EQ(content->infoSection()->labels(),
              (QStringList{QStringLiteral("权益编号"), QStringLiteral("绑定账号"), QStringLiteral("适用场所"),
                           QStringLiteral("可用时间"), QStringLiteral("使用限制")}));
    // A row that stays without a value shows a dash, so the label does not stand beside an empty
    // space.
    EXPECT_EQ(content->infoSection()->valueOf(QStringLiteral("权益编号")), QStringLiteral("—"));
    EXPECT_EQ(content->descriptionSection(), nullptr);
    content->close();
    advance(300);
    content = open(6);
    // With a type text the title is built again: 活动报名 followed by 凭证.
    EXPECT_EQ(YouthRightDetailContent::titleFor(content->detail()), QStringLiteral("活动报名凭证"));
    // An activity labels its time row 活动时间, where the service right above has 可用时间. The row is
    // there although the record gives no time.
    EXPECT_TRUE(content->infoSection()->labels().contains(QStringLiteral("活动时间")));
}
