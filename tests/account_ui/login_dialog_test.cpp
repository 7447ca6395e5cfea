// The login dialog driven with QTest input against the fake service: the confirm rule,
// what a login request carries, consent, a whole password login, modes, the code
// request, attempts that are refused or overtaken, and where the dialog is opened from.

#include "account_ui_support.h"

#include "data/account/login_session.h"
#include "data/http/http_settings.h"
#include "data/local/local_data_progress.h"
#include "pages/account/account_dialogs.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/login_dialog.h"
#include "pages/account/manage/edit_account_dialog.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/logics/login_dialog_logic.h"
#include "pages/account/sms_verify_dialog.h"
#include "utils/device_util.h"
#include "utils/hive_util.h"
#include "widget/account/country_code_button.h"
#include "widget/account/get_code_button.h"
#include "widget/account/underline_text_field.h"
#include "widget/app_jump_util.h"
#include "widget/sync/sync_feedback_actions.h"

using accountui::AccountUiTest;

namespace {

const QString kLoginTag = QString::fromLatin1(LoginDialog::kAccountTag);
// Used both to set up held replies and to look up recorded requests, so a changed path needs
// changing in one place.
const QString kPwdLoginPath = QStringLiteral("/app/auth/pwdLogin");
const QString kMobileLoginPath = QStringLiteral("/app/auth/mobileLogin");
// A distinctive text, so that finding it in a log line can only mean that the password was written
// there.
const QString kUserPassword = QStringLiteral("pw-7-Secret");

// Starts each test as a guest with two known users. Number 17 has a password set here and serves
// the password logins, while 7 serves the code logins and the direct login(7).
class LoginDialogTest : public AccountUiTest {
protected:
    void SetUp() override
    {
        AccountUiTest::SetUp();
        service->verifySignaturesWith(HttpSettings::defaultSigningSecret());
        addUser(7, QStringLiteral("青山"));
        accounts->addAccount(QStringLiteral("13800000017"), kUserPassword, {{"id", 17}, {"nick", "远山"}});
        // Replaces the error reporter's switch with a recorder. Tests wait on the length of the
        // list to learn that a tick has been handled.
        AccountFormHooks::instance().setClientErrorUploadEnabled = [this](bool enabled) -> QCoro::Task<> {
            uploadSwitches << enabled;
            co_return;
        };
        AccountFormHooks::instance().openResetPassword = [](const CountryCodeOption &, const QString &, const QString &) {};
    }

    // Shows the dialog, lets its opening run for 300 ms and returns the panel inside. The result
    // may be null, so callers assert on it before use. A tag that is already showing yields the
    // existing dialog, not a fresh one.
    LoginPanel *open(const QString &tag = kLoginTag)
    {
        LoginDialog::show(tag);
        advance(300);
        return dialogContent<LoginPanel>(tag);
    }

    // Writes the stored tick directly, without a click. Call it before open(), because the box
    // takes its state from the store when the dialog opens.
    void consent()
    {
        testenv::await(HiveUtil().setBool(QString::fromLatin1(AccountFormSettings::kConfirmAgreementKey), true));
    }

    // Mobile and password typed in password mode.
    void fillPassword(LoginPanel *panel, const QString &mobile, const QString &password)
    {
        // Goes through the line edit as keyboard input, so the field's character filter and length
        // limit apply. Setting the logic directly would bypass both.
        type(panel->mobileField()->lineEdit(), mobile);
        type(panel->passwordField()->lineEdit(), password);
    }

    // The values passed to the upload hook, in call order: a tick followed by an untick gives
    // {true, false}.
    QList<bool> uploadSwitches;
};

} // namespace

