/*
 * Reads the mind maps of one book and carries out clicks and row edits as coroutines. Each static
 * run function holds a shared pointer to the object, so the object outlives its awaits even when
 * the panel lets go of it. After an await, loads and click selections compare m_closed and a
 * generation counter before they touch state, which drops outdated results. Edits do not patch
 * m_items: they write the table and fire MindMapDataChangedEvent, and the subscription made in
 * start() answers with a fresh load. That load also repairs the selection when the selected row is
 * gone.
 */
#include "pages/book/mind_maps/book_mind_map_list_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "data/local/mapper/tb_book_mind_map.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "utils/business_text.h"
#include "utils/id_util.h"
#include "utils/mind_map/mind_map_presets.h"
#include "utils/pending_save_util.h"
#include "utils/time_util.h"
#include "widget/hud_util.h"

#include <QSet>

#include <algorithm>

// One run of the editors' pending saves, awaited by every click made while it runs.
struct MindMapPendingFlush {
    // Settled once by the click that started the flush; a failure stored here reaches each click
    // that awaits it.
    core::Completer<void> done;
};

BookMindMapListLogic::BookMindMapListLogic(QString bookId, bool reversed)
    : m_bookId(std::move(bookId)), m_reversed(reversed)
{
}

BookMindMapListLogic::~BookMindMapListLogic()
{
    // Safe to repeat after an explicit close(), which returns early the second time.
    close();
}

void BookMindMapListLogic::start()
{
    // weak_from_this() needs an owning shared pointer, so this cannot move into the constructor.
    // The handlers hold it weakly so that a subscription does not keep the object alive.
    std::weak_ptr<BookMindMapListLogic> weak = weak_from_this();
    m_dataChanges = eventBus.on<MindMapDataChangedEvent>([weak](const MindMapDataChangedEvent &event) {
        auto self = weak.lock();
        if (self && !self->m_closed && event.bookId == self->m_bookId)
            core::spawnDetached(self->load(), QStringLiteral("BookMindMapListLogic.changed"));
    });
    m_syncChanges = eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &event) {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        // A finished sync reloads whatever its category was; an update for the mind map category
        // reloads at any status.
        if (event.status == SyncStatus::finished || event.syncDataCategory == SyncDataCategory::mindMap)
            core::spawnDetached(self->load(), QStringLiteral("BookMindMapListLogic.sync"));
    });
    core::spawnDetached(load(), QStringLiteral("BookMindMapListLogic.start"));
}

void BookMindMapListLogic::close()
{
    if (m_closed) return;
    // Set before the rest, because coroutines still running look at this flag when they resume and
    // then leave the list and selection alone.
    m_closed = true;
    m_dataChanges.cancel();
    m_syncChanges.cancel();
    onChanged = nullptr;
    onReveal = nullptr;
}

void BookMindMapListLogic::setParams(const QString &bookId, bool reversed)
{
    // The old book's rows and summaries go at once and the loading state shows. A load still
    // running for the old book is dropped, since the new load raises the generation.
    if (bookId != m_bookId) {
        m_bookId = bookId;
        m_reversed = reversed;
        m_summaryCache.clear();
        m_items.clear();
        m_loading = true;
        m_loadFailed = false;
        changed();
        core::spawnDetached(load(), QStringLiteral("BookMindMapListLogic.book"));
        return;
    }
    // A change of order needs no read: m_items keeps the stored order and displayItems() reverses
    // a copy.
    if (reversed == m_reversed) return;
    m_reversed = reversed;
    changed();
    // Comes after changed(), so the view already holds the rows in their new order when it looks
    // up the position.
    if (onReveal && selectedId) {
        if (const auto selected = selectedId(); selected && !selected->isEmpty()) onReveal(*selected);
    }
}

QList<BookMindMapEntity> BookMindMapListLogic::displayItems() const
{
    QList<BookMindMapEntity> out = m_items;
    if (m_reversed) std::reverse(out.begin(), out.end());
    return out;
}

