// The right detail (credential hidden and shown), the registration progress (pending,
// rejected) and the rights list in both appearances, for a person to look at:
// build/shots/youth_right_*.png, youth_result_*.png and youth_rights_*.png.

#include "youth/youth_fixture.h"

#include "fake_window_state_source.h"

#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/registration/youth_registration_result_dialog.h"
#include "pages/youth/rights/youth_right_detail_dialog.h"
#include "pages/youth/rights/youth_rights_dialog.h"

using youthtest::YouthFixture;
using Json = fake::YouthService::Json;

namespace {

// Seeds two rights and two registrations, then walks through the dialogs once in light and once in
// dark, taking a picture at each stage. Each dialog is shown, settled until its load is over, shot
// and closed before the next one opens. The few checks make sure that a picture shows the state
// its name promises; how it looks is left to a person.
class YouthRightsScreensTest : public YouthFixture {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp(), so the base is called by hand, before the
        // sign-in and the seeding that build on it.
        YouthFixture::SetUp();
        signIn();
        // The full case: every line of the detail has something to show, and a credential is on
        // offer.
        youth->addRight({{"rightId", 1001},
                         {"businessNo", "YR20260501001"},
                         {"contentType", "voucher"},
                         {"contentTypeText", "兑换券"},
                         {"contentId", 7},
                         {"contentTitle", "周末青年电影放映会观影券"},
                         {"venueName", "青年影院"},
                         {"operatorName", "共青团天河区委员会"},
                         {"venueAddress", "天河路 1 号青年广场 3 楼"},
                         {"boundAccount", "138****0021"},
                         {"acquisitionType", "points"},
                         {"pointsCost", 20},
                         {"status", "unused"},
                         {"currentStartAt", "2026-05-01T09:00:00"},
                         {"currentEndAt", "2026-05-31T21:00:00"},
                         {"benefit", "凭券观影一次，含饮品一份"},
                         {"notice", "请提前 15 分钟到场，过期作废"},
                         {"credentialAvailable", true}});
        // The sparse case: the venue name is empty while the operator is set, the points were
        // refunded and no credential is offered.
        youth->addRight({{"rightId", 1002},
                         {"businessNo", "YR20260501002"},
                         {"contentType", "voucher"},
                         {"contentTitle", "青年书店满减券"},
                         {"venueName", ""},
                         {"operatorName", "共青团越秀区委员会"},
                         {"status", "cancelled"},
                         {"reason", "活动取消"},
                         {"acquisitionType", "points"},
                         {"pointsCost", 10},
                         {"pointsRefunded", true}});
        // The credential is stored apart from the right under the same id, because the detail
        // first loads without it and asks for it on a button press.
        youth->credentials.insert(1001, {{"rightId", 1001}, {"qrPayload", "youth-right:1001:2f8c"}, {"backupCode", "47310926"}});
        // Pending, so it has no review fields. Registration 42 below has been reviewed and carries
        // the reason, the refund and the new balance.
        youth->setRegistration(41, {{"registrationId", 41}, {"registrationNo", "RG2026050141"}, {"status", "pending"},
                                    {"submittedAt", "2026-05-01T10:12:00"}});
        youth->setRegistration(42, {{"registrationId", 42}, {"registrationNo", "RG2026050142"}, {"status", "rejected"},
                                    {"pointsCost", 20}, {"pointsRefunded", true}, {"quotaRestored", true},
                                    {"reviewReason", "报名人数已满"}, {"pointsBalance", 80},
                                    {"submittedAt", "2026-05-01T10:12:00"}, {"reviewedAt", "2026-05-02T09:00:00"}});
    }

    // Callers name W themselves, since it cannot be deduced from a lambda passed as a
    // std::function. The result is null when no such dialog is open, and ready is then not called.
    template<typename W>
    W *settle(const char *tag, const std::function<bool(W *)> &ready)
    {
        advance(300);
        W *content = dialogContent<W>(QString::fromLatin1(tag));
        if (content) until([&] { return ready(content); });
        return content;
    }

