// The SMS verification dialog against the fake service: the code request of each
// purpose, the confirm rule, the follow-ups, the app-lock removal and the number check,
// failures that keep the input, and replies that come too late.

#include "account_ui_support.h"

#include "data/http/http_settings.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/sms_verify_dialog.h"
#include "widget/account/country_code_button.h"
#include "widget/account/get_code_button.h"
#include "widget/account/underline_text_field.h"

using accountui::AccountUiTest;

namespace {

const QString kSmsTag = QString::fromLatin1(SmsVerifyDialog::kTag);
// requestsTo() counts by these paths what the dialog sent: the code request, the plain check and
// the old-number check that yields a ticket.
const QString kSmsSendPath = QStringLiteral("/app/sms/send");
const QString kSmsVerifyPath = QStringLiteral("/app/sms/verify");
const QString kOldMobilePath = QStringLiteral("/app/user/mobile-change/verify");

// The account is taken by value, so the coroutine frame keeps it alive across the await. The
// optional text is dropped, which leaves a plain task for drive().
QCoro::Task<> refreshUser(std::shared_ptr<Account> account)
{
    QCoro::Task<std::optional<QString>> updating = account->updateUserInfo();
    co_await updating;
}

// The follow-up forms are replaced by hooks that append one line with their arguments to opened,
// so a test sees which form would open and with what, without building it.
class SmsVerifyTest : public AccountUiTest {
protected:
    void SetUp() override
    {
        AccountUiTest::SetUp();
        // Every signed request must pass the fake's own check of the signature.
        service->verifySignaturesWith(HttpSettings::defaultSigningSecret());
        addUser(7, QStringLiteral("青山"));
        // The hooks sit in one shared instance and capture this fixture, so each SetUp() sets them
        // anew for the running test.
        AccountFormHooks &h = AccountFormHooks::instance();
        h.openResetPassword = [this](const CountryCodeOption &option, const QString &mobile, const QString &code) {
            opened << QStringLiteral("resetPassword:%1:%2:%3").arg(option.code, mobile, code);
        };
        h.openResetMobile = [this](const QString &ticket) { opened << QStringLiteral("resetMobile:") + ticket; };
        h.openDeleteAccount = [this] { opened << QStringLiteral("deleteAccount"); };
        // Recorded twice: opened tells that it happened, and hooks.calls puts it in one order with
        // the app-lock and flush hooks.
        h.returnToMainRoute = [this] {
            opened << QStringLiteral("mainRoute");
            hooks.calls << QStringLiteral("mainRoute");
        };
    }

    // Returns the panel inside the shown dialog. The pointer is good only for that dialog, so
    // after closeDialog() a test opens again instead of using it further.
    SmsVerifyPanel *open(int purpose, bool useChangeTicket = false)
    {
        SmsVerifyDialog{.purpose = purpose, .useChangeTicket = useChangeTicket}.show();
        advance(300);
        return dialogContent<SmsVerifyPanel>(kSmsTag);
    }

    void closeDialog()
    {
        drive(DialogLayer::dismiss(kSmsTag));
    }

    QStringList opened;
};

} // namespace

TEST_F(SmsVerifyTest, EachPurposeSendsItsTypeAndStartsTheCountdown)
{
    // The purpose number is itself the type that goes to the service; 3 is the password reset and
    // 6 the app-lock removal, as later tests check. Nobody is logged in here, so the number is
    // typed for all four.
    for (const int purpose : {3, 4, 5, 6}) {
        SCOPED_TRACE(purpose);
        toasts.clear();
        SmsVerifyPanel *panel = open(purpose);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->titleWidget()->title(), SmsVerifyLogic::textsFor(purpose).title);
        type(panel->mobileField()->lineEdit(), QStringLiteral("13800001234"));
        click(panel->codeButton());
        ASSERT_TRUE(pumpUntil([&] { return accounts->smsSends.size() == 1; }));
        const auto &sent = accounts->smsSends.last();
        EXPECT_EQ(sent.type, purpose);
        EXPECT_EQ(sent.countryCode, QStringLiteral("86"));
        EXPECT_EQ(sent.mobile, QStringLiteral("13800001234"));
        EXPECT_TRUE(toastShown(QStringLiteral("获取验证码成功")));
        // Counting (the toasts before this one took some of the 60 s).
        EXPECT_GT(panel->codeButton()->controller()->remainingSeconds(), 50);
        EXPECT_EQ(panel->codeButton()->text(),
                  QStringLiteral("还剩%1秒").arg(panel->codeButton()->controller()->remainingSeconds()));
        EXPECT_FALSE(panel->codeButton()->isUsable());
        closeDialog();
        accounts->smsSends.clear();
    }
    // The send is signed, and the fake's own check of the signature accepts it.
    EXPECT_TRUE(requestsTo(kSmsSendPath).first().hasHeader("X-SIGNATURE"));
}