MindMapListSummary BookMindMapListLogic::summaryFor(const BookMindMapEntity &row)
{
    const auto cached = m_summaryCache.constFind(row.id);
    // The document is compared as well as the time, so a row whose text changed under an equal
    // timestamp is parsed again.
    if (cached != m_summaryCache.constEnd() && cached->updatedAt == row.updatedAt
        && cached->documentJson == row.documentJson)
        return cached->summary;
    const MindMapListSummary summary = MindMapListSummary::parse(row.documentJson);
    m_summaryCache.insert(row.id, {row.updatedAt, row.documentJson, summary});
    return summary;
}

QString BookMindMapListLogic::timeText(qint64 updatedAt)
{
    return updatedAt < 1 ? QStringLiteral("时间未知") : TimeUtil::dateTimeStr(updatedAt);
}

QString BookMindMapListLogic::summaryText(const BookMindMapEntity &row)
{
    const MindMapListSummary summary = summaryFor(row);
    // No node count means the document could not be summarised. The text then gives only the
    // warning and the time, without the unsynced mark.
    if (!summary.nodeCount) return QStringLiteral("数据异常 · ") + timeText(row.updatedAt);
    QString text = QString::number(*summary.nodeCount) + QStringLiteral(" 个节点 · ") + timeText(row.updatedAt);
    if (row.dirty == 1) text += QStringLiteral(" · 尚未同步");
    return text;
}

void BookMindMapListLogic::changed()
{
    if (onChanged && !m_closed) onChanged();
}

void BookMindMapListLogic::showToast(const QString &message)
{
    if (toast) toast(message);
    else core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("BookMindMapListLogic.toast"));
}

void BookMindMapListLogic::retry()
{
    // load() itself does not set this, so reloads caused by events leave the shown list in place
    // and only a retry or a new book brings the loading state back.
    m_loading = true;
    m_loadFailed = false;
    changed();
    core::spawnDetached(load(), QStringLiteral("BookMindMapListLogic.retry"));
}

QCoro::Task<> BookMindMapListLogic::load()
{
    return runLoad(shared_from_this());
}

QCoro::Task<> BookMindMapListLogic::runLoad(std::shared_ptr<BookMindMapListLogic> self)
{
    // The newest load wins. If load 4 is still reading when load 5 starts, the result of 4 is
    // dropped whichever finishes first.
    const qint64 generation = ++self->m_loadGeneration;
    QList<BookMindMapEntity> rows;
    try {
        QCoro::Task<QList<BookMindMapEntity>> reading =
            TBBookMindMap(WriterSession::capture()).findMindMapList(self->m_bookId, false, std::nullopt, false);
        rows = co_await std::move(reading);
    } catch (...) {
        // An outdated failure must not end the loading state that belongs to a newer load.
        if (self->m_closed || generation != self->m_loadGeneration) co_return;
        // A list already shown stays as it was; an empty one offers a retry.
        self->m_loading = false;
        self->m_loadFailed = self->m_items.isEmpty();
        self->changed();
        co_return;
    }
    if (self->m_closed || generation != self->m_loadGeneration) co_return;
    // Summaries of rows that have left the list are dropped, so the cache does not outgrow the
    // loaded rows.
    QSet<QString> ids;
    for (const BookMindMapEntity &row : rows) ids.insert(row.id);
    for (auto it = self->m_summaryCache.begin(); it != self->m_summaryCache.end();) {
        if (ids.contains(it.key())) ++it;
        else it = self->m_summaryCache.erase(it);
    }
    self->m_items = std::move(rows);
    self->m_loading = false;
    self->m_loadFailed = false;
    self->changed();

    // Runs after changed(), so the view knows the new rows before the selection moves. A selected
    // id that is not among them gives way to the first row as displayed: for A, B, C that is A, or
    // C when reversed. An empty list passes none, which clears the selection.
    const std::optional<QString> selected = self->selectedId ? self->selectedId() : std::nullopt;
    if (!selected || !ids.contains(*selected)) {
        std::optional<QString> first;
        if (!self->m_items.isEmpty())
            first = self->m_reversed ? self->m_items.constLast().id : self->m_items.constFirst().id;
        // Cancels a click still waiting for its flush, which would otherwise replace this
        // selection later.
        ++self->m_selectionGeneration;
        self->m_pendingRevealId = first;
        if (self->select) self->select(first);
    }
    // The id waits here until a load contains it, since selectCreated() can set it before the new
    // row has been read. It is cleared before the call, so one request scrolls once.
    if (self->m_pendingRevealId && ids.contains(*self->m_pendingRevealId)) {
        const QString id = *std::exchange(self->m_pendingRevealId, std::nullopt);
        if (self->onReveal) self->onReveal(id);
    }
}

