#include "data/search/book_text_snapshot.h"

#include "core/sqlite/sql_value.h"
#include "data/local/mapper/tb_book.h"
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

QCoro::Task<bool> BookTextSnapshot::refresh(WriterSession session, QString bookId)
{
    BookFindOptions live;
    live.isDeleted = false;
    live.isExpunged = false;
    QCoro::Task<std::optional<BookEntity>> finding = TBBook(session).findBook(bookId, true, live);
    const std::optional<BookEntity> book = co_await std::move(finding);
    if (!book) {
        release();
        co_return false;
    }
    if (bookId != m_bookId) m_texts.clear();

    QList<ChapterEntityPtr> ordered = book->chapterList;
    for (const VolumeEntityPtr &volume : book->volumeList) ordered.append(volume->chapterList);
    ordered.append(book->outlineList);

    QStringList stale;
    for (const ChapterEntityPtr &chapter : ordered) {
        auto it = m_texts.constFind(chapter->id.value());
        if (it == m_texts.constEnd() || it->first != chapter->updatedAt) stale.append(chapter->id.value());
    }
    QHash<QString, QString> fresh;
    const TBBase db(session);
    for (qsizetype from = 0; from < stale.size(); from += kBookTextReadSlice) {
        const QStringList slice = stale.mid(from, kBookTextReadSlice);
        QStringList marks;
        core::SqlArgs args;
        for (const QString &id : slice) {
            marks.append(QStringLiteral("?"));
            args.push_back(core::SqlValue(id));
        }
        QCoro::Task<core::SqlRows> reading =
            db.rawQuery(QStringLiteral("SELECT id, COALESCE(content, '') FROM book_chapter WHERE id IN (")
                            + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                        args);
        const core::SqlRows rows = co_await std::move(reading);
        for (const core::SqlRow &row : rows) fresh.insert(row.value(0).toString(), row.value(1).toString());
    }

    // Built aside and swapped in at the end: a failed read above leaves the held copy whole.
    QHash<QString, std::pair<qint64, QString>> texts;
    auto entries = std::make_shared<QList<BookTextEntry>>();
    entries->reserve(ordered.size());
    for (const ChapterEntityPtr &chapter : ordered) {
        const QString id = chapter->id.value();
        QString content;
        if (auto it = fresh.constFind(id); it != fresh.constEnd()) content = *it;
        else content = m_texts.value(id).second;
        texts.insert(id, {chapter->updatedAt, content});
        entries->append({chapter, content});
    }
    m_bookId = bookId;
    m_texts = std::move(texts);
    m_entries = std::move(entries);
    m_lastTextReads = int(stale.size());
    co_return true;
}

void BookTextSnapshot::release()
{
    m_bookId.clear();
    m_texts.clear();
    m_entries = std::make_shared<const QList<BookTextEntry>>();
    m_lastTextReads = 0;
}
