/*
 * Sends the login password and, on success, passes the change ticket from the answer to the mobile
 * change dialog. A click goes through the length check and the debounce before confirm() runs
 * detached. The closer and the opener are set from outside before the click, and either is skipped
 * when empty.
 */
#include "pages/account/identity/password_verify_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/account/identity/verify_method_logic.h"
#include "pages/account/logics/account_form_requests.h"
#include "utils/timing_util.h"

std::shared_ptr<PasswordVerifyLogic> PasswordVerifyLogic::create()
{
    return std::shared_ptr<PasswordVerifyLogic>(new PasswordVerifyLogic());
}

// The dialog belongs to the session it was created in; an answer under a later generation no
// longer counts as current.
PasswordVerifyLogic::PasswordVerifyLogic() : m_generation(Account::instance().sessionGeneration()) {}

void PasswordVerifyLogic::setPassword(const QString &text)
{
    m_password = text;
    if (m_onChanged) m_onChanged();
}

void PasswordVerifyLogic::onClickConfirm()
{
    // Checked here as well as on the button: 5 characters stop here, 6 go on.
    if (!confirmEnabled()) return;
    TimingUtil::debounce(this, &PasswordVerifyLogic::runConfirm);
}

void PasswordVerifyLogic::runConfirm()
{
    core::spawnDetached(confirm(), QStringLiteral("PasswordVerifyDialog.confirm"));
}

QCoro::Task<> PasswordVerifyLogic::confirm()
{
    auto self = shared_from_this();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["verifyType"] = "PASSWORD";
    // Sent exactly as typed; spaces at the ends are part of the password.
    body["password"] = m_password.toStdString();
    const std::weak_ptr<PasswordVerifyLogic> weak = self;
    const auto current = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed && l->m_generation == Account::instance().sessionGeneration();
    };
    const auto showing = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed;
    };
    QCoro::Task<std::optional<ResponseEntity>> sending = AccountFormRequests::sendWithLoading(
        API::mobileChangeVerify(), std::move(body), {.current = current, .showing = showing});
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply) co_return;
    if (!reply->isSuccess()) {
        AccountFormRequests::toast(reply->message);
        co_return;
    }
    QCoro::Task<> closingLoading = AccountFormRequests::dismissLoading();
    co_await closingLoading;
    const nlohmann::ordered_json &data = reply->data;
    // Only a string counts as a ticket. A missing key, a null or a number gives an empty one and
    // ends in the failure toast below, although the service reported success.
    const QString ticket = data.is_object() && data.contains("changeTicket") && data["changeTicket"].is_string()
                               ? QString::fromStdString(data["changeTicket"].get<std::string>())
                               : QString();
    if (ticket.isEmpty()) {
        AccountFormRequests::toast(QString::fromUtf8(VerifyMethodLogic::kVerifyFailed));
        co_return;
    }
    // Set before the dialog closes, so another confirmation still on its way is no longer current.
    self->m_closed = true;
    if (self->m_closer) {
        QCoro::Task<> closing = self->m_closer();
        co_await closing;
    }
    // Runs after the password dialog has closed, so the two do not overlap; self keeps the logic
    // alive until here.
    if (self->m_openResetMobile) self->m_openResetMobile(ticket);
}