QCoro::Task<> BookMindMapListLogic::runFlush()
{
    if (flush) return flush();
    return PendingSaveUtil::flushAll();
}

QCoro::Task<> BookMindMapListLogic::selectByClick(QString mindMapId)
{
    return runSelect(shared_from_this(), std::move(mindMapId));
}

QCoro::Task<> BookMindMapListLogic::runSelect(std::shared_ptr<BookMindMapListLogic> self, QString mindMapId)
{
    if (self->selectedId && self->selectedId() == mindMapId) co_return;
    // The last click wins. If B and then C are clicked during one flush, both resume afterwards,
    // but B finds a newer generation and returns, so only C is selected.
    const qint64 generation = ++self->m_selectionGeneration;
    std::shared_ptr<MindMapPendingFlush> flush = self->m_pendingFlush;
    if (!flush) {
        // The first click starts the flush; later ones only wait for it.
        flush = std::make_shared<MindMapPendingFlush>();
        // Stored before the first await, so clicks arriving during the flush find it.
        self->m_pendingFlush = flush;
        try {
            QCoro::Task<> flushing = self->runFlush();
            co_await std::move(flushing);
            flush->done.complete();
        } catch (...) {
            // The error is kept rather than thrown here, so the starting click and the waiting
            // ones take the same path below.
            flush->done.fail(std::current_exception());
        }
    }
    bool failed = false;
    try {
        co_await flush->done;
    } catch (...) {
        failed = true;
    }
    // Several clicks resume from one flush, and a newer flush may have been stored by then, so
    // only the matching one is cleared.
    if (self->m_pendingFlush == flush) self->m_pendingFlush.reset();
    if (self->m_closed || generation != self->m_selectionGeneration) co_return;
    // The selection stays where it was, and only the latest click reports the failure.
    if (failed) {
        self->showToast(QStringLiteral("切换脑图失败，请稍后重试"));
        co_return;
    }
    if (self->select) self->select(mindMapId);
    self->changed();
}

QCoro::Task<bool> BookMindMapListLogic::rename(QString mindMapId, QString oldTitle, QString newTitle)
{
    return runRename(shared_from_this(), std::move(mindMapId), std::move(oldTitle), std::move(newTitle));
}

QCoro::Task<bool> BookMindMapListLogic::runRename(std::shared_ptr<BookMindMapListLogic> self, QString id,
                                                  QString oldTitle, QString newTitle)
{
    const QString title = newTitle.trimmed();
    if (title.isEmpty() || title == oldTitle) co_return false;
    try {
        QCoro::Task<qint64> updating = TBBookMindMap(WriterSession::capture()).updateMindMapTitle(id, title);
        co_await std::move(updating);
    } catch (...) {
        self->showToast(QStringLiteral("重命名失败，请稍后重试"));
        co_return false;
    }
    eventBus.fire(MindMapDataChangedEvent(self->m_bookId));
    co_return true;
}

QCoro::Task<bool> BookMindMapListLogic::duplicate(QString mindMapId)
{
    return runDuplicate(shared_from_this(), std::move(mindMapId));
}

