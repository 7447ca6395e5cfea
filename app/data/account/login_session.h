#pragma once

// One login form's hold on the login. A login waits for the service, then for the
// account's change of session, then for the user record; meanwhile the user may close
// the form, start another login or log out. LoginSession lets only the newest attempt
// of the form that owns the login take effect, and commits a finished login in a
// fixed order with fixed messages.
//
// Attempt numbers are the account's login counter (Account::beginLoginAttempt): an
// attempt is alive exactly while its number is the counter's value, so a newer attempt,
// a closed form (dispose cancels its attempt) and a logout (Account::clear raises the
// counter) all kill it at once. `active()` is the one session, process-wide, whose
// attempt owns the login now.
//
// What the user sees goes through `Feedback` (toasts and the loading indicator belong
// to the screens); the form hands its own in. UI thread only.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LoginSession : public std::enable_shared_from_this<LoginSession> {
public:
    struct Feedback {
        // Shows a toast (closing the loading indicator first); completes once shown.
        std::function<QCoro::Task<>(QString message)> showToast;
        // Closes the loading indicator; completes once closed.
        std::function<QCoro::Task<>()> dismissLoading;
    };

    // The messages of a commit.
    static constexpr const char *kMalformedReply = "登录响应异常，请重试";
    static constexpr const char *kSaveFailed = "本地保存未完成，请重试登录";
    static constexpr const char *kConfirmedButFailed = "登录已成功，请返回查看账号状态";
    static constexpr const char *kNotFinished = "登录未完成，请重试";
    static constexpr const char *kFailureLog = "完成登录流程失败：";

    static std::shared_ptr<LoginSession> create(Feedback feedback);

    // The session whose attempt owns the login now, if any.
    static std::shared_ptr<LoginSession> active();

    // After a good login: the guest merge's outcome for the user (a dialog when the
    // merge failed or left tidying work). Its owner installs it at start-up; until then
    // the merge's message, if any, is shown as a toast.
    using GuestMigrationFeedback = std::function<QCoro::Task<>()>;
    static void setGuestMigrationFeedback(GuestMigrationFeedback feedback);

    // Starts an attempt for this form, or refuses without a word (none): while local
    // data is being worked on, while a guest merge runs, or while any form's attempt is
    // current.
    std::optional<qint64> begin();
    // This form is open, `attempt` is its attempt and still the account's newest.
    bool isCurrent(qint64 attempt) const;
    // Commits the login reply's `data` (the token text) for `attempt`;
    // `onLoginConfirmed` is the form's action once the login is confirmed (closing the
    // form). Never fails: every failure ends in a message (while the form owns the
    // login) or in silence (when the attempt is dead).
    QCoro::Task<> complete(core::Json data, qint64 attempt, std::function<QCoro::Task<>()> onLoginConfirmed);
    // A login request of `attempt` failed: this session no longer owns the login.
    void releaseActive(qint64 attempt);
    // The form is closing: ends ownership and cancels an attempt still alive.
    void dispose();

    std::optional<qint64> attempt() const { return m_attempt; }
    bool isDisposed() const { return m_disposed; }

private:
    explicit LoginSession(Feedback feedback);

    bool ownsForm(qint64 attempt) const;
    bool isActive() const;
    QCoro::Task<> showToast(QString message);
    QCoro::Task<> dismissLoading();

    Feedback m_feedback;
    std::optional<qint64> m_attempt;
    bool m_disposed = false;
};
