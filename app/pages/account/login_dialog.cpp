/*
 * Builds the login form and binds it to a LoginDialogLogic. Input flows from the widgets to the
 * logic through weak pointers; the logic answers through one change callback, and apply() then
 * copies its state back into the widgets. The fields of both login modes are built once and only
 * shown or hidden, so typed text survives a switch. LoginDialog::show creates the logic and gives
 * it to the dialog layer, whose builder makes the panel; the shared tag is what later closes the
 * dialog. The panel must detach its callback before it goes, since the logic can outlive it.
 */
#include "pages/account/login_dialog.h"

#include "core/async.h"
#include "data/local/local_data_progress.h"
#include "pages/account/account_form_hooks.h"
#include "pages/account/sms_verify_dialog.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/account/country_code_button.h"
#include "widget/account/get_code_button.h"
#include "widget/account/underline_text_field.h"
#include "widget/app_jump_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace {

const QString kLoginEyeClosed = QStringLiteral("assets/svgs/eye_close.svg");
const QString kLoginEyeOpen = QStringLiteral("assets/svgs/eye_open.svg");
constexpr int kLoginAgreementTextSize = 12;
constexpr int kLoginThirdPartySize = 40;

// A round icon button of the QQ and WeChat logins.
class LoginThirdPartyButton final : public MouseHover {
public:
    LoginThirdPartyButton(QString asset, QColor colour, QString label, std::function<void()> onPressed)
        : MouseHover({.cursor = Qt::PointingHandCursor}), m_asset(std::move(asset)), m_colour(std::move(colour))
    {
        setFixedSize(kLoginThirdPartySize, kLoginThirdPartySize);
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, label);
        setOnTap([onPressed](MouseHover *, QPoint) {
            // A button made without a handler stays tappable and does nothing.
            if (onPressed) onPressed();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ring = ThemeUtil::containerSeparatorColor();
        if (hovering()) ring = m_colour;
        p.setPen(QPen(ring, 1));
        p.setBrush(ThemeUtil::containerColor());
        // The half-pixel inset turns the 40 × 40 rectangle into 39 × 39, so the 1-pixel ring,
        // drawn centred on its path, isn't cut off at the widget's edge.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        SvgAssetWidget::paint(p, QRectF(rect()), m_asset, 22, m_colour);
    }
    // The ring's colour is picked in paintEvent from hovering(), so a hover change shows only
    // after a repaint.
    void hoverChanged() override { update(); }

private:
    QString m_asset;
    QColor m_colour;
};

void openLoginAgreementPage(const QString &url)
{
    core::spawnDetached(AppJumpUtil::jump(QString(), QString(), QStringLiteral("external"), url),
                        QStringLiteral("LoginDialog.agreementPage"));
}

// Reads the tag while the constructor's argument still holds the logic; the panel's initialiser
// list needs it before m_logic exists.
QString loginDialogTagOf(const std::shared_ptr<LoginDialogLogic> &logic)
{
    return logic->tag();
}

} // namespace

// ---- AgreementCheckBox -----------------------------------------------------------------

AgreementCheckBox::AgreementCheckBox(std::function<void()> onToggle, QWidget *parent)
    : MouseHover({.cursor = Qt::PointingHandCursor}, parent)
{
    setObjectName(QStringLiteral("agreementCheckBox"));
    setFixedSize(kSize, kSize);
    AccessibleInfo::setRole(this, QAccessible::CheckBox);
    AccessibleInfo::setLabel(this, QStringLiteral("我已阅读并同意《用户协议》和《隐私政策》"));
    // A tap only reports the wish to toggle. The check itself changes when the owner calls
    // setChecked, which keeps the logic's state the one that counts.
    setOnTap([onToggle](MouseHover *, QPoint) {
        if (onToggle) onToggle();
    });
    // Publishes the unchecked state to accessibility from the start, which the member's default
    // alone would not do.
    setChecked(false);
}

// Doesn't call onToggle, so apply() can set the state without starting a loop.
void AgreementCheckBox::setChecked(bool checked)
{
    m_checked = checked;
    AccessibleInfo::setChecked(this, checked);
    update();
}

void AgreementCheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Four pixels off each side leave a 16-pixel circle inside the 24-pixel click area.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (m_checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(UiStyle::accentColor());
        p.drawEllipse(box);
        SvgAssetWidget::paint(p, box, QStringLiteral("assets/svgs/check.svg"), 11, Qt::white);
    } else {
        p.setPen(QPen(ThemeUtil::subtitleColor(), 1.2));
        p.setBrush(Qt::NoBrush);
        // The inset is half of the 1.2 pen, so the outline's outer edge matches the filled circle
        // and the box keeps its size when toggled.
        p.drawEllipse(box.adjusted(0.6, 0.6, -0.6, -0.6));
    }
}

