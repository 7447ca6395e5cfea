/*
 * Keeps the state behind the reference pane and fills it with coroutines: memos, the writer's
 * other books and, by m_learningView, favourites, a learning book or an article. ensureLoaded and
 * refreshCurrent pick a loader by the active tab; the database loaders set a loading flag, notify,
 * await the read, then publish the result and notify again. Memo, book and chapter reads carry
 * generation counters. Whatever makes a running read obsolete raises its counter, and the
 * coroutine compares its captured values after resuming and drops the result on a mismatch. Events
 * subscribed to in onInit lead back into the same loaders.
 */
#include "pages/book/reference/editor_reference_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/mapper/tb_memo_group.h"
#include "data/local/mapper/tb_memo_note.h"
#include "data/local/writer_session.h"
#include "data/sync/content_visibility_policy.h"
#include "pages/book/book_editor_logic.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"
#include "widget/sync/sync_feedback_actions.h"

#include <algorithm>
#include <exception>

namespace {

// A missing id becomes an empty string, so ids can be compared directly, but two records without
// one count as equal.
QString idOf(const BookEntity &book)
{
    return book.id.optional().value_or(QString());
}

QString idOf(const ChapterEntity &chapter)
{
    return chapter.id.optional().value_or(QString());
}

} // namespace

// A function left empty in the services is allowed: toast, openBookId and isLogin test theirs
// before the call and otherwise use the application's own objects.
EditorReferenceLogic::EditorReferenceLogic(EditorReferenceServices services) : m_services(std::move(services)) {}

EditorReferenceLogic::~EditorReferenceLogic()
{
    // onClose only invalidates the requests. The final dispose comes with destruction, which a
    // running coroutine puts off while it holds its shared_from_this copy.
    m_requests.dispose();
}

void EditorReferenceLogic::notify()
{
    // Counted before the listeners are told, so one that reads the counter already sees this
    // round.
    ++m_notifications;
    m_changes.notify();
}

void EditorReferenceLogic::toast(const QString &message) const
{
    if (m_services.toast) {
        m_services.toast(message);
        return;
    }
    // Showing a toast is itself a task; it is detached so that this plain function can return at
    // once.
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("EditorReferenceLogic.toast"));
}

QString EditorReferenceLogic::openBookId() const
{
    if (m_services.openBookId) return m_services.openBookId();
    // With no editor registered the id is empty, and loadOwnBooks then leaves out no book that has
    // an id.
    if (!Get::isRegistered<BookEditorLogic>()) return QString();
    return idOf(Get::find<BookEditorLogic>()->book());
}

bool EditorReferenceLogic::isLogin() const
{
    if (m_services.isLogin) return m_services.isLogin();
    return Account::instance().isLogin();
}

// ---- life cycle ----------------------------------------------------------------------------

void EditorReferenceLogic::onInit()
{
    // The handlers hold a weak pointer so that the event bus does not keep this object alive.
    // weak_from_this needs an owning shared_ptr, which does not exist yet in the constructor, so
    // subscribing belongs here.
    std::weak_ptr<EditorReferenceLogic> weak = weak_from_this();
    m_visibilitySubscription = eventBus.on<ContentVisibilityChangedEvent>([weak](const ContentVisibilityChangedEvent &e) {
        if (auto self = weak.lock(); self && !self->m_closed && e.displayChanged) self->handleVisibilityChanged();
    });
    if (HiveUtil::isOpen()) {
        const qint64 stored = HiveUtil().getInt(QString::fromLatin1(kTabKey));
        // The stored number is checked before the cast: a 3, for example, would match no case of
        // the tab switches, so it is ignored and the default tab stays.
        if (stored >= 0 && stored <= 2) m_activeTab = EditorReferenceTab(int(stored));
    }
    // Generic in its argument so that one handler serves both login and logout.
    const auto accountChanged = [weak](const auto &) {
        if (auto self = weak.lock(); self && !self->m_closed) self->handleAccountChanged();
    };
    m_loginSubscription = eventBus.on<LoginSuccessEvent>(accountChanged);
    m_logoutSubscription = eventBus.on<LogoutSuccessEvent>(accountChanged);
    m_syncSubscription = eventBus.on<SyncStateUpdateEvent>([weak](const SyncStateUpdateEvent &e) {
        if (auto self = weak.lock(); self && !self->m_closed) self->handleSync(e);
    });
}

