#pragma once

// The state and requests of the login dialog: password login, SMS code login (which
// also registers an unknown number), the code request, the user's consent to the user
// agreement and privacy policy, and the hand-over of a login reply to the dialog's
// LoginSession, which commits it and says when the dialog may close.
//
// The password travels only in the signed HTTPS body of its request; the client logs
// the body's key names, never its values.

#include "core/json/json.h"
#include "utils/phone_number_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class GetCodeButtonController;
class LoginSession;

class LoginDialogLogic : public std::enable_shared_from_this<LoginDialogLogic> {
public:
    static constexpr int kPasswordMaxLength = 18;
    static constexpr int kPasswordMinLength = 6;
    static constexpr int kCodeLength = 6;
    static constexpr int kInviteMaxLength = 32;
    static constexpr const char *kConsentMissing = "请阅读并同意用户协议和隐私政策";

    static std::shared_ptr<LoginDialogLogic> create(QString tag);

    const QString &tag() const { return m_tag; }

    // ---- state ----
    bool passwordMode() const { return m_passwordMode; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool agreementConfirmed() const { return m_agreementConfirmed; }
    bool confirmEnabled() const { return m_confirmEnabled; }
    const CountryCodeOption &option() const { return m_option; }
    const QString &mobile() const { return m_mobile; }
    const QString &password() const { return m_password; }
    const QString &code() const { return m_code; }
    const QString &invite() const { return m_invite; }
    const std::shared_ptr<GetCodeButtonController> &codeController() const { return m_codeController; }
    const std::shared_ptr<LoginSession> &session() const { return m_session; }
    // The mobile input's maximum: 15 less the calling code, at least 4.
    int mobileMaxLength() const;
    QString title() const;
    QString subtitle() const;
    // "注册 | 手机验证码登录" in password mode, "密码登录" in code mode.
    QString modeSwitchText() const;

    // ---- input; each but the invite re-runs the confirm rule ----
    void setMobile(const QString &text);
    void setPassword(const QString &text);
    void setCode(const QString &text);
    void setInvite(const QString &text) { m_invite = text; }
    void setOption(const CountryCodeOption &option);

    // ---- actions ----
    void toggleMode();
    void togglePasswordHidden();
    // Toggles the consent and stores it (then the client error reporter follows it).
    void toggleAgreement();
    // The confirm button while enabled, through the 300 ms guard.
    void onClickConfirm();
    void onClickGetCode();
    // "忘记密码?": this dialog closes, then the SMS verification for a new password opens.
    void onClickForgotPassword();
    // WeChat ("2") or QQ ("1"), through the 300 ms guard.
    void onClickAuthorize(const QString &type);
    // Whether a web-view runtime answered yes (asked once when the dialog opens; no
    // until the answer arrives).
    bool webviewAvailable() const { return m_webviewAvailable; }
    // Asks the platform once; the dialog calls it when it opens.
    void checkWebviewAvailable();

    // The same, awaitable.
    QCoro::Task<> confirm();
    QCoro::Task<> getCode();
    QCoro::Task<> saveAgreementState();
    // A QQ or WeChat login: the authorisation, then the service's login with its
    // credential.
    QCoro::Task<> _authorizeLogin(QString type);
    QCoro::Task<> _thirdLogin(nlohmann::ordered_json credential, qint64 attempt);

    // Opens the SMS verification for a new password (set by the dialog).
    void setPasswordResetOpener(std::function<void()> open) { m_openPasswordReset = std::move(open); }
    // Closes the dialog by its tag (set by the dialog); completes when it has closed.
    void setCloser(std::function<QCoro::Task<>()> closer) { m_closer = std::move(closer); }
    // The dialog has closed: its login attempt is cancelled, later replies are dropped.
    void dispose();
    bool isClosed() const { return m_closed; }
    // Called after every change of the state.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }

private:
    explicit LoginDialogLogic(QString tag);

    void evaluateConfirm();
    void changed();
    void runConfirm();
    void runAuthorize(const QString &type);
    QCoro::Task<> login(bool byPassword);
    QCoro::Task<> forgotPassword();
    QCoro::Task<> closeDialog();

    QString m_tag;
    bool m_passwordMode = true;
    bool m_passwordHidden = true;
    bool m_agreementConfirmed = false;
    bool m_confirmEnabled = false;
    bool m_closed = false;
    bool m_webviewAvailable = false;
    bool m_webviewAsked = false;
    CountryCodeOption m_option;
    QString m_mobile;
    QString m_password;
    QString m_code;
    QString m_invite;
    std::shared_ptr<GetCodeButtonController> m_codeController;
    std::shared_ptr<LoginSession> m_session;
    std::function<QCoro::Task<>()> m_closer;
    std::function<void()> m_openPasswordReset;
    std::function<void()> m_onChanged;
};
