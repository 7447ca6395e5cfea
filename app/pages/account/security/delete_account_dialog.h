#pragma once

// "注销账号": the reason, the service's deletion policy, and the request.

#include "pages/account/security/delete_account_logic.h"
#include "widget/account/account_form_parts.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <memory>
#include <optional>

class AccountTextLink;
class DesktopDialogActionButton;
class QLabel;
class QPlainTextEdit;

class DeleteAccountDialog {
public:
    static constexpr const char *kTag = DeleteAccountLogic::kTag;

    // The ticket of a QQ or WeChat verification; none after an SMS verification.
    std::optional<QString> verificationTicket;

    // Under the tag "account-delete"; the one already open when there is one.
    DialogHandle show() const;
};

class DeleteAccountPanel : public AccountDialogCard {
public:
    explicit DeleteAccountPanel(std::shared_ptr<DeleteAccountLogic> logic, QWidget *parent = nullptr);
    ~DeleteAccountPanel() override;

    const std::shared_ptr<DeleteAccountLogic> &logic() const { return m_logic; }
    QPlainTextEdit *reasonField() const { return m_reason; }
    QLabel *counter() const { return m_counter; }
    // The notice lines as shown now (the visible ones, in order).
    QStringList noticeLines() const;
    AccountTextLink *retryLine() const { return m_retry; }
    DesktopDialogActionButton *cancelButton() const { return m_cancel; }
    DesktopDialogActionButton *confirmButton() const { return m_confirm; }

private:
    void apply();

    std::shared_ptr<DeleteAccountLogic> m_logic;
    QPlainTextEdit *m_reason = nullptr;
    QLabel *m_counter = nullptr;
    QLabel *m_always = nullptr;
    QLabel *m_policy = nullptr;
    AccountTextLink *m_retry = nullptr;
    QLabel *m_revoke = nullptr;
    DesktopDialogActionButton *m_cancel = nullptr;
    DesktopDialogActionButton *m_confirm = nullptr;
};
