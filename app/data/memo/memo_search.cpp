/*
 * Finds the notes whose title or body really contains a keyword, one page at a time. search wraps
 * the database query in a fetch function; collectMemoSearchPage calls it with an advancing cursor
 * and has a worker match each window exactly. The body text is rebuilt from the stored Delta, so a
 * candidate the query let through can still be dropped. isCurrent is asked again after each wait
 * in the loop, and a search that is no longer current ends with an empty page.
 */
#include "data/memo/memo_search.h"

#include "richtext/delta.h"
#include "core/sqlite/sql_value.h"
#include "core/worker_task.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_memo_note.h"
#include "utils/state_error.h"
#include "utils/text_search.h"
#include "utils/text_snippet.h"

namespace {

constexpr char16_t kMemoObjectReplacement = 0xFFFC;

bool memoKeywordCanMatch(QStringView keyword)
{
    // Each embed is this character in the document text, so a keyword containing it would
    // otherwise hit images.
    return !keyword.isEmpty() && !keyword.contains(QChar(kMemoObjectReplacement));
}

} // namespace

MemoSearchCandidate MemoSearchCandidate::fromRow(const core::SqlRow &row)
{
    MemoSearchCandidate c;
    c.id = row.value(QStringLiteral("id")).toString();
    c.title = row.value(QStringLiteral("title")).toString();
    c.contentDelta = row.value(QStringLiteral("contentDelta")).toString();
    c.updatedAt = row.value(QStringLiteral("updatedAt")).toInt64();
    c.groupName = row.value(QStringLiteral("groupName")).toString();
    return c;
}

QList<MemoTextMatch> memoTextMatches(QStringView text, QStringView keyword)
{
    QList<MemoTextMatch> matches;
    if (!memoKeywordCanMatch(keyword)) return matches;
    const QList<qsizetype> starts = text_search::findAll(text, keyword);
    matches.reserve(starts.size());
    // The end is exclusive: "ab" in "xabab" gives 1 to 3 and 3 to 5, and "aa" in "aaa" gives only
    // 0 to 2.
    for (const qsizetype start : starts) matches.append(MemoTextMatch{start, start + keyword.size()});
    return matches;
}

std::optional<QString> memoSearchDocumentText(const QString &contentDelta)
{
    // Empty text and no value mean different things here: a body without text against one that
    // could not be read.
    if (contentDelta.isEmpty()) return QString();
    // Read as the editor reads it, so a hit's positions are the editor's positions.
    const std::optional<Delta> document = Delta::parse(contentDelta);
    if (!document) return std::nullopt;
    // An empty note (the editor's lone line break) holds no text to search.
    return document->isBlank() ? QString() : document->plainText();
}

QString memoSearchSnippet(QStringView text, std::optional<MemoTextMatch> match)
{
    // A start of -1 with length 0 stands for no match; a match from 4 to 6 becomes start 4, length
    // 2.
    const qsizetype start = match ? match->start : -1;
    const qsizetype length = match ? match->end - match->start : 0;
    return text_search::snippet(text, start, length, {.blankObjectReplacement = true});
}

QList<MemoSearchResult> matchMemoSearchCandidates(const QList<MemoSearchCandidate> &candidates, const QString &keyword)
{
    QList<MemoSearchResult> results;
    for (const MemoSearchCandidate &candidate : candidates) {
        // An unreadable body is searched as empty text, so the note can still be found by its
        // title.
        const QString body = memoSearchDocumentText(candidate.contentDelta).value_or(QString());
        const QList<MemoTextMatch> titleMatches = memoTextMatches(candidate.title, keyword);
        const QList<MemoTextMatch> bodyMatches = memoTextMatches(body, keyword);
        if (titleMatches.isEmpty() && bodyMatches.isEmpty()) continue;
        MemoSearchResult r;
        r.id = candidate.id;
        r.title = candidate.title.trimmed();
        if (r.title.isEmpty()) r.title = QStringLiteral("无标题");
        std::optional<MemoTextMatch> first;
        // Only a body match steers the snippet. A note found by its title alone shows the start of
        // its body.
        if (!bodyMatches.isEmpty()) first = bodyMatches.front();
        r.snippet = memoSearchSnippet(body, first);
        r.groupName = candidate.groupName.isEmpty() ? QStringLiteral("未分组") : candidate.groupName;
        r.updatedAt = candidate.updatedAt;
        r.matchCount = titleMatches.size() + bodyMatches.size();
        r.titleMatched = !titleMatches.isEmpty();
        results.append(std::move(r));
    }
    return results;
}

