/*
 * Carries out jumps described by strings from the service. jump() settles the kind first: external
 * links go to the browser after a web address check, internal targets go to a built-in case or to
 * the handler registered under their name, and whatever cannot be followed ends in a toast. Task
 * jumps skip the kind and go straight to an internal target or a notice. The handlers sit in one
 * process-wide table, so a target has to be registered before a jump to it can work.
 */
#include "widget/app_jump_util.h"

#include "platform/external_url_opener.h"

#include "core/singletons.h"
#include "widget/hud_util.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

struct JumpState {
    QHash<QString, AppJumpUtil::TargetHandler> handlers;
};

// The first use also registers a reset that empties the table; after it, the targets have to be
// registered again.
JumpState &state()
{
    static JumpState s;
    static const bool registered = core::registerSingletonReset([] {
        state().handlers.clear();
    });
    Q_UNUSED(registered);
    return s;
}

QCoro::Task<> toast(QString text)
{
    co_await HUDUtil::showToast(std::move(text));
}

// Only web addresses leave the application: a "file:", "javascript:" or custom-scheme
// link from the service would otherwise run whatever the system associates with it.
QCoro::Task<> openExternal(QString linkUrl)
{
    const QUrl url(linkUrl.trimmed(), QUrl::StrictMode);
    if (linkUrl.trimmed().isEmpty() || !AppJumpUtil::isWebAddress(url)) {
        co_await toast(QStringLiteral("跳转链接错误"));
        co_return;
    }
    // When no browser opens, the user still gets the address through the clipboard.
    if (!AppJumpUtil::openWebAddress(url)) {
        if (auto *clipboard = QGuiApplication::clipboard()) clipboard->setText(url.toString());
        co_await toast(QStringLiteral("无法打开浏览器，已经拷贝链接"));
    }
}

QCoro::Task<> openInternal(QString target, QVariantMap params)
{
    // The id is checked here before any handler runs, but the handler still receives the raw
    // parameters and has to extract the id itself.
    if (target == QLatin1String("circlePost") && !AppJumpUtil::circlePostId(params)) {
        co_await toast(QStringLiteral("网文社区帖子参数错误"));
        co_return;
    }
    // This target is answered by a tab switch before the table is consulted, so a handler
    // registered under its name is not reached.
    if (target == QLatin1String("spellingRoomList")) {
        eventBus.fire(MainPageTabSwitchEvent(2));
        co_return;
    }
    // This is a copy kept in the coroutine's frame: replacing or clearing the table entry while
    // the handler is suspended does not destroy the callable it runs from.
    const auto handler = state().handlers.value(target);
    if (!handler) {
        co_await toast(QStringLiteral("暂不支持该跳转"));
        co_return;
    }
    co_await handler(std::move(params));
}

} // namespace

// An explicit type wins, lower-cased but otherwise unchecked, so jump() has to deal with unknown
// kinds. Without a type a link goes before a target: with both set the result is "external".
QString AppJumpUtil::normalizeKind(const QString &jumpType, const QString &linkUrl, const QString &jumpTarget)
{
    if (!jumpType.isEmpty()) return jumpType.toLower();
    if (!linkUrl.isEmpty()) return QStringLiteral("external");
    if (!jumpTarget.isEmpty()) return QStringLiteral("internal");
    return QStringLiteral("none");
}

// Blank text, malformed JSON and JSON that is not an object, such as "[1]", all give an empty map,
// so callers cannot tell bad parameters from absent ones.
QVariantMap AppJumpUtil::decodeParams(const QString &jumpParams)
{
    if (jumpParams.trimmed().isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(jumpParams.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object().toVariantMap();
}

std::optional<qint64> AppJumpUtil::circlePostId(const QVariantMap &params)
{
    // A present "postId" hides "id" even when its value turns out unusable.
    const QVariant raw = params.contains(QStringLiteral("postId")) ? params.value(QStringLiteral("postId"))
                                                                     : params.value(QStringLiteral("id"));
    bool ok = false;
    qint64 id = 0;
    if (raw.typeId() == QMetaType::Double) {
        const double d = raw.toDouble();
        // Only whole numbers pass: 12.0 gives 12, while 12.5 is cut to 12, no longer compares
        // equal and is refused.
        ok = d == double(qint64(d));
        id = qint64(d);
    } else {
        id = raw.toString().trimmed().toLongLong(&ok);
    }
    if (!ok || id <= 0) return std::nullopt;
    return id;
}

QCoro::Task<> AppJumpUtil::jump(QString jumpParams, QString jumpTarget, QString jumpType, QString linkUrl)
{
    const QString kind = normalizeKind(jumpType, linkUrl, jumpTarget);
    if (kind == QLatin1String("none")) co_return;
    if (kind == QLatin1String("external")) {
        co_await openExternal(linkUrl);
    } else if (kind == QLatin1String("internal")) {
        co_await openInternal(jumpTarget, decodeParams(jumpParams));
    } else {
        co_await toast(QStringLiteral("暂不支持该跳转"));
    }
}

bool AppJumpUtil::isAdTask(const JumpTask &task)
{
    return task.taskCode == QLatin1String("daily_task_points") || task.triggerCode == QLatin1String("ad_daily_points");
}

bool AppJumpUtil::hasTaskJump(const JumpTask &task)
{
    return isCircleCheckInTask(task) || isAdTask(task) || !task.jumpTarget.isEmpty();
}

// The tests run in this order because a check-in or ad task is recognised whatever its jump target
// says; only the remaining tasks use their own target and parameters.
QCoro::Task<> AppJumpUtil::jumpTask(JumpTask task)
{
    if (isCircleCheckInTask(task)) {
        co_await openInternal(QStringLiteral("circleCheckIn"), {});
    } else if (isAdTask(task)) {
        co_await toast(QStringLiteral("桌面端暂不支持播放广告，请前往手机APP完成此任务"));
    } else {
        co_await openInternal(task.jumpTarget, decodeParams(task.jumpParams));
    }
}

void AppJumpUtil::setTargetHandler(const QString &target, TargetHandler handler)
{
    state().handlers.insert(target, std::move(handler));
}

bool AppJumpUtil::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool AppJumpUtil::openWebAddress(const QUrl &url)
{
    // The test is repeated here so that callers who come directly, not through a jump, are held to
    // web addresses too.
    if (!isWebAddress(url)) return false;
    return ExternalUrlOpener::open(url);
}

void AppJumpUtil::setUrlOpener(UrlOpener opener)
{
    ExternalUrlOpener::setOpener(std::move(opener));
}
