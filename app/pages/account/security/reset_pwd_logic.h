#pragma once

// The new password after a verified number: the number, its calling code and the SMS
// code that the verification accepted, and the password typed here. A logged-in user
// stays logged in; a guest is offered the login dialog afterwards.

#include "utils/phone_number_util.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class ResetPwdLogic : public std::enable_shared_from_this<ResetPwdLogic> {
public:
    static constexpr int kPasswordMaxLength = 18;
    static constexpr int kPasswordMinLength = 6;
    static constexpr const char *kResetDone = "重置密码成功";

    static std::shared_ptr<ResetPwdLogic> create(CountryCodeOption option, QString mobile, QString code);

    const QString &password() const { return m_password; }
    bool confirmEnabled() const { return m_password.size() >= kPasswordMinLength; }
    void setPassword(const QString &text);

    // The confirm button (while enabled), through the 300 ms guard.
    void onClickConfirm();
    QCoro::Task<> confirm();

    // Closes the dialog (set by the dialog).
    void setCloser(std::function<QCoro::Task<>()> closer) { m_closer = std::move(closer); }
    // Opens the login dialog for a guest (set by the dialog).
    void setLoginOpener(std::function<void()> open) { m_openLogin = std::move(open); }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

private:
    ResetPwdLogic(CountryCodeOption option, QString mobile, QString code);
    void runConfirm();

    CountryCodeOption m_option;
    QString m_mobile;
    QString m_code;
    QString m_password;
    bool m_closed = false;
    qint64 m_generation = 0;
    std::function<QCoro::Task<>()> m_closer;
    std::function<void()> m_openLogin;
    std::function<void()> m_onChanged;
};