void EditorReferenceLogic::onClose()
{
    m_visibilitySubscription.cancel();
    // Coroutines still running keep the object alive past this call. The raised generation and
    // m_closed both make a pending loadMemos drop its result, and m_closed turns later
    // ensureLoaded calls into no-ops.
    ++m_visibilityGeneration;
    m_loginSubscription.cancel();
    m_logoutSubscription.cancel();
    m_syncSubscription.cancel();
    m_closed = true;
    m_requests.invalidate();
}

QCoro::Task<> EditorReferenceLogic::ensureLoaded()
{
    // Held in the coroutine frame so that the object survives every co_await below, even if the
    // pane lets go of it meanwhile.
    auto self = shared_from_this();
    if (m_closed) co_return;
    switch (m_activeTab) {
    case EditorReferenceTab::memo:
        // A load already under way is neither repeated nor awaited, so a return from here does not
        // promise that the memos have arrived.
        if (!m_memosLoaded && !m_loadingMemos) {
            QCoro::Task<> loading = loadMemos();
            co_await std::move(loading);
        }
        break;
    case EditorReferenceTab::favorite: {
        QCoro::Task<> loading = ensureFavoritesLoaded();
        co_await std::move(loading);
        break;
    }
    case EditorReferenceTab::bookshelf:
        if (!m_ownBooksLoaded && !m_loadingOwnBooks) {
            QCoro::Task<> loading = loadOwnBooks();
            co_await std::move(loading);
        }
        break;
    }
}

QCoro::Task<> EditorReferenceLogic::switchTab(EditorReferenceTab tab)
{
    auto self = shared_from_this();
    // Choosing the active tab again does nothing; a forced reload goes through refreshCurrent.
    if (tab == m_activeTab) co_return;
    m_activeTab = tab;
    if (HiveUtil::isOpen()) {
        // Storing the choice is detached, so a slow write does not hold up the switch.
        QCoro::Task<> storing = HiveUtil().setInt(QString::fromLatin1(kTabKey), int(tab));
        core::spawnDetached(std::move(storing), QStringLiteral("EditorReferenceLogic.storeTab"));
    }
    // Listeners hear of the new tab before its data is loaded, so the pane can change over at
    // once.
    notify();
    QCoro::Task<> loading = ensureLoaded();
    co_await std::move(loading);
}

QCoro::Task<> EditorReferenceLogic::refreshCurrent()
{
    auto self = shared_from_this();
    // Unlike ensureLoaded, this ignores the loaded and loading flags and always reads again. Memos
    // and the bookshelf return inside this switch; only the favourites tab goes on to the second
    // one, which reloads the level on show.
    switch (m_activeTab) {
    case EditorReferenceTab::memo: {
        QCoro::Task<> loading = loadMemos();
        co_await std::move(loading);
        co_return;
    }
    case EditorReferenceTab::bookshelf: {
        QCoro::Task<> loading = refreshOwnBooks();
        co_await std::move(loading);
        co_return;
    }
    case EditorReferenceTab::favorite: break;
    }
    switch (m_learningView) {
    case EditorReferenceLearningView::favorites: {
        // Reloads the page on show, or page 1 while none has arrived.
        const auto &page = shownFavoritePage();
        QCoro::Task<> loading = loadFavorites(page ? page->currentPage : 1, m_favoriteTargetType);
        co_await std::move(loading);
        break;
    }
    case EditorReferenceLearningView::bookArticles: {
        const int page = m_learningBookArticlePage ? m_learningBookArticlePage->currentPage : 1;
        // A QCoro task starts running when it is called, so both loads are under way before the
        // first co_await; the two awaits only wait for their ends.
        QCoro::Task<> book = loadBook();
        QCoro::Task<> articles = loadBookArticles(page);
        co_await std::move(book);
        co_await std::move(articles);
        break;
    }
    case EditorReferenceLearningView::articleDetail: {
        QCoro::Task<> loading = refreshArticle();
        co_await std::move(loading);
        break;
    }
    }
}

