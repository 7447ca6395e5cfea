/*
 * Holds the book open in the editor and carries it from the route arguments through loading,
 * editing and leaving. onInit reads the arguments, onReady starts the loads and registers the hot
 * keys and the identity listener, and onClose ends that. The work is done in coroutines that own
 * the logic while they wait and, after a database read, check that the same book is still open
 * before they touch shared state. The other parts of the page are looked up at the moment they are
 * needed and may be absent. Closing the window or going back writes the panes' text first, and a
 * failed write keeps the editor open.
 */
#include "pages/book/book_editor_logic.h"

#include "pages/book/quick_input/book_quick_input_logic.h"
#include "utils/state_error.h"

#include "core/async.h"
#include "core/locator.h"
#include "core/router.h"
#include "data/account/account.h"
#include "data/local/mapper/tb_book.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/panes/editor_pane_view_access.h"
#include "utils/app_exit_util.h"
#include "utils/business_text.h"
#include "utils/log_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "pages/book/bars/editor_top_bar_logic.h"
#include "pages/book/bars/right_sidebar_logic.h"
#include "pages/book/search/book_full_search_logic.h"
#include "pages/book/search/editor_search_box_logic.h"
#include "pages/book/statistics/editor_bottom_bar_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/statistics/editor_work_surface.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>

namespace {

// Two full-width spaces, the first-line indent of Chinese paragraphs, typed in at the cursor by
// the intent hot key.
const QString kBookEditorIndent = QStringLiteral("\u3000\u3000");

// Finds another logic of the page by its type, or gives null when none is registered. The page's
// parts come and go independently, so callers test the result each time and do not keep it in a
// member.
template<typename T>
std::shared_ptr<T> editorNeighbour()
{
    return Get::isRegistered<T>() ? Get::find<T>() : nullptr;
}

QString editorErrorText(std::exception_ptr error)
{
    return core::describeException(error);
}

// Shows a toast without waiting for it, so it can be called from plain functions and from catch
// blocks, where co_await is not allowed. The second text names the detached task.
void showEditorToast(const QString &message, const QString &where)
{
    core::spawnDetached(HUDUtil::showToast(message), where);
}

// The route navigation of the router the page sits in.
class PageBookEditorNeighbours final : public BookEditorNeighbours {
public:
    explicit PageBookEditorNeighbours(QObject *page) : m_page(page) {}

    QString currentRoute() const override
    {
        const core::Router *router = findRouter();
        return router ? router->currentRoute() : QString();
    }
    void back() override
    {
        if (core::Router *router = findRouter()) router->pop();
    }

private:
    core::Router *findRouter() const
    {
        // The walk starts at the page itself and goes up its parents, so with nested routers the
        // nearest one is used.
        for (QObject *o = m_page; o; o = o->parent())
            if (auto *router = qobject_cast<core::Router *>(o)) return router;
        return nullptr;
    }

    // Turns null when the page is destroyed. A coroutine that outlives the page then finds no
    // router: currentRoute() gives an empty string and back() does nothing.
    QPointer<QObject> m_page;
};

} // namespace

// ---- route arguments ------------------------------------------------------------------------

std::optional<BookEditorArguments> BookEditorArguments::fromRoute(const QVariant &arguments)
{
    // canConvert alone would also accept a type that merely has a converter registered, so the
    // exact type is compared as well.
    if (arguments.canConvert<BookEditorArguments>() && arguments.userType() == qMetaTypeId<BookEditorArguments>())
        return arguments.value<BookEditorArguments>();
    if (arguments.userType() == qMetaTypeId<BookEntity>())
        return BookEditorArguments{arguments.value<BookEntity>(), std::nullopt, std::nullopt};
    // In the map form the book is required: without an entry of the right type the whole route is
    // refused. A search target or session that is absent or of another type is just left out, and
    // the book opens as usual.
    if (arguments.userType() == QMetaType::QVariantMap) {
        const QVariantMap map = arguments.toMap();
        const QVariant book = map.value(QStringLiteral("book"));
        if (book.userType() != qMetaTypeId<BookEntity>()) return std::nullopt;
        BookEditorArguments out{book.value<BookEntity>(), std::nullopt, std::nullopt};
        const QVariant target = map.value(QStringLiteral("searchTarget"));
        if (target.userType() == qMetaTypeId<BookSearchTarget>())
            out.searchTarget = target.value<BookSearchTarget>();
        const QVariant session = map.value(QStringLiteral("searchSession"));
        if (session.userType() == qMetaTypeId<BookSearchSession>())
            out.searchSession = session.value<BookSearchSession>();
        return out;
    }
    return std::nullopt;
}

// The counterpart of fromRoute. Without a search target the bare book is sent, and a session held
// without a target is dropped, since it has a meaning only together with one. The map keys must
// match those fromRoute reads.
QVariant BookEditorArguments::toRoute() const
{
    if (!searchTarget) return QVariant::fromValue(book);
    QVariantMap map;
    map.insert(QStringLiteral("book"), QVariant::fromValue(book));
    map.insert(QStringLiteral("searchTarget"), QVariant::fromValue(*searchTarget));
    if (searchSession) map.insert(QStringLiteral("searchSession"), QVariant::fromValue(*searchSession));
    return map;
}

