/*
 * Drives the room list: it loads open rooms, syncs the user's unfinished room with SpellingLogic,
 * and runs the flows for joining, searching, matching and creating. Reloads pass through refresh,
 * which restarts at page 1, then loadData, which picks between the logged-out state, the active
 * room and loadRoomList. State changes are announced through onChanged, after which the view reads
 * content, statusLine and the rooms. Dialogs and messages go through the m_screens callbacks,
 * several of which may be unset. attach has to run once after create to subscribe to events, and
 * close ends that; coroutines hold a shared pointer to the object and test m_closed after
 * resuming.
 */
#include "pages/spelling/spelling_page_logic.h"

#include "core/clock.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/socket/socket.h"
#include "event/app_events.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/log_util.h"
#include "widget/app_jump_util.h"
#include "widget/hud_util.h"

namespace {

// A missing code matches nothing, so a room without a status passes both status checks in
// tryJoinRoom.
bool spellingPageCodeIs(const std::optional<QString> &code, const char *value)
{
    return code && *code == QLatin1String(value);
}

} // namespace

// The object has to be owned by a shared_ptr from the start, because shared_from_this and
// weak_from_this are used throughout.
std::shared_ptr<SpellingPageLogic> SpellingPageLogic::create(Screens screens)
{
    return std::shared_ptr<SpellingPageLogic>(new SpellingPageLogic(std::move(screens)));
}

SpellingPageLogic::SpellingPageLogic(Screens screens) : m_screens(std::move(screens)) {}

SpellingPageLogic::~SpellingPageLogic() = default;

// Kept apart from the constructor because weak_from_this yields an empty pointer until a
// shared_ptr owns the object. A second call, or one after close, does nothing.
void SpellingPageLogic::attach()
{
    if (m_attached || m_closed) return;
    m_attached = true;
    // The subscriptions are members of this object, so a strong capture in their callbacks would
    // form a cycle and keep the logic alive until close.
    std::weak_ptr<SpellingPageLogic> weak = weak_from_this();
    const auto reload = [weak] {
        if (const auto self = weak.lock(); self && !self->m_closed)
            core::spawnDetached(self->refresh(), QStringLiteral("SpellingPage.refresh"));
    };
    m_subscriptions.push_back(eventBus.on<LoginSuccessEvent>([reload](const LoginSuccessEvent &) { reload(); }));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([reload](const LogoutSuccessEvent &) { reload(); }));
    m_subscriptions.push_back(eventBus.on<MainPageTabSwitchEvent>([weak, reload](const MainPageTabSwitchEvent &event) {
        const auto self = weak.lock();
        // Index 2 is taken as this page's tab; switches to other tabs cause no reload.
        if (!self || event.index != 2) return;
        // Showing the tab has started a reload already (the event and the showing come
        // together): one is enough.
        if (self->m_refreshesRunning > 0) return;
        reload();
    }));
    m_subscriptions.push_back(eventBus.on<RoomListNeedUpdateEvent>([weak, reload](const RoomListNeedUpdateEvent &) {
        const auto self = weak.lock();
        // A create or join flow in progress, here or in the controller, changes the room state
        // itself, so list updates arriving meanwhile are dropped, not queued.
        if (!self || self->m_creating || self->m_joining) return;
        if (const SpellingLogic *controller = self->controller(); controller && controller->isJoining()) return;
        reload();
    }));
}

// Coroutines in flight keep the object alive past this call, so the flag tells them to stop after
// their next resume. Clearing onChanged keeps them from calling back into a view that may be gone.
void SpellingPageLogic::close()
{
    m_closed = true;
    m_subscriptions.clear();
    onChanged = nullptr;
}

// The task starts running at once, so m_refreshesRunning is already raised when a tab switch event
// follows, and that event then skips its own reload.
void SpellingPageLogic::activated()
{
    if (m_closed) return;
    core::spawnDetached(refresh(), QStringLiteral("SpellingPage.activated"));
}

// Returns a borrowed pointer for immediate use, null when no controller is registered. Code that
// suspends takes the shared_ptr from Get instead, so the controller outlives the await.
SpellingLogic *SpellingPageLogic::controller() const
{
    if (!Get::isRegistered<SpellingLogic>()) return nullptr;
    return Get::find<SpellingLogic>().get();
}