void EditorReferenceLogic::resetForWritingBook()
{
    // Running reads become outdated here and will return without touching their loading flags, so
    // the flags must be cleared by hand below. Nothing is loaded now: with m_ownBooksLoaded false,
    // the next ensureLoaded on the bookshelf tab reads a list that leaves out the book then open.
    // Memos and favourites do not depend on the open book and stay.
    ++m_ownBooksGeneration;
    ++m_ownBookGeneration;
    ++m_ownChapterGeneration;
    m_ownBooksLoaded = false;
    m_loadingOwnBooks = false;
    m_loadingOwnBook = false;
    m_ownBooks = {};
    m_selectedOwnBook.reset();
    m_previewChapter.reset();
    m_openingChapterId.clear();
    m_ownBooksError.clear();
    m_ownBookError.clear();
    notify();
}

// ---- reactions -----------------------------------------------------------------------------

void EditorReferenceLogic::handleAccountChanged()
{
    // The generations rise before any state is cleared, so a read begun for the previous account
    // cannot write its result into the emptied lists.
    ++m_paneAccountGeneration;
    ++m_memoSelectGeneration;
    ++m_ownBooksGeneration;
    ++m_ownBookGeneration;
    ++m_ownChapterGeneration;
    m_memosLoaded = false;
    m_ownBooksLoaded = false;
    // These flags must fall as well: ensureLoaded at the end skips memos or books whose loading
    // flag is still set, and the outdated coroutine would never clear it.
    m_loadingMemos = false;
    m_loadingOwnBooks = false;
    m_loadingOwnBook = false;
    m_memoError.clear();
    m_memoGroups = {};
    m_memoNotes = {};
    m_selectedMemoAssets = {};
    m_ownBooks = {};
    m_selectedMemo.reset();
    m_selectedOwnBook.reset();
    m_previewChapter.reset();
    m_ownBooksError.clear();
    m_ownBookError.clear();
    m_openingChapterId.clear();
    m_articleFavoritePage.reset();
    m_bookFavoritePage.reset();
    m_articleFavorites = {};
    m_bookFavorites = {};
    m_requests.invalidate();
    resetLearningToFavorites();
    core::spawnDetached(ensureLoaded(), QStringLiteral("EditorReferenceLogic.accountChanged"));
}

void EditorReferenceLogic::handleSync(const SyncStateUpdateEvent &event)
{
    // Events during a sync only mark what was touched; the reload waits for the end. If memoNote,
    // memoAsset and chapter arrive before finished, the result is one loadMemos and one
    // refreshOwnBooks, not three reloads.
    switch (event.status) {
    case SyncStatus::syncing:
        if (event.syncDataCategory) {
            switch (*event.syncDataCategory) {
            case SyncDataCategory::memoGroup:
            case SyncDataCategory::memoNote:
            case SyncDataCategory::memoAsset: m_memoSyncPending = true; break;
            case SyncDataCategory::book:
            case SyncDataCategory::volume:
            case SyncDataCategory::chapter: m_bookSyncPending = true; break;
            default: break;
            }
        }
        break;
    case SyncStatus::finished: {
        // The marks are taken and cleared before the reloads start, so that marks set by a
        // following sync are kept for its own end.
        const bool memos = m_memoSyncPending;
        const bool books = m_bookSyncPending;
        m_memoSyncPending = false;
        m_bookSyncPending = false;
        // A tab that was not loaded yet needs no reload, since its first ensureLoaded reads the
        // new data anyway.
        if (memos && m_memosLoaded) core::spawnDetached(loadMemos(), QStringLiteral("EditorReferenceLogic.syncMemos"));
        if (books && m_ownBooksLoaded)
            core::spawnDetached(refreshOwnBooks(), QStringLiteral("EditorReferenceLogic.syncBooks"));
        break;
    }
    case SyncStatus::error:
        // After a failed sync the marks are dropped without a reload, so they do not carry over
        // into the next run.
        m_memoSyncPending = false;
        m_bookSyncPending = false;
        break;
    case SyncStatus::started: break;
    }
}

