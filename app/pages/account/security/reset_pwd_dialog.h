#pragma once

// "重置密码": the new password after the number was verified by SMS.

#include "pages/account/security/reset_pwd_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <memory>

class UnderlineTextField;

class ResetPwdDialog {
public:
    CountryCodeOption option;
    QString mobile;
    QString code;

    // Untagged; a click on the mask does not close it.
    DialogHandle show() const;
};

class ResetPwdPanel : public AccountDialogCard {
public:
    explicit ResetPwdPanel(std::shared_ptr<ResetPwdLogic> logic, QWidget *parent = nullptr);
    ~ResetPwdPanel() override;

    const std::shared_ptr<ResetPwdLogic> &logic() const { return m_logic; }
    UnderlineTextField *passwordField() const { return m_password; }
    MouseHover *eye() const { return m_eye; }
    AccountConfirmButton *confirmButton() const { return m_confirm; }

private:
    void apply();

    std::shared_ptr<ResetPwdLogic> m_logic;
    UnderlineTextField *m_password = nullptr;
    MouseHover *m_eye = nullptr;
    AccountConfirmButton *m_confirm = nullptr;
};
