#pragma once

// The editor-wide controller of the book editor (route "/bookEditor"): the open book with
// its catalogue in memory, its quick-input phrases, immersive mode, the search result the
// editor was opened at, the editor's hot keys, closing the window while the editor is
// the current route, leaving the editor, reloading the book after catalogue changes and
// taking over the ids the sync engine replaced.
//
// One per editor page, registered by type. A load is current while the controller is
// open, no book switch runs and `bookGeneration` is the value seen at its start; every
// asynchronous operation re-checks that after each wait and stops quietly otherwise.

#include "data/search/book_search_loader.h"
#include "data/sync/sync_identity_repair_result.h"
#include "entity/book/book_entity.h"
#include "platform/hot_key_util.h"
#include "pages/book/editor/editor_change_notifier.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

struct BookSwitchRecord;
struct EditorPaneSession;
struct WriterTransaction;

// What the editor page is opened with: the book (with its catalogue), and optionally
// the search result to open at and its search session.
struct BookEditorArguments {
    BookEntity book;
    std::optional<BookSearchTarget> searchTarget;
    std::optional<BookSearchSession> searchSession;

    // A bare BookEntity, or a map with "book", "searchTarget" and "searchSession".
    static std::optional<BookEditorArguments> fromRoute(const QVariant &arguments);
    QVariant toRoute() const;
};
Q_DECLARE_METATYPE(BookEditorArguments)
Q_DECLARE_METATYPE(BookEntity)
Q_DECLARE_METATYPE(BookSearchTarget)
Q_DECLARE_METATYPE(BookSearchSession)

// What the controller needs of the window, the navigation and the services around it.
// The page fills in the navigation; the rest has production defaults.
class BookEditorNeighbours {
public:
    virtual ~BookEditorNeighbours() = default;

    // The current route ("/" or "/bookEditor") and going back from it.
    virtual QString currentRoute() const = 0;
    virtual void back() = 0;
    // The window intercepts close requests (its listeners decide).
    virtual bool isPreventClose() const { return true; }
    virtual QCoro::Task<> waitForGuestMigration();
    // Whether rows wait for upload (false when logged out).
    virtual QCoro::Task<bool> hasDirtyData();
    virtual void startSyncBeforeExit();
    // A sync before exit that the close waits for.
    virtual QCoro::Task<> runSyncBeforeExit();
    virtual QCoro::Task<> destroyWindow();
    // Account.canOpenLocalContent.
    virtual bool canOpenLocalContent() const;

    // The route navigation of `page`'s router (found when first used).
    static std::shared_ptr<BookEditorNeighbours> forPage(QObject *page);
};

class BookEditorLogic : public std::enable_shared_from_this<BookEditorLogic> {
public:
    static constexpr const char *kRoute = "/bookEditor";
    static constexpr int kMaxPhraseKeys = HotKeyUtil::kMaxQuickInputKeys;

    BookEditorLogic(QVariant routeArguments, std::shared_ptr<BookEditorNeighbours> neighbours);
    ~BookEditorLogic();
    BookEditorLogic(const BookEditorLogic &) = delete;
    BookEditorLogic &operator=(const BookEditorLogic &) = delete;

    // Locator hooks. `onInit` reads the route arguments; `onReady` (after the first frame)
    // loads the book or opens the search target, the phrases, and listens to identity
    // repairs; `onClose` unregisters hot keys and listeners.
    void onInit();
    void onReady();
    void onClose();
    bool isClosed() const { return m_closed; }

    // The open book; readers take it at every use.
    const BookEntity &book() const { return m_book; }
    BookEntity &book() { return m_book; }
    const std::optional<BookSearchTarget> &searchTarget() const { return m_searchTarget; }
    const QStringList &quickInputList() const { return m_quickInputList; }
    bool isImmersiveMode() const { return m_isImmersiveMode; }
    bool isExiting() const { return m_isExiting; }
    bool isClosingWindow() const { return m_isClosingWindow; }
    bool isSwitchingBook() const { return m_isSwitchingBook; }
    void setSwitchingBook(bool switching) { m_isSwitchingBook = switching; }
    qint64 bookGeneration() const { return m_bookGeneration; }

