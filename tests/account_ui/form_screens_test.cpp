// Screens of the account forms in both appearances, written to build/shots/ for a
// person to look at: the underlined input in its states, the country code picker with
// a search, the SMS verification dialog logged out and logged in, the code button
// counting, and the login dialog in both modes, ticked and not.

#include "account_ui_support.h"

#include "pages/account/account_form_hooks.h"
#include "pages/account/login_dialog.h"
#include "pages/account/sms_verify_dialog.h"
#include "utils/theme_util.h"
#include "widget/account/country_code_button.h"
#include "widget/account/get_code_button.h"
#include "widget/account/underline_text_field.h"
#include "widget/svg_asset_widget.h"

#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QVBoxLayout>

using accountui::AccountUiTest;

namespace {

// The page behind the dialogs, in the page colour.
class FormScreensPage final : public QWidget {
protected:
    // Fills the widget's whole area with a colour asked for at paint time, so the page shows
    // whichever appearance is set when it is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemeUtil::pageBgColor());
    }
};

// A white card holding the field states one under another, each with its caption.
QWidget *fieldStatesCard(std::shared_ptr<GetCodeButtonController> counting)
{
    // Created without a parent: the caller must give it one, and that parent then deletes the card
    // with everything in it.
    auto *card = new QWidget;
    card->setAttribute(Qt::WA_StyledBackground);
    // The style rule below selects by this name, so the background and corners apply to the card
    // and do not cascade to its labels and inputs. Name and selector must change together.
    card->setObjectName(QStringLiteral("fieldStatesCard"));
    // The colour is written into the string here, so a card keeps the appearance it was built in.
    // Set the appearance first and build a new card for each one.
    card->setStyleSheet(QStringLiteral("#fieldStatesCard { background: %1; border-radius: 8px; }")
                            .arg(ThemeUtil::containerColor().name(QColor::HexArgb)));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(30, 20, 30, 20);
    layout->setSpacing(4);
    // Adds a muted label at the end of the layout. Rows appear in call order, so each caption call
    // has to come right before the field it describes.
    const auto caption = [layout](const QString &text) {
        auto *label = new QLabel(text);
        label->setFont(ThemeUtil::uiFont(12));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
        label->setPalette(pal);
        layout->addWidget(label);
    };
    caption(QStringLiteral("空"));
    layout->addWidget(new UnderlineTextField({.hintText = QStringLiteral("请输入手机号码"),
                                              .maxLength = 13,
                                              .keyboardType = TextInputType::Number,
                                              .leading = new CountryCodeButton({})}));
    caption(QStringLiteral("已填写，验证码倒计时"));
    // The button shares the caller's controller, so it shows the countdown the test has already
    // started. Its callback is empty because this card only displays the button.
    layout->addWidget(new UnderlineTextField({.hintText = QStringLiteral("请输入验证码"),
                                              .maxLength = 6,
                                              .keyboardType = TextInputType::Number,
                                              .trailing = new GetCodeButton(counting, [] {}),
                                              .text = QStringLiteral("482913")}));
    caption(QStringLiteral("不可用"));
    // The field and its leading button are disabled separately: each has its own flag, and both
    // are set so that the row is shown in one state.
    layout->addWidget(new UnderlineTextField({.maxLength = 13,
                                              .enabled = false,
                                              .keyboardType = TextInputType::Number,
                                              .leading = new CountryCodeButton({.enabled = false}),
                                              .text = QStringLiteral("13800000007")}));
    caption(QStringLiteral("密码"));
    // Only a picture here: no click handler is attached, so the password in this row stays masked.
    auto *eye = new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/eye_close.svg"),
                                    .width = 18,
                                    .color = ThemeUtil::subtitleColor()});
    eye->setFixedSize(30, 30);
    layout->addWidget(new UnderlineTextField({.hintText = QStringLiteral("请输入密码"),
                                              .maxLength = 18,
                                              .obscureText = true,
                                              .trailing = eye,
                                              .text = QStringLiteral("writer2026")}));
    card->setFixedWidth(350);
    return card;
}

// Checks the interface font alone. QRawFont stands for one physical font, so a character that Qt
// would borrow from a fallback font counts as missing. Spaces and surrogate halves are skipped,
// since a half is not a character by itself, and an empty text passes.
bool formScreensDrawable(const QString &text)
{
    const QRawFont raw = QRawFont::fromFont(ThemeUtil::uiFont(14));
    for (const QChar c : text)
        if (!c.isSpace() && !c.isSurrogate() && !raw.supportsCharacter(c)) return false;
    return true;
}

// Puts a page of its own in the host for one appearance and takes it out again. The two methods
// work as a pair, called at the start and end of each loop pass.
class FormScreensTest : public AccountUiTest {
protected:
    // The appearance set and a fresh page behind the dialogs.
    QWidget *beginAppearance(bool dark)
    {
        // Comes before any widget is built, because the widgets made by the tests read theme
        // colours during construction.
        setDark(dark);
        auto *screen = new FormScreensPage;
        host->setPage(screen);
        screen->setGeometry(host->rect());
        return screen;
    }
    // The order matters: dialogs go first, then the host gets the fixture's page back, and only
    // then is the screen deleted, so the host is not left showing a deleted page. The card, a
    // child of the screen, goes with it.
    void endAppearance(QWidget *screen)
    {
        drive(DialogLayer::dismissAll(false));
        host->setPage(page);
        delete screen;
    }
};

} // namespace

