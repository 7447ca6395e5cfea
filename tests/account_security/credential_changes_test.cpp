// The password reset, binding and changing the mobile number, and the account deletion,
// driven with QTest input against the fake service.

#include "security_support.h"

#include "await.h"

#include "data/http/http_settings.h"
#include "pages/account/login_dialog.h"
#include "utils/hive_util.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/security/delete_account_dialog.h"
#include "pages/account/security/reset_mobile_dialog.h"
#include "pages/account/security/reset_pwd_dialog.h"
#include "pages/account/sms_verify_dialog.h"
#include "widget/account/get_code_button.h"
#include "widget/account/underline_text_field.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/hud_util.h"

#include <QLabel>
#include <QPlainTextEdit>

using security::SecurityTest;

namespace {

// The credential login is one of the login dialog's tags; the tests use it to open that dialog and
// to check whether it is showing.
const QString kCredentialLoginTag = QString::fromLatin1(LoginDialog::kAccountTag);
const QString kPhoneTag = QString::fromLatin1(ResetMobileDialog::kTag);
const QString kDeleteTag = QString::fromLatin1(DeleteAccountDialog::kTag);
const QString kCredentialPassword = QStringLiteral("pw-7-Secret");

// Adds one account with a mobile number and calling code, plus helpers that open a dialog and type
// into it without confirming. Tests set the fake's answers before opening a dialog, click confirm
// themselves, and then check the recorded requests as well as the session, toasts and routes.
class CredentialChangesTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        // The fake checks request signatures against the default signing secret, so these flows
        // also cover the signing.
        service->verifySignaturesWith(HttpSettings::defaultSigningSecret());
        // The calling code matters for the number change without a ticket, whose request takes it
        // from the user.
        accounts->addAccount(QStringLiteral("13800000017"), kCredentialPassword,
                             {{"id", 17}, {"nick", "远山"}, {"mobile", "13800000017"}, {"mobileCountryCode", "86"}});
    }

    // Params left out by the caller keep their defaults. The pointer can be null and belongs to
    // the dialog, so it ends with the dialog.
    ResetMobilePanel *openPhone(ResetMobileLogic::Params params)
    {
        ResetMobileDialog{.params = params}.show();
        advance(300);
        return dialogContent<ResetMobilePanel>(kPhoneTag);
    }

    // Without a ticket the deletion follows the SMS route; with one, the ticket is sent along to
    // the second endpoint.
    DeleteAccountPanel *openDelete(std::optional<QString> ticket = std::nullopt)
    {
        DeleteAccountDialog{.verificationTicket = ticket}.show();
        advance(300);
        return dialogContent<DeleteAccountPanel>(kDeleteTag);
    }

    // Typing adds to the text already there: three spaces and then an x in a second call make four
    // characters.
    void typeReason(DeleteAccountPanel *panel, const QString &text)
    {
        panel->reasonField()->setFocus();
        type(panel->reasonField(), text);
    }

    void fillPhone(ResetMobilePanel *panel, const QString &mobile, const QString &code)
    {
        type(panel->mobileField()->lineEdit(), mobile);
        type(panel->codeField()->lineEdit(), code);
    }
};

} // namespace

