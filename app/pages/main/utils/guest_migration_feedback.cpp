/*
 * Tells a logged-in user when local guest data could not be fully restored, and offers to try
 * again. Start-up runs a restore and then showIfNeeded(), which opens a dialog if a failure or a
 * notice remains. Confirming starts _retry(), which restores once more and either reports success
 * or returns to showIfNeeded(). A process-wide flag keeps it to one dialog at a time, and the
 * session generation ties a retry to the login that asked for it.
 */
#include "pages/main/utils/guest_migration_feedback.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"

namespace {

struct GuestFeedbackGlobals {
    bool dialogShown = false;
    GuestMigrationFeedback::Source source;
};

GuestFeedbackGlobals &guestFeedbackGlobals()
{
    static GuestFeedbackGlobals globals;
    return globals;
}
// The reset closes no dialog; it clears the flag and the source, so the state comes from Account
// again.
const bool kGuestFeedbackReset = core::registerSingletonReset([] { guestFeedbackGlobals() = {}; });

GuestDataFeedbackState guestFeedbackAccountState()
{
    const Account &account = Account::instance();
    GuestDataFeedbackState state;
    state.loggedIn = account.isLogin();
    state.generation = account.sessionGeneration();
    state.failureMessage = account.guestMigrationError();
    state.archiveNotice = account.guestMigrationWarning();
    state.backupFailed = account.guestDataBlocked();
    state.accountDataMaySync = account.syncAllowed();
    return state;
}

// The two functions of the source are replaced independently: with only state set, the restore
// still goes to Account, and the other way round.
GuestDataFeedbackState guestFeedbackState()
{
    const auto &source = guestFeedbackGlobals().source;
    return source.state ? source.state() : guestFeedbackAccountState();
}

QCoro::Task<> guestFeedbackRestore()
{
    const auto &source = guestFeedbackGlobals().source;
    if (source.restorePendingGuestData) {
        QCoro::Task<> restoring = source.restorePendingGuestData();
        co_await restoring;
        co_return;
    }
    QCoro::Task<> restoring = Account::instance().restorePendingGuestData();
    co_await restoring;
}

// backupFailed alone opens nothing. It only selects the wording once a failure message or a notice
// is there.
bool guestFeedbackCallsForDialog(const GuestDataFeedbackState &state)
{
    return state.loggedIn && (state.failureMessage || state.archiveNotice);
}

} // namespace

void GuestMigrationFeedback::setSource(Source source)
{
    guestFeedbackGlobals().source = std::move(source);
}

bool GuestMigrationFeedback::dialogShown()
{
    return guestFeedbackGlobals().dialogShown;
}

// The order decides. A failed backup wins over everything, and a notice counts as merely pending
// only without a failure message: with both set the result is NotRestored.
GuestMigrationFeedback::Case GuestMigrationFeedback::caseFor(const GuestDataFeedbackState &state)
{
    if (state.backupFailed) return Case::BackupFailed;
    if (state.archiveNotice && !state.failureMessage) return Case::ArchivePending;
    return Case::NotRestored;
}

GuestMigrationFeedback::Texts GuestMigrationFeedback::textsFor(const GuestDataFeedbackState &state)
{
    switch (caseFor(state)) {
    case Case::BackupFailed:
        return {QStringLiteral("本机数据待恢复"),
                QStringLiteral("登录前作品备份未完成，游客原始数据库已保留。已暂停合并。请检查备份目录和剩余空间后重试，"
                               "也可以稍后到数据备份页导出数据库诊断包。"),
                QStringLiteral("重试备份"), QStringLiteral("稍后恢复")};
    case Case::ArchivePending:
        // The notice opens the sentence and a comma follows it, so it should carry no closing
        // punctuation of its own.
        return {QStringLiteral("本机数据已恢复"),
                state.archiveNotice.value_or(QString())
                    + QStringLiteral("，可正常使用和云同步。原始副本已保留，可以立即重试整理，也可以稍后点击云同步或下次启动时重试。"),
                QStringLiteral("重试整理"), QStringLiteral("稍后整理")};
    case Case::NotRestored:
        break;
    }
    // The message is set between two full stops: "X" gives "登录已成功。X。". For a state that passed
    // guestFeedbackCallsForDialog() it is present here, since a notice without a failure message
    // is handled as ArchivePending.
    QString content = QStringLiteral("登录已成功。") + state.failureMessage.value_or(QString()) + QStringLiteral("。");
    if (state.accountDataMaySync) content += QStringLiteral("账号已有数据仍可正常使用和云同步。");
    content += QStringLiteral("请勿卸载或清除本机应用数据。可以立即重试，也可以稍后点击云同步继续恢复。");
    return {QStringLiteral("本机数据待恢复"), content, QStringLiteral("重试恢复"), QStringLiteral("稍后恢复")};
}

void GuestMigrationFeedback::showIfNeeded()
{
    auto &globals = guestFeedbackGlobals();
    if (globals.dialogShown) return;
    const GuestDataFeedbackState state = guestFeedbackState();
    if (!guestFeedbackCallsForDialog(state)) return;
    // Set before the dialog opens and cleared by onDismiss, so calls in between return at the top.
    globals.dialogShown = true;
    const qint64 generation = state.generation;
    const Texts texts = textsFor(state);
    CustomAlertDialog dialog;
    dialog.title = texts.title;
    dialog.content = texts.content;
    dialog.confirmText = texts.confirm;
    dialog.cancelText = texts.cancel;
    dialog.tag = QString::fromLatin1(kDialogTag);
    // A click beside the dialog does not close it.
    dialog.clickMaskDismiss = false;
    dialog.onDismiss = [] { guestFeedbackGlobals().dialogShown = false; };
    // Captures the generation the dialog was opened for, not the one current at the click, so a
    // dialog left over from an earlier session cannot start a restore in a later one.
    dialog.onConfirm = [generation] {
        core::spawnDetached(_retry(generation), QStringLiteral("GuestMigrationFeedback.retry"));
    };
    dialog.show();
}

// Checks the session on both sides of the restore. With generation 3 at the dialog and 4
// afterwards, it ends without a toast or a new dialog.
QCoro::Task<void> GuestMigrationFeedback::_retry(qint64 generation)
{
    const GuestDataFeedbackState before = guestFeedbackState();
    if (before.generation != generation || !before.loggedIn) co_return;
    QCoro::Task<> restoring = guestFeedbackRestore();
    co_await restoring;
    const GuestDataFeedbackState after = guestFeedbackState();
    if (after.generation != generation || !after.loggedIn) co_return; // another session now: nothing to say
    if (!after.failureMessage && !after.archiveNotice) {
        QCoro::Task<> toast = HUDUtil::showToast(QStringLiteral("本机数据恢复完成"));
        co_await toast;
        co_return;
    }
    // Something is still open, so the user is asked again with texts built from the new state.
    // This relies on onDismiss having cleared the flag of the first dialog.
    showIfNeeded();
}

// Restores without asking first. No login check is needed here, because showIfNeeded() stays
// silent for a state that is not logged in.
QCoro::Task<void> GuestMigrationFeedback::restoreAtStartup()
{
    QCoro::Task<> restoring = guestFeedbackRestore();
    co_await restoring;
    showIfNeeded();
}