    // Reads the book again with its live catalogue (the given book with `isInit`, whose
    // recent chapter then opens in the active pane). A book gone meanwhile: the alert
    // "书籍不存在，或被其他设备删除 id=…", then the editor is left.
    QCoro::Task<> getBook(bool isInit = false);
    QCoro::Task<> getQuickInputList();
    // Appends a quick-input phrase and stores the list (a phrase holding ";", the list's
    // separator, or a list beyond its storage limit is refused with a toast).
    QCoro::Task<> addQuickInputText(QString text);
    static constexpr const char *kQuickInputSeparatorRefusal = "快捷输入不能包含“;”";
    // Every pane's pending edits; the first failure is raised after all panes.
    QCoro::Task<> flushPendingEdits();
    void registerEditorHotKey();
    void unregisterEditorHotKey();
    // While another work surface (the mind map page) fills the centre, the chapter's hot
    // keys (a bare Tab indents, Ctrl+Z undoes the hidden chapter) step aside so that
    // surface gets its own keys; they come back when the chapter does.
    void setHotKeysSuspended(bool suspended);
    bool hotKeysSuspended() const { return m_hotKeysSuspended; }
    void onEditorHotKey(std::optional<HotKeyType> hotKeyType,
                        std::optional<int> quickInputIndex);
    void onWindowFocus();
    void onWindowBlur();
    // A close request of the window while the editor is the current route.
    QCoro::Task<> onWindowClose();
    // Saves (unless told not to) and leaves the editor; a failed save keeps it open with
    // the toast "保存失败，请稍后重试".
    QCoro::Task<> exitEditor(bool savePendingEdits = true);
    // The book's record of a chapter takes what a save or a reload wrote. A change of its
    // title tells every listener (`changes()`); a change of only its text and figures (word
    // count, sync mark, times) tells only the views that show them (`chapterFigureChanges()`),
    // and a record that already held them tells no one.
    void updateExistsChapter(const ChapterEntity &chapter);
    // Stores the book's recent chapter (inside `txn` with the second form, whose caller
    // calls recentChapterStored once the transaction committed).
    QCoro::Task<> updateBookRecentChapterId(QString chapterId);
    QCoro::Task<> updateBookRecentChapterId(QString chapterId, WriterTransaction txn);
    void recentChapterStored(const QString &bookId, const QString &chapterId);
    void syncFishingReminderTimer();
    void recordEditorInput();
    void replaceEditorIdentities(const SyncIdentityRepairResult &result);

    // ---- switching books (while the writing lock keeps the author in the editor) ----------
    // Replaces the open book in place: every pane's edits are saved, the book and the
    // chapter to open are read, the chapter is loaded into a pane kept off screen, the book
    // is read once more, and only when nothing changed in between the new pane replaces
    // every old one and the catalogue, side bar and search tools start over. True when
    // `bookId` is the open book now (also when it already was). Any failure or change of
    // circumstances before that last step leaves the old book, its panes and text as they
    // were. `stillValid` is the caller's test that the request still stands.
    QCoro::Task<bool> switchBook(QString bookId, std::function<bool()> stillValid = {});
    void showBookSwitchMessage(const QString &text);
    qint64 bookSwitchSerial() const { return m_bookSwitchSerial; }

    EditorChangeNotifier &changes() { return m_changes; }
    EditorChangeNotifier &chapterFigureChanges() { return m_chapterFigureChanges; }
    // The chapter whose text and figures `chapterFigureChanges()` last told of.
    const QString &figureChangedChapterId() const { return m_figureChangedChapterId; }
    BookEditorNeighbours &neighbours() const { return *m_neighbours; }

private:
    static QCoro::Task<> loadBook(std::shared_ptr<BookEditorLogic> self, bool isInit);
    static QCoro::Task<> openInitialSearchTarget(std::shared_ptr<BookEditorLogic> self);
    static QCoro::Task<> leaveForMissingContent(std::shared_ptr<BookEditorLogic> self);
    static QCoro::Task<> closeWindow(std::shared_ptr<BookEditorLogic> self);
    static QCoro::Task<> destroyWindowAfterSaving(std::shared_ptr<BookEditorLogic> self);
    static QCoro::Task<> storeRecentChapterId(std::shared_ptr<BookEditorLogic> self, QString chapterId,
                                              std::shared_ptr<WriterTransaction> txn);
    static QCoro::Task<bool> runBookSwitch(std::shared_ptr<BookEditorLogic> self, QString bookId,
                                           std::function<bool()> stillValid);
    void commitBookSwitch(const BookSwitchRecord &record, const EditorPaneSession &pane);
    bool isLoadCurrent(qint64 generation) const;
    void setKeysForBook(BookEntity &book);
    void openRecentChapterInActivePane();
    void notify() { m_changes.notify(); }

    QVariant m_routeArguments;
    std::shared_ptr<BookEditorNeighbours> m_neighbours;
    BookEntity m_book;
    std::optional<BookSearchTarget> m_searchTarget;
    std::optional<BookSearchSession> m_searchSession;
    QStringList m_quickInputList;
    bool m_isImmersiveMode = false;
    bool m_isExiting = false;
    bool m_isClosingWindow = false;
    bool m_isSwitchingBook = false;
    bool m_hotKeysSuspended = false;
    bool m_closed = false;
    qint64 m_bookGeneration = 0;
    qint64 m_bookSwitchSerial = 0;
    quint64 m_nextRowKey = 0;
    // The owner under which the sync engine calls the identity repairs.
    std::unique_ptr<QObject> m_repairOwner;
    EditorChangeNotifier m_changes;
    EditorChangeNotifier m_chapterFigureChanges;
    QString m_figureChangedChapterId;
};
