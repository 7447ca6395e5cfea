#pragma once

// The request to delete the logged-in account. The service's deletion policy (waiting
// hours before the deletion is final, 0 for at once) is read first and shown; the
// request carries the reason and exactly the hours shown. With a verification ticket
// (an identity verified through QQ or WeChat) the request goes to the ticket's
// endpoint. A submitted request ends the login on this device.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class DeleteAccountLogic : public std::enable_shared_from_this<DeleteAccountLogic> {
public:
    static constexpr const char *kTag = "account-delete";
    static constexpr int kReasonMaxLength = 200;
    static constexpr const char *kReasonStorageKey = "tb_account_deletion_request.reason";
    static constexpr const char *kPolicyFailed = "读取注销规则失败，点击重试";
    static constexpr const char *kPolicyLoading = "正在读取注销等待时间…";

    static std::shared_ptr<DeleteAccountLogic> create(std::optional<QString> verificationTicket);

    const std::optional<QString> &verificationTicket() const { return m_ticket; }
    const QString &reason() const { return m_reason; }
    std::optional<int> expectedWaitHours() const { return m_waitHours; }
    bool policyFailed() const { return m_policyFailed; }
    bool submitting() const { return m_submitting; }
    bool isConfirmClickable() const;

    // The notice lines under the reason, in order; the policy line is the second.
    QStringList deletionNotice() const;
    // The one clickable line: the policy line while the policy failed.
    bool policyLineClickable() const { return m_policyFailed; }

    void setReason(const QString &text);
    void loadDeletionPolicy();
    QCoro::Task<> _loadDeletionPolicy();
    // "确认注销", through the 300 ms guard.
    void onClickConfirm();
    QCoro::Task<> _deleteAccount();

    void setCloser(std::function<QCoro::Task<>()> closer) { m_closer = std::move(closer); }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

private:
    explicit DeleteAccountLogic(std::optional<QString> ticket);
    void changed();
    void runDelete();

    std::optional<QString> m_ticket;
    QString m_reason;
    std::optional<int> m_waitHours;
    bool m_policyFailed = false;
    bool m_submitting = false;
    qint64 m_policyRequest = 0;
    bool m_closed = false;
    std::function<QCoro::Task<>()> m_closer;
    std::function<void()> m_onChanged;
};
