// SpellingLogic: the room queries of the service, the active-room synchronisation, and
// joining, restoring and moving a room to this device.

#include "pages/spelling/spelling_logic.h"

#include "data/account/account.h"
#include "data/http/account_request.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/socket/socket.h"
#include "event/app_events.h"
#include "utils/device_util.h"
#include "utils/log_util.h"

namespace {

// Asks the service about rooms and brings the controller's state in line with the answers. Replies
// that show an active room go through `applyActiveRoom`, which updates the joined room in place,
// leaves it, or restores another one; replies that show none clear it. `joinRoom` admits one join
// at a time and `runJoin` does the work, while the device switch first synchronises and then joins
// again from here. After a wait, the guard check taken before it, and for refreshes the room
// version, decide whether the reply may still be applied.
QString spellingJsonTypeName(const core::Json &value)
{
    return QString::fromLatin1(value.type_name());
}

} // namespace

// The leading `::` picks the free function; without it the name would find this member itself.
QCoro::Task<ResponseEntity> SpellingLogic::accountRequest(API api, core::Json data)
{
    QCoro::Task<ResponseEntity> sending = ::accountRequest(std::move(api), {.data = std::move(data)});
    ResponseEntity reply = co_await std::move(sending);
    co_return reply;
}

// Only the session change becomes an empty result. Replies with any status are passed on for the
// caller to judge, and other exceptions travel up.
QCoro::Task<std::optional<ResponseEntity>> SpellingLogic::requestRoomInfo(qint64 roomId)
{
    try {
        QCoro::Task<ResponseEntity> sending = accountRequest(API::getRoomInfo(), core::Json{{"roomId", roomId}});
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
    }
    co_return std::nullopt;
}

