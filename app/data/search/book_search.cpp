#include "data/search/book_search.h"

#include "core/clock.h"
#include "core/sqlite/sql_value.h"
#include "core/sqlite/sqlite_connection.h"
#include "core/worker_task.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/tb_base.h"
#include "utils/state_error.h"
#include "utils/text_search.h"
#include "utils/text_snippet.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace {

const char *const kBookSearchTables[] = {"book", "book_volume", "book_chapter"};

QString bookSearchTable(int source) { return QString::fromUtf8(kBookSearchTables[source]); }

// One zero-length timer: lets the event loop run between two batches of a long scan.
QCoro::Task<void> bookSearchYield()
{
    QCoro::Task<void> delay = core::Scheduler::instance().delay(0);
    co_await std::move(delay);
}

} // namespace

int compareBookSearchCursors(const BookSearchCursor &a, const BookSearchCursor &b)
{
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt ? -1 : 1;
    if (a.source != b.source) return a.source < b.source ? -1 : 1;
    return a.id.compare(b.id);
}

BookSearchCandidate BookSearchCandidate::fromRow(const core::SqlRow &row)
{
    BookSearchCandidate c;
    c.id = row.value(QStringLiteral("id")).toString();
    c.source = int(row.value(QStringLiteral("source")).toInt64());
    c.title = row.value(QStringLiteral("title")).toString();
    c.content = row.value(QStringLiteral("content")).toString();
    c.bookId = row.value(QStringLiteral("bookId")).toString();
    c.bookName = row.value(QStringLiteral("bookName")).toString();
    c.volumeId = row.value(QStringLiteral("volumeId")).toString();
    c.volumeTitle = row.value(QStringLiteral("volumeTitle")).toString();
    c.chapterType = int(row.value(QStringLiteral("chapterType")).toInt64());
    c.updatedAt = row.value(QStringLiteral("updatedAt")).toInt64();
    c.groupName = row.value(QStringLiteral("groupName")).toString();
    return c;
}

QString bookSearchKindLabel(int source, int chapterType)
{
    if (source == 0) return QStringLiteral("书籍");
    if (source == 1) return QStringLiteral("分卷");
    switch (chapterType) {
    case 1: return QStringLiteral("作品大纲");
    case 2: return QStringLiteral("分卷大纲");
    case 3: return QStringLiteral("章节大纲");
    case 4: return QStringLiteral("灵感记录");
    case 5: return QStringLiteral("角色设定");
    case 6: return QStringLiteral("其他大纲");
    default: return QStringLiteral("章节");
    }
}

QList<qsizetype> bookTextMatches(QStringView text, QStringView keyword)
{
    if (keyword.isEmpty()) return {};
    return text_search::findAll(text, keyword);
}

QString bookSearchSnippet(QStringView content, std::optional<qsizetype> matchStart, qsizetype keywordLength)
{
    return text_search::snippet(content, matchStart.value_or(-1), matchStart ? keywordLength : 0);
}

QList<BookSearchResult> matchBookSearchCandidates(const QList<BookSearchCandidate> &candidates, const QString &keyword)
{
    QList<BookSearchResult> results;
    if (keyword.isEmpty()) return results;
    for (const BookSearchCandidate &c : candidates) {
        const qsizetype inTitle = text_search::count(c.title, keyword);
        const QList<qsizetype> inText = bookTextMatches(c.content, keyword);
        if (inTitle == 0 && inText.isEmpty()) continue;
        const QString kind = bookSearchKindLabel(c.source, c.chapterType);
        QStringList path{c.groupName.isEmpty() ? QStringLiteral("未分组") : c.groupName};
        if (c.source != 0) path.append(c.bookName);
        if (c.source == 2 && !c.volumeTitle.isEmpty()) path.append(c.volumeTitle);
        path.append(kind);

        BookSearchResult r;
        r.id = c.id;
        r.source = c.source;
        r.title = c.title.trimmed();
        if (r.title.isEmpty()) r.title = QStringLiteral("无标题");
        if (c.source == 2) {
            std::optional<qsizetype> first;
            if (!inText.isEmpty()) first = inText.front();
            r.snippet = bookSearchSnippet(c.content, first, keyword.size());
        } else {
            r.snippet = c.source == 1 ? QStringLiteral("打开分卷目录") : QStringLiteral("打开书籍目录");
        }
        r.path = path.join(QStringLiteral(" / "));
        r.updatedAt = c.updatedAt;
        r.matchCount = inTitle + inText.size();
        r.matchedInTitle = inTitle > 0;
        results.append(std::move(r));
    }
    return results;
}

