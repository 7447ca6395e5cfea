// The identity verification chooser and the password check, against the fake service
// and the fake web-view window.

#include "security_support.h"

#include "await.h"

#include "data/http/http_settings.h"
#include "pages/account/identity/change_mobile_verify_method_dialog.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/security/delete_account_dialog.h"
#include "pages/account/security/reset_mobile_dialog.h"
#include "pages/account/sms_verify_dialog.h"
#include "widget/account/underline_text_field.h"
#include "widget/app_jump_util.h"

using security::FakeAuthWindow;
using security::SecurityTest;
using Method = VerifyMethodLogic::Method;

namespace {

// Dialogs are found, checked and dismissed by tag; the chooser's is needed in nearly every test
// here.
const QString kChooserTag = QString::fromLatin1(ChangeMobileVerifyMethodDialog::kTag);
const QString kVerifyPath = QStringLiteral("/app/user/v2/third/verify");

class IdentityVerifyTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        service->verifySignaturesWith(HttpSettings::defaultSigningSecret());
        // The record says QQ is open and WeChat is not. That is what the chooser falls back on
        // when the service names no third-party method, so the fallback cases below expect a QQ
        // row and no WeChat row.
        accounts->addAccount(QStringLiteral("13800000017"), QStringLiteral("pw-7-Secret"),
                             {{"id", 17}, {"nick", "远山"}, {"mobile", "13800000017"}, {"mobileCountryCode", "86"},
                              {"openQQ", true}, {"openWX", false}});
        // Both providers are bound on the service side, whatever the record says.
        thirdAuth->bind(QStringLiteral("qq-desktop"), 17);
        thirdAuth->bind(QStringLiteral("wechat-desktop"), 17);
        login(17);
    }

    // Returns the panel once both the methods answer and the web-view check are in; clicking a row
    // earlier could meet a half-ready chooser. Null when the dialog did not open. Where the web
    // view is missing the wait cannot succeed, so that test opens the dialog by hand.
    VerifyMethodPanel *openChooser(const QString &purpose)
    {
        ChangeMobileVerifyMethodDialog{.purpose = purpose}.show();
        advance(300);
        auto *panel = dialogContent<VerifyMethodPanel>(kChooserTag);
        if (panel) pumpUntil([panel] { return panel->logic()->methodsLoaded() && panel->logic()->webviewAvailable(); });
        return panel;
    }

    // The order is kept, so comparing with an expected list checks both which rows exist and how
    // they are sorted.
    static QList<Method> methodsOf(VerifyMethodPanel *panel)
    {
        QList<Method> found;
        for (VerifyMethodRow *row : panel->rows()) found << row->row().method;
        return found;
    }

    // QQ on the chooser through the fake provider.
    void verifyWithQq(VerifyMethodPanel *panel)
    {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
        // checks.
        ASSERT_NE(panel->row(Method::qq), nullptr);
        click(panel->row(Method::qq));
        FakeAuthWindow *window = waitForWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(followProvider(window));
    }
};

} // namespace

