/*
 * Rearranges an in-memory copy of the book while a row is dragged and stores the resulting order
 * afterwards. A load fills the top-level items and gives the records keys; onReorder looks both
 * keys up, moves the record and marks the cached rows stale. onReorderDone starts the write loop,
 * which numbers the items as they stand and runs one transaction per pass. m_writing and
 * m_passWaiting keep it to one loop at a time, and a failed pass goes back through the load.
 */
#include "pages/book/catalogue/sort/book_menu_sort_logic.h"

#include "data/local/writer_session.h"
#include "data/sync/sync_identity_repair_result.h"
#include "pages/book/catalogue/sort/book_menu_sort_writer.h"

namespace {

VolumeEntityPtr bookMenuSortVolumeOf(const BookCatalogueItem &item)
{
    const VolumeEntityPtr *volume = std::get_if<VolumeEntityPtr>(&item);
    return volume ? *volume : nullptr;
}

ChapterEntityPtr bookMenuSortChapterOf(const BookCatalogueItem &item)
{
    const ChapterEntityPtr *chapter = std::get_if<ChapterEntityPtr>(&item);
    return chapter ? *chapter : nullptr;
}

} // namespace

BookMenuSortLogic::BookMenuSortLogic(Kind kind, QString bookId, std::shared_ptr<BookMenuEditor> editor,
                                     std::function<void()> onExit)
    : BookMenuPageLogic(std::move(bookId), std::move(editor), std::move(onExit)), m_kind(kind)
{
}

void BookMenuSortLogic::onOpen()
{
    listenForIdentityRepairs();
    core::spawnDetached(load(), QStringLiteral("BookMenuSortLogic.load"));
}

// ---- the copy of the book ------------------------------------------------------------------

QCoro::Task<> BookMenuSortLogic::load()
{
    return runLoad(selfAs<BookMenuSortLogic>());
}

// The coroutine is static and holds a shared pointer to the controller, so the object outlives the
// awaits even if the page lets go of it.
QCoro::Task<> BookMenuSortLogic::runLoad(std::shared_ptr<BookMenuSortLogic> self)
{
    QCoro::Task<std::optional<std::optional<BookEntity>>> reading = readForLoad(self);
    std::optional<std::optional<BookEntity>> read = co_await std::move(reading);
    // The outer optional says whether there is a result to apply at all; the inner one is empty
    // when there is no book, which then clears the page.
    if (!read) co_return;
    std::optional<BookEntity> book = std::move(*read);
    // Has to run before m_book is replaced, as the expanded flags come from the old copy.
    if (self->m_kind == Kind::chapters && self->m_book && book) keepExpandedFlags(*self->m_book, *book);
    self->m_book = std::move(book);
    self->rebuildItems();
    self->assignKeys();
    self->changed();
}

void BookMenuSortLogic::rebuildItems()
{
    m_items.clear();
    if (!m_book) return;
    if (m_kind == Kind::chapters) {
        m_items = m_book->itemList();
        return;
    }
    m_items.reserve(m_book->outlineList.size());
    for (const ChapterEntityPtr &outline : m_book->outlineList) m_items.append(outline);
}

void BookMenuSortLogic::assignKeys()
{
    m_byKey.clear();
    auto give = [this](auto &record, const BookCatalogueItem &item) {
        // The counter is not reset between loads, so a number is never handed out twice; it starts
        // at 1, which leaves 0 for a row whose record has no key.
        record->key = ++m_nextKey;
        m_byKey.insert(*record->key, item);
    };
    for (const BookCatalogueItem &item : std::as_const(m_items)) {
        if (VolumeEntityPtr volume = bookMenuSortVolumeOf(item)) {
            give(volume, item);
            // Chapters of collapsed volumes get keys too, so expanding a volume needs no new ones.
            for (const ChapterEntityPtr &chapter : volume->chapterList) give(chapter, BookCatalogueItem(chapter));
        } else if (ChapterEntityPtr chapter = bookMenuSortChapterOf(item)) {
            give(chapter, item);
        }
    }
}