// ---- neighbours -------------------------------------------------------------------------------

QCoro::Task<> BookEditorNeighbours::waitForGuestMigration()
{
    return Account::instance().waitForGuestMigration();
}

QCoro::Task<bool> BookEditorNeighbours::hasDirtyData()
{
    // Without a login there is nothing to compare with the cloud, so the answer is no and
    // closeWindow takes its path without the dialog.
    if (!Account::instance().isLogin()) co_return false;
    QCoro::Task<bool> check = SyncUtil::instance().checkExistsDirtyData(WriterSession::capture());
    co_return co_await std::move(check);
}

void BookEditorNeighbours::startSyncBeforeExit()
{
    SyncUtil::instance().startSync(SyncTriggerSource::beforeExit);
}

QCoro::Task<> BookEditorNeighbours::runSyncBeforeExit()
{
    // The sync run cannot be awaited yet: it is started and the close goes on.
    startSyncBeforeExit();
    co_return;
}

QCoro::Task<> BookEditorNeighbours::destroyWindow()
{
    return AppExitUtil::destroyWindow();
}

bool BookEditorNeighbours::canOpenLocalContent() const
{
    return Account::instance().canOpenLocalContent();
}

std::shared_ptr<BookEditorNeighbours> BookEditorNeighbours::forPage(QObject *page)
{
    return std::make_shared<PageBookEditorNeighbours>(page);
}

// ---- life cycle -------------------------------------------------------------------------------

BookEditorLogic::BookEditorLogic(QVariant routeArguments, std::shared_ptr<BookEditorNeighbours> neighbours)
    : m_routeArguments(std::move(routeArguments)), m_neighbours(std::move(neighbours))
{
}

BookEditorLogic::~BookEditorLogic() = default;

// Only takes over the arguments; loading waits for onReady. When they can't be read, m_book keeps
// its default value without an id, which is what onReady tests before it starts anything.
void BookEditorLogic::onInit()
{
    if (const auto arguments = BookEditorArguments::fromRoute(m_routeArguments)) {
        m_book = arguments->book;
        m_searchTarget = arguments->searchTarget;
        m_searchSession = arguments->searchSession;
    } else {
        LogUtil::w(QStringLiteral("编辑器路由参数无法识别"));
    }
}

void BookEditorLogic::onReady()
{
    // Without a book there is nothing to load: the page stays empty and "返回" leaves it.
    if (m_closed || !m_book.id.isSet()) return;
    auto self = shared_from_this();
    // A plain opening shows the book's recent chapter. With a search target the book is loaded
    // together with the result instead, so the recent chapter isn't opened first and then
    // replaced.
    if (!m_searchTarget) {
        core::spawnDetached(getBook(true), QStringLiteral("BookEditorLogic.onReady"));
    } else {
        core::spawnDetached(openInitialSearchTarget(self), QStringLiteral("BookEditorLogic.onReady"));
    }
    // The hot keys depend on the number of phrases. onWindowFocus below registers them with the
    // list as it stands, and getQuickInputList registers again once the phrases are read.
    core::spawnDetached(getQuickInputList(), QStringLiteral("BookEditorLogic.getQuickInputList"));
    syncFishingReminderTimer();
    onWindowFocus();
    // This object serves only as the listener's identity: the same pointer is passed again in
    // onClose to take the listener off. The handler holds a weak pointer, so the registration
    // doesn't keep a closed editor alive.
    m_repairOwner = std::make_unique<QObject>();
    std::weak_ptr<BookEditorLogic> weak = self;
    SyncUtil::instance().registerIdentityRepairListener(m_repairOwner.get(),
                                                        SyncIdentityRepairHandler([weak](const SyncIdentityRepairResult &r) {
                                                            if (auto logic = weak.lock()) logic->replaceEditorIdentities(r);
                                                        }));
}

void BookEditorLogic::onClose()
{
    if (m_closed) return;
    // Set before the rest, because isLoadCurrent and registerEditorHotKey read it: a load that
    // resumes from now on stops, and none can register the hot keys again after they are released.
    m_closed = true;
    unregisterEditorHotKey();
    // The listener is removed while its owner object still exists, since the pointer is the key.
    // The exists() test covers a shutdown in which SyncUtil has gone before the editor.
    if (m_repairOwner && SyncUtil::exists()) SyncUtil::instance().unregisterIdentityRepairListener(m_repairOwner.get());
    m_repairOwner.reset();
}

// Asked after a co_await, with the generation noted before it. A load that began at generation 4
// is dropped once a repaired book id has raised the counter to 5, and so is one that resumes after
// onClose.
bool BookEditorLogic::isLoadCurrent(qint64 generation) const
{
    return !m_closed && !m_isSwitchingBook && m_bookGeneration == generation;
}

// ---- the book ----------------------------------------------------------------------------------

QCoro::Task<> BookEditorLogic::getBook(bool isInit)
{
    return loadBook(shared_from_this(), isInit);
}