TEST_F(IdentityVerifyTest, TheRowsFollowThePurposeAndTheServicesAnswer)
{
    // The third-party list mixes a number, a number as text and junk: 1 gives the QQ row, "2" the
    // WeChat row, and "x" gives none. WeChat stands above QQ in the rows although 1 comes first
    // here, so the order is the chooser's own.
    const nlohmann::ordered_json everything = {{"password", true}, {"oldSms", true}, {"thirdAuths", {1, "2", "x"}}};
    // One run of the chooser: the purpose it opens with, the service's answer or refusal, and the
    // exact rows expected from top to bottom.
    struct Case {
        const char *name;
        QString purpose;
        nlohmann::ordered_json methods;
        bool refused;
        QList<Method> rows;
    };
    // The service's answer is narrowed by the purpose: with everything offered, a mobile change
    // gets five rows, while a deletion and the app lock lose the old number and the password. The
    // appeal row is there unless the answer says false, even after a failed request. In the last
    // case "true" is text, so the password row stays away, and the absent third-party list falls
    // back to QQ just as an empty one does.
    const QList<Case> cases = {
        {"a change may use everything", "mobile-change", everything, false,
         {Method::oldSms, Method::password, Method::wechat, Method::qq, Method::appeal}},
        {"a deletion never the number or password", "delete", everything, false, {Method::wechat, Method::qq, Method::appeal}},
        {"nor the app lock", "app-lock", everything, false, {Method::wechat, Method::qq, Method::appeal}},
        {"\"2\" as text is WeChat", "delete", {{"thirdAuths", {"2"}}}, false, {Method::wechat, Method::appeal}},
        {"an empty list falls back to the bound QQ", "delete", {{"thirdAuths", nlohmann::ordered_json::array()}}, false,
         {Method::qq, Method::appeal}},
        {"appeal false hides the service row", "delete", {{"thirdAuths", {2}}, {"appeal", false}}, false, {Method::wechat}},
        {"a failed request leaves the fallback and the service", "mobile-change", everything, true,
         {Method::qq, Method::appeal}},
        {"password only when true", "mobile-change", {{"password", "true"}, {"oldSms", true}}, false,
         {Method::oldSms, Method::qq, Method::appeal}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer must be in place before the chooser opens, because it loads the methods on
        // opening.
        security->methods = c.methods;
        security->refuseMethods = c.refused;
        VerifyMethodPanel *panel = openChooser(c.purpose);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(methodsOf(panel), c.rows);
        // Checked only where the row exists. Of 13800000017 the first three and last three digits
        // stay and the five between become stars.
        if (VerifyMethodRow *sms = panel->row(Method::oldSms)) EXPECT_EQ(sms->row().description, QStringLiteral("138*****017"));
        // Closed after each case, so that the next one builds a new panel and asks the service
        // again.
        drive(DialogLayer::dismiss(kChooserTag));
    }
    EXPECT_TRUE(toasts.isEmpty()); // a failed methods request is silent
}

TEST_F(IdentityVerifyTest, QqLeadsToWhatThePurposeNeeds)
{
    // The single entry 1 makes QQ the one third-party row for all three purposes.
    security->methods = {{"thirdAuths", {1}}};
    // A mobile change: the change dialog with the ticket.
    VerifyMethodPanel *panel = openChooser(QStringLiteral("mobile-change"));
    ASSERT_NE(panel, nullptr);
    verifyWithQq(panel);
    ASSERT_TRUE(pumpUntil([&] { return DialogLayer::isShowing(QString::fromLatin1(ResetMobileDialog::kTag)); }));
    EXPECT_FALSE(DialogLayer::isShowing(kChooserTag));
    auto *phone = dialogContent<ResetMobilePanel>(QString::fromLatin1(ResetMobileDialog::kTag));
    ASSERT_NE(phone, nullptr);
    // The dialog opens for changing a number, not for binding a first one.
    EXPECT_FALSE(phone->logic()->isBind());
    // The fake collects its tickets over the whole test, so the last one belongs to the
    // verification just made.
    EXPECT_EQ(phone->logic()->params().changeTicket.value_or(QString()), thirdAuth->tickets.last());
    EXPECT_EQ(bodyText(requestsTo(kVerifyPath).last().json(), "purpose"), QStringLiteral("mobile-change"));
    drive(DialogLayer::dismissAll(false));

    // A deletion: the deletion dialog with the ticket.
    panel = openChooser(QStringLiteral("delete"));
    verifyWithQq(panel);
    ASSERT_TRUE(pumpUntil([&] { return DialogLayer::isShowing(QString::fromLatin1(DeleteAccountDialog::kTag)); }));
    auto *deletion = dialogContent<DeleteAccountPanel>(QString::fromLatin1(DeleteAccountDialog::kTag));
    ASSERT_NE(deletion, nullptr);
    EXPECT_EQ(deletion->logic()->verificationTicket().value_or(QString()), thirdAuth->tickets.last());
    drive(DialogLayer::dismissAll(false));

    // The app lock: cleared, the editors flushed, back on the main page.
    hooks.calls.clear();
    panel = openChooser(QStringLiteral("app-lock"));
    verifyWithQq(panel);
    // The routes are not cleared before this part, so a size of one also shows that the two flows
    // above went nowhere.
    ASSERT_TRUE(pumpUntil([&] { return routes.size() == 1; }));
    EXPECT_EQ(routes, QStringList{QStringLiteral("/")});
    // The lock first, then the editors' saves.
    const qsizetype lock = hooks.calls.indexOf(QStringLiteral("appLock"));
    // A missing entry would be -1, and the comparison below could then pass without any lock call,
    // so this is asserted first.
    ASSERT_GE(lock, 0);
    // The search starts at the lock, so a flush made before it does not count.
    EXPECT_GT(hooks.calls.indexOf(QStringLiteral("flush"), lock), lock);
    // Comparing the whole list shows that the lock was cleared once, and with this flow's ticket.
    EXPECT_EQ(thirdAuth->appLockTickets, QStringList{thirdAuth->tickets.last()});
    EXPECT_FALSE(DialogLayer::isShowing(kChooserTag));
}

TEST_F(IdentityVerifyTest, AFlushThatFailsAfterTheLockWentStaysOnThePage)
{
    security->methods = {{"thirdAuths", {1}}};
    VerifyMethodPanel *panel = openChooser(QStringLiteral("app-lock"));
    ASSERT_NE(panel, nullptr);
    // Cleared after the chooser is open, so the calls recorded from here on come from the
    // verification.
    hooks.calls.clear();
    hooks.failing << QStringLiteral("flush");
    verifyWithQq(panel);
    // Waiting for the flush and then letting things settle gives a wrong navigation the time to
    // happen; checking the empty routes at once would prove little.
    ASSERT_TRUE(pumpUntil([&] { return hooks.calls.contains(QStringLiteral("flush")); }));
    settle(10);
    EXPECT_TRUE(hooks.calls.contains(QStringLiteral("appLock"))); // the lock stays cleared
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_TRUE(pumpUntil([&] { return log->contains(QStringLiteral("移除应用锁后保存编辑内容失败")); }));
}

TEST_F(IdentityVerifyTest, NoTicketOrARefusalKeepsTheChooser)
{
    security->methods = {{"thirdAuths", {1}}};
    // The option changes one switch of the fake provider; the message is the toast that must
    // follow.
    struct Case {
        const char *name;
        std::function<void(fake::ThirdAuthService::Options &)> option;
        QString message;
    };
    // Without a ticket the request itself succeeds, so the client has to supply its own message. A
    // refusal carries the service's message, and that is the one shown.
    const QList<Case> cases = {
        {"no ticket", [](auto &o) { o.noTicket = true; }, QString::fromUtf8(VerifyMethodLogic::kVerifyFailed)},
        {"refused", [](auto &o) { o.refuseVerify = true; }, QString::fromUtf8(fake::ThirdAuthService::kRefusedVerify)},
    };
    // Two purposes with two failures each make four runs, every one starting from a new chooser.
    for (const QString &purpose : {QStringLiteral("mobile-change"), QStringLiteral("delete")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(purpose.toStdString() + ": " + c.name);
            // Reset first, or the missing ticket of one run would carry over into the refusal of
            // the next.
            thirdAuth->options = {};
            c.option(thirdAuth->options);
            // Both purposes expect the same messages, so a toast left from an earlier run would
            // satisfy the check.
            toasts.clear();
            VerifyMethodPanel *panel = openChooser(purpose);
            ASSERT_NE(panel, nullptr);
            verifyWithQq(panel);
            EXPECT_TRUE(toastShown(c.message));
            EXPECT_TRUE(DialogLayer::isShowing(kChooserTag));
            EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(ResetMobileDialog::kTag)));
            EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(DeleteAccountDialog::kTag)));
            drive(DialogLayer::dismissAll(false));
            advance(400);
        }
    }
}

