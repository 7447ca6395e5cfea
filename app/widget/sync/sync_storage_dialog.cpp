/*
 * Keeps at most one storage notice open and lets overlapping callers await the same completion.
 * The slot is filled before the dialog opens; a dismissal, a failed opening or a singleton reset
 * empties it and completes the waiters. A serial ties each dialog's callbacks to its own notice.
 */
#include "widget/sync/sync_storage_dialog.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/sync/data_sync_dialog.h"

#include <memory>
#include <optional>
#include <utility>

namespace {

// The notice being shown: its completion, which every caller of show() awaits.
struct PendingStorageNotice {
    quint64 serial = 0;
    core::Completer<void> done;
};
std::optional<PendingStorageNotice> &pendingStorageNotice()
{
    static std::optional<PendingStorageNotice> pending;
    return pending;
}
quint64 nextStorageNoticeSerial()
{
    static quint64 serial = 0;
    return ++serial;
}
const bool kPendingStorageNoticeReset = core::registerSingletonReset([] {
    // The slot is emptied before completing, so a waiter that resumes finds no notice pending.
    auto pending = std::exchange(pendingStorageNotice(), std::nullopt);
    if (pending) pending->done.complete();
});

// Clears the slot when it still holds this notice, then completes every awaiter.
void completeStorageNotice(quint64 serial, core::Completer<void> done)
{
    // The serial guards a newer notice: if a reset dropped notice 1 and notice 2 is now pending, a
    // late dismissal of 1 leaves the slot alone and completes only its own waiters.
    if (pendingStorageNotice() && pendingStorageNotice()->serial == serial) pendingStorageNotice().reset();
    done.complete();
}

void openStorageNotice(quint64 serial, core::Completer<void> done)
{
    const SyncEngineNeighbours &account = SyncUtil::instance().neighbours();
    const qint64 generation = account.sessionGeneration();
    const QString tag = QString::fromLatin1(SyncStorageDialog::kTag);
    auto subscription = std::make_shared<EventSubscription>(
        eventBus.on<AccountSessionChangedEvent>([tag](const AccountSessionChangedEvent &) {
            core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("SyncStorageDialog"));
        }));
    auto finish = [subscription, serial, done] {
        subscription->cancel();
        completeStorageNotice(serial, done);
    };
    try {
        const DialogHandle handle =
            CustomAlertDialog{.title = QStringLiteral("云同步空间不足"),
                              .content = QStringLiteral("未上传内容保留在本机，请前往数据同步处理。"),
                              .cancelText = QStringLiteral("取消"),
                              .confirmText = QStringLiteral("数据同步"),
                              .onConfirm =
                                  [generation] {
                                      const SyncEngineNeighbours &now = SyncUtil::instance().neighbours();
                                      // A tap opens the sync dialog only in the session the notice
                                      // was opened for.
                                      if (!now.isLogin() || now.sessionGeneration() != generation) return;
                                      DataSyncDialog::show();
                                  },
                              .onDismiss = finish,
                              .clickMaskDismiss = true,
                              .tag = tag}
                .show();
        // The handle can come back already closed; finishing here keeps the callers from waiting.
        if (handle.isClosed()) finish();
    } catch (...) {
        // Showing failed: the notice is over, and nobody waits for it forever.
        finish();
        // Waiters sharing the notice have been completed normally; the exception reaches only the
        // caller that opened it.
        throw;
    }
}

} // namespace

bool SyncStorageDialog::isShowing()
{
    return DialogLayer::isShowing(QString::fromLatin1(kTag));
}

bool SyncStorageDialog::isPending()
{
    return pendingStorageNotice().has_value();
}

QCoro::Task<void> SyncStorageDialog::show()
{
    if (pendingStorageNotice()) {
        // Copied out, because the slot can be emptied during the wait.
        const core::Completer<void> shared = pendingStorageNotice()->done;
        co_await shared;
        co_return;
    }
    if (!SyncUtil::instance().neighbours().isLogin()) co_return;

    const quint64 serial = nextStorageNoticeSerial();
    const core::Completer<void> done;
    // Filled before opening: finish may already run inside the next call, and a slot filled after
    // it would stay pending.
    pendingStorageNotice() = PendingStorageNotice{serial, done};
    openStorageNotice(serial, done);
    co_await done;
}
