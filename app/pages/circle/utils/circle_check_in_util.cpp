/*
 * Sends a daily check-in, or a make-up for a given date, and spreads the result: the gold is
 * stored first, then the events fire, then a toast appears. The account session is checked before
 * sending, after the reply and after the store, because each await gives it time to change; a
 * result for an earlier session is dropped silently.
 */
#include "pages/circle/utils/circle_check_in_util.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <memory>

namespace {

// Runs detached, so the check-in does not wait for the toast to finish.
void checkInToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleCheckInUtil.toast"));
}

// Binds the request to the session captured here. A session change reported by exception becomes
// an empty result; other exceptions reach the caller.
QCoro::Task<std::optional<ResponseEntity>> sendCheckIn(API api, core::Json body)
{
    try {
        HttpRequest request{WriterSession::capture()};
        request.data = std::move(body);
        QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<CircleCheckInStatusEntity>> CircleCheckInUtil::submit(std::optional<QString> makeupDate)
{
    // The guard lives in this frame for the whole request: its check answers for it.
    auto guard = std::make_unique<AccountRequestGuard>(
        AccountRequestGuard::SessionFn{}, [] { return Account::instance().isLogin() && Account::instance().isSessionReadyNow(); });
    const AccountRequestGuard::Check check = guard->start();
    if (!check()) co_return std::nullopt;
    // Read before sending, so the event names the session that made the request.
    const qint64 generation = Account::instance().sessionGeneration();
    core::Json body = nullptr;
    if (makeupDate) body = core::Json{{"date", makeupDate->toStdString()}};
    QCoro::Task<std::optional<ResponseEntity>> sending =
        sendCheckIn(makeupDate ? API::makeupCircleCheckIn() : API::circleCheckIn(), std::move(body));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check()) co_return std::nullopt;
    // A 200 reply whose data is not an object counts as refused too.
    if (reply->status != 200 || !reply->data.is_object()) {
        checkInToast(reply->message);
        co_return std::nullopt;
    }
    CircleCheckInStatusEntity status;
    // The server has already answered 200 here, so the toast suggests refreshing instead of
    // reporting a refused check-in.
    try {
        status = CircleCheckInStatusEntity::fromJson(reply->data);
    } catch (const std::exception &e) {
        LogUtil::w(QStringLiteral("签到结果无法读取 error=%1").arg(QString::fromUtf8(e.what())));
        checkInToast(QStringLiteral("签到结果读取失败，请刷新后查看"));
        co_return std::nullopt;
    }
    if (status.currentGold) {
        QCoro::Task<> storing = Account::instance().updateLocalGold(*status.currentGold);
        co_await std::move(storing);
    }
    if (!check()) co_return std::nullopt;
    // Fired after the gold is stored, so listeners that read the account find the new amount.
    eventBus.fire(UserInfoUpdatedEvent());
    eventBus.fire(CircleCheckInChangedEvent(std::make_shared<const CircleCheckInStatusEntity>(status), generation));
    // A blank server message falls back to a fixed text for the kind of check-in.
    const QString message = status.message.value_or(QString()).trimmed();
    checkInToast(!message.isEmpty() ? message : QString::fromUtf8(makeupDate ? kMadeUp : kCheckedIn));
    co_return status;
}
