/*
 * Keeps a book's phrases as keyed rows and writes changes back as a whole list. Adding, editing
 * and deleting follow one path: take the queue, let catchUp() compare the rows with the store,
 * build a candidate list, and let save() write it and read it back. Dragging differs: reorder()
 * moves rows in memory at once, and reorderDone() checks and stores the final order. The queue
 * must be held from the read to the write, otherwise another writer's phrase could be lost between
 * them. Closing drops changes that have not yet got past their check.
 */
#include "pages/book/quick_input/book_quick_input_logic.h"

#include "core/async.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_identity_repair_result.h"
#include "data/sync/sync_util.h"
#include "utils/business_text.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

#include <algorithm>

namespace {

// Runs detached, so an operation holding the queue does not keep it while the toast is on screen.
void quickInputToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("BookQuickInputLogic.toast"));
}

// Asked again before an operation reads or writes, because a book's id can be replaced while the
// dialog is open.
QString resolvedBookId(const QString &id)
{
    return SyncUtil::instance().resolveIdentity(QStringLiteral("book"), id);
}

// The session is captured inside each call and not when the store is built, so a long-open dialog
// reads and writes through the session current at that moment.
BookQuickInputLogic::Store bookTableStore()
{
    return {.read = [](QString bookId) { return TBBook(WriterSession::capture()).findBookQuickInputList(std::move(bookId)); },
            .write = [](QString bookId, QStringList phrases) {
                return TBBook(WriterSession::capture()).updateBookQuickInputList(std::move(bookId), std::move(phrases));
            }};
}

} // namespace

// A given store is used only when both its functions are set; one with a single function is
// replaced as a whole, so reads and writes cannot go to different places.
BookQuickInputLogic::BookQuickInputLogic(QString bookId, std::function<void()> onSaved,
                                         std::shared_ptr<core::AsyncMutex> queue, Store store)
    : m_bookId(resolvedBookId(bookId)), m_onSaved(std::move(onSaved)),
      m_queue(queue ? std::move(queue) : sharedQueue()),
      m_store(store.read && store.write ? std::move(store) : bookTableStore())
{
}

BookQuickInputLogic::~BookQuickInputLogic() = default;

const std::shared_ptr<core::AsyncMutex> &BookQuickInputLogic::sharedQueue()
{
    // A function-local static is created once, on first use, so callers without a queue of their
    // own wait for one another.
    static const std::shared_ptr<core::AsyncMutex> queue = std::make_shared<core::AsyncMutex>();
    return queue;
}

void BookQuickInputLogic::listenForIdentityRepairs(QObject *owner)
{
    // Needs an object already owned by a shared_ptr, so this cannot be called from the
    // constructor. The listener holds a weak pointer and does not prolong the logic's life.
    std::weak_ptr<BookQuickInputLogic> weak = shared_from_this();
    SyncUtil::instance().registerIdentityRepairListener(owner, [weak](const SyncIdentityRepairResult &result) {
        auto self = weak.lock();
        if (!self) return;
        // Maps old ids to new ones; an id that is not in the map is kept.
        const auto books = result.bookReplacements();
        if (books.contains(self->m_bookId)) self->m_bookId = books.value(self->m_bookId);
    });
}

QStringList BookQuickInputLogic::texts() const
{
    QStringList out;
    out.reserve(m_rows.size());
    for (const QuickInput &row : m_rows) out.append(row.text);
    return out;
}

// Answers -1 for a key that is gone, which the callers treat as nothing to do.
int BookQuickInputLogic::indexOf(qint64 key) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key) return i;
    return -1;
}

void BookQuickInputLogic::rowsChanged()
{
    // After close() the rows may still change, but nobody is told.
    if (m_onRowsChanged && !m_closed) m_onRowsChanged();
}