bool SpellingPageLogic::isLoggedIn() const
{
    return Account::instance().isLogin();
}

// Wider than activeRoom: a room held only in roomInfo blocks searching, matching and creating too,
// though content does not show it as the active room.
bool SpellingPageLogic::isInRoom() const
{
    const SpellingLogic *c = controller();
    return c && (c->notOverRoomInfo().has_value() || c->roomInfo().has_value());
}

std::optional<RoomEntity> SpellingPageLogic::activeRoom() const
{
    const SpellingLogic *c = controller();
    if (!c) return std::nullopt;
    return c->notOverRoomInfo();
}

// The order decides: login first, then the active room, then the list. A load error counts only
// with no rooms loaded, so 12 rooms plus a failed reload still give the grid, while 0 rooms plus
// an error give the failed screen.
SpellingPageLogic::Content SpellingPageLogic::content() const
{
    if (!isLoggedIn()) return Content::loggedOut;
    if (activeRoom()) return Content::activeRoom;
    if (m_rooms.isEmpty() && m_loadError) return Content::failed;
    if (m_rooms.isEmpty()) return Content::empty;
    return Content::grid;
}

// Tests the same conditions in the same order as content, so the two have to be changed together.
// With no rooms and no error it reads "0 个房间".
QString SpellingPageLogic::statusLine() const
{
    if (!isLoggedIn()) return QStringLiteral("单机模式");
    if (activeRoom()) return QStringLiteral("当前已加入房间");
    if (m_rooms.isEmpty() && m_loadError) return QString::fromUtf8(kListFailedStatus);
    return QString::number(m_rooms.size()) + QStringLiteral(" 个房间");
}

void SpellingPageLogic::changed()
{
    if (!m_closed && onChanged) onChanged();
}

// An empty message shows nothing, so callers can pass a reply's message without checking it.
void SpellingPageLogic::toast(const QString &message) const
{
    if (message.isEmpty()) return;
    if (m_screens.showToast) m_screens.showToast(message);
    else SpellingLogic::toast(message);
}

void SpellingPageLogic::showLoading(const QString &message) const
{
    if (m_screens.showLoading) m_screens.showLoading(message);
    else core::spawnDetached(HUDUtil::showLoading(message), QStringLiteral("SpellingPage.loading"));
}

void SpellingPageLogic::dismissLoading() const
{
    if (m_screens.dismissLoading) m_screens.dismissLoading();
    else core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("SpellingPage.dismissLoading"));
}

// Opens the login screen as a side effect and still returns false: the action that asked is
// dropped and does not resume after login.
bool SpellingPageLogic::requireLogin() const
{
    if (isLoggedIn()) return true;
    if (m_screens.showLogin) m_screens.showLogin();
    return false;
}

// ---- loading ------------------------------------------------------------------------------

bool SpellingPageLogic::isRoomListPage(const core::Json &data)
{
    // Null, an array or {} is rejected as a broken reply, while any object with content passes.
    // One without a "list" array therefore reads as zero rooms, not as a failure.
    return data.is_object() && !data.empty();
}

// One unreadable room does not cost the whole list: with three items and the second broken, the
// result holds two rooms and the log names item 1.
QList<RoomEntity> SpellingPageLogic::readRoomList(const core::Json &data)
{
    QList<RoomEntity> rooms;
    if (!data.is_object()) return rooms;
    const auto list = data.find("list");
    if (list == data.end() || !list->is_array()) return rooms;
    int index = 0;
    for (const core::Json &item : *list) {
        try {
            rooms.append(RoomEntity::fromResponseData(item));
        } catch (const RoomReplyFormError &e) {
            LogUtil::e(QStringLiteral("拼字房间列表第%1项无法读取，已跳过: ").arg(index) + QString::fromUtf8(e.what()));
        }
        // Counts skipped items too, so the logged number is the zero-based position in the reply.
        ++index;
    }
    return rooms;
}

