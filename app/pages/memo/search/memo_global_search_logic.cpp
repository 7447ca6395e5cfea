/*
 * Runs the global memo search: typed text starts a delayed query, further pages are appended, and
 * a chosen result is checked against the database before it is handed over. A generation counter
 * ties the asynchronous parts together; new input, a new search, a visibility change and disposal
 * all advance it, and work that resumes under an older number drops its result. Events from the
 * rest of the app lead to a delayed refresh that keeps the shown rows. Callbacks hold weak
 * references while running coroutines hold strong ones, so a pending timer does not keep the
 * object alive but a running search does.
 */
#include "pages/memo/search/memo_global_search_logic.h"

#include "core/async.h"
#include "data/local/account_session_source.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "widget/hud_util.h"

#include <QGuiApplication>
#include <QObject>

std::shared_ptr<MemoGlobalSearchLogic> MemoGlobalSearchLogic::create()
{
    std::shared_ptr<MemoGlobalSearchLogic> logic(new MemoGlobalSearchLogic());
    // Listening starts here and not in the constructor, because weak_from_this() yields an empty
    // pointer until a shared_ptr owns the object.
    logic->startListening();
    return logic;
}

MemoGlobalSearchLogic::MemoGlobalSearchLogic()
    : m_session(WriterSession::capture()), m_repository(m_session),
      m_sessionGeneration(AccountSessionSource::current().sessionGeneration()),
      m_observerContext(std::make_unique<QObject>())
{
}

MemoGlobalSearchLogic::~MemoGlobalSearchLogic()
{
    dispose();
}

void MemoGlobalSearchLogic::startListening()
{
    const std::weak_ptr<MemoGlobalSearchLogic> weak = weak_from_this();
    // The tag carries the event type as a value, so one lambda can subscribe to several types. It
    // runs only inside this call; the stored handlers capture just the weak pointer.
    auto refreshOn = [this, weak](auto tag) {
        using E = typename decltype(tag)::type;
        m_subscriptions.push_back(eventBus.on<E>([weak](const E &) {
            if (const auto logic = weak.lock()) logic->scheduleDataRefresh();
        }));
    };
    refreshOn(std::type_identity<MemoDataChangedEvent>{});
    refreshOn(std::type_identity<AutoCleanMemoTrashEvent>{});
    m_subscriptions.push_back(eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &event) {
        if (event.status != SyncStatus::finished) return;
        if (const auto logic = weak.lock()) logic->scheduleDataRefresh();
    }));
    m_subscriptions.push_back(eventBus.on<ContentVisibilityChangedEvent>([weak](const ContentVisibilityChangedEvent &e) {
        if (!e.displayChanged) return;
        if (const auto logic = weak.lock()) logic->onVisibilityChanged();
    }));
    // The context object serves as the key under which dispose() unregisters this listener, and as
    // the receiver whose destruction drops the connection below.
    SyncUtil::instance().registerIdentityRepairListener(
        m_observerContext.get(), SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &) {
            if (const auto logic = weak.lock()) logic->scheduleDataRefresh();
        }));
    if (qGuiApp) {
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_observerContext.get(),
                         [weak](Qt::ApplicationState state) {
                             if (const auto logic = weak.lock()) logic->didChangeAppLifecycleState(state == Qt::ApplicationActive);
                         });
    }
}

void MemoGlobalSearchLogic::setKeywordInput(const QString &text, bool composing)
{
    if (m_disposed) return;
    // A repeated notice with the same text and composing state must not clear the results or
    // restart the delay. When an input method commits unchanged text, the flag alone differs and
    // the search goes ahead.
    if (text == m_lastText && composing == m_lastComposing) return;
    m_lastText = text;
    m_lastComposing = composing;

    m_debounceTimer.cancel();
    m_refreshTimer.cancel();
    // Makes a search in flight stale. Such a search no longer clears the loading flags when it
    // ends, so they are reset here.
    ++m_generation;
    m_keyword = text.trimmed();
    m_results.clear();
    m_cursor.reset();
    m_hasMore = false;
    m_hasSearched = false;
    m_loading = false;
    m_loadingMore = false;
    m_errorText.reset();
    if (m_scrollToTop) m_scrollToTop();
    notify();

    // Text still being composed is not final, so the list stays empty until the commit arrives as
    // another call.
    if (composing || m_keyword.isEmpty()) return;
    const std::weak_ptr<MemoGlobalSearchLogic> weak = weak_from_this();
    m_debounceTimer = core::Scheduler::instance().after(kDebounceMs, [weak] {
        if (const auto logic = weak.lock()) core::spawnDetached(logic->search(), QStringLiteral("MemoGlobalSearchLogic.search"));
    });
}