void EditorReferenceLogic::handleVisibilityChanged()
{
    // Outdates a loadMemos that read with the old preference. Both previews close at once instead
    // of waiting for the reload, because the content on show may be hidden under the new setting.
    ++m_visibilityGeneration;
    closeMemoPreview();
    ++m_ownBookGeneration;
    ++m_ownChapterGeneration;
    m_previewChapter.reset();
    m_openingChapterId.clear();
    notify();
    // The loading flag counts too: a first load in progress has just been outdated and will return
    // without a result, so without a new one the tab would stay in its loading state.
    if (m_memosLoaded || m_loadingMemos) core::spawnDetached(loadMemos(), QStringLiteral("EditorReferenceLogic.visibilityMemos"));
    if (m_ownBooksLoaded || m_loadingOwnBooks)
        core::spawnDetached(refreshOwnBooks(), QStringLiteral("EditorReferenceLogic.visibilityBooks"));
}

// ---- memos ---------------------------------------------------------------------------------

bool EditorReferenceLogic::memoBefore(const MemoNoteEntity &a, const MemoNoteEntity &b)
{
    // Pinned notes come first, the latest pin on top; the rest, and pins of the same time, go by
    // latest update. With (pinnedAt, updatedAt), the order is (200, 1), (100, 9), (0, 50). Full
    // ties return false both ways, as a sort comparison must.
    const bool pinnedA = a.pinnedAt > 0;
    const bool pinnedB = b.pinnedAt > 0;
    if (pinnedA != pinnedB) return pinnedA;
    if (pinnedA && a.pinnedAt != b.pinnedAt) return a.pinnedAt > b.pinnedAt;
    return a.updatedAt > b.updatedAt;
}

QCoro::Task<> EditorReferenceLogic::loadMemos()
{
    auto self = shared_from_this();
    // The three captured values cover the ways this read can become outdated: a visibility change,
    // an account change or a newer loadMemos. Only the newest load may publish or clear the
    // loading flag.
    const qint64 visibility = m_visibilityGeneration;
    const qint64 account = m_paneAccountGeneration;
    const qint64 generation = ++m_memoLoadGeneration;
    m_loadingMemos = true;
    m_memoError.clear();
    notify();
    const std::optional<QString> selectedId =
        m_selectedMemo ? std::optional<QString>(m_selectedMemo->id) : std::nullopt;
    const auto current = [this, visibility, account, generation] {
        return !m_closed && visibility == m_visibilityGeneration && account == m_paneAccountGeneration &&
               generation == m_memoLoadGeneration;
    };

    QList<MemoGroupEntity> groups;
    QList<MemoNoteEntity> notes;
    try {
        // One captured session serves both tables, so groups and notes are read for the same
        // writer.
        const WriterSession session = WriterSession::capture();
        const TBMemoGroup groupTable(session);
        const TBMemoNote noteTable(session);
        MemoNoteFilter filter;
        filter.visibility = ContentVisibilityPreferences::memos();
        filter.isDeleted = false;
        filter.isExpunged = false;
        // Both queries run side by side.
        QCoro::Task<QList<MemoGroupEntity>> groupQuery = groupTable.findMemoGroupList(std::nullopt, false);
        QCoro::Task<QList<MemoNoteEntity>> noteQuery =
            noteTable.findMemoNoteList(filter, MemoNoteSortField::updatedAt, true);
        groups = co_await std::move(groupQuery);
        notes = co_await std::move(noteQuery);
    } catch (const std::exception &error) {
        // A failed read must not leave the tab loading for ever: it offers a retry.
        if (!current()) co_return;
        LogUtil::w(QStringLiteral("参考面板备忘录加载失败：") + QString::fromUtf8(error.what()));
        m_loadingMemos = false;
        m_memoError = QStringLiteral("备忘录加载失败，请稍后重试");
        notify();
        co_return;
    }
    if (!current()) co_return;
    // The query orders by update time only, so pinned notes are brought forward here; the stable
    // sort leaves full ties in query order.
    std::stable_sort(notes.begin(), notes.end(), &EditorReferenceLogic::memoBefore);
    m_memoGroups = groups;
    m_memoNotes = notes;
    m_memosLoaded = true;
    m_loadingMemos = false;
    // The preview holds its own copy of the note, so it has to follow the reload: a note no longer
    // listed closes it, a listed one is read again. Passing false skips the notification in which
    // its images are still empty.
    if (selectedId) {
        const auto found = std::find_if(m_memoNotes.cbegin(), m_memoNotes.cend(),
                                        [&](const MemoNoteEntity &note) { return note.id == *selectedId; });
        if (found == m_memoNotes.cend()) {
            m_selectedMemo.reset();
            m_selectedMemoAssets = {};
        } else {
            QCoro::Task<> selecting = selectMemo(*found, false);
            co_await std::move(selecting);
        }
    }
    notify();
}

