#pragma once

// The memo search below its controller: the literal matching of a keyword in a note's
// title and body text, the snippets, and the paging over the candidate windows that the
// database pre-filters (a substring test on title and plainText).
//
// Positions are UTF-16 code units of the body's document text, where every embed (an
// image) is one U+FFFC: the same positions the rich-text editor uses. So "图片" never
// matches an image, although plainText writes each image as "[图片]".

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

struct MemoTextMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const MemoTextMatch &) const = default;
};

// One matching note.
struct MemoSearchResult {
    QString id;
    QString title;     // trimmed, or "无标题"
    QString snippet;   // around the first body match
    QString groupName; // or "未分组"
    qint64 updatedAt = 0;
    qint64 matchCount = 0; // in the title plus in the body
    bool titleMatched = false;
    bool operator==(const MemoSearchResult &) const = default;
};

// Where the next page starts: the last note a page ended with.
struct MemoSearchCursor {
    QString id;
    qint64 updatedAt = 0;
    bool operator==(const MemoSearchCursor &) const = default;
};

struct MemoSearchPage {
    bool hasMore = false;
    QList<MemoSearchResult> results;
};

// One row of the candidate query, as plain data a worker may take.
struct MemoSearchCandidate {
    QString id;
    QString title;
    QString contentDelta;
    qint64 updatedAt = 0;
    QString groupName;

    static MemoSearchCandidate fromRow(const core::SqlRow &row);
};

// Every occurrence of the keyword, left to right, not overlapping, case-sensitive; none
// for an empty keyword or one that contains U+FFFC.
QList<MemoTextMatch> memoTextMatches(QStringView text, QStringView keyword);
// The body's text with each embed as U+FFFC; empty for an empty body; none when the body
// is not an operation list.
std::optional<QString> memoSearchDocumentText(const QString &contentDelta);
// The one-line snippet around the match (the text's start without one); embeds blank.
QString memoSearchSnippet(QStringView text, std::optional<MemoTextMatch> match);
// The batch's notes that really match, in batch order (pure: runs in a worker).
QList<MemoSearchResult> matchMemoSearchCandidates(const QList<MemoSearchCandidate> &candidates, const QString &keyword);

// Reads the next window of candidates after the cursor (none: from the start).
using MemoSearchFetch = std::function<QCoro::Task<QList<MemoSearchCandidate>>(std::optional<MemoSearchCursor>)>;

// One page of at most `limit` results: windows are fetched and matched (in a worker)
// until more than `limit` results are held (hasMore) or the windows run out. Stops,
// dropping what it holds, once `isCurrent` says no. Fails with StateError
// "备忘录搜索游标未推进" when a window does not move the cursor on.
QCoro::Task<MemoSearchPage> collectMemoSearchPage(std::optional<MemoSearchCursor> cursor,
                                                  std::function<bool()> isCurrent, QString keyword,
                                                  MemoSearchFetch fetchPage, int limit);

// The search over the current database (the account's, or the guest's own), under the
// session it was made in: once that session has ended every search fails with
// WriterDatabaseSessionChangedException. Hidden notes are left out unless the user shows
// hidden memos.
class MemoSearchRepository {
public:
    static constexpr const char *kCursorStuck = "备忘录搜索游标未推进";

    explicit MemoSearchRepository(WriterSession session) : m_session(std::move(session)) {}

    QCoro::Task<MemoSearchPage> search(std::optional<MemoSearchCursor> cursor, std::function<bool()> isCurrent,
                                       QString keyword, int limit) const;

private:
    WriterSession m_session;
};