// ---- LoginPanel --------------------------------------------------------------------------

LoginPanel::LoginPanel(std::shared_ptr<LoginDialogLogic> logic, QWidget *parent)
    : AccountDialogCard(
          [tag = loginDialogTagOf(logic)] {
              // Base classes are initialised before members, so the tag is copied before logic is
              // moved into m_logic. After that move the parameter is null, and the constructor's
              // body must go through m_logic.
              core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("LoginDialog.close"));
          },
          parent),
      m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("loginDialog"));
    // The handlers below capture this weak pointer, so the widgets' callbacks don't extend the
    // logic's life.
    const std::weak_ptr<LoginDialogLogic> weak = m_logic;
    // Turns an action on the logic into a callback with whatever arguments the widget passes: for
    // the mobile field, onChanged(text) becomes setMobile(text) on the locked logic, or nothing
    // once the logic is gone.
    const auto withLogic = [weak](auto action) {
        return [weak, action](auto &&...args) {
            if (auto l = weak.lock()) action(*l, args...);
        };
    };

    m_title = new AccountFormTitle(m_logic->title(), m_logic->subtitle());
    body()->addWidget(m_title);
    body()->addSpacing(24);

    // The mobile number with its calling code.
    m_country = new CountryCodeButton(
        {.selected = m_logic->option(),
         .onChanged = withLogic([](LoginDialogLogic &l, const CountryCodeOption &o) { l.setOption(o); })});
    // The country button is built first because it is handed in as the leading widget. The maximum
    // length is a starting value; apply() adjusts it when the calling code changes.
    m_mobile = new UnderlineTextField(
        {.hintText = QStringLiteral("请输入手机号码"),
         .maxLength = m_logic->mobileMaxLength(),
         .keyboardType = TextInputType::Number,
         .leading = m_country,
         .onChanged = withLogic([](LoginDialogLogic &l, const QString &t) { l.setMobile(t); })});
    m_mobile->setObjectName(QStringLiteral("loginMobileField"));
    body()->addWidget(m_mobile);
    body()->addSpacing(10);

    // Password mode: the password with its eye.
    m_eye = new MouseHover({.cursor = Qt::PointingHandCursor,
                            .onTap = [weak](MouseHover *, QPoint) {
                                if (auto l = weak.lock()) l->togglePasswordHidden();
                            }});
    m_eye->setObjectName(QStringLiteral("loginPasswordEye"));
    m_eye->setFixedSize(30, 30);
    AccessibleInfo::setRole(m_eye, QAccessible::Button);
    auto *eyeLayout = new QHBoxLayout(m_eye);
    eyeLayout->setContentsMargins(0, 0, 0, 0);
    m_eyeIcon = new SvgAssetWidget({.assetPath = kLoginEyeClosed, .width = 18, .color = ThemeUtil::subtitleColor()});
    // Without this the icon would receive clicks on the picture itself; now they reach the 30 × 30
    // eye button around it.
    m_eyeIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    eyeLayout->addWidget(m_eyeIcon);
    // Created together with the code and invite fields whatever the mode is; apply() picks which
    // ones show.
    m_password = new UnderlineTextField(
        {.hintText = QStringLiteral("请输入密码"),
         .maxLength = LoginDialogLogic::kPasswordMaxLength,
         .obscureText = true,
         .trailing = m_eye,
         .onChanged = withLogic([](LoginDialogLogic &l, const QString &t) { l.setPassword(t); })});
    m_password->setObjectName(QStringLiteral("loginPasswordField"));
    body()->addWidget(m_password);

    // Code mode: the code with its button, then the optional invite code.
    m_codeButton = new GetCodeButton(m_logic->codeController(), [weak] {
        if (auto l = weak.lock()) l->onClickGetCode();
    });
    m_code = new UnderlineTextField({.hintText = QStringLiteral("请输入验证码"),
                                     .maxLength = LoginDialogLogic::kCodeLength,
                                     .keyboardType = TextInputType::Number,
                                     .trailing = m_codeButton,
                                     .onChanged = withLogic([](LoginDialogLogic &l, const QString &t) { l.setCode(t); })});
    m_code->setObjectName(QStringLiteral("loginCodeField"));
    body()->addWidget(m_code);
    m_invite = new UnderlineTextField(
        {.hintText = QStringLiteral("请输入邀请码(非必填)"),
         .maxLength = LoginDialogLogic::kInviteMaxLength,
         .onChanged = withLogic([](LoginDialogLogic &l, const QString &t) { l.setInvite(t); })});
    m_invite->setObjectName(QStringLiteral("loginInviteField"));
    // Layout spacers don't hide with their neighbours: in password mode this 10 and the 12 after
    // the invite field still separate the password from the links, 22 pixels in all.
    body()->addSpacing(10);
    body()->addWidget(m_invite);
    body()->addSpacing(12);

    // The links: the mode switch, and in password mode "忘记密码?".
    auto *links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    m_modeSwitch = new AccountTextLink({.text = m_logic->modeSwitchText(),
                                        .fixedColor = UiStyle::accentColor(),
                                        .onPressed = [this, weak] {
                                            // The typed texts stay; only the focus goes.
                                            QWidget *focused = QApplication::focusWidget();
                                            // Done before the mode changes, because Qt moves the
                                            // focus on to another widget when a focused one is
                                            // hidden. The ancestor test leaves focus outside this
                                            // panel alone.
                                            if (focused && isAncestorOf(focused)) focused->clearFocus();
                                            if (auto l = weak.lock()) l->toggleMode();
                                        }});
    m_modeSwitch->setObjectName(QStringLiteral("loginModeSwitch"));
    m_forgot = new AccountTextLink({.text = QStringLiteral("忘记密码?"),
                                    .color = &ThemeUtil::subtitleColor,
                                    .onPressed = [weak] {
                                        if (auto l = weak.lock()) l->onClickForgotPassword();
                                    }});
    m_forgot->setObjectName(QStringLiteral("loginForgotPassword"));
    links->addWidget(m_modeSwitch);
    links->addStretch();
    links->addWidget(m_forgot);
    body()->addLayout(links);
    body()->addSpacing(16);

    // The agreement row.
    auto *agreement = new QHBoxLayout;
    agreement->setContentsMargins(0, 0, 0, 0);
    agreement->setSpacing(0);
    // Shared by the box and the sentence beside it, so a click on either toggles the agreement.
    const auto toggle = [weak] {
        if (auto l = weak.lock()) l->toggleAgreement();
    };
    m_agreementBox = new AgreementCheckBox(toggle);
    m_agreementText = new AccountTextLink(
        {.text = QStringLiteral("我已阅读并同意"), .pixelSize = kLoginAgreementTextSize, .color = &ThemeUtil::subtitleColor,
         .onPressed = toggle});
    m_agreementText->setObjectName(QStringLiteral("loginAgreementText"));
    // The address is looked up at the click, not when the dialog is built, so a setting changed in
    // between is used. The privacy link works the same way.
    m_userAgreement = new AccountTextLink({.text = QStringLiteral("《用户协议》"),
                                           .pixelSize = kLoginAgreementTextSize,
                                           .fixedColor = UiStyle::accentColor(),
                                           .onPressed = [] { openLoginAgreementPage(AccountFormSettings::userAgreementUrl()); }});
    m_userAgreement->setObjectName(QStringLiteral("loginUserAgreement"));
    // Has no handler: it only joins the two links.
    auto *joiner = new AccountTextLink(
        {.text = QStringLiteral("和"), .pixelSize = kLoginAgreementTextSize, .color = &ThemeUtil::subtitleColor});
    m_privacyPolicy = new AccountTextLink({.text = QStringLiteral("《隐私政策》"),
                                           .pixelSize = kLoginAgreementTextSize,
                                           .fixedColor = UiStyle::accentColor(),
                                           .onPressed = [] { openLoginAgreementPage(AccountFormSettings::privacyPolicyUrl()); }});
    m_privacyPolicy->setObjectName(QStringLiteral("loginPrivacyPolicy"));
    agreement->addWidget(m_agreementBox);
    agreement->addSpacing(2);
    agreement->addWidget(m_agreementText);
    agreement->addWidget(m_userAgreement);
    agreement->addWidget(joiner);
    agreement->addWidget(m_privacyPolicy);
    agreement->addStretch();
    body()->addLayout(agreement);
    body()->addSpacing(24);

    // The confirm button.
    m_confirm = new AccountConfirmButton([weak] {
        if (auto l = weak.lock()) l->onClickConfirm();
    });
    body()->addWidget(m_confirm, 0, Qt::AlignHCenter);
    body()->addSpacing(24);

    // WeChat, then QQ.
    auto *others = new QHBoxLayout;
    others->setContentsMargins(0, 0, 0, 0);
    others->setSpacing(28);
    // The string passed to onClickAuthorize tells the logins apart: "2" here, "1" for QQ. It
    // doesn't follow the order on screen.
    m_wechat = new LoginThirdPartyButton(QStringLiteral("assets/svgs/wechat_fill.svg"), QColor::fromRgba(0xFF07C160),
                                         QStringLiteral("微信登录"), [weak] {
                                             if (auto l = weak.lock()) l->onClickAuthorize(QStringLiteral("2"));
                                         });
    m_wechat->setObjectName(QStringLiteral("loginWechat"));
    m_qq = new LoginThirdPartyButton(QStringLiteral("assets/svgs/qq_fill.svg"), QColor::fromRgba(0xFF12B7F5),
                                     QStringLiteral("QQ登录"), [weak] {
                                         if (auto l = weak.lock()) l->onClickAuthorize(QStringLiteral("1"));
                                     });
    m_qq->setObjectName(QStringLiteral("loginQQ"));
    others->addStretch();
    others->addWidget(m_wechat);
    others->addWidget(m_qq);
    others->addStretch();
    body()->addLayout(others);

    // Captures the bare panel pointer, which is valid only until the destructor clears this
    // callback.
    m_logic->setOnChanged([this] { apply(); });
    // Captures the tag rather than the logic: the logic stores this closure, and a shared pointer
    // inside it would make the logic own itself and never be freed.
    m_logic->setCloser([tag = m_logic->tag()]() -> QCoro::Task<> {
        QCoro::Task<> closing = DialogLayer::dismiss(tag);
        co_await closing;
    });
    // The logic asks for the password reset through this callback, so the panel is the one that
    // names the concrete dialog.
    m_logic->setPasswordResetOpener([] { SmsVerifyDialog{.purpose = SmsVerifyLogic::resetPassword}.show(); });
    // Called after the callback is in place, so that a change it reports can reach apply().
    m_logic->checkWebviewAvailable();
    // The first fill: until it runs, the fields of both modes count as visible.
    apply();
}

