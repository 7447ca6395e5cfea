#pragma once

// One QQ or WeChat authorisation for a purpose ("login", "bind", "mobile-change",
// "delete", "app-lock"): the service's one-time challenge, the provider's page in the
// web-view window, and the credential the service then accepts. At most one runs in the
// whole program; an authorisation that outlives a logout or an account change
// delivers nothing. It tells the user of every failure itself and never throws.

#include "core/json/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class ThirdAuthUtil {
public:
    // What the user sees (the toasts and the loading indicator belong to the screens,
    // which install theirs at start-up; until then nothing is shown).
    struct Feedback {
        std::function<void(const QString &message)> showToast;
        std::function<QCoro::Task<>()> showLoading;
        std::function<QCoro::Task<>()> dismissLoading;
    };
    static void setFeedback(Feedback feedback);

    static constexpr const char *kNotCompleted = "授权未完成，请重试";
    static constexpr const char *kAccountChanged = "账号状态已变化，请重试";

    // "1" QQ, "2" WeChat.
    static QString clientOf(const QString &type);

    // The credential: "client", "purpose", "challengeId", "code" and the device
    // parameters; none when the authorisation did not complete.
    static QCoro::Task<std::optional<nlohmann::ordered_json>> authorize(QString type, QString purpose);
    // Whether an authorisation is running now.
    static bool isRunning();

    // The provider's code for the state (the challenge id); fails when the window gave none.
    static QCoro::Task<QString> _credential(QString type, QString state);
};
