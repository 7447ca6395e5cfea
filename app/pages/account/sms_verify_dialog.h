#pragma once

// Proves that the user holds a mobile number before a password reset, a change of the
// mobile number, an account deletion or the removal of the app lock: a code is sent to
// the number and typed back; on success the dialog closes and what the purpose needs
// opens. A click on the mask does not close it.

#include "pages/account/logics/sms_verify_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <memory>

class CountryCodeButton;
class GetCodeButton;
class UnderlineTextField;

class SmsVerifyDialog {
public:
    static constexpr const char *kTag = SmsVerifyLogic::kTag;

    int purpose = SmsVerifyLogic::resetPassword;
    // With purpose 4: the code is checked by the change-ticket request for the old number.
    bool useChangeTicket = false;

    // Shows the dialog, or the one already open under its tag. A purpose whose
    // follow-up is not available in this build shows a toast instead.
    DialogHandle show() const;
};

// The dialog's content.
class SmsVerifyPanel : public AccountDialogCard {
public:
    explicit SmsVerifyPanel(std::shared_ptr<SmsVerifyLogic> logic, QWidget *parent = nullptr);
    ~SmsVerifyPanel() override;

    const std::shared_ptr<SmsVerifyLogic> &logic() const { return m_logic; }
    UnderlineTextField *mobileField() const { return m_mobile; }
    UnderlineTextField *codeField() const { return m_code; }
    CountryCodeButton *countryButton() const { return m_country; }
    GetCodeButton *codeButton() const { return m_codeButton; }
    AccountConfirmButton *confirmButton() const { return m_confirm; }
    AccountFormTitle *titleWidget() const { return m_title; }

private:
    void apply();

    std::shared_ptr<SmsVerifyLogic> m_logic;
    AccountFormTitle *m_title = nullptr;
    CountryCodeButton *m_country = nullptr;
    UnderlineTextField *m_mobile = nullptr;
    UnderlineTextField *m_code = nullptr;
    GetCodeButton *m_codeButton = nullptr;
    AccountConfirmButton *m_confirm = nullptr;
};