void BookMenuSortLogic::changed()
{
    m_rowsStale = true;
    update();
}

const QList<BookMenuSortLogic::Row> &BookMenuSortLogic::rows() const
{
    // Callers get a reference to the cache, whose contents change on the first call after
    // changed(): an expanded volume of three chapters followed by two loose ones gives 6 rows, and
    // 3 once collapsed.
    if (!m_rowsStale) return m_rows;
    m_rowsStale = false;
    m_rows.clear();
    auto chapterRow = [](const ChapterEntityPtr &chapter) {
        return Row{.volume = nullptr,
                   .chapter = chapter,
                   .key = chapter->key.value_or(0),
                   .inVolume = !chapter->volumeId.isEmpty(),
                   .draggable = true};
    };
    for (const BookCatalogueItem &item : m_items) {
        if (VolumeEntityPtr volume = bookMenuSortVolumeOf(item)) {
            m_rows.append(Row{.volume = volume,
                              .chapter = nullptr,
                              .key = volume->key.value_or(0),
                              .inVolume = false,
                              .draggable = !volume->isExpanded});
            if (volume->isExpanded)
                for (const ChapterEntityPtr &chapter : volume->chapterList) m_rows.append(chapterRow(chapter));
        } else if (ChapterEntityPtr chapter = bookMenuSortChapterOf(item)) {
            m_rows.append(chapterRow(chapter));
        }
    }
    return m_rows;
}

void BookMenuSortLogic::switchVolumeExpandStatus(quint64 volumeKey)
{
    if (isClosed()) return;
    const VolumeEntityPtr volume = bookMenuSortVolumeOf(m_byKey.value(volumeKey));
    if (!volume) return;
    volume->isExpanded = !volume->isExpanded;
    changed();
}

void BookMenuSortLogic::onIdentityRepair(const SyncIdentityRepairResult &result)
{
    if (!m_book) return;
    // Every record the page holds, wherever the drags put it.
    replaceBookIdentities(*m_book, result);
    for (const BookCatalogueItem &item : std::as_const(m_byKey)) {
        if (VolumeEntityPtr volume = bookMenuSortVolumeOf(item)) replaceVolumeIdentities(*volume, result);
        else if (ChapterEntityPtr chapter = bookMenuSortChapterOf(item)) replaceChapterIdentities(*chapter, result);
    }
    m_rowsStale = true;
}

// ---- moving in the copy --------------------------------------------------------------------

qsizetype BookMenuSortLogic::indexOfItem(const BookCatalogueItem &item) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i] == item) return i;
    return -1;
}

// With an owner the index counts in its chapterList, without one in m_items. The chapter must not
// be null: a volume item yields null from bookMenuSortChapterOf and would count as a match.
BookMenuSortLogic::Found BookMenuSortLogic::findChapter(const ChapterEntityPtr &chapter) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (bookMenuSortChapterOf(m_items[i]) == chapter) return Found{nullptr, i};
        if (VolumeEntityPtr volume = bookMenuSortVolumeOf(m_items[i])) {
            const qsizetype at = volume->chapterList.indexOf(chapter);
            if (at >= 0) return Found{volume, at};
        }
    }
    return Found{};
}

