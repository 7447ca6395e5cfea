#pragma once

// Binds the drain of the pet's writing outbox (PetWritingSync) to the outbox table,
// the HTTP client and the pet clock; and makes the closing step that drains an ending
// account's outbox for at most 5 s before the account moves on.

#include "core/json/json.h"
#include "data/account/account_hooks.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CancelToken;
class PetClock;
class WriterSession;

class PetWritingTransport {
public:
    static constexpr const char *kUploadUnconfirmed = "写作结果待确认";
    static constexpr const char *kCalibrationPending = "写作记录已保存，等待联网校时";
    static constexpr const char *kAccountSwitched = "账号已切换";
    static constexpr const char *kClosingCancelled = "账号结束同步";
    static constexpr qint64 kClosingLimitMs = 5000;

    // Drains the user's outbox (every request with the cancel token and
    // `notifyTokenInvalid`), then prunes the user's stored calibrations. True when the
    // outbox had nothing more to send and the check still holds. `clock` is shared: a
    // calibration fetched for `deviceId` anchors it.
    static QCoro::Task<bool> drain(std::shared_ptr<CancelToken> cancelToken, std::shared_ptr<PetClock> clock,
                                   std::function<bool()> isCurrent, QString deviceId, qint64 userId,
                                   std::function<void(QString)> notice, bool notifyTokenInvalid = true);

    // The closing step of an ending session for `userId` (nothing without one).
    static SessionEndStep closing(std::shared_ptr<PetClock> clock, QString deviceId, std::optional<qint64> userId);

    // GET /app/pet/clock for the device; the clock is anchored when the reply is status
    // 200 with an object. True when it was; a reply whose "anchorId" is not a text or
    // whose times are not numbers is an error.
    static QCoro::Task<bool> requestCalibration(std::shared_ptr<PetClock> clock, QString deviceId,
                                                std::shared_ptr<CancelToken> cancelToken, bool notifyTokenInvalid,
                                                std::function<bool()> isCurrent);
    // Anchors `clock` with the data of a calibration reply; throws for one it cannot read.
    static void anchor(PetClock &clock, const core::Json &data);

    // The settings key of the user's writing notice.
    static QString noticeKey(qint64 userId);
};