TEST_F(CredentialChangesTest, TheNewPasswordNeedsSixCharactersAndStopsAtEighteen)
{
    // Opened directly with a number and code, so the length rules are tested without the SMS step.
    ResetPwdDialog{.option = PhoneNumberUtil::findByCode(QStringLiteral("86")),
                   .mobile = QStringLiteral("13800000017"),
                   .code = QStringLiteral("123456")}
        .show();
    ResetPwdPanel *panel = waitForPanel<ResetPwdPanel>();
    ASSERT_NE(panel, nullptr);
    // Five characters, one short of the minimum. The click below must then send no request,
    // whatever the button looks like.
    type(panel->passwordField()->lineEdit(), QStringLiteral("abcde"));
    EXPECT_FALSE(panel->confirmButton()->isActive());
    click(panel->confirmButton());
    settle(5);
    EXPECT_TRUE(requestsTo(QStringLiteral("/app/auth/resetPwd")).isEmpty());
    // The sixth character makes the password long enough.
    type(panel->passwordField()->lineEdit(), QStringLiteral("f"));
    EXPECT_TRUE(panel->confirmButton()->isActive());
    type(panel->passwordField()->lineEdit(), QStringLiteral("ghijklmnopqrstu")); // 21 typed
    // 6 + 15 = 21 characters were typed and the first 18, a to r, are kept; the rest is dropped
    // instead of replacing earlier ones.
    EXPECT_EQ(panel->passwordField()->text(), QStringLiteral("abcdefghijklmnopqr"));
    // One more key on the full field must leave the length at 18.
    type(panel->passwordField()->lineEdit(), QStringLiteral(" "));
    EXPECT_EQ(panel->passwordField()->text().size(), 18);
    EXPECT_TRUE(panel->passwordField()->obscureText());
    click(panel->eye());
    EXPECT_FALSE(panel->passwordField()->obscureText());
}

// Walks from the login dialog through the SMS check to the new password and back. The number,
// calling code and code typed in the SMS panel must arrive in the reset request without being
// entered again.
TEST_F(CredentialChangesTest, ForgottenPasswordGoesThroughTheCodeToANewPasswordAndBackToTheLogin)
{
    // Stored before the login dialog opens, so the agreement already counts as confirmed in this
    // flow.
    testenv::await(HiveUtil().setBool(QStringLiteral("isConfirmAgreement"), true));
    LoginDialog::show(kCredentialLoginTag);
    advance(300);
    auto *login = dialogContent<LoginPanel>(kCredentialLoginTag);
    ASSERT_NE(login, nullptr);
    click(login->forgotPassword());
    auto *sms = waitForPanel<SmsVerifyPanel>();
    ASSERT_NE(sms, nullptr);
    type(sms->mobileField()->lineEdit(), QStringLiteral("13800000017"));
    type(sms->codeField()->lineEdit(), QStringLiteral("123456"));
    click(sms->confirmButton());
    ResetPwdPanel *panel = waitForPanel<ResetPwdPanel>();
    ASSERT_NE(panel, nullptr);
    type(panel->passwordField()->lineEdit(), QStringLiteral("new-pass-1"));
    click(panel->confirmButton());
    click(panel->confirmButton()); // a double click resets once
    EXPECT_TRUE(toastShown(QString::fromUtf8(ResetPwdLogic::kResetDone)));
    // Both conditions are needed: the login has to be showing and the reset panel has to be gone.
    ASSERT_TRUE(pumpUntil([&] { return DialogLayer::isShowing(kCredentialLoginTag) && topPanel<ResetPwdPanel>() == nullptr; }));
    EXPECT_EQ(requestsTo(QStringLiteral("/app/auth/resetPwd")).size(), 1);
    const auto body = requestsTo(QStringLiteral("/app/auth/resetPwd")).first().json();
    EXPECT_EQ(bodyText(body, "countryCode"), QStringLiteral("86"));
    EXPECT_EQ(bodyText(body, "mobile"), QStringLiteral("13800000017"));
    EXPECT_EQ(bodyText(body, "code"), QStringLiteral("123456"));
    // Reads the password from the fake service, so the test covers the stored result and not just
    // the request.
    EXPECT_EQ(accounts->password(17), QStringLiteral("new-pass-1"));
}