LoginPanel::~LoginPanel()
{
    // Detach first, then dispose: show()'s closures may still hold the logic after the panel is
    // gone, and a later notification would run apply() on a destroyed object.
    m_logic->setOnChanged(nullptr);
    // show() also calls dispose() from onDismiss, so it must bear being called twice.
    m_logic->dispose();
}

QString LoginPanel::eyeAsset() const
{
    return m_eyeIcon->params().assetPath;
}

// A full refresh rather than a change-by-change update, so it can run at any time and any number
// of times. It doesn't write the typed texts back, which leaves the user's input and cursor alone.
void LoginPanel::apply()
{
    const bool passwordMode = m_logic->passwordMode();
    m_title->setTexts(m_logic->title(), m_logic->subtitle());
    m_country->setSelected(m_logic->option());
    m_mobile->setMaxLength(m_logic->mobileMaxLength());
    m_password->setVisible(passwordMode);
    m_code->setVisible(!passwordMode);
    m_invite->setVisible(!passwordMode);
    m_forgot->setVisible(passwordMode);
    m_password->setObscureText(m_logic->passwordHidden());
    // The icon shows the present state, while the accessible label below names what a click will
    // do: hidden password, closed eye, "显示密码".
    m_eyeIcon->setAssetPath(m_logic->passwordHidden() ? kLoginEyeClosed : kLoginEyeOpen);
    AccessibleInfo::setLabel(m_eye, m_logic->passwordHidden() ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
    m_modeSwitch->setText(m_logic->modeSwitchText());
    m_agreementBox->setChecked(m_logic->agreementConfirmed());
    m_confirm->setActive(m_logic->confirmEnabled());
}

// ---- LoginDialog -------------------------------------------------------------------------

DialogHandle LoginDialog::show(const QString &tag)
{
    // Tested before the lookup, so while local data is busy the caller gets an empty handle even
    // if a dialog with this tag is open.
    if (LocalDataProgress::busy()) return {};
    if (DialogLayer::isShowing(tag)) return DialogLayer::find(tag);
    // Made outside the builder so that the panel and onDismiss share one object, and the logic can
    // be disposed of on dismissal even if no panel was built.
    const std::shared_ptr<LoginDialogLogic> logic = LoginDialogLogic::create(tag);
    return DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new LoginPanel(logic); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = tag,
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->dispose(); },
    });
}