TEST_F(LoginDialogTest, ConfirmNeedsAValidNumberAndAPasswordOrCode)
{
    struct Case {
        const char *name;
        QString callingCode;
        QString mobile;
        bool passwordMode;
        QString secret; // password or code
        bool enabled;
    };
    // The cases sit on both sides of each limit: 6 against 5 characters for the password, 6
    // against 5 digits for the code, 11 against 10 digits for 86, and 4 against 3 digits for 852.
    const QList<Case> cases = {
        {"86, 11 digits from 1, a 6-character password", QStringLiteral("86"), QStringLiteral("13800001234"), true,
         QStringLiteral("abc123"), true},
        {"a 5-character password", QStringLiteral("86"), QStringLiteral("13800001234"), true, QStringLiteral("abc12"),
         false},
        {"86, a 6-digit code", QStringLiteral("86"), QStringLiteral("13800001234"), false, QStringLiteral("123456"), true},
        {"a 5-digit code", QStringLiteral("86"), QStringLiteral("13800001234"), false, QStringLiteral("12345"), false},
        {"10 digits", QStringLiteral("86"), QStringLiteral("1380000123"), true, QStringLiteral("abc123"), false},
        {"11 digits not from 1", QStringLiteral("86"), QStringLiteral("23800001234"), true, QStringLiteral("abc123"),
         false},
        {"852 with 4 digits", QStringLiteral("852"), QStringLiteral("5123"), true, QStringLiteral("abc123"), true},
        {"852 with 3 digits", QStringLiteral("852"), QStringLiteral("512"), false, QStringLiteral("123456"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginPanel *panel = open();
        ASSERT_NE(panel, nullptr);
        // Set before typing, because the calling code decides how many digits the mobile field
        // accepts.
        panel->logic()->setOption(PhoneNumberUtil::findByCode(c.callingCode));
        if (!c.passwordMode) click(panel->modeSwitch());
        type(panel->mobileField()->lineEdit(), c.mobile);
        // The secret goes to the field of the current mode, since the other one is hidden.
        type((c.passwordMode ? panel->passwordField() : panel->codeField())->lineEdit(), c.secret);
        EXPECT_EQ(panel->confirmButton()->isActive(), c.enabled);
        EXPECT_EQ(panel->confirmButton()->cursor().shape(), c.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Needed in every pass: showing a tag that is still open returns the same dialog, with the
        // previous case's texts in it.
        drive(DialogLayer::dismiss(kLoginTag));
    }

    // The code "1" with 15 digits is too long (15 + 1 > 15); the input never lets that
    // many in: it stops at 14, which is valid.
    LoginPanel *panel = open();
    panel->logic()->setOption(PhoneNumberUtil::findByCode(QStringLiteral("1")));
    // With a valid password in place, only the number can keep confirm disabled.
    panel->logic()->setPassword(QStringLiteral("abc123"));
    // Set on the logic directly, since typing could not bring in the fifteenth digit.
    panel->logic()->setMobile(QStringLiteral("212555012345678"));
    EXPECT_FALSE(panel->logic()->confirmEnabled());
    type(panel->mobileField()->lineEdit(), QStringLiteral("212555012345678"));
    EXPECT_EQ(panel->mobileField()->text(), QStringLiteral("21255501234567"));
}

TEST_F(LoginDialogTest, TheMobileInputFollowsTheCallingCode)
{
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    // The limit is 15 less the length of the calling code: 15 - 2 = 13 for 86, 15 - 3 = 12 for 852
    // and 15 - 1 = 14 for 1. Twelve digits would leave 3, which is raised to 4.
    const QList<std::pair<QString, int>> limits = {
        {QStringLiteral("86"), 13}, {QStringLiteral("852"), 12}, {QStringLiteral("1"), 14},
        {QStringLiteral("123456789012"), 4}, // a long stored code: never below 4
    };
    for (const auto &[code, limit] : limits) {
        SCOPED_TRACE(code.toStdString());
        panel->logic()->setOption(PhoneNumberUtil::findByCode(code));
        EXPECT_EQ(panel->mobileField()->maxLength(), limit);
        EXPECT_EQ(panel->countryButton()->label(), QStringLiteral("+") + code);
    }
    // Spaces and letters never enter; the calling code picked in the picker counts.
    panel->logic()->setOption(PhoneNumberUtil::findByCode(QStringLiteral("86")));
    // The typed text has 16 characters, over the limit of 13, yet all 11 digits arrive: refused
    // characters do not use up the length.
    type(panel->mobileField()->lineEdit(), QStringLiteral("138 0000 abc0017"));
    EXPECT_EQ(panel->mobileField()->text(), QStringLiteral("13800000017"));
    // The password field drops the space but keeps letters, unlike the mobile field.
    type(panel->passwordField()->lineEdit(), QStringLiteral("pw 123"));
    EXPECT_EQ(panel->passwordField()->text(), QStringLiteral("pw123"));
}

TEST_F(LoginDialogTest, APasswordLoginLogsInAndClosesTheDialog)
{
    consent();
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->titleWidget()->title(), QStringLiteral("密码登录"));
    EXPECT_EQ(panel->titleWidget()->subtitle(), QStringLiteral("输入您的手机号和密码，完成登录"));
    EXPECT_TRUE(panel->agreementBox()->isChecked());
    fillPassword(panel, QStringLiteral("13800000017"), kUserPassword);
    // One bullet per character, 11 for this password, so the display gives away its length and
    // nothing else.
    EXPECT_EQ(panel->passwordField()->lineEdit()->displayText(), QString(kUserPassword.size(), QChar(u'\u2022')));
    click(panel->confirmButton());
    click(panel->confirmButton()); // a double click logs in once
    // Waits for both conditions, since the login and the closing of the dialog need not come in
    // the same step.
    ASSERT_TRUE(pumpUntil([&] { return account->isLogin() && !DialogLayer::isShowing(kLoginTag); }));
    EXPECT_EQ(account->userId(), 17);
    EXPECT_EQ(requestsTo(kPwdLoginPath).size(), 1);
    EXPECT_TRUE(pumpUntil([] { return DialogLayer::loading().isClosed(); }));
    // The attempt must also end: a session left active would block the next login form.
    EXPECT_TRUE(pumpUntil([] { return LoginSession::active() == nullptr && DialogLayer::dialogs().isEmpty(); }));

    // The password went in the signed body only, and no log line holds it.
    const fake::Request request = requestsTo(kPwdLoginPath).first();
    EXPECT_TRUE(request.hasHeader("X-SIGNATURE"));
    // An empty query shows that none of the fields, the password included, travelled in the
    // address.
    EXPECT_TRUE(request.query.isEmpty());
    const auto body = request.json();
    EXPECT_EQ(bodyText(body, "password"), kUserPassword);
    EXPECT_EQ(bodyText(body, "countryCode"), QStringLiteral("86"));
    EXPECT_EQ(bodyText(body, "mobile"), QStringLiteral("13800000017"));
    for (const QString &line : log->rawLines()) EXPECT_FALSE(line.contains(kUserPassword)) << line.toStdString();
    // Proves that the request was logged at all. Without it the search above would also pass on an
    // empty log.
    EXPECT_FALSE(log->matching(QStringLiteral("/app/auth/pwdLogin")).isEmpty());
}

TEST_F(LoginDialogTest, ACodeLoginSendsTheInviteTrimmedInUpperCaseAndTheDevice)
{
    consent();
    // An empty optional in sent means that the key must be absent from the body, not present with
    // an empty value.
    struct Case {
        QString invite;
        std::optional<QString> sent;
    };
    // The first case loses its blanks and becomes upper case, " ab12 " to "AB12". An empty invite
    // and one of blanks alone are both left out.
    const QList<Case> cases = {{QStringLiteral(" ab12 "), QStringLiteral("AB12")}, {QString(), std::nullopt},
                               {QStringLiteral("   "), std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.invite.toStdString());
        LoginPanel *panel = open();
        ASSERT_NE(panel, nullptr);
        click(panel->modeSwitch());
        EXPECT_EQ(panel->titleWidget()->title(), QStringLiteral("手机验证码登录"));
        EXPECT_EQ(panel->titleWidget()->subtitle(), QStringLiteral("未注册的手机号码将会自动注册"));
        type(panel->mobileField()->lineEdit(), QStringLiteral("13800000007"));
        type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
        // Blanks are refused as typed; the logic trims what a program put there too.
        panel->inviteField()->setText(c.invite);
        click(panel->confirmButton());
        ASSERT_TRUE(pumpUntil([&] { return account->isLogin() && !DialogLayer::isShowing(kLoginTag); }));
        // Takes the last request, because those of the earlier cases are still in the record.
        const auto body = requestsTo(kMobileLoginPath).last().json();
        QStringList keys;
        // Keys are collected in body order and compared as a list, so an extra, missing or moved
        // key fails the test. The invite, when sent, stands between the code and the device
        // fields.
        for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
        QStringList expected = {QStringLiteral("countryCode"), QStringLiteral("mobile"), QStringLiteral("code")};
        if (c.sent) expected << QStringLiteral("inviteCode");
        expected << QStringList{QStringLiteral("deviceName"),      QStringLiteral("deviceModel"),
                                QStringLiteral("deviceUuid"),      QStringLiteral("deviceVersion"),
                                QStringLiteral("deviceIdSource"),  QStringLiteral("deviceIdQuality"),
                                QStringLiteral("fallbackReason"),  QStringLiteral("rawDeviceIdHash"),
                                QStringLiteral("platform")};
        EXPECT_EQ(keys, expected);
        if (c.sent) {
            EXPECT_EQ(bodyText(body, "inviteCode"), *c.sent);
        }
        EXPECT_EQ(bodyText(body, "deviceUuid"), DeviceUtil::instance().deviceUuid());
        EXPECT_EQ(body["platform"], 0);
        // Logs out so that the next case starts as a guest. Otherwise the wait for isLogin() would
        // already be half met before its request was sent.
        drive(account->clear());
    }
}

TEST_F(LoginDialogTest, WithoutConsentOnlyTheReminderIsShown)
{
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->agreementBox()->isChecked());
    // The form is filled in correctly, so the missing consent is the one thing left to stop the
    // login.
    fillPassword(panel, QStringLiteral("13800000017"), kUserPassword);
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QStringLiteral("请阅读并同意用户协议和隐私政策")));
    click(panel->wechatButton());
    // Gives a wrongly sent request time to arrive. Checking at once could pass merely because it
    // was still on its way.
    settle();
    EXPECT_TRUE(service->requests().isEmpty()); // nothing sent at all
    EXPECT_EQ(LoginSession::active(), nullptr);
    EXPECT_TRUE(DialogLayer::isShowing(kLoginTag));

    // Ticking the box (or its words) is stored and reaches the error reporter.
    click(panel->agreementBox());
    // Storing the tick and calling the hook finish after the click returns, so the test waits for
    // the recorded call before reading the results.
    ASSERT_TRUE(pumpUntil([&] { return uploadSwitches.size() == 1; }));
    EXPECT_EQ(uploadSwitches, QList<bool>{true});
    EXPECT_TRUE(HiveUtil().getBool(QString::fromLatin1(AccountFormSettings::kConfirmAgreementKey)));
    click(panel->agreementText());
    ASSERT_TRUE(pumpUntil([&] { return uploadSwitches.size() == 2; }));
    EXPECT_EQ(uploadSwitches, (QList<bool>{true, false}));
    EXPECT_FALSE(panel->agreementBox()->isChecked());
    // The third toggle leaves the box ticked, which is the state the reopened dialog has to show.
    click(panel->agreementBox());
    ASSERT_TRUE(pumpUntil([&] { return uploadSwitches.size() == 3; }));

    // Remembered the next time the dialog opens.
    drive(DialogLayer::dismiss(kLoginTag));
    // The old pointer belonged to the dialog just dismissed and must not be used again, so the
    // panel is fetched anew.
    panel = open();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->agreementBox()->isChecked());
    EXPECT_TRUE(panel->logic()->agreementConfirmed());
}

