#include "widget/sync/sync_storage_dialog.h"

#include "core/async.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "widget/dialog/custom_alert_dialog.h"

#include <memory>

namespace {
// The account subscription of the notice that is open.
std::shared_ptr<EventSubscription> &openSubscription()
{
    static std::shared_ptr<EventSubscription> subscription;
    return subscription;
}
} // namespace

bool SyncStorageDialog::isShowing()
{
    return DialogLayer::isShowing(QString::fromLatin1(kTag));
}

void SyncStorageDialog::show()
{
    if (isShowing()) return;
    if (!SyncUtil::instance().neighbours().isLogin()) return;

    const QString tag = QString::fromLatin1(kTag);
    auto subscription = std::make_shared<EventSubscription>(
        eventBus.on<AccountSessionChangedEvent>([tag](const AccountSessionChangedEvent &) {
            core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("SyncStorageDialog"));
        }));
    openSubscription() = subscription;
    CustomAlertDialog{.title = QStringLiteral("云同步空间不足"),
                      .content = QStringLiteral("未上传内容保留在本机，请前往数据同步处理。"),
                      .confirmText = QStringLiteral("我知道了"),
                      .onDismiss =
                          [subscription] {
                              subscription->cancel();
                              if (openSubscription() == subscription) openSubscription().reset();
                          },
                      .clickMaskDismiss = true,
                      .hideCancel = true,
                      .tag = tag}
        .show();
}