// ---- the query ---------------------------------------------------------------------------------

namespace {

// The statements of one scan, built once per query: every one is prepared once on the
// connection and bound afresh for each window.
struct BookSearchStatements {
    QString head[3];
    QString first[3];
    QString sameTime[3];
    QString older[3];
    QString later[3];
};

BookSearchStatements bookSearchStatements()
{
    BookSearchStatements s;
    for (int source = 0; source < 3; ++source) {
        // The planner would rather take the (deletedAt, expunged) index and sort every live
        // row for each window; the partial index walks the order itself and stops at the
        // window.
        //
        // The keyword is tested on the row the window reads anyway: the text sits before
        // deletedAt, expunged and updatedAt in a chapter's row, so reading those already
        // walks the text's pages, and only the rows that hold the keyword are read again
        // (with their book, volume and group) for the result. The window hands over title
        // and text as stored and the test runs on those bytes (BookSearchNeedle).
        const QString table = bookSearchTable(source);
        const QString title = source == 0 ? QStringLiteral("name") : QStringLiteral("title");
        const QString text = source == 2 ? QStringLiteral("COALESCE(content, '')") : QStringLiteral("''");
        s.head[source] = QStringLiteral("SELECT id, COALESCE(updatedAt, 0) AS updatedAt, COALESCE(") + title
                         + QStringLiteral(", '') AS title, ") + text + QStringLiteral(" AS content FROM ") + table
                         + QStringLiteral(" INDEXED BY idx_") + table
                         + QStringLiteral("_global_search WHERE deletedAt = 0 AND expunged = 0");
        const QString order = QStringLiteral(" ORDER BY -COALESCE(updatedAt, 0), id LIMIT ?");
        s.first[source] = s.head[source] + order;
        s.sameTime[source] =
            s.head[source] + QStringLiteral(" AND -COALESCE(updatedAt, 0) = ? AND id > ? ORDER BY id LIMIT ?");
        s.older[source] = s.head[source] + QStringLiteral(" AND -COALESCE(updatedAt, 0) > ?") + order;
        s.later[source] = s.head[source] + QStringLiteral(" AND -COALESCE(updatedAt, 0) >= ?") + order;
    }
    return s;
}

// One row of a window: its place in the order, and whether its title or text holds the keyword.
struct BookSearchWindowRow {
    BookSearchCursor at;
    bool hit = false;
};

// The keyword as the rows query's instr() sees it (SQLite's own UTF-8 of the bound
// text), looked for in the bytes of a stored title or text. A keyword of valid UTF-8
// starts on a character's first byte, so a match of its bytes anywhere is a match
// where instr() looks, at the start of a character: the same test, with a faster search.
class BookSearchNeedle {
public:
    BookSearchNeedle(core::SqliteConnection &c, const QString &keyword)
        : m_bytes(bookSearchKeywordBytes(c, keyword)), m_searcher(m_bytes.cbegin(), m_bytes.cend())
    {
    }
    BookSearchNeedle(const BookSearchNeedle &) = delete;
    BookSearchNeedle &operator=(const BookSearchNeedle &) = delete;

    bool in(QByteArrayView text) const
    {
        if (m_bytes.isEmpty()) return true; // instr() finds the empty text at 1
        return std::search(text.cbegin(), text.cend(), m_searcher) != text.cend();
    }

private:
    static QByteArray bookSearchKeywordBytes(core::SqliteConnection &c, const QString &keyword)
    {
        QByteArray bytes;
        c.forEachRow(QStringLiteral("SELECT CAST(? AS TEXT)"), core::sqlArgs(keyword),
                     [&bytes](const core::SqliteRowCursor &row) { bytes = row.utf8(0).toByteArray(); });
        return bytes;
    }

