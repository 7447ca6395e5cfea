/*
 * Puts sync failures, toasts and the login prompt on screen, and gives the engine a way to ask for
 * them. install() hands the engine two callbacks, so the prompt and the toasts start in the
 * engine, while showFailure() is called by widgets and reads the failure from the engine. The
 * login path runs from the prompt's confirm button through openLoginDialog() to one shared opener
 * slot, which has to be filled through setLoginDialogOpener() first.
 */
#include "widget/sync/sync_feedback_actions.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "widget/hud_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/sync/sync_storage_dialog.h"

namespace {

// A function-local static is built on first use, so the slot is ready whichever file touches it
// first during static initialisation.
SyncFeedbackActions::LoginDialogOpener &openerSlot()
{
    static SyncFeedbackActions::LoginDialogOpener opener;
    return opener;
}
const bool kSyncFeedbackActionsReset = core::registerSingletonReset([] { openerSlot() = {}; });

void openLoginDialogThroughOpener(const QString &tag)
{
    // The account dialogs install it at start-up (AccountDialogs::install).
    if (const auto &opener = openerSlot()) opener(tag);
}

} // namespace

void SyncFeedbackActions::showFailure()
{
    if (!SyncUtil::exists()) return;
    const std::shared_ptr<SyncUtil> engine = SyncUtil::instancePtr();
    const std::shared_ptr<const SyncStateUpdateEvent> failure = engine->lastFailure();
    if (!failure) return;
    if (engine->isSyncing() || engine->isClearingFragments()) return;
    // Tested before the retry choice: a storage failure gets its own dialog and no retry button.
    if (failure->errorKind == SyncErrorKind::storage) {
        core::spawnDetached(SyncStorageDialog::show(), QStringLiteral("SyncStorageDialog"));
        return;
    }

    // Remembered when the dialog opens and compared on confirm. If it was 5 here and is 6 by the
    // time the user confirms, the retry does nothing.
    const qint64 generation = engine->neighbours().sessionGeneration();
    const bool retryable = failure->canRetry || failure->errorKind == SyncErrorKind::localData;
    // The dialog can stay open for long, so its callback must not keep the engine alive. On
    // confirm the engine must still exist and still be the current instance.
    const std::weak_ptr<SyncUtil> weak = engine;
    CustomAlertDialog alert{.title = QStringLiteral("云同步未完成"),
                            .content = failure->message,
                            .cancelText = QStringLiteral("稍后处理"),
                            .confirmText = retryable ? QStringLiteral("重试同步") : QStringLiteral("我知道了"),
                            .clickMaskDismiss = false,
                            .hideCancel = !retryable,
                            .tag = QString::fromLatin1(kFailureTag)};
    if (retryable) {
        alert.onConfirm = [weak, generation] {
            const auto engine = weak.lock();
            if (!engine || !SyncUtil::exists() || SyncUtil::instancePtr() != engine) return;
            const auto &account = engine->neighbours();
            if (account.sessionGeneration() != generation || !account.isLogin()) return;
            engine->startSync(SyncTriggerSource::retry);
        };
    }
    alert.show();
}

void SyncFeedbackActions::showLoginPrompt()
{
    CustomAlertDialog{.title = QStringLiteral("单机模式"),
                      .content = QStringLiteral("您目前尚未登录，无法使用云同步功能，请先登录后再同步"),
                      .cancelText = QStringLiteral("取消"),
                      .confirmText = QStringLiteral("登录"),
                      .onConfirm = [] { openLoginDialog(QString::fromLatin1(kLoginTag)); },
                      .clickMaskDismiss = false}
        .show();
}

void SyncFeedbackActions::openLoginDialog(const QString &tag)
{
    openLoginDialogThroughOpener(tag);
}

void SyncFeedbackActions::setLoginDialogOpener(LoginDialogOpener opener)
{
    openerSlot() = std::move(opener);
}

void SyncFeedbackActions::install()
{
    SyncUtil::setLoginPromptPresenter([] { showLoginPrompt(); });
    SyncUtil::setToastPresenter([](const QString &text) {
        core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("SyncUtil.toast"));
    });
}
