/*
 * Turns keystrokes, change events and app state into a list of hits that listeners read after a
 * notification. Most triggers arm a timer, which starts the search coroutine; that flushes pending
 * saves, queries the repository and merges the page. Overtaken work is not stopped but recognised
 * by its generation number, so a new method that invalidates results must raise that number too. A
 * chosen hit is read again before a target is returned.
 */
#include "pages/bookshelf/search/book_global_search_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/local/account_session_source.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/writer_database_exceptions.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "widget/hud_util.h"

#include <QGuiApplication>
#include <QObject>

#include <algorithm>

namespace {

// The session the search belongs to is established: the account's own flag, or always
// when another source stands in for the account.
bool globalSearchSessionReady()
{
    const auto *account = dynamic_cast<const Account *>(&AccountSessionSource::current());
    return !account || account->sessionReady();
}

} // namespace

std::shared_ptr<BookGlobalSearchLogic> BookGlobalSearchLogic::create()
{
    // The listeners need a weak pointer to this object, which is empty until a shared_ptr owns it,
    // so listening cannot start in the constructor.
    std::shared_ptr<BookGlobalSearchLogic> logic(new BookGlobalSearchLogic());
    logic->startListening();
    return logic;
}

// Fixes the session and the user this search belongs to; neither is assigned again. With nobody
// logged in the owner stays empty, and accountUnchanged is then false for the object's whole life,
// even after a login.
BookGlobalSearchLogic::BookGlobalSearchLogic()
    : m_sessionNumber(AccountSessionSource::current().sessionGeneration()),
      m_ownerUserId(AccountSessionSource::current().isLogin() ? AccountSessionSource::current().userId() : std::nullopt),
      m_repository(WriterSession::capture()), m_observerContext(std::make_unique<QObject>())
{
}

BookGlobalSearchLogic::~BookGlobalSearchLogic()
{
    dispose();
}

void BookGlobalSearchLogic::startListening()
{
    // The subscriptions are stored in this object, so a shared pointer in their handlers would
    // keep it alive through itself.
    const std::weak_ptr<BookGlobalSearchLogic> weak = weak_from_this();
    auto on = [this, weak](auto tag, auto action) {
        using E = typename decltype(tag)::type;
        m_subscriptions.push_back(eventBus.on<E>([weak, action](const E &event) {
            if (const auto logic = weak.lock()) action(*logic, event);
        }));
    };
    auto refresh = [](BookGlobalSearchLogic &l, const auto &) { l.scheduleRefresh(); };
    auto check = [](BookGlobalSearchLogic &l, const auto &) { l.checkAccount(); };
    on(std::type_identity<EditorDeleteChapterEvent>{}, refresh);
    on(std::type_identity<AutoCleanChapterTrashEvent>{}, refresh);
    on(std::type_identity<AutoCleanBookTrashEvent>{}, refresh);
    on(std::type_identity<SyncStateUpdateEvent>{}, [](BookGlobalSearchLogic &l, const SyncStateUpdateEvent &e) {
        if (e.status == SyncStatus::finished) l.scheduleRefresh();
    });
    on(std::type_identity<ContentVisibilityChangedEvent>{},
       [](BookGlobalSearchLogic &l, const ContentVisibilityChangedEvent &e) {
           if (e.displayChanged) l.onVisibilityChanged();
       });
    on(std::type_identity<UserInfoUpdatedEvent>{}, check);
    on(std::type_identity<AccountSessionChangedEvent>{}, check);
    on(std::type_identity<LoginSuccessEvent>{}, check);
    on(std::type_identity<LogoutSuccessEvent>{}, check);
    on(std::type_identity<TokenInvalidEvent>{}, [](BookGlobalSearchLogic &l, const TokenInvalidEvent &) {
        // Nothing sets this flag back, so after an expired token this object never searches again,
        // whatever the account reports later.
        l.m_tokenInvalid = true;
        l.checkAccount();
    });
    SyncUtil::instance().registerIdentityRepairListener(
        m_observerContext.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &) {
            if (const auto logic = weak.lock()) logic->scheduleRefresh();
        }));
    if (qGuiApp) {
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_observerContext.get(),
                         [weak](Qt::ApplicationState state) {
                             if (const auto logic = weak.lock())
                                 logic->didChangeAppLifecycleState(state == Qt::ApplicationActive);
                         });
    }
}

bool BookGlobalSearchLogic::accountUnchanged() const
{
    const AccountSessionSource &account = AccountSessionSource::current();
    // User id and session number must both match: a search opened by user 5 in session 3 is over
    // once the source reports session 4, even for user 5.
    return !m_disposed && !m_tokenInvalid && m_ownerUserId && account.sessionGeneration() == m_sessionNumber
           && account.userId() == m_ownerUserId && account.isLogin();
}