TEST_F(IdentityVerifyTest, ALogoutWhileTheWindowIsOpenSendsNothing)
{
    security->methods = {{"thirdAuths", {1}}};
    VerifyMethodPanel *panel = openChooser(QStringLiteral("mobile-change"));
    ASSERT_NE(panel, nullptr);
    click(panel->row(Method::qq));
    FakeAuthWindow *window = waitForWindow();
    ASSERT_NE(window, nullptr);
    // The account goes while the provider's window is still open; the provider answers only after
    // that.
    drive(account->clear());
    EXPECT_FALSE(followProvider(window));
    // The late answer gets time to be handled before the absence of a request is checked.
    settle(10);
    EXPECT_TRUE(requestsTo(kVerifyPath).isEmpty());
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(ResetMobileDialog::kTag)));
}

TEST_F(IdentityVerifyTest, WithoutTheRuntimeTheRowsOfferTheMissingComponent)
{
    security->methods = {{"thirdAuths", {1, 2}}};
    platform->available = false;
    // openChooser is not used, because it also waits for the web view to become available, which
    // does not happen here.
    ChangeMobileVerifyMethodDialog{.purpose = QStringLiteral("delete")}.show();
    advance(300);
    auto *panel = dialogContent<VerifyMethodPanel>(kChooserTag);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->logic()->methodsLoaded(); }));
    click(panel->row(Method::wechat));
    ASSERT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(AccountFormRequests::kWebviewRequiredTag)); }));
    // The runtime is checked before anything starts: no window is created and the service is not
    // asked for a challenge.
    EXPECT_TRUE(platform->windows.isEmpty());
    EXPECT_TRUE(thirdAuth->challenges.isEmpty());

    // The service row opens the customer-service page in the browser.
    QList<QUrl> opened;
    // Links land in the list instead of a browser, and true reports them as opened.
    AppJumpUtil::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // Only the notice is dismissed. The chooser beneath it is still there, so its panel can be
    // clicked again, and the appeal row works without the web view.
    drive(DialogLayer::dismiss(QString::fromLatin1(AccountFormRequests::kWebviewRequiredTag)));
    click(panel->row(Method::appeal));
    EXPECT_EQ(opened, QList<QUrl>{VerifyMethodLogic::customerServiceUrl()});
}

