/*
 * Reads books and groups from the local database, sorts and filters them for the picker, and
 * passes the chosen book to the editor. create() builds the object and then subscribes it to
 * account, lock, sync and visibility changes, which either close the picker or reload the list.
 * isCurrent() is the common gate: loading and selecting ask it before they start, and a load asks
 * again before it stores its result. The coroutines are static and hold a shared pointer to the
 * logic, so it outlives each wait.
 */
#include "pages/book/switching/writing_lock_book_switch_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/mapper/tb_group.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "data/local/writer_session.h"
#include "event/app_events.h"
#include "event/token_invalid_event.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/book_editor_logic.h"
#include "utils/log_util.h"

#include <algorithm>

namespace {

struct WritingLockShelf {
    QList<BookEntityPtr> books;
    QList<GroupEntityPtr> groups;
};

// Both lists are read in one transaction, so the group ids in the books and the list of groups
// belong to the same state of the database. The same visibility scope filters both.
QCoro::Task<WritingLockShelf> readWritingLockShelf(WriterTransaction transaction, ContentVisibilityScope scope)
{
    BookListFilter books;
    books.isDeleted = false;
    books.isExpunged = false;
    books.visibility = scope;
    GroupListFilter groups;
    groups.isExpunged = false;
    groups.visibility = scope;
    WritingLockShelf shelf;
    QCoro::Task<QList<BookEntityPtr>> readingBooks = TBBook(transaction).findBookList(books);
    shelf.books = co_await std::move(readingBooks);
    QCoro::Task<QList<GroupEntityPtr>> readingGroups = TBGroup(transaction).findGroupList(groups);
    shelf.groups = co_await std::move(readingGroups);
    co_return shelf;
}

QCoro::Task<WritingLockShelf> readWritingLockShelfFromCurrentDatabase(ContentVisibilityScope scope)
{
    // Captured once and used for opening the database as well as for the transaction, so the whole
    // read is tied to one session.
    const WriterSession session = WriterSession::capture();
    // Not a coroutine itself: it passes its captures by value to readWritingLockShelf, whose frame
    // then owns them for the whole read.
    auto body = [session, scope](std::shared_ptr<core::SqliteTransaction> txn) {
        return readWritingLockShelf(WriterTransaction{std::move(txn), session}, scope);
    };
    auto inDatabase = [body](WriterDB::Handle db) -> QCoro::Task<WritingLockShelf> {
        QCoro::Task<WritingLockShelf> transaction = db->transaction(body);
        co_return co_await std::move(transaction);
    };
    QCoro::Task<WritingLockShelf> running = WriterDB::instance().useCurrentDatabase(inDatabase, session);
    co_return co_await std::move(running);
}

} // namespace

std::shared_ptr<WritingLockBookSwitchLogic> WritingLockBookSwitchLogic::create(std::function<void()> close)
{
    std::shared_ptr<WritingLockBookSwitchLogic> logic(new WritingLockBookSwitchLogic(std::move(close)));
    // Must come after the shared pointer exists; inside the constructor weak_from_this() would
    // still be empty and no callback would reach the object.
    logic->attach();
    return logic;
}

// Records the session, user and lock generation that isCurrent() compares against later. If the
// top bar or the editor is not registered, its weak pointer stays empty and the logic is never
// current, so loads and selections return at once.
WritingLockBookSwitchLogic::WritingLockBookSwitchLogic(std::function<void()> close) : m_close(std::move(close))
{
    if (Get::isRegistered<EditorTopBarLogic>()) m_topBar = Get::find<EditorTopBarLogic>();
    if (Get::isRegistered<BookEditorLogic>()) m_editor = Get::find<BookEditorLogic>();
    const Account &account = Account::instance();
    m_sessionGeneration = account.sessionGeneration();
    m_userId = account.userId();
    if (auto top = m_topBar.lock()) m_lockGeneration = top->lockGeneration();
}

WritingLockBookSwitchLogic::~WritingLockBookSwitchLogic()
{
    dispose();
}