TEST_F(LoginDialogTest, SwitchingModesKeepsTheTextsAndARunningCountdown)
{
    accounts->options.smsSendMessage = QStringLiteral("短信已发送"); // the dialog says its own words
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    fillPassword(panel, QStringLiteral("13800000007"), QStringLiteral("secret1"));
    EXPECT_TRUE(panel->forgotPassword()->isVisible());
    EXPECT_EQ(panel->modeSwitch()->text(), QStringLiteral("注册 | 手机验证码登录"));
    // Focus is put in the field that is about to be hidden, so the check after the switch can show
    // that it has moved away.
    panel->passwordField()->lineEdit()->setFocus();

    click(panel->modeSwitch());
    EXPECT_EQ(QApplication::focusWidget() == panel->passwordField()->lineEdit(), false);
    EXPECT_EQ(panel->modeSwitch()->text(), QStringLiteral("密码登录"));
    EXPECT_FALSE(panel->passwordField()->isVisible());
    EXPECT_TRUE(panel->codeField()->isVisible());
    EXPECT_TRUE(panel->inviteField()->isVisible());
    EXPECT_FALSE(panel->forgotPassword()->isVisible());
    EXPECT_EQ(panel->mobileField()->text(), QStringLiteral("13800000007"));

    click(panel->codeButton());
    ASSERT_TRUE(pumpUntil([&] { return accounts->smsSends.size() == 1; }));
    EXPECT_EQ(accounts->smsSends.first().type, 1);
    EXPECT_TRUE(toastShown(QStringLiteral("获取验证码成功")));
    EXPECT_FALSE(toasts.contains(QStringLiteral("短信已发送")));
    // Kept as the starting point for the comparison after the two mode switches.
    const int left = panel->codeButton()->controller()->remainingSeconds();
    EXPECT_GT(left, 50);

    click(panel->modeSwitch()); // back to the password
    EXPECT_EQ(panel->passwordField()->text(), QStringLiteral("secret1"));
    EXPECT_EQ(panel->mobileField()->text(), QStringLiteral("13800000007"));
    // The time passes while the code field is hidden, which shows that the countdown does not
    // depend on its button being visible.
    advance(5'000);
    click(panel->modeSwitch()); // and to the code again: still counting
    EXPECT_EQ(panel->codeButton()->text(), QStringLiteral("还剩%1秒").arg(panel->codeButton()->controller()->remainingSeconds()));
    // Five seconds have passed but four are required, which leaves a second of slack for where the
    // ticks fall.
    EXPECT_LE(panel->codeButton()->controller()->remainingSeconds(), left - 4);
    EXPECT_FALSE(panel->codeButton()->isUsable());

    // The eye shows and hides the password.
    click(panel->modeSwitch());
    EXPECT_EQ(panel->eyeAsset(), QStringLiteral("assets/svgs/eye_close.svg"));
    click(panel->eyeButton());
    EXPECT_EQ(panel->eyeAsset(), QStringLiteral("assets/svgs/eye_open.svg"));
    EXPECT_EQ(panel->passwordField()->lineEdit()->displayText(), QStringLiteral("secret1"));
    click(panel->eyeButton());
    // Seven bullets for the seven characters of "secret1": the second click masks the same text
    // again.
    EXPECT_EQ(panel->passwordField()->lineEdit()->displayText(), QString(7, QChar(u'\u2022')));
}

TEST_F(LoginDialogTest, CodeRequestsOfTheLoginDialog)
{
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    click(panel->modeSwitch());
    // Seven digits are too few for 86, so the dialog answers with its own message and sends
    // nothing.
    type(panel->mobileField()->lineEdit(), QStringLiteral("1380000"));
    click(panel->codeButton());
    EXPECT_TRUE(toastShown(QStringLiteral("请输入正确的手机号码")));
    settle();
    EXPECT_TRUE(accounts->smsSends.isEmpty());

    // Refused by the service: its words, and the button is usable at once.
    accounts->options.smsRateLimited = true;
    // Typed after the seven digits already there, 1380000 and 1234 make the valid number
    // 13800001234. The request now gets as far as the service.
    type(panel->mobileField()->lineEdit(), QStringLiteral("1234"));
    click(panel->codeButton());
    EXPECT_TRUE(toastShown(QString::fromUtf8(fake::AccountService::kRateLimitMessage)));
    // A refused request starts no countdown, so the button keeps its first label and can be
    // pressed again.
    EXPECT_TRUE(panel->codeButton()->isUsable());
    EXPECT_EQ(panel->codeButton()->text(), QStringLiteral("获取验证码"));
}

TEST_F(LoginDialogTest, AFailedLoginKeepsTheInputAndMayBeRetriedAtOnce)
{
    consent();
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    fillPassword(panel, QStringLiteral("13800000017"), QStringLiteral("wrong-pw"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QStringLiteral("账号或密码错误")));
    EXPECT_EQ(LoginSession::active(), nullptr);
    EXPECT_FALSE(account->isLogin());
    EXPECT_TRUE(DialogLayer::isShowing(kLoginTag));
    EXPECT_EQ(panel->passwordField()->text(), QStringLiteral("wrong-pw"));
    // The retry is a mouse click, so the loading indicator over the form has to be gone first.
    ASSERT_TRUE(pumpUntil([] { return DialogLayer::loading().isClosed(); }));

    // Replaces the wrong password as a whole, where typing would add to it.
    panel->passwordField()->setText(kUserPassword);
    advance(400);
    click(panel->confirmButton());
    ASSERT_TRUE(pumpUntil([&] { return account->isLogin(); }));
    // One request for the refused attempt and one for the retry.
    EXPECT_EQ(requestsTo(kPwdLoginPath).size(), 2);
}

TEST_F(LoginDialogTest, ClosingTheDialogWithTheReplyHeldKeepsTheGuest)
{
    consent();
    // The service keeps the reply until the test releases it, so the attempt stays in flight for
    // as long as the steps below need.
    service->route("POST", kPwdLoginPath, fake::Reply::hold());
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    fillPassword(panel, QStringLiteral("13800000017"), kUserPassword);
    click(panel->confirmButton());
    ASSERT_TRUE(pumpUntil([&] { return service->heldReplies().size() == 1; }));

    // A second login form cannot start while this attempt is in flight.
    LoginPanel *other = open(LoginDialog::tagOver(QStringLiteral("account-management")));
    ASSERT_NE(other, nullptr);
    // The second form is driven through its logic, because the first attempt's loading indicator
    // is still up and would be in the way of clicks.
    other->logic()->setMobile(QStringLiteral("13800000017"));
    other->logic()->setPassword(kUserPassword);
    // Makes sure that the form itself is ready, so that the missing second request can only come
    // from the attempt already running.
    ASSERT_TRUE(other->logic()->confirmEnabled());
    other->logic()->onClickConfirm();
    settle();
    EXPECT_EQ(service->heldReplies().size(), 1);
    drive(DialogLayer::dismiss(LoginDialog::tagOver(QStringLiteral("account-management"))));

    drive(DialogLayer::dismiss(kLoginTag)); // closed under the loading indicator by its caller
    // A properly issued token: the reply would have logged user 17 in had the dialog stayed open.
    // The test therefore shows that closing it is what discards the login.
    const QString token = accounts->issueToken(17);
    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("ok"), token.toStdString()));
    settle();
    EXPECT_FALSE(account->isLogin());
    EXPECT_FALSE(account->isExistsToken());
    EXPECT_TRUE(keychain->stored.isEmpty());
    // The late reply is dropped silently, with no error message for a dialog the user has already
    // closed.
    EXPECT_FALSE(toasts.contains(QStringLiteral("登录响应异常，请重试")));
    EXPECT_EQ(LoginSession::active(), nullptr);
}

