// The memo page's actions on notes, groups and the trash, its menus, and the way from a
// search hit to the open note.

#include "pages/memo/settings/memo_settings_dialog.h"
#include "pages/memo/memo_page.h"

#include "core/async.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_image_util.h"
#include "data/sync/sync_util.h"
#include "data/trash_util.h"
#include "event/app_events.h"
#include "pages/memo/dialogs/memo_move_group_dialog.h"
#include "pages/memo/memo_note_list_view.h"
#include "pages/memo/search/memo_search_reveal.h"
#include "richtext/rich_text_controller.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/hud_util.h"
#include "widget/visibility/content_visibility_menus.h"
#include "pages/memo/memo_editor_components.h"
#include "widget/custom_switch.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

namespace {

constexpr const char *kMemoActionFailed = "操作失败，请重试";

// The group a move names is gone: nothing was moved.
struct MemoGroupGone : std::runtime_error {
    MemoGroupGone() : std::runtime_error("memo group gone") {}
};

// Turns a captured exception into text for the log. A null pointer skips the rethrow and ends in
// the same "未知错误" as a thrown object that does not derive from std::exception, so callers may pass
// an empty error.
QString describeMemoActionError(std::exception_ptr error)
{
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("未知错误");
}

// The error's own text when it is meant for the author (it holds Chinese), else `fallback`.
QString memoActionAuthorText(std::exception_ptr error, const QString &fallback)
{
    const QString text = describeMemoActionError(std::move(error));
    // One character in U+4E00 to U+9FFF is enough to return the whole text. "UNIQUE failed" gives
    // the fallback, while "名称 x" is shown as it is. Full-width punctuation such as U+FF0C lies
    // outside the range and does not count by itself.
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return text;
    }
    return fallback;
}

// The title and the body as the search reveal needs them.
class TitleRevealField final : public MemoSearchRevealField {
public:
    explicit TitleRevealField(QLineEdit *field) : m_field(field) {}
    QString plainText() const override { return m_field->text(); }
    void focusAndSelect(qsizetype start, qsizetype end) override
    {
        m_field->setFocus();
        // QLineEdit takes a start and a length, while the interface passes a start and an end. A
        // hit from 3 to 7 therefore becomes setSelection(3, 4).
        m_field->setSelection(int(start), int(end - start));
    }

private:
    // Not owned. The adapters are built on the stack just for one reveal, after the page has been
    // checked to be alive.
    QLineEdit *m_field;
};

class BodyRevealField final : public MemoSearchRevealField {
public:
    BodyRevealField(RichTextController *controller, QWidget *editor) : m_controller(controller), m_editor(editor) {}
    QString plainText() const override { return m_controller->plainText(); }
    void focusAndSelect(qsizetype start, qsizetype end) override
    {
        m_editor->setFocus();
        // Unlike the title field, the controller receives both offsets unchanged, so no length is
        // computed here.
        m_controller->setSelection(int(start), int(end));
    }

private:
    RichTextController *m_controller;
    QWidget *m_editor;
};

} // namespace

// ---- list and modes -------------------------------------------------------------------

bool MemoPage::isActive() const
{
    // The desk shows the memo page only while its tab is the current one.
    return isVisible();
}

void MemoPage::tapNote(const QString &id)
{
    // An environment without this hook counts as permission; only a hook that answers false blocks
    // the click, in batch mode too.
    if (m_environment.canOpenLocalContent && !m_environment.canOpenLocalContent()) return;
    if (m_state.isBatchMode) {
        toggleSelected(id);
        return;
    }
    // selectNote takes its id by value, so the detached task keeps its own copy after the
    // reference given to this method has ended.
    core::spawnDetached(selectNote(id), QStringLiteral("MemoPage.select"));
}

void MemoPage::toggleSelected(const QString &id)
{
    if (m_state.selectedNoteIds.contains(id)) {
        m_state.selectedNoteIds.remove(id);
    } else {
        m_state.selectedNoteIds.insert(id);
    }
    refreshChrome();
}

void MemoPage::enterBatchMode(const std::optional<QString> &id)
{
    if (m_state.isTrashMode) return;
    m_state.isBatchMode = true;
    // Adds to the selection without clearing it first. Without an id, batch mode starts with
    // whatever is selected, which may be nothing; noteMenuItems copes with that empty case.
    if (id) m_state.selectedNoteIds.insert(*id);
    refreshChrome();
}

void MemoPage::exitBatchMode()
{
    m_state.isBatchMode = false;
    m_state.selectedNoteIds.clear();
    refreshChrome();
}