TEST_F(SmsVerifyTest, SendOutcomesToastTheServiceWordsOrTheDefault)
{
    struct Case {
        const char *name;
        QString serviceMessage;
        bool rateLimited;
        QString toast;
        // True when the countdown runs. The button is then blocked; a refused send must start no
        // countdown, so that the user can try again at once.
        bool counting;
    };
    const QList<Case> cases = {
        {"the reply's message, trimmed", QStringLiteral("  验证码已发送，请查收  "), false,
         QStringLiteral("验证码已发送，请查收"), true},
        {"no message: the default words", QString(), false, QStringLiteral("获取验证码成功"), true},
        {"a refusal: its message, usable at once", QString(), true,
         QString::fromUtf8(fake::AccountService::kRateLimitMessage), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        accounts->options.smsSendMessage = c.serviceMessage;
        accounts->options.smsRateLimited = c.rateLimited;
        SmsVerifyPanel *panel = open(SmsVerifyLogic::resetPassword);
        ASSERT_NE(panel, nullptr);
        type(panel->mobileField()->lineEdit(), QStringLiteral("13800001234"));
        click(panel->codeButton());
        EXPECT_TRUE(toastShown(c.toast));
        EXPECT_EQ(panel->codeButton()->isUsable(), !c.counting);
        EXPECT_EQ(panel->codeButton()->controller()->remainingSeconds() > 0, c.counting);
        closeDialog();
    }
}

TEST_F(SmsVerifyTest, AnInvalidNumberGetsNoCode)
{
    SmsVerifyPanel *panel = open(SmsVerifyLogic::resetPassword);
    ASSERT_NE(panel, nullptr);
    type(panel->mobileField()->lineEdit(), QStringLiteral("1380000123"));
    click(panel->codeButton());
    EXPECT_TRUE(toastShown(QStringLiteral("请输入正确的手机号码")));
    // Lets pending work run first; otherwise an empty list could just mean that the request had
    // not gone out yet.
    settle();
    EXPECT_TRUE(requestsTo(kSmsSendPath).isEmpty());
}

TEST_F(SmsVerifyTest, ConfirmNeedsAValidNumberAndSixDigits)
{
    struct Case {
        QString code; // calling code
        QString mobile;
        QString smsCode;
        bool enabled;
    };
    // Each refused row for 86 breaks one thing: a five-digit code, a ten-digit number, an
    // eleven-digit number that starts with 2. For 852 that pattern does not apply: four digits
    // pass and three do not.
    const QList<Case> cases = {
        {QStringLiteral("86"), QStringLiteral("13800001234"), QStringLiteral("12345"), false},
        {QStringLiteral("86"), QStringLiteral("1380000123"), QStringLiteral("123456"), false},
        {QStringLiteral("86"), QStringLiteral("23800001234"), QStringLiteral("123456"), false},
        {QStringLiteral("86"), QStringLiteral("13800001234"), QStringLiteral("123456"), true},
        {QStringLiteral("852"), QStringLiteral("1234"), QStringLiteral("123456"), true},
        {QStringLiteral("852"), QStringLiteral("123"), QStringLiteral("123456"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.code + QLatin1Char(' ') + c.mobile + QLatin1Char(' ') + c.smsCode).toStdString());
        SmsVerifyPanel *panel = open(SmsVerifyLogic::resetPassword);
        ASSERT_NE(panel, nullptr);
        panel->logic()->setOption(PhoneNumberUtil::findByCode(c.code));
        EXPECT_EQ(panel->countryButton()->label(), QStringLiteral("+") + c.code);
        type(panel->mobileField()->lineEdit(), c.mobile);
        type(panel->codeField()->lineEdit(), c.smsCode);
        EXPECT_EQ(panel->confirmButton()->isActive(), c.enabled);
        // Requests add up over the passes, so only the growth counts: 0 to 1 in the fourth row, 1
        // to 2 in the fifth. The click on an inactive button must add none.
        const qsizetype checksBefore = requestsTo(kSmsVerifyPath).size();
        click(panel->confirmButton());
        settle();
        EXPECT_EQ(requestsTo(kSmsVerifyPath).size(), checksBefore + (c.enabled ? 1 : 0));
        closeDialog();
    }
    // The number input follows the calling code: 15 less the code.
    SmsVerifyPanel *panel = open(SmsVerifyLogic::resetPassword);
    // 86 has two digits, so 15 - 2 = 13; 852 has three, so 15 - 3 = 12. The limit changes in the
    // open dialog, without showing it again.
    EXPECT_EQ(panel->mobileField()->maxLength(), 13);
    panel->logic()->setOption(PhoneNumberUtil::findByCode(QStringLiteral("852")));
    EXPECT_EQ(panel->mobileField()->maxLength(), 12);
}

TEST_F(SmsVerifyTest, AVerifiedNumberOpensThePurposeFollowUp)
{
    // Password reset, logged out: the calling code, the number and the code are handed on.
    SmsVerifyPanel *panel = open(SmsVerifyLogic::resetPassword);
    ASSERT_NE(panel, nullptr);
    type(panel->mobileField()->lineEdit(), QStringLiteral("13800001234"));
    type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
    click(panel->confirmButton());
    click(panel->confirmButton()); // a double click sends once
    ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("resetPassword:86:13800001234:123456")});
    EXPECT_EQ(requestsTo(kSmsVerifyPath).size(), 1);
    EXPECT_EQ(accounts->smsVerifies.last().type, 3);
    EXPECT_TRUE(pumpUntil([] { return !DialogLayer::isShowing(kSmsTag); }));

    // Logged in: the number is the user's, fixed; deletion and the mobile-number change.
    login(7);
    struct Case {
        int purpose;
        bool ticket;
        QString opens;
    };
    // The ticket flag picks the check. With it set, the ticket from the reply is handed to the
    // next form, and the text after the colon is that ticket; the deletion hook gets no arguments.
    const QList<Case> cases = {
        {SmsVerifyLogic::deleteAccount, false, QStringLiteral("deleteAccount")},
        {SmsVerifyLogic::changeMobile, true, QStringLiteral("resetMobile:ct_13800000007_1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.purpose);
        opened.clear();
        panel = open(c.purpose, c.ticket);
        ASSERT_NE(panel, nullptr);
        // Filled in from the record of user 7 and locked together with the calling code, so only
        // the SMS code is left to type.
        EXPECT_EQ(panel->mobileField()->text(), QStringLiteral("13800000007"));
        EXPECT_FALSE(panel->mobileField()->isFieldEnabled());
        EXPECT_FALSE(panel->countryButton()->isButtonEnabled());
        type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
        click(panel->confirmButton());
        ASSERT_TRUE(pumpUntil([&] { return !opened.isEmpty(); }));
        EXPECT_EQ(opened, QStringList{c.opens});
        EXPECT_TRUE(pumpUntil([] { return !DialogLayer::isShowing(kSmsTag); }));
    }
    // The change of number went through the old-number check, not the plain one.
    ASSERT_EQ(requestsTo(kOldMobilePath).size(), 1);
    const auto body = requestsTo(kOldMobilePath).first().json();
    EXPECT_EQ(bodyText(body, "verifyType"), QStringLiteral("OLD_SMS"));
    EXPECT_EQ(bodyText(body, "mobile"), QStringLiteral("13800000007"));
    EXPECT_EQ(bodyText(body, "code"), QStringLiteral("123456"));
    // One from the password reset and one from the deletion; the ticket check went to the other
    // path.
    EXPECT_EQ(requestsTo(kSmsVerifyPath).size(), 2);
}

TEST_F(SmsVerifyTest, AnOldNumberCheckWithoutTicketOpensNothing)
{
    login(7);
    // The old-number check is answered without a ticket. The next form is opened with that ticket,
    // so its absence counts as a failure: the dialog stays open with the code still in it.
    accounts->options.noChangeTicket = true;
    SmsVerifyPanel *panel = open(SmsVerifyLogic::changeMobile, true);
    ASSERT_NE(panel, nullptr);
    type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QStringLiteral("安全验证失败")));
    settle();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(DialogLayer::isShowing(kSmsTag));
    EXPECT_EQ(panel->codeField()->text(), QStringLiteral("123456"));
}