TEST_F(CredentialChangesTest, AResetWhileLoggedInKeepsTheSessionAndOpensNoLogin)
{
    login(17);
    const qint64 generation = account->sessionGeneration();
    ResetPwdDialog{.option = PhoneNumberUtil::findByCode(QStringLiteral("86")),
                   .mobile = QStringLiteral("13800000017"),
                   .code = QStringLiteral("123456")}
        .show();
    ResetPwdPanel *panel = waitForPanel<ResetPwdPanel>();
    ASSERT_NE(panel, nullptr);
    type(panel->passwordField()->lineEdit(), QStringLiteral("another-9"));
    click(panel->confirmButton());
    // Success closes the panel; the settling afterwards leaves time for a login dialog to turn up
    // if one were opened by mistake.
    ASSERT_TRUE(pumpUntil([&] { return topPanel<ResetPwdPanel>() == nullptr; }));
    settle(10);
    EXPECT_TRUE(account->isLogin());
    // Being logged in would also hold after a logout and a new login, so the generation is
    // compared to show that the session was not replaced.
    EXPECT_EQ(account->sessionGeneration(), generation);
    EXPECT_FALSE(DialogLayer::isShowing(kCredentialLoginTag));

    // A refusal keeps the dialog and the text.
    ResetPwdDialog{.option = PhoneNumberUtil::findByCode(QStringLiteral("86")),
                   .mobile = QStringLiteral("13800000017"),
                   .code = QStringLiteral("000000")}
        .show();
    panel = waitForPanel<ResetPwdPanel>();
    type(panel->passwordField()->lineEdit(), QStringLiteral("third-pw"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QString::fromUtf8(fake::AccountService::kWrongCodeMessage)));
    // The same pointer shows that the dialog stayed open, rather than being closed and opened
    // again.
    EXPECT_EQ(topPanel<ResetPwdPanel>(), panel);
    EXPECT_EQ(panel->passwordField()->text(), QStringLiteral("third-pw"));
}

// The first part checks how many digits the mobile field keeps for a calling code, the second
// which endpoint and texts belong to binding and to changing the number.
TEST_F(CredentialChangesTest, TheMobileInputFollowsTheCallingCodeAndCodesGoByMode)
{
    login(17);
    struct Case {
        const char *name;
        QString callingCode;
        QString typed;
        QString kept;
    };
    // The expected lengths equal 15 minus the length of the calling code, but at least 4: 15 - 2 =
    // 13 and 15 - 3 = 12, while 15 - 12 = 3 becomes 4.
    const QList<Case> cases = {
        {"86 takes 13 digits", QStringLiteral("86"), QStringLiteral("138000012345678"), QStringLiteral("1380000123456")},
        {"a 12-character code takes 4", QStringLiteral("123456789012"), QStringLiteral("1234567"), QStringLiteral("1234")},
        {"a 3-digit code takes 12", QStringLiteral("852"), QStringLiteral("51234567890123"), QStringLiteral("512345678901")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResetMobilePanel *panel = openPhone({.bind = true});
        ASSERT_NE(panel, nullptr);
        // Set before typing, because the limit follows the code selected at that moment.
        panel->logic()->setOption(PhoneNumberUtil::findByCode(c.callingCode));
        type(panel->mobileField()->lineEdit(), c.typed);
        EXPECT_EQ(panel->mobileField()->text(), c.kept);
        // Closing the dialog gives the next case an empty field.
        drive(DialogLayer::dismiss(kPhoneTag));
    }

    struct Mode {
        bool bind;
        QString path;
        QString title;
        QString hint;
    };
    // The mode decides the endpoint that sends the code as well as the title and the hint.
    for (const Mode &m : {Mode{true, "/app/user/v2/mobile/send", "绑定手机号码", "请输入手机号码"},
                          Mode{false, "/app/sms/send", "修改手机号码", "请输入新的手机号码"}}) {
        SCOPED_TRACE(m.path.toStdString());
        ResetMobilePanel *panel = openPhone({.bind = m.bind});
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->titleWidget()->title(), m.title);
        EXPECT_EQ(panel->mobileField()->lineEdit()->placeholderText(), m.hint);
        // An invalid number sends nothing.
        type(panel->mobileField()->lineEdit(), QStringLiteral("1390000"));
        click(panel->codeButton());
        EXPECT_TRUE(toastShown(QString::fromUtf8(AccountFormRequests::kInvalidMobile)));
        // Completes the number in place: 1390000 followed by 1234 gives 13900001234.
        type(panel->mobileField()->lineEdit(), QStringLiteral("1234"));
        click(panel->codeButton());
        // A count of exactly one also proves that the earlier click with the short number sent
        // nothing.
        ASSERT_TRUE(pumpUntil([&] { return requestsTo(m.path).size() == 1; }));
        const auto body = requestsTo(m.path).first().json();
        EXPECT_EQ(bodyText(body, "mobile"), QStringLiteral("13900001234"));
        // Both modes send the same type; they differ in the path.
        EXPECT_EQ(body.value("type", 0), 4);
        // The countdown on the code button starts once the code has been sent.
        EXPECT_TRUE(pumpUntil([&] { return panel->logic()->codeController()->remainingSeconds() > 0; }));
        // Keys reach the form only once the loading indicator has finished closing.
        drive(DialogLayer::dismissLoading());
        // The confirm waits for exactly 6 digits.
        type(panel->codeField()->lineEdit(), QStringLiteral("12345"));
        EXPECT_FALSE(panel->confirmButton()->isActive());
        type(panel->codeField()->lineEdit(), QStringLiteral("6"));
        EXPECT_TRUE(panel->confirmButton()->isActive());
        drive(DialogLayer::dismiss(kPhoneTag));
    }
    EXPECT_TRUE(toastShown(QStringLiteral("验证码已发送"))); // the service's words
}

