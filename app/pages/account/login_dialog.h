#pragma once

// The one dialog through which a guest logs in: mobile number and password, mobile
// number and SMS code (which also registers a new number), or QQ and WeChat. Callers
// name it by a tag: "account-login"; the editor's guest prompt "editor-guest-login";
// dialogs that open it over themselves their own tag followed by "-login". It is not
// shown while local data is being worked on, nor twice under one tag, and a click on
// the mask does not close it. After a successful login it closes itself; a caller that
// needs the outcome reads Account::isLogin once the returned handle has closed.

#include "pages/account/logics/login_dialog_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QString>

#include <memory>

class AgreementCheckBox;
class CountryCodeButton;
class GetCodeButton;
class SvgAssetWidget;
class UnderlineTextField;

class LoginDialog {
public:
    static constexpr const char *kAccountTag = "account-login";
    static constexpr const char *kEditorGuestTag = "editor-guest-login";
    // The tag of a login dialog opened over the dialog with `tag`.
    static QString tagOver(const QString &tag) { return tag + QStringLiteral("-login"); }

    // Shows the dialog (the one already open under `tag`, or none while a local-data
    // progress is showing). The handle closes when the dialog has closed.
    static DialogHandle show(const QString &tag = QString::fromLatin1(kAccountTag));
};

// The dialog's content.
class LoginPanel : public AccountDialogCard {
public:
    explicit LoginPanel(std::shared_ptr<LoginDialogLogic> logic, QWidget *parent = nullptr);
    ~LoginPanel() override;

    const std::shared_ptr<LoginDialogLogic> &logic() const { return m_logic; }
    AccountFormTitle *titleWidget() const { return m_title; }
    CountryCodeButton *countryButton() const { return m_country; }
    UnderlineTextField *mobileField() const { return m_mobile; }
    UnderlineTextField *passwordField() const { return m_password; }
    UnderlineTextField *codeField() const { return m_code; }
    UnderlineTextField *inviteField() const { return m_invite; }
    GetCodeButton *codeButton() const { return m_codeButton; }
    MouseHover *eyeButton() const { return m_eye; }
    // The eye's picture now ("assets/svgs/eye_close.svg" while the password is hidden).
    QString eyeAsset() const;
    AccountTextLink *modeSwitch() const { return m_modeSwitch; }
    AccountTextLink *forgotPassword() const { return m_forgot; }
    AgreementCheckBox *agreementBox() const { return m_agreementBox; }
    AccountTextLink *agreementText() const { return m_agreementText; }
    AccountTextLink *userAgreementLink() const { return m_userAgreement; }
    AccountTextLink *privacyPolicyLink() const { return m_privacyPolicy; }
    AccountConfirmButton *confirmButton() const { return m_confirm; }
    MouseHover *wechatButton() const { return m_wechat; }
    MouseHover *qqButton() const { return m_qq; }

private:
    void apply();

    std::shared_ptr<LoginDialogLogic> m_logic;
    AccountFormTitle *m_title = nullptr;
    CountryCodeButton *m_country = nullptr;
    UnderlineTextField *m_mobile = nullptr;
    UnderlineTextField *m_password = nullptr;
    UnderlineTextField *m_code = nullptr;
    UnderlineTextField *m_invite = nullptr;
    GetCodeButton *m_codeButton = nullptr;
    MouseHover *m_eye = nullptr;
    SvgAssetWidget *m_eyeIcon = nullptr;
    AccountTextLink *m_modeSwitch = nullptr;
    AccountTextLink *m_forgot = nullptr;
    AgreementCheckBox *m_agreementBox = nullptr;
    AccountTextLink *m_agreementText = nullptr;
    AccountTextLink *m_userAgreement = nullptr;
    AccountTextLink *m_privacyPolicy = nullptr;
    AccountConfirmButton *m_confirm = nullptr;
    MouseHover *m_wechat = nullptr;
    MouseHover *m_qq = nullptr;
};

// The agreement's check box: 24 × 24, a filled accent circle with a check when
// confirmed, an empty outline otherwise.
class AgreementCheckBox : public MouseHover {
public:
    static constexpr int kSize = 24;

    explicit AgreementCheckBox(std::function<void()> onToggle, QWidget *parent = nullptr);

    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_checked = false;
};