TEST_F(FormScreensTest, FormPiecesInBothAppearances)
{
    // Missing glyphs would come out as boxes in the pictures. This is an EXPECT, so the screens
    // are still written when it fails.
    EXPECT_TRUE(formScreensDrawable(QStringLiteral("请输入手机号码验证码获取还剩秒选择国家和地区搜索区号自定义中国香港澳门台湾日本韩国越南"
                                                   "安全验证您的重置密码移除应用锁")));
    AccountFormHooks::instance().openResetPassword = [](const CountryCodeOption &, const QString &, const QString &) {};
    addUser(7, QStringLiteral("青山"));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget *screen = beginAppearance(dark);
        auto counting = std::make_shared<GetCodeButtonController>();
        counting->startTimer();
        // Two seconds pass so that the picture shows a countdown under way and not its first
        // value.
        advance(2'000);
        QWidget *card = fieldStatesCard(counting);
        // Hands ownership to the screen. A child added to a parent that is already visible stays
        // hidden until show() is called, hence the call below.
        card->setParent(screen);
        card->move(60, 40);
        card->show();
        shoot(QStringLiteral("fields"));

        // The picker, searched for "8".
        // (The kit's widgets have no meta-objects of their own: found by their C++ type.)
        CountryCodeButton *button = nullptr;
        // Keeps the first match. The card holds two such buttons, and the one in the disabled
        // field sits in a later row.
        for (QWidget *w : card->findChildren<QWidget *>())
            if (!button) button = dynamic_cast<CountryCodeButton *>(w);
        ASSERT_NE(button, nullptr);
        button->selectCountry();
        advance(300);
        auto *picker = dialogContent<CountryCodeDialog>(QString::fromLatin1(CountryCodeDialog::kTag));
        ASSERT_NE(picker, nullptr);
        type(picker->searchEdit(), QStringLiteral("8"));
        shoot(QStringLiteral("picker_search"));
        // The picker has to be gone before the next dialog opens, or it would be in that picture
        // too.
        drive(DialogLayer::dismissAll(false));

        // The SMS dialog logged out, a code sent (the button counts).
        SmsVerifyDialog{.purpose = SmsVerifyLogic::resetPassword}.show();
        advance(300);
        auto *panel = dialogContent<SmsVerifyPanel>(QString::fromLatin1(SmsVerifyDialog::kTag));
        ASSERT_NE(panel, nullptr);
        type(panel->mobileField()->lineEdit(), QStringLiteral("13800001234"));
        click(panel->codeButton());
        // The request is answered asynchronously, so the test waits for the message, then for the
        // loading indicator to close, before it types on and takes the picture.
        ASSERT_TRUE(pumpUntil([&] { return toasts.contains(QStringLiteral("获取验证码成功")); }));
        ASSERT_TRUE(pumpUntil([] { return DialogLayer::loading().isClosed(); }));
        type(panel->codeField()->lineEdit(), QStringLiteral("123456"));
        // Eleven digits and a six-digit code are enough to enable confirm. It is not clicked, so
        // nothing is submitted.
        EXPECT_TRUE(panel->confirmButton()->isActive());
        shoot(QStringLiteral("sms_logged_out"));
        drive(DialogLayer::dismissAll(false));

        // Logged in: the user's number, fixed.
        login(7);
        SmsVerifyDialog{.purpose = SmsVerifyLogic::removeAppLock}.show();
        advance(300);
        shoot(QStringLiteral("sms_logged_in"));
        drive(DialogLayer::dismissAll(false));
        // Logs out again, because the next pass starts with the logged-out form of the dialog.
        drive(account->clear());
        endAppearance(screen);
    }
}

TEST_F(FormScreensTest, LoginDialogInBothAppearances)
{
    EXPECT_TRUE(formScreensDrawable(QStringLiteral("密码登录输入您的手机号和密码，完成登录手机验证码登录未注册的手机号码将会自动注册"
                                                   "请输入邀请码(非必填)注册|忘记密码?我已阅读并同意《用户协议》和《隐私政策》")));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget *screen = beginAppearance(dark);

        // Password mode, nothing typed: confirm disabled, agreement not ticked.
        LoginDialog::show();
        advance(300);
        auto *panel = dialogContent<LoginPanel>(QString::fromLatin1(LoginDialog::kAccountTag));
        ASSERT_NE(panel, nullptr);
        shoot(QStringLiteral("login_password_empty"));

        // Filled in and ticked: confirm enabled.
        type(panel->mobileField()->lineEdit(), QStringLiteral("13800000007"));
        type(panel->passwordField()->lineEdit(), QStringLiteral("writer2026"));
        click(panel->agreementBox());
        settle(5);
        // Confirm follows the number and password, not the tick: the confirm cases of the login
        // dialog tests get it active with the box unticked.
        EXPECT_TRUE(panel->confirmButton()->isActive());
        shoot(QStringLiteral("login_password_ready"));

        // Code mode with the code counting and an invite code.
        click(panel->modeSwitch());
        // The number typed in password mode is kept across the switch, so the code button has a
        // valid one to send to.
        click(panel->codeButton());
        ASSERT_TRUE(pumpUntil([&] { return panel->codeButton()->controller()->remainingSeconds() > 0; }));
        ASSERT_TRUE(pumpUntil([] { return DialogLayer::loading().isClosed(); }));
        type(panel->inviteField()->lineEdit(), QStringLiteral("ab12"));
        shoot(QStringLiteral("login_code_counting"));

        // Back to a clean state for the other appearance.
        click(panel->agreementBox());
        settle(5);
        endAppearance(screen);
    }
}