TEST_F(SmsVerifyTest, AWrongCodeKeepsTheDialogAndItsInput)
{
    SmsVerifyPanel *panel = open(SmsVerifyLogic::resetPassword);
    ASSERT_NE(panel, nullptr);
    type(panel->mobileField()->lineEdit(), QStringLiteral("13800001234"));
    type(panel->codeField()->lineEdit(), QStringLiteral("654321"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QString::fromUtf8(fake::AccountService::kWrongCodeMessage)));
    settle();
    EXPECT_TRUE(DialogLayer::isShowing(kSmsTag));
    EXPECT_FALSE(DialogLayer::loading().isOpen());
    EXPECT_EQ(panel->mobileField()->text(), QStringLiteral("13800001234"));
    EXPECT_EQ(panel->codeField()->text(), QStringLiteral("654321"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SmsVerifyTest, RemovingTheAppLockClearsItSavesAndReturnsToTheMainPage)
{
    login(7);
    // The login runs hooks of its own; with those dropped, the whole list can be compared below.
    hooks.calls.clear();
    SmsVerifyPanel *panel = open(SmsVerifyLogic::removeAppLock);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->titleWidget()->title(), QStringLiteral("移除应用锁"));
    type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
    click(panel->confirmButton());
    ASSERT_TRUE(pumpUntil([&] { return opened.contains(QStringLiteral("mainRoute")); }));
    // The order matters: the lock goes, the change is flushed, and only then the page is left.
    // Leaving before the flush would hide a failed save, which the next test expects to keep the
    // page.
    EXPECT_EQ(hooks.calls, (QStringList{QStringLiteral("appLock"), QStringLiteral("flush"), QStringLiteral("mainRoute")}));
    EXPECT_EQ(accounts->smsVerifies.last().type, 6);
}

TEST_F(SmsVerifyTest, ASaveThatFailsAfterTheLockWentKeepsThePage)
{
    login(7);
    hooks.calls.clear();
    // Added after login(7), because a failing flush would already stop the login itself.
    hooks.failing << QStringLiteral("flush");
    SmsVerifyPanel *panel = open(SmsVerifyLogic::removeAppLock);
    ASSERT_NE(panel, nullptr);
    type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
    click(panel->confirmButton());
    EXPECT_TRUE(toastShown(QStringLiteral("本地保存未完成，请稍后重试")));
    // The list ends at flush: the lock removal has already run, and the failed save stops the
    // return to the main page.
    EXPECT_EQ(hooks.calls, (QStringList{QStringLiteral("appLock"), QStringLiteral("flush")}));
    EXPECT_FALSE(opened.contains(QStringLiteral("mainRoute")));
}

TEST_F(SmsVerifyTest, TheAppLockNumberMustBeTheUsersOwn)
{
    const QString mismatch = QStringLiteral("请验证当前登录账号绑定的手机号");
    struct Case {
        const char *name;
        const char *field;
        nlohmann::ordered_json value;
        bool changesWhileOpen; // else before the dialog opens
        QString codeButtonToast;
        bool confirmToast;
    };
    // The user's record changes on the service while the dialog is open (a refresh
    // brings it in), or the user never had a number.
    const QList<Case> cases = {
        {"another number", "mobile", "13900000007", true, mismatch, true},
        {"another calling code", "mobileCountryCode", "852", true, mismatch, true},
        {"no number at all", "mobile", nullptr, false, QStringLiteral("请输入正确的手机号码"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        login(7);
        if (!c.changesWhileOpen) {
            accounts->setUserField(7, c.field, c.value);
            drive(refreshUser(account));
        }
        toasts.clear();
        SmsVerifyPanel *panel = open(SmsVerifyLogic::removeAppLock);
        ASSERT_NE(panel, nullptr);
        if (c.changesWhileOpen) {
            accounts->setUserField(7, c.field, c.value);
            // Changing the service alone is not enough; the refresh brings the new record into the
            // account, which is what the dialog compares with.
            drive(refreshUser(account));
        }
        // Taken after the refresh, which sends a request of its own.
        const qsizetype requestsBefore = service->requests().size();
        click(panel->codeButton());
        EXPECT_TRUE(toastShown(c.codeButtonToast));
        // Both clicks may show the same words, so the first toast is removed; left there, it would
        // satisfy the confirm check.
        toasts.clear();
        type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
        click(panel->confirmButton());
        if (c.confirmToast) {
            EXPECT_TRUE(toastShown(mismatch));
        }
        settle();
        EXPECT_EQ(service->requests().size(), requestsBefore); // nothing sent
        EXPECT_TRUE(hooks.calls.filter(QStringLiteral("appLock")).isEmpty());
        closeDialog();
        // Each pass logs in again from a guest, and the record of user 7 must be whole for that:
        // otherwise the 852 of the second row would still be there in the third.
        drive(account->clear());
        hooks.calls.clear();
        accounts->setUserField(7, "mobile", "13800000007");
        accounts->setUserField(7, "mobileCountryCode", "86");
    }
}

TEST_F(SmsVerifyTest, AReplyAfterClosingChangesNothing)
{
    service->route("POST", kSmsVerifyPath, fake::Reply::hold());
    SmsVerifyPanel *panel = open(SmsVerifyLogic::resetPassword);
    ASSERT_NE(panel, nullptr);
    type(panel->mobileField()->lineEdit(), QStringLiteral("13800001234"));
    type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
    click(panel->confirmButton());
    ASSERT_TRUE(pumpUntil([&] { return service->heldReplies().size() == 1; }));
    closeDialog();
    // The reply is a success, which an open dialog would follow with the reset form, so the empty
    // list below can only come from the closing.
    service->heldReplies().first()->release(fake::Reply::envelope(200, QStringLiteral("ok")));
    settle();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