std::optional<RoomEntity> SpellingLogic::readRoomReply(const ResponseEntity &reply, const QString &logPrefix)
{
    try {
        return RoomEntity::fromResponseData(reply.data);
    } catch (const RoomReplyFormError &e) {
        LogUtil::e(logPrefix + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

// Only fetches: the joined room is not touched, and the caller decides what to do with the result.
// A refused or unreadable reply shows a toast, whereas a changed session or a closed controller
// returns none silently.
QCoro::Task<std::optional<RoomEntity>> SpellingLogic::getRoomInfo(qint64 roomId)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = self->m_guard.start();
    QCoro::Task<std::optional<ResponseEntity>> asking = requestRoomInfo(roomId);
    const std::optional<ResponseEntity> reply = co_await std::move(asking);
    if (!reply || !check() || self->m_closed) co_return std::nullopt;
    if (reply->status != 200) {
        toast(reply->message);
        co_return std::nullopt;
    }
    const std::optional<RoomEntity> room = readRoomReply(*reply, QStringLiteral("解析拼字房间信息失败: "));
    if (!room) toast(QString::fromUtf8(kRoomFormBroken));
    co_return room;
}

QCoro::Task<> SpellingLogic::refreshJoinedRoomInfo()
{
    auto self = shared_from_this();
    if (!self->m_roomInfo || !self->m_roomInfo->id) co_return;
    const qint64 roomId = *self->m_roomInfo->id;
    // Taken before the request to notice changes made during the wait. If the version is 7 here
    // and a packet raises it to 8 before the reply comes, the reply describes an older state and
    // is dropped below.
    const qint64 version = self->m_roomInfoVersion;
    const AccountRequestGuard::Check check = self->m_guard.start();
    QCoro::Task<std::optional<RoomEntity>> loading = self->getRoomInfo(roomId);
    const std::optional<RoomEntity> room = co_await std::move(loading);
    if (!check() || self->m_closed || !room || room->id != roomId || self->m_roomInfoVersion != version) co_return;
    if (isRoomActiveForCurrentUser(room)) {
        // Stored before `applyActiveRoom`, which may drop the joined room when the reply places it
        // on another device.
        self->m_notOverRoomInfo = room;
        self->applyActiveRoom(*room);
    } else {
        self->clearJoinedRoomAfterServerConfirmation();
    }
}

QCoro::Task<SpellingLogic::ActiveRoomSyncResult> SpellingLogic::getNotOverRoom()
{
    // Without a login the answer is `failed`, not `none`: `none` stands for a confirmed absence of
    // a room, and callers act on it.
    if (!Account::instance().isLogin()) co_return ActiveRoomSyncResult::failed;
    auto self = shared_from_this();
    QCoro::Task<ActiveRoomSyncResult> running = self->m_activeRoomSync.run([self] { return self->syncActiveRoom(true); });
    const ActiveRoomSyncResult result = co_await std::move(running);
    co_return result;
}

// Returns `failed` whenever the reply proves nothing, and leaves the rooms untouched in that case.
// Only a well-formed answer may lead to `active` or `none`.
QCoro::Task<SpellingLogic::ActiveRoomSyncResult> SpellingLogic::syncActiveRoom(bool retryOnStateChange)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = self->m_guard.start();
    const qint64 version = self->m_roomInfoVersion;
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = accountRequest(API::getActiveRoomV2(), core::Json());
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return ActiveRoomSyncResult::failed;
    }
    if (!check() || self->m_closed) co_return ActiveRoomSyncResult::failed;
    if (reply.status != 200) co_return ActiveRoomSyncResult::failed;
    const std::optional<ActiveRoomV2Payload> payload = ActiveRoomV2Payload::tryParse(reply.data);
    if (!payload) {
        LogUtil::e(QStringLiteral("当前拼字房间V2响应格式异常: ") + spellingJsonTypeName(reply.data));
        co_return ActiveRoomSyncResult::failed;
    }
    // Checked before the "no room" branch, because an outdated "none" would clear a room joined
    // during the wait. One fresh request is made: the first run passes true, the second gets
    // false, so a second change ends in `failed` instead of looping.
    if (self->m_roomInfoVersion != version) {
        if (!retryOnStateChange) co_return ActiveRoomSyncResult::failed;
        QCoro::Task<ActiveRoomSyncResult> again = self->syncActiveRoom(false);
        const ActiveRoomSyncResult result = co_await std::move(again);
        co_return result;
    }
    if (!payload->hasActiveRoom) {
        self->clearJoinedRoomAfterServerConfirmation();
        co_return ActiveRoomSyncResult::none;
    }
    RoomEntity room;
    try {
        room = RoomEntity::fromResponseData(*payload->activeRoom);
    } catch (const RoomReplyFormError &e) {
        LogUtil::e(QStringLiteral("解析当前拼字房间V2响应失败: ") + QString::fromUtf8(e.what()),
                   QStringLiteral("SpellingLogic._syncActiveRoom"));
        co_return ActiveRoomSyncResult::failed;
    }
    // A room without an id cannot be matched against the joined one, so this counts as a failed
    // sync and clears nothing.
    if (!room.id) {
        LogUtil::e(QStringLiteral("当前拼字房间V2响应缺少房间ID"));
        co_return ActiveRoomSyncResult::failed;
    }
    if (isRoomActiveForCurrentUser(room)) {
        self->m_notOverRoomInfo = room;
        self->applyActiveRoom(room);
        co_return ActiveRoomSyncResult::active;
    }
    // The service named a room, but by its own data it is no longer active for this user. It is
    // handled like "no active room", with both statuses logged to show why.
    const std::optional<RoomUserEntity> me = getMyRoomUser(room);
    LogUtil::w(QStringLiteral("当前拼字房间已失效, roomId=%1, roomStatus=%2, roomUserStatus=%3")
                   .arg(*room.id)
                   .arg(room.status.value_or(QStringLiteral("null")))
                   .arg(me && me->status ? *me->status : QStringLiteral("null")));
    self->clearJoinedRoomAfterServerConfirmation();
    co_return ActiveRoomSyncResult::none;
}

// Three cases. Joined to room 5 and the reply has 5 on this device: it is updated in place and the
// chat stays. Joined to 5 and the reply has 8 on this device: 5 is left with its exit events, then
// 8 is restored. Joined to 5 and the reply has 5 on another device: 5 is left and nothing is
// restored. With no room joined, only the restore step can apply. Callers make sure `room` has an
// id.
void SpellingLogic::applyActiveRoom(const RoomEntity &room)
{
    if (m_roomInfo && m_roomInfo->id == room.id && isCurrentDeviceRoom(room)) {
        updateRoomInfo(room);
        return;
    }
    if (m_roomInfo) {
        clearRoomInfo();
        eventBus.fire(RoomEvent(RoomEventType::roomExit));
        eventBus.fire(RoomListNeedUpdateEvent());
    }
    // A room on another device stays only as the active room of the service.
    if (isCurrentDeviceRoom(room)) restoreJoinedRoom(room, false);
}

