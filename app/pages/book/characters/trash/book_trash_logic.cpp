/*
 * Keeps the entries of one trash page and runs loading, restoring, erasing and cleaning as
 * coroutines over a source. A change is followed by the source's notify and then a reload, so the
 * list is replaced by a fresh read and not edited in place. The coroutines hold a shared pointer
 * to the object, which must therefore be owned by a shared_ptr. Closing silences onChanged and
 * discards late load results, but work already under way runs on.
 */
#include "pages/book/characters/trash/book_trash_logic.h"

#include "core/async.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_util.h"
#include "utils/log_util.h"

BookTrashLogic::BookTrashLogic(QString bookId, std::shared_ptr<BookTrashSource> source)
    : m_bookId(std::move(bookId)), m_source(std::move(source))
{
}

BookTrashLogic::~BookTrashLogic()
{
    close();
}

QString BookTrashLogic::resolve(const QString &kind, const QString &id)
{
    if (id.isEmpty() || !SyncUtil::exists()) return id;
    return SyncUtil::instance().resolveIdentity(kind, id);
}

QString BookTrashLogic::bookId() const
{
    return resolve(QStringLiteral("book"), m_bookId);
}

void BookTrashLogic::start()
{
    m_bookId = bookId();
    core::spawnDetached(load(), QStringLiteral("BookTrashLogic.start"));
}

void BookTrashLogic::close()
{
    m_closed = true;
    onChanged = nullptr;
}

void BookTrashLogic::changed()
{
    if (m_closed) return;
    // Called through a copy, so a callback that clears or replaces onChanged does not destroy the
    // function while it runs.
    if (const auto callback = onChanged) callback();
}

QCoro::Task<> BookTrashLogic::load()
{
    auto self = shared_from_this();
    // Only the newest load may publish. If load 1 is still waiting when load 2 starts, the counter
    // stands at 2, and load 1 returns without touching the entries, whichever finishes first.
    const quint64 generation = ++m_loadGeneration;
    m_bookId = bookId();
    QList<BookTrashEntry> entries;
    try {
        QCoro::Task<QList<BookTrashEntry>> reading = m_source->list(m_bookId, WriterSession::capture());
        entries = co_await std::move(reading);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    } catch (...) {
        LogUtil::e(QStringLiteral("读取回收站失败: bookId=%1, error=%2")
                       .arg(m_bookId, core::describeException(std::current_exception())));
        if (m_closed || generation != m_loadGeneration) co_return;
        // The entries of the last good load are kept. Ending the loading state lets the page leave
        // its spinner even when the first read fails.
        m_loading = false;
        changed();
        co_return;
    }
    if (m_closed || generation != m_loadGeneration) co_return;
    m_entries = std::move(entries);
    m_loading = false;
    changed();
}

QCoro::Task<> BookTrashLogic::restore(QString entryId)
{
    auto self = shared_from_this();
    try {
        QCoro::Task<> restoring = m_source->restore(entryId, WriterSession::capture());
        co_await std::move(restoring);
    } catch (const WriterDatabaseSessionChangedException &) {
        // After a session change neither notify nor the reload runs.
        co_return;
    } catch (...) {
        LogUtil::e(QStringLiteral("恢复回收站条目失败: id=%1, error=%2")
                       .arg(entryId, core::describeException(std::current_exception())));
    }
    // A restore that failed with another error also gets here, and the reload then shows what the
    // source really holds.
    QCoro::Task<> telling = m_source->notify(bookId());
    co_await std::move(telling);
    if (m_closed) co_return;
    QCoro::Task<> reloading = load();
    co_await std::move(reloading);
}

QCoro::Task<bool> BookTrashLogic::erase(QString entryId)
{
    auto self = shared_from_this();
    bool erased = false;
    try {
        QCoro::Task<bool> erasing = m_source->erase(entryId, WriterSession::capture());
        // A throw leaves erased false, so the caller gets the same answer as for an erase the
        // source reports as failed.
        erased = co_await std::move(erasing);
    } catch (...) {
        LogUtil::e(QStringLiteral("彻底删除回收站条目失败: id=%1, error=%2")
                       .arg(entryId, core::describeException(std::current_exception())));
    }
    QCoro::Task<> telling = m_source->notify(bookId());
    co_await std::move(telling);
    if (!m_closed) {
        QCoro::Task<> reloading = load();
        co_await std::move(reloading);
    }
    co_return erased;
}

QCoro::Task<int> BookTrashLogic::clean()
{
    auto self = shared_from_this();
    // A copy, because a load finishing during one of the awaits below replaces m_entries.
    const QList<BookTrashEntry> entries = m_entries;
    int failed = 0;
    for (const BookTrashEntry &entry : entries) {
        bool erased = false;
        try {
            QCoro::Task<bool> erasing = m_source->erase(entry.id, WriterSession::capture());
            erased = co_await std::move(erasing);
        } catch (...) {
            LogUtil::e(QStringLiteral("清空回收站条目失败: id=%1, error=%2")
                           .arg(entry.id, core::describeException(std::current_exception())));
        }
        // A throw and a false result count alike, and neither stops the loop: three entries with
        // one failure give 1.
        if (!erased) ++failed;
    }
    QCoro::Task<> telling = m_source->notify(bookId());
    co_await std::move(telling);
    if (!m_closed) {
        QCoro::Task<> reloading = load();
        co_await std::move(reloading);
    }
    co_return failed;
}
