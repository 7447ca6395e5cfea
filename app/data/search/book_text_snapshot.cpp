#include "data/search/book_text_snapshot.h"

#include "core/sqlite/sql_value.h"
#include "core/sqlite/sqlite_connection.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/tb_base.h"
#include "entity/book/book_entity.h"
#include "entity/book/volume_entity.h"
#include "utils/text_search.h"
#include "utils/text_snippet.h"

namespace {

constexpr int kBookTextReadSlice = 400;

} // namespace

void bookTextExcerpt(QStringView text, qsizetype start, qsizetype length, BookTextHit &hit)
{
    // The one excerpt rule of every search list (never cutting a surrogate pair), in
    // three parts so the panel can draw the hit apart.
    text_search::SnippetParts parts = text_search::snippetParts(text, start, length);
    hit.before = std::move(parts.before);
    hit.match = std::move(parts.match);
    hit.after = std::move(parts.after);
}

QList<BookTextHit> scanBookTexts(const QList<BookTextEntry> &entries, const QString &keyword)
{
    QList<BookTextHit> hits;
    if (keyword.isEmpty()) return hits;
    for (int i = 0; i < entries.size(); ++i) {
        const QString &text = entries[i].content;
        const qsizetype first = text_search::firstIndex(text, keyword);
        if (first < 0) continue;
        BookTextHit hit;
        hit.index = i;
        hit.firstMatch = first;
        hit.matchCount = text_search::count(QStringView(text).mid(first), keyword);
        bookTextExcerpt(text, first, keyword.size(), hit);
        hits.append(std::move(hit));
    }
    return hits;
}