// Enters a room the user already belongs to, without a join request. `isJoinPage` decides whether
// the room dialog opens; a background sync passes false, so no screen pops up.
void SpellingLogic::restoreJoinedRoom(RoomEntity room, bool isJoinPage)
{
    if (isJoinPage) m_isRoomDialogOpen = true;
    // Copied first, because the room is moved away on the next line.
    const std::optional<qint64> roomId = room.id;
    updateRoomInfo(std::move(room));
    Socket::instance().connectSocket();
    // The room must be stored before this point: `getRoomMessages` discards a history whose id
    // differs from the joined room's. The old chat is emptied first so it does not show under the
    // new room while the history loads.
    replaceRoomMessages({});
    core::spawnDetached(getRoomMessages(roomId), QStringLiteral("SpellingLogic.roomMessages"));
    if (isJoinPage) {
        if (const auto &open = hooks().openRoomDialog) open();
    }
}

// Asks the service for the current state before acting. A room already on this device is restored
// directly; one on another device needs the user's confirmation and a new join. `onActivated` runs
// only after one of these succeeds, not on a refusal or a cancelled dialog.
QCoro::Task<> SpellingLogic::activateJoinedRoomOnCurrentDevice(bool isJoinPage, std::function<void()> onActivated)
{
    auto self = shared_from_this();
    if (!Account::instance().isLogin()) {
        self->showLogin();
        co_return;
    }
    const AccountRequestGuard::Check check = self->m_guard.start();
    QCoro::Task<ActiveRoomSyncResult> syncing = self->getNotOverRoom();
    const ActiveRoomSyncResult result = co_await std::move(syncing);
    if (!check() || self->m_closed) co_return;
    if (result == ActiveRoomSyncResult::failed) {
        toast(QStringLiteral("暂时无法确认房间状态，请检查网络后重试"));
        co_return;
    }
    if (result == ActiveRoomSyncResult::none) {
        toast(QStringLiteral("房间已结束拼字"));
        co_return;
    }
    if (!self->m_notOverRoomInfo || !self->m_notOverRoomInfo->id) {
        toast(QStringLiteral("暂时无法确认房间状态，请稍后重试"));
        co_return;
    }
    // A copy, so the dialog text and the join data come from one state even if `m_notOverRoomInfo`
    // changes later.
    const RoomEntity room = *self->m_notOverRoomInfo;
    if (isCurrentDeviceRoom(room)) {
        self->restoreJoinedRoom(room, isJoinPage);
        if (onActivated) onActivated();
        co_return;
    }
    const std::optional<RoomUserEntity> me = getMyRoomUser(room);
    const QString device = me && me->deviceName && !me->deviceName->isEmpty() ? *me->deviceName : QStringLiteral("其他设备");
    SpellingAlert alert;
    alert.title = QStringLiteral("切换设备");
    alert.content = QStringLiteral("当前拼字房间正在「%1」在线。切换后将使用当前设备继续拼字，是否确认切换？").arg(device);
    alert.cancelText = QStringLiteral("取消");
    alert.confirmText = QStringLiteral("切换");
    // The dialog may stay open for long, so its callback holds only a weak pointer and does not
    // keep the controller alive. The account check taken at the start is captured too: confirming
    // after the account changed does nothing.
    std::weak_ptr<SpellingLogic> weak = self;
    const qint64 roomId = *room.id;
    const QString password = room.password.value_or(QString());
    alert.onConfirm = [weak, roomId, password, isJoinPage, onActivated, check] {
        const auto logic = weak.lock();
        if (!logic || logic->m_closed || !check()) return;
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame and outlive the first suspension, while captures would vanish
        // with the lambda object once `onConfirm` returns.
        auto switching = [](std::shared_ptr<SpellingLogic> logic, qint64 roomId, QString password, bool isJoinPage,
                            std::function<void()> onActivated) -> QCoro::Task<> {
            JoinOptions options;
            options.isJoinPage = isJoinPage;
            options.password = password;
            QCoro::Task<bool> joining = logic->joinRoom(roomId, options);
            const bool joined = co_await std::move(joining);
            if (!joined || logic->m_closed) co_return;
            // With `isJoinPage` the room dialog opens and shows the result; otherwise this toast
            // is the only sign of success.
            if (!isJoinPage) toast(QStringLiteral("已切换至当前设备"));
            if (onActivated) onActivated();
        };
        core::spawnDetached(switching(logic, roomId, password, isJoinPage, onActivated),
                            QStringLiteral("SpellingLogic.switchDevice"));
    };
    self->showAlert(alert);
}