// Takes the logic by value, so the coroutine's frame keeps it alive over the waits. On the first
// load the book from the route is used as it is; a reload reads the row again, leaving out deleted
// and expunged content.
QCoro::Task<> BookEditorLogic::loadBook(std::shared_ptr<BookEditorLogic> self, bool isInit)
{
    if (self->m_closed || self->m_isSwitchingBook) co_return;
    const qint64 generation = self->m_bookGeneration;
    const QString bookId = self->m_book.id.value();
    std::optional<BookEntity> book;
    if (isInit) {
        book = self->m_book;
    } else {
        BookFindOptions live;
        live.isDeleted = false;
        live.isExpunged = false;
        QCoro::Task<std::optional<BookEntity>> find = TBBook(WriterSession::capture()).findBook(bookId, true, live);
        book = co_await std::move(find);
        // The wait may have let the editor close or the book's id change, and the result would
        // then overwrite newer state. Both the generation and the id are compared.
        if (!self->isLoadCurrent(generation) || self->m_book.id.value() != bookId) co_return;
    }
    // Reached only by a reload, as the first load fills the value from the route. The dialog is
    // shown without being awaited, and the leaving starts right after it.
    if (!book) {
        CustomAlertDialog{.title = QStringLiteral("温馨提示"),
                          .content = QStringLiteral("书籍不存在，或被其他设备删除 id=") + bookId}
            .show();
        QCoro::Task<> leave = leaveForMissingContent(self);
        co_await std::move(leave);
        co_return;
    }
    self->setKeysForBook(*book);
    if (!isInit) {
        // The catalogue keeps each volume open or closed as the author left it.
        QHash<QString, bool> expanded;
        // Collected by volume id before m_book is replaced, because the old volumes are the only
        // place that knows their state. A volume that is new in this read isn't found and keeps
        // the state it was loaded with.
        for (const VolumeEntityPtr &volume : self->m_book.volumeList) expanded.insert(volume->id.value(), volume->isExpanded);
        for (const VolumeEntityPtr &volume : book->volumeList) {
            if (const auto it = expanded.constFind(volume->id.value()); it != expanded.cend())
                volume->isExpanded = it.value();
        }
    }
    self->m_book = std::move(*book);
    // Only the first load opens a chapter. A reload leaves the panes alone, so the author's place
    // in the text isn't lost, and refreshes just the catalogue.
    if (isInit) {
        self->openRecentChapterInActivePane();
    } else if (auto menu = editorNeighbour<BookMenuLogic>()) {
        menu->refreshCatalog();
        menu->update();
    }
    self->notify();
}

// Marks the chapter in the catalogue, then loads it in the active pane. The loading isn't awaited,
// so loadBook can notify the page at once.
void BookEditorLogic::openRecentChapterInActivePane()
{
    if (auto menu = editorNeighbour<BookMenuLogic>()) menu->updateActiveChapter(m_book.recentChapterId);
    auto manager = editorNeighbour<EditorBodyTabManagerLogic>();
    auto tab = manager ? manager->getActiveTabLogic() : nullptr;
    if (!tab) return;
    EditorChapterLoadOptions options;
    options.isOpenChapter = true;
    // An empty id means no chapter was recorded; the pane is told so with an empty optional
    // instead of an id that matches nothing.
    const std::optional<QString> recent =
        m_book.recentChapterId.isEmpty() ? std::nullopt : std::optional<QString>(m_book.recentChapterId);
    core::spawnDetached(tab->updateEditChapterInfo(recent, std::move(options)),
                        QStringLiteral("BookEditorLogic.openRecentChapter"));
}

// A book or search result that vanished: the editor is left once the open panes' text
// is written, so chapters that still exist keep it. A failed save keeps the editor open
// with the text in its panes (the panes retry; "返回" tries again), as any leaving does.
QCoro::Task<> BookEditorLogic::leaveForMissingContent(std::shared_ptr<BookEditorLogic> self)
{
    if (self->m_closed) co_return;
    LogUtil::w(QStringLiteral("编辑器的书籍或章节已不存在，返回书架 bookId=") + self->m_book.id.value());
    QCoro::Task<> leave = self->exitEditor(true);
    co_await std::move(leave);
}

// Gives rows a key from a counter that only grows and isn't reset by a reload. From 10, a volume
// with two chapters gets 11, 12 and 13, and the next loose chapter 14. After a reload the same
// rows start at 15, so new entities aren't mistaken for old ones.
void BookEditorLogic::setKeysForBook(BookEntity &book)
{
    for (const VolumeEntityPtr &volume : book.volumeList) {
        volume->key = ++m_nextRowKey;
        for (const ChapterEntityPtr &chapter : volume->chapterList) chapter->key = ++m_nextRowKey;
    }
    for (const ChapterEntityPtr &chapter : book.chapterList) chapter->key = ++m_nextRowKey;
}

