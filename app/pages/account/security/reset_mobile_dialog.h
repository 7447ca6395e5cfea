/*
 * Declares a small value type that opens the dialog from its params, and the card that forms the
 * dialog's content. The card shares ownership of the ResetMobileLogic it displays, and its getters
 * hand out plain pointers to its widgets.
 */
#pragma once

// "绑定手机号码" / "修改手机号码": a new number proven by a code sent to it.

#include "pages/account/security/reset_mobile_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <memory>

class CountryCodeButton;
class GetCodeButton;
class UnderlineTextField;

class ResetMobileDialog {
public:
    static constexpr const char *kTag = ResetMobileLogic::kTag;

    // bind defaults to false, so a dialog shown with untouched params is the change of a number,
    // not a first binding.
    ResetMobileLogic::Params params;

    // Under the tag "account-phone"; the one already open when there is one.
    DialogHandle show() const;
};

class ResetMobilePanel : public AccountDialogCard {
public:
    explicit ResetMobilePanel(std::shared_ptr<ResetMobileLogic> logic, QWidget *parent = nullptr);
    ~ResetMobilePanel() override;

    const std::shared_ptr<ResetMobileLogic> &logic() const { return m_logic; }
    AccountFormTitle *titleWidget() const { return m_title; }
    CountryCodeButton *countryButton() const { return m_country; }
    UnderlineTextField *mobileField() const { return m_mobile; }
    UnderlineTextField *codeField() const { return m_code; }
    GetCodeButton *codeButton() const { return m_codeButton; }
    AccountConfirmButton *confirmButton() const { return m_confirm; }

private:
    void apply();

    // Shared, because a request still running in the logic holds it too and can outlast this card.
    std::shared_ptr<ResetMobileLogic> m_logic;
    AccountFormTitle *m_title = nullptr;
    CountryCodeButton *m_country = nullptr;
    UnderlineTextField *m_mobile = nullptr;
    UnderlineTextField *m_code = nullptr;
    GetCodeButton *m_codeButton = nullptr;
    AccountConfirmButton *m_confirm = nullptr;
};