// Lets one join run at a time. While room 12 is being joined, a second call for 12 waits and
// returns the first call's result, its own options unused; a call for 15 returns false at once. If
// the running join throws, the waiting callers get the same exception.
QCoro::Task<bool> SpellingLogic::joinRoom(qint64 roomId, JoinOptions options)
{
    auto self = shared_from_this();
    if (!Account::instance().isLogin()) {
        // The caller handed over its loading indicator, so every early way out has to dismiss it,
        // or it would stay on screen.
        if (options.loadingController) core::spawnDetached(options.loadingController->dismiss(), QStringLiteral("SpellingLogic.join"));
        self->showLogin();
        co_return false;
    }
    if (self->m_join) {
        if (options.loadingController) core::spawnDetached(options.loadingController->dismiss(), QStringLiteral("SpellingLogic.join"));
        if (self->m_joiningRoomId != roomId) co_return false;
        // Copied because the join resets `m_join` before it completes; the copy keeps the result
        // reachable for this waiter.
        const core::Completer<bool> running = *self->m_join;
        const bool joined = co_await running;
        co_return joined;
    }
    core::Completer<bool> completer;
    // Identifies this join, so that at its end it can tell whether a later one has taken its
    // place.
    const quint64 serial = ++self->m_joinSerial;
    self->m_join = completer;
    self->m_joiningRoomId = roomId;
    self->updateSpellingGlobalEntry();
    bool joined = false;
    // The exception is kept instead of leaving at once, so that the joining marks are cleared and
    // the waiters told before it is thrown on.
    std::exception_ptr error;
    try {
        QCoro::Task<bool> joining = self->runJoin(roomId, std::move(options));
        joined = co_await std::move(joining);
    } catch (...) {
        error = std::current_exception();
    }
    // Only the latest join clears the marks. If join 3 ends when the serial is already 4, the
    // marks belong to join 4 and stay.
    if (self->m_joinSerial == serial) {
        self->m_join.reset();
        self->m_joiningRoomId.reset();
    }
    self->updateSpellingGlobalEntry();
    if (error) {
        completer.fail(error);
        std::rethrow_exception(error);
    }
    // Completed after `m_join` is reset, so a resumed waiter that joins again does not run into
    // this finished join.
    completer.complete(joined);
    co_return joined;
}