// Opens a search result: load the book with the hit, show it in the catalogue, open the chapter,
// then mark the place. The target must be set, which onReady has tested before it calls.
QCoro::Task<> BookEditorLogic::openInitialSearchTarget(std::shared_ptr<BookEditorLogic> self)
{
    const qint64 generation = self->m_bookGeneration;
    const BookSearchTarget target = *self->m_searchTarget;
    const BookSearchSession session = self->m_searchSession.value_or(BookSearchSession());
    // Joins two conditions: the editor still shows this book, and the search itself hasn't been
    // replaced. The test is also handed to the loader, the catalogue and the pane, so that they
    // can ask it during their own waits.
    auto current = [self, generation, session] { return self->isLoadCurrent(generation) && session.isCurrent(); };
    try {
        // Text still waiting in the panes is written before the load, so the chapter is read from
        // the database with it. If the write throws, the catch below reports it and the result
        // isn't opened.
        QCoro::Task<> flush = self->flushPendingEdits();
        co_await std::move(flush);
        if (!current()) co_return;
        QCoro::Task<std::optional<BookSearchLoadResult>> load = BookSearchLoader::load(target, current);
        std::optional<BookSearchLoadResult> loaded = co_await std::move(load);
        if (!current()) co_return;
        if (!loaded) {
            showEditorToast(QStringLiteral("该结果已更新或删除，请重新搜索"), QStringLiteral("BookEditorLogic.searchTarget"));
            QCoro::Task<> leave = leaveForMissingContent(self);
            co_await std::move(leave);
            co_return;
        }
        self->setKeysForBook(loaded->book);
        self->m_book = loaded->book;
        auto menu = editorNeighbour<BookMenuLogic>();
        if (menu) menu->refreshCatalog();
        // The hit is a volume and has no text to open: the catalogue reveals it and the panes stay
        // as they are.
        if (!loaded->chapter) {
            if (menu) menu->revealSearchVolume(loaded->volumeId, current);
            self->notify();
            co_return;
        }
        if (menu) menu->autoScrollToChapter(*loaded->chapter, false, current);
        self->notify();
        auto manager = editorNeighbour<EditorBodyTabManagerLogic>();
        auto tab = manager ? manager->getActiveTabLogic() : nullptr;
        if (!tab) co_return;
        const QString chapterId = loaded->chapter->id.value();
        EditorChapterLoadOptions options;
        options.searchChapter = loaded->chapter;
        options.searchIsCurrent = current;
        QCoro::Task<> open = tab->updateEditChapterInfo(chapterId, std::move(options));
        co_await std::move(open);
        if (!current()) co_return;
        // The pane may have ended up with another chapter than the one asked for. The active mark
        // and the highlighted place are set only when it really shows this one.
        if (tab->currentChapterId() == chapterId) {
            if (menu) menu->updateActiveChapter(chapterId);
            tab->revealBookSearchTarget(target, session);
        }
    } catch (...) {
        const QString error = editorErrorText(std::current_exception());
        // An outdated search fails without a message to the author, who has moved on; the log gets
        // the error in both cases.
        if (current()) showEditorToast(QStringLiteral("保存或打开结果失败，请返回重试"), QStringLiteral("BookEditorLogic.searchTarget"));
        LogUtil::e(QStringLiteral("打开搜索章节失败：") + error);
    }
}

// Reads the phrases into both forms kept in memory, the list and the text joined by ";", so the
// two agree. The bottom bar and the hot keys come last because they work from the new list.
QCoro::Task<> BookEditorLogic::getQuickInputList()
{
    auto self = shared_from_this();
    if (m_closed || m_isSwitchingBook) co_return;
    const QString bookId = m_book.id.value();
    const qint64 generation = m_bookGeneration;
    QCoro::Task<QStringList> find = TBBook(WriterSession::capture()).findBookQuickInputList(bookId);
    const QStringList phrases = co_await std::move(find);
    if (!self->isLoadCurrent(generation) || self->m_book.id.value() != bookId) co_return;
    self->m_quickInputList = phrases;
    self->m_book.quickInput = phrases.join(QLatin1Char(';'));
    if (auto bottom = editorNeighbour<EditorBottomBarLogic>()) bottom->refresh();
    self->registerEditorHotKey();
}