// Restarts paging, so the reply replaces the loaded rooms instead of extending them.
QCoro::Task<> SpellingPageLogic::refresh(bool showTip, bool syncActiveRoom)
{
    auto self = shared_from_this();
    self->m_pageNumber = 1;
    ++self->m_refreshesRunning;
    // The destructor lowers the count on every way out, an exception included. It is a count, not
    // a flag, because refreshes can overlap: with two running, the first to finish leaves 1 and
    // the tab switch still sees a reload under way.
    struct Done {
        std::shared_ptr<SpellingPageLogic> page;
        ~Done() { --page->m_refreshesRunning; }
    } done{self};
    QCoro::Task<> loading = self->loadData(showTip, syncActiveRoom);
    co_await std::move(loading);
}

// Unlike refresh it leaves m_pageNumber alone, which lets loadMoreWithTip fetch a later page
// through it.
QCoro::Task<> SpellingPageLogic::loadData(bool showTip, bool syncActiveRoom)
{
    auto self = shared_from_this();
    if (self->m_closed) co_return;
    if (!self->isLoggedIn()) {
        // Logging out also drops the controller's joined room, so nothing of the former account
        // stays on the page.
        if (SpellingLogic *c = self->controller()) c->clearJoinedRoomAll();
        self->m_rooms.clear();
        self->m_loadError.reset();
        self->changed();
        self->dismissLoading();
        co_return;
    }
    Socket::instance().connectSocket();
    // Callers that have just run syncedOutsideRoom pass false, which saves a second sync.
    if (syncActiveRoom) {
        if (const auto c = Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr) {
            QCoro::Task<SpellingLogic::ActiveRoomSyncResult> syncing = c->getNotOverRoom();
            co_await std::move(syncing);
        }
        if (self->m_closed) co_return;
    }
    // Has to come after the sync, which may have set or removed the unfinished room.
    if (!self->activeRoom()) {
        QCoro::Task<> listing = self->loadRoomList(showTip);
        co_await std::move(listing);
        co_return;
    }
    // The active room is shown alone, so the list is emptied; it is fetched again by a later load
    // that finds no active room.
    self->m_rooms.clear();
    self->changed();
    self->dismissLoading();
}

// Fetches the page in m_pageNumber and merges it into m_rooms.
QCoro::Task<> SpellingPageLogic::loadRoomList(bool showTip)
{
    auto self = shared_from_this();
    if (!self->isLoggedIn()) co_return;
    const int page = self->m_pageNumber;
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(API::getRoomList(), core::Json{{"page", page},
                                                                                     {"pageSize", kPageSize},
                                                                                     {"descField", "created_at"},
                                                                                     {"ascField", "status"}});
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account session changed during the request, so the outcome no longer concerns this
        // user and is dropped without a message.
        co_return;
    }
    if (self->m_closed) co_return;
    if (reply.status != 200 || !isRoomListPage(reply.data)) {
        // The list stays as it was; with nothing loaded the page says why and offers a reload.
        QString message = reply.message;
        // Here the request succeeded but its body is unusable, so the message is replaced by a
        // fixed text and the type received is logged. For any other status the reply's own message
        // is kept.
        if (reply.status == 200) {
            LogUtil::e(QStringLiteral("拼字房间列表响应格式异常: ") + QString::fromUtf8(reply.data.type_name()));
            message = QString::fromUtf8(kListBrokenText);
        }
        self->m_loadError = message;
        self->dismissLoading();
        self->toast(message);
        self->changed();
        co_return;
    }
    self->m_loadError.reset();
    const QList<RoomEntity> rooms = readRoomList(reply.data);
    // Counts the raw items, not the rooms that could be read. Otherwise a full page with one
    // skipped item would look short and wrongly announce that there are no more rooms.
    qsizetype received = 0;
    if (reply.data.is_object()) {
        const auto list = reply.data.find("list");
        if (list != reply.data.end() && list->is_array()) received = qsizetype(list->size());
    }
    // Page 1 replaces the list and later pages extend it. This happens only after the reply has
    // passed the checks, so a failed reload keeps the old rooms.
    if (self->m_pageNumber == 1) self->m_rooms.clear();
    self->m_rooms.append(rooms);
    // With showTip one toast reports the result. The short-page test comes first, so a first page
    // that is not full says there is no more rather than that it was refreshed.
    if (!showTip) self->dismissLoading();
    else if (received < kPageSize) self->toast(QString::fromUtf8(kNoMoreToast));
    else self->toast(QString::fromUtf8(self->m_pageNumber == 1 ? kRefreshedToast : kLoadedMoreToast));
    self->changed();
}

