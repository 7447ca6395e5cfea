/*
 * Keeps the group list and the number of characters per group for one book, and writes changes to
 * them. load() fills both and redraws. rename(), create() and dissolve() write first, then
 * announce a committed change and load again, so the view shows what is stored; reorder() shows
 * the new order first and reloads if the write fails. Each coroutine holds a shared pointer to the
 * object across its awaits, because the dialog can close meanwhile. Failures of the database work
 * are reported by toast, except for a changed session.
 */
#include "pages/book/characters/list/book_character_group_management_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

BookCharacterGroupManagementLogic::BookCharacterGroupManagementLogic(QString bookId, std::function<void()> onChanged)
    : BookCharacterBookDialogLogic(std::move(bookId), std::move(onChanged), QStringLiteral("BookCharacterGroupManagementLogic"))
{
}


// Called after a write has gone through: first the app-wide event, then the opener's callback.
void BookCharacterGroupManagementLogic::notifyChanged()
{
    eventBus.fire(CharacterDataChangedEvent(m_bookId));
    if (m_onChanged) m_onChanged();
}

// An exact, case-sensitive comparison with the groups loaded last. exceptId leaves out the group
// being renamed, so that its own name does not count as taken.
bool BookCharacterGroupManagementLogic::nameTaken(const QString &name, const QString &exceptId) const
{
    for (const BookCharacterGroupEntity &g : m_groups)
        if (g.id != exceptId && g.name == name) return true;
    return false;
}

QCoro::Task<> BookCharacterGroupManagementLogic::load()
{
    auto self = shared_from_this();
    // The results are collected in locals and moved into the members after both reads have
    // succeeded, so a failure leaves the previous list and counts together.
    const QString bookId = m_bookId;
    QList<BookCharacterGroupEntity> groups;
    QHash<QString, int> counts;
    try {
        // One session serves both reads. If the session changes in between, the exception below
        // ends the load without a message.
        const WriterSession session = WriterSession::capture();
        QCoro::Task<QList<BookCharacterGroupEntity>> readingGroups = TBBookCharacterGroup(session).findGroupList(bookId, std::nullopt, false);
        groups = co_await std::move(readingGroups);
        QCoro::Task<QList<BookCharacterEntity>> readingCharacters =
            TBBookCharacter(session).findCharacterList(bookId, false, std::nullopt, false);
        // A missing key starts at 0, so characters with group ids g1, g1, g2 give g1 = 2 and g2 =
        // 1.
        for (const BookCharacterEntity &c : co_await std::move(readingCharacters)) counts[c.groupId] += 1;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    } catch (...) {
        // Logged before the closed check, so that a failure is recorded even when there is no
        // dialog left to show the toast.
        LogUtil::e(QStringLiteral("读取角色分组失败: bookId=%1, error=%2")
                       .arg(bookId, core::describeException(std::current_exception())));
        if (m_closed) co_return;
        // Cleared on failure as well, otherwise the loading ring would turn forever.
        m_loading = false;
        redraw();
        showToast(QStringLiteral("分组加载失败，请稍后重试"));
        co_return;
    }
    if (m_closed) co_return;
    m_groups = std::move(groups);
    m_counts = std::move(counts);
    m_loading = false;
    redraw();
}

QCoro::Task<bool> BookCharacterGroupManagementLogic::rename(QString groupId, QString name)
{
    auto self = shared_from_this();
    if (nameTaken(name, groupId)) {
        showToast(QStringLiteral("分组名称已存在"));
        co_return false;
    }
    // The dialog may have been opened for a group that a later reload dropped from the list; such
    // an id is ignored quietly.
    bool known = false;
    for (const BookCharacterGroupEntity &g : m_groups) known = known || g.id == groupId;
    if (!known) co_return false;
    // Only the name goes out, onto the group as stored at the moment of the write.
    auto body = [groupId, name](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBookCharacterGroup groups(txn);
        QCoro::Task<std::optional<BookCharacterGroupEntity>> reading = groups.findGroup(groupId);
        std::optional<BookCharacterGroupEntity> stored = co_await std::move(reading);
        // Leaving early is no failure: the transaction just has nothing to write, and the reload
        // below shows the stored state.
        if (!stored || stored->expunged != 0 || stored->name == name) co_return;
        stored->name = name;
        QCoro::Task<qint64> writing = groups.updateGroup(*stored);
        co_await std::move(writing);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = WriterSession::capture()});
    if (!co_await std::move(running)) {
        // The transaction logged why.
        showToast(QStringLiteral("分组保存失败，请重试"));
        co_return false;
    }
    notifyChanged();
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    co_return true;
}

