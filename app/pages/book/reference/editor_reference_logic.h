#pragma once

// The controller of the editor's reference pane: the author's memo notes, their other
// books (with a read-only preview of any chapter) and their learning-centre favourites,
// looked up without leaving the chapter. It holds every piece of the pane's state, loads
// the memos and books from the local database and the favourites, learning books and
// articles from the service, follows account changes, sync runs and visibility changes,
// and keeps the small navigation stack of the learning views.
//
// One per editor page, registered right after the side bar's controller; it outlives the
// pane's view, so closing and reopening the panel keeps what was loaded. Stale work is
// dropped, not cancelled: each kind of load remembers its generation numbers before a
// wait and applies its result only while they are still current.

#include "pages/book/editor/editor_change_notifier.h"

#include "data/account/account_request_guard.h"
#include "entity/book/book_entity.h"
#include "entity/http/page_entity.h"
#include "entity/learning/learning_entities.h"
#include "entity/memo/memo_asset_entity.h"
#include "entity/memo/memo_group_entity.h"
#include "entity/memo/memo_note_entity.h"
#include "event/app_events.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

enum class EditorReferenceTab { memo = 0, favorite = 1, bookshelf = 2 };
enum class EditorReferenceLearningView { favorites, bookArticles, articleDetail };

struct EditorReferenceMemoSection {
    QString title;
    QList<MemoNoteEntity> notes;
};

// What the controller needs of the rest of the program; unset members use the running
// application's (the account, the editor's open book, the toast, the login dialog).
struct EditorReferenceServices {
    std::function<bool()> isLogin;
    std::function<QString()> openBookId;
    std::function<void(const QString &)> toast;
    std::function<void()> openLogin;
};

class EditorReferenceLogic : public std::enable_shared_from_this<EditorReferenceLogic> {
public:
    static constexpr const char *kTabKey = "editorReferenceTab";
    static constexpr int kFavoritePageSize = 10;
    static constexpr int kBookArticlePageSize = 20;
    static constexpr const char *kArticle = "article";
    static constexpr const char *kBook = "book";

    explicit EditorReferenceLogic(EditorReferenceServices services = {});
    ~EditorReferenceLogic();

    // Locator hooks.
    void onInit();
    void onClose();
    bool isClosed() const { return m_closed; }

    QCoro::Task<> ensureLoaded();
    QCoro::Task<> switchTab(EditorReferenceTab tab);
    QCoro::Task<> refreshCurrent();
    // The editor switched to another book: the book list must leave that one out.
    void resetForWritingBook();

    // ---- memos ----
    QCoro::Task<> loadMemos();
    QCoro::Task<> selectMemo(MemoNoteEntity note, bool notifyLoading = true);
    void closeMemoPreview();
    QList<EditorReferenceMemoSection> memoSections() const;
    // The memo order: pinned first (the most recently pinned first), then newest edit first.
    static bool memoBefore(const MemoNoteEntity &a, const MemoNoteEntity &b);

    // ---- own books ----
    QCoro::Task<> loadOwnBooks();
    QCoro::Task<> refreshOwnBooks();
    QCoro::Task<> openOwnBook(BookEntity book);
    QCoro::Task<> openOwnBookChapter(ChapterEntity chapter);
    void backOwnBookList();
    void backOwnChapterList();
    // The chapter's text as the preview shows it: without trailing white space.
    static QString prepareChapterPreviewText(const QString &content);

    // ---- learning ----
    QCoro::Task<> ensureFavoritesLoaded();
    QCoro::Task<> loadFavorites(int page, QString targetType);
    QCoro::Task<> switchFavoriteTargetType(QString targetType);
    bool loadingFavorites() const { return m_favoriteLoadingTypes.contains(m_favoriteTargetType); }
    QCoro::Task<> openFavoriteArticle(LearningFavoriteEntity favorite);
    QCoro::Task<> openFavoriteBook(LearningFavoriteEntity favorite);
    QCoro::Task<> openBookArticle(LearningArticleSummaryEntity article);
    QCoro::Task<> loadBook();
    QCoro::Task<> loadBookArticles(int page);
    QCoro::Task<> toggleCurrentBookFavorite();
    void backLearningView();
    void resetLearningToFavorites();
    bool isLogin() const;

    // ---- state ----
    EditorReferenceTab activeTab() const { return m_activeTab; }
    qint64 paneAccountGeneration() const { return m_paneAccountGeneration; }
    bool memosLoaded() const { return m_memosLoaded; }
    bool loadingMemos() const { return m_loadingMemos; }
    const QString &memoError() const { return m_memoError; }
    const QList<MemoGroupEntity> &memoGroups() const { return m_memoGroups; }
    const QList<MemoNoteEntity> &memoNotes() const { return m_memoNotes; }
    const std::optional<MemoNoteEntity> &selectedMemo() const { return m_selectedMemo; }
    const QList<MemoAssetEntity> &selectedMemoAssets() const { return m_selectedMemoAssets; }