    QByteArray m_bytes;
    std::boyer_moore_horspool_searcher<QByteArray::const_iterator> m_searcher;
};

// The ids after `cursor` in one table's part of the search order, at most a window.
QList<BookSearchWindowRow> bookSearchWindow(core::SqliteConnection &c, const BookSearchStatements &s, int source,
                                            const BookSearchNeedle &keyword,
                                            const std::optional<BookSearchCursor> &cursor)
{
    QList<BookSearchWindowRow> window;
    auto collect = [source, &window, &keyword](const core::SqliteRowCursor &row) {
        window.append({{row.text(0), source, row.integer(1)}, keyword.in(row.utf8(2)) || keyword.in(row.utf8(3))});
    };
    constexpr int kWindow = BookSearchQuery::kWindow;
    if (!cursor) {
        c.forEachRow(s.first[source], core::sqlArgs(kWindow), collect);
        return window;
    }
    const qint64 key = -cursor->updatedAt;
    if (source == cursor->source) {
        c.forEachRow(s.sameTime[source], core::sqlArgs(key, cursor->id, kWindow), collect);
        if (window.size() >= kWindow) return window;
        c.forEachRow(s.older[source], core::sqlArgs(key, kWindow - int(window.size())), collect);
        return window;
    }
    // A later table counts a row of the cursor's time as after the cursor, an earlier one as before.
    c.forEachRow(source > cursor->source ? s.later[source] : s.older[source],
                 core::sqlArgs(key, kWindow), collect);
    return window;
}

} // namespace

QString BookSearchQuery::rowsSql(int source, qsizetype idCount, bool withKeyword) const
{
    // The rows are found by their ids. Told that nearly every row is live, the planner
    // keeps off the (deletedAt, expunged) index, which it would otherwise take for every
    // window and walk all live rows of the table to find the window's few, each chapter
    // through its whole text. likely() changes no result.
    QString sql;
    if (source == 0) {
        sql = QStringLiteral(
            "SELECT s.id AS id, 0 AS source, s.name AS title, '' AS content, s.id AS bookId, s.name AS bookName, "
            "'' AS volumeId, '' AS volumeTitle, 0 AS chapterType, COALESCE(s.updatedAt, 0) AS updatedAt, "
            "g.name AS groupName FROM book s "
            "LEFT JOIN book_group g ON g.id = s.groupId AND g.expunged = 0 "
            "WHERE likely(s.deletedAt = 0) AND likely(s.expunged = 0) AND ")
              + m_visibility.bookCondition(QStringLiteral("s"));
    } else if (source == 1) {
        sql = QStringLiteral(
            "SELECT s.id AS id, 1 AS source, s.title AS title, '' AS content, b.id AS bookId, b.name AS bookName, "
            "s.id AS volumeId, s.title AS volumeTitle, 0 AS chapterType, COALESCE(s.updatedAt, 0) AS updatedAt, "
            "g.name AS groupName FROM book_volume s "
            "JOIN book b ON b.id = s.bookId AND b.deletedAt = 0 AND b.expunged = 0 "
            "LEFT JOIN book_group g ON g.id = b.groupId AND g.expunged = 0 "
            "WHERE likely(s.deletedAt = 0) AND likely(s.expunged = 0) AND ")
              + m_visibility.bookCondition(QStringLiteral("b"));
    } else {
        sql = QStringLiteral(
            "SELECT s.id AS id, 2 AS source, s.title AS title, COALESCE(s.content, '') AS content, b.id AS bookId, "
            "b.name AS bookName, v.id AS volumeId, v.title AS volumeTitle, s.type AS chapterType, "
            "COALESCE(s.updatedAt, 0) AS updatedAt, g.name AS groupName FROM book_chapter s "
            "JOIN book b ON b.id = s.bookId AND b.deletedAt = 0 AND b.expunged = 0 "
            "LEFT JOIN book_volume v ON v.id = s.volumeId AND v.bookId = s.bookId AND v.deletedAt = 0 "
            "AND v.expunged = 0 "
            "LEFT JOIN book_group g ON g.id = b.groupId AND g.expunged = 0 "
            "WHERE likely(s.deletedAt = 0) AND likely(s.expunged = 0) AND s.type BETWEEN 0 AND 6 "
            "AND (s.volumeId IS NULL OR s.volumeId = '' OR v.id IS NOT NULL) AND ")
              + m_visibility.bookCondition(QStringLiteral("b"));
    }
    QStringList marks;
    for (qsizetype i = 0; i < idCount; ++i) marks.append(QStringLiteral("?"));
    sql += QStringLiteral(" AND s.id IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    if (withKeyword) {
        const QString title = source == 0 ? QStringLiteral("s.name") : QStringLiteral("s.title");
        const QString text = source == 2 ? QStringLiteral("COALESCE(s.content, '')") : QStringLiteral("''");
        sql += QStringLiteral(" AND (instr(COALESCE(") + title + QStringLiteral(", ''), ?) > 0 OR instr(") + text
               + QStringLiteral(", ?) > 0)");
    }
    return sql;
}

