/*
 * Reads the deletion policy and submits the deletion request, with the dialog redrawn through
 * m_onChanged after each change of state. Confirming is possible only while the waiting hours are
 * known, so the request always carries hours that deletionNotice() could show. A numbered policy
 * request and the session generation let late replies be dropped. After a successful deletion the
 * steps run in a fixed order: tell the user, close the dialog, end the login.
 */
#include "pages/account/security/delete_account_logic.h"

#include "core/async.h"
#include "core/json/json.h"
#include "data/account/account.h"
#include "pages/account/logics/account_form_requests.h"
#include "utils/timing_util.h"
#include "widget/hud_util.h"

#include <cmath>
#include <limits>

namespace {

// Accepts 72, 72.0 and " 72 " alike, and gives nothing for 72.5, "abc" or a missing field. An
// integer or string may still be negative or too large for an int; the caller checks that range.
std::optional<qint64> waitHoursOf(const nlohmann::ordered_json &data)
{
    if (!data.is_object() || !data.contains("waitHours")) return std::nullopt;
    const nlohmann::ordered_json &value = data["waitHours"];
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_float()) {
        // A whole number written with a fraction ("72.0") is still that integer.
        const double d = value.get<double>();
        // The range is tested before the cast because converting a double that does not fit the
        // integer type is undefined behaviour.
        if (d != std::floor(d) || d > double(std::numeric_limits<int>::max()) || d < double(std::numeric_limits<int>::min()))
            return std::nullopt;
        return qint64(d);
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<DeleteAccountLogic> DeleteAccountLogic::create(std::optional<QString> verificationTicket)
{
    return std::shared_ptr<DeleteAccountLogic>(new DeleteAccountLogic(std::move(verificationTicket)));
}

DeleteAccountLogic::DeleteAccountLogic(std::optional<QString> ticket) : m_ticket(std::move(ticket))
{
    // An empty ticket becomes no ticket, so m_ticket alone decides the endpoint and whether the
    // body carries one.
    if (m_ticket && m_ticket->isEmpty()) m_ticket.reset();
}

bool DeleteAccountLogic::isConfirmClickable() const
{
    return !m_submitting && m_waitHours.has_value() && !m_reason.trimmed().isEmpty();
}

// Always gives at least two lines. With 72 hours there are three, the last on how to revoke; with
// 0 there are two, the second saying that deletion is immediate.
QStringList DeleteAccountLogic::deletionNotice() const
{
    QStringList lines{QStringLiteral("提交后将退出登录并暂停账号使用")};
    if (m_policyFailed)
        lines << QString::fromUtf8(kPolicyFailed);
    else if (!m_waitHours)
        lines << QString::fromUtf8(kPolicyLoading);
    else if (*m_waitHours > 0)
        lines << QStringLiteral("提交申请后等待 %1 小时正式注销").arg(*m_waitHours);
    else
        lines << QStringLiteral("确认后立即注销，无法撤销");
    if (m_waitHours && *m_waitHours > 0) lines << QStringLiteral("如需撤销，请在等待期结束前联系客服\n到期后无法撤销");
    return lines;
}

void DeleteAccountLogic::changed()
{
    if (m_onChanged) m_onChanged();
}

void DeleteAccountLogic::setReason(const QString &text)
{
    // Kept as typed; trimming happens where the reason is tested and sent.
    m_reason = text;
    changed();
}

void DeleteAccountLogic::loadDeletionPolicy()
{
    core::spawnDetached(_loadDeletionPolicy(), QStringLiteral("DeleteAccountDialog.loadPolicy"));
}

QCoro::Task<> DeleteAccountLogic::_loadDeletionPolicy()
{
    auto self = shared_from_this();
    // Numbers the requests so that the latest wins: if a retry makes this 2, the reply to request
    // 1 no longer matches and is dropped.
    const qint64 request = ++m_policyRequest;
    const qint64 generation = Account::instance().sessionGeneration();
    // Forgetting the old hours disables confirming and brings back the loading line until the new
    // reply arrives.
    m_waitHours.reset();
    m_policyFailed = false;
    changed();
    QCoro::Task<std::optional<ResponseEntity>> sending =
        AccountFormRequests::send(API::accountDeletionPolicy(), nlohmann::ordered_json());
    const std::optional<ResponseEntity> reply = co_await sending;
    if (self->m_closed || request != self->m_policyRequest || Account::instance().sessionGeneration() != generation)
        co_return;
    std::optional<qint64> hours;
    if (reply && reply->isSuccess()) hours = waitHoursOf(reply->data);
    // -1 and 3000000000 are both refused here and shown as a failed policy, the same as no reply
    // at all.
    if (hours && *hours >= 0 && *hours <= std::numeric_limits<int>::max())
        self->m_waitHours = int(*hours);
    else
        self->m_waitHours.reset();
    self->m_policyFailed = !self->m_waitHours.has_value();
    self->changed();
}

void DeleteAccountLogic::onClickConfirm()
{
    if (!isConfirmClickable()) return;
    TimingUtil::debounce(this, &DeleteAccountLogic::runDelete);
}

void DeleteAccountLogic::runDelete()
{
    core::spawnDetached(_deleteAccount(), QStringLiteral("DeleteAccountDialog.delete"));
}

QCoro::Task<> DeleteAccountLogic::_deleteAccount()
{
    // Tested again because the reason, the policy or a running submission may have changed since
    // the click was accepted.
    if (!isConfirmClickable()) co_return;
    auto self = shared_from_this();
    // Set before the first await, so another click finds confirming disabled.
    m_submitting = true;
    changed();
    const qint64 generation = Account::instance().sessionGeneration();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["reason"] = m_reason.trimmed().toStdString();
    body["expectedWaitHours"] = *m_waitHours;
    if (m_ticket) body["verificationTicket"] = m_ticket->toStdString();
    // Weak, so that the check handed to the request does not itself keep the logic alive.
    const std::weak_ptr<DeleteAccountLogic> weak = self;
    const auto current = [generation] { return Account::instance().sessionGeneration() == generation; };
    const auto showing = [weak] {
        const auto l = weak.lock();
        return l && !l->m_closed;
    };
    QCoro::Task<std::optional<ResponseEntity>> sending = AccountFormRequests::sendWithLoading(
        m_ticket ? API::deleteUserV2() : API::deleteUser(), std::move(body), {.current = current, .showing = showing});
    const std::optional<ResponseEntity> reply = co_await sending;
    if (!reply) co_return;
    if (!reply->isSuccess()) {
        if (self->m_closed) co_return;
        self->m_submitting = false;
        AccountFormRequests::toast(reply->message);
        // The policy may be what changed, so it is read again and the next attempt carries the
        // hours now in force.
        QCoro::Task<> reloading = self->_loadDeletionPolicy();
        co_await reloading;
        co_return;
    }
    QCoro::Task<> telling = HUDUtil::showToast(reply->message);
    co_await telling;
    // Marked closed before the dialog goes, so a policy reply that is still on its way is ignored.
    self->m_closed = true;
    if (self->m_closer) {
        QCoro::Task<> closing = self->m_closer();
        co_await closing;
    }
    // Uses the generation noted before the request, which names the login that was deleted rather
    // than whichever one is current now.
    QCoro::Task<> leaving = AccountFormRequests::logoutAfterChange(generation);
    co_await leaving;
}
