/*
 * Runs one opening of the picker as a single coroutine: it checks the lock, suspends the writing
 * clock, the reminder and the hot keys, shows the picker, waits for it to close and then undoes
 * the suspensions. The coroutine holds the shared State rather than the dialog object, so the
 * clean-up still works if that object is destroyed while the picker is up. The picker's logic is
 * created here, handed to the view, and disposed when the picker goes.
 */
#include "pages/book/switching/writing_lock_book_switch_dialog.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/switching/writing_lock_book_picker.h"
#include "pages/book/switching/writing_lock_book_switch_logic.h"
#include "platform/hot_key_util.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QApplication>
#include <QWidget>

#include <exception>
#include <functional>

WritingLockBookSwitchDialog::WritingLockBookSwitchDialog() : m_state(std::make_shared<State>())
{
    m_state->tag = QStringLiteral("writing_lock_book_switch_") + IDUtil::getId();
}

QCoro::Task<> WritingLockBookSwitchDialog::show(QPointer<QWidget> anchor)
{
    return run(m_state, std::move(anchor));
}

QCoro::Task<> WritingLockBookSwitchDialog::run(std::shared_ptr<State> state, QPointer<QWidget> anchor)
{
    auto top = Get::isRegistered<EditorTopBarLogic>() ? Get::find<EditorTopBarLogic>() : nullptr;
    if (state->showing || !top || !top->canSwitchBook()) co_return;
    // Set before the first suspension point, so a second show() on the same dialog returns at once
    // instead of pausing everything twice.
    state->showing = true;
    // Both generations are noted now and compared after the wait below. If the lock was at
    // generation 3 and is at 4 by then, wanted() is false even though switching is allowed again.
    const int lockGeneration = top->lockGeneration();
    const qint64 generation = Account::instance().sessionGeneration();
    const std::weak_ptr<EditorTopBarLogic> weakTop = top;
    const auto wanted = [anchor, weakTop, lockGeneration, generation] {
        auto lock = weakTop.lock();
        return anchor && anchor->isVisible() && lock && lock->canSwitchBook() && lock->lockGeneration() == lockGeneration
               && Account::instance().sessionGeneration() == generation;
    };

    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    std::function<void()> resumeWriting = top->pauseWritingTime();
    EditorReminderPauseToken reminderPause;
    if (Get::isRegistered<EditorFishingReminderLogic>())
        reminderPause = Get::find<EditorFishingReminderLogic>()->pause(EditorWorkSurface::settings);
    // This frame lives until the picker closes, so it keeps only the weak pointer and does not
    // hold the top bar's logic alive all that time.
    top.reset();

    // A failure is stored rather than left to escape, so the restoring steps at the end run on
    // both paths.
    std::exception_ptr failure;
    try {
        QCoro::Task<> unregistering = HotKeyUtil::instance().unregisterEditor();
        co_await std::move(unregistering);
        const Account &account = Account::instance();
        // The state may have changed during the wait. When wanted() has turned false, neither
        // branch runs and control falls through to the restoring steps.
        if (wanted() && !(account.sessionReady() && account.accountDataReady())) {
            core::spawnDetached(HUDUtil::showToast(QStringLiteral("账号数据正在准备，请稍后重试")),
                                QStringLiteral("WritingLockBookSwitchDialog.show"));
        } else if (wanted()) {
            const QString tag = state->tag;
            // Captures only the tag, so it can be called however long the logic or the view keeps
            // it.
            auto closeOwn = [tag] {
                core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("WritingLockBookSwitchDialog.close"));
            };
            auto logic = WritingLockBookSwitchLogic::create(closeOwn);
            state->logic = logic;
            core::spawnDetached(logic->loadBooks(), QStringLiteral("WritingLockBookSwitchDialog.load"));
            const std::weak_ptr<WritingLockBookSwitchLogic> weakLogic = logic;
            DialogHandle picker = DialogLayer::attach(
                anchor, {.builder =
                             [logic, closeOwn](const DialogHandle &) -> QWidget * {
                                 auto *view = new WritingLockBookPicker(logic, closeOwn, closeOwn);
                                 // With the 800 by 600 fallback, the picker measures 360 by 440,
                                 // both upper limits.
                                 const QSize window = DialogLayer::host() ? DialogLayer::host()->size() : QSize(800, 600);
                                 view->setFixedSize(WritingLockBookPicker::pickerSize(window));
                                 return view;
                             },
                         .tag = tag,
                         .clickMaskDismiss = false,
                         .backDismiss = true,
                         // Back is refused while a switch is under way.
                         .onBackRequest =
                             [weakLogic, closeOwn] {
                                 // A logic that is already gone does not block closing.
                                 auto current = weakLogic.lock();
                                 if (!current || !current->isSelecting()) closeOwn();
                             },
                         .onDismiss =
                             [weakLogic] {
                                 if (auto current = weakLogic.lock()) current->dispose();
                             }});
            QCoro::Task<> closing = picker.closed();
            // Waits here for as long as the picker is up; the restoring steps must not run
            // earlier.
            co_await std::move(closing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("打开选书失败，请重试")),
                            QStringLiteral("WritingLockBookSwitchDialog.show"));
        LogUtil::e(QStringLiteral("打开小黑屋选书失败：") + core::describeException(failure), QString(), false);
    }
    // Also covers a failure before the picker could report its dismissal; after a normal close
    // this second dispose() returns at once.
    if (state->logic) state->logic->dispose();
    state->logic.reset();
    reminderPause.release();
    if (resumeWriting) resumeWriting();
    state->showing = false;
    // Looked up afresh, because the editor's logic may have been unregistered while the picker was
    // up.
    if (Get::isRegistered<BookEditorLogic>()) Get::find<BookEditorLogic>()->registerEditorHotKey();
}