TEST_F(CredentialChangesTest, ABindUpdatesTheUserAndCloses)
{
    // Set before the login, so the session starts with a user who has no number and the bind has
    // something to add.
    accounts->setUserField(17, "mobile", nullptr);
    login(17);
    ResetMobilePanel *panel = openPhone({.bind = true});
    ASSERT_NE(panel, nullptr);
    fillPhone(panel, QStringLiteral("13900001234"), QStringLiteral("123456"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QString::fromUtf8(ResetMobileLogic::kBound)));
    ASSERT_TRUE(pumpUntil([&] { return !DialogLayer::isShowing(kPhoneTag); }));
    ASSERT_TRUE(account->user().has_value());
    // The local user must carry the new number after the bind. The session goes on, unlike after a
    // change of number.
    EXPECT_EQ(account->user()->mobile.value_or(QString()), QStringLiteral("13900001234"));
    EXPECT_TRUE(account->isLogin());
}

TEST_F(CredentialChangesTest, AChangeWithATicketLogsOutAndReturnsToTheMainPage)
{
    login(17);
    // Makes the ticket known to the fake service before the dialog sends it.
    accounts->changeTickets << QStringLiteral("ct_given");
    ResetMobilePanel *panel = openPhone({.changeTicket = QStringLiteral("ct_given")});
    ASSERT_NE(panel, nullptr);
    fillPhone(panel, QStringLiteral("13900001234"), QStringLiteral("123456"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QString::fromUtf8(ResetMobileLogic::kChanged)));
    // Waits for the session end and its event together, so the route is checked after the logout
    // has run.
    ASSERT_TRUE(pumpUntil([&] { return !account->isLogin() && logoutEvents == 1; }));
    EXPECT_EQ(routes, QStringList{QStringLiteral("/")});
    EXPECT_TRUE(DialogLayer::isShowing(kPhoneTag)); // it stays until closed
    const auto body = requestsTo(QStringLiteral("/app/user/resetMobile")).first().json();
    EXPECT_EQ(bodyText(body, "changeTicket"), QStringLiteral("ct_given"));
    EXPECT_EQ(bodyText(body, "newMobile"), QStringLiteral("13900001234"));
    EXPECT_EQ(bodyText(body, "newCountryCode"), QStringLiteral("86"));
    // The ticket stands in for the old number, so neither the old number nor its calling code may
    // be sent.
    EXPECT_FALSE(body.contains("mobile"));
    EXPECT_FALSE(body.contains("countryCode"));
}