    void closeAll()
    {
        // The detail and the progress come before the list, so dialogs that can lie over the list
        // go first. One that is not showing is skipped.
        for (const char *tag : {YouthRightDetailDialog::kTag, YouthRegistrationResultDialog::kTag, YouthRightsDialog::kTag})
            if (DialogLayer::isShowing(QString::fromLatin1(tag))) DialogLayer::find(QString::fromLatin1(tag)).close();
        // Gives the closing time to finish, so that the next picture does not catch the old
        // dialog.
        advance(400);
    }

    FakeWindowStateSource windowState;
};

} // namespace

TEST_F(YouthRightsScreensTest, RightShots)
{
    // Set once before the loop, so both appearances are shot at the same size.
    window->resize(1200, 900);
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        YouthRightDetailDialog{1001, {}, {}}.show();
        auto *content = settle<YouthRightDetailContent>(YouthRightDetailDialog::kTag,
                                                        [](YouthRightDetailContent *c) { return !c->loading(); });
        ASSERT_NE(content, nullptr);
        // Must be taken before the button is pressed, as that reveals the credential.
        shoot(QStringLiteral("youth_right_hidden_") + theme);
        content->credentialButton()->activate();
        // The credential arrives with a second request, so the end of the first load says nothing
        // about it.
        ASSERT_TRUE(until([&] { return content->hasCredential(); }));
        shoot(QStringLiteral("youth_right_credential_") + theme);
        closeAll();
        // A right without a credential whose reply gives no reason.
        YouthRightDetailDialog{1002, {}, {}}.show();
        // The pointer is replaced, because the earlier content belonged to the dialog just closed.
        content = settle<YouthRightDetailContent>(YouthRightDetailDialog::kTag,
                                                  [](YouthRightDetailContent *c) { return !c->loading(); });
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->credentialNotice()->text(), QString::fromUtf8(YouthRightDetailContent::kNoCredentialNotice));
        shoot(QStringLiteral("youth_right_no_credential_") + theme);
        closeAll();

        YouthRegistrationResultDialog pending;
        pending.registrationId = 41;
        pending.show();
        ASSERT_NE((settle<YouthRegistrationResultContent>(YouthRegistrationResultDialog::kTag,
                                                           [](YouthRegistrationResultContent *c) { return !c->loading(); })),
                  nullptr);
        shoot(QStringLiteral("youth_result_pending_") + theme);
        closeAll();
        YouthRegistrationResultDialog rejected;
        rejected.registrationId = 42;
        // Given an opener for the rights, which the pending dialog above does without.
        rejected.onOpenRights = [] {};
        rejected.show();
        ASSERT_NE((settle<YouthRegistrationResultContent>(YouthRegistrationResultDialog::kTag,
                                                           [](YouthRegistrationResultContent *c) { return !c->loading(); })),
                  nullptr);
        shoot(QStringLiteral("youth_result_rejected_") + theme);
        closeAll();

        YouthRightsDialog{}.show();
        auto *rights = settle<YouthRightsContent>(YouthRightsDialog::kTag, [](YouthRightsContent *c) { return !c->loading(); });
        ASSERT_NE(rights, nullptr);
        // The list starts on the service tab, where neither seeded right belongs. Tab 1 holds the
        // vouchers, and both rights are vouchers.
        rights->tabActions().at(1)->activate();
        // Two cards can only come from the voucher reply, so this does not pass on the state
        // before the switch.
        ASSERT_TRUE(until([&] { return !rights->loading() && rights->cards().size() == 2; }));
        shoot(QStringLiteral("youth_rights_list_") + theme);
        rights->tabActions().at(2)->activate();
        // No activity was seeded, so tab 2 settles on the empty state.
        ASSERT_TRUE(until([&] { return !rights->loading() && rights->items().isEmpty(); }));
        shoot(QStringLiteral("youth_rights_empty_") + theme);
        closeAll();
    }
}