// The note is taken by value because callers may pass an element of m_memoNotes, and that list can
// be replaced while this coroutine is suspended.
QCoro::Task<> EditorReferenceLogic::selectMemo(MemoNoteEntity note, bool notifyLoading)
{
    auto self = shared_from_this();
    // The latest choice wins. If note A is picked and then B, A's read resumes with 1 against a
    // counter of 2 and stops.
    const qint64 generation = ++m_memoSelectGeneration;
    const WriterSession session = WriterSession::capture();
    QCoro::Task<std::optional<MemoNoteEntity>> reading =
        TBMemoNote(session).findMemoNote(note.id, ContentVisibilityPreferences::memos());
    const std::optional<MemoNoteEntity> fresh = co_await std::move(reading);
    // A note that is gone or hidden leaves the selection as it was.
    if (generation != m_memoSelectGeneration || !fresh) co_return;
    m_selectedMemo = fresh;
    // Cleared together with the change of note, so that the previous note's images are not shown
    // under the new text.
    m_selectedMemoAssets = {};
    if (notifyLoading) notify();
    QCoro::Task<QList<MemoAssetEntity>> assets = TBMemoAsset(session).findMemoAssetList(fresh->id, false);
    const QList<MemoAssetEntity> images = co_await std::move(assets);
    if (generation != m_memoSelectGeneration || !m_selectedMemo || m_selectedMemo->id != fresh->id) co_return;
    m_selectedMemoAssets = images;
    notify();
}

void EditorReferenceLogic::closeMemoPreview()
{
    // Without this, a selectMemo still waiting for the database would open the preview again after
    // it was closed.
    ++m_memoSelectGeneration;
    m_selectedMemo.reset();
    m_selectedMemoAssets = {};
    notify();
}

QList<EditorReferenceMemoSection> EditorReferenceLogic::memoSections() const
{
    // Sections follow the order of m_memoGroups, and notes keep their sorted order within each.
    // Groups without notes are left out. Notes with no group, or with one not in the list, are
    // gathered in a last section: for groups A and B, with n1 in A, n2 in none and n3 in an
    // unknown X, the result is A with n1, then the loose section with n2 and n3.
    QSet<QString> groupIds;
    for (const MemoGroupEntity &group : m_memoGroups) groupIds.insert(group.id);
    QList<EditorReferenceMemoSection> sections;
    for (const MemoGroupEntity &group : m_memoGroups) {
        EditorReferenceMemoSection section;
        for (const MemoNoteEntity &note : m_memoNotes)
            if (note.groupId == group.id) section.notes.append(note);
        if (section.notes.isEmpty()) continue;
        const QString name = group.name.trimmed();
        section.title = name.isEmpty() ? QStringLiteral("未命名分组") : name;
        sections.append(section);
    }
    EditorReferenceMemoSection loose;
    loose.title = QStringLiteral("未分组");
    for (const MemoNoteEntity &note : m_memoNotes)
        if (note.groupId.isEmpty() || !groupIds.contains(note.groupId)) loose.notes.append(note);
    if (!loose.notes.isEmpty()) sections.append(loose);
    return sections;
}

// ---- own books -----------------------------------------------------------------------------

void EditorReferenceLogic::clearOwnBookSelection()
{
    // Raising both counters stops a pending openOwnBook or openOwnBookChapter from bringing the
    // selection back. There is no notify here; callers send it once their own changes are
    // complete.
    ++m_ownBookGeneration;
    ++m_ownChapterGeneration;
    m_selectedOwnBook.reset();
    m_previewChapter.reset();
    m_loadingOwnBook = false;
    m_ownBookError.clear();
    m_openingChapterId.clear();
}

