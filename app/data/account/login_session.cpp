/*
 * Carries one login of a form from its claim on the account to the last message. begin() takes the
 * process-wide slot and an attempt number; complete() then turns the service's reply into a stored
 * token, a loaded user record, a confirmed form and word of the guest merge, and frees the slot.
 * The user may leave or the session may change during a wait, so later steps test again:
 * isCurrent() for going on with the login, ownsForm() for still speaking to the form. Both fail
 * for an attempt that did not come from this session's begin().
 */
#include "data/account/login_session.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/local/local_data_progress.h"
#include "utils/log_util.h"

namespace {

struct LoginSessionSlots {
    // Weak, so the slot never keeps a session alive; once its last owner lets go, active() gives
    // null.
    std::weak_ptr<LoginSession> active;
    LoginSession::GuestMigrationFeedback guestFeedback;
};

LoginSessionSlots &loginSessionSlots()
{
    static LoginSessionSlots sessionSlots;
    return sessionSlots;
}

const bool kLoginSessionReset = core::registerSingletonReset([] { loginSessionSlots() = LoginSessionSlots{}; });

QString loginSessionText(const char *text)
{
    return QString::fromUtf8(text);
}

QCoro::Task<> loginSessionNothing()
{
    co_return;
}

// The test of the session a commit created: obtained, still current, still this token.
bool loginSessionStillSame(const Account &account, std::optional<qint64> generation, const QString &token)
{
    // An attempt that obtained no generation fails here too, so callers need no separate test for
    // it.
    return generation && account.sessionGeneration() == *generation && account.token() == token;
}

} // namespace

std::shared_ptr<LoginSession> LoginSession::create(Feedback feedback)
{
    // Shared ownership is required: begin() calls weak_from_this() and complete() calls
    // shared_from_this().
    return std::shared_ptr<LoginSession>(new LoginSession(std::move(feedback)));
}

LoginSession::LoginSession(Feedback feedback) : m_feedback(std::move(feedback)) {}

std::shared_ptr<LoginSession> LoginSession::active()
{
    return loginSessionSlots().active.lock();
}

void LoginSession::setGuestMigrationFeedback(GuestMigrationFeedback feedback)
{
    loginSessionSlots().guestFeedback = std::move(feedback);
}

bool LoginSession::isActive() const
{
    return active().get() == this;
}

std::optional<qint64> LoginSession::begin()
{
    Account &account = Account::instance();
    const auto &busy = account.hooks().localDataProgressBusy;
    if (LocalDataProgress::busy() || (busy && busy())) return std::nullopt;
    if (account.guestMergeRunning()) return std::nullopt;
    // Only a holder whose attempt is still the newest blocks a new login, and that includes a
    // second begin() on this same session. A holder that was overtaken or cancelled simply loses
    // the slot below.
    if (const auto current = active(); current && current->m_attempt && current->isCurrent(*current->m_attempt))
        return std::nullopt;
    loginSessionSlots().active = weak_from_this();
    m_attempt = account.beginLoginAttempt();
    return m_attempt;
}

bool LoginSession::isCurrent(qint64 attempt) const
{
    // If begin() returned 5, the account's counter stands at 5; a cancel or a newer login moves it
    // to 6, and attempt 5 is no longer current.
    return !m_disposed && m_attempt == attempt && attempt == Account::instance().loginAttempt();
}

bool LoginSession::ownsForm(qint64 attempt) const
{
    // The account's counter is left out on purpose of the test: an overtaken attempt may still
    // show its message and close its loading indicator, as long as no other session has taken the
    // slot.
    return !m_disposed && m_attempt == attempt && isActive();
}

void LoginSession::releaseActive(qint64 attempt)
{
    // Gives up the slot but leaves the account's counter alone, so the attempt itself stays
    // current.
    if (m_attempt == attempt && isActive()) loginSessionSlots().active.reset();
}

void LoginSession::dispose()
{
    if (m_attempt && isActive()) loginSessionSlots().active.reset();
    m_disposed = true;
    // Raises the counter only while this attempt is the newest, so closing an old form does not
    // cancel a later login of another one.
    if (m_attempt) Account::instance().cancelLoginAttempt(*m_attempt);
}

QCoro::Task<> LoginSession::showToast(QString message)
{
    if (!m_feedback.showToast) co_return;
    QCoro::Task<> showing = m_feedback.showToast(message);
    co_await showing;
}

QCoro::Task<> LoginSession::dismissLoading()
{
    if (!m_feedback.dismissLoading) co_return;
    QCoro::Task<> closing = m_feedback.dismissLoading();
    co_await closing;
}