QCoro::Task<bool> BookMindMapListLogic::runDuplicate(std::shared_ptr<BookMindMapListLogic> self, QString id)
{
    // A second request during a running copy ends quietly, without a message.
    if (self->m_duplicating) co_return false;
    self->m_duplicating = true;
    HUDLoadingController loading = HUDUtil::showDelayedLoading(QStringLiteral("正在创建副本"));
    bool ok = false;
    try {
        // Edits still held by editors are written first, so the row read below contains them.
        QCoro::Task<> flushing = self->runFlush();
        co_await std::move(flushing);
        const TBBookMindMap table(WriterSession::capture());
        QCoro::Task<std::optional<BookMindMapEntity>> reading = table.findMindMap(id);
        const std::optional<BookMindMapEntity> source = co_await std::move(reading);
        // A row that is missing, in the trash or expunged leaves ok false and ends in the failure
        // message.
        if (source && source->deletedAt == 0 && source->expunged == 0) {
            QString title = source->title + QStringLiteral(" 副本");
            // If the suffix would exceed the limit, the copy takes the source's title unchanged
            // instead of a cut one.
            if (BusinessText::length(title) > kMaxTitleLength) title = source->title;
            BookMindMapEntity copy;
            copy.id = IDUtil::getId();
            copy.bookId = source->bookId;
            copy.title = title;
            copy.documentJson = source->documentJson;
            QCoro::Task<qint64> sorting = table.nextSort(source->bookId);
            copy.sort = co_await std::move(sorting);
            QCoro::Task<qint64> inserting = table.createMindMap(copy);
            co_await std::move(inserting);
            // Selected before the event fires, so the load it starts finds the new id selected and
            // reveals it. After a close the row is still stored and announced.
            if (!self->m_closed) self->selectCreated(copy.id);
            eventBus.fire(MindMapDataChangedEvent(self->m_bookId));
            ok = true;
        }
    } catch (...) {
        ok = false;
    }
    // Reached after success and failure alike, so neither the loading display nor the duplicating
    // flag can stay on.
    loading.dismiss();
    self->m_duplicating = false;
    if (!ok) self->showToast(QStringLiteral("创建副本失败，请稍后重试"));
    co_return ok;
}

QCoro::Task<> BookMindMapListLogic::create(MindMapCreateSelection selection)
{
    return runCreate(shared_from_this(), std::move(selection));
}

QCoro::Task<> BookMindMapListLogic::runCreate(std::shared_ptr<BookMindMapListLogic> self,
                                              MindMapCreateSelection selection)
{
    // Nothing is caught in this function: a failure travels to the caller, which is how the create
    // dialog learns to stay open.
    QCoro::Task<> flushing = self->runFlush();
    co_await std::move(flushing);
    BookMindMapEntity row;
    row.id = IDUtil::getId();
    row.bookId = self->m_bookId;
    row.title = selection.title;
    row.documentJson =
        MindMapPresets::createDocument(selection.layout, selection.style, selection.templateId, selection.title);
    const TBBookMindMap table(WriterSession::capture());
    QCoro::Task<qint64> sorting = table.nextSort(row.bookId);
    row.sort = co_await std::move(sorting);
    QCoro::Task<qint64> inserting = table.createMindMap(row);
    co_await std::move(inserting);
    if (!self->m_closed) self->selectCreated(row.id);
    // Names the book the row was stored under, because setParams() may have changed m_bookId
    // during the awaits.
    eventBus.fire(MindMapDataChangedEvent(row.bookId));
}

void BookMindMapListLogic::selectCreated(const QString &mindMapId)
{
    // Outdates clicks still waiting for a flush, so none of them takes the selection away from the
    // new map.
    ++m_selectionGeneration;
    m_pendingRevealId = mindMapId;
    if (select) select(mindMapId);
}

QCoro::Task<bool> BookMindMapListLogic::moveToTrash(QString mindMapId)
{
    return runDelete(shared_from_this(), std::move(mindMapId));
}

QCoro::Task<bool> BookMindMapListLogic::runDelete(std::shared_ptr<BookMindMapListLogic> self, QString id)
{
    try {
        QCoro::Task<> flushing = self->runFlush();
        co_await std::move(flushing);
        QCoro::Task<qint64> deleting = TBBookMindMap(WriterSession::capture()).softDeleteMindMap(id);
        co_await std::move(deleting);
    } catch (...) {
        self->showToast(QStringLiteral("删除失败，请稍后重试"));
        co_return false;
    }
    // If the deleted map was selected, the reload finds its id missing and selects the first
    // displayed row.
    eventBus.fire(MindMapDataChangedEvent(self->m_bookId));
    co_return true;
}