// Adds one phrase to the end of the stored list: with "a;b" stored, adding "c" writes "a;b;c". The
// memory copy changes only after the row is written, so a refused or failed save leaves the bar as
// it was.
QCoro::Task<> BookEditorLogic::addQuickInputText(QString text)
{
    auto self = shared_from_this();
    if (m_closed || m_isSwitchingBook) co_return;
    // The phrases are stored joined by ";": one holding it would come back as two.
    if (text.contains(QLatin1Char(';'))) {
        showEditorToast(QString::fromUtf8(kQuickInputSeparatorRefusal), QStringLiteral("BookEditorLogic.addQuickInputText"));
        co_return;
    }
    const QString bookId = m_book.id.value();
    const qint64 generation = m_bookGeneration;
    // In the phrase queue and from what is stored: the phrase dialog may have written a
    // moment ago, before this editor's copy was read again.
    std::shared_ptr<core::AsyncMutex> queue = BookQuickInputLogic::sharedQueue();
    // Held until the coroutine ends, the reload at the end included, so no other holder of the
    // queue writes between reading, storing and reading back. The queue is declared before the
    // lock and therefore outlives it.
    auto lock = co_await queue->lock();
    // Waiting for the lock can take as long as another writer needs, so the book is checked here
    // and again after the read, before the phrase is stored under bookId.
    if (!self->isLoadCurrent(generation) || self->m_book.id.value() != bookId) co_return;
    QCoro::Task<QStringList> reading = TBBook(WriterSession::capture()).findBookQuickInputList(bookId);
    const QStringList stored = co_await std::move(reading);
    if (!self->isLoadCurrent(generation) || self->m_book.id.value() != bookId) co_return;
    const QString previous = stored.join(QLatin1Char(';'));
    QStringList phrases = stored;
    phrases << text;
    // The check covers the whole joined text, as that is what goes into the column. A single short
    // phrase can thus be refused when the list is already long.
    if (auto message = BusinessText::validateStorage(phrases.join(QLatin1Char(';')), QStringLiteral("快捷输入"),
                                                     QStringLiteral("tb_book.quick_input"), previous)) {
        showEditorToast(*message, QStringLiteral("BookEditorLogic.addQuickInputText"));
        co_return;
    }
    try {
        QCoro::Task<qint64> store = TBBook(WriterSession::capture()).updateBookQuickInputList(bookId, phrases);
        // No row written means the book is gone. Throwing here sends this case through the same
        // log entry and toast as a database error.
        if (co_await std::move(store) <= 0) throw StateError(QStringLiteral("书籍不存在"));
    } catch (...) {
        LogUtil::e(QStringLiteral("快捷输入保存失败：") + core::describeException(std::current_exception()), QString(), false);
        if (!self->m_closed) showEditorToast(QStringLiteral("保存失败，请稍后重试"), QStringLiteral("BookEditorLogic.addQuickInputText"));
        co_return;
    }
    if (!self->isLoadCurrent(generation) || self->m_book.id.value() != bookId) co_return;
    // The new list is in place even before the reload finishes. getQuickInputList then refreshes
    // the bottom bar and registers the hot keys for the larger number of phrases.
    self->m_quickInputList = phrases;
    QCoro::Task<> reload = self->getQuickInputList();
    co_await std::move(reload);
}

// Writes the text still held by the open panes. Errors are passed to the caller, which relies on
// them to stop leaving or closing. Without a tab manager there is nothing to write, and a task
// that does no work is returned so callers can await it all the same.
QCoro::Task<> BookEditorLogic::flushPendingEdits()
{
    if (auto manager = editorNeighbour<EditorBodyTabManagerLogic>()) return manager->saveOpenChaptersNow();
    return []() -> QCoro::Task<> { co_return; }();
}

// ---- hot keys -----------------------------------------------------------------------------------

namespace {

// A combination another program holds is no reason to stop writing: the pass is logged.
QCoro::Task<> editorHotKeyPass(QCoro::Task<> pass)
{
    std::exception_ptr error;
    try {
        co_await std::move(pass);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) LogUtil::w(QStringLiteral("编辑器快捷键注册失败: ") + core::describeException(error));
}

} // namespace

// Asks for the hot keys with one place for each phrase, so it has to run again when the number of
// phrases changes. It does nothing while the editor is closed, suspended or paused from the top
// bar; the callers needn't test that themselves.
void BookEditorLogic::registerEditorHotKey()
{
    if (m_closed || m_isSwitchingBook || m_hotKeysSuspended) return;
    if (auto top = editorNeighbour<EditorTopBarLogic>(); top && top->pauseCount() > 0) return;
    // The callback stays with HotKeyUtil and may be called late, so it holds the logic weakly:
    // after the editor is gone a key press has no effect.
    std::weak_ptr<BookEditorLogic> weak = weak_from_this();
    auto registering = HotKeyUtil::instance().registerEditorHotKey(
        int(m_quickInputList.size()), [weak](std::optional<HotKeyType> type, std::optional<int> index) {
            if (auto self = weak.lock()) self->onEditorHotKey(type, index);
        });
    core::spawnDetached(editorHotKeyPass(std::move(registering)), QStringLiteral("BookEditorLogic.registerEditorHotKey"));
}

void BookEditorLogic::setHotKeysSuspended(bool suspended)
{
    // A repeated call with the same value is ignored. The member has to change before
    // registerEditorHotKey is called, since that function returns at once while it still says
    // suspended.
    if (m_hotKeysSuspended == suspended) return;
    m_hotKeysSuspended = suspended;
    if (suspended) unregisterEditorHotKey();
    else registerEditorHotKey();
}

void BookEditorLogic::unregisterEditorHotKey()
{
    core::spawnDetached(editorHotKeyPass(HotKeyUtil::instance().unregisterEditor()),
                        QStringLiteral("BookEditorLogic.unregisterEditorHotKey"));
}

void BookEditorLogic::onWindowFocus()
{
    LogUtil::d(QStringLiteral("editor.onWindowFocus"));
    // Getting the focus back doesn't end a suspension or a pause: registerEditorHotKey tests both
    // and then leaves the keys unregistered.
    registerEditorHotKey();
}

void BookEditorLogic::onWindowBlur()
{
    LogUtil::d(QStringLiteral("editor.onWindowBlur"));
    unregisterEditorHotKey();
}