// Leaves the generation and the rows alone, so the list stays visible and a running search may
// still finish until the timer fires.
void MemoGlobalSearchLogic::scheduleDataRefresh()
{
    if (m_disposed || m_keyword.isEmpty() || m_lastComposing) return;
    const std::weak_ptr<MemoGlobalSearchLogic> weak = weak_from_this();
    m_refreshTimer = core::Scheduler::instance().after(kRefreshMs, [weak] {
        if (const auto logic = weak.lock())
            core::spawnDetached(logic->search({.preserveResults = true}), QStringLiteral("MemoGlobalSearchLogic.refresh"));
    });
}

void MemoGlobalSearchLogic::didChangeAppLifecycleState(bool resumed)
{
    if (resumed) scheduleDataRefresh();
}

void MemoGlobalSearchLogic::onVisibilityChanged()
{
    if (m_disposed) return;
    ++m_generation;
    m_debounceTimer.cancel();
    // The rows go at once, since they were found under the old visibility setting and may include
    // notes that should no longer show.
    m_results.clear();
    m_cursor.reset();
    m_hasMore = false;
    m_loading = false;
    m_loadingMore = false;
    notify();
    scheduleDataRefresh();
}

// Works in three ways: a fresh search empties the list, a refresh keeps the old rows until the new
// ones replace them, and a request for more appends the next page. A refresh or fresh search
// overtakes whatever is running; a request for more gives way to it.
QCoro::Task<> MemoGlobalSearchLogic::search(SearchOptions options)
{
    // Keeps the object alive across the waits below, even if its last outside owner lets go.
    const std::shared_ptr<MemoGlobalSearchLogic> self = shared_from_this();
    m_debounceTimer.cancel();
    if (m_disposed || m_lastComposing || m_keyword.isEmpty()) co_return;
    if (options.more && (m_loading || m_loadingMore || !m_hasMore)) co_return;

    const qint64 token = ++m_generation;
    const QString keyword = m_keyword;
    const std::weak_ptr<MemoGlobalSearchLogic> weak = self;
    // Also handed to the repository, so the query itself can ask whether its answer is still
    // wanted.
    const auto isCurrent = [weak, token, keyword]() {
        const auto logic = weak.lock();
        return logic && !logic->m_disposed && logic->m_generation == token && logic->m_keyword == keyword;
    };

    const std::optional<MemoSearchCursor> cursor = options.more ? m_cursor : std::nullopt;
    int limit = kPageSize;
    // A refresh asks for at least as many rows as are shown: if 75 are loaded and kPageSize is
    // smaller, it requests 75, so the list does not shrink to one page.
    if (options.preserveResults) limit = std::max<int>(kPageSize, int(m_results.size()));
    if (!options.more && !options.preserveResults) m_results.clear();
    m_loading = !options.more;
    m_loadingMore = options.more;
    m_errorText.reset();
    m_hasSearched = true;
    notify();

    try {
        // Edits still waiting to be saved are written first, so the query can find them.
        QCoro::Task<> flushing = PendingSaveUtil::flushAll();
        co_await flushing;
        if (isCurrent()) {
            QCoro::Task<MemoSearchPage> searching = m_repository.search(cursor, isCurrent, keyword, limit);
            const MemoSearchPage page = co_await searching;
            if (isCurrent()) {
                if (options.more) {
                    for (const MemoSearchResult &r : page.results) {
                        // A note edited between two pages can turn up again in the later one; rows
                        // already listed by id are skipped.
                        const bool shown = std::any_of(m_results.cbegin(), m_results.cend(),
                                                       [&r](const MemoSearchResult &s) { return s.id == r.id; });
                        if (!shown) m_results.append(r);
                    }
                } else {
                    m_results = page.results;
                }
                m_hasMore = page.hasMore;
                if (page.results.isEmpty()) m_cursor.reset();
                else m_cursor = MemoSearchCursor{page.results.back().id, page.results.back().updatedAt};
            }
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        if (isCurrent()) m_errorText = QString::fromUtf8(kSessionChangedText);
    } catch (...) {
        if (isCurrent()) {
            m_errorText = QString::fromUtf8(kSearchFailedText);
            LogUtil::e(QStringLiteral("备忘录搜索失败：") + core::describeException(std::current_exception()), {},
                       false);
        }
    }
    // If a newer search has started, the flags belong to it. With token 4 and generation 5 nothing
    // is touched here, and search 5 clears them when it ends.
    if (!m_disposed && m_generation == token) {
        m_loading = false;
        m_loadingMore = false;
        notify();
    }
}

// Gives a target only if the note still exists, is visible and the search has not moved on during
// the waits; otherwise the result is empty. A note that is gone also brings a message and a
// refresh, while a stale request ends silently.
QCoro::Task<std::optional<MemoSearchTarget>> MemoGlobalSearchLogic::select(MemoSearchResult result)
{
    const std::shared_ptr<MemoGlobalSearchLogic> self = shared_from_this();
    if (!canSearch() || m_opening || m_loading || m_loadingMore || m_lastComposing) co_return std::nullopt;
    // Turns away a second click until this one is done, and is cleared on the common way out
    // below.
    m_opening = true;
    notify();
    const qint64 generation = m_generation;
    const QString keyword = m_keyword;
    std::optional<MemoSearchTarget> target;
    bool gone = false;
    try {
        QCoro::Task<> flushing = PendingSaveUtil::flushAll();
        co_await flushing;
        if (canSearch() && m_generation == generation && m_keyword == keyword) {
            // A sync may have replaced the note's id since the result was listed, so the current
            // id is looked up and passed on in the target.
            const QString noteId = SyncUtil::instance().resolveIdentity(QStringLiteral("memoNote"), result.id);
            QCoro::Task<std::optional<MemoNoteEntity>> reading =
                TBMemoNote(m_session).findMemoNote(noteId, ContentVisibilityPreferences::memos());
            const std::optional<MemoNoteEntity> note = co_await reading;
            if (!canSearch() || m_generation != generation || m_keyword != keyword) {
                // Stale: typing or another search moved on; nothing is handed over.
            } else if (!note || note->isDeleted() || note->expunged != 0) {
                gone = true;
            } else {
                target = MemoSearchTarget{noteId, keyword, result.titleMatched, m_sessionGeneration};
            }
        }
    } catch (...) {
        // A stale request says nothing.
        if (canSearch() && m_generation == generation && m_keyword == keyword) {
            LogUtil::e(QStringLiteral("打开搜索结果失败：") + core::describeException(std::current_exception()), {},
                       false);
            core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(kOpenFailedText)),
                                QStringLiteral("MemoGlobalSearchLogic.select"));
        }
    }
    if (gone) {
        core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(kNoteGoneText)),
                            QStringLiteral("MemoGlobalSearchLogic.select"));
        // Started after the staleness checks, because search() advances the generation and would
        // make this very request look stale.
        if (!m_disposed) core::spawnDetached(search({.preserveResults = true}), QStringLiteral("MemoGlobalSearchLogic.refresh"));
    }
    m_opening = false;
    if (!m_disposed) notify();
    co_return target;
}

void MemoGlobalSearchLogic::dispose()
{
    if (m_disposed) return;
    // Set before anything is released, so a callback that still gets through returns early; the
    // new generation does the same for suspended searches. Later calls, including the
    // destructor's, return at the top.
    m_disposed = true;
    ++m_generation;
    m_debounceTimer.cancel();
    m_refreshTimer.cancel();
    m_subscriptions.clear();
    if (m_observerContext) {
        // Must come before the reset, which destroys the object whose address is the key.
        SyncUtil::instance().unregisterIdentityRepairListener(m_observerContext.get());
        m_observerContext.reset();
    }
    m_scrollToTop = {};
    m_changes.dispose();
}