bool BookMenuSortLogic::onReorder(quint64 dragged, quint64 target)
{
    if (isClosed() || !m_book || dragged == target) return false;
    const auto draggedIt = m_byKey.constFind(dragged);
    const auto targetIt = m_byKey.constFind(target);
    if (draggedIt == m_byKey.cend() || targetIt == m_byKey.cend()) return false;
    const BookCatalogueItem &d = draggedIt.value();
    const BookCatalogueItem &t = targetIt.value();
    bool moved = false;
    if (m_kind == Kind::outlines) {
        const ChapterEntityPtr a = bookMenuSortChapterOf(d), b = bookMenuSortChapterOf(t);
        moved = a && b && reorderOutlines(a, b);
    } else if (const VolumeEntityPtr volume = bookMenuSortVolumeOf(d)) {
        // A collapsed volume trades places with another collapsed volume only.
        const VolumeEntityPtr other = bookMenuSortVolumeOf(t);
        if (other && !volume->isExpanded && !other->isExpanded) {
            const qsizetype from = indexOfItem(d), to = indexOfItem(t);
            if (from >= 0 && to >= 0) {
                m_items.move(from, to);
                moved = true;
            }
        }
    } else if (const ChapterEntityPtr chapter = bookMenuSortChapterOf(d)) {
        if (const ChapterEntityPtr onto = bookMenuSortChapterOf(t)) {
            moved = reorderChapters(chapter, onto);
        } else if (const VolumeEntityPtr volume = bookMenuSortVolumeOf(t); volume && volume->chapterList.isEmpty()) {
            // An empty volume takes the chapter and opens to show it.
            const Found from = findChapter(chapter);
            // The chapter cannot come from this same volume, which is empty, so the removal and
            // the append touch different lists.
            if (from.index >= 0) {
                if (from.owner) from.owner->chapterList.removeAt(from.index);
                else m_items.removeAt(from.index);
                chapter->volumeId = volume->id.value();
                volume->chapterList.append(chapter);
                volume->isExpanded = true;
                moved = true;
            }
        }
    }
    if (moved) changed();
    return moved;
}

bool BookMenuSortLogic::reorderOutlines(const ChapterEntityPtr &dragged, const ChapterEntityPtr &target)
{
    const qsizetype from = indexOfItem(dragged), to = indexOfItem(target);
    if (from < 0 || to < 0) return false;
    // Removed and put where the target was: after it from above, before it from below.
    m_items.move(from, to);
    return true;
}

bool BookMenuSortLogic::reorderChapters(const ChapterEntityPtr &dragged, const ChapterEntityPtr &target)
{
    const Found d = findChapter(dragged);
    const Found t = findChapter(target);
    if (d.index < 0 || t.index < 0) return false;
    if (!d.owner && !t.owner) {
        // move() takes the item out and puts it at the target's old index: with A B C, dragging A
        // onto C gives B C A, and dragging C onto A gives C A B.
        m_items.move(d.index, t.index);
        return true;
    }
    if (!d.owner) {
        // Into the target's volume, beside the target.
        const qsizetype volumeIndex = indexOfItem(t.owner);
        m_items.removeAt(d.index);
        dragged->volumeId = t.owner->id.value();
        // Both compared indexes date from before the removal. A chapter from above the volume
        // lands after the target, one from below lands before it: dragged from 0, with the volume
        // at 1 and the target first in it, the chapter goes in at 1.
        t.owner->chapterList.insert(d.index < volumeIndex ? t.index + 1 : t.index, dragged);
        return true;
    }
    if (!t.owner) {
        // Out of every volume, beside the target.
        const qsizetype volumeIndex = indexOfItem(d.owner);
        d.owner->chapterList.removeAt(d.index);
        dragged->volumeId = QString();
        // Taking the chapter out of its volume does not shift m_items, so t.index still holds.
        // With the volume at 0 and the target at 1 the chapter goes in at 2, after it; with the
        // target at 0 and the volume at 1 it goes in at 0, before it.
        m_items.insert(volumeIndex < t.index ? t.index + 1 : t.index, dragged);
        return true;
    }
    if (d.owner == t.owner) {
        d.owner->chapterList.move(d.index, t.index);
        return true;
    }
    d.owner->chapterList.removeAt(d.index);
    dragged->volumeId = t.owner->id.value();
    // Between two volumes the chapter takes the target's place from either direction, and the
    // target moves down by one.
    t.owner->chapterList.insert(t.index, dragged);
    return true;
}

// ---- writing the order ---------------------------------------------------------------------