namespace {

using BookTexts = QHash<QString, std::pair<qint64, QString>>;

// A chapter read again: its record (without the text), its text and its version.
struct BookTextFresh {
    ChapterEntityPtr chapter;
    QString content;
};

// What one look at the book brought back.
struct BookTextLook {
    bool live = false;
    bool sameShape = false;
    std::shared_ptr<const BookTextSnapshot::Shape> shape;
    QHash<QString, BookTextFresh> fresh; // the changed chapters, read in full
    QHash<QString, qint64> versions;     // every live chapter's updatedAt, when the shape changed
};

// Reads the record and text of each chapter of `ids`, in slices of bound ids.
void bookTextReadChapters(core::SqliteConnection &c, const QStringList &ids, QHash<QString, BookTextFresh> &out)
{
    const QString head = QStringLiteral("SELECT ") + ChapterRowReader::selectList(ChapterRowReader::Columns::withoutContent)
                         + QStringLiteral(", COALESCE(content, '') FROM book_chapter WHERE id IN (");
    const int contentColumn = ChapterRowReader::columnCount(ChapterRowReader::Columns::withoutContent);
    ChapterRowReader reader(ChapterRowReader::Columns::withoutContent);
    for (qsizetype from = 0; from < ids.size(); from += kBookTextReadSlice) {
        const QStringList slice = ids.mid(from, kBookTextReadSlice);
        QStringList marks;
        core::SqlArgs args;
        for (const QString &id : slice) {
            marks.append(QStringLiteral("?"));
            args.push_back(core::SqlValue(id));
        }
        c.forEachRow(head + marks.join(QLatin1Char(',')) + QLatin1Char(')'), args,
                     [&](const core::SqliteRowCursor &row) {
                         ChapterEntityPtr chapter = std::make_shared<ChapterEntity>(reader.read(row));
                         const QString id = chapter->id.value();
                         out.insert(id, {std::move(chapter), row.text(contentColumn)});
                     });
    }
}

// The look, on the database thread: is the book live, does it stand as `held` says,
// and which chapters' versions differ from `texts` (read in full at once while the
// shape held). The whole look is one step, so what it reads is one state of the book.
void bookTextLook(core::SqliteConnection &c, const QString &bookId, const std::shared_ptr<const BookTextSnapshot::Shape> &held,
                  const std::shared_ptr<const BookTexts> &texts, BookTextLook &look)
{
    bool live = false;
    c.forEachRow(QStringLiteral("SELECT 1 FROM book WHERE id=? AND deletedAt=0 AND expunged=0"), core::sqlArgs(bookId),
                 [&live](const core::SqliteRowCursor &) { live = true; });
    look.live = live;
    if (!live) return;
    auto shape = std::make_shared<BookTextSnapshot::Shape>();
    c.forEachRow(QStringLiteral("SELECT id, sort FROM book_volume WHERE bookId=? AND deletedAt=0 AND expunged=0 "
                                "ORDER BY rowid"),
                 core::sqlArgs(bookId), [&shape](const core::SqliteRowCursor &row) {
                     shape->volumes.append({row.text(0), QString(), row.integer(1), 0});
                 });
    QStringList changed;
    QHash<QString, qint64> versions;
    shape->chapters.reserve(held ? held->chapters.size() : 1024);
    c.forEachRow(BookTextSnapshot::chapterPlacesSql(), core::sqlArgs(bookId), [&](const core::SqliteRowCursor &row) {
        BookTextSnapshot::Place place{row.text(0), row.text(1), row.integer(2), row.integer(3)};
        const qint64 version = row.integer(4);
        const auto it = texts->constFind(place.id);
        if (it == texts->constEnd() || it->first != version) changed.append(place.id);
        versions.insert(place.id, version);
        shape->chapters.append(std::move(place));
    });
    look.sameShape = held && *held == *shape;
    look.shape = std::move(shape);
    if (look.sameShape) bookTextReadChapters(c, changed, look.fresh);
    else look.versions = std::move(versions);
}

// What a refresh hands its worker: the held lists, the texts read anew and, when the
// catalogue was read again, its chapters in catalogue order with every live version.
struct BookTextBuild {
    std::shared_ptr<const BookTexts> heldTexts;
    BookTextEntries heldEntries;
    QHash<QString, BookTextFresh> fresh;
    bool catalogue = false;
    QList<ChapterEntityPtr> ordered;
    QHash<QString, qint64> versions;
    int staleCount = 0;
    std::shared_ptr<BookTexts> texts;
    std::shared_ptr<QList<BookTextEntry>> entries;
};

// Puts the new lists together, then lets go of what it was given, so the lookup tables
// are freed here and not on the caller's thread.
void bookTextBuild(BookTextBuild &build)
{
    auto texts = std::make_shared<BookTexts>();
    auto entries = std::make_shared<QList<BookTextEntry>>();
    const BookTexts &heldTexts = *build.heldTexts;
    const QHash<QString, BookTextFresh> &fresh = build.fresh;
    if (!build.catalogue) {
        // Nothing added, removed or moved: the same entries, the changed ones read anew.
        *texts = heldTexts;
        *entries = *build.heldEntries;
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) texts->insert(it.key(), {it->chapter->updatedAt, it->content});
        for (BookTextEntry &entry : *entries) {
            const auto it = fresh.constFind(entry.chapter->id.value());
            if (it == fresh.cend()) continue;
            entry.chapter = it->chapter;
            entry.content = it->content;
        }
    } else {
        texts->reserve(build.versions.size());
        entries->reserve(build.ordered.size());
        for (const ChapterEntityPtr &chapter : std::as_const(build.ordered)) {
            const QString id = chapter->id.value();
            if (auto it = fresh.constFind(id); it != fresh.constEnd()) {
                // The record read with its text: both of one version.
                texts->insert(id, {it->chapter->updatedAt, it->content});
                entries->append({it->chapter, it->content});
            } else if (auto held = heldTexts.constFind(id); held != heldTexts.constEnd()) {
                texts->insert(id, *held);
                entries->append({chapter, held->second});
            } else {
                // Gone between the two reads: listed empty until the next refresh.
                entries->append({chapter, QString()});
            }
        }
        // Live rows no list shows (an outline of an unknown kind, a chapter of a volume that
        // is gone) are remembered by their version only, so the next look does not take
        // them for changed.
        for (auto it = build.versions.cbegin(); it != build.versions.cend(); ++it)
            if (!texts->contains(it.key())) texts->insert(it.key(), {it.value(), QString()});
    }
    build.heldTexts.reset();
    build.heldEntries.reset();
    build.fresh = {};
    build.ordered = {};
    build.versions = {};
    build.texts = std::move(texts);
    build.entries = std::move(entries);
}

// Runs one step on the database thread.
class BookTextReader : public TBBase {
public:
    using TBBase::TBBase;
    QCoro::Task<void> run(std::function<void(core::SqliteConnection &)> job) const
    {
        return _withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    }
};

} // namespace

