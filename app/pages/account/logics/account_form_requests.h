#pragma once

// The requests and messages the account forms share.

#include "data/http/api.h"
#include "entity/http/response_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include "core/json/json.h"

#include <optional>

class AccountFormRequests {
public:
    // Sends `body` to `api` within the account session as it is now: the reply, or none
    // when the session changed before the reply could count (the caller then drops it).
    static QCoro::Task<std::optional<ResponseEntity>> send(API api, nlohmann::ordered_json body);

    // Shows a toast without waiting for it to go (it closes the loading indicator first).
    static void toast(const QString &message);
    // The loading indicator ("加载中").
    static QCoro::Task<> showLoading();
    static QCoro::Task<> dismissLoading();

    // Messages of the forms.
    static constexpr const char *kInvalidMobile = "请输入正确的手机号码";
    static constexpr const char *kCodeSent = "获取验证码成功";
};