TEST_F(LoginDialogTest, ALogoutDuringTheRequestLeavesTheDialogOpenAndUsable)
{
    consent();
    service->route("POST", kPwdLoginPath, fake::Reply::hold());
    struct Case {
        const char *name;
        bool succeeds;
    };
    // Both kinds of reply must be ignored after the logout: a refusal may not show its message,
    // and a token may not log the user in.
    const QList<Case> cases = {{"the service refuses", false}, {"the service answers with a token", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        // Released replies stay in the list, so each case counts from here. Each adds two, its
        // interrupted attempt and its retry: the first runs from 0 to 2, the second from 2 to 4.
        const qsizetype held = service->heldReplies().size();
        LoginPanel *panel = open();
        ASSERT_NE(panel, nullptr);
        fillPassword(panel, QStringLiteral("13800000017"), kUserPassword);
        click(panel->confirmButton());
        ASSERT_TRUE(pumpUntil([&] { return service->heldReplies().size() == held + 1; }));
        ASSERT_FALSE(DialogLayer::loading().isClosed());

        // Happens while the reply is held, so the answer released below belongs to a login state
        // that no longer exists.
        drive(account->clear()); // an expired login elsewhere logs out
        const QString token = accounts->issueToken(17);
        service->heldReplies().last()->release(
            c.succeeds ? fake::Reply::envelope(200, QStringLiteral("ok"), token.toStdString())
                       : fake::Reply::envelope(400, QStringLiteral("账号或密码错误"), nullptr));
        ASSERT_TRUE(pumpUntil([] { return LoginSession::active() == nullptr; }));
        advance(300); // the indicator's fade, far short of its own time limit
        settle(3);

        // Nothing stored, nothing said, and the dialog is not left behind the indicator.
        EXPECT_TRUE(DialogLayer::loading().isClosed());
        EXPECT_FALSE(account->isLogin());
        EXPECT_FALSE(account->isExistsToken());
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u' ').toStdString();
        EXPECT_TRUE(DialogLayer::isShowing(kLoginTag));
        EXPECT_EQ(LoginSession::active(), nullptr);

        // The user may log in again at once.
        advance(400);
        // Nothing is typed again: the click works because the form kept its number and password
        // through the interrupted attempt.
        click(panel->confirmButton());
        ASSERT_TRUE(pumpUntil([&] { return service->heldReplies().size() == held + 2; }));
        // The retry gets a token in both cases, whichever reply the first attempt received.
        service->heldReplies().last()->release(
            fake::Reply::envelope(200, QStringLiteral("ok"), accounts->issueToken(17).toStdString()));
        ASSERT_TRUE(pumpUntil([&] { return account->isLogin() && !DialogLayer::isShowing(kLoginTag); }));
        drive(account->clear());
    }
}