// Asks the controller for the current unfinished room before judging, since the local state may be
// stale. False means the caller must stop: either the user is in a room and has been told so, or
// the page has closed.
QCoro::Task<bool> SpellingPageLogic::syncedOutsideRoom()
{
    auto self = shared_from_this();
    if (const auto c = Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr) {
        QCoro::Task<SpellingLogic::ActiveRoomSyncResult> syncing = c->getNotOverRoom();
        co_await std::move(syncing);
    }
    if (self->m_closed) co_return false;
    if (self->isInRoom()) {
        self->toast(QString::fromUtf8(kInRoomToast));
        self->changed();
        co_return false;
    }
    co_return true;
}

// The loading starts only after the room check, so a user who is in a room gets just the toast.
QCoro::Task<> SpellingPageLogic::refreshWithTip()
{
    auto self = shared_from_this();
    QCoro::Task<bool> checking = self->syncedOutsideRoom();
    const bool outsideRoom = co_await std::move(checking);
    if (!outsideRoom) co_return;
    self->showLoading(QStringLiteral("刷新房间列表"));
    QCoro::Task<> refreshing = self->refresh(true, false);
    co_await std::move(refreshing);
}

QCoro::Task<> SpellingPageLogic::loadMoreWithTip()
{
    auto self = shared_from_this();
    QCoro::Task<bool> checking = self->syncedOutsideRoom();
    const bool outsideRoom = co_await std::move(checking);
    if (!outsideRoom) co_return;
    self->showLoading(QStringLiteral("加载更多房间列表"));
    // The page number is not rolled back when the page comes back short or empty.
    self->m_pageNumber += 1;
    // Going through refresh would reset the number to 1. Moving from page 1 to 2, loadRoomList
    // asks for page 2 and appends its rooms.
    QCoro::Task<> loading = self->loadData(true, false);
    co_await std::move(loading);
}

// ---- joining ------------------------------------------------------------------------------

QCoro::Task<> SpellingPageLogic::tryJoinRoom(RoomEntity room)
{
    auto self = shared_from_this();
    if (!self->requireLogin()) co_return;
    if (self->m_joining) co_return;
    const auto c = Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr;
    if (!c) co_return;
    // Set before the first suspension, so a second click that arrives while the room is being read
    // returns at once.
    self->m_joining = true;
    HUDLoadingController loading = HUDUtil::showDelayedLoading(QString::fromUtf8(SpellingLogic::kJoiningText),
                                                               SpellingLogic::kJoinLoadingMs);
    // Whatever happens (an exception included): the loading goes and the flag clears.
    struct Finally {
        // Holding the page by shared_ptr keeps it alive until the flag is cleared.
        std::shared_ptr<SpellingPageLogic> page;
        HUDLoadingController loading;
        ~Finally()
        {
            core::spawnDetached(loading.dismiss(), QStringLiteral("SpellingPage.joinLoading"));
            page->m_joining = false;
        }
    } finally{self, loading};

    // A room without an id is looked up as 0.
    const qint64 roomId = room.id.value_or(0);
    QCoro::Task<std::optional<RoomEntity>> reading = c->getRoomInfo(roomId);
    const std::optional<RoomEntity> fresh = co_await std::move(reading);
    if (self->m_closed) co_return;
    const auto reload = [self] { core::spawnDetached(self->loadData(), QStringLiteral("SpellingPage.reload")); };
    // The room could not be read, so the list is reloaded to replace the entry that led here.
    if (!fresh) {
        core::spawnDetached(loading.dismiss(), QStringLiteral("SpellingPage.joinLoading"));
        reload();
        co_return;
    }
    // A room with status "2" can be entered only if mid-join is explicitly true. The loading is
    // dismissed before the toast, and the Finally destructor dismisses it again, so repeated
    // dismissal has to stay harmless.
    if (spellingPageCodeIs(fresh->status, "2") && fresh->allowMidJoin != true) {
        core::spawnDetached(loading.dismiss(), QStringLiteral("SpellingPage.joinLoading"));
        self->toast(QString::fromUtf8(kRunningToast));
        reload();
        co_return;
    }
    if (spellingPageCodeIs(fresh->status, "3")) {
        core::spawnDetached(loading.dismiss(), QStringLiteral("SpellingPage.joinLoading"));
        self->toast(QString::fromUtf8(kEndedToast));
        reload();
        co_return;
    }
    // The loading goes before the prompt opens. Leaving here also clears m_joining, so the flag
    // does not cover the time the user spends typing.
    if (!fresh->password.value_or(QString()).isEmpty()) {
        core::spawnDetached(loading.dismiss(), QStringLiteral("SpellingPage.joinLoading"));
        if (self->m_screens.askPassword) {
            // The join depends on the controller alone, so a password entered after the page has
            // closed still works, while the prompt does not keep the controller alive.
            std::weak_ptr<SpellingLogic> weakController = c;
            self->m_screens.askPassword([weakController, roomId](const QString &password) {
                const auto controller = weakController.lock();
                if (!controller) return;
                SpellingLogic::JoinOptions options;
                options.password = password;
                // The lambda captures nothing and takes its values as parameters, which are copied
                // into the coroutine frame. Captures would live in the temporary lambda object and
                // dangle once the coroutine suspends.
                core::spawnDetached([](std::shared_ptr<SpellingLogic> controller, qint64 id,
                                       SpellingLogic::JoinOptions options) -> QCoro::Task<> {
                    QCoro::Task<bool> joining = controller->joinRoom(id, std::move(options));
                    co_await std::move(joining);
                }(controller, roomId, std::move(options)),
                                    QStringLiteral("SpellingPage.joinWithPassword"));
            });
        }
        co_return;
    }
    SpellingLogic::JoinOptions options;
    // The loading already on display is handed to the controller, so joinRoom does not put up a
    // second one.
    options.showLoading = false;
    options.loadingController = loading;
    QCoro::Task<bool> joining = c->joinRoom(roomId, std::move(options));
    co_await std::move(joining);
}

