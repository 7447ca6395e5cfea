/*
 * Turns a chosen search hit into the live book and, for a chapter hit, the chapter to open, or
 * into nothing when the hit no longer stands. BookSearchLoader::load repairs the id, reads the row
 * again, checks that it still holds the query, then fetches the book through loadBook and, for
 * source 2, the chapter. The caller's isCurrent is asked again after the awaits, so results that
 * arrive too late are dropped. A BookSearchSession can give that answer: its copies share one
 * State, which dispose or a TokenInvalidEvent ends for good.
 */
#include "data/search/book_search_loader.h"

#include "data/account/account.h"
#include "data/local/account_session_source.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/search/book_search.h"
#include "data/sync/sync_util.h"
#include "event/event_bus.h"
#include "event/token_invalid_event.h"
#include "utils/text_search.h"

struct BookSearchSession::State {
    std::function<bool()> isCurrent;
    bool scoped = false;
    qint64 sessionNumber = 0;
    std::optional<qint64> userId;
    bool disposed = false;
    EventSubscription tokenInvalid;
};

BookSearchSession::BookSearchSession(qint64 sessionNumber, std::optional<qint64> userId)
    : m_state(std::make_shared<State>())
{
    m_state->scoped = true;
    m_state->sessionNumber = sessionNumber;
    m_state->userId = userId ? userId : AccountSessionSource::current().userId();
    // The State owns the subscription, so the handler holds it only weakly; a shared pointer here
    // could keep the State alive after its last token is gone.
    std::weak_ptr<State> weak = m_state;
    m_state->tokenInvalid = eventBus.on<TokenInvalidEvent>([weak](const TokenInvalidEvent &) {
        if (auto state = weak.lock()) state->disposed = true;
    });
}

BookSearchSession::BookSearchSession(std::function<bool()> isCurrent) : m_state(std::make_shared<State>())
{
    m_state->isCurrent = std::move(isCurrent);
}

bool BookSearchSession::isCurrent() const
{
    if (!m_state) return true;
    if (m_state->disposed) return false;
    // An empty callback counts as current; calling it would throw std::bad_function_call.
    if (!m_state->scoped) return !m_state->isCurrent || m_state->isCurrent();
    const AccountSessionSource &source = AccountSessionSource::current();
    // The account's own readiness flag, when the account is the source (tests stand in another).
    const auto *account = dynamic_cast<const Account *>(&source);
    // The userId must be set, so two empty ids never pass as a match. The generation is compared
    // too: a token made for 4 fails once the source reports 5, even for the same user.
    return m_state->userId && source.userId() == m_state->userId && source.sessionGeneration() == m_state->sessionNumber
           && source.isLogin() && (!account || account->sessionReady());
}

void BookSearchSession::dispose()
{
    if (!m_state) return;
    m_state->disposed = true;
    m_state->tokenInvalid.cancel();
}

std::optional<BookSearchLocation> findBookSearchLocation(const QString &content, const QString &query,
                                                         bool preferTitle, const QString &title)
{
    if (query.isEmpty()) return std::nullopt;
    const qsizetype inTitle = text_search::firstIndex(title, query);
    const qsizetype inContent = text_search::firstIndex(content, query);
    // With the query "moon", the title "The moon" and the text "A moon rose", preferTitle gives
    // offset 4 in the title; without it the result is offset 2 in the text.
    if (inTitle >= 0 && (preferTitle || inContent < 0)) return BookSearchLocation{int(inTitle), int(query.size()), true};
    if (inContent >= 0) return BookSearchLocation{int(inContent), int(query.size()), false};
    return std::nullopt;
}

QString BookSearchLoader::resolveId(const BookSearchTarget &target)
{
    // The source number is the index into this array, so the order must stay. The range check
    // below keeps other numbers from indexing it and hands their id back unrepaired.
    static const char *const kinds[] = {"book", "volume", "chapter"};
    if (target.source < 0 || target.source > 2) return target.id;
    return SyncUtil::instance().resolveIdentity(QString::fromUtf8(kinds[target.source]), target.id);
}

QCoro::Task<std::optional<BookEntity>> BookSearchLoader::loadBook(WriterSession session, QString bookId,
                                                                  std::function<bool()> isCurrent)
{
    if (!isCurrent()) co_return std::nullopt;
    BookFindOptions live;
    live.isDeleted = false;
    live.isExpunged = false;
    QCoro::Task<std::optional<BookEntity>> finding = TBBook(session).findBook(bookId, true, live);
    std::optional<BookEntity> book = co_await std::move(finding);
    if (!isCurrent()) co_return std::nullopt;
    co_return book;
}

QCoro::Task<std::optional<BookSearchLoadResult>> BookSearchLoader::load(BookSearchTarget target,
                                                                        std::function<bool()> isCurrent)
{
    if (!isCurrent()) co_return std::nullopt;
    // Captured once and passed to each read below, so row, book and chapter are all asked for
    // under the same session across the awaits.
    const WriterSession session = WriterSession::capture();
    const QString id = resolveId(target);
    const BookSearchQuery query(session, ContentVisibilityPreferences::books());
    QCoro::Task<QList<BookSearchCandidate>> reading = query.readRows(target.source, QStringList{id});
    const QList<BookSearchCandidate> rows = co_await std::move(reading);
    if (!isCurrent() || rows.isEmpty()) co_return std::nullopt;
    const BookSearchCandidate row = rows.front();
    // The row may have been edited since the search. Only whether a place exists counts here; the
    // location itself is not kept.
    if (!findBookSearchLocation(row.content, target.queryText, target.matchedInTitle, row.title)) co_return std::nullopt;

    QCoro::Task<std::optional<BookEntity>> loadingBook = loadBook(session, row.bookId, isCurrent);
    std::optional<BookEntity> book = co_await std::move(loadingBook);
    if (!book || !isCurrent()) co_return std::nullopt;
    BookSearchLoadResult result{*book, std::nullopt, row.source == 0 ? QString() : row.volumeId};
    if (target.source == 2) {
        QCoro::Task<std::optional<ChapterEntity>> finding = TBChapter(session).findChapter(id);
        std::optional<ChapterEntity> chapter = co_await std::move(finding);
        // The chapter is read after the book, so it may have been deleted in between; then the
        // loaded book is given up as well.
        if (!isCurrent() || !chapter || chapter->deletedAt != 0 || chapter->expunged == 1) co_return std::nullopt;
        result.chapter = std::move(chapter);
    }
    co_return result;
}