QCoro::Task<MemoSearchPage> collectMemoSearchPage(std::optional<MemoSearchCursor> cursor,
                                                  std::function<bool()> isCurrent, QString keyword,
                                                  MemoSearchFetch fetchPage, int limit)
{
    MemoSearchPage page;
    // A keyword with U+FFFC can match nothing: no window is worth reading.
    if (keyword.isEmpty() || limit <= 0 || !memoKeywordCanMatch(keyword)) co_return page;
    QList<MemoSearchResult> collected;
    while (isCurrent()) {
        QCoro::Task<QList<MemoSearchCandidate>> fetching = fetchPage(cursor);
        const QList<MemoSearchCandidate> batch = co_await fetching;
        if (!isCurrent() || batch.isEmpty()) break;

        QList<MemoSearchResult> matched;
        // The worker gets its own copies of the batch and the keyword; only the result is written
        // through a reference, and it is read after the await.
        auto work = [batch, keyword, &matched]() { matched = matchMemoSearchCandidates(batch, keyword); };
        QCoro::Task<void> matching = core::runInWorker(std::move(work));
        co_await matching;
        if (!isCurrent()) break;
        collected.append(matched);
        // More than the limit, not equal to it: the extra result proves that another page exists.
        // With a limit of 20, windows yielding 15 and 8 matches give 23, of which 20 are returned
        // with hasMore set. At exactly 20 the loop fetches on, and hasMore stays false if nothing
        // more matches.
        if (collected.size() > limit) {
            page.hasMore = true;
            page.results = collected.mid(0, limit);
            co_return page;
        }

        // Taken from the last candidate, not the last match, so a window in which nothing matched
        // still moves the search on.
        const MemoSearchCursor next{batch.back().id, batch.back().updatedAt};
        // A window ending where the previous one ended would be fetched again without end. The
        // first window of a search without a cursor has nothing to compare with.
        if (cursor && *cursor == next) throw StateError(QString::fromUtf8(MemoSearchRepository::kCursorStuck));
        cursor = next;
    }
    // The loop also ends when the windows run out, and then the results are kept; they are dropped
    // only if the search is no longer current.
    if (!isCurrent()) collected.clear();
    page.results = collected;
    co_return page;
}

QCoro::Task<MemoSearchPage> MemoSearchRepository::search(std::optional<MemoSearchCursor> cursor,
                                                         std::function<bool()> isCurrent, QString keyword,
                                                         int limit) const
{
    const WriterSession session = m_session;
    // The closure holds its own session and keyword, so it does not need the repository to outlive
    // the search, and moving keyword into the call below leaves it intact. The paging coroutine
    // owns the function by value, which keeps these captures alive across its awaits.
    MemoSearchFetch fetch = [session, keyword](std::optional<MemoSearchCursor> after)
        -> QCoro::Task<QList<MemoSearchCandidate>> {
        // Both parts are set together or both stay empty, which asks for the first window.
        std::optional<QString> cursorId;
        std::optional<qint64> cursorUpdatedAt;
        if (after) {
            cursorId = after->id;
            cursorUpdatedAt = after->updatedAt;
        }
        // Read anew for each window, so a change of the setting during a search applies from the
        // next window on.
        const ContentVisibilityScope scope = ContentVisibilityPreferences::memos();
        QCoro::Task<core::SqlRows> reading =
            TBMemoNote(session).findSearchCandidates(cursorId, cursorUpdatedAt, keyword, scope);
        const core::SqlRows rows = co_await reading;
        QList<MemoSearchCandidate> batch;
        batch.reserve(qsizetype(rows.size()));
        for (const core::SqlRow &row : rows) batch.append(MemoSearchCandidate::fromRow(row));
        co_return batch;
    };
    QCoro::Task<MemoSearchPage> collecting =
        collectMemoSearchPage(std::move(cursor), std::move(isCurrent), std::move(keyword), std::move(fetch), limit);
    co_return co_await collecting;
}
