/*
 * Runs the trash page's load, restore, erase and clean as coroutines. Public methods pass a shared
 * pointer to the object into static coroutines, which resolve ids, await storage and report by
 * toast and event. A restore that does not throw, an erase and a clean all end in the same load,
 * so the rows shown are read from storage and not edited in place. After close a pending read
 * drops its rows, but a started erase still finishes and announces itself.
 */
#include "pages/book/mind_maps/book_mind_map_trash_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "data/trash_util.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "widget/hud_util.h"

namespace {

const QString kOperationFailed = QStringLiteral("操作失败，请稍后重试");
const QString kNoLongerInTrash = QStringLiteral("该脑图已不在回收站中");

} // namespace

BookMindMapTrashLogic::BookMindMapTrashLogic(QString bookId) : m_bookId(std::move(bookId)) {}

QString BookMindMapTrashLogic::resolveId(const QString &kind, const QString &id) const
{
    return resolve ? resolve(kind, id) : SyncUtil::instance().resolveIdentity(kind, id);
}

// The newest id is written back, so the next resolution starts from it and bookId() returns it
// too.
QString BookMindMapTrashLogic::resolveBook()
{
    m_bookId = resolveId(QStringLiteral("book"), m_bookId);
    return m_bookId;
}

// Changes its own copy of the row, so the caller's row keeps its ids; m_bookId is brought up to
// date on the way.
BookMindMapEntity BookMindMapTrashLogic::resolved(BookMindMapEntity row)
{
    resolveBook();
    row.id = resolveId(QStringLiteral("mindMap"), row.id);
    row.bookId = resolveId(QStringLiteral("book"), row.bookId);
    return row;
}

void BookMindMapTrashLogic::notify()
{
    eventBus.fire(MindMapDataChangedEvent(resolveBook()));
}

void BookMindMapTrashLogic::showToast(const QString &message)
{
    if (toast) toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookMindMapTrashLogic.toast"));
}

QCoro::Task<> BookMindMapTrashLogic::load()
{
    // The object must already be owned by a shared_ptr, or shared_from_this throws. The
    // coroutine's copy of the pointer keeps the logic alive across its awaits, even if the page
    // lets go of it.
    return runLoad(shared_from_this());
}

QCoro::Task<> BookMindMapTrashLogic::runLoad(std::shared_ptr<BookMindMapTrashLogic> self)
{
    const QString bookId = self->resolveBook();
    QList<BookMindMapEntity> rows;
    try {
        QCoro::Task<QList<BookMindMapEntity>> reading =
            TBBookMindMap(WriterSession::capture()).findMindMapList(bookId, true, std::nullopt, false);
        rows = co_await std::move(reading);
    } catch (...) {
        // The rows shown stay; the author is told the trash could not be read.
        if (!self->m_closed) self->showToast(kOperationFailed);
        co_return;
    }
    // The page may have closed during the await, so the flag is read after it and before any row
    // is replaced.
    if (self->m_closed) co_return;
    self->m_items = std::move(rows);
    self->m_loading = false;
    if (self->onChanged) self->onChanged();
}

QCoro::Task<bool> BookMindMapTrashLogic::restore(BookMindMapEntity row)
{
    return runRestore(shared_from_this(), std::move(row));
}

QCoro::Task<bool> BookMindMapTrashLogic::runRestore(std::shared_ptr<BookMindMapTrashLogic> self, BookMindMapEntity row)
{
    const BookMindMapEntity target = self->resolved(std::move(row));
    qint64 restored = 0;
    try {
        QCoro::Task<qint64> restoring = TBBookMindMap(WriterSession::capture()).restoreMindMap(target.id);
        restored = co_await std::move(restoring);
    } catch (...) {
        self->showToast(kOperationFailed);
        co_return false;
    }
    // A sync may have restored or erased the map since the list was read.
    if (restored == 0) self->showToast(kNoLongerInTrash);
    // Reached with zero restored rows as well: the list was out of date then, and the reload lets
    // it catch up.
    self->notify();
    QCoro::Task<> reloading = self->load();
    co_await std::move(reloading);
    co_return restored > 0;
}

QCoro::Task<bool> BookMindMapTrashLogic::eraseRow(BookMindMapEntity row)
{
    if (erase) return erase(std::move(row));
    return TrashUtil::instance().hardDeleteMindMap(std::move(row), WriterSession::capture());
}

QCoro::Task<bool> BookMindMapTrashLogic::eraseOne(BookMindMapEntity row)
{
    return runErase(shared_from_this(), std::move(row));
}

QCoro::Task<bool> BookMindMapTrashLogic::runErase(std::shared_ptr<BookMindMapTrashLogic> self, BookMindMapEntity row)
{
    bool erased = false;
    try {
        QCoro::Task<bool> erasing = self->eraseRow(self->resolved(std::move(row)));
        erased = co_await std::move(erasing);
    } catch (...) {
        // A throw and a false result count as the same failure, and both go on to notify and
        // reload below.
        erased = false;
    }
    if (!erased) self->showToast(kOperationFailed);
    self->notify();
    QCoro::Task<> reloading = self->load();
    co_await std::move(reloading);
    co_return erased;
}

QCoro::Task<int> BookMindMapTrashLogic::clean()
{
    return runClean(shared_from_this());
}

QCoro::Task<int> BookMindMapTrashLogic::runClean(std::shared_ptr<BookMindMapTrashLogic> self)
{
    int failed = 0;
    // A copy, because a load that finishes while an erase is awaited replaces m_items and would
    // invalidate the loop.
    const QList<BookMindMapEntity> rows = self->m_items;
    for (const BookMindMapEntity &row : rows) {
        bool erased = false;
        try {
            QCoro::Task<bool> erasing = self->eraseRow(self->resolved(row));
            erased = co_await std::move(erasing);
        } catch (...) {
            erased = false;
        }
        // One failure does not stop the rest: with 5 rows and 2 failures, the other 3 are erased,
        // the toast names 2 and 2 is returned.
        if (!erased) ++failed;
    }
    self->notify();
    QCoro::Task<> reloading = self->load();
    co_await std::move(reloading);
    // Rows that could not be erased stay listed; saying "清空成功" would be untrue.
    self->showToast(failed == 0 ? QStringLiteral("清空成功")
                                : QStringLiteral("有 %1 个脑图未能删除，请稍后重试").arg(failed));
    co_return failed;
}