// An entity holding only an id is enough, since tryJoinRoom reads the rest afresh.
QCoro::Task<> SpellingPageLogic::tryJoinRoomById(qint64 roomId)
{
    RoomEntity room;
    room.id = roomId;
    QCoro::Task<> joining = tryJoinRoom(std::move(room));
    co_await std::move(joining);
}

// Uses the room state already known locally, without the sync that refreshWithTip makes first.
void SpellingPageLogic::searchRoom()
{
    if (!requireLogin()) return;
    if (isInRoom()) {
        toast(QString::fromUtf8(kInRoomToast));
        return;
    }
    if (!m_screens.askRoomNumber) return;
    std::weak_ptr<SpellingPageLogic> weak = weak_from_this();
    m_screens.askRoomNumber([weak](const QString &number) {
        const auto self = weak.lock();
        if (!self || self->m_closed) return;
        // " 1024 " is trimmed and gives 1024; "12a", empty text or a number beyond 64 bits fails
        // the conversion and is ignored without a message.
        bool ok = false;
        const qint64 id = number.trimmed().toLongLong(&ok);
        if (!ok) return;
        core::spawnDetached(self->tryJoinRoomById(id), QStringLiteral("SpellingPage.search"));
    });
}

void SpellingPageLogic::randomMatch()
{
    if (!requireLogin()) return;
    if (isInRoom()) {
        toast(QString::fromUtf8(kInRoomToast));
        return;
    }
    if (!m_screens.askRandomMode) return;
    std::weak_ptr<SpellingPageLogic> weak = weak_from_this();
    m_screens.askRandomMode([weak](int index) {
        const auto self = weak.lock();
        // The choices 0 to 2 become modes 1 to 3; anything outside that range, such as -1, starts
        // no search.
        if (!self || self->m_closed || index < 0 || index > 2) return;
        core::spawnDetached(self->randomSearchRoom(index + 1), QStringLiteral("SpellingPage.random"));
    });
}

