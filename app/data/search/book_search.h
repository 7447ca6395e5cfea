#pragma once

// The search over every book of the logged-in account's database: books by name,
// volumes by title, chapters and outline entries by title and text.
//
// All live rows of the three tables form one order: most recently changed first, then
// book before volume before chapter, then by id. A window reads, per table, the next 60
// ids after the cursor through the tables' partial (-updatedAt, id) indexes, keeps the
// first 60 of the merged candidates (the keyword is tested on each row as the window
// reads it), and reads in full only those that contain the keyword. A batch is as many
// windows as one step on the database thread takes (until enough rows hold the
// keyword, or a few tens of milliseconds passed). Matching and snippets run in a worker
// on plain copies of the rows.

#include "data/local/content_visibility_query.h"
#include "data/local/writer_session.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace core {
class SqlRow;
}

// A position in the search order.
struct BookSearchCursor {
    QString id;
    int source = 0; // 0 book, 1 volume, 2 chapter
    qint64 updatedAt = 0;
    bool operator==(const BookSearchCursor &) const = default;
};

// Negative when `a` comes first in the search order, 0 when equal, positive otherwise.
int compareBookSearchCursors(const BookSearchCursor &a, const BookSearchCursor &b);

// One row read in full, as plain data a worker may take.
struct BookSearchCandidate {
    QString id;
    int source = 0;
    QString title;
    QString content;
    QString bookId;
    QString bookName;
    QString volumeId;
    QString volumeTitle;
    int chapterType = 0;
    qint64 updatedAt = 0;
    QString groupName; // "未分组" when the book has no live, named group

    static BookSearchCandidate fromRow(const core::SqlRow &row);
};

// One hit as the result list shows it.
struct BookSearchResult {
    QString id;
    int source = 0;
    QString title;   // trimmed, or "无标题"
    QString snippet; // around the first text match; "打开书籍目录" / "打开分卷目录" for books and volumes
    QString path;    // group / book / volume / kind
    qint64 updatedAt = 0;
    qint64 matchCount = 0;
    bool matchedInTitle = false;

    QString identity() const { return QString::number(source) + QLatin1Char(':') + id; }
    BookSearchCursor cursor() const { return {id, source, updatedAt}; }
    bool operator==(const BookSearchResult &) const = default;
};

struct BookSearchBatch {
    std::optional<BookSearchCursor> cursor;
    bool exhausted = false;
    QList<BookSearchCandidate> rows;
};

struct BookSearchPage {
    bool hasMore = false;
    QList<BookSearchResult> results;
};

// The kind label of a source (and of a chapter's type).
QString bookSearchKindLabel(int source, int chapterType);
// Start offsets of the keyword's non-overlapping, case-sensitive matches; none for an
// empty keyword.
QList<qsizetype> bookTextMatches(QStringView text, QStringView keyword);
// The one-line text around the first match (the text's start without one).
QString bookSearchSnippet(QStringView content, std::optional<qsizetype> matchStart, qsizetype keywordLength);
// The candidates that really contain the keyword, in order (pure: runs in a worker).
QList<BookSearchResult> matchBookSearchCandidates(const QList<BookSearchCandidate> &candidates,
                                                  const QString &keyword);

// Reads candidate windows and full rows on one database, under one visibility scope.
class BookSearchQuery {
public:
    static constexpr int kWindow = 60;
    // How long one step of a scan may hold the database thread.
    static constexpr int kScanStepMs = 25;

    BookSearchQuery(WriterSession session, ContentVisibilityScope visibility)
        : m_session(std::move(session)), m_visibility(visibility)
    {
    }

    // The next batch after `cursor`: the rows holding the keyword in the windows one step
    // scanned (it stops early once `wanted` rows were found). Once `isCurrent` says no:
    // (cursor, exhausted, nothing).
    QCoro::Task<BookSearchBatch> nextBatch(QString keyword, std::optional<BookSearchCursor> cursor,
                                           std::function<bool()> isCurrent, int wanted = kWindow) const;
    // The live, visible rows of `source` among `ids` (1 to 60 of them; otherwise none
    // and no query), that contain `keyword` in title or text when one is given. The ids
    // and the keyword are bound, never spliced.
    QCoro::Task<QList<BookSearchCandidate>> readRows(int source, QStringList ids,
                                                     std::optional<QString> keyword = std::nullopt) const;

    // The statement of readRows for `idCount` ids (and the keyword's two marks).
    QString rowsSql(int source, qsizetype idCount, bool withKeyword) const;

private:
    WriterSession m_session;
    ContentVisibilityScope m_visibility;
};

using BookSearchFetch = std::function<QCoro::Task<BookSearchBatch>(std::optional<BookSearchCursor>)>;

// One page of at most `limit` results after `cursor`: batches are fetched and matched
// (in a worker) until more than `limit` results are held (hasMore) or the tables run
// out, yielding to the event loop between batches. Drops everything once `isCurrent`
// says no. Fails with StateError "书籍搜索游标未推进" when a batch does not advance.
QCoro::Task<BookSearchPage> collectBookSearchPage(std::optional<BookSearchCursor> cursor,
                                                  std::function<bool()> isCurrent, QString keyword,
                                                  BookSearchFetch fetch, int limit);

// The search on the logged-in account's database, hidden books left out unless the
// user shows them. Database errors and a changed account pass to the caller.
class BookSearchRepository {
public:
    static constexpr const char *kCursorStuck = "书籍搜索游标未推进";

    explicit BookSearchRepository(WriterSession session) : m_session(std::move(session)) {}

    QCoro::Task<BookSearchPage> search(std::optional<BookSearchCursor> cursor, std::function<bool()> isCurrent,
                                       QString keyword, int limit) const;

private:
    WriterSession m_session;
};