TEST_F(LoginDialogTest, OneDialogPerTagAndNoneDuringLocalDataWork)
{
    const DialogHandle first = LoginDialog::show(kLoginTag);
    advance(300);
    const DialogHandle again = LoginDialog::show(kLoginTag);
    // Equal handles mean that the second call returned the dialog already open, and the count
    // below confirms that none was added.
    EXPECT_TRUE(first == again);
    EXPECT_EQ(DialogLayer::dialogs().size(), 1);
    drive(DialogLayer::dismiss(kLoginTag));

    LocalDataProgress::setCurrent(LocalDataProgress::make(QStringLiteral("正在整理本机数据"), QString()));
    // While local data work is set, show() gives back a handle that is already closed and puts
    // nothing on screen.
    EXPECT_TRUE(LoginDialog::show(kLoginTag).isClosed());
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    // Must come before the next show(), which would otherwise be turned down in the same way.
    LocalDataProgress::clear();

    // A click on the mask does not close it.
    LoginDialog::show(QString::fromLatin1(LoginDialog::kEditorGuestTag));
    advance(300);
    // The point lies in the corner of the overlay, away from the dialog's content, so the click
    // lands on the mask.
    QTest::mouseClick(DialogLayer::find(QString::fromLatin1(LoginDialog::kEditorGuestTag)).overlay(), Qt::LeftButton, {},
                      QPoint(5, 5));
    // Leaves time for a closing to take place, so the check after it would notice one.
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(LoginDialog::kEditorGuestTag)));
}