bool BookGlobalSearchLogic::maySearch() const
{
    return accountUnchanged() && globalSearchSessionReady();
}

// The loading flags must fall here because an overtaken search leaves them alone. Callers raise
// the generation first, or a running search could fill the list again.
void BookGlobalSearchLogic::clearResults()
{
    m_results.clear();
    m_cursor.reset();
    m_hasMore = false;
    m_loading = false;
    m_loadingMore = false;
}

void BookGlobalSearchLogic::setKeywordInput(const QString &text, bool composing)
{
    if (m_disposed) return;
    // A repeated report of the same input must not throw away a running search. The composing flag
    // counts as a change, since the end of composition may leave the text as it was and still has
    // to start the search.
    if (text == m_lastText && composing == m_lastComposing) return;
    m_lastText = text;
    m_lastComposing = composing;
    m_debounceTimer.cancel();
    m_refreshTimer.cancel();
    ++m_generation;
    m_query = text.trimmed();
    clearResults();
    m_searched = false;
    m_errorText.reset();
    if (m_scrollToTop) m_scrollToTop();
    notify();

    if (composing || m_query.isEmpty() || !maySearch()) return;
    const std::weak_ptr<BookGlobalSearchLogic> weak = weak_from_this();
    m_debounceTimer = core::Scheduler::instance().after(kDebounceMs, [weak] {
        if (const auto logic = weak.lock())
            core::spawnDetached(logic->search(), QStringLiteral("BookGlobalSearchLogic.search"));
    });
}

void BookGlobalSearchLogic::scheduleRefresh()
{
    if (m_disposed || m_viewingResult || !maySearch() || m_query.isEmpty() || m_lastComposing) return;
    const std::weak_ptr<BookGlobalSearchLogic> weak = weak_from_this();
    m_refreshTimer = core::Scheduler::instance().after(kRefreshMs, [weak] {
        if (const auto logic = weak.lock())
            core::spawnDetached(logic->search({.preserveResults = true}), QStringLiteral("BookGlobalSearchLogic.refresh"));
    });
}

void BookGlobalSearchLogic::didChangeAppLifecycleState(bool resumed)
{
    if (!resumed) return;
    checkAccount();
    scheduleRefresh();
}

void BookGlobalSearchLogic::onVisibilityChanged()
{
    if (m_disposed) return;
    ++m_generation;
    m_debounceTimer.cancel();
    clearResults();
    notify();
    scheduleRefresh();
}

void BookGlobalSearchLogic::checkAccount()
{
    if (m_disposed || maySearch()) return;
    ++m_generation;
    m_debounceTimer.cancel();
    m_refreshTimer.cancel();
    clearResults();
    m_errorText.reset();
    // A session that is merely not ready keeps the keyword, and so does a search opened as guest;
    // after a change of account the text goes too.
    if (!accountUnchanged() && !openedAsGuest()) {
        m_lastText.clear();
        m_query.clear();
        if (m_clearField) m_clearField();
    }
    notify();
}

