#pragma once

// The login password as proof of ownership before a mobile-number change: the service
// answers with a change ticket, which the mobile change dialog presents.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class PasswordVerifyLogic : public std::enable_shared_from_this<PasswordVerifyLogic> {
public:
    static constexpr int kPasswordMaxLength = 18;
    static constexpr int kPasswordMinLength = 6;

    static std::shared_ptr<PasswordVerifyLogic> create();

    const QString &password() const { return m_password; }
    bool confirmEnabled() const { return m_password.size() >= kPasswordMinLength; }
    void setPassword(const QString &text);

    // The confirm button (while enabled), through the 300 ms guard.
    void onClickConfirm();
    QCoro::Task<> confirm();

    // Closes the dialog, then opens the mobile change with the ticket (set by the dialog).
    void setCloser(std::function<QCoro::Task<>()> closer) { m_closer = std::move(closer); }
    void setResetMobileOpener(std::function<void(QString changeTicket)> open) { m_openResetMobile = std::move(open); }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void close() { m_closed = true; }

private:
    PasswordVerifyLogic();
    void runConfirm();

    QString m_password;
    bool m_closed = false;
    qint64 m_generation = 0;
    std::function<QCoro::Task<>()> m_closer;
    std::function<void(QString)> m_openResetMobile;
    std::function<void()> m_onChanged;
};