void WritingLockBookSwitchLogic::attach()
{
    // The object stores its own subscriptions, so callbacks holding a strong pointer would keep it
    // alive until dispose() is called.
    std::weak_ptr<WritingLockBookSwitchLogic> weak = weak_from_this();
    auto recheck = [weak] {
        if (auto self = weak.lock()) self->recheckAccess();
    };
    if (auto top = m_topBar.lock()) m_topBarSubscription = top->changes().listen(recheck);
    m_subscriptions.push_back(eventBus.on<UserInfoUpdatedEvent>([recheck](const UserInfoUpdatedEvent &) { recheck(); }));
    m_subscriptions.push_back(
        eventBus.on<AccountSessionChangedEvent>([recheck](const AccountSessionChangedEvent &) { recheck(); }));
    m_subscriptions.push_back(
        eventBus.on<AccountSessionReadyEvent>([recheck](const AccountSessionReadyEvent &) { recheck(); }));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([recheck](const LogoutSuccessEvent &) { recheck(); }));
    m_subscriptions.push_back(eventBus.on<TokenInvalidEvent>([weak](const TokenInvalidEvent &) {
        auto self = weak.lock();
        if (!self || self->m_disposed) return;
        // Set before the recheck, which would otherwise find the logic still current and do
        // nothing. It is never cleared, so a later login cannot revive this logic.
        self->m_tokenInvalid = true;
        self->recheckAccess();
    }));
    auto reload = [weak] {
        auto self = weak.lock();
        if (self && self->isCurrent())
            core::spawnDetached(self->loadBooks(), QStringLiteral("WritingLockBookSwitchLogic.reload"));
    };
    m_subscriptions.push_back(
        eventBus.on<ContentVisibilityChangedEvent>([reload](const ContentVisibilityChangedEvent &) { reload(); }));
    m_subscriptions.push_back(eventBus.on<SyncStateUpdateEvent>([reload](const SyncStateUpdateEvent &event) {
        // Other sync states are ignored; only a finished sync starts a new read.
        if (event.status == SyncStatus::finished) reload();
    }));
}

bool WritingLockBookSwitchLogic::isCurrent() const
{
    if (m_disposed || m_closed || m_tokenInvalid) return false;
    auto editor = m_editor.lock();
    auto top = m_topBar.lock();
    if (!editor || editor->isClosed() || !top) return false;
    const Account &account = Account::instance();
    return account.sessionGeneration() == m_sessionGeneration && account.userId() == m_userId
           && top->lockGeneration() == m_lockGeneration && top->canSwitchBook();
}

void WritingLockBookSwitchLogic::recheckAccess()
{
    if (m_disposed || m_closed || isCurrent()) return;
    // Set before the callback, so an event arriving while the picker closes cannot call it again.
    // It also makes isCurrent() false, which drops a load still under way.
    m_closed = true;
    if (m_close) m_close();
}

QString WritingLockBookSwitchLogic::currentBookId() const
{
    auto editor = m_editor.lock();
    return editor ? editor->book().id.optional().value_or(QString()) : QString();
}

QString WritingLockBookSwitchLogic::groupName(const BookEntity &book) const
{
    const auto found = m_groupNames.constFind(book.groupId);
    return found != m_groupNames.cend() ? found.value() : QStringLiteral("未分组");
}

void WritingLockBookSwitchLogic::setKeyword(const QString &text)
{
    m_keyword = text;
    notify();
}

QList<BookEntityPtr> WritingLockBookSwitchLogic::filteredBooks() const
{
    // The keyword is stored as typed and normalised only here: " Sea " becomes "sea" and finds
    // "Deep SEA". Matches keep the sorted order.
    const QString keyword = m_keyword.trimmed().toLower();
    if (keyword.isEmpty()) return m_books;
    QList<BookEntityPtr> found;
    for (const BookEntityPtr &book : m_books)
        if (book->name.value().toLower().contains(keyword)) found.append(book);
    return found;
}

void WritingLockBookSwitchLogic::sortBooks(QList<BookEntityPtr> &books, const QList<GroupEntityPtr> &groups)
{
    QHash<QString, int> positions;
    // Positions start at 1 so that 0 is free for books without a listed group. With groups G1 and
    // G2, a book in G2 with sort 1, one in G1 with sort 5 and an ungrouped one with sort 9 come
    // out as ungrouped, G1, G2.
    for (int i = 0; i < groups.size(); ++i) positions.insert(groups[i]->id.value(), i + 1);
    std::stable_sort(books.begin(), books.end(), [&positions](const BookEntityPtr &a, const BookEntityPtr &b) {
        const int pa = positions.value(a->groupId, 0);
        const int pb = positions.value(b->groupId, 0);
        if (pa != pb) return pa < pb;
        if (a->sort != b->sort) return a->sort < b->sort;
        // A text comparison, so "10" comes before "9"; it settles the order of books with equal
        // sort values.
        return a->id.value() < b->id.value();
    });
}