// Asks for one random room of the mode, rooms already running included, then hands it to
// tryJoinRoom, where the same status and password checks apply as for a room picked from the list.
QCoro::Task<> SpellingPageLogic::randomSearchRoom(int mode)
{
    auto self = shared_from_this();
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(
            API::getRandomRoomInfo(), core::Json{{"mode", QString::number(mode).toStdString()}, {"includeMidJoin", true}});
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    }
    if (self->m_closed) co_return;
    if (reply.status != 200) {
        self->toast(reply.message);
        co_return;
    }
    RoomEntity room;
    try {
        // A reply that cannot be read as a room ends the match with a toast, unlike in the list,
        // where such an entry is skipped.
        room = RoomEntity::fromResponseData(reply.data);
    } catch (const RoomReplyFormError &e) {
        LogUtil::e(QStringLiteral("自由匹配的房间无法读取: ") + QString::fromUtf8(e.what()));
        self->toast(QString::fromUtf8(SpellingLogic::kRoomFormBroken));
        co_return;
    }
    QCoro::Task<> joining = self->tryJoinRoom(std::move(room));
    co_await std::move(joining);
}

// Runs for as long as the create dialog's task does, and m_creating stays set throughout, which
// blocks a second dialog and mutes list update events.
QCoro::Task<> SpellingPageLogic::createRoom()
{
    auto self = shared_from_this();
    if (!self->requireLogin()) co_return;
    if (self->isInRoom()) {
        self->toast(QString::fromUtf8(kInRoomToast));
        co_return;
    }
    if (!self->m_screens.openCreateRoom || self->m_creating) co_return;
    self->m_creating = true;
    struct Finally {
        std::shared_ptr<SpellingPageLogic> page;
        ~Finally() { page->m_creating = false; }
    } finally{self};
    // The callback may be kept by the dialog, so it holds the page weakly and does nothing once
    // the page is closed.
    std::weak_ptr<SpellingPageLogic> weak = self;
    QCoro::Task<> dialog = self->m_screens.openCreateRoom([weak](const RoomEntity &room) {
        const auto page = weak.lock();
        if (!page || page->m_closed) return;
        if (SpellingLogic *c = page->controller()) {
            // The controller learns that the dialog is open and which room it holds before the
            // refresh starts and the dialog appears, so both find the new room in place.
            c->setRoomDialogOpen(true);
            c->updateRoomInfo(room);
        }
        Socket::instance().connectSocket();
        core::spawnDetached(page->refresh(), QStringLiteral("SpellingPage.created"));
        if (page->m_screens.openRoomDialog) page->m_screens.openRoomDialog();
    });
    co_await std::move(dialog);
}

QCoro::Task<> SpellingPageLogic::openOrganizerLevel()
{
    auto self = shared_from_this();
    if (!self->requireLogin()) co_return;
    self->showLoading(QStringLiteral("加载中"));
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(API::getRoomOrganizerInfo(), nullptr);
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        self->dismissLoading();
        co_return;
    }
    // Comes before the closed check, so the loading also goes away when the page was closed during
    // the request.
    self->dismissLoading();
    if (self->m_closed) co_return;
    if (reply.status != 200) {
        self->toast(reply.message);
        co_return;
    }
    // A successful reply without data reaches the screen as an empty object, so the receiver does
    // not have to handle null.
    if (self->m_screens.openOrganizerInfo)
        self->m_screens.openOrganizerInfo(reply.data.is_null() ? core::Json::object() : reply.data);
}

// Leaves the work to the controller and does not wait for it; without a registered controller
// nothing happens.
void SpellingPageLogic::enterActiveRoom()
{
    const auto c = Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr;
    if (!c) return;
    core::spawnDetached(c->activateJoinedRoomOnCurrentDevice(), QStringLiteral("SpellingPage.enterRoom"));
}

void SpellingPageLogic::openRecords()
{
    if (!requireLogin()) return;
    if (m_screens.openRecords) m_screens.openRecords();
}

void SpellingPageLogic::openSettings()
{
    if (!requireLogin()) return;
    if (m_screens.openSettings) m_screens.openSettings();
}

// The rules need no login. The callback returns false when it could not open them, and only then
// does the toast appear; an unset callback stays silent.
void SpellingPageLogic::openRules()
{
    if (m_screens.openRules && !m_screens.openRules()) toast(QString::fromUtf8(kNoBrowserToast));
}