void BookQuickInputLogic::setRows(const QStringList &texts)
{
    // Rows whose text is unchanged at the same place keep their keys (a redraw after a
    // save does not disturb a row under the pointer).
    QList<QuickInput> rows;
    rows.reserve(texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        // Compared by position: with A, B, C under keys 1, 2, 3, setting A, C keeps key 1 for A
        // but gives C the new key 4, since B stood at its place. A key held across such a change
        // may therefore match no row.
        if (i < m_rows.size() && m_rows[i].text == texts[i]) rows.append(m_rows[i]);
        else rows.append({m_nextKey++, texts[i]});
    }
    m_rows = rows;
    rowsChanged();
}

QCoro::Task<> BookQuickInputLogic::load()
{
    // Owns the logic across the suspensions below; the dialog may be gone before the queue or the
    // store answers.
    auto self = shared_from_this();
    auto lock = co_await m_queue->lock();
    m_bookId = resolvedBookId(m_bookId);
    QCoro::Task<QStringList> reading = m_store.read(m_bookId);
    const QStringList stored = co_await std::move(reading);
    self->setRows(stored);
}

// Checks the joined text as it would be stored, separators included: three phrases of 20
// characters are checked as 62. The present list goes along for comparison.
std::optional<QString> BookQuickInputLogic::refusal(const QStringList &candidate) const
{
    return BusinessText::validateStorage(candidate.join(QLatin1Char(';')), QStringLiteral("快捷输入"),
                                         QString::fromLatin1(kStorageKey), texts().join(QLatin1Char(';')));
}

QCoro::Task<bool> BookQuickInputLogic::catchUp()
{
    // Inside the queue: what is stored may have grown by the bar's add since the rows
    // were read. Phrases appended there join the rows; any other difference (a sync)
    // reloads the rows and the change is not made on a list the author did not see.
    auto self = shared_from_this();
    m_bookId = resolvedBookId(m_bookId);
    QCoro::Task<QStringList> reading = m_store.read(m_bookId);
    const QStringList stored = co_await std::move(reading);
    const QStringList shown = self->texts();
    if (stored == shown) co_return true;
    // With A, B shown, a stored A, B, C passes and C joins the rows. A stored A or B, A fails:
    // mid() gives at most what is there, so a shorter list never equals the shown one.
    if (stored.mid(0, shown.size()) == shown) {
        self->setRows(stored);
        co_return true;
    }
    self->setRows(stored);
    co_return false;
}

QCoro::Task<> BookQuickInputLogic::save(QStringList candidate)
{
    // Called inside the queue.
    auto self = shared_from_this();
    m_bookId = resolvedBookId(m_bookId);
    // The write and the read after it use this copy, even if a repair replaces m_bookId in
    // between.
    const QString bookId = m_bookId;
    qint64 changedRows = 0;
    try {
        QCoro::Task<qint64> writing = m_store.write(bookId, candidate);
        changedRows = co_await std::move(writing);
    } catch (...) {
        LogUtil::e(QStringLiteral("快捷输入保存失败：") + core::describeException(std::current_exception()), QString(), false);
        // An exception takes the same way out as a write that changed nothing.
        changedRows = 0;
    }
    if (changedRows <= 0) {
        // Nothing was stored: the rows show what still is.
        quickInputToast(QString::fromUtf8(kSaveFailedText));
        co_return;
    }
    self->setRows(candidate);
    // Called before the list is read back, so a failing read cannot suppress it. The queue is
    // still held here: work that onSaved starts on the same queue runs after this save.
    if (self->m_onSaved) self->m_onSaved();
    QCoro::Task<QStringList> reading = self->m_store.read(bookId);
    const QStringList stored = co_await std::move(reading);
    self->setRows(stored);
}

QCoro::Task<> BookQuickInputLogic::addText(QString text)
{
    auto self = shared_from_this();
    // Trimming is just for the blank test; a phrase is stored with its outer spaces.
    if (text.trimmed().isEmpty()) co_return;
    if (text.contains(QLatin1Char(';'))) {
        quickInputToast(QStringLiteral("快捷输入不能包含“;”"));
        co_return;
    }
    auto lock = co_await m_queue->lock();
    QCoro::Task<bool> catching = catchUp();
    // Closing is tested after the waits, so an addition still queued when the dialog closes is not
    // written.
    if (!co_await std::move(catching) || self->m_closed) co_return;
    // Read after catchUp(), so a phrase it has just taken over is part of the list.
    const QStringList candidate = self->texts() << text;
    if (auto message = self->refusal(candidate)) {
        quickInputToast(*message);
        co_return;
    }
    QCoro::Task<> saving = self->save(candidate);
    co_await std::move(saving);
}