QCoro::Task<QList<BookSearchCandidate>> BookSearchQuery::readRows(int source, QStringList ids,
                                                                  std::optional<QString> keyword) const
{
    QList<BookSearchCandidate> out;
    if (source < 0 || source > 2 || ids.isEmpty() || ids.size() > kWindow) co_return out;
    const QString sql = rowsSql(source, ids.size(), keyword.has_value());
    core::SqlArgs args;
    for (const QString &id : ids) args.push_back(core::SqlValue(id));
    if (keyword) {
        args.push_back(core::SqlValue(*keyword));
        args.push_back(core::SqlValue(*keyword));
    }
    QCoro::Task<core::SqlRows> reading = TBBase(m_session).rawQuery(sql, args);
    const core::SqlRows rows = co_await std::move(reading);
    out.reserve(qsizetype(rows.size()));
    for (const core::SqlRow &row : rows) {
        BookSearchCandidate c = BookSearchCandidate::fromRow(row);
        if (c.groupName.isEmpty()) c.groupName = QStringLiteral("未分组");
        out.append(std::move(c));
    }
    co_return out;
}

namespace {

// Runs a scan on the database thread as one step.
class BookSearchScanner : public TBBase {
public:
    using TBBase::TBBase;
    QCoro::Task<void> run(std::function<void(core::SqliteConnection &)> job) const
    {
        return _withDatabase([job](core::SqliteExecutor &db) { return db.withConnection(job); });
    }
};

} // namespace

QCoro::Task<BookSearchBatch> BookSearchQuery::nextBatch(QString keyword, std::optional<BookSearchCursor> cursor,
                                                        std::function<bool()> isCurrent, int wanted) const
{
    BookSearchBatch stopped{cursor, true, {}};
    if (!isCurrent()) co_return stopped;
    // Window after window in one step on the database thread: a scan that finds little
    // costs a few round trips instead of several for every window. The step ends once
    // `wanted` rows hold the keyword, the tables run out, or kScanStepMs passed (so a
    // save waiting for the database is not held up long, and a search no longer current
    // stops at the next step).
    const QString rowsSqlByCount[3] = {rowsSql(0, kWindow, true), rowsSql(1, kWindow, true), rowsSql(2, kWindow, true)};
    auto batch = std::make_shared<BookSearchBatch>(stopped);
    auto job = [self = *this, batch, keyword, cursor, wanted, rowsSqlByCount](core::SqliteConnection &c) mutable {
        const BookSearchStatements statements = bookSearchStatements();
        const BookSearchNeedle needle(c, keyword);
        QElapsedTimer clock;
        clock.start();
        std::optional<BookSearchCursor> after = cursor;
        QList<BookSearchCandidate> found;
        bool exhausted = false;
        for (;;) {
            QList<BookSearchWindowRow> candidates;
            for (int source = 0; source < 3; ++source)
                candidates.append(bookSearchWindow(c, statements, source, needle, after));
            if (candidates.isEmpty()) {
                exhausted = true;
                break;
            }
            exhausted = candidates.size() < kWindow;
            std::sort(candidates.begin(), candidates.end(),
                      [](const BookSearchWindowRow &a, const BookSearchWindowRow &b) {
                          return compareBookSearchCursors(a.at, b.at) < 0;
                      });
            if (candidates.size() > kWindow) candidates.resize(kWindow);
            QHash<QString, BookSearchCandidate> filed;
            for (int source = 0; source < 3; ++source) {
                core::SqlArgs args;
                for (const BookSearchWindowRow &candidate : std::as_const(candidates))
                    if (candidate.hit && candidate.at.source == source) args.push_back(core::SqlValue(candidate.at.id));
                if (args.empty()) continue;
                const qsizetype count = qsizetype(args.size());
                args.push_back(core::SqlValue(keyword));
                args.push_back(core::SqlValue(keyword));
                const QString sql = count == kWindow ? rowsSqlByCount[source] : self.rowsSql(source, count, true);
                c.forEachRow(sql, args, [source, &filed](const core::SqliteRowCursor &row) {
                    BookSearchCandidate candidate = BookSearchCandidate::fromRow(row.row());
                    if (candidate.groupName.isEmpty()) candidate.groupName = QStringLiteral("未分组");
                    filed.insert(QString::number(source) + QLatin1Char(':') + candidate.id, std::move(candidate));
                });
            }
            for (const BookSearchWindowRow &candidate : std::as_const(candidates)) {
                if (!candidate.hit) continue;
                auto it = filed.find(QString::number(candidate.at.source) + QLatin1Char(':') + candidate.at.id);
                if (it == filed.end()) continue;
                it->updatedAt = candidate.at.updatedAt;
                found.append(std::move(*it));
            }
            after = candidates.back().at;
            if (exhausted || found.size() >= wanted || clock.elapsed() >= kScanStepMs) break;
        }
        batch->cursor = after;
        batch->exhausted = exhausted;
        batch->rows = std::move(found);
    };
    QCoro::Task<void> scanning = BookSearchScanner(m_session).run(std::move(job));
    co_await std::move(scanning);
    if (!isCurrent()) co_return stopped;
    co_return *batch;
}