QCoro::Task<bool> BookCharacterGroupManagementLogic::create(QString name)
{
    auto self = shared_from_this();
    if (nameTaken(name, QString())) {
        showToast(QStringLiteral("分组名称已存在"));
        co_return false;
    }
    try {
        const WriterSession session = WriterSession::capture();
        QCoro::Task<qint64> readingSort = TBBookCharacterGroup(session).getMaxSort(m_bookId);
        const qint64 maxSort = co_await std::move(readingSort);
        BookCharacterGroupEntity group;
        group.id = IDUtil::getId();
        group.bookId = m_bookId;
        group.name = name;
        // Appends the group behind the last one: with a highest sort of 3 the new group gets 4.
        group.sort = maxSort + 1;
        QCoro::Task<qint64> creating = TBBookCharacterGroup(session).createGroup(group);
        co_await std::move(creating);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return false;
    } catch (...) {
        LogUtil::e(QStringLiteral("新建角色分组失败: bookId=%1, error=%2")
                       .arg(m_bookId, core::describeException(std::current_exception())));
        showToast(QStringLiteral("分组创建失败，请重试"));
        co_return false;
    }
    notifyChanged();
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    co_return true;
}

QCoro::Task<bool> BookCharacterGroupManagementLogic::dissolve(QString groupId)
{
    auto self = shared_from_this();
    // Read from the loaded list before the transaction: a usn other than 0 counts as synced, and
    // its negation goes to hardDeleteGroup().
    bool synced = false;
    for (const BookCharacterGroupEntity &g : m_groups)
        if (g.id == groupId) synced = g.usn != 0;
    // Both steps share one transaction, so no character is left bound to a deleted group and no
    // group loses its characters but survives.
    auto body = [groupId, synced](WriterTransaction txn) -> QCoro::Task<void> {
        QCoro::Task<qint64> clearing = TBBookCharacter(txn).clearGroupBinding(groupId);
        co_await std::move(clearing);
        QCoro::Task<qint64> erasing = TBBookCharacterGroup(txn).hardDeleteGroup(groupId, !synced);
        co_await std::move(erasing);
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = WriterSession::capture()});
    const bool committed = co_await std::move(running);
    if (committed) notifyChanged();
    else showToast(QStringLiteral("分组解散失败"));
    // Reloads after a failure too, so the list matches the database either way.
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    co_return committed;
}

QCoro::Task<bool> BookCharacterGroupManagementLogic::reorder(int from, int to)
{
    // The indexes come from the view, which may be older than m_groups, and QList::move() needs
    // both in range.
    if (from == to || from < 0 || to < 0 || from >= m_groups.size() || to >= m_groups.size()) co_return false;
    auto self = shared_from_this();
    // The drop is shown at once, without waiting for the write.
    m_groups.move(from, to);
    redraw();
    // Only the order goes out: each moved group is read again inside the write, so a name
    // or sync state a sync stored since the dialog opened is kept as stored.
    QList<std::pair<QString, qint64>> wanted;
    // Renumbers from 1 and notes just the groups whose number changes. With A, B, C at 1, 2, 3,
    // moving A to index 1 gives B, A, C: B gets 1, A gets 2, and C keeps 3 and is not written.
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].sort == i + 1) continue;
        m_groups[i].sort = i + 1;
        wanted.append({m_groups[i].id, i + 1});
    }
    auto body = [wanted](WriterTransaction txn) -> QCoro::Task<void> {
        const TBBookCharacterGroup groups(txn);
        for (const std::pair<QString, qint64> &move : wanted) {
            QCoro::Task<std::optional<BookCharacterGroupEntity>> reading = groups.findGroup(move.first);
            std::optional<BookCharacterGroupEntity> stored = co_await std::move(reading);
            if (!stored || stored->expunged != 0 || stored->sort == move.second) continue;
            stored->sort = move.second;
            QCoro::Task<qint64> writing = groups.updateGroup(*stored);
            co_await std::move(writing);
        }
    };
    QCoro::Task<bool> running = TBBase::runTransaction(body, TBTransactionOptions{.session = WriterSession::capture()});
    const bool committed = co_await std::move(running);
    if (committed) {
        // No reload is needed here, since m_groups already has the new order and numbers.
        notifyChanged();
        co_return true;
    }
    showToast(QStringLiteral("分组排序保存失败"));
    // Replaces the order shown in advance with the stored one.
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
    co_return false;
}

// Follows ids that a sync has replaced. If group g1 became g9, its count and its list entry move
// to g9; ids without a replacement map to themselves.
void BookCharacterGroupManagementLogic::handleIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (m_closed) return;
    const auto books = result.replacementsFor(QStringLiteral("book"));
    const auto groups = result.replacementsFor(QStringLiteral("characterGroup"));
    const QString newBook = books.value(m_bookId, m_bookId);
    bool touched = newBook != m_bookId;
    for (const BookCharacterGroupEntity &g : m_groups) touched = touched || groups.contains(g.id) || books.contains(g.bookId);
    if (!touched) return;
    // Has to change before load(), which reads by m_bookId.
    m_bookId = newBook;
    QHash<QString, int> counts;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) counts[groups.value(it.key(), it.key())] = it.value();
    m_counts = counts;
    // Patched right away, so that an action started before the reload ends already works with the
    // new ids.
    for (BookCharacterGroupEntity &g : m_groups) {
        g.id = groups.value(g.id, g.id);
        g.bookId = books.value(g.bookId, g.bookId);
    }
    core::spawnDetached(load(), QStringLiteral("BookCharacterGroupManagementLogic.repair"));
}
