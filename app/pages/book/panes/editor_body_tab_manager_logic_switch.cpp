// The pane manager's side of a book switch: the guard against other pane operations, the
// prepared pane that loads the new book's chapter off screen, and its swap for every old pane.

#include "pages/book/panes/editor_body_tab_manager_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "utils/log_util.h"

#include <exception>
#include <stdexcept>

// Claims the manager for a book switch. It returns false and changes nothing when the manager is
// closed, another switch or a chapter deletion is running, or a pane is still pending or closing.
// Call it first: on true the flag marks the switch as running.
bool EditorBodyTabManagerLogic::beginBookSwitch()
{
    if (m_closed || m_isSwitchingBook || m_isDeletingChapters || !m_pendingChapterPanes.isEmpty()
        || !m_closingPaneIds.isEmpty())
        return false;
    m_isSwitchingBook = true;
    return true;
}

QCoro::Task<std::optional<EditorPaneSession>>
EditorBodyTabManagerLogic::prepareBookPane(std::optional<ChapterEntity> chapter, std::function<bool()> isCurrent)
{
    // The coroutine's frame holds this pointer, so the manager outlives the wait even if its other
    // owners let go meanwhile.
    auto self = shared_from_this();
    const EditorPaneSession pane = createPane(1.0);
    std::exception_ptr failure;
    if (auto tab = getTabLogic(pane.id)) {
        try {
            QCoro::Task<> preparing = tab->prepareBookChapter(std::move(chapter), isCurrent);
            co_await std::move(preparing);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The prepared pane is removed before the exception goes on, so the caller has no pane to
    // clean up after a failure.
    if (failure) {
        self->discardBookPane(pane);
        std::rethrow_exception(failure);
    }
    // Checked after the wait, since the manager may have closed or the request gone stale while
    // the chapter loaded. An empty isCurrent counts as current.
    if (!self->m_closed && (!isCurrent || isCurrent())) co_return pane;
    self->discardBookPane(pane);
    co_return std::nullopt;
}

QCoro::Task<> EditorBodyTabManagerLogic::saveListedPanesForSwitch()
{
    auto self = shared_from_this();
    // Text typed during one flush can leave a pane already passed unsaved again, so the panes are
    // gone through up to four times before this throws.
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        for (const auto &tab : self->allTabLogics()) {
            if (tab->isClosed() || !tab->hasUnsavedText()) continue;
            QCoro::Task<> flush = tab->flushPendingSave();
            co_await std::move(flush);
        }
        if (self->m_closed || !self->hasUnsavedListedPanes()) co_return;
    }
    throw std::runtime_error("切书前分栏仍有未保存的内容");
}

bool EditorBodyTabManagerLogic::hasUnsavedListedPanes() const
{
    for (const auto &tab : allTabLogics())
        if (!tab->isClosed() && tab->hasUnsavedText()) return true;
    return false;
}

void EditorBodyTabManagerLogic::commitBookPane(const EditorPaneSession &pane)
{
    // Copied before m_panes is replaced, because the old ids are still needed for the cleanup
    // after notify().
    const QList<EditorPaneSession> oldPanes = m_panes;
    m_panes = {EditorPaneSession{pane.id, 1.0}};
    m_activePaneId = pane.id;
    m_pendingChapterPanes.clear();
    if (auto tab = getTabLogic(pane.id)) tab->activatePreparedBookChapter();
    syncActiveChapterState();
    notify();
    for (const EditorPaneSession &old : oldPanes) {
        if (old.id == pane.id) continue;
        // Caught per pane: one failed cleanup is logged and the remaining old panes are still
        // removed.
        try {
            deletePaneControllers(old.id);
        } catch (...) {
            LogUtil::e(QStringLiteral("切书后清理旧分栏失败：") + core::describeException(std::current_exception()),
                       QString(), false);
        }
    }
}

void EditorBodyTabManagerLogic::discardBookPane(const EditorPaneSession &pane)
{
    // A pane already listed in m_panes is left alone, so a discard after the commit does nothing.
    if (containsPane(pane.id)) return;
    deletePaneControllers(pane.id);
}