QCoro::Task<> WritingLockBookSwitchLogic::loadBooks()
{
    return runLoad(shared_from_this());
}

QCoro::Task<> WritingLockBookSwitchLogic::runLoad(std::shared_ptr<WritingLockBookSwitchLogic> self)
{
    if (!self->isCurrent()) co_return;
    // Each load takes the next number. If load 1 is still reading when a sync starts load 2, load
    // 1 finds the serial at 2 and returns without touching the list or the loading flag, which
    // load 2 clears.
    const qint64 serial = ++self->m_loadSerial;
    self->m_loading = true;
    self->m_errorText.clear();
    self->notify();
    std::optional<WritingLockShelf> shelf;
    std::exception_ptr error;
    try {
        QCoro::Task<WritingLockShelf> reading =
            readWritingLockShelfFromCurrentDatabase(ContentVisibilityPreferences::books());
        shelf = co_await std::move(reading);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self->isCurrent() || self->m_loadSerial != serial) co_return;
    // On failure the books and group names of the last good load are kept, with the error text
    // beside them.
    if (error) {
        self->m_errorText = QStringLiteral("书籍加载失败，请重试");
        LogUtil::e(QStringLiteral("加载小黑屋选书列表失败：") + core::describeException(error), QString(), false);
    } else {
        sortBooks(shelf->books, shelf->groups);
        self->m_books = shelf->books;
        self->m_groupNames.clear();
        for (const GroupEntityPtr &group : std::as_const(shelf->groups))
            self->m_groupNames.insert(group->id.value(), group->name.value());
    }
    self->m_loading = false;
    self->notify();
}

QCoro::Task<bool> WritingLockBookSwitchLogic::selectBook(BookEntityPtr book)
{
    return runSelect(shared_from_this(), std::move(book));
}

QCoro::Task<bool> WritingLockBookSwitchLogic::runSelect(std::shared_ptr<WritingLockBookSwitchLogic> self,
                                                        BookEntityPtr book)
{
    // A null book, a switch already under way or a logic that is no longer current all give false
    // without touching the editor.
    if (!book || self->m_selectingBookId || !self->isCurrent()) co_return false;
    const QString bookId = book->id.value();
    // The open book counts as a success without a switch.
    if (bookId == self->currentBookId()) co_return true;
    auto editor = self->m_editor.lock();
    if (!editor) co_return false;
    // Set before the wait: it blocks a second choice and makes the dialog refuse the back request
    // until the switch ends.
    self->m_selectingBookId = bookId;
    self->notify();
    const std::weak_ptr<WritingLockBookSwitchLogic> weak = self;
    // Lets switchBook ask during its work whether the switch is still wanted; the answer turns
    // false once the logic is closed or disposed.
    std::function<bool()> stillCurrent = [weak] {
        auto logic = weak.lock();
        return logic && logic->isCurrent();
    };
    bool result = false;
    std::exception_ptr error;
    try {
        QCoro::Task<bool> switching = editor->switchBook(bookId, stillCurrent);
        result = co_await std::move(switching);
    } catch (...) {
        error = std::current_exception();
    }
    // The selection is cleared before an error is rethrown, so a failed switch leaves the picker
    // usable for another try. After disposal there is nobody left to notify.
    if (!self->m_disposed) {
        self->m_selectingBookId.reset();
        self->notify();
    }
    if (error) std::rethrow_exception(error);
    co_return result;
}

void WritingLockBookSwitchLogic::dispose()
{
    if (m_disposed) return;
    // Set first, so a repeated call, such as the one from the destructor, returns at once. Raising
    // the serial also marks a load in progress as overtaken.
    m_disposed = true;
    ++m_loadSerial;
    m_topBarSubscription.cancel();
    m_subscriptions.clear();
    m_changes.dispose();
}
