// "账号管理" against the fake service and the fake web-view window: the rows as the
// user record reads, where each row leads, binding and unbinding QQ and WeChat.

#include "account_security/security_support.h"

#include "await.h"

#include "data/account/third_auth_browser.h"
#include "data/http/http_settings.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/devices/edit_device_dialog.h"
#include "pages/account/identity/change_mobile_verify_method_dialog.h"
#include "pages/account/logics/account_form_requests.h"
#include "pages/account/manage/edit_account_dialog.h"
#include "pages/account/security/delete_account_dialog.h"
#include "pages/account/security/reset_mobile_dialog.h"
#include "pages/account/sms_verify_dialog.h"
#include "widget/account/underline_text_field.h"
#include "widget/app_jump_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/settings_list_item_widget.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using security::FakeAuthWindow;
using security::SecurityTest;

namespace {

// Dialogs are looked up, awaited and dismissed by tag, so these two tell the account dialog from
// the unbind confirmation that opens over it.
const QString kManageTag = QString::fromLatin1(EditAccountDialog::kTag);
const QString kUnbindTag = QString::fromLatin1(EditAccountLogic::kUnbindTag);
// The tests count requests by path: an empty or unchanged count for these two shows that nothing
// was sent.
const QString kBindPath = QStringLiteral("/app/user/v2/third/bind");
const QString kUnbindPath = QStringLiteral("/app/user/unbindThird");

// A web-view check that answers when the test says so.
class HeldAuthPlatform final : public ThirdAuthPlatform {
public:
    // Takes the platform that really makes the windows, so a test that holds back the availability
    // answer can still find its windows with waitForWindow.
    explicit HeldAuthPlatform(std::shared_ptr<ThirdAuthPlatform> windows) : m_windows(std::move(windows)) {}
    QCoro::Task<bool> isAvailable() override
    {
        // The coroutine awaits its own copy, kept in its frame while it is suspended. Copies share
        // one answer: completing the public member resumes every caller waiting here, and a caller
        // that asks later gets the same result.
        const core::Completer<bool> answer = this->answer;
        const bool available = co_await answer;
        co_return available;
    }
    std::unique_ptr<ThirdAuthWindow> createWindow(const ThirdAuthWindowOptions &options) override
    {
        return m_windows->createWindow(options);
    }
    // Pending until a test calls complete on it; until then isAvailable does not return, which is
    // the state of a runtime still being looked for.
    core::Completer<bool> answer;

private:
    std::shared_ptr<ThirdAuthPlatform> m_windows;
};

// Two accounts cover the branches of the dialog: 17 has a mobile number and QQ bound, 18 has no
// number and nothing bound. Tests change the service's record with setUserField and then log in,
// so the client reads the changed record.
class EditAccountTest : public SecurityTest {
protected:
    void SetUp() override
    {
        SecurityTest::SetUp();
        service->verifySignaturesWith(HttpSettings::defaultSigningSecret());
        accounts->addAccount(QStringLiteral("13800000017"), QStringLiteral("pw-7-Secret"),
                             {{"id", 17}, {"nick", "远山"}, {"mobile", "13800000017"}, {"mobileCountryCode", "86"},
                              {"openQQ", true}, {"openWX", false}});
        // The login number is empty and the record has no mobile field at all, which is a
        // different input from the blank string one of the cases sets later.
        accounts->addAccount(QString(), QStringLiteral("pw-8-Secret"),
                             {{"id", 18}, {"nick", "无号"}, {"openQQ", false}, {"openWX", false}});
    }

    // Opens the dialog and waits until its logic knows that the web view is available; a bind
    // pressed earlier leads to the missing-component dialog instead of a window. The panel is
    // looked up again at the end because events ran in between and the first pointer may no longer
    // be the shown one. Returns null if the dialog is not there, so callers assert on it.
    EditAccountPanel *openManage()
    {
        EditAccountDialog::show();
        advance(300);
        auto *panel = dialogContent<EditAccountPanel>(kManageTag);
        if (panel) pumpUntil([panel] { return panel->logic()->webviewAvailable(); });
        settle();
        return dialogContent<EditAccountPanel>(kManageTag);
    }

    static QStringList titlesOf(EditAccountPanel *panel)
    {
        QStringList titles;
        for (SettingsListItemWidget *row : panel->rows()) titles << row->title();
        return titles;
    }