QCoro::Task<> EditorReferenceLogic::loadOwnBooks()
{
    auto self = shared_from_this();
    const qint64 account = m_paneAccountGeneration;
    const qint64 generation = ++m_ownBooksGeneration;
    m_loadingOwnBooks = true;
    m_ownBooksError.clear();
    notify();
    const auto current = [this, account, generation] {
        return account == m_paneAccountGeneration && generation == m_ownBooksGeneration;
    };
    try {
        const QString openId = openBookId();
        BookListFilter filter;
        filter.visibility = ContentVisibilityPreferences::books();
        filter.isDeleted = false;
        filter.isExpunged = false;
        QCoro::Task<QList<BookEntityPtr>> query = TBBook(WriterSession::capture()).findBookList(filter);
        const QList<BookEntityPtr> books = co_await std::move(query);
        if (!current()) co_return;
        QList<BookEntityPtr> others;
        // The book open in the editor is left out, since the pane is for consulting others.
        for (const BookEntityPtr &book : books)
            if (book && idOf(*book) != openId) others.append(book);
        m_ownBooks = others;
        m_ownBooksLoaded = true;
        m_loadingOwnBooks = false;
        // A selected book that has dropped out of the list, for instance by deletion, also closes
        // its chapter list and preview.
        if (m_selectedOwnBook) {
            const QString selectedId = idOf(*m_selectedOwnBook);
            const bool listed = std::any_of(m_ownBooks.cbegin(), m_ownBooks.cend(),
                                            [&](const BookEntityPtr &book) { return idOf(*book) == selectedId; });
            if (!listed) clearOwnBookSelection();
        }
        notify();
    } catch (const std::exception &error) {
        // A failure of an outdated read stays silent; its error must not replace the state of the
        // newer one.
        if (!current()) co_return;
        LogUtil::w(QStringLiteral("参考面板书架加载失败：") + QString::fromUtf8(error.what()));
        m_loadingOwnBooks = false;
        m_ownBooksError = QStringLiteral("书架加载失败，请稍后重试");
        notify();
    }
}

QCoro::Task<> EditorReferenceLogic::refreshOwnBooks()
{
    auto self = shared_from_this();
    // Book and chapter are remembered before the list is read, because loadOwnBooks clears the
    // selection when the book is no longer listed. The steps then run in order: list, book,
    // chapter. After a visibility change the preview is already empty, so only the book is
    // reopened.
    const std::optional<QString> bookId =
        m_selectedOwnBook ? std::optional<QString>(idOf(*m_selectedOwnBook)) : std::nullopt;
    const std::optional<ChapterEntity> chapter = m_previewChapter;
    QCoro::Task<> loading = loadOwnBooks();
    co_await std::move(loading);
    if (!bookId) co_return;
    BookEntityPtr again;
    for (const BookEntityPtr &book : m_ownBooks)
        if (idOf(*book) == *bookId) again = book;
    if (!again) co_return;
    QCoro::Task<> opening = openOwnBook(*again);
    co_await std::move(opening);
    // The selection may have changed during the awaits, so the chapter is reopened only if its
    // book is still the selected one.
    if (chapter && m_selectedOwnBook && idOf(*m_selectedOwnBook) == *bookId) {
        QCoro::Task<> previewing = openOwnBookChapter(*chapter);
        co_await std::move(previewing);
    }
}

