// Switching the open book in place (BookEditorLogic::switchBook): the sequence, its
// currency tests after every wait, and the commit that swaps the prepared pane in.

#include "pages/book/book_editor_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/local/content_visibility_preferences.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/switching/book_switch_loader.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "widget/hud_util.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/reference/editor_reference_logic.h"
#include "pages/book/search/book_full_search_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"

#include <exception>

namespace {

// Null when the type is not registered, so callers test the result and a step of the switch leaves
// out a part that is absent.
template<typename T>
std::shared_ptr<T> bookSwitchNeighbour()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

// Both the session and the account's data must be ready. It is asked before a switch begins and
// again inside `current`, so an account that stops being ready ends a switch under way.
bool bookSwitchAccountReady()
{
    const Account &account = Account::instance();
    return account.sessionReady() && account.accountDataReady();
}

} // namespace

void BookEditorLogic::showBookSwitchMessage(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("BookEditorLogic.switchBook"));
}

QCoro::Task<bool> BookEditorLogic::switchBook(QString bookId, std::function<bool()> stillValid)
{
    // The task gets a strong reference and its own copies of the arguments, because it runs across
    // waits during which the page may drop its controllers. A member coroutine would keep only a
    // bare `this`.
    return runBookSwitch(shared_from_this(), std::move(bookId), std::move(stillValid));
}

