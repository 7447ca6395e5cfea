/*
 * Sends the new password together with the number and SMS code handed over at creation, then
 * closes the dialog and offers a guest the login. setPassword() feeds confirmEnabled() and the
 * listener; onClickConfirm() leads through the debounce to confirm() in a detached task. The
 * session generation is fixed at construction, so the form belongs to the session it was opened
 * in.
 */
#include "pages/account/security/reset_pwd_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/account/logics/account_form_requests.h"
#include "utils/timing_util.h"
#include "widget/hud_util.h"

std::shared_ptr<ResetPwdLogic> ResetPwdLogic::create(CountryCodeOption option, QString mobile, QString code)
{
    return std::shared_ptr<ResetPwdLogic>(new ResetPwdLogic(std::move(option), std::move(mobile), std::move(code)));
}

ResetPwdLogic::ResetPwdLogic(CountryCodeOption option, QString mobile, QString code)
    : m_option(std::move(option)), m_mobile(std::move(mobile)), m_code(std::move(code)),
      m_generation(Account::instance().sessionGeneration())
{
}

void ResetPwdLogic::setPassword(const QString &text)
{
    m_password = text;
    // Reported on each edit, since confirmEnabled() is worked out from the length: five characters
    // leave it false, the sixth makes it true.
    if (m_onChanged) m_onChanged();
}

void ResetPwdLogic::onClickConfirm()
{
    // Only the minimum length is tested here; the maximum is left to the limit given to the input
    // field.
    if (!confirmEnabled()) return;
    TimingUtil::debounce(this, &ResetPwdLogic::runConfirm);
}

void ResetPwdLogic::runConfirm()
{
    core::spawnDetached(confirm(), QStringLiteral("ResetPwdDialog.confirm"));
}

QCoro::Task<> ResetPwdLogic::confirm()
{
    // Keeps the object alive across the waits below, even when the panel that owned it is
    // destroyed meanwhile.
    auto self = shared_from_this();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["countryCode"] = m_option.code.toStdString();
    body["mobile"] = m_mobile.toStdString();
    body["code"] = m_code.toStdString();
    body["password"] = m_password.toStdString();
    const std::weak_ptr<ResetPwdLogic> weak = self;
    const auto current = [weak] {
        const auto l = weak.lock();
        // Compares with the generation stored by the constructor, not one read now, so a session
        // change before the click counts as well.
        return l && !l->m_closed && l->m_generation == Account::instance().sessionGeneration();
    };
    const auto showing = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed;
    };
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::sendWithLoading(API::authResetPwd(), std::move(body), {.current = current, .showing = showing});
    const std::optional<ResponseEntity> reply = co_await sending;
    // Neither an empty reply nor a refused one closes the form, so the password can be corrected
    // and sent again.
    if (!reply) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    QCoro::Task<> telling = HUDUtil::showToast(QString::fromUtf8(kResetDone));
    co_await telling;
    // Marked closed before the closer suspends, so the guards above already report the dialog as
    // gone.
    self->m_closed = true;
    if (self->m_closer) {
        QCoro::Task<> closing = self->m_closer();
        co_await closing;
    }
    // Comes last, so the login dialog opens after this one's dismissal has been awaited. Someone
    // already logged in gets no login dialog.
    if (!Account::instance().isLogin() && self->m_openLogin) self->m_openLogin();
}