QCoro::Task<> MemoPage::selectGroupFilter(std::optional<QString> filter)
{
    QPointer<MemoPage> self(this);
    // No filter and an empty group id are different values of the optional, so switching between
    // them does reload. Choosing the filter already in force returns before the generation is
    // raised, so it does not cancel another transition that is still waiting.
    if (filter == m_state.selectedGroupId) co_return;
    // The ticket lets the latest transition win. If chip A takes ticket 5 and chip B takes 6 while
    // A's save is still pending, A finds 5 != 6 afterwards and returns without touching the
    // filter.
    const qint64 ticket = ++m_state.selectionGeneration;
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    // `self` is tested first because the page may have been destroyed during the wait, and reading
    // m_state would then be invalid. A failed save leaves the old filter and list in place.
    if (!self || !flushed || ticket != m_state.selectionGeneration) co_return;
    m_state.selectedGroupId = filter;
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

void MemoPage::setListWidth(int width)
{
    // The clamped value is what gets stored, so listWidth() and the panel agree even when the
    // requested width was out of range.
    m_listWidth = MemoPageState::clampListWidth(width);
    m_listPanel->setFixedWidth(m_listWidth);
}

QSet<QString> MemoPage::idsOrSelection(const std::optional<QSet<QString>> &ids) const
{
    // Only an absent set falls back to the selection. A set that is present but empty stays empty,
    // and the actions then return without doing anything.
    return ids ? *ids : m_state.selectedNoteIds;
}

// ---- menus ----------------------------------------------------------------------------

QList<CustomPopoverMenuItem> MemoPage::noteMenuItems(const QString &id)
{
    const MemoNoteEntity *found = m_state.listed(id);
    // A note that is no longer listed gets no menu; showNoteContextMenu turns the empty list into
    // an empty handle.
    if (!found) return {};
    const MemoNoteEntity note = *found;
    QPointer<MemoPage> self(this);
    const QColor red = ThemeUtil::errorColor();
    QList<CustomPopoverMenuItem> items;
    if (m_state.isTrashMode) {
        items << CustomPopoverMenuItem{.title = QStringLiteral("恢复条目"), .onTap = [self, id] {
                                           if (self) core::spawnDetached(self->restoreNote(id), QStringLiteral("MemoPage.restore"));
                                       }};
        items << CustomPopoverMenuItem{.title = QStringLiteral("彻底删除"), .color = red, .onTap = [self, id] {
                                           if (self) self->showHardDeleteDialog(id);
                                       }};
        return items;
    }
    if (m_state.isBatchMode) {
        // Building the menu can change state: with nothing checked yet, the clicked note is
        // selected so that the entries have a target. If other notes are already checked, the
        // entries act on those, even when the clicked note is not among them.
        if (m_state.selectedNoteIds.isEmpty()) {
            m_state.selectedNoteIds.insert(id);
            refreshChrome();
        }
        items << CustomPopoverMenuItem{.title = QStringLiteral("移动分组"), .onTap = [self] {
                                           // The entries that call the page without ids read the
                                           // selection when they are tapped, not when the menu is
                                           // built.
                                           if (self) self->showMoveGroupMenu();
                                       }};
        items << CustomPopoverMenuItem{.title = m_state.pinActionTitle(), .onTap = [self] {
                                           if (self) core::spawnDetached(self->togglePinnedOfSelected(), QStringLiteral("MemoPage.pin"));
                                       }};
        items << CustomPopoverMenuItem{.title = QStringLiteral("删除条目"), .color = red, .onTap = [self] {
                                           if (self) self->showBatchDeleteDialog();
                                       }};
        // Unlike the entries around it, the visibility entry is handed the ids selected at this
        // moment, so it must be built after the clicked note may have been added above.
        const QStringList selected(m_state.selectedNoteIds.begin(), m_state.selectedNoteIds.end());
        items << ContentVisibilityMenus::batch(QStringLiteral("memo_note"), selected);
        items << CustomPopoverMenuItem{.title = QStringLiteral("取消批量"), .onTap = [self] {
                                           if (self) self->exitBatchMode();
                                       }};
        return items;
    }
    // Outside batch mode the actions get this one-element set explicitly, so they never fall back
    // to m_state.selectedNoteIds.
    const QSet<QString> one{id};
    items << CustomPopoverMenuItem{.title = QStringLiteral("移动分组"), .onTap = [self, one] {
                                       if (self) self->showMoveGroupMenu(one);
                                   }};
    items << CustomPopoverMenuItem{.title = note.isPinned() ? QStringLiteral("取消置顶") : QStringLiteral("置顶条目"),
                                   .onTap = [self, one] {
                                       if (self) core::spawnDetached(self->togglePinnedOfSelected(one), QStringLiteral("MemoPage.pin"));
                                   }};
    items << ContentVisibilityMenus::target(note.visibilityHidden, id, note.visibilitySyncError,
                                            QStringLiteral("memo_note"));
    items << CustomPopoverMenuItem{.title = QStringLiteral("批量操作"), .onTap = [self, id] {
                                       if (self) self->enterBatchMode(id);
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("删除条目"), .color = red, .onTap = [self, one] {
                                       if (self) self->showBatchDeleteDialog(one);
                                   }};
    return items;
}

QList<CustomPopoverMenuItem> MemoPage::moreMenuItems()
{
    QPointer<MemoPage> self(this);
    const QColor red = ThemeUtil::errorColor();
    QList<CustomPopoverMenuItem> items;
    // The trash has no more menu; showMoreMenu answers the empty list with an empty handle.
    if (m_state.isTrashMode) return items;
    if (m_state.isBatchMode) {
        items << CustomPopoverMenuItem{.title = QStringLiteral("移动分组"), .icon = QStringLiteral("assets/svgs/group_move.svg"),
                                       .onTap = [self] {
                                           if (self) self->showMoveGroupMenu();
                                       }};
        items << CustomPopoverMenuItem{.title = m_state.pinActionTitle(), .onTap = [self] {
                                           if (self) core::spawnDetached(self->togglePinnedOfSelected(), QStringLiteral("MemoPage.pin"));
                                       }};
        items << CustomPopoverMenuItem{.title = QStringLiteral("删除条目"), .color = red,
                                       .icon = QStringLiteral("assets/svgs/trash_stroke.svg"), .onTap = [self] {
                                           if (self) self->showBatchDeleteDialog();
                                       }};
        const QStringList selected(m_state.selectedNoteIds.begin(), m_state.selectedNoteIds.end());
        items << ContentVisibilityMenus::batch(QStringLiteral("memo_note"), selected);
        items << CustomPopoverMenuItem{.title = QStringLiteral("取消批量"), .icon = QStringLiteral("assets/svgs/close.svg"),
                                       .onTap = [self] {
                                           if (self) self->exitBatchMode();
                                       }};
        return items;
    }
    items << CustomPopoverMenuItem{.title = QStringLiteral("新建条目"), .icon = QStringLiteral("assets/svgs/add_circle_stroke.svg"),
                                   .onTap = [self] {
                                       if (self) core::spawnDetached(self->createNote(), QStringLiteral("MemoPage.create"));
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("新建分组"), .icon = QStringLiteral("assets/svgs/group_add.svg"),
                                   .onTap = [self] {
                                       if (self) self->showCreateGroupDialog();
                                   }};
    // Renaming and dissolving are offered only while a stored group is the filter. The closures
    // keep a copy of the group as it was when the menu was built; both actions read the stored row
    // again by its id before they write, so an old copy does not overwrite newer fields.
    if (const std::optional<MemoGroupEntity> group = m_state.selectedMemoGroup()) {
        items << CustomPopoverMenuItem{.title = QStringLiteral("重命名分组"), .icon = QStringLiteral("assets/svgs/group_edit.svg"),
                                       .onTap = [self, g = *group] {
                                           if (self) self->showRenameGroupDialog(g);
                                       }};
        items << CustomPopoverMenuItem{.title = QStringLiteral("解散分组"), .color = red,
                                       .icon = QStringLiteral("assets/svgs/group_delete.svg"), .onTap = [self, g = *group] {
                                           if (self) self->showDeleteGroupDialog(g);
                                       }};
    }
    items << ContentVisibilityMenus::display(true);
    items << CustomPopoverMenuItem{.title = QStringLiteral("全局搜索"), .icon = QStringLiteral("assets/svgs/full_search.svg"),
                                   .onTap = [self] {
                                       if (self) core::spawnDetached(self->openGlobalSearch(), QStringLiteral("MemoPage.search"));
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("批量操作"), .icon = QStringLiteral("assets/svgs/batch.svg"),
                                   .onTap = [self] {
                                       if (self) self->enterBatchMode();
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("备忘设置"), .icon = QStringLiteral("assets/svgs/settings_stroke.svg"),
                                   .onTap = [self] {
                                       if (self) self->showSettingsDialog();
                                   }};
    items << CustomPopoverMenuItem{.title = QStringLiteral("条目回收"), .color = red,
                                   .icon = QStringLiteral("assets/svgs/trash_stroke.svg"), .onTap = [self] {
                                       if (self) core::spawnDetached(self->enterTrashMode(), QStringLiteral("MemoPage.trash"));
                                   }};
    return items;
}

DialogHandle MemoPage::showNoteContextMenu(const QString &id, QPoint windowPos)
{
    QList<CustomPopoverMenuItem> items = noteMenuItems(id);
    if (items.isEmpty()) return {};
    return CustomPopoverMenu::showAtPoint(std::move(items), m_list, windowPos);
}

DialogHandle MemoPage::showMoreMenu()
{
    CustomPopoverMenu menu;
    menu.items = moreMenuItems();
    if (menu.items.isEmpty()) return {};
    menu.anchorContext = m_moreButton;
    menu.autoWidth = true;
    return menu.show();
}

// ---- pin, move, trash -----------------------------------------------------------------

QCoro::Task<> MemoPage::finishBatchAction()
{
    // exitBatchMode also clears the selection and refreshes the chrome. Outside batch mode only
    // the selection needs clearing before the list is read again.
    if (m_state.isBatchMode) {
        exitBatchMode();
    } else {
        m_state.selectedNoteIds.clear();
    }
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

QCoro::Task<> MemoPage::reportActionFailure(const QString &what, std::exception_ptr error)
{
    // The detailed error goes to the log, while the user sees a fixed message. The reload brings
    // the list back in line with what the database really holds after the failed action.
    LogUtil::e(what + describeMemoActionError(error));
    toast(QString::fromUtf8(kMemoActionFailed));
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

QCoro::Task<> MemoPage::togglePinnedOfSelected(std::optional<QSet<QString>> noteIds)
{
    QPointer<MemoPage> self(this);
    // The ids are fixed before the first wait, so changing the selection while the open note is
    // being saved does not change which notes are written.
    const QSet<QString> ids = idsOrSelection(noteIds);
    if (m_state.isTrashMode || ids.isEmpty()) co_return;
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    if (!self || !flushed) co_return;
    // The notes are looked up after the save, in the list as it is then. They serve only to decide
    // the direction; the write itself uses all of `ids`, including ids that are not listed.
    QList<MemoNoteEntity> targets;
    for (const MemoNoteEntity &note : std::as_const(m_state.notes)) {
        if (ids.contains(note.id)) targets.append(note);
    }
    // Unpins only when every listed target is pinned; a mixed choice is pinned as a whole. Two
    // pinned notes and one unpinned give pin = true, three pinned give false. The explicit empty
    // test is needed because all_of is true for an empty range; with no listed target the result
    // is to pin.
    const bool pin = !(!targets.isEmpty() && std::all_of(targets.begin(), targets.end(),
                                                         [](const MemoNoteEntity &n) { return n.isPinned(); }));
    std::exception_ptr failure;
    bool written = false;
    try {
        const QStringList list(ids.begin(), ids.end());
        // The lambda is a coroutine and its captures live in the lambda object, not in the
        // coroutine frame. It is kept in a named local so that they stay valid until the
        // transaction has been awaited below.
        const auto body = [list, pin](WriterTransaction txn) -> QCoro::Task<void> {
            const TBMemoNote notes(txn);
            QCoro::Task<void> pinning = notes.setBatchMemoNotePinned(list, pin);
            co_await pinning;
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = WriterSession::capture()});
        written = co_await running;
        // A transaction that reports false is turned into an exception, so both ways of failing
        // take the single path after the catch. That path is outside the handler because C++ does
        // not allow co_await inside a catch block.
        if (!written) throw std::runtime_error("pin transaction failed");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        QCoro::Task<> reporting = reportActionFailure(QStringLiteral("备忘录置顶失败："), failure);
        co_await reporting;
        co_return;
    }
    eventBus.fire(MemoDataChangedEvent{});
    // The open note is held apart from the list, so its pin state is brought up to date here.
    // pinnedAt holds a time in milliseconds while pinned and 0 when not.
    if (m_state.current && ids.contains(m_state.current->id)) {
        m_state.current->pinnedAt = pin ? core::Clock::instance().nowMs() : 0;
    }
    toast(pin ? QStringLiteral("置顶成功") : QStringLiteral("已取消置顶"));
    QCoro::Task<> finishing = finishBatchAction();
    co_await finishing;
}

void MemoPage::showMoveGroupMenu(std::optional<QSet<QString>> noteIds)
{
    // The selection is resolved once, as the dialog opens, and the closure keeps its own copy.
    // Checking or unchecking notes while the dialog is up does not alter what will be moved.
    const QSet<QString> ids = idsOrSelection(noteIds);
    if (m_state.isTrashMode || ids.isEmpty()) return;
    QPointer<MemoPage> self(this);
    MemoMoveGroupDialog dialog;
    // Groups can be changed from within the dialog, so the page reads its data again even if no
    // group is chosen afterwards.
    dialog.onGroupsChanged = [self] {
        if (self) core::spawnDetached(self->loadData(), QStringLiteral("MemoPage.groupsChanged"));
    };
    dialog.onSelected = [self, ids](const QString &groupId) {
        if (self) core::spawnDetached(self->moveNotesToGroup(ids, groupId), QStringLiteral("MemoPage.move"));
    };
    dialog.show();
}

QCoro::Task<> MemoPage::moveNotesToGroup(QSet<QString> ids, QString groupId)
{
    QPointer<MemoPage> self(this);
    if (m_state.isTrashMode || ids.isEmpty()) co_return;
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    if (!self || !flushed) co_return;
    // Shared between this method and the transaction body, so that a missing group can be told
    // apart from other reasons for a false result.
    auto gone = std::make_shared<bool>(false);
    std::exception_ptr failure;
    try {
        const QStringList list(ids.begin(), ids.end());
        // Every note or none: the group is checked and the rows written in one transaction.
        const auto body = [list, groupId, gone](WriterTransaction txn) -> QCoro::Task<bool> {
            // An empty group id means "未分组", which has no row to look up, so the check is skipped
            // and the notes simply lose their group.
            if (!groupId.isEmpty()) {
                const TBMemoGroup groups(txn);
                QCoro::Task<std::optional<MemoGroupEntity>> finding = groups.findMemoGroup(groupId);
                const std::optional<MemoGroupEntity> group = co_await finding;
                // A row marked as expunged counts as missing just like no row at all. Otherwise
                // notes could be attached to a group that is no longer there for the user.
                if (!group || group->expunged == 1) {
                    *gone = true;
                    // Together with rollbackOnFalse this ends the transaction without changes. The
                    // flag must be set before returning, since the caller sees only false.
                    co_return false;
                }
            }
            const TBMemoNote notes(txn);
            for (const QString &id : list) {
                // The arguments follow the order of the placeholders: group, dirty, edit time, id.
                // The row is marked dirty and gets a new edit time along with its group; title,
                // body and pin are not part of the statement.
                QCoro::Task<qint64> writing =
                    notes.rawUpdate(QStringLiteral("UPDATE memo_note SET groupId=?, dirty=?, updatedAt=? WHERE id=?"),
                                    core::sqlArgs(groupId, 1, core::Clock::instance().nowMs(), id));
                co_await writing;
            }
            co_return true;
        };
        QCoro::Task<bool> running =
            TBBase::runTransaction(body, TBTransactionOptions{.rollbackOnFalse = true, .session = WriterSession::capture()});
        const bool written = co_await running;
        // Tested before `written`, which is false in this case as well. The dedicated type passes
        // by the general handler, so a missing group gets its own message and is not logged as a
        // failure.
        if (*gone) throw MemoGroupGone();
        if (!written) throw std::runtime_error("move transaction failed");
    } catch (const MemoGroupGone &) {
        // Answered below.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (*gone) {
        toast(QStringLiteral("分组已不存在"));
        QCoro::Task<> reloading = loadData();
        co_await reloading;
        co_return;
    }
    if (failure) {
        QCoro::Task<> reporting = reportActionFailure(QStringLiteral("备忘录移动分组失败："), failure);
        co_await reporting;
        co_return;
    }
    eventBus.fire(MemoDataChangedEvent{});
    // Keeps the open note's copy in step with the row just written, so the editor does not go on
    // with the old group.
    if (m_state.current && ids.contains(m_state.current->id)) m_state.current->groupId = groupId;
    toast(QStringLiteral("移动成功"));
    QCoro::Task<> finishing = finishBatchAction();
    co_await finishing;
}

void MemoPage::showBatchDeleteDialog(std::optional<QSet<QString>> noteIds)
{
    // As with moving, the dialog works on the ids chosen when it opened, not on the selection at
    // the time of confirming.
    const QSet<QString> ids = idsOrSelection(noteIds);
    if (m_state.isTrashMode || ids.isEmpty()) return;
    QPointer<MemoPage> self(this);
    CustomAlertDialog{.title = QStringLiteral("删除备忘录"),
                      .content = QStringLiteral("删除后可在回收站恢复，是否确认删除？"),
                      .onConfirm = [self, ids] {
                          if (self) core::spawnDetached(self->moveNotesToTrash(ids), QStringLiteral("MemoPage.trashNotes"));
                      }}
        .show();
}

QCoro::Task<> MemoPage::moveNotesToTrash(QSet<QString> ids)
{
    QPointer<MemoPage> self(this);
    if (m_state.isTrashMode || ids.isEmpty()) co_return;
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    if (!self || !flushed) co_return;
    // The open note, saved just now, leaves the editor before it goes: a key typed while
    // the trash is written can neither edit nor bring back a note in the trash.
    if (m_state.current && ids.contains(m_state.current->id)) clearCurrentNoteEditor();
    std::exception_ptr failure;
    try {
        const QStringList list(ids.begin(), ids.end());
        const auto body = [list](WriterTransaction txn) -> QCoro::Task<void> {
            const TBMemoNote notes(txn);
            for (const QString &id : list) {
                // One reading of the clock per note serves both columns, so updatedAt and
                // deletedAt of a trashed row are equal. Notes in the same batch may differ by some
                // milliseconds.
                const qint64 now = core::Clock::instance().nowMs();
                QCoro::Task<qint64> writing =
                    notes.rawUpdate(QStringLiteral("UPDATE memo_note SET dirty=?, updatedAt=?, deletedAt=? WHERE id=?"),
                                    core::sqlArgs(1, now, now, id));
                co_await writing;
            }
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = WriterSession::capture()});
        // A false result joins the exception path, so the event and the cleanup below run only
        // after a successful transaction.
        if (!co_await running) throw std::runtime_error("trash transaction failed");
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        QCoro::Task<> reporting = reportActionFailure(QStringLiteral("备忘录删除失败："), failure);
        co_await reporting;
        co_return;
    }
    eventBus.fire(MemoDataChangedEvent{});
    QCoro::Task<> finishing = finishBatchAction();
    co_await finishing;
}

// ---- the trash ------------------------------------------------------------------------

QCoro::Task<> MemoPage::restoreNote(QString id)
{
    QPointer<MemoPage> self(this);
    std::exception_ptr failure;
    try {
        // The open note is not saved first, unlike when pinning or moving: notes in the trash are
        // shown read-only, so there is no edit to lose.
        QCoro::Task<qint64> restoring = TBMemoNote(WriterSession::capture()).restoreMemoNote(id);
        co_await restoring;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        QCoro::Task<> reporting = reportActionFailure(QStringLiteral("备忘录恢复失败："), failure);
        co_await reporting;
        co_return;
    }
    eventBus.fire(MemoDataChangedEvent{});
    toast(QStringLiteral("恢复成功"));
    // A successful restore leaves the trash altogether instead of just reloading its list. A
    // failed one stays in the trash and reads the list again through reportActionFailure.
    QCoro::Task<> leaving = leaveTrashMode();
    co_await leaving;
}

void MemoPage::showHardDeleteDialog(const QString &id)
{
    QPointer<MemoPage> self(this);
    CustomAlertDialog{.title = QStringLiteral("彻底删除备忘录"),
                      .content = QStringLiteral("彻底删除后无法恢复，是否确认删除？"),
                      .onConfirm = [self, id] {
                          if (self) core::spawnDetached(self->hardDelete(id), QStringLiteral("MemoPage.erase"));
                      }}
        .show();
}

QCoro::Task<bool> MemoPage::hardDeleteSilently(MemoNoteEntity note)
{
    // Failure comes back as the eraser's false result, without any toast or reload. hardDelete
    // adds both for the user.
    QCoro::Task<bool> erasing = TrashUtil::instance().hardDeleteMemo(std::move(note), WriterSession::capture());
    co_return co_await erasing;
}

QCoro::Task<> MemoPage::hardDelete(QString id)
{
    QPointer<MemoPage> self(this);
    const MemoNoteEntity *listed = m_state.listed(id);
    if (!listed) co_return;
    // The entity is passed by value, so the erase keeps its own copy. `listed` points into the
    // page's state and must not be used after the wait, when the list may have been replaced.
    QCoro::Task<bool> erasing = hardDeleteSilently(*listed);
    const bool erased = co_await erasing;
    if (!self) co_return;
    if (!erased) {
        // Only a bool came back, so there is no exception to describe. The empty pointer makes the
        // log entry end in "未知错误".
        QCoro::Task<> reporting = reportActionFailure(QStringLiteral("备忘录彻底删除失败："), {});
        co_await reporting;
        co_return;
    }
    eventBus.fire(MemoDataChangedEvent{});
    toast(QStringLiteral("删除成功"));
    // Runs whichever note was showing, so the preview cannot keep displaying the erased one; the
    // reload then drops it from the list.
    clearCurrentNoteEditor();
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

void MemoPage::showCleanTrashDialog()
{
    // Nothing to confirm outside the trash or when its list is empty.
    if (!m_state.isTrashMode || m_state.notes.isEmpty()) return;
    QPointer<MemoPage> self(this);
    CustomAlertDialog{.title = QStringLiteral("清空回收站"),
                      .content = QStringLiteral("将彻底删除回收站内的所有备忘录，删除后无法恢复，是否确认清空？"),
                      .onConfirm = [self] {
                          if (self) core::spawnDetached(self->cleanTrash(), QStringLiteral("MemoPage.cleanTrash"));
                      }}
        .show();
}

namespace {

// Erases every note of `notes` (and its images) in one transaction: the same steps as
// the trash's erase of one note, repeated.
QCoro::Task<bool> eraseMemoBatch(QList<MemoNoteEntity> notes, WriterSession session)
{
    const auto body = [notes](WriterTransaction txn) -> QCoro::Task<void> {
        const TBMemoNote noteTable(txn);
        const TBMemoAsset assetTable(txn);
        for (const MemoNoteEntity &note : notes) {
            // The note and its image records go in the same transaction, so no commit leaves one
            // without the other. Picture files are not touched here; the caller deletes them after
            // the commit.
            QCoro::Task<qint64> erasing = noteTable.hardDeleteMemoNote(note.id, !note.isSynced());
            co_await erasing;
            QCoro::Task<qint64> erasingImages = assetTable.hardDeleteMemoAssetsByNoteId(note.id);
            co_await erasingImages;
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = std::move(session)});
    co_return co_await running;
}

} // namespace

QCoro::Task<> MemoPage::cleanTrash()
{
    QPointer<MemoPage> self(this);
    // A copy of the list and the session captured next to it fix the work for the whole run. The
    // loop uses only these and other locals, so it carries on even if the page is closed
    // meanwhile.
    const QList<MemoNoteEntity> notes = m_state.notes;
    const WriterSession session = WriterSession::capture();
    int kept = 0;
    // Batches of notes, one commit each; a batch that fails is erased again note by note,
    // so one note that cannot be erased keeps only itself in the trash.
    for (qsizetype start = 0; start < notes.size(); start += kCleanTrashBatch) {
        // Another account (or none) ends the run silently: its notes are not this trash's.
        if (!session.isCurrent()) co_return;
        // mid() cuts the last batch short by itself: 250 notes are erased as 0 to 99, 100 to 199
        // and 200 to 249.
        const QList<MemoNoteEntity> batch = notes.mid(start, kCleanTrashBatch);
        // The captured session is passed on instead of a fresh one, so every batch stays tied to
        // the account whose trash was listed.
        QCoro::Task<bool> erasingBatch = eraseMemoBatch(batch, session);
        if (co_await erasingBatch) {
            // The erased notes' picture files go once their rows are committed.
            for (const MemoNoteEntity &note : batch) {
                QCoro::Task<> deleting = MemoImageUtil::deleteNoteFiles(note.id);
                co_await deleting;
            }
            continue;
        }
        for (const MemoNoteEntity &note : batch) {
            if (!session.isCurrent()) co_return;
            QCoro::Task<bool> erasing = TrashUtil::instance().hardDeleteMemo(note, session);
            const bool erased = co_await erasing;
            // Checked again after the wait, so that an erase that ended with an account switch is
            // neither counted as a kept note nor reported to the next account.
            if (!session.isCurrent()) co_return;
            if (!erased) ++kept;
        }
    }
    // Fired before the page is checked, because the rows have changed even if this page is gone
    // and other listeners still need to know.
    eventBus.fire(MemoDataChangedEvent{});
    if (!self) co_return;
    // `kept` counts only notes that also failed on their own. A batch of 100 with one stubborn
    // note fails as a whole, then 99 go singly and the message names 1.
    toast(kept == 0 ? QStringLiteral("清空成功") : QStringLiteral("有%1条备忘录未能删除，请重试").arg(kept));
    clearCurrentNoteEditor();
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

// ---- groups ---------------------------------------------------------------------------

qint64 MemoPage::nextGroupSort(const QList<MemoGroupEntity> &groups)
{
    if (groups.isEmpty()) return 0;
    // Starts from the first group's value, not from 0, so negative values work too: a single group
    // with -3 gives -2. Values 0, 4 and 2 give 5; gaps are not filled.
    qint64 highest = groups.front().sort;
    for (const MemoGroupEntity &group : groups) highest = std::max(highest, group.sort);
    return highest + 1;
}

void MemoPage::showDeleteGroupDialog(const MemoGroupEntity &group)
{
    QPointer<MemoPage> self(this);
    CustomAlertDialog{.title = QStringLiteral("解散分组"),
                      .content = QStringLiteral("解散后，组内备忘录会移至“未分组”，备忘录本身不会被删除。是否确认解散？"),
                      .confirmText = QStringLiteral("解散"),
                      .onConfirm = [self, group] {
                          if (self) core::spawnDetached(self->deleteMemoGroup(group), QStringLiteral("MemoPage.dissolve"));
                      }}
        .show();
}

QCoro::Task<> MemoPage::deleteMemoGroup(MemoGroupEntity group)
{
    QPointer<MemoPage> self(this);
    // A second confirmation while one dissolve is running is ignored. It would otherwise raise the
    // generation and make the running one give up after its save.
    if (m_state.isDeletingGroup) co_return;
    m_state.isDeletingGroup = true;
    // Cleared at the start, so that at the end it tells whether a change was put off during this
    // very run.
    m_state.changeDeferred = false;
    const qint64 ticket = ++m_state.selectionGeneration;
    try {
        QCoro::Task<bool> flushing = flushMemoBeforeTransition();
        const bool flushed = co_await flushing;
        if (self && flushed && ticket == m_state.selectionGeneration) {
            const WriterSession session = WriterSession::capture();
            // The group held by the dialog may be outdated. The stored row decides whether the
            // group still exists, and that row is what gets deleted.
            QCoro::Task<std::optional<MemoGroupEntity>> reading = TBMemoGroup(session).findMemoGroup(group.id);
            const std::optional<MemoGroupEntity> stored = co_await reading;
            if (!self) co_return;
            if (!stored || stored->expunged == 1) {
                toast(QStringLiteral("分组已不存在"));
                QCoro::Task<> reloading = loadData();
                co_await reloading;
            } else {
                QCoro::Task<bool> deleting = TrashUtil::instance().deleteMemoGroup(*stored, session);
                const bool deleted = co_await deleting;
                if (!self) co_return;
                if (!deleted) {
                    toast(QStringLiteral("分组解散失败，请重试"));
                    QCoro::Task<> reloading = loadData();
                    co_await reloading;
                } else {
                    eventBus.fire(MemoDataChangedEvent{});
                    // The open note loses the group in memory as well, so it no longer refers to
                    // the dissolved one.
                    if (m_state.current && m_state.current->groupId == group.id) m_state.current->groupId.clear();
                    // An empty id, not an absent one: the page moves on to "未分组", where the notes
                    // of the dissolved group now are, and not to the unfiltered list.
                    m_state.selectedGroupId = QString();
                    QCoro::Task<> reloading = loadData();
                    co_await reloading;
                    if (self) toast(QStringLiteral("分组已解散"));
                }
            }
        }
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("解散备忘录分组失败：") + QString::fromUtf8(e.what()));
        if (self) toast(QStringLiteral("分组解散失败，请重试"));
    }
    // The early returns in the block above happen only when the page is gone. When a save failed
    // or a later transition took over, control still arrives here, so the flags are reset.
    if (!self) co_return;
    // The mark is taken and cleared before isDeletingGroup drops, and handleMemoChanged runs last.
    // It then sees no dissolve in progress, and a change that was put off is handled once instead
    // of being lost.
    const bool deferred = std::exchange(m_state.changeDeferred, false);
    m_state.isDeletingGroup = false;
    if (deferred) handleMemoChanged();
}

void MemoPage::showCreateGroupDialog()
{
    QPointer<MemoPage> self(this);
    SingleFieldDialog{.title = QStringLiteral("新建分组"),
                      .hintText = QStringLiteral("请输入分组名称"),
                      .maxLength = 40,
                      .storageKey = QStringLiteral("tb_memo_group.name"),
                      .onConfirm = [self](const QString &name) {
                          if (self) core::spawnDetached(self->createGroup(name), QStringLiteral("MemoPage.createGroup"));
                      }}
        .show();
}

QCoro::Task<> MemoPage::createGroup(QString name)
{
    QPointer<MemoPage> self(this);
    try {
        MemoGroupEntity group;
        group.id = IDUtil::getId();
        group.name = name;
        // Computed from the groups the page has loaded, so the new group sorts after all of them.
        group.sort = nextGroupSort(m_state.groups);
        QCoro::Task<qint64> creating = TBMemoGroup(WriterSession::capture()).createMemoGroup(group);
        co_await creating;
        // The group exists from here on, so the event is sent before asking whether the page is
        // still there.
        eventBus.fire(MemoDataChangedEvent{});
        if (!self) co_return;
        QCoro::Task<> reloading = loadData();
        co_await reloading;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        LogUtil::e(QStringLiteral("新建备忘录分组失败：") + describeMemoActionError(error));
        // Text containing Chinese is passed through to the user; anything technical is replaced by
        // the general message. The log gets the original in both cases.
        if (self) toast(memoActionAuthorText(error, QStringLiteral("分组创建失败，请重试")));
    }
}

void MemoPage::showRenameGroupDialog(const MemoGroupEntity &group)
{
    QPointer<MemoPage> self(this);
    SingleFieldDialog{.title = QStringLiteral("重命名分组"),
                      .initialText = group.name,
                      .hintText = QStringLiteral("请输入新的分组名称"),
                      .maxLength = 40,
                      .storageKey = QStringLiteral("tb_memo_group.name"),
                      .onConfirm = [self, group](const QString &name) {
                          if (self) core::spawnDetached(self->renameMemoGroup(group, name), QStringLiteral("MemoPage.rename"));
                      }}
        .show();
}

QCoro::Task<> MemoPage::renameMemoGroup(MemoGroupEntity group, QString name)
{
    QPointer<MemoPage> self(this);
    try {
        const TBMemoGroup table(WriterSession::capture());
        QCoro::Task<std::optional<MemoGroupEntity>> reading = table.findMemoGroup(group.id);
        std::optional<MemoGroupEntity> stored = co_await reading;
        if (!self) co_return;
        // The group may have been removed while the dialog was open. Writing the old copy would
        // then act on a group that is gone, so the page says so and reloads.
        if (!stored || stored->expunged == 1) {
            toast(QStringLiteral("分组已不存在"));
            QCoro::Task<> reloading = loadData();
            co_await reloading;
            co_return;
        }
        // An unchanged name ends quietly: no write, no event and no success message.
        if (stored->name == name) co_return;
        // Only the name is replaced in the freshly read row, so the other fields go back as they
        // were read and not as they were when the dialog opened.
        stored->name = name;
        QCoro::Task<qint64> updating = table.updateMemoGroup(*stored);
        co_await updating;
        eventBus.fire(MemoDataChangedEvent{});
        if (!self) co_return;
        QCoro::Task<> reloading = loadData();
        co_await reloading;
        if (self) toast(QStringLiteral("重命名成功"));
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("重命名备忘录分组失败：") + QString::fromUtf8(e.what()));
        if (self) toast(QStringLiteral("重命名失败，请重试"));
    }
}

// ---- settings, books tab --------------------------------------------------------------

DialogHandle MemoPage::showSettingsDialog()
{
    QPointer<MemoPage> self(this);
    // A change stored after the dialog closed still reloads the list.
    return MemoSettingsDialog{.section = MemoSettingsSection::list,
                              .onChanged =
                                  [self] {
                                      if (self) core::spawnDetached(self->loadData(), QStringLiteral("MemoPage.settings"));
                                  }}
        .show();
}

QCoro::Task<> MemoPage::openBookshelfPage()
{
    QPointer<MemoPage> self(this);
    // Leaving the tab counts as a transition too: it overrides a selection still waiting, and a
    // later one overrides it.
    const qint64 ticket = ++m_state.selectionGeneration;
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    // The page may have been hidden during the save. Switching to the books then would pull the
    // user away from wherever they went in the meantime.
    if (!self || !flushed || ticket != m_state.selectionGeneration || !isVisible()) co_return;
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    // Done before the callback, so the page is back in its normal mode when the user returns to
    // it.
    if (m_state.isBatchMode) exitBatchMode();
    if (m_onShowBookshelf) m_onShowBookshelf();
}

// ---- global search --------------------------------------------------------------------

QCoro::Task<> MemoPage::openGlobalSearch()
{
    QPointer<MemoPage> self(this);
    // One search at a time, and none while a sync runs. The flag is set before the first wait, so
    // a second call arriving during the save is turned away here.
    if (m_state.isOpeningGlobalSearch || m_state.isSyncing) co_return;
    m_state.isOpeningGlobalSearch = true;
    // Resets the flag on every way out of the coroutine, including early returns and exceptions.
    // It holds a QPointer because the page may already be destroyed when the frame is.
    struct Clear {
        QPointer<MemoPage> page;
        ~Clear()
        {
            if (page) page->m_state.isOpeningGlobalSearch = false;
        }
    } clear{self};
    if (!isActive()) co_return;
    const qint64 session = m_environment.sessionGeneration ? m_environment.sessionGeneration() : 0;
    // Tells whether the page, its tab and the account session are still those the search began
    // with. `self` comes first, so the short circuit prevents any access to a destroyed page. A
    // session generation that went from 7 to 8 during the dialog makes it false; hooks that are
    // not set are not tested.
    const auto current = [&] {
        return self && self->isActive() &&
               (!m_environment.sessionGeneration || session == m_environment.sessionGeneration()) &&
               (!m_environment.isSessionReady || m_environment.isSessionReady());
    };
    QCoro::Task<bool> flushing = flushMemoBeforeTransition();
    const bool flushed = co_await flushing;
    if (!flushed || !current()) co_return;
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    if (!m_environment.showGlobalSearch) co_return;
    QCoro::Task<std::optional<MemoSearchTarget>> showing = m_environment.showGlobalSearch();
    const std::optional<MemoSearchTarget> target = co_await showing;
    // A dialog closed without a hit ends here, and so does a hit chosen after the session changed
    // or the tab was left.
    if (!target || !current()) co_return;
    QCoro::Task<> opening = openSearchTarget(*target);
    co_await opening;
}

bool MemoPage::searchTargetValid(qint64 ticket, const MemoSearchTarget &target) const
{
    // The generation rejects a hit overtaken by another transition. The target carries the session
    // it was found in, so a hit from an earlier login is refused even if its note id would match
    // something.
    return !m_disposed && isActive() && ticket == m_state.selectionGeneration &&
           (!m_environment.sessionGeneration || target.sessionGeneration == m_environment.sessionGeneration()) &&
           (!m_environment.isSessionReady || m_environment.isSessionReady());
}

QCoro::Task<> MemoPage::openSearchTarget(MemoSearchTarget target)
{
    QPointer<MemoPage> self(this);
    qint64 ticket = ++m_state.selectionGeneration;
    // Captures `ticket` by reference on purpose: the ticket is renewed further down, and this
    // check must then compare with the new value.
    const auto valid = [&] { return self && searchTargetValid(ticket, target); };
    if (!valid()) co_return;
    try {
        QCoro::Task<bool> flushing = flushMemoBeforeTransition();
        const bool flushed = co_await flushing;
        if (!flushed || !valid()) co_return;
        // A sync may have replaced the note's id since the search ran, so the id is resolved
        // before it is looked up.
        const QString id = SyncUtil::instance().resolveIdentity(QStringLiteral("memoNote"), target.noteId);
        QCoro::Task<std::optional<MemoNoteEntity>> reading =
            TBMemoNote(WriterSession::capture()).findMemoNote(id, ContentVisibilityPreferences::memos());
        const std::optional<MemoNoteEntity> note = co_await reading;
        if (!valid()) co_return;
        // The search result can be older than the database: a note that is absent, in the trash or
        // expunged is reported instead of opened, and the note now in the editor stays.
        if (!note || note->isDeleted() || note->expunged == 1) {
            toast(QStringLiteral("该备忘录已删除或不存在"));
            co_return;
        }
        // Has to run before the editor is cleared, because the id of the note being left is taken
        // from m_state.current.
        QCoro::Task<> reconciling =
            reconcileMemoAssets(m_state.current ? std::optional<QString>(m_state.current->id) : std::nullopt);
        co_await reconciling;
        if (!valid()) co_return;
        clearCurrentNoteEditor();
        // The generation is read again after the editor was cleared, so that clearing it is not
        // mistaken for a later transition. Transitions from here on still make `valid` false.
        ticket = m_state.selectionGeneration;
        // Brings the page to the note's own group, outside the trash and batch mode, before
        // loading. The reload then reads the list that should contain the note, which the lookup
        // below depends on.
        m_state.isTrashMode = false;
        m_state.isBatchMode = false;
        m_state.selectedNoteIds.clear();
        m_state.selectedGroupId = note->groupId;
        showEditorMode();
        QCoro::Task<> reloading = loadData();
        co_await reloading;
        if (!valid()) co_return;
        // Resolved a second time because a sync may have replaced the id during the waits since
        // the first lookup.
        const QString id2 = SyncUtil::instance().resolveIdentity(QStringLiteral("memoNote"), id);
        const MemoNoteEntity *listed = m_state.listed(id2);
        // The note can have been moved, trashed or hidden between the lookup and the reload. Only
        // a note present in the fresh list is opened.
        if (!listed) {
            toast(QStringLiteral("该备忘录已发生变化，请重新搜索"));
            co_return;
        }
        QCoro::Task<> loading = loadNoteIntoEditor(*listed, ticket);
        co_await loading;
        // Loading may have been overtaken or have ended without opening the note, so the reveal is
        // scheduled only when the editor really holds it.
        if (!valid() || !m_state.current || m_state.current->id != id2) co_return;
        // After the next frame, so the editor has laid the note out.
        core::Scheduler::instance().nextFrame(
            [self, ticket, target, id2] {
                // A frame has passed since the last check, so page, ticket, session and open note
                // are tested again. Otherwise the offsets of the hit could be applied to another
                // note's text.
                if (!self || !self->searchTargetValid(ticket, target) || !self->m_state.current ||
                    self->m_state.current->id != id2)
                    return;
                BodyRevealField body(self->m_controller, self->m_editor);
                TitleRevealField title(self->m_title);
                revealMemoSearchTarget(body, target, title);
            },
            this);
    } catch (...) {
        // An error in an attempt that has been overtaken, or whose page is gone, is dropped; a
        // toast would then concern something the user has already left.
        if (valid()) {
            LogUtil::e(QStringLiteral("打开备忘录搜索结果失败：") + describeMemoActionError(std::current_exception()), {}, false);
            toast(QStringLiteral("打开备忘录失败，请重试"));
        }
    }
}