QCoro::Task<> BookGlobalSearchLogic::search(SearchOptions options)
{
    // Holds the object through the waits below, even if its owner lets go meanwhile.
    const std::shared_ptr<BookGlobalSearchLogic> self = shared_from_this();
    m_debounceTimer.cancel();
    if (!maySearch()) {
        checkAccount();
        co_return;
    }
    if (m_viewingResult || m_lastComposing || m_query.isEmpty()) co_return;
    // Only loading a further page is refused while something loads; a new search or a refresh goes
    // ahead and overtakes the running one.
    if (options.more && (m_loading || m_loadingMore || !m_hasMore)) co_return;

    // If this search runs as number 8 and a keystroke raises the count to 9, its page is dropped
    // on arrival.
    const qint64 generation = ++m_generation;
    const QString query = m_query;
    const std::weak_ptr<BookGlobalSearchLogic> weak = self;
    const auto isCurrent = [weak, generation, query]() {
        const auto logic = weak.lock();
        return logic && logic->maySearch() && logic->m_generation == generation && logic->m_query == query;
    };
    const std::optional<BookSearchCursor> cursor = options.more ? m_cursor : std::nullopt;
    int limit = kPageSize;
    // A refresh reads again from the top and asks for as many rows as are shown: 75 shown gives a
    // limit of 75, 12 shown gives the page size of 30.
    if (options.preserveResults) limit = std::max<int>(kPageSize, int(m_results.size()));
    if (!options.more && !options.preserveResults) m_results.clear();
    m_loading = !options.more;
    m_loadingMore = options.more;
    m_errorText.reset();
    m_searched = true;
    notify();

    try {
        // Edits waiting to be saved must reach the database first, or the search would miss them.
        // A failure here lands in the same handlers as a failed query.
        QCoro::Task<> flushing = PendingSaveUtil::flushAll();
        co_await std::move(flushing);
        if (isCurrent()) {
            QCoro::Task<BookSearchPage> searching = m_repository.search(cursor, isCurrent, query, limit);
            const BookSearchPage page = co_await std::move(searching);
            if (isCurrent()) {
                QList<BookSearchResult> next = options.more ? m_results : QList<BookSearchResult>();
                for (const BookSearchResult &r : page.results) {
                    // Content may shift between pages, so a row can come twice: 30 shown plus a
                    // page of 30 with one known identity makes 59.
                    const bool shown = std::any_of(next.cbegin(), next.cend(), [&r](const BookSearchResult &s) {
                        return s.identity() == r.identity();
                    });
                    if (!shown) next.append(r);
                }
                m_results = next;
                m_hasMore = page.hasMore;
                // The cursor follows the last row of the page, not of the merged list, so paging
                // moves on even when that row was a duplicate.
                if (page.results.isEmpty()) m_cursor.reset();
                else m_cursor = page.results.back().cursor();
            }
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        if (isCurrent()) m_errorText = QString::fromUtf8(kSessionChangedText);
    } catch (...) {
        if (isCurrent()) {
            m_errorText = QString::fromUtf8(kSearchFailedText);
            LogUtil::e(QStringLiteral("书籍搜索失败：") + core::describeException(std::current_exception()), {}, false);
        }
    }
    // Only the latest search may lower the flags, otherwise an overtaken one would end the loading
    // state of its successor. The account is left out of the test, so the flags also fall when
    // searching is no longer allowed.
    if (!m_disposed && m_generation == generation) {
        m_loading = false;
        m_loadingMore = false;
        notify();
    }
}

QCoro::Task<std::optional<BookSearchTarget>> BookGlobalSearchLogic::select(BookSearchResult result)
{
    const std::shared_ptr<BookGlobalSearchLogic> self = shared_from_this();
    if (!maySearch() || m_viewingResult || m_opening || m_loading || m_loadingMore || m_lastComposing)
        co_return std::nullopt;
    // The generation is read here, not raised: new input, a started refresh or dispose during the
    // waits makes the choice stale and the answer empty.
    const qint64 generation = m_generation;
    const QString query = m_query;
    const auto isCurrent = [this, generation, query] {
        return maySearch() && m_generation == generation && m_query == query;
    };
    m_opening = true;
    notify();
    std::optional<BookSearchTarget> target;
    bool gone = false;
    try {
        QCoro::Task<> flushing = PendingSaveUtil::flushAll();
        co_await std::move(flushing);
        if (isCurrent()) {
            BookSearchTarget candidate{result.id, result.source, query, result.matchedInTitle, m_sessionNumber,
                                       m_ownerUserId};
            const BookSearchQuery reader(WriterSession::capture(), ContentVisibilityPreferences::books());
            QCoro::Task<QList<BookSearchCandidate>> reading =
                reader.readRows(result.source, QStringList{BookSearchLoader::resolveId(candidate)}, query);
            const QList<BookSearchCandidate> rows = co_await std::move(reading);
            if (isCurrent()) {
                if (rows.isEmpty()) gone = true;
                else target = candidate;
            }
        }
    } catch (...) {
        LogUtil::e(QStringLiteral("打开搜索结果失败：") + core::describeException(std::current_exception()), {}, false);
        if (isCurrent())
            core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(kOpenFailedText)),
                                QStringLiteral("BookGlobalSearchLogic.select"));
    }
    if (gone) {
        core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(kResultGoneText)),
                            QStringLiteral("BookGlobalSearchLogic.select"));
        if (!m_disposed)
            core::spawnDetached(search({.preserveResults = true}), QStringLiteral("BookGlobalSearchLogic.refresh"));
    }
    m_opening = false;
    if (!m_disposed) notify();
    co_return target;
}

// One-way switch: once set, search, refresh and select turn back. It raises the generation, so it
// has to come after select has delivered its target, or that selection counts as stale.
void BookGlobalSearchLogic::setViewingResult()
{
    if (m_disposed || m_viewingResult) return;
    m_viewingResult = true;
    ++m_generation;
    m_debounceTimer.cancel();
    m_refreshTimer.cancel();
    notify();
}

void BookGlobalSearchLogic::dispose()
{
    // The flag goes up first, so calls that arrive during the teardown return early, and the
    // second dispose from the destructor does nothing.
    if (m_disposed) return;
    m_disposed = true;
    ++m_generation;
    m_debounceTimer.cancel();
    m_refreshTimer.cancel();
    m_subscriptions.clear();
    if (m_observerContext) {
        SyncUtil::instance().unregisterIdentityRepairListener(m_observerContext.get());
        m_observerContext.reset();
    }
    m_scrollToTop = {};
    m_clearField = {};
    m_changes.dispose();
}