    bool ownBooksLoaded() const { return m_ownBooksLoaded; }
    bool loadingOwnBooks() const { return m_loadingOwnBooks; }
    const QList<BookEntityPtr> &ownBooks() const { return m_ownBooks; }
    const QString &ownBooksError() const { return m_ownBooksError; }
    const std::optional<BookEntity> &selectedOwnBook() const { return m_selectedOwnBook; }
    bool loadingOwnBook() const { return m_loadingOwnBook; }
    const QString &ownBookError() const { return m_ownBookError; }
    const QString &openingChapterId() const { return m_openingChapterId; }
    const std::optional<ChapterEntity> &previewChapter() const { return m_previewChapter; }

    EditorReferenceLearningView learningView() const { return m_learningView; }
    const QList<EditorReferenceLearningView> &learningBackStack() const { return m_learningBackStack; }
    const QString &favoriteTargetType() const { return m_favoriteTargetType; }
    const QSet<QString> &favoriteLoadingTypes() const { return m_favoriteLoadingTypes; }
    const std::optional<PageEntity> &favoritePage(const QString &targetType) const;
    const QList<LearningFavoriteEntity> &favorites(const QString &targetType) const;
    const std::optional<PageEntity> &shownFavoritePage() const { return favoritePage(m_favoriteTargetType); }
    const QList<LearningFavoriteEntity> &shownFavorites() const { return favorites(m_favoriteTargetType); }
    std::optional<qint64> learningBookId() const { return m_learningBookId; }
    const std::optional<LearningBookSummaryEntity> &learningBook() const { return m_learningBook; }
    bool loadingLearningBook() const { return m_loadingLearningBook; }
    bool loadingBookArticles() const { return m_loadingBookArticles; }
    const std::optional<PageEntity> &learningBookArticlePage() const { return m_learningBookArticlePage; }
    const QList<LearningArticleSummaryEntity> &learningBookArticles() const { return m_learningBookArticles; }
    const std::optional<LearningArticleDetailEntity> &currentArticle() const { return m_currentArticle; }

    [[nodiscard]] EditorChangeNotifier::Subscription listen(std::function<void()> listener)
    {
        return m_changes.listen(std::move(listener));
    }
    // How often the controller notified (tests count rebuilds by it).
    int notifications() const { return m_notifications; }

private:
    void notify();
    void toast(const QString &message) const;
    QString openBookId() const;
    void handleAccountChanged();
    void handleSync(const SyncStateUpdateEvent &event);
    void handleVisibilityChanged();
    void pushLearningView(EditorReferenceLearningView view);
    QCoro::Task<> refreshArticle();
    QCoro::Task<> openArticleInPane(LearningArticleSummaryEntity article);
    QCoro::Task<> loadMemosGuarded();
    void clearOwnBookSelection();

    EditorReferenceServices m_services;
    bool m_closed = false;
    EditorReferenceTab m_activeTab = EditorReferenceTab::memo;

    qint64 m_paneAccountGeneration = 0;
    qint64 m_memoSelectGeneration = 0;
    qint64 m_memoLoadGeneration = 0;
    qint64 m_learningBookGeneration = 0;
    qint64 m_bookArticlesGeneration = 0;
    qint64 m_ownBooksGeneration = 0;
    qint64 m_ownBookGeneration = 0;
    qint64 m_ownChapterGeneration = 0;
    qint64 m_visibilityGeneration = 0;

    bool m_memosLoaded = false;
    bool m_loadingMemos = false;
    QString m_memoError;
    QList<MemoGroupEntity> m_memoGroups;
    QList<MemoNoteEntity> m_memoNotes;
    std::optional<MemoNoteEntity> m_selectedMemo;
    QList<MemoAssetEntity> m_selectedMemoAssets;
    bool m_memoSyncPending = false;
    bool m_bookSyncPending = false;

    bool m_ownBooksLoaded = false;
    bool m_loadingOwnBooks = false;
    QList<BookEntityPtr> m_ownBooks;
    QString m_ownBooksError;
    std::optional<BookEntity> m_selectedOwnBook;
    bool m_loadingOwnBook = false;
    QString m_ownBookError;
    QString m_openingChapterId;
    std::optional<ChapterEntity> m_previewChapter;

    EditorReferenceLearningView m_learningView = EditorReferenceLearningView::favorites;
    QList<EditorReferenceLearningView> m_learningBackStack;
    QString m_favoriteTargetType = QString::fromLatin1(kArticle);
    QHash<QString, qint64> m_favoriteGenerations;
    QSet<QString> m_favoriteLoadingTypes;
    std::optional<PageEntity> m_articleFavoritePage;
    std::optional<PageEntity> m_bookFavoritePage;
    QList<LearningFavoriteEntity> m_articleFavorites;
    QList<LearningFavoriteEntity> m_bookFavorites;
    std::optional<qint64> m_learningBookId;
    std::optional<LearningBookSummaryEntity> m_learningBook;
    bool m_loadingLearningBook = false;
    bool m_loadingBookArticles = false;
    std::optional<PageEntity> m_learningBookArticlePage;
    QList<LearningArticleSummaryEntity> m_learningBookArticles;
    std::optional<LearningArticleDetailEntity> m_currentArticle;

    AccountRequestGuard m_requests;
    EventSubscription m_visibilitySubscription;
    EventSubscription m_loginSubscription;
    EventSubscription m_logoutSubscription;
    EventSubscription m_syncSubscription;
    EditorChangeNotifier m_changes;
    int m_notifications = 0;
};