TEST_F(LoginDialogTest, ForgotPasswordClosesTheLoginAndOpensTheVerification)
{
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    click(panel->forgotPassword());
    // The verification opens some time after the click, so the test waits for it before checking
    // that the login is gone.
    ASSERT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(SmsVerifyDialog::kTag)); }));
    EXPECT_FALSE(DialogLayer::isShowing(kLoginTag));
    auto *sms = dialogContent<SmsVerifyPanel>(QString::fromLatin1(SmsVerifyDialog::kTag));
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(sms->logic()->purpose(), SmsVerifyLogic::resetPassword);
    EXPECT_FALSE(sms->logic()->useChangeTicket());
}

TEST_F(LoginDialogTest, AgreementLinksOpenTheirPagesInTheBrowser)
{
    QList<QUrl> opened;
    // Records the address and reports success, so no browser is started during the test.
    AppJumpUtil::setUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    // Stored before the dialog is used, so the privacy link must open this address. The agreement
    // link is compared with what its own getter returns.
    testenv::await(HiveUtil().setString(QString::fromLatin1(AccountFormSettings::kPrivacyPolicyUrlKey),
                                        QStringLiteral("https://example.org/privacy")));
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    click(panel->userAgreementLink());
    click(panel->privacyPolicyLink());
    // Waits for both openings before indexing the list. The order of the entries is the order of
    // the clicks.
    ASSERT_TRUE(pumpUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.at(0), QUrl(AccountFormSettings::userAgreementUrl()));
    EXPECT_EQ(opened.at(1), QUrl(QStringLiteral("https://example.org/privacy")));
    EXPECT_FALSE(panel->agreementBox()->isChecked()); // the links do not tick the box
}

