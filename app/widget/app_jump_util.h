#pragma once

// Jumps the service describes in data (launch promotions, points-mall tasks): an
// external web address or an internal screen.

#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Asks the main page to switch to one of its tabs (2: the writing rooms).
struct MainPageTabSwitchEvent : BusEvent {
    explicit MainPageTabSwitchEvent(int i) : index(i) {}
    int index;
};

struct JumpTask {
    QString taskCode;
    QString triggerCode;
    QString jumpTarget;
    QString jumpParams;
};

class AppJumpUtil {
public:
    // Carries out one jump. Never fails to the caller: every refusal is a toast.
    static QCoro::Task<> jump(QString jumpParams, QString jumpTarget, QString jumpType, QString linkUrl);

    // The kind after normalisation: "none", "external", "internal" or another lowercase text.
    static QString normalizeKind(const QString &jumpType, const QString &linkUrl, const QString &jumpTarget);
    // The parameters of an internal jump: a JSON object, or empty for anything else.
    static QVariantMap decodeParams(const QString &jumpParams);

    static bool isCircleCheckInTask(const JumpTask &task) { return task.taskCode == QLatin1String("circle_check_in"); }
    static bool isThirdBindTask(const JumpTask &task) { return task.taskCode == QLatin1String("bind_third_account"); }
    static bool isAdTask(const JumpTask &task);
    static bool hasTaskJump(const JumpTask &task);
    static QCoro::Task<> jumpTask(JumpTask task);

    // Screens of other subsystems open through handlers they register here; a target
    // without handler answers "暂不支持该跳转".
    using TargetHandler = std::function<QCoro::Task<>(QVariantMap params)>;
    static void setTargetHandler(const QString &target, TargetHandler handler);

    // Replaces the system opener (ExternalUrlOpener) for every caller: tests.
    using UrlOpener = std::function<bool(const QUrl &)>;
    static void setUrlOpener(UrlOpener opener);
    // Whether an address from the service may go to the browser: http or https with a
    // host. Anything else ("file:", "javascript:", a custom scheme) could run whatever
    // the system associates with it.
    static bool isWebAddress(const QUrl &url);
    // Hands a web address to the browser (through the opener); false when it is not a
    // web address or the browser could not be started.
    static bool openWebAddress(const QUrl &url);

    // The post id of a "circlePost" jump: "postId", else "id", as an integer > 0.
    static std::optional<qint64> circlePostId(const QVariantMap &params);
};