// One callback serves both kinds of key: a fixed command arrives as the type, a phrase as its
// index. The state is tested again here, because a key can arrive after the editor was closed or
// paused and before the keys are released.
void BookEditorLogic::onEditorHotKey(std::optional<HotKeyType> hotKeyType,
                                     std::optional<int> quickInputIndex)
{
    if (m_closed || m_isSwitchingBook) return;
    if (auto top = editorNeighbour<EditorTopBarLogic>(); top && top->pauseCount() > 0) return;
    auto manager = editorNeighbour<EditorBodyTabManagerLogic>();
    auto tab = manager ? manager->getActiveTabLogic() : nullptr;
    // Commands that change text at the cursor need the focus in the body. While the author types
    // in another field, undo or a phrase key must not alter the chapter behind it. The value also
    // implies that tab isn't null.
    const bool focused = tab && tab->view() && tab->view()->hasBodyFocus();

    if (hotKeyType) {
        switch (*hotKeyType) {
        case HotKeyType::undo:
            if (focused) tab->undo();
            break;
        case HotKeyType::redo:
            if (focused) tab->redo();
            break;
        case HotKeyType::intent:
            if (focused) tab->insertTextAtCurrentCursor(kBookEditorIndent);
            break;
        // These two types have no action in the editor's handler.
        case HotKeyType::boos:
        case HotKeyType::sync:
            break;
        case HotKeyType::format:
            if (tab) tab->formatChapter();
            showEditorToast(QStringLiteral("排版完成"), QStringLiteral("BookEditorLogic.format"));
            break;
        case HotKeyType::currentChapterFindReplace:
            if (auto search = editorNeighbour<EditorSearchBoxLogic>()) search->switchSearchBarDisplay();
            break;
        case HotKeyType::fullBookFindReplace:
            if (auto search = editorNeighbour<BookFullSearchLogic>()) search->switchFullSearchPanel();
            break;
        case HotKeyType::immersiveMode:
            m_isImmersiveMode = !m_isImmersiveMode;
            // Entering immersive mode closes the speech panel. Leaving it doesn't bring the panel
            // back.
            if (m_isImmersiveMode) {
                if (auto sidebar = editorNeighbour<RightSidebarLogic>()) sidebar->closeSpeechPanel();
            }
            notify();
            break;
        }
    }
    // The index counts from 0: with three phrases 0 to 2 insert text and 3 is ignored. The range
    // test matters when the keys were registered for a longer list than the present one.
    if (quickInputIndex && focused && *quickInputIndex >= 0 && *quickInputIndex < m_quickInputList.size())
        tab->insertTextAtCurrentCursor(m_quickInputList.at(*quickInputIndex));
}

// ---- closing the window and leaving -----------------------------------------------------------

QCoro::Task<> BookEditorLogic::onWindowClose()
{
    return closeWindow(shared_from_this());
}

// Runs the whole closing sequence once at a time: a second click on the close button during the
// waits returns at once. The way out through the catch also reaches the reset at the end, so a
// failed close can be tried again.
QCoro::Task<> BookEditorLogic::closeWindow(std::shared_ptr<BookEditorLogic> self)
{
    if (self->m_isClosingWindow) co_return;
    self->m_isClosingWindow = true;
    try {
        // The closing is handled here only when the window leaves it to the program and the editor
        // is the page on top. The flag must be cleared before this early return, or later close
        // requests would be ignored.
        if (!self->m_neighbours->isPreventClose() || self->m_neighbours->currentRoute() != QLatin1String(kRoute)) {
            self->m_isClosingWindow = false;
            co_return;
        }
        // The order matters: the guest migration finishes first, then the panes are written, and
        // only then is the dirty data looked for. Text saved after that check would be missing
        // from the answer, and the window could close without offering the upload.
        QCoro::Task<> migration = self->m_neighbours->waitForGuestMigration();
        co_await std::move(migration);
        QCoro::Task<> flush = self->flushPendingEdits();
        co_await std::move(flush);
        QCoro::Task<bool> dirtyCheck = self->m_neighbours->hasDirtyData();
        const bool dirty = co_await std::move(dirtyCheck);
        // With data not yet uploaded the author decides. Closing directly goes on in
        // destroyWindowAfterSaving; the other button only starts the sync with the trigger for an
        // exit. Both handlers hold the logic weakly, so an open dialog doesn't keep the editor
        // alive.
        if (dirty) {
            std::weak_ptr<BookEditorLogic> weak = self;
            CustomAlertDialog{
                .title = QStringLiteral("温馨提示"),
                .content = QStringLiteral("写作时，已实时在本地保存您所输入的全部内容数据。\n\n"
                                          "但如需实现同一个账号下多端（电脑、手机、平板）同步协作的功能，"
                                          "还需将此设备的本地数据上传同步到云端，以便于您的其他设备从云端下载接收相关数据。"),
                .cancelText = QStringLiteral("直接关闭"),
                .onCancel =
                    [weak] {
                        if (auto logic = weak.lock())
                            core::spawnDetached(destroyWindowAfterSaving(logic), QStringLiteral("BookEditorLogic.close"));
                    },
                .confirmText = QStringLiteral("同步云端"),
                .onConfirm =
                    [weak] {
                        if (auto logic = weak.lock()) logic->m_neighbours->startSyncBeforeExit();
                    },
            }
                .show();
        } else {
            // The statistics are stored before the sync starts and before the window goes, as
            // nothing could save them later. An exception in any of these steps skips the
            // destroying and leaves the window open.
            if (auto bottom = editorNeighbour<EditorBottomBarLogic>()) {
                QCoro::Task<> save = bottom->saveStatistic();
                co_await std::move(save);
            }
            QCoro::Task<> sync = self->m_neighbours->runSyncBeforeExit();
            co_await std::move(sync);
            QCoro::Task<> destroy = self->m_neighbours->destroyWindow();
            co_await std::move(destroy);
        }
    } catch (...) {
        showEditorToast(QStringLiteral("保存或关闭失败，请稍后重试"), QStringLiteral("BookEditorLogic.onWindowClose"));
        LogUtil::e(QStringLiteral("关闭编辑器窗口失败：") + editorErrorText(std::current_exception()), QString(), false);
    }
    self->m_isClosingWindow = false;
}