TEST_F(LoginDialogTest, QqAndWechatWithoutAWebViewRuntimeOfferTheMissingComponent)
{
    consent();
    LoginPanel *panel = open();
    ASSERT_NE(panel, nullptr);
    // The check for a web view runs asynchronously after opening, so its answer needs a few rounds
    // to arrive.
    settle(5);
    // No web-view module in this program: the check answered no.
    EXPECT_FALSE(panel->logic()->webviewAvailable());
    const QString alertTag = QString::fromLatin1(AccountFormRequests::kWebviewRequiredTag);
    for (MouseHover *button : {panel->wechatButton(), panel->qqButton()}) {
        click(button);
        click(button); // within 300 ms: once
        ASSERT_TRUE(pumpUntil([&] { return DialogLayer::isShowing(alertTag); }));
        // Two clicks in quick succession yield one alert on top of the login dialog, not two.
        EXPECT_EQ(DialogLayer::dialogs().size(), 2); // the login dialog and one alert
        EXPECT_TRUE(LoginSession::active() == nullptr);
        // The alert is removed so that the next button's wait cannot be met by the one left from
        // this button.
        drive(DialogLayer::dismiss(alertTag));
        // Longer than the 300 ms in which a repeated click is dropped, so the next button's first
        // click counts.
        advance(400);
    }
    EXPECT_TRUE(DialogLayer::isShowing(kLoginTag));
}