// Carries out one join: the confirmation object drives the `confirm` and `join` steps below, and
// the reply is then turned into the joined room. False covers a declined dialog, a refusal by the
// service, an unreadable reply and a changed session. Each way out closes the indicator.
QCoro::Task<bool> SpellingLogic::runJoin(qint64 roomId, JoinOptions options)
{
    auto self = shared_from_this();
    const AccountRequestGuard::Check check = self->m_guard.start();
    const bool callerGaveIndicator = options.loadingController.has_value();
    // Shared between the two steps and this function, because the indicator is closed before the
    // mid-join dialog and may be replaced by a new one after it.
    auto indicator = std::make_shared<std::optional<HUDLoadingController>>(options.loadingController);
    if (!*indicator && options.showLoading)
        *indicator = HUDUtil::showDelayedLoading(QString::fromUtf8(kJoiningText), kJoinLoadingMs);
    // May be called repeatedly: the reset empties the shared slot, so a second call finds nothing
    // to dismiss.
    const auto closeIndicator = [indicator] {
        if (*indicator) core::spawnDetached((*indicator)->dismiss(), QStringLiteral("SpellingLogic.join"));
        indicator->reset();
    };
    // Looks only at whether someone is logged in. A switch to another account is caught by `check`
    // once the reply is in.
    const auto stillRelevant = [] { return Account::instance().isLogin(); };

    RoomJoinConfirmation::ConfirmStep confirm = [indicator, closeIndicator, stillRelevant](
                                                    RoomJoinPreviewEntity preview,
                                                    RoomJoinPreviewReload reload) -> QCoro::Task<bool> {
        // The indicator goes first so that it does not cover the question. Without a dialog hook
        // the answer is no, and the user is not put into a running room unasked.
        closeIndicator();
        const MidJoinDialog show = hooks().showMidJoinDialog;
        if (!show) co_return false;
        QCoro::Task<bool> asking = show(std::move(preview), std::move(reload), stillRelevant);
        const bool confirmed = co_await std::move(asking);
        co_return confirmed;
    };
    // A caller that supplied its own indicator wants one shown, even with `showLoading` false;
    // this lets the join step put up a new one after the dialog closed the first.
    const bool showLoading = options.showLoading || callerGaveIndicator;
    const QString password = options.password;
    RoomJoinConfirmation::JoinStep join = [indicator, showLoading, roomId, password](bool midJoinConfirmed)
        -> QCoro::Task<ResponseEntity> {
        // Does nothing on a first request whose indicator is still up; after the dialog has closed
        // it, a new one is shown for the next request.
        if (!*indicator && showLoading)
            *indicator = HUDUtil::showDelayedLoading(QString::fromUtf8(kJoiningText), kJoinLoadingMs);
        core::Json body = core::Json::object();
        body["roomId"] = roomId;
        body["password"] = password.toStdString();
        // Sent so that the service can tie the user's place in the room to this device.
        body["deviceUuid"] = DeviceUtil::instance().deviceUuid().toStdString();
        body["midJoinConfirmed"] = midJoinConfirmed;
        QCoro::Task<ResponseEntity> sending = accountRequest(API::joinRoom(), std::move(body));
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    };

    RoomJoinConfirmation confirmation(hooks().previewLoader, confirm, stillRelevant);
    std::optional<ResponseEntity> reply;
    try {
        QCoro::Task<std::optional<ResponseEntity>> running = confirmation.run(roomId, join);
        reply = co_await std::move(running);
    } catch (const WriterDatabaseSessionChangedException &) {
        closeIndicator();
        co_return false;
    } catch (...) {
        // Only the indicator is cleaned up here; the exception goes on to `joinRoom`, which hands
        // it to the waiting callers as well.
        closeIndicator();
        throw;
    }
    // A join that ends after the account changed applies nothing.
    if (!reply || !check() || self->m_closed) {
        closeIndicator();
        co_return false;
    }
    if (reply->status != 200) {
        closeIndicator();
        toast(reply->message);
        co_return false;
    }
    RoomEntity room;
    try {
        room = RoomEntity::fromResponseData(reply->data);
    } catch (const RoomReplyFormError &e) {
        LogUtil::e(QStringLiteral("解析加入拼字房间响应失败: ") + QString::fromUtf8(e.what()));
        closeIndicator();
        toast(QString::fromUtf8(kRoomFormBroken));
        // The service answered 200, so the user may well be in the room although its data could
        // not be read. A sync asks for the active room again and can still restore it.
        core::spawnDetached(self->getNotOverRoom(), QStringLiteral("SpellingLogic.join"));
        co_return false;
    }
    if (options.isJoinPage) self->m_isRoomDialogOpen = true;
    // Kept before the move, for the history request below. From here the order is the same as in
    // `restoreJoinedRoom`: store the room, connect, empty the chat, then load the history.
    const std::optional<qint64> joinedId = room.id;
    self->updateRoomInfo(std::move(room));
    Socket::instance().connectSocket();
    self->replaceRoomMessages({});
    core::spawnDetached(self->getRoomMessages(joinedId), QStringLiteral("SpellingLogic.roomMessages"));
    if (options.isJoinPage) {
        // Closed before the room dialog opens, so that the indicator does not lie over it; the
        // call after this block then has an effect only when no dialog was opened.
        closeIndicator();
        if (const auto &open = hooks().openRoomDialog) open();
    }
    closeIndicator();
    co_return true;
}