QCoro::Task<bool> BookEditorLogic::runBookSwitch(std::shared_ptr<BookEditorLogic> self, QString bookId,
                                                 std::function<bool()> stillValid)
{
    auto top = bookSwitchNeighbour<EditorTopBarLogic>();
    // Refusals up to here change nothing and show nothing, so they may simply return.
    if (self->m_closed || self->m_isSwitchingBook || (stillValid && !stillValid()) || !bookSwitchAccountReady()
        || !top || !top->canSwitchBook())
        co_return false;
    // Choosing the open book again is a success without a new serial or any saving. It comes after
    // the tests above, so a refused switch is false even for the open book.
    if (bookId == self->m_book.id.value()) co_return true;
    auto manager = bookSwitchNeighbour<EditorBodyTabManagerLogic>();
    // Asked last, since a success has to be paired with endBookSwitch: from here on the code runs
    // down to the end of the function instead of returning early.
    if (!manager || !manager->beginBookSwitch()) {
        self->showBookSwitchMessage(QStringLiteral("章节正在加载或保存，请稍后切换书籍"));
        co_return false;
    }

    self->m_isSwitchingBook = true;
    // Each switch has its own number. With the counter at 4 this one takes 5, and `current` fails
    // as soon as the counter reads anything else.
    const qint64 serial = ++self->m_bookSwitchSerial;
    const QString fromBookId = self->m_book.id.value();
    // Later tests compare this for equality, so a session generation that moved on ends the switch
    // even when the account is ready again by then.
    const qint64 generation = Account::instance().sessionGeneration();
    const std::weak_ptr<EditorTopBarLogic> weakTop = top;
    const int lockGeneration = top->lockGeneration();
    // The strong reference goes before the first wait. A top bar controller that is released
    // meanwhile then fails to lock in `current`, which ends the switch.
    top.reset();
    self->notify();

    // The closure is handed on to the loader and the pane manager, so it holds the editor weakly
    // and copies of it cannot keep the controller alive.
    const std::weak_ptr<BookEditorLogic> weakSelf = self;
    // Whether the switch still stands: checked after every wait.
    const std::function<bool()> current = [weakSelf, stillValid, generation, serial, fromBookId, weakTop,
                                           lockGeneration] {
        auto editor = weakSelf.lock();
        auto lock = weakTop.lock();
        return editor && !editor->m_closed && (!stillValid || stillValid())
               && Account::instance().sessionGeneration() == generation && editor->m_bookSwitchSerial == serial
               && editor->m_book.id.value() == fromBookId && bookSwitchAccountReady() && lock
               && lock->canSwitchBook() && lock->lockGeneration() == lockGeneration;
    };

    bool result = false;
    bool committed = false;
    std::optional<EditorPaneSession> pane;
    std::exception_ptr discardFailure;
    // Throws away a prepared pane that was not committed. `pane` is emptied first, so a second
    // call does nothing, and a failure is kept for the end so that the clean-up below still runs.
    auto discardPrepared = [&] {
        if (!pane) return;
        const EditorPaneSession prepared = *pane;
        pane.reset();
        try {
            manager->discardBookPane(prepared);
        } catch (...) {
            discardFailure = std::current_exception();
        }
    };

    try {
        // The old book's text is stored before anything of the new one is read. The page registers
        // flushPendingEdits with this utility; a failed save lands in the catch block and the old
        // book stays.
        QCoro::Task<> flushing = PendingSaveUtil::flushAll();
        co_await std::move(flushing);
        if (current()) {
            // Read once and used for both the load and the later validation, so the two judge the
            // book under the same visibility setting.
            const ContentVisibilityScope scope = ContentVisibilityPreferences::books();
            QCoro::Task<std::optional<BookSwitchRecord>> loading =
                BookSwitchLoader::loadFromCurrentDatabase(bookId, current, scope);
            const std::optional<BookSwitchRecord> record = co_await std::move(loading);
            // A missing record means a hidden or deleted book only while the switch still stands;
            // one that lapsed during the load ends without a message.
            if (current() && !record) {
                self->showBookSwitchMessage(QStringLiteral("该书籍已隐藏或删除，请重新选择"));
            } else if (current()) {
                QCoro::Task<std::optional<EditorPaneSession>> preparing = manager->prepareBookPane(record->chapter, current);
                // Stored in `pane` before any test, so a switch that lapsed during this wait still
                // finds the pane and discards it.
                pane = co_await std::move(preparing);
                if (current() && pane) {
                    QCoro::Task<bool> validating = BookSwitchLoader::validateInCurrentDatabase(*record, current, scope);
                    // Catches a change made to the book while its pane was loading, which the
                    // first read could not have seen.
                    const bool unchanged = co_await std::move(validating);
                    if (current() && !unchanged) {
                        self->showBookSwitchMessage(QStringLiteral("书籍内容已更新，请重新选择"));
                    } else if (current()) {
                        // Keys typed into the old panes while the new book loaded are
                        // saved before those panes go; the commit follows without a
                        // wait in between, so nothing typed can slip past it.
                        QCoro::Task<> saving = manager->saveListedPanesForSwitch();
                        co_await std::move(saving);
                        // Edits still unsaved after this save stop the switch: the prepared pane
                        // is discarded and the old panes keep their text.
                        if (current() && !manager->hasUnsavedListedPanes()) {
                            // `pane` is emptied before the commit, so discardPrepared cannot throw
                            // away a pane already handed over, even if the commit raises an error.
                            const EditorPaneSession prepared = *pane;
                            committed = true;
                            pane.reset();
                            self->commitBookSwitch(*record, prepared);
                            result = true;
                        }
                    }
                }
            }
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (current()) self->showBookSwitchMessage(QStringLiteral("保存或切换书籍失败，当前书籍已保留，请重试"));
        LogUtil::e(QStringLiteral("小黑屋切书失败：") + core::describeException(error), QString(), false);
        // After the commit the new book is open: that stays.
        result = committed;
    }
    discardPrepared();

    // Both marks are cleared whether or not the editor closed meanwhile, and before notify(), so
    // listeners already read the switch as finished.
    manager->endBookSwitch();
    self->m_isSwitchingBook = false;
    if (!self->m_closed) {
        self->registerEditorHotKey();
        self->notify();
    }
    // Raised last, when the switch marks are reset and listeners told, so the caller's error does
    // not leave the editor locked in a switch.
    if (discardFailure) std::rethrow_exception(discardFailure);
    co_return result;
}

// Runs without a wait, so no other event sees half of the change. Tools of the old book are closed
// while `m_book` still holds it; the parts that show the new book follow once it is in place.
void BookEditorLogic::commitBookSwitch(const BookSwitchRecord &record, const EditorPaneSession &pane)
{
    if (auto search = bookSwitchNeighbour<EditorSearchBoxLogic>()) search->closeSearchBox();
    if (auto fullSearch = bookSwitchNeighbour<BookFullSearchLogic>()) fullSearch->resetFullSearchPanel();
    if (auto sidebar = bookSwitchNeighbour<RightSidebarLogic>()) sidebar->resetForBook();
    m_searchTarget.reset();
    m_searchSession.reset();

    // Loads of the book being left find themselves stale from here on.
    ++m_bookGeneration;
    m_book = record.book;
    setKeysForBook(m_book);
    // The phrases themselves keep their blanks; a blank list is no phrase at all.
    m_quickInputList = m_book.quickInput.trimmed().isEmpty() ? QStringList() : m_book.quickInput.split(QLatin1Char(';'));

    if (auto menu = bookSwitchNeighbour<BookMenuLogic>()) menu->resetForBook(record.chapter);
    if (auto manager = bookSwitchNeighbour<EditorBodyTabManagerLogic>()) manager->commitBookPane(pane);
    if (auto reference = bookSwitchNeighbour<EditorReferenceLogic>()) reference->resetForWritingBook();
    // The page hides the catalogue in immersive mode. With no chapter to open, that would leave
    // nothing to write in and no list to pick from; the notify() ending the switch brings the
    // catalogue back.
    if (!record.chapter) m_isImmersiveMode = false;
    if (auto bottom = bookSwitchNeighbour<EditorBottomBarLogic>()) bottom->refresh();
    if (auto top = bookSwitchNeighbour<EditorTopBarLogic>()) top->refresh();
    LogUtil::i(QStringLiteral("小黑屋切换书籍完成 bookId=") + m_book.id.value());
}
