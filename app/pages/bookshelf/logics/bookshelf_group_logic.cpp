/*
 * Loads one group and its books through the load cycle of the base class, which calls the two
 * overrides here: one reads the records, the other puts them on the page. An empty shelf stands
 * for a group that cannot be shown and leaves the current group null, which turns renaming and
 * dissolving into no-ops.
 */
#include "pages/bookshelf/logics/bookshelf_group_logic.h"

#include "data/local/mapper/tb_group.h"
#include "data/sync/sync_identity_repair_result.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/logics/bookshelf_shelf_reads.h"

std::shared_ptr<BookshelfGroupLogic> BookshelfGroupLogic::create(std::shared_ptr<BookshelfEnvironment> environment,
                                                                 QString openingGroupId)
{
    // Resolved in its own statement because the next one moves `environment` away.
    const QString groupId = environment->resolveIdentity(QStringLiteral("group"), openingGroupId);
    return std::shared_ptr<BookshelfGroupLogic>(new BookshelfGroupLogic(std::move(environment), groupId));
}

BookshelfGroupLogic::BookshelfGroupLogic(std::shared_ptr<BookshelfEnvironment> environment, QString groupId)
    : BookshelfLogic(std::move(environment)), m_groupId(std::move(groupId))
{
}

QCoro::Task<BookshelfShelf> BookshelfGroupLogic::readShelf(WriterSession session, ContentVisibilityScope visibility)
{
    BookshelfShelf shelf;
    // A local copy keeps both reads on one id, even if a repair changes the member while the first
    // is awaited.
    const QString groupId = m_groupId;
    if (groupId.isEmpty()) co_return shelf;
    QCoro::Task<std::optional<GroupEntity>> finding = TBGroup(session).findGroup(groupId, visibility);
    const std::optional<GroupEntity> group = co_await std::move(finding);
    // An erased group waiting for its deletion to be sent is gone for the author.
    if (!group || group->isExpunged()) co_return shelf;
    auto loaded = std::make_shared<GroupEntity>(*group);
    QCoro::Task<QList<BookEntityPtr>> reading = bookshelf_reads::readGroupBooks(session, groupId, visibility);
    loaded->bookList = co_await std::move(reading);
    // The group and the shelf hold the same book records.
    shelf.books = loaded->bookList;
    shelf.groups << loaded;
    co_return shelf;
}

void BookshelfGroupLogic::applyShelf(BookshelfShelf shelf)
{
    // Gives null for an empty list; it has to run before the list is moved from.
    m_group = shelf.groups.value(0);
    m_books = std::move(shelf.books);
    m_groups = std::move(shelf.groups);
    // No groups are passed, so the group is not a cell of its own page.
    m_items = mergeBySort(m_books, {});
}

void BookshelfGroupLogic::applyIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (result.isEmpty()) return;
    const auto groups = result.replacementsFor(QStringLiteral("group"));
    // Set before the base class notifies, so listeners already see the new id.
    m_groupId = groups.value(m_groupId, m_groupId);
    // The group and its books (the same records the grid shows).
    BookshelfLogic::applyIdentityRepair(result);
}

QCoro::Task<> BookshelfGroupLogic::renameCurrentGroup(QString name)
{
    if (!m_group) co_return;
    QCoro::Task<> renaming = renameGroup(m_group->id.value(), name);
    co_await std::move(renaming);
}

QCoro::Task<bool> BookshelfGroupLogic::dissolveCurrentGroup()
{
    if (!m_group) co_return false;
    QCoro::Task<bool> dissolving = dissolveGroup(*m_group);
    co_return co_await std::move(dissolving);
}