TEST_F(LoginDialogTest, TheSyncPromptAndUserPageJumpsOpenItForAGuest)
{
    QStringList routes;
    // Gives the account dialogs their way back to the main page. The callback only records the
    // route, which the end of the test reads.
    AccountDialogs::install([&] { routes << QStringLiteral("/"); });

    // A guest: the jumps open the login dialog under "account-login".
    for (const QString &target : {QStringLiteral("userInfo"), QStringLiteral("thirdBind")}) {
        SCOPED_TRACE(target.toStdString());
        drive(AppJumpUtil::jump(QString(), target, QStringLiteral("internal"), QString()));
        advance(300);
        EXPECT_NE(dialogContent<LoginPanel>(kLoginTag), nullptr);
        // Closed between the two targets, so that the second jump has to open the dialog itself.
        drive(DialogLayer::dismiss(kLoginTag));
    }
    SyncFeedbackActions::showLoginPrompt();
    advance(300);
    ASSERT_FALSE(DialogLayer::dialogs().isEmpty());
    // The prompt is the newest dialog, hence last(). Its confirm button is found by object name,
    // which therefore has to stay as it is.
    click(DialogLayer::dialogs().last().content()->findChild<QWidget *>(QStringLiteral("alertConfirm")));
    ASSERT_TRUE(pumpUntil([] { return DialogLayer::isShowing(kLoginTag); }));
    drive(DialogLayer::dismissAll());

    // Logged in: the user's own pages where this build has them, else unavailable.
    login(7);
    int editUser = 0;
    // Counts the calls in place of opening a page, so a jump that reaches the hook leaves no
    // dialog behind.
    AccountFormHooks::instance().openEditUser = [&] { ++editUser; };
    drive(AppJumpUtil::jump(QString(), QStringLiteral("userInfo"), QStringLiteral("internal"), QString()));
    EXPECT_EQ(editUser, 1);
    drive(AppJumpUtil::jump(QString(), QStringLiteral("thirdBind"), QStringLiteral("internal"), QString()));
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(EditAccountDialog::kTag)));
    EXPECT_FALSE(DialogLayer::isShowing(kLoginTag));
    drive(DialogLayer::dismissAll(false));
    // A jump whose page this build lacks says so.
    AccountFormHooks::instance().openEditUser = {};
    drive(AppJumpUtil::jump(QString(), QStringLiteral("userInfo"), QStringLiteral("internal"), QString()));
    EXPECT_TRUE(toastShown(QStringLiteral("暂不支持该跳转")));

    // The way back to the main page is the one start-up gave.
    AccountFormHooks::instance().returnToMainRoute();
    // A single entry also shows that none of the jumps or dismissals before it called the route
    // back.
    EXPECT_EQ(routes, QStringList{QStringLiteral("/")});
}