TEST_F(IdentityVerifyTest, TheOldNumberAndPasswordRowsOpenTheirDialogs)
{
    security->methods = {{"password", true}, {"oldSms", true}};
    VerifyMethodPanel *panel = openChooser(QStringLiteral("mobile-change"));
    ASSERT_NE(panel, nullptr);
    click(panel->row(Method::oldSms));
    ASSERT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(SmsVerifyDialog::kTag)); }));
    EXPECT_FALSE(DialogLayer::isShowing(kChooserTag));
    auto *sms = dialogContent<SmsVerifyPanel>(QString::fromLatin1(SmsVerifyDialog::kTag));
    ASSERT_NE(sms, nullptr);
    // The old number is verified for a mobile change and has to yield a change ticket, the same
    // kind of proof the password check gives.
    EXPECT_EQ(sms->logic()->purpose(), SmsVerifyLogic::changeMobile);
    EXPECT_TRUE(sms->logic()->useChangeTicket());
    drive(DialogLayer::dismissAll(false));

    panel = openChooser(QStringLiteral("mobile-change"));
    click(panel->row(Method::password));
    PasswordVerifyPanel *password = waitForPanel<PasswordVerifyPanel>();
    ASSERT_NE(password, nullptr);
    EXPECT_FALSE(DialogLayer::isShowing(kChooserTag));
}