QCoro::Task<> EditorReferenceLogic::openOwnBook(BookEntity book)
{
    auto self = shared_from_this();
    const qint64 account = m_paneAccountGeneration;
    const qint64 generation = ++m_ownBookGeneration;
    // Opening another book drops the preview and any chapter still loading. Reopening the same
    // book keeps them, so a refresh does not close what is being read.
    if (!m_selectedOwnBook || idOf(*m_selectedOwnBook) != idOf(book)) {
        ++m_ownChapterGeneration;
        m_previewChapter.reset();
        m_openingChapterId.clear();
    }
    // The record passed in is shown while the database is read; the loaded one replaces it
    // afterwards. If none is found, this one stays selected beside the error text.
    m_selectedOwnBook = book;
    m_loadingOwnBook = true;
    m_ownBookError.clear();
    notify();
    const auto current = [this, account, generation] {
        return account == m_paneAccountGeneration && generation == m_ownBookGeneration;
    };
    try {
        BookFindOptions options;
        options.isDeleted = false;
        options.isExpunged = false;
        options.visibility = ContentVisibilityPreferences::books();
        QCoro::Task<std::optional<BookEntity>> query = TBBook(WriterSession::capture()).findBook(idOf(book), true, options);
        const std::optional<BookEntity> loaded = co_await std::move(query);
        if (!current()) co_return;
        m_loadingOwnBook = false;
        if (!loaded) m_ownBookError = QStringLiteral("书籍不存在，或已被删除");
        else m_selectedOwnBook = loaded;
        notify();
    } catch (const std::exception &error) {
        if (!current()) co_return;
        LogUtil::w(QStringLiteral("参考面板章节列表加载失败：") + QString::fromUtf8(error.what()));
        m_loadingOwnBook = false;
        m_ownBookError = QStringLiteral("章节列表加载失败，请稍后重试");
        notify();
    }
}

QCoro::Task<> EditorReferenceLogic::openOwnBookChapter(ChapterEntity chapter)
{
    auto self = shared_from_this();
    // One chapter opens at a time: further calls are ignored until the id is cleared, either at
    // the end of this one or by going back or changing book.
    if (!m_openingChapterId.isEmpty()) co_return;
    const qint64 account = m_paneAccountGeneration;
    const qint64 generation = ++m_ownChapterGeneration;
    m_openingChapterId = idOf(chapter);
    notify();
    const auto current = [this, account, generation] {
        return account == m_paneAccountGeneration && generation == m_ownChapterGeneration;
    };
    // Reopening the book is put off until the opening mark has been cleared and announced below.
    bool reopenBook = false;
    try {
        QCoro::Task<bool> visibleCheck = ContentVisibilityPolicy::isVisible(QStringLiteral("book"), chapter.bookId);
        const bool visible = co_await std::move(visibleCheck);
        if (visible && generation == m_ownChapterGeneration) {
            QCoro::Task<std::optional<ChapterEntity>> reading = TBChapter(WriterSession::capture()).findChapter(idOf(chapter));
            const std::optional<ChapterEntity> fresh = co_await std::move(reading);
            if (current()) {
                // A row that was found can still be refused: a deletedAt or expunged of 1 or more,
                // or a type other than 0, is treated like a missing chapter. The chapter list is
                // then out of date, so the book is loaded again.
                if (fresh && fresh->deletedAt < 1 && fresh->expunged < 1 && fresh->type == 0) {
                    m_previewChapter = fresh;
                } else {
                    m_previewChapter.reset();
                    toast(QStringLiteral("章节不存在，或已被删除"));
                    reopenBook = m_selectedOwnBook.has_value();
                }
            }
        }
    } catch (const std::exception &error) {
        LogUtil::w(QStringLiteral("参考面板章节加载失败：") + QString::fromUtf8(error.what()));
        toast(QStringLiteral("章节加载失败，请稍后重试"));
    }
    // Only the latest opening may clear the mark; after going back and choosing another chapter,
    // it belongs to that one.
    if (current()) {
        m_openingChapterId.clear();
        notify();
    }
    if (reopenBook && m_selectedOwnBook) {
        QCoro::Task<> reopening = openOwnBook(*m_selectedOwnBook);
        co_await std::move(reopening);
    }
}

void EditorReferenceLogic::backOwnBookList()
{
    clearOwnBookSelection();
    notify();
}

void EditorReferenceLogic::backOwnChapterList()
{
    // Stops a chapter still loading from appearing after the return. The book's own counter is
    // left alone, so its chapter list stays and may go on loading.
    ++m_ownChapterGeneration;
    m_previewChapter.reset();
    m_openingChapterId.clear();
    notify();
}

QString EditorReferenceLogic::prepareChapterPreviewText(const QString &content)
{
    // Only trailing whitespace is cut; the indent of the first paragraph stays. "  text \n\n"
    // becomes "  text", and a text of nothing but whitespace becomes empty.
    qsizetype end = content.size();
    while (end > 0 && content.at(end - 1).isSpace()) --end;
    return content.left(end);
}
