/*
 * Asks the service about a newer version and turns the reply into a dialog, a toast or a log line.
 * checkVersionUpgrade() starts runVersionCheck() detached; the check then sorts out request
 * failures, unsuccessful replies, available updates and the "nothing new" case in that order, each
 * ending the coroutine early. The manual flag matters just in the last two.
 */
#include "widget/upgrade/upgrade_util.h"

#include "core/async.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "utils/log_util.h"
#include "utils/package_util.h"
#include "widget/hud_util.h"
#include "widget/upgrade/update_version_dialog.h"

int UpgradeUtil::urgencyOf(const VersionUpgradeEntity &entity)
{
    return entity.updateType.value_or(1);
}

void UpgradeUtil::checkVersionUpgrade(bool isManual)
{
    core::spawnDetached(runVersionCheck(isManual), QStringLiteral("UpgradeUtil.checkVersionUpgrade"));
}

QCoro::Task<> UpgradeUtil::runVersionCheck(bool isManual)
{
    ResponseEntity reply;
    try {
        HttpRequest request{WriterSession::capture()};
        request.queryParameters = {{"clientType", kDesktopClientType},
                                   {"appVersion", PackageUtil::instance().version().toStdString()}};
        QCoro::Task<ResponseEntity> sending = Http::instance().request(API::getVersionUpgrade(), std::move(request));
        reply = co_await std::move(sending);
    } catch (const std::exception &e) {
        // An exception ends the check with this log line; a reply that arrived but reports failure
        // shows its message as a toast below.
        LogUtil::w(QStringLiteral("版本检查失败：%1").arg(QString::fromUtf8(e.what())));
        co_return;
    }
    if (!reply.isSuccess()) {
        QCoro::Task<> toast = HUDUtil::showToast(reply.message);
        co_await std::move(toast);
        co_return;
    }
    const VersionUpgradeEntity entity = VersionUpgradeEntity::fromJson(reply.data);
    // Trimmed here so that a target of spaces counts as empty and opens no dialog, even when
    // hasUpdate is true.
    const std::optional<QString> target =
        entity.targetVersion ? std::optional<QString>(entity.targetVersion->trimmed()) : std::nullopt;
    const bool update = entity.hasUpdate.value_or(false);
    const int urgency = urgencyOf(entity);
    LogUtil::d(QStringLiteral("targetVersion=%1, localVersion=%2, hasUpdate=%3, updateType=%4")
                   .arg(target.value_or(QStringLiteral("null")), PackageUtil::instance().version(),
                        update ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(urgency));
    if (update && target && !target->isEmpty()) {
        // Urgency 1, also the default, opens the dialog for a manual check alone; any other value
        // opens it for automatic checks too.
        if (urgency != 1 || isManual) UpdateVersionDialog(entity).show();
        else LogUtil::d(QStringLiteral("有新版本，但需要手动检查更新"));
        co_return;
    }
    LogUtil::d(QStringLiteral("无需版本更新"));
    if (!isManual) co_return;
    QString message = QStringLiteral("当前已是最新版本");
    // A gate status of 2 replaces the "latest version" text with the service's message, or with a
    // default when that is blank.
    if (entity.gateStatus == 2) {
        const QString gate = entity.gateMessage.value_or(QString()).trimmed();
        message = gate.isEmpty() ? QStringLiteral("当前版本暂不可用") : gate;
    }
    QCoro::Task<> toast = HUDUtil::showToast(message);
    co_await std::move(toast);
}