// The end of closing after the author has declined the upload. It runs detached from the dialog's
// button, outside closeWindow's try block, and therefore reports its own errors; a failed save of
// the statistics leaves the window open.
QCoro::Task<> BookEditorLogic::destroyWindowAfterSaving(std::shared_ptr<BookEditorLogic> self)
{
    try {
        if (auto bottom = editorNeighbour<EditorBottomBarLogic>()) {
            QCoro::Task<> save = bottom->saveStatistic();
            co_await std::move(save);
        }
        QCoro::Task<> destroy = self->m_neighbours->destroyWindow();
        co_await std::move(destroy);
    } catch (...) {
        showEditorToast(QStringLiteral("保存或关闭失败，请稍后重试"), QStringLiteral("BookEditorLogic.onWindowClose"));
        LogUtil::e(QStringLiteral("关闭编辑器窗口失败：") + editorErrorText(std::current_exception()), QString(), false);
    }
}

// Leaves the editor for the page below it. While one call waits for the save, further calls return
// without effect, so a double click can't go back twice. With savePendingEdits false the panes
// aren't written here.
QCoro::Task<> BookEditorLogic::exitEditor(bool savePendingEdits)
{
    auto self = shared_from_this();
    if (m_isExiting) co_return;
    m_isExiting = true;
    try {
        if (savePendingEdits) {
            QCoro::Task<> flush = self->flushPendingEdits();
            co_await std::move(flush);
        }
        // The route is asked after the save, not before: the author may have gone elsewhere during
        // the wait, and back() would then close a page that isn't the editor.
        if (self->m_neighbours->currentRoute() == QLatin1String(kRoute)) self->m_neighbours->back();
    } catch (...) {
        showEditorToast(QStringLiteral("保存失败，请稍后重试"), QStringLiteral("BookEditorLogic.exitEditor"));
        LogUtil::e(QStringLiteral("退出编辑器前保存失败：") + editorErrorText(std::current_exception()));
    }
    self->m_isExiting = false;
}

// ---- the book's records -----------------------------------------------------------------------

void BookEditorLogic::updateExistsChapter(const ChapterEntity &chapter)
{
    // Looks up the entity held by the book and updates it in place, so whoever shares the pointer
    // sees the new values. For a chapter the book doesn't hold, nothing is copied and the page is
    // notified as a whole.
    ChapterEntityPtr held = m_book.getChapterEntity(chapter.id.value());
    if (!held) {
        notify();
        return;
    }
    // Both comparisons have to come before the copying below; afterwards the two sides would be
    // equal and no change would be seen.
    const bool titleChanged = held->title.optional() != chapter.title.optional();
    const bool figuresChanged = held->wordCount != chapter.wordCount || held->dirty != chapter.dirty
        || held->updatedAt != chapter.updatedAt;
    held->title = chapter.title;
    held->content = chapter.content;
    held->wordCount = chapter.wordCount;
    held->dirty = chapter.dirty;
    held->updatedAt = chapter.updatedAt;
    // A save while the author types changes the text and its figures, never the
    // book's structure: the bars and the page need not hear of it.
    if (titleChanged) notify();
    else if (figuresChanged) {
        // Written before the notification, so that listeners can read which chapter changed. If
        // the title changed too, only the general notification is sent.
        m_figureChangedChapterId = chapter.id.value();
        m_chapterFigureChanges.notify();
    }
}

// Stores the chapter in a session of its own and then updates the book in memory itself, unlike
// the overload that takes a transaction.
QCoro::Task<> BookEditorLogic::updateBookRecentChapterId(QString chapterId)
{
    return storeRecentChapterId(shared_from_this(), std::move(chapterId), nullptr);
}

QCoro::Task<> BookEditorLogic::updateBookRecentChapterId(QString chapterId, WriterTransaction txn)
{
    // The transaction is handed on in a shared pointer kept by the coroutine, and its presence
    // tells storeRecentChapterId to leave the record in memory alone.
    return storeRecentChapterId(shared_from_this(), std::move(chapterId), std::make_shared<WriterTransaction>(txn));
}