// The service accepts the change, but the logout that follows cannot write the pending saves. The
// session must then survive, with no route change and no logout event.
TEST_F(CredentialChangesTest, AChangeWhoseLogoutCannotSaveStaysLoggedIn)
{
    login(17);
    ResetMobilePanel *panel = openPhone({.oldMobile = QStringLiteral("13800000017")});
    ASSERT_NE(panel, nullptr);
    // Switched on after the login and before the confirm, so it affects the logout that the change
    // starts.
    hooks.failing << QStringLiteral("flush");
    fillPhone(panel, QStringLiteral("13900001234"), QStringLiteral("123456"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QString::fromUtf8(AccountFormRequests::kLogoutSaveUnfinished)));
    // A late logout would show up during this wait, before the checks that it did not happen.
    settle(10);
    EXPECT_TRUE(account->isLogin());
    EXPECT_TRUE(routes.isEmpty());
    EXPECT_EQ(logoutEvents, 0);
    // Without a ticket the old number goes, with the user's calling code.
    const auto body = requestsTo(QStringLiteral("/app/user/resetMobile")).first().json();
    EXPECT_EQ(bodyText(body, "mobile"), QStringLiteral("13800000017"));
    EXPECT_EQ(bodyText(body, "countryCode"), QStringLiteral("86"));
    EXPECT_FALSE(body.contains("changeTicket"));
}

// Runs the waiting hours through the JSON forms the service might send. Whole numbers from 0 up
// are accepted, also as text; negative, fractional, missing and other values give the failure line
// and block the deletion.
TEST_F(CredentialChangesTest, TheDeletionNoticeFollowsThePolicy)
{
    login(17);
    const QString revoke = QStringLiteral("如需撤销，请在等待期结束前联系客服\n到期后无法撤销");
    struct Case {
        const char *name;
        // A JSON value instead of an int, so that a case can hold text, a fraction or null.
        nlohmann::ordered_json waitHours;
        QStringList lines;
        bool usable;
    };
    const QString first = QStringLiteral("提交后将退出登录并暂停账号使用");
    const QString failed = QString::fromUtf8(DeleteAccountLogic::kPolicyFailed);
    // Zero hours has its own wording and no line about revoking, since there is no waiting period
    // to revoke in. A fraction such as 2.5 is refused, not rounded.
    const QList<Case> cases = {
        {"0 hours", 0, {first, QStringLiteral("确认后立即注销，无法撤销")}, true},
        {"72 hours", 72, {first, QStringLiteral("提交申请后等待 72 小时正式注销"), revoke}, true},
        {"72 as text", "72", {first, QStringLiteral("提交申请后等待 72 小时正式注销"), revoke}, true},
        {"negative", -1, {first, failed}, false},
        {"not a number", "x", {first, failed}, false},
        {"a fraction", 2.5, {first, failed}, false},
        {"absent", nullptr, {first, failed}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog asks for the policy as it opens, so the answer has to be set first.
        security->waitHours = c.waitHours;
        DeleteAccountPanel *panel = openDelete();
        ASSERT_NE(panel, nullptr);
        // The second notice line shows the loading text until the answer has been handled, so a
        // change there marks the end of the load.
        ASSERT_TRUE(pumpUntil([&] { return panel->noticeLines().value(1) != QString::fromUtf8(DeleteAccountLogic::kPolicyLoading); }));
        EXPECT_EQ(panel->noticeLines(), c.lines);
        EXPECT_EQ(panel->retryLine()->isVisible(), !c.usable);
        // A valid reason is entered in each case, which leaves the policy as the thing that
        // decides whether the button is enabled.
        typeReason(panel, QStringLiteral("不再使用"));
        EXPECT_EQ(panel->confirmButton()->isEnabled(), c.usable);
        drive(DialogLayer::dismiss(kDeleteTag));
    }

    // A failure, then a click on the line loads the policy again.
    security->waitHours = "x";
    DeleteAccountPanel *panel = openDelete();
    ASSERT_TRUE(pumpUntil([&] { return panel->retryLine()->isVisible(); }));
    // The service recovers before the click, so the second load succeeds within the same dialog.
    security->waitHours = 24;
    click(panel->retryLine());
    ASSERT_TRUE(pumpUntil([&] { return panel->logic()->expectedWaitHours() == 24; }));
    EXPECT_FALSE(panel->retryLine()->isVisible());
    // One request for each of the seven cases, one for the dialog opened after them and one for
    // the retry: 7 + 2 = 9.
    EXPECT_EQ(requestsTo(QStringLiteral("/app/user/deletion-policy")).size(), int(cases.size()) + 2);
    // A reason of spaces only keeps the button off.
    typeReason(panel, QStringLiteral("   "));
    EXPECT_FALSE(panel->confirmButton()->isEnabled());
    typeReason(panel, QStringLiteral("x"));
    EXPECT_TRUE(panel->confirmButton()->isEnabled());
    // The counter includes the three spaces, 3 + 1 = 4, although spaces alone do not count as a
    // reason.
    EXPECT_EQ(panel->counter()->text(), QStringLiteral("4/200"));
}

// Two loads overlap and their answers arrive in reverse order. The first is held back, the second
// brings 0 hours, and the first then arrives with 72, which must not replace the newer value.
TEST_F(CredentialChangesTest, AnOlderPolicyAnswerArrivingLateIsDropped)
{
    login(17);
    security->holdPolicy = true;
    DeleteAccountPanel *panel = openDelete();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return service->heldReplies().size() == 1; }));
    // Lets the second request be answered at once while the first stays parked.
    security->holdPolicy = false;
    security->waitHours = 0;
    panel->logic()->loadDeletionPolicy();
    // The newer answer has to be in before the old one is released; otherwise the order under test
    // would not occur.
    ASSERT_TRUE(pumpUntil([&] { return panel->logic()->expectedWaitHours() == 0; }));
    service->heldReplies().first()->release(
        fake::Reply::envelope(200, QStringLiteral("ok"), nlohmann::ordered_json{{"waitHours", 72}}));
    settle(10);
    EXPECT_EQ(panel->logic()->expectedWaitHours(), 0);
    // The shown text is checked too, as it could change even if the stored hours did not.
    EXPECT_EQ(panel->noticeLines().value(1), QStringLiteral("确认后立即注销，无法撤销"));
}