// ---- paging --------------------------------------------------------------------------------

QCoro::Task<BookSearchPage> collectBookSearchPage(std::optional<BookSearchCursor> cursor,
                                                  std::function<bool()> isCurrent, QString keyword,
                                                  BookSearchFetch fetch, int limit)
{
    BookSearchPage page;
    if (keyword.isEmpty() || limit <= 0) co_return page;
    QList<BookSearchResult> collected;
    QSet<QString> seen;
    while (isCurrent()) {
        QCoro::Task<BookSearchBatch> fetching = fetch(cursor);
        const BookSearchBatch batch = co_await std::move(fetching);
        if (!isCurrent()) break;
        if (!batch.rows.isEmpty()) {
            QList<BookSearchResult> matched;
            const QList<BookSearchCandidate> rows = batch.rows;
            auto work = [rows, keyword, &matched]() { matched = matchBookSearchCandidates(rows, keyword); };
            QCoro::Task<void> matching = core::runInWorker(std::move(work));
            co_await std::move(matching);
            if (!isCurrent()) break;
            for (BookSearchResult &r : matched) {
                const QString identity = r.identity();
                if (seen.contains(identity)) continue;
                seen.insert(identity);
                collected.append(std::move(r));
            }
            if (collected.size() > limit) {
                page.hasMore = true;
                page.results = collected.mid(0, limit);
                co_return page;
            }
        }
        if (batch.exhausted) break;
        if (!batch.cursor || (cursor && compareBookSearchCursors(*batch.cursor, *cursor) <= 0))
            throw StateError(QString::fromUtf8(BookSearchRepository::kCursorStuck));
        cursor = batch.cursor;
        QCoro::Task<void> yielding = bookSearchYield();
        co_await std::move(yielding);
    }
    if (!isCurrent()) collected.clear();
    page.results = collected;
    co_return page;
}

QCoro::Task<BookSearchPage> BookSearchRepository::search(std::optional<BookSearchCursor> cursor,
                                                         std::function<bool()> isCurrent, QString keyword,
                                                         int limit) const
{
    const WriterSession session = m_session;
    BookSearchFetch fetch = [session, keyword, isCurrent, limit](std::optional<BookSearchCursor> after)
        -> QCoro::Task<BookSearchBatch> {
        // Each batch reads under the visibility chosen now, so a switch applies at the next batch.
        const BookSearchQuery query(session, ContentVisibilityPreferences::books());
        QCoro::Task<BookSearchBatch> reading = query.nextBatch(keyword, std::move(after), isCurrent, limit + 1);
        co_return co_await std::move(reading);
    };
    QCoro::Task<BookSearchPage> collecting =
        collectBookSearchPage(std::move(cursor), std::move(isCurrent), std::move(keyword), std::move(fetch), limit);
    co_return co_await std::move(collecting);
}