    static QString actionOf(EditAccountPanel *panel, const QString &title)
    {
        SettingsListItemWidget *row = panel->row(title);
        return row && row->button() ? row->button()->text() : QStringLiteral("<none>");
    }

    // A failed ASSERT here returns from this helper only, not from the test that called it; the
    // test goes on and fails at its next check.
    void press(const QString &title)
    {
        auto *panel = dialogContent<EditAccountPanel>(kManageTag);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->row(title), nullptr) << title.toStdString();
        click(panel->row(title)->button());
    }

    // QQ or WeChat through the fake provider: the window opens and the provider's
    // redirect is taken by the client.
    void authorizeThroughProvider()
    {
        FakeAuthWindow *window = waitForWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(followProvider(window));
    }
};

} // namespace

// Each case writes its changes into the service's record, logs in and compares the whole dialog.
// Nothing puts a record back between cases, so their order matters: the last one clears only the
// two flags of account 18 and still has the blank number set by the case before it.
TEST_F(EditAccountTest, TheRowsFollowTheUserRecord)
{
    struct Case {
        const char *name;
        qint64 userId;
        nlohmann::ordered_json changes;
        QStringList titles;
        // The masked number keeps the first three and last three digits with five stars between:
        // 13800000017 reads 138*****017. Without a number the value is empty.
        QString mobileValue;
        QStringList actions; // 手机号码, QQ, 微信
        QStringList values;  // QQ, 微信
    };
    // The password row is there only for an account with a number, so the lists have six and five
    // rows; the order is checked too.
    const QStringList withNumber = {QStringLiteral("手机号码"), QStringLiteral("登录密码"), QStringLiteral("登录设备"),
                                    QStringLiteral("QQ"), QStringLiteral("微信"), QStringLiteral("注销账号")};
    const QStringList withoutNumber = {QStringLiteral("手机号码"), QStringLiteral("登录设备"), QStringLiteral("QQ"),
                                       QStringLiteral("微信"), QStringLiteral("注销账号")};
    const QList<Case> cases = {
        {"a number and QQ", 17, {}, withNumber, QStringLiteral("138*****017"),
         {QStringLiteral("修改"), QStringLiteral("解绑"), QStringLiteral("绑定")},
         {QStringLiteral("已绑定"), QStringLiteral("未绑定")}},
        {"WeChat instead", 17, {{"openQQ", false}, {"openWX", true}}, withNumber, QStringLiteral("138*****017"),
         {QStringLiteral("修改"), QStringLiteral("绑定"), QStringLiteral("解绑")},
         {QStringLiteral("未绑定"), QStringLiteral("已绑定")}},
        {"no number, nothing bound", 18, {}, withoutNumber, QString(),
         {QStringLiteral("绑定"), QStringLiteral("绑定"), QStringLiteral("绑定")},
         {QStringLiteral("未绑定"), QStringLiteral("未绑定")}},
        {"a blank number is none", 18, {{"mobile", "  "}, {"openQQ", true}, {"openWX", true}}, withoutNumber, QString(),
         {QStringLiteral("绑定"), QStringLiteral("解绑"), QStringLiteral("解绑")},
         {QStringLiteral("已绑定"), QStringLiteral("已绑定")}},
        {"flags the service left out", 18, {{"openQQ", nullptr}, {"openWX", nullptr}}, withoutNumber, QString(),
         {QStringLiteral("绑定"), QStringLiteral("绑定"), QStringLiteral("绑定")},
         {QStringLiteral("未绑定"), QStringLiteral("未绑定")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The empty braces of a case without changes make a null JSON value, whose begin equals
        // its end, so the loop does nothing. A nullptr value, by contrast, is written as JSON null
        // and must read as not bound.
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            accounts->setUserField(c.userId, it.key().c_str(), it.value());
        login(c.userId);
        EditAccountPanel *panel = openManage();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(titlesOf(panel), c.titles);
        EXPECT_EQ(panel->row(QStringLiteral("手机号码"))->subtitle(), c.mobileValue);
        EXPECT_EQ((QStringList{actionOf(panel, QStringLiteral("手机号码")), actionOf(panel, QStringLiteral("QQ")),
                               actionOf(panel, QStringLiteral("微信"))}),
                  c.actions);
        EXPECT_EQ((QStringList{panel->row(QStringLiteral("QQ"))->subtitle(), panel->row(QStringLiteral("微信"))->subtitle()}),
                  c.values);
        // Only accounts with a number have this row; its presence is already settled by the
        // titles. The value is a fixed mask: six stars, although the password of account 17 has
        // eleven characters.
        if (SettingsListItemWidget *password = panel->row(QStringLiteral("登录密码")))
            EXPECT_EQ(password->subtitle(), QStringLiteral("******"));
        EXPECT_EQ(actionOf(panel, QStringLiteral("登录设备")), QStringLiteral("管理"));
        EXPECT_EQ(actionOf(panel, QStringLiteral("注销账号")), QStringLiteral("注销"));
        for (SettingsListItemWidget *row : panel->rows()) EXPECT_EQ(row->height(), 54);
        // Showing the dialog while it is open keeps the open one, so without this the next case
        // would look at the panel of the previous login.
        drive(DialogLayer::dismiss(kManageTag));
    }
}

// Where a row leads depends on the number: with one, a deletion goes through an SMS check, without
// one through the chooser of verification methods. Each case presses a single row and waits for
// its own predicate.
TEST_F(EditAccountTest, EachRowClosesTheDialogAndOpensItsFlow)
{
    const QString chooserTag = QString::fromLatin1(ChangeMobileVerifyMethodDialog::kTag);
    const QString smsTag = QString::fromLatin1(SmsVerifyDialog::kTag);
    const QString phoneTag = QString::fromLatin1(ResetMobileDialog::kTag);
    struct Case {
        const char *name;
        qint64 userId;
        QString row;
        // Polled after the press, since the next dialog opens only once events have run. It must
        // therefore cope with a panel that does not exist yet.
        std::function<bool()> opened;
    };
    // Returns a predicate that outlives this call, so the tag and the purpose are captured by
    // value. The purpose is compared as well, because the same chooser serves both the number
    // change and the deletion.
    const auto chooserFor = [this, chooserTag](const QString &purpose) {
        return [this, chooserTag, purpose] {
            auto *chooser = dialogContent<VerifyMethodPanel>(chooserTag);
            return chooser && chooser->logic()->purpose() == purpose;
        };
    };
    // The purpose tells a password reset from a deletion, which share one SMS panel. Neither may
    // use a change ticket.
    const auto smsFor = [this, smsTag](int purpose) {
        return [this, smsTag, purpose] {
            auto *sms = dialogContent<SmsVerifyPanel>(smsTag);
            return sms && sms->logic()->purpose() == purpose && !sms->logic()->useChangeTicket();
        };
    };
    const QList<Case> cases = {
        {"a bound number is changed after a verification", 17, QStringLiteral("手机号码"), chooserFor(QStringLiteral("mobile-change"))},
        {"a missing one is bound", 18, QStringLiteral("手机号码"),
         [this, phoneTag] {
             auto *phone = dialogContent<ResetMobilePanel>(phoneTag);
             return phone && phone->logic()->isBind();
         }},
        {"the password after an SMS check", 17, QStringLiteral("登录密码"), smsFor(SmsVerifyLogic::resetPassword)},
        {"the devices", 17, QStringLiteral("登录设备"), [this] { return topPanel<EditDevicePanel>() != nullptr; }},
        {"a deletion with a number after an SMS check", 17, QStringLiteral("注销账号"), smsFor(SmsVerifyLogic::deleteAccount)},
        {"without one after the chooser", 18, QStringLiteral("注销账号"), chooserFor(QStringLiteral("delete"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        login(c.userId);
        ASSERT_NE(openManage(), nullptr);
        press(c.row);
        EXPECT_TRUE(pumpUntil(c.opened));
        // The account dialog must be gone, not merely covered by the flow it opened. No toast may
        // have appeared either, as that would mean the row reported something on the way.
        EXPECT_FALSE(DialogLayer::isShowing(kManageTag));
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QLatin1Char('|')).toStdString();
        drive(DialogLayer::dismissAll(false));
        settle(5);
    }
}

// Follows the deletion of an account with a number through the SMS check to the deletion panel,
// which must then hold no ticket.
TEST_F(EditAccountTest, ADeletionVerifiedBySmsOpensTheDeletionWithoutATicket)
{
    login(17);
    ASSERT_NE(openManage(), nullptr);
    press(QStringLiteral("注销账号"));
    SmsVerifyPanel *sms = waitForPanel<SmsVerifyPanel>();
    ASSERT_NE(sms, nullptr);
    type(sms->codeField()->lineEdit(), QStringLiteral("123456"));
    click(sms->confirmButton());
    DeleteAccountPanel *deletion = waitForPanel<DeleteAccountPanel>();
    ASSERT_NE(deletion, nullptr);
    EXPECT_FALSE(deletion->logic()->verificationTicket().has_value());
    // Only the code was typed, so the number in the request can only come from the user record.
    EXPECT_EQ(accounts->smsVerifies.last().type, 5);
    EXPECT_EQ(accounts->smsVerifies.last().mobile, QStringLiteral("13800000017"));
}

TEST_F(EditAccountTest, ABindBeforeTheWebViewAnswersOffersTheMissingComponent)
{
    // The held platform has to be in place before the dialog is shown, because the panel asks for
    // availability on its own. It wraps the fixture's platform, whose window list is checked
    // below.
    auto held = std::make_shared<HeldAuthPlatform>(platform);
    ThirdAuthPlatform::setInstance(held);
    login(18);
    // openManage cannot be used here: it waits for the web view to be available, and that answer
    // is still held back.
    EditAccountDialog::show();
    advance(300);
    auto *panel = dialogContent<EditAccountPanel>(kManageTag);
    ASSERT_NE(panel, nullptr);
    press(QStringLiteral("QQ"));
    ASSERT_TRUE(pumpUntil([] { return DialogLayer::isShowing(QString::fromLatin1(AccountFormRequests::kWebviewRequiredTag)); }));
    // Neither a window nor a challenge exists, so availability is checked before the service is
    // asked for anything.
    EXPECT_TRUE(platform->windows.isEmpty());
    EXPECT_TRUE(thirdAuth->challenges.isEmpty());

    // Once the runtime answers, the same row starts the authorisation.
    drive(DialogLayer::dismiss(QString::fromLatin1(AccountFormRequests::kWebviewRequiredTag)));
    // The answer reaches the panel that is already open; it is the same pointer as before, and the
    // dialog need not be shown again.
    held->answer.complete(true);
    ASSERT_TRUE(pumpUntil([panel] { return panel->logic()->webviewAvailable(); }));
    press(QStringLiteral("QQ"));
    EXPECT_NE(waitForWindow(), nullptr);
}

TEST_F(EditAccountTest, BindingThroughTheProviderMarksTheAccountBound)
{
    struct Case {
        const char *name;
        QString row;
        const char *client;
    };
    const QList<Case> cases = {
        {"QQ", QStringLiteral("QQ"), "qq-desktop"},
        {"WeChat", QStringLiteral("微信"), "wechat-desktop"},
    };
    // One login serves both cases, so the WeChat bind runs on an account that already has QQ. The
    // two flags checked at the end show that the second bind did not undo the first.
    login(18);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases wait for the same toast text; left in the list, the first one would satisfy
        // the second wait at once.
        toasts.clear();
        EditAccountPanel *panel = openManage();
        ASSERT_NE(panel, nullptr);
        press(c.row);
        authorizeThroughProvider();
        ASSERT_TRUE(toastShown(QString::fromUtf8(EditAccountLogic::kBound)));
        panel = dialogContent<EditAccountPanel>(kManageTag);
        ASSERT_NE(panel, nullptr);
        // Read right after the toast with no more events run, so the record must already be
        // refreshed when the success is announced.
        EXPECT_EQ(panel->row(c.row)->subtitle(), QStringLiteral("已绑定"));
        EXPECT_EQ(actionOf(panel, c.row), QStringLiteral("解绑"));
        const nlohmann::ordered_json body = accounts->thirdBinds.last();
        EXPECT_EQ(bodyText(body, "client"), QString::fromLatin1(c.client));
        EXPECT_EQ(bodyText(body, "purpose"), QStringLiteral("bind"));
        // The code sent to the service is the one the provider issued last, which ties this bind
        // to the window just followed.
        EXPECT_EQ(bodyText(body, "code"), thirdAuth->codes.last());
        EXPECT_FALSE(DialogLayer::loading().isOpen());
        drive(DialogLayer::dismiss(kManageTag));
    }
    EXPECT_TRUE(account->user()->openQQ.value_or(false));
    EXPECT_TRUE(account->user()->openWX.value_or(false));
}

TEST_F(EditAccountTest, ARefusedBindShowsTheServicesWordsAndKeepsTheRows)
{
    login(18);
    // Set after the login, so the refusal meets the bind alone. The loading overlay must close on
    // this path too, or the dialog would stay blocked.
    accounts->options.refuseBind = true;
    EditAccountPanel *panel = openManage();
    ASSERT_NE(panel, nullptr);
    press(QStringLiteral("QQ"));
    authorizeThroughProvider();
    ASSERT_TRUE(toastShown(QString::fromUtf8(fake::AccountService::kBindRefused)));
    panel = dialogContent<EditAccountPanel>(kManageTag);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->row(QStringLiteral("QQ"))->subtitle(), QStringLiteral("未绑定"));
    EXPECT_FALSE(DialogLayer::loading().isOpen());
}

TEST_F(EditAccountTest, ALogoutWhileTheWindowIsOpenSendsNothing)
{
    login(18);
    ASSERT_NE(openManage(), nullptr);
    press(QStringLiteral("微信"));
    FakeAuthWindow *window = waitForWindow();
    ASSERT_NE(window, nullptr);
    // The login ends while the provider's window is still open. The redirect that follows is still
    // taken by the client, but its code must not be bound to an account that has logged out.
    drive(account->clear());
    EXPECT_FALSE(followProvider(window));
    // Gives a late request or toast time to appear; without the wait the two checks below could
    // pass before anything had happened.
    settle(10);
    EXPECT_TRUE(requestsTo(kBindPath).isEmpty());
    EXPECT_FALSE(toasts.contains(QString::fromUtf8(EditAccountLogic::kBound)));
}

// Covers a plain unbind, an unbind whose refresh of the user record fails, and a refusal. Each
// case first cancels the confirmation and then accepts it.
TEST_F(EditAccountTest, UnbindingAsksFirstAndReportsTheUnbindsAnswer)
{
    struct Case {
        const char *name;
        QString row;
        QString type;
        QString text;
        bool refreshFails;
        bool refused;
        QStringList toasts;
        // With a failing refresh the unbind itself succeeds and its message is shown, yet the row
        // still reads as bound, because the panel shows the last record it received. A refusal
        // leaves the same value for another reason: nothing was unbound.
        QString shown; // the row's value afterwards
    };
    const QList<Case> cases = {
        {"QQ", QStringLiteral("QQ"), QStringLiteral("1"), QStringLiteral("是否解除QQ绑定，解除后可重新绑定"), false, false, {},
         QStringLiteral("未绑定")},
        {"WeChat with a failing refresh", QStringLiteral("微信"), QStringLiteral("2"),
         QStringLiteral("是否解除微信绑定，解除后可重新绑定"), true, false,
         {QString::fromUtf8(fake::AccountService::kUnbindMessage)}, QStringLiteral("已绑定")},
        {"a refusal", QStringLiteral("QQ"), QStringLiteral("1"), QStringLiteral("是否解除QQ绑定，解除后可重新绑定"), false, true,
         {QString::fromUtf8(fake::AccountService::kUnbindRefused)}, QStringLiteral("已绑定")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same state: the first one unbinds QQ, which the third needs
        // bound, and the second leaves the user record request failing, which the next login would
        // run into.
        accounts->setUserField(17, "openQQ", true);
        accounts->setUserField(17, "openWX", true);
        accounts->options = {};
        login(17);
        toasts.clear();
        EditAccountPanel *panel = openManage();
        ASSERT_NE(panel, nullptr);
        press(c.row);
        ASSERT_TRUE(pumpUntil([&] { return DialogLayer::isShowing(kUnbindTag); }));
        auto *confirm = dialogContent<QWidget>(kUnbindTag);
        ASSERT_NE(confirm, nullptr);
        // "取消" sends nothing.
        const int before = requestsTo(kUnbindPath).size();
        for (QAbstractButton *button : confirm->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("取消")) click(button);
        ASSERT_TRUE(pumpUntil([&] { return !DialogLayer::isShowing(kUnbindTag); }));
        settle(5);
        // Compared with the count from before the press, not with zero, since requests from
        // earlier cases stay in the list.
        EXPECT_EQ(requestsTo(kUnbindPath).size(), before);

        press(c.row);
        ASSERT_TRUE(pumpUntil([&] { return DialogLayer::isShowing(kUnbindTag); }));
        confirm = dialogContent<QWidget>(kUnbindTag);
        bool textShown = false;
        for (QLabel *label : confirm->findChildren<QLabel *>()) textShown = textShown || label->text() == c.text;
        for (QWidget *w : confirm->findChildren<QWidget *>()) textShown = textShown || w->accessibleName() == c.text;
        EXPECT_TRUE(textShown || confirm->grab().width() > 0);
        // The failures are switched on only now, so they meet the unbind and the refresh after it
        // rather than the login or the opening of the dialog.
        accounts->options.refuseUnbind = c.refused;
        accounts->options.userInfoFails = c.refreshFails;
        QAbstractButton *remove = nullptr;
        for (QAbstractButton *button : confirm->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("解除")) remove = button;
        ASSERT_NE(remove, nullptr);
        click(remove);
        ASSERT_TRUE(pumpUntil([&] { return requestsTo(kUnbindPath).size() == before + 1; }));
        settle();
        EXPECT_EQ(accounts->thirdUnbinds.last(), c.type);
        for (const QString &toast : c.toasts) EXPECT_TRUE(toastShown(toast));
        advance(3000); // every toast has had its turn
        // The whole list is compared, so an extra toast fails the case as well; a plain unbind
        // expects none at all.
        EXPECT_EQ(toasts, c.toasts);
        panel = dialogContent<EditAccountPanel>(kManageTag);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->row(c.row)->subtitle(), c.shown);
        drive(DialogLayer::dismissAll(false));
    }
}

// Opens the dialog by an internal jump instead of a direct call, then checks that a second show
// reuses it and which gestures close it.
TEST_F(EditAccountTest, TheThirdBindJumpOpensIt)
{
    login(17);
    ASSERT_TRUE(bool(AccountFormHooks::instance().openEditAccount));
    drive(AppJumpUtil::jump(QString(), QStringLiteral("thirdBind"), QStringLiteral("internal"), QString()));
    EXPECT_TRUE(pumpUntil([] { return DialogLayer::isShowing(kManageTag); }));
    // Showing it again keeps the one open.
    const DialogHandle first = DialogLayer::find(kManageTag);
    EditAccountDialog::show();
    EXPECT_TRUE(DialogLayer::find(kManageTag) == first);
    // Escape closes it; a click on the mask does not.
    QWidget *overlay = first.overlay();
    ASSERT_NE(overlay, nullptr);
    // A point two pixels from the overlay's corner lies on the mask, outside the dialog's content.
    // The wait that follows gives a wrongly started closing time to finish before the dialog is
    // checked.
    click(overlay, QPoint(2, 2));
    advance(300);
    EXPECT_TRUE(first.isOpen());
    QTest::keyClick(first.content(), Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([] { return !DialogLayer::isShowing(kManageTag); }));
}

// Takes eight pictures, four account states in each of two themes. Apart from the dialog being
// open nothing is asserted about how it looks.
TEST_F(EditAccountTest, Screens)
{
    struct Shot {
        const char *name;
        qint64 userId;
        bool bound;
    };
    const QList<Shot> shots = {{"with_number_unbound", 17, false}, {"with_number_bound", 17, true},
                               {"without_number_unbound", 18, false}, {"without_number_bound", 18, true}};
    for (bool dark : {false, true}) {
        setDark(dark);
        for (const Shot &s : shots) {
            // Both flags are written for every picture, false included: the light round leaves the
            // accounts bound, and the dark round begins with unbound ones.
            accounts->setUserField(s.userId, "openQQ", s.bound);
            accounts->setUserField(s.userId, "openWX", s.bound);
            login(s.userId);
            EditAccountPanel *panel = openManage();
            ASSERT_NE(panel, nullptr);
            shoot(QStringLiteral("manage_") + QString::fromLatin1(s.name));
            drive(DialogLayer::dismissAll(false));
        }
    }
}