// The verification ticket selects the endpoint. The request carries the hours the user saw, even
// if the policy has changed since, and a successful deletion closes the dialog, logs out and goes
// to the main page.
TEST_F(CredentialChangesTest, TheDeletionGoesWhereItsVerificationSaysWithTheHoursShown)
{
    struct Case {
        const char *name;
        std::optional<QString> ticket;
        QString path;
    };
    const QList<Case> cases = {
        {"after an SMS verification", std::nullopt, QStringLiteral("/app/user/delete")},
        {"after a QQ verification", QStringLiteral("vt_delete_1"), QStringLiteral("/app/user/v2/delete")},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The deletion ends the session, so the second case needs a new login and fresh counters.
        login(17);
        logoutEvents = 0;
        routes.clear();
        // Gives 48 and then 49 hours, so a value left over from the first round would be noticed
        // in the second.
        security->waitHours = 48 + round++;
        DeleteAccountPanel *panel = openDelete(c.ticket);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return panel->logic()->expectedWaitHours().has_value(); }));
        // Copied before the service's policy changes, as the value the request is compared with.
        const int shown = *panel->logic()->expectedWaitHours();
        // The service's policy moves on; the request carries what was shown.
        security->waitHours = 1;
        // The blanks around the reason are there to be trimmed; the request must contain just the
        // words.
        typeReason(panel, QStringLiteral("  换号了 "));
        click(panel->confirmButton());
        click(panel->confirmButton()); // once
        EXPECT_TRUE(toastShown(QString::fromUtf8(fake::AccountSecurityService::kDeleteAccepted)));
        ASSERT_TRUE(pumpUntil([&] { return !account->isLogin() && logoutEvents == 1; }));
        EXPECT_FALSE(DialogLayer::isShowing(kDeleteTag));
        EXPECT_EQ(routes, QStringList{QStringLiteral("/")});
        // Confirm was clicked twice but may send one request. The two cases use different paths,
        // so the first round does not add to the second count.
        ASSERT_EQ(requestsTo(c.path).size(), 1);
        const auto body = requestsTo(c.path).first().json();
        EXPECT_EQ(bodyText(body, "reason"), QStringLiteral("换号了"));
        // The fallback of -1 makes a missing field fail, because the hours shown are 48 or 49.
        EXPECT_EQ(body.value("expectedWaitHours", -1), shown);
        EXPECT_EQ(bodyText(body, "verificationTicket"), c.ticket.value_or(QString()));
        // An empty text could mean a missing or an empty field, so this check requires the field
        // to be left out when there is no ticket.
        EXPECT_EQ(body.contains("verificationTicket"), c.ticket.has_value());
    }
}