namespace {

// What `complete` hands the account as the form's confirmation: once the user record
// is stored and the session is ready, and only while the login is still this one, the
// form gets its confirmed login and the loading indicator closes, side by side.
QCoro::Task<> confirmLoginForForm(std::shared_ptr<LoginSession> session, std::shared_ptr<Account> account,
                                  std::shared_ptr<std::optional<qint64>> generation, QString token, qint64 attempt,
                                  std::shared_ptr<bool> handled, std::function<QCoro::Task<>()> onLoginConfirmed,
                                  std::function<QCoro::Task<>()> dismissLoading)
{
    // Leaving here keeps `handled` false, so complete() still closes the loading indicator itself.
    // Once it is true, a later failure is reported as one after the confirmation.
    if (!loginSessionStillSame(*account, *generation, token) || !session->isCurrent(attempt)) co_return;
    *handled = true;
    // A QCoro task starts running when it is called, so both are under way before the first wait.
    QCoro::Task<> confirming = onLoginConfirmed ? onLoginConfirmed() : loginSessionNothing();
    QCoro::Task<> dismissing = dismissLoading();
    std::exception_ptr failure;
    try {
        co_await confirming;
    } catch (...) {
        // Held back until the loading indicator has closed, then passed on to the caller.
        failure = std::current_exception();
    }
    co_await dismissing;
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> defaultGuestMigrationFeedback(std::function<QCoro::Task<>(QString)> toast)
{
    const Account &account = Account::instance();
    // An error takes precedence over a warning; with neither, nothing is shown.
    const std::optional<QString> message =
        account.guestMigrationError() ? account.guestMigrationError() : account.guestMigrationWarning();
    if (!message || message->isEmpty()) co_return;
    QCoro::Task<> showing = toast(*message);
    co_await showing;
}

} // namespace

QCoro::Task<> LoginSession::complete(core::Json data, qint64 attempt, std::function<QCoro::Task<>()> onLoginConfirmed)
{
    // Keeps the session alive through the waits below, even when the form drops its own reference.
    auto self = shared_from_this();
    const std::shared_ptr<Account> account = Account::instancePtr();
    // `handled` and `generation` are shared with the confirmation, which runs inside
    // updateUserInfo() and must see the generation that saveToken() has filled in by then.
    auto handled = std::make_shared<bool>(false);
    auto generation = std::make_shared<std::optional<qint64>>();
    // A reply that is not a JSON string gives an empty token and takes the malformed-reply branch.
    const QString token = data.is_string() ? QString::fromStdString(data.get<std::string>()) : QString();

    std::exception_ptr failure;
    try {
        // A reply without a token text is a fault of the service: it is told even when
        // the form has gone in the meantime. Otherwise a dead attempt ends here.
        if (token.isEmpty()) {
            QCoro::Task<> telling = self->showToast(loginSessionText(kMalformedReply));
            co_await telling;
        } else if (self->isCurrent(attempt)) {
            {
                // 3. The change of session.
                bool saved = true;
                try {
                    // Two ways to end without a session: an exception is told to the form, while
                    // an empty result, from an overtaken attempt for instance, fails the
                    // same-session test below and stays silent.
                    QCoro::Task<std::optional<qint64>> saving = account->saveToken(token, attempt);
                    *generation = co_await saving;
                } catch (...) {
                    saved = false;
                    LogUtil::w(QStringLiteral("登录状态保存失败：") + core::describeException(std::current_exception()));
                }
                if (!saved) {
                    if (self->ownsForm(attempt)) {
                        QCoro::Task<> telling = self->showToast(loginSessionText(kSaveFailed));
                        co_await telling;
                    }
                } else if (loginSessionStillSame(*account, *generation, token)) {
                    // 5. The user record; the form is confirmed on the way.
                    std::function<QCoro::Task<>()> dismiss = [self] { return self->dismissLoading(); };
                    std::function<QCoro::Task<>()> confirm = [self, account, generation, token, attempt, handled,
                                                              onLoginConfirmed, dismiss] {
                        return confirmLoginForForm(self, account, generation, token, attempt, handled,
                                                   onLoginConfirmed, dismiss);
                    };
                    QCoro::Task<std::optional<QString>> updating = account->updateUserInfo(true, confirm);
                    const std::optional<QString> message = co_await updating;
                    if (!message) {
                        // 6. The guest merge's outcome.
                        if (loginSessionStillSame(*account, *generation, token)) {
                            // A copy, so replacing the feedback during the wait cannot destroy the
                            // function whose coroutine is still running.
                            const auto feedback = loginSessionSlots().guestFeedback;
                            std::function<QCoro::Task<>(QString)> toast = [self](QString text) {
                                return self->showToast(text);
                            };
                            QCoro::Task<> showing = feedback ? feedback() : defaultGuestMigrationFeedback(toast);
                            co_await showing;
                        }
                    } else if (self->ownsForm(attempt)) {
                        // 7.
                        QCoro::Task<> telling = self->showToast(*message);
                        co_await telling;
                    }
                }
                // 4. Otherwise the session moved on: nothing to say.
            }
        }
    } catch (...) {
        // Only stored here, because C++ does not allow co_await inside a catch handler.
        failure = std::current_exception();
    }
    if (failure) {
        // 8.
        LogUtil::e(loginSessionText(kFailureLog) + core::describeException(failure));
        if (self->ownsForm(attempt)) {
            // A toast that fails is swallowed, so the final steps are still reached.
            try {
                QCoro::Task<> telling =
                    self->showToast(loginSessionText(*handled ? kConfirmedButFailed : kNotFinished));
                co_await telling;
            } catch (...) {
            }
        }
    }

    // Final steps.
    if (!*handled && self->ownsForm(attempt)) {
        // Reached only when the confirmation did not run, since that closes the indicator itself.
        try {
            QCoro::Task<> closing = self->dismissLoading();
            co_await closing;
        } catch (...) {
        }
    }
    // Comes last because ownsForm() turns false once the slot is empty. The test leaves a slot
    // alone that another session took during the waits.
    if (self->m_attempt == attempt && self->isActive()) loginSessionSlots().active.reset();
}