// Does not test for blank text; the edit dialog is set to refuse it.
QCoro::Task<> BookQuickInputLogic::modifyText(qint64 key, QString text)
{
    auto self = shared_from_this();
    if (text.contains(QLatin1Char(';'))) {
        quickInputToast(QStringLiteral("快捷输入不能包含“;”"));
        co_return;
    }
    auto lock = co_await m_queue->lock();
    QCoro::Task<bool> catching = catchUp();
    if (!co_await std::move(catching) || self->m_closed) co_return;
    // Looked up after catchUp(), which may have reloaded the rows; an index taken earlier could
    // point at another phrase.
    const int index = self->indexOf(key);
    if (index < 0) co_return;
    QStringList candidate = self->texts();
    candidate[index] = text;
    if (auto message = self->refusal(candidate)) {
        quickInputToast(*message);
        co_return;
    }
    QCoro::Task<> saving = self->save(candidate);
    co_await std::move(saving);
}

QCoro::Task<> BookQuickInputLogic::deleteText(qint64 key)
{
    auto self = shared_from_this();
    auto lock = co_await m_queue->lock();
    QCoro::Task<bool> catching = catchUp();
    if (!co_await std::move(catching) || self->m_closed) co_return;
    const int index = self->indexOf(key);
    if (index < 0) co_return;
    QStringList candidate = self->texts();
    // Removed by index and not by text, so of two equal phrases the chosen one goes.
    candidate.removeAt(index);
    QCoro::Task<> saving = self->save(candidate);
    co_await std::move(saving);
}

// Works on the rows alone, outside the queue, so it can follow each pointer move; nothing is
// stored until reorderDone(). Dragging A over C in A, B, C gives B, C, A; dragging C over A gives
// C, A, B.
bool BookQuickInputLogic::reorder(qint64 draggedKey, qint64 overKey)
{
    const int from = indexOf(draggedKey);
    const int over = indexOf(overKey);
    if (from < 0 || over < 0 || from == over) return false;
    const QuickInput moving = m_rows.takeAt(from);
    // A row dragged down lands right after the other (which moved up one place), a row
    // dragged up right before it: both at the other's former index.
    m_rows.insert(over, moving);
    rowsChanged();
    return true;
}

QCoro::Task<> BookQuickInputLogic::reorderDone()
{
    auto self = shared_from_this();
    // Taken before waiting: an operation ahead in the queue may reload the rows, and the order the
    // user dropped would be lost.
    const QStringList order = texts();
    auto lock = co_await m_queue->lock();
    if (self->m_closed) co_return;
    QCoro::Task<QStringList> reading = m_store.read(resolvedBookId(m_bookId));
    const QStringList stored = co_await std::move(reading);
    // The bar's phrases added during the drag stay at the end.
    QStringList candidate = order;
    // Sorted copies tell whether both lists hold the same phrases, duplicates counted. Order B, A
    // against stored A, B, C compares A, B with A, B, and the candidate becomes B, A, C. Against
    // stored A, C they differ, so the drag is given up and the stored rows return.
    QStringList sortedStored = stored.mid(0, order.size());
    QStringList sortedOrder = order;
    std::sort(sortedStored.begin(), sortedStored.end());
    std::sort(sortedOrder.begin(), sortedOrder.end());
    if (sortedStored != sortedOrder) {
        self->setRows(stored);
        co_return;
    }
    candidate += stored.mid(order.size());
    // A row dropped back where it started causes no write and no onSaved.
    if (candidate == stored) co_return;
    QCoro::Task<> saving = self->save(candidate);
    co_await std::move(saving);
}