// The book's record in memory follows the row only once the row is written: inside a
// transaction the caller tells it after the commit (recentChapterStored). Ahead of the
// row it would make every later save believe the chapter already recorded.
QCoro::Task<> BookEditorLogic::storeRecentChapterId(std::shared_ptr<BookEditorLogic> self, QString chapterId,
                                                    std::shared_ptr<WriterTransaction> txn)
{
    const QString bookId = self->m_book.id.value();
    // Inside a transaction the update has to use the same one, so that it is committed or rolled
    // back with the caller's other writes.
    const TBBook mapper = txn ? TBBook(*txn) : TBBook(WriterSession::capture());
    QCoro::Task<qint64> update = mapper.updateBookRecentChapterId(bookId, chapterId);
    co_await std::move(update);
    if (!txn) self->recentChapterStored(bookId, chapterId);
}

void BookEditorLogic::recentChapterStored(const QString &bookId, const QString &chapterId)
{
    // Between the write and this call the editor may have closed or the book's id may have been
    // replaced. The chapter is recorded only for the book it was stored for.
    if (!m_closed && m_book.id.value() == bookId) m_book.recentChapterId = chapterId;
}

// Carries the author's setting over to the reminder. When either logic is absent nothing changes,
// so it has to be called again once both are there.
void BookEditorLogic::syncFishingReminderTimer()
{
    auto reminder = editorNeighbour<EditorFishingReminderLogic>();
    auto config = editorNeighbour<EditorConfigLogic>();
    if (reminder && config) reminder->syncEnabled(config->isEnableFishingReminder());
}

void BookEditorLogic::recordEditorInput()
{
    if (auto reminder = editorNeighbour<EditorFishingReminderLogic>())
        reminder->recordActivity(EditorActivityType::textChanged);
}

// Follows a sync repair that gave records new ids: the panes, the book in memory and the catalogue
// are all changed before the page is notified. Otherwise a later save would go to an id that no
// longer has a row.
void BookEditorLogic::replaceEditorIdentities(const SyncIdentityRepairResult &result)
{
    if (m_closed) return;
    if (auto manager = editorNeighbour<EditorBodyTabManagerLogic>()) manager->replaceOpenChapterIdentities(result);
    const auto chapters = result.chapterReplacements();
    const auto books = result.bookReplacements();
    const auto volumes = result.volumeReplacements();
    auto replaceChapter = [&](const ChapterEntityPtr &chapter) {
        // The old id is also the fallback, so ids the repair didn't touch stay. With only "a"
        // replaced by "b", a chapter "a" becomes "b" and a chapter "c" remains "c".
        chapter->id = chapters.value(chapter->id.value(), chapter->id.value());
        chapter->bookId = books.value(chapter->bookId.value(), chapter->bookId.value());
        chapter->volumeId = volumes.value(chapter->volumeId, chapter->volumeId);
    };
    for (const ChapterEntityPtr &chapter : m_book.chapterList) replaceChapter(chapter);
    // Outlines are kept in a list of their own but are chapter entities too, with the same three
    // ids to replace.
    for (const ChapterEntityPtr &chapter : m_book.outlineList) replaceChapter(chapter);
    for (const VolumeEntityPtr &volume : m_book.volumeList) {
        for (const ChapterEntityPtr &chapter : volume->chapterList) replaceChapter(chapter);
        volume->id = volumes.value(volume->id.value(), volume->id.value());
        volume->bookId = books.value(volume->bookId.value(), volume->bookId.value());
    }
    m_book.recentChapterId = chapters.value(m_book.recentChapterId, m_book.recentChapterId);
    const QString oldBookId = m_book.id.value();
    const QString newBookId = books.value(oldBookId, oldBookId);
    if (newBookId != oldBookId) {
        m_book.id = newBookId;
        // Loads already under way were started with the old book id. Raising the generation makes
        // their next check fail, so their results are dropped.
        ++m_bookGeneration;
    }
    if (auto menu = editorNeighbour<BookMenuLogic>()) {
        // The silent setters are used because the same chapter or mind map stays selected and only
        // its id differs. An id without a replacement is left as it is; mind maps have their own
        // table in the result.
        if (const auto active = menu->activeChapterId(); active && chapters.contains(*active))
            menu->setActiveChapterIdSilently(chapters.value(*active));
        const auto mindMaps = result.replacementsFor(QStringLiteral("mindMap"));
        if (const auto mindMap = menu->selectedMindMapId(); mindMap && mindMaps.contains(*mindMap))
            menu->setSelectedMindMapIdSilently(mindMaps.value(*mindMap));
        // The catalogue takes hashes, so the replacements are copied over. It is updated once,
        // after the selection and its rows both carry the new ids.
        QHash<QString, QString> chapterHash;
        QHash<QString, QString> volumeHash;
        for (auto it = chapters.cbegin(); it != chapters.cend(); ++it) chapterHash.insert(it.key(), it.value());
        for (auto it = volumes.cbegin(); it != volumes.cend(); ++it) volumeHash.insert(it.key(), it.value());
        menu->replaceCatalogIdentities(chapterHash, volumeHash);
        menu->update();
    }
    notify();
}