// A refused deletion leaves the user logged in and able to try again: the dialog loads the policy
// anew and the typed reason stays.
TEST_F(CredentialChangesTest, AFailedDeletionKeepsTheReasonAndReloadsThePolicy)
{
    login(17);
    security->refuseDelete = true;
    DeleteAccountPanel *panel = openDelete();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->logic()->expectedWaitHours().has_value(); }));
    typeReason(panel, QStringLiteral("理由"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QString::fromUtf8(fake::AccountSecurityService::kDeleteRefused)));
    // The first request came from opening the dialog, the second from the refusal.
    ASSERT_TRUE(pumpUntil([&] { return requestsTo(QStringLiteral("/app/user/deletion-policy")).size() == 2; }));
    // The button becomes usable again once the reloaded policy is in, without the reason being
    // typed again.
    ASSERT_TRUE(pumpUntil([&] { return panel->confirmButton()->isEnabled(); }));
    EXPECT_EQ(panel->reasonField()->toPlainText(), QStringLiteral("理由"));
    EXPECT_TRUE(account->isLogin());
}

TEST_F(CredentialChangesTest, Screens)
{
    login(17);
    for (bool dark : {false, true}) {
        // The theme is set before the dialogs are opened, so each one is built in the colours it
        // is pictured in.
        setDark(dark);
        ResetPwdDialog{.option = PhoneNumberUtil::findByCode(QStringLiteral("86")),
                       .mobile = QStringLiteral("13800000017"),
                       .code = QStringLiteral("123456")}
            .show();
        ResetPwdPanel *pwd = waitForPanel<ResetPwdPanel>();
        ASSERT_NE(pwd, nullptr);
        type(pwd->passwordField()->lineEdit(), QStringLiteral("secret-1"));
        shoot(QStringLiteral("reset_password"));
        drive(DialogLayer::dismissAll(false));

        // Binding and changing share one panel, so each mode gets a picture of its own.
        for (bool bind : {true, false}) {
            ResetMobilePanel *phone = openPhone({.bind = bind});
            ASSERT_NE(phone, nullptr);
            shoot(bind ? QStringLiteral("bind_mobile") : QStringLiteral("change_mobile"));
            drive(DialogLayer::dismissAll(false));
        }

        struct Policy {
            QString name;
            nlohmann::ordered_json hours;
            bool hold;
        };
        // Covers the four states of the notice: still loading, failed, immediate deletion and a
        // waiting period.
        for (const Policy &p : {Policy{"loading", 0, true}, Policy{"failed", "x", false}, Policy{"0h", 0, false},
                                Policy{"72h", 72, false}}) {
            // Both values are set before the dialog opens, because opening it sends the policy
            // request.
            security->holdPolicy = p.hold;
            security->waitHours = p.hours;
            DeleteAccountPanel *panel = openDelete();
            ASSERT_NE(panel, nullptr);
            // With the reply held back the notice stays on the loading text, so that case waits
            // for the parked reply instead of for the text to change.
            if (!p.hold)
                pumpUntil([&] { return panel->noticeLines().value(1) != QString::fromUtf8(DeleteAccountLogic::kPolicyLoading); });
            else
                pumpUntil([&] { return !service->heldReplies().isEmpty(); });
            // With a reason filled in, the pictures differ in the policy alone, including its
            // effect on the confirm button.
            typeReason(panel, QStringLiteral("写作工具换了，不再需要这个账号"));
            shoot(QStringLiteral("delete_account_") + p.name);
            drive(DialogLayer::dismissAll(false));
        }
        security->holdPolicy = false;
    }
}