void BookMenuSortLogic::onReorderDone(quint64)
{
    if (isClosed() || !m_book) return;
    if (m_writing) {
        // However many drops arrive during a pass, they leave one flag and so one further pass,
        // which numbers the whole order.
        m_passWaiting = true;
        return;
    }
    m_writing = true;
    core::spawnDetached(runPasses(selfAs<BookMenuSortLogic>()), QStringLiteral("BookMenuSortLogic.write"));
}

QCoro::Task<> BookMenuSortLogic::whenWritten()
{
    if (!m_writing) co_return;
    // Waiters share one completer, created by the first; the local copy stays usable after the
    // write loop resets the member.
    if (!m_written) m_written.emplace();
    const core::Completer<void> written = *m_written;
    co_await written;
}

QCoro::Task<> BookMenuSortLogic::runPasses(std::shared_ptr<BookMenuSortLogic> self)
{
    do {
        // Cleared before the order is collected, so a drop during the awaits below sets it again
        // and the loop takes another turn.
        self->m_passWaiting = false;
        QList<BookMenuOrderRow> volumes;
        QList<BookMenuOrderRow> chapters;
        qint64 volumeSort = 0;
        qint64 looseSort = 0;
        // Volumes and loose chapters count separately: V1 holding a and b, then x, an empty V2 and
        // y give V1 1, V2 2, a 1, b 2, x 1 and y 2. Outlines take the loose branch and count from
        // 1 in list order.
        for (const BookCatalogueItem &item : std::as_const(self->m_items)) {
            if (const VolumeEntityPtr volume = bookMenuSortVolumeOf(item)) {
                const QString volumeId = resolveIdentity(QStringLiteral("volume"), volume->id.value());
                volumes.append(BookMenuOrderRow{volumeId, QString(), ++volumeSort});
                qint64 sort = 0;
                for (const ChapterEntityPtr &chapter : volume->chapterList)
                    chapters.append(
                        BookMenuOrderRow{resolveIdentity(QStringLiteral("chapter"), chapter->id.value()), volumeId, ++sort});
            } else if (const ChapterEntityPtr chapter = bookMenuSortChapterOf(item)) {
                chapters.append(
                    BookMenuOrderRow{resolveIdentity(QStringLiteral("chapter"), chapter->id.value()), QString(), ++looseSort});
            }
        }
        const QString bookId = self->refreshBookId();
        const WriterSession session = WriterSession::capture();
        // Captures copies, so a drag during the write cannot change the rows being stored. A
        // coroutine lambda reads its captures from the closure, so body, a named local, has to
        // last through the await.
        auto body = [bookId, volumes, chapters](WriterTransaction txn) -> QCoro::Task<void> {
            QCoro::Task<qint64> writing = BookMenuOrderWriter(txn).writeOrder(bookId, volumes, chapters);
            co_await std::move(writing);
        };
        QCoro::Task<bool> running = TBBase::runTransaction(body, {.session = session});
        const bool written = co_await std::move(running);
        // Leaves the loop instead of returning, so the flags are still cleared and waiters
        // completed below.
        if (self->isClosed() || !session.isCurrent()) break;
        if (!written) {
            // What is on screen is not what is stored: show the stored order again.
            toast(QString::fromUtf8(kOrderFailed), QStringLiteral("BookMenuSortLogic.write"));
            // A drop made during the failed pass belongs to the arrangement about to be replaced;
            // one made during the reload sets the flag again and gets its pass.
            self->m_passWaiting = false;
            QCoro::Task<> reload = self->load();
            co_await std::move(reload);
        }
    } while (self->m_passWaiting && !self->isClosed());
    self->m_writing = false;
    self->m_passWaiting = false;
    if (self->m_written) {
        core::Completer<void> written = *self->m_written;
        // The member is emptied before complete(), so code resumed by it finds no pass running and
        // can start a new one or wait again.
        self->m_written.reset();
        written.complete();
    }
}