TEST_F(IdentityVerifyTest, ThePasswordCheckGivesTheChangeTicket)
{
    ChangeMobilePasswordVerifyDialog{}.show();
    PasswordVerifyPanel *panel = waitForPanel<PasswordVerifyPanel>();
    ASSERT_NE(panel, nullptr);
    // Five characters leave the button inactive, and the sixth, typed below, activates it.
    type(panel->passwordField()->lineEdit(), QStringLiteral("wrong"));
    EXPECT_FALSE(panel->confirmButton()->isActive());
    type(panel->passwordField()->lineEdit(), QStringLiteral("1"));
    EXPECT_TRUE(panel->confirmButton()->isActive());
    // The field already holds 6 characters and 14 more are typed. Of these 20 it keeps 18.
    type(panel->passwordField()->lineEdit(), QStringLiteral("23456789012345")); // 20 typed
    EXPECT_EQ(panel->passwordField()->text().size(), 18);
    click(panel->confirmButton());
    // The second click follows while the first check is still under way and must not send another
    // request.
    click(panel->confirmButton()); // one request
    EXPECT_TRUE(toastShown(QStringLiteral("密码错误")));
    EXPECT_EQ(requestsTo(QStringLiteral("/app/user/mobile-change/verify")).size(), 1);
    // The very same panel is still on top, so a wrong password neither closes nor rebuilds the
    // dialog.
    EXPECT_EQ(topPanel<PasswordVerifyPanel>(), panel);
    EXPECT_EQ(panel->passwordField()->text().size(), 18); // the text stays

    // The field is full at 18 characters, so it has to be emptied before the right password can be
    // typed.
    panel->passwordField()->setText(QString());
    panel->passwordField()->lineEdit()->clear();
    type(panel->passwordField()->lineEdit(), QStringLiteral("pw-7-Secret"));
    advance(400);
    click(panel->confirmButton());
    ASSERT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(ResetMobileDialog::kTag)); }));
    // The password dialog has made way for the change dialog instead of staying below it.
    EXPECT_EQ(topPanel<PasswordVerifyPanel>(), nullptr);
    auto *phone = dialogContent<ResetMobilePanel>(QString::fromLatin1(ResetMobileDialog::kTag));
    EXPECT_EQ(phone->logic()->params().changeTicket.value_or(QString()), accounts->changeTickets.last());
    // The last request is the accepted one; the first was refused.
    const auto body = requestsTo(QStringLiteral("/app/user/mobile-change/verify")).last().json();
    EXPECT_EQ(bodyText(body, "verifyType"), QStringLiteral("PASSWORD"));
}

TEST_F(IdentityVerifyTest, Screens)
{
    // The service offers everything, so the differences between the pictures come from the purpose
    // alone.
    security->methods = {{"password", true}, {"oldSms", true}, {"thirdAuths", {1, 2}}};
    for (bool dark : {false, true}) {
        setDark(dark);
        for (const QString &purpose : {QStringLiteral("mobile-change"), QStringLiteral("delete"), QStringLiteral("app-lock")}) {
            VerifyMethodPanel *panel = openChooser(purpose);
            ASSERT_NE(panel, nullptr);
            // The pointer rests on the first row so that the picture shows it hovered.
            QTest::mouseMove(panel->rows().first());
            shoot(QStringLiteral("verify_methods_") + purpose);
            drive(DialogLayer::dismissAll(false));
        }
        ChangeMobilePasswordVerifyDialog{}.show();
        PasswordVerifyPanel *password = waitForPanel<PasswordVerifyPanel>();
        ASSERT_NE(password, nullptr);
        // Eight characters are enough for the confirm button to appear active.
        type(password->passwordField()->lineEdit(), QStringLiteral("secret-1"));
        shoot(QStringLiteral("verify_password"));
        drive(DialogLayer::dismissAll(false));
    }
}
