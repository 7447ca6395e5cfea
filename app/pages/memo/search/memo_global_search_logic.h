#pragma once

// The controller of the memo search dialog: one keyword typed in its box, searched over
// every memo note of the database this dialog was opened on (the account's, or the
// guest's own), page by page, and kept fresh while the data changes underneath.
//
// Keystrokes are debounced by 300 ms and data changes by 180 ms; nothing is searched while
// an input method composes. Every state change raises a generation, and an asynchronous
// step writes its result only while its generation and keyword are still current, so a
// stale search never overwrites a newer one. The dialog it was opened on belongs to one
// account session: once that session has ended every search says
// "登录状态已变化，请重新进入搜索".

#include "core/clock.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_search.h"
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

// What choosing a result hands to the memo page.
struct MemoSearchTarget {
    QString noteId; // resolved through the identity repairs
    QString keyword;
    bool titleMatched = false;
    // The account session the search ran in; the page ignores a target of another.
    qint64 sessionGeneration = 0;
};

class MemoGlobalSearchLogic : public std::enable_shared_from_this<MemoGlobalSearchLogic> {
public:
    static constexpr qint64 kDebounceMs = 300;
    static constexpr qint64 kRefreshMs = 180;
    static constexpr int kPageSize = 30;
    static constexpr const char *kSessionChangedText = "登录状态已变化，请重新进入搜索";
    static constexpr const char *kSearchFailedText = "搜索失败，请重试";
    static constexpr const char *kNoteGoneText = "该备忘录已隐藏、删除或不存在";
    static constexpr const char *kOpenFailedText = "打开备忘录失败，请重试";

    // Starts listening to the bus, identity repairs and the application's return to the
    // foreground; the search runs on the database session current now.
    static std::shared_ptr<MemoGlobalSearchLogic> create();
    ~MemoGlobalSearchLogic();

    // ---- the keyword box --------------------------------------------------------------
    // The box's text and whether an input method composes in it, on every change.
    void setKeywordInput(const QString &text, bool composing);
    // Scrolls the result list to its top (the view's, when attached).
    void setScrollToTop(std::function<void()> scrollToTop) { m_scrollToTop = std::move(scrollToTop); }

    // ---- searching --------------------------------------------------------------------
    struct SearchOptions {
        bool more = false;            // the next page, appended
        bool preserveResults = false; // a silent refresh of everything shown
    };
    QCoro::Task<> search(SearchOptions options);
    QCoro::Task<> search() { return search(SearchOptions{}); }
    // Restarts the 180 ms refresh (nothing without a keyword or while composing).
    void scheduleDataRefresh();
    // The application came back to the foreground.
    void didChangeAppLifecycleState(bool resumed);

    // Opens a result: saves pending edits, then re-reads the note. None when it is gone
    // (toast, results refreshed), when the search moved on meanwhile, or on a failure
    // (toast).
    QCoro::Task<std::optional<MemoSearchTarget>> select(MemoSearchResult result);

    void dispose();

    // ---- state ------------------------------------------------------------------------
    const QList<MemoSearchResult> &results() const { return m_results; }
    const QString &keyword() const { return m_keyword; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasSearched() const { return m_hasSearched; }
    bool hasMore() const { return m_hasMore; }
    bool isOpening() const { return m_opening; }
    bool isDisposed() const { return m_disposed; }
    bool isComposing() const { return m_lastComposing; }
    // The account session the dialog was opened in is still the current one.
    bool canSearch() const { return !m_disposed && m_session.isCurrent(); }
    const std::optional<MemoSearchCursor> &cursor() const { return m_cursor; }
    qint64 generation() const { return m_generation; }
    qint64 sessionGeneration() const { return m_sessionGeneration; }

    [[nodiscard]] EditorChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }

private:
    MemoGlobalSearchLogic();
    void startListening();
    void onVisibilityChanged();
    void notify() { m_changes.notify(); }

    WriterSession m_session;
    MemoSearchRepository m_repository;
    qint64 m_sessionGeneration = 0;

    QList<MemoSearchResult> m_results;
    QString m_keyword;
    std::optional<QString> m_errorText;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasSearched = false;
    bool m_hasMore = false;
    bool m_opening = false;
    bool m_disposed = false;
    std::optional<MemoSearchCursor> m_cursor;
    QString m_lastText;
    bool m_lastComposing = false;
    qint64 m_generation = 0;

    core::TimerHandle m_debounceTimer;
    core::TimerHandle m_refreshTimer;
    std::vector<EventSubscription> m_subscriptions;
    std::unique_ptr<QObject> m_observerContext;
    std::function<void()> m_scrollToTop;
    EditorChangeNotifier m_changes;
};
