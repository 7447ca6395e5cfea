#include "pages/circle/messages/circle_check_in_util.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/account_request.h"
#include "entity/http/response_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/circle/kit/circle_send.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <memory>

namespace {

void checkInToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("CircleCheckInUtil.toast"));
}

// A status says at least whether or for how long the user checked in; an empty answer
// would show "0天" for a user who has checked in for weeks.
bool checkInStatusReadable(const CircleCheckInStatusEntity &status)
{
    return status.checkedIn || status.continuousDays || status.totalDays;
}

// Reads the status again after a check-in whose outcome is not known, and tells the
// screens that show it. None when it cannot be read either.
QCoro::Task<std::optional<CircleCheckInStatusEntity>> reloadCheckInStatus(AccountRequestGuard::Check check, qint64 generation)
{
    QCoro::Task<std::optional<ResponseEntity>> sending = accountRequestInSession(API::getCircleCheckInStatus());
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check() || reply->status != 200 || !reply->data.is_object()) co_return std::nullopt;
    CircleCheckInStatusEntity status;
    try {
        status = CircleCheckInStatusEntity::fromJson(reply->data);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
    if (!checkInStatusReadable(status)) co_return std::nullopt;
    eventBus.fire(CircleCheckInChangedEvent(std::make_shared<const CircleCheckInStatusEntity>(status), generation));
    // The reward, if the check-in was made, is in the balance the service keeps.
    core::spawnDetached(Account::instance().updateUserInfo(), QStringLiteral("CircleCheckInUtil.gold"));
    co_return status;
}

} // namespace

QCoro::Task<std::optional<CircleCheckInStatusEntity>> CircleCheckInUtil::submit(std::optional<QString> makeupDate)
{
    // The guard lives in this frame for the whole request: its check answers for it.
    auto guard = std::make_unique<AccountRequestGuard>(
        AccountRequestGuard::SessionFn{}, [] { return Account::instance().isLogin() && Account::instance().isSessionReadyNow(); });
    const AccountRequestGuard::Check check = guard->start();
    if (!check()) co_return std::nullopt;
    const qint64 generation = Account::instance().sessionGeneration();
    core::Json body = nullptr;
    if (makeupDate) body = core::Json{{"date", makeupDate->toStdString()}};
    QCoro::Task<std::optional<ResponseEntity>> sending =
        accountRequestInSession(makeupDate ? API::makeupCircleCheckIn() : API::circleCheckIn(), {.data = std::move(body)});
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check()) co_return std::nullopt;
    const bool unclear = circleOutcomeUnknown(*reply);
    if (reply->status != 200 && !unclear) {
        const QString message = reply->message.trimmed();
        checkInToast(message.isEmpty() ? QStringLiteral("签到失败，请稍后重试") : reply->message);
        co_return std::nullopt;
    }
    CircleCheckInStatusEntity status;
    bool readable = false;
    if (!unclear && reply->data.is_object()) {
        try {
            status = CircleCheckInStatusEntity::fromJson(reply->data);
            readable = checkInStatusReadable(status);
        } catch (const std::exception &e) {
            LogUtil::w(QStringLiteral("签到结果无法读取 error=%1").arg(QString::fromUtf8(e.what())));
        }
    }
    if (!readable) {
        // The check-in may have been made: the status is read again before the next one,
        // never guessed from an empty answer.
        LogUtil::w(QStringLiteral("签到结果未确认 status=%1, failureKind=%2").arg(reply->status).arg(toString(reply->failureKind)));
        checkInToast(QString::fromUtf8(unclear ? kOutcomeUnknown : kUnreadable));
        QCoro::Task<std::optional<CircleCheckInStatusEntity>> reloading = reloadCheckInStatus(check, generation);
        const std::optional<CircleCheckInStatusEntity> reloaded = co_await std::move(reloading);
        co_return reloaded;
    }
    if (status.currentGold) {
        QCoro::Task<> storing = Account::instance().updateLocalGold(*status.currentGold);
        co_await std::move(storing);
    }
    if (!check()) co_return std::nullopt;
    eventBus.fire(UserInfoUpdatedEvent());
    eventBus.fire(CircleCheckInChangedEvent(std::make_shared<const CircleCheckInStatusEntity>(status), generation));
    const QString message = status.message.value_or(QString()).trimmed();
    checkInToast(!message.isEmpty() ? message : QString::fromUtf8(makeupDate ? kMadeUp : kCheckedIn));
    co_return status;
}
