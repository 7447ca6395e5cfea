#pragma once

// The controller of the global book search: one keyword searched over every book,
// volume, chapter and outline of the logged-in account's database, page by page, kept
// fresh while content changes underneath.
//
// Keystrokes are debounced by 300 ms, change events by 180 ms; nothing is searched while
// an input method composes. Every change that makes running work stale raises a
// generation, and a search writes its outcome only while its generation and keyword are
// still current. The search belongs to the account session it was opened in: another
// user, another session, a logout or an expired login clears it. Opened with nobody
// logged in it searches nothing and says so.

#include "core/clock.h"
#include "data/search/book_search.h"
#include "data/search/book_search_loader.h"
#include "event/event_bus.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

class BookGlobalSearchLogic : public std::enable_shared_from_this<BookGlobalSearchLogic> {
public:
    static constexpr qint64 kDebounceMs = 300;
    static constexpr qint64 kRefreshMs = 180;
    static constexpr int kPageSize = 30;
    static constexpr const char *kSessionChangedText = "登录状态已变化，请重新进入搜索";
    static constexpr const char *kSearchFailedText = "保存或搜索失败，请重试";
    static constexpr const char *kResultGoneText = "该结果已更新、删除或移动，请重新搜索";
    static constexpr const char *kOpenFailedText = "打开书籍失败，请重试";
    static constexpr const char *kAccountChangedText = "登录状态已变化，请返回后重新进入搜索";
    static constexpr const char *kGuestText = "登录后可搜索本机全部书籍";

    static std::shared_ptr<BookGlobalSearchLogic> create();
    ~BookGlobalSearchLogic();

    // ---- the keyword field ------------------------------------------------------------
    void setKeywordInput(const QString &text, bool composing);
    void setScrollToTop(std::function<void()> scrollToTop) { m_scrollToTop = std::move(scrollToTop); }
    void setClearField(std::function<void()> clearField) { m_clearField = std::move(clearField); }

    // ---- searching --------------------------------------------------------------------
    struct SearchOptions {
        bool more = false;
        bool preserveResults = false;
    };
    QCoro::Task<> search(SearchOptions options);
    QCoro::Task<> search() { return search(SearchOptions{}); }
    void scheduleRefresh();
    void checkAccount();
    void didChangeAppLifecycleState(bool resumed);
    void onVisibilityChanged();

    // Verifies a chosen hit; none when it vanished (toast, list refreshed), when the
    // search moved on, or on a failure (toast).
    QCoro::Task<std::optional<BookSearchTarget>> select(BookSearchResult result);
    void setViewingResult();
    void dispose();

    // ---- state ------------------------------------------------------------------------
    // The account it was opened in is still the logged-in, ready one.
    bool maySearch() const;
    // The same user and session as at opening, still logged in (readiness aside).
    bool accountUnchanged() const;
    // Nobody was logged in when it opened.
    bool openedAsGuest() const { return !m_ownerUserId.has_value(); }
    const QList<BookSearchResult> &results() const { return m_results; }
    const QString &query() const { return m_query; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasSearched() const { return m_searched; }
    bool hasMore() const { return m_hasMore; }
    bool isOpening() const { return m_opening; }
    bool isViewingResult() const { return m_viewingResult; }
    bool isComposing() const { return m_lastComposing; }
    bool isDisposed() const { return m_disposed; }
    qint64 generation() const { return m_generation; }
    qint64 sessionNumber() const { return m_sessionNumber; }
    std::optional<qint64> ownerUserId() const { return m_ownerUserId; }

    [[nodiscard]] EditorChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

private:
    BookGlobalSearchLogic();
    void startListening();
    void clearResults();
    void notify() { m_changes.notify(); }

    qint64 m_sessionNumber = 0;
    std::optional<qint64> m_ownerUserId;
    BookSearchRepository m_repository;

    QList<BookSearchResult> m_results;
    QString m_query;
    std::optional<QString> m_errorText;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_searched = false;
    bool m_hasMore = false;
    bool m_opening = false;
    bool m_viewingResult = false;
    bool m_disposed = false;
    bool m_tokenInvalid = false;
    std::optional<BookSearchCursor> m_cursor;
    QString m_lastText;
    bool m_lastComposing = false;
    qint64 m_generation = 0;

    core::TimerHandle m_debounceTimer;
    core::TimerHandle m_refreshTimer;
    std::vector<EventSubscription> m_subscriptions;
    std::unique_ptr<QObject> m_observerContext;
    std::function<void()> m_scrollToTop;
    std::function<void()> m_clearField;
    EditorChangeNotifier m_changes;
};
