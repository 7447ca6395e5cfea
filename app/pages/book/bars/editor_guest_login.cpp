/*
 * Takes a guest through login while a book is open, as a chain of coroutines. The entry point
 * checks its conditions, raises a process-wide flag, pauses the reminder and the writing time, and
 * awaits the steps that save, show the dialog and leave. However those steps end, by return or by
 * exception, control comes back to the entry point, which undoes the pauses and lowers the flag
 * before an exception travels on. The session generation read at the start is compared after the
 * waits to tell whether the session is still the same.
 */
#include "pages/book/bars/editor_guest_login.h"

#include "core/async.h"
#include "core/locator.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "event/app_events.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "widget/app_jump_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/sync/sync_feedback_actions.h"

#include <QApplication>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>

namespace {

bool &editorGuestLoginRunning()
{
    static bool running = false;
    // The initialiser runs on the first call only, so the reset is registered once however often
    // the flag is read.
    static const bool registered = core::registerSingletonReset([] { editorGuestLoginRunning() = false; });
    Q_UNUSED(registered);
    return running;
}

std::shared_ptr<BookEditorLogic> editorGuestLoginEditor()
{
    return Get::isRegistered<BookEditorLogic>() ? Get::find<BookEditorLogic>() : nullptr;
}

// Accepts null, so callers can pass the result of a weak lock directly; a destroyed editor counts
// as not current.
bool editorGuestLoginRouteIsCurrent(const std::shared_ptr<BookEditorLogic> &editor)
{
    return editor && !editor->isClosed()
           && editor->neighbours().currentRoute() == QLatin1String(BookEditorLogic::kRoute);
}

// Goes back until the main page ("/") or the first route is on top: the editor closes.
void editorGuestLoginLeave(BookEditorNeighbours &navigation)
{
    // Two stops besides reaching "/": a back() that leaves the route name unchanged ends the loop,
    // and 16 steps is the ceiling, so a route that refuses to go cannot hang it.
    for (int i = 0; i < 16 && navigation.currentRoute() != QLatin1String("/"); ++i) {
        const QString before = navigation.currentRoute();
        navigation.back();
        if (navigation.currentRoute() == before) break;
    }
}

// The flow between the pauses and their release: save, ask, and leave after a login.
QCoro::Task<> editorGuestLoginSteps(std::weak_ptr<BookEditorLogic> weakEditor, qint64 generation)
{
    std::exception_ptr saveFailure;
    try {
        QCoro::Task<> flushing = PendingSaveUtil::flushAll();
        co_await flushing;
    } catch (...) {
        saveFailure = std::current_exception();
    }
    if (saveFailure) {
        // The login dialog stays shut: a login now would leave the text behind in the
        // guest's database.
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("保存失败，请稍后重试登录")),
                            QStringLiteral("EditorGuestLogin.open"));
        LogUtil::e(QStringLiteral("编辑器登录前保存失败：") + core::describeException(saveFailure), QString(), false);
        co_return;
    }
    // Saving may have suspended for a while: the dialog opens only if the editor is still on top
    // and the session did not change meanwhile.
    if (!editorGuestLoginRouteIsCurrent(weakEditor.lock()) || Account::instance().sessionGeneration() != generation)
        co_return;

    const QString tag = QString::fromLatin1(EditorGuestLogin::kDialogTag);
    if (!DialogLayer::isShowing(tag)) SyncFeedbackActions::openLoginDialog(tag);
    const DialogHandle dialog = DialogLayer::find(tag);
    QCoro::Task<> closing = dialog.closed();
    co_await closing;

    if (!editorGuestLoginRouteIsCurrent(weakEditor.lock())) co_return;
    const Account &account = Account::instance();
    // Either sign of a login is enough to go on. Begun at generation 4, a guest still at 4 returns
    // here; a changed generation continues even if isLogin() is false.
    if (!account.isLogin() && account.sessionGeneration() == generation) co_return;

    if (Get::isRegistered<EditorTopBarLogic>()) {
        std::exception_ptr lockFailure;
        try {
            QCoro::Task<> releasing = Get::find<EditorTopBarLogic>()->releaseLock(QStringLiteral("guest_login"));
            co_await releasing;
        } catch (...) {
            // Kept for the log only: a failed release does not stop the editor from being left.
            lockFailure = std::current_exception();
        }
        if (lockFailure)
            LogUtil::e(QStringLiteral("登录后清理小黑屋失败：") + core::describeException(lockFailure), QString(), false);
    }
    // Locked again after the last wait; this strong reference keeps the editor alive while its
    // neighbours() are used to leave.
    auto editor = weakEditor.lock();
    if (!editorGuestLoginRouteIsCurrent(editor)) co_return;
    editorGuestLoginLeave(editor->neighbours());
    eventBus.fire(MainPageTabSwitchEvent(0));
    eventBus.fire(BookshelfHomeRequestedEvent());
}

} // namespace

bool EditorGuestLogin::isRunning()
{
    return editorGuestLoginRunning();
}

QCoro::Task<> EditorGuestLogin::open(QPointer<QWidget> context)
{
    const Account &account = Account::instance();
    const std::weak_ptr<BookEditorLogic> editor = editorGuestLoginEditor();
    // Nothing suspends between this check and raising the flag, so a second tap on the same thread
    // cannot get in between.
    if (editorGuestLoginRunning() || account.isLogin() || !account.sessionReady() || !context
        || !editorGuestLoginRouteIsCurrent(editor.lock()))
        co_return;
    editorGuestLoginRunning() = true;
    const qint64 generation = account.sessionGeneration();
    // A QPointer, because the focused widget may be destroyed while the dialog is open; it then
    // reads as null.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    EditorReminderPauseToken reminderPause;
    if (Get::isRegistered<EditorFishingReminderLogic>())
        reminderPause = Get::find<EditorFishingReminderLogic>()->pause(EditorWorkSurface::dialog);
    std::function<void()> resumeWriting;
    if (Get::isRegistered<EditorTopBarLogic>()) resumeWriting = Get::find<EditorTopBarLogic>()->pauseWritingTime();
    if (focused) focused->clearFocus();

    std::exception_ptr escaped;
    try {
        QCoro::Task<> steps = editorGuestLoginSteps(editor, generation);
        co_await steps;
    } catch (...) {
        // Held back until the cleanup below is done; escaping here would leave the flag raised and
        // block later logins.
        escaped = std::current_exception();
    }
    reminderPause.release();
    if (resumeWriting) resumeWriting();
    // Focus returns only when the editor is still on top under the same session, so not after a
    // login that changed it.
    if (focused && editorGuestLoginRouteIsCurrent(editorGuestLoginEditor())
        && Account::instance().sessionGeneration() == generation)
        focused->setFocus(Qt::OtherFocusReason);
    editorGuestLoginRunning() = false;
    if (escaped) std::rethrow_exception(escaped);
}
