/*
 * Loads a book's foreshadows, keeps them unfiltered and in the order read, and derives the shown
 * list from them on request. start() subscribes to foreshadow and sync events; these go through
 * scheduleLoad(), which folds a burst into one load. Loads may overlap, and a counter decides
 * whose result is applied. The object must be owned by a shared_ptr, since loads and deletes keep
 * it alive while they wait. After close() no load result is applied and onChanged is gone.
 */
#include "pages/book/foreshadows/book_foreshadow_list_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/local/mapper/tb_book_foreshadow.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <algorithm>

BookForeshadowListLogic::BookForeshadowListLogic(QString bookId, bool reversed)
    : m_bookId(std::move(bookId)), m_reversed(reversed)
{
}

BookForeshadowListLogic::~BookForeshadowListLogic()
{
    close();
}

void BookForeshadowListLogic::start()
{
    // Weak captures let the owner release the logic while the bus still holds these handlers.
    std::weak_ptr<BookForeshadowListLogic> weak = weak_from_this();
    m_dataChanges = eventBus.on<ForeshadowDataChangedEvent>([weak](const ForeshadowDataChangedEvent &event) {
        auto self = weak.lock();
        // Changes in other books are ignored. The id is compared when the event arrives, so the
        // test follows setParams().
        if (self && !self->m_closed && event.bookId == self->m_bookId) self->scheduleLoad();
    });
    m_syncChanges = eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &event) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // A finished sync reloads whatever its category, while any other sync status does so only
        // when it concerns foreshadows.
        if (event.status == SyncStatus::finished || event.syncDataCategory == SyncDataCategory::foreshadow)
            self->scheduleLoad();
    });
    core::spawnDetached(load(), QStringLiteral("BookForeshadowListLogic.start"));
}

void BookForeshadowListLogic::close()
{
    if (m_closed) return;
    m_closed = true;
    m_dataChanges.cancel();
    m_syncChanges.cancel();
    // Drops whatever the callback captured. A load still in flight can keep this object alive
    // longer than the widget that set it.
    onChanged = nullptr;
}

void BookForeshadowListLogic::setParams(const QString &bookId, bool reversed)
{
    const bool otherBook = bookId != m_bookId;
    const bool otherOrder = reversed != m_reversed;
    m_bookId = bookId;
    m_reversed = reversed;
    // The old book's items stay in place until the new load ends. When both values change, the
    // load's own notification covers the order too.
    if (otherBook) core::spawnDetached(load(), QStringLiteral("BookForeshadowListLogic.book"));
    else if (otherOrder) changed();
}

void BookForeshadowListLogic::setFilter(int filter)
{
    if (filter == m_filter) return;
    m_filter = filter;
    changed();
}

QList<BookForeshadowEntity> BookForeshadowListLogic::visible() const
{
    QList<BookForeshadowEntity> out;
    // Works on a copy, so filtering and reversing never disturb m_items, and switching back needs
    // no new read.
    for (const auto &f : m_items)
        if (m_filter == kAll || f.status == m_filter) out.append(f);
    if (m_reversed) std::reverse(out.begin(), out.end());
    return out;
}

QString BookForeshadowListLogic::emptyText() const
{
    // Tells a book without foreshadows from a filter that matches none.
    return m_items.isEmpty() ? QStringLiteral("还没有伏笔，点击右上角 + 开始记录") : QStringLiteral("当前状态下没有伏笔");
}

void BookForeshadowListLogic::changed()
{
    if (onChanged && !m_closed) onChanged();
}

void BookForeshadowListLogic::scheduleLoad()
{
    if (m_loadScheduled || m_closed) return;
    m_loadScheduled = true;
    std::weak_ptr<BookForeshadowListLogic> weak = weak_from_this();
    core::Scheduler::instance().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the load starts, so a change that arrives while it is reading can
        // schedule another load instead of being lost.
        self->m_loadScheduled = false;
        if (!self->m_closed) core::spawnDetached(self->load(), QStringLiteral("BookForeshadowListLogic.reload"));
    });
}

QCoro::Task<> BookForeshadowListLogic::load()
{
    return runLoad(shared_from_this());
}

QCoro::Task<> BookForeshadowListLogic::runLoad(std::shared_ptr<BookForeshadowListLogic> self)
{
    // Each load takes the next number. If load 4 starts while load 3 is reading, the counter is 4
    // and the result of 3 is discarded below, whichever finishes first.
    const qint64 generation = ++self->m_loadCounter;
    // Copied because setParams() may change the member during the read.
    const QString bookId = self->m_bookId;
    QList<BookForeshadowEntity> items;
    try {
        QCoro::Task<QList<BookForeshadowEntity>> reading =
            TBBookForeshadow(WriterSession::capture()).findForeshadowList(bookId, std::nullopt, false, std::nullopt, false);
        items = co_await std::move(reading);
    } catch (...) {
        LogUtil::e(QStringLiteral("加载伏笔列表失败: bookId=%1, error=%2")
                       .arg(bookId, core::describeException(std::current_exception())));
        // A failed read keeps the items that were there before.
        co_return;
    }
    if (self->m_closed || generation != self->m_loadCounter) co_return;
    self->m_items = std::move(items);
    self->m_loading = false;
    self->changed();
}

QCoro::Task<bool> BookForeshadowListLogic::moveToTrash(QString foreshadowId)
{
    return runDelete(shared_from_this(), std::move(foreshadowId));
}

QCoro::Task<bool> BookForeshadowListLogic::runDelete(std::shared_ptr<BookForeshadowListLogic> self, QString foreshadowId)
{
    try {
        QCoro::Task<qint64> deleting = TBBookForeshadow(WriterSession::capture()).softDeleteForeshadow(foreshadowId);
        co_await std::move(deleting);
    } catch (...) {
        LogUtil::e(QStringLiteral("删除伏笔失败: foreshadowId=%1, error=%2")
                       .arg(foreshadowId, core::describeException(std::current_exception())));
        const QString message = QStringLiteral("删除失败，请稍后重试");
        if (self->toast) self->toast(message);
        else core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookForeshadowListLogic.toast"));
        co_return false;
    }
    // The event can also reach this object's own subscription and schedule a further load, which
    // the counter sorts out. The direct load is awaited so that the caller resumes after the list
    // has been read again.
    eventBus.fire(ForeshadowDataChangedEvent(self->m_bookId));
    QCoro::Task<> reloading = self->load();
    co_await std::move(reloading);
    co_return true;
}