QString BookTextSnapshot::chapterPlacesSql()
{
    // In the catalogue index's own order, so the index answers it alone: each row keeps
    // its text in front of these columns, and read in rowid order every row's overflow
    // pages were walked to reach its version, on every keystroke of the panel.
    return QStringLiteral("SELECT id, COALESCE(volumeId, ''), sort, COALESCE(type, -1), COALESCE(updatedAt, 0) "
                          "FROM book_chapter WHERE bookId=? AND deletedAt=0 AND expunged=0 "
                          "ORDER BY type, volumeId, sort, id");
}

QCoro::Task<bool> BookTextSnapshot::refresh(WriterSession session, QString bookId)
{
    if (bookId != m_bookId) {
        m_texts = std::make_shared<const BookTexts>();
        m_shape.reset();
        m_entries = std::make_shared<const QList<BookTextEntry>>();
    }
    // What the look compares with: the state this refresh started from.
    const std::shared_ptr<const Shape> heldShape = bookId == m_bookId ? m_shape : nullptr;
    const std::shared_ptr<const BookTexts> heldTexts = m_texts;
    const BookTextEntries heldEntries = m_entries;

    auto look = std::make_shared<BookTextLook>();
    QCoro::Task<void> looking = BookTextReader(session).run([look, bookId, heldShape, heldTexts](core::SqliteConnection &c) {
        bookTextLook(c, bookId, heldShape, heldTexts, *look);
    });
    co_await std::move(looking);
    if (!look->live) {
        release();
        co_return false;
    }

    auto build = std::make_shared<BookTextBuild>();
    build->heldTexts = heldTexts;
    build->heldEntries = heldEntries;
    int textReads = 0;
    if (look->sameShape) {
        if (look->fresh.isEmpty()) {
            // Nothing added, removed, moved or changed: the held lists stand as they are.
            m_bookId = bookId;
            m_shape = look->shape;
            m_lastTextReads = 0;
            m_lastReadCatalogue = false;
            co_return true;
        }
        textReads = int(look->fresh.size());
        build->fresh = std::move(look->fresh);
    } else {
        BookFindOptions live;
        live.isDeleted = false;
        live.isExpunged = false;
        QCoro::Task<std::optional<BookEntity>> finding = TBBook(session).findBook(bookId, true, live);
        std::optional<BookEntity> book = co_await std::move(finding);
        if (!book) {
            release();
            co_return false;
        }
        build->ordered = std::move(book->chapterList);
        for (const VolumeEntityPtr &volume : book->volumeList) build->ordered.append(volume->chapterList);
        build->ordered.append(book->outlineList);
        book.reset();
        build->versions = std::move(look->versions);
        build->catalogue = true;

        // Which texts are stale is settled on the database thread beside the read: the
        // comparison walks every chapter of the book.
        QCoro::Task<void> reading = BookTextReader(session).run([build](core::SqliteConnection &c) {
            QStringList stale;
            for (const ChapterEntityPtr &chapter : std::as_const(build->ordered)) {
                const QString id = chapter->id.value();
                const auto it = build->heldTexts->constFind(id);
                if (it == build->heldTexts->constEnd() || it->first != chapter->updatedAt) stale.append(id);
            }
            build->staleCount = int(stale.size());
            bookTextReadChapters(c, stale, build->fresh);
        });
        co_await std::move(reading);
        textReads = build->staleCount;
    }
    // The new lists are plain data, put together on a worker: for a long book that is ten
    // thousand entries and texts, too much for one turn of the window's event loop. Built
    // aside and swapped in at the end, so a failure leaves the held copy whole.
    QCoro::Task<void> building = core::runInWorker([build] { bookTextBuild(*build); }, "BookTextSnapshot.build");
    co_await std::move(building);
    std::shared_ptr<BookTexts> texts = std::move(build->texts);
    std::shared_ptr<QList<BookTextEntry>> entries = std::move(build->entries);
    m_bookId = bookId;
    m_shape = look->shape;
    m_lastTextReads = textReads;
    m_lastReadCatalogue = build->catalogue;
    m_texts = std::move(texts);
    m_entries = std::move(entries);
    co_return true;
}

void BookTextSnapshot::release()
{
    m_bookId.clear();
    m_texts = std::make_shared<const BookTexts>();
    m_shape.reset();
    m_entries = std::make_shared<const QList<BookTextEntry>>();
    m_lastTextReads = 0;
    m_lastReadCatalogue = false;
}
