/*
 * Holds the state of the joined spelling room and turns socket traffic into changes of it. The
 * event bus delivers packets, disconnects and account changes; onRoomPacket sorts packets by
 * command, and a new room state passes through updateRoomInfo, which settles the derived state
 * before it fires an event. The queries compute their answers from m_roomInfo and the signed-in
 * account. Toasts, alerts and other visible effects go through the hooks where these are set. Once
 * onClose has set m_closed, late packets, countdowns and delayed notices do nothing.
 */
#include "pages/spelling/spelling_logic.h"

#include "core/json/json_convert.h"
#include "core/locator.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/socket/packet.h"
#include "data/socket/socket.h"
#include "entity/room/room_message_entity.h"
#include "event/app_events.h"
#include "pages/spelling/kit/room_hooks.h"
#include "utils/device_util.h"
#include "utils/lenient_int.h"
#include "utils/log_util.h"
#include "widget/dialog/custom_alert_dialog.h"

namespace {

const bool kSpellingHooksReset = registerRoomHooksReset<SpellingLogic::Hooks>();

std::optional<qint64> spellingAccountUserId()
{
    return Account::instance().userId();
}

// A map that is no object, a missing key and a value that is no string all give an empty string,
// so callers need only one isEmpty test.
QString spellingText(const core::Json &map, const char *key)
{
    if (!map.is_object()) return QString();
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return QString();
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

// Gives nullopt for a map that is no object or lacks the key; what else counts as a number is left
// to lenientInt.
std::optional<qint64> spellingLenientInt(const core::Json &map, const char *key)
{
    if (!map.is_object()) return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return lenientInt(*it);
}

// Keeps "no room" apart from "unusable reply". A false hasActiveRoom gives a payload without a
// room, whatever activeRoom holds. A true one without an activeRoom object gives nullopt, as does
// a flag that is not a JSON boolean, such as 1, so a malformed reply is not taken as proof that
// the user has no room.
std::optional<ActiveRoomV2Payload> ActiveRoomV2Payload::tryParse(const core::Json &data)
{
    if (!data.is_object()) return std::nullopt;
    const auto has = data.find("hasActiveRoom");
    if (has == data.end() || !has->is_boolean()) return std::nullopt;
    ActiveRoomV2Payload payload;
    payload.hasActiveRoom = has->get<bool>();
    if (!payload.hasActiveRoom) return payload;
    const auto room = data.find("activeRoom");
    if (room == data.end() || !room->is_object()) return std::nullopt;
    payload.activeRoom = *room;
    return payload;
}

SpellingLogic::Hooks &SpellingLogic::hooks()
{
    return roomHooks<SpellingLogic::Hooks>();
}

// The outbox store is chosen once, here; a store put into the hook later does not reach this
// instance.
SpellingLogic::SpellingLogic()
    : m_wordCountOutboxRepository(std::make_shared<RoomWordCountOutboxRepository>(
          hooks().outboxStore ? *hooks().outboxStore : RoomWordCountOutboxStore::settings()))
{
}
SpellingLogic::~SpellingLogic() = default;

// Can be called repeatedly: a later call returns the registered instance. The controller has to be
// owned by a shared_ptr, because its subscriptions and timers start from weak_from_this and the
// countdown from shared_from_this.
std::shared_ptr<SpellingLogic> SpellingLogic::registerGlobal()
{
    if (Get::isRegistered<SpellingLogic>()) return Get::find<SpellingLogic>();
    return Get::put(std::make_shared<SpellingLogic>());
}

void SpellingLogic::onInit()
{
    // The handlers hold weak pointers, so a subscription does not keep the controller alive. This
    // cannot move to the constructor, where weak_from_this is still empty and the handlers would
    // find nothing to lock.
    std::weak_ptr<SpellingLogic> weak = weak_from_this();
    m_subscriptions.push_back(eventBus.on<WebSocketReceivedDataEvent>([weak](const WebSocketReceivedDataEvent &event) {
        if (const auto self = weak.lock()) self->handlePacket(event.command, event.data, event.room);
    }));
    m_subscriptions.push_back(eventBus.on<WebSocketDisconnectedEvent>([weak](const WebSocketDisconnectedEvent &) {
        const auto self = weak.lock();
        // Tests m_closed here because the two steps below are run directly; handlePacket and
        // onAccountSessionChanged make the same test themselves.
        if (!self || self->m_closed) return;
        self->onSocketDisconnected();
        if (const auto &clear = hooks().clearBulletComments) clear();
    }));
    m_subscriptions.push_back(eventBus.on<AccountSessionChangedEvent>([weak](const AccountSessionChangedEvent &) {
        if (const auto self = weak.lock()) self->onAccountSessionChanged();
    }));
    // Bullet comments float over every page, the editor included, for as long as the
    // process runs.
    if (const auto &bullets = hooks().startBulletComments) bullets();
}

void SpellingLogic::onClose()
{
    // Dropping the subscriptions does not stop a countdown or a delayed notice already under way;
    // those test this flag when they wake.
    m_closed = true;
    m_subscriptions.clear();
    m_guard.dispose();
}

// ---- hooks ----------------------------------------------------------------------------

void SpellingLogic::toast(const QString &message)
{
    // An empty message shows nothing, so callers may pass a text on without testing it. A hook,
    // when set, replaces the HUD toast entirely.
    if (message.isEmpty()) return;
    if (const auto &show = hooks().showToast) {
        show(message);
        return;
    }
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("SpellingLogic.toast"));
}

void SpellingLogic::showAlert(const SpellingAlert &alert) const
{
    if (const auto &show = hooks().showAlert) {
        show(alert);
        return;
    }
    CustomAlertDialog dialog;
    dialog.title = alert.title;
    dialog.content = alert.content;
    dialog.cancelText = alert.cancelText;
    dialog.onCancel = alert.onCancel;
    dialog.confirmText = alert.confirmText;
    dialog.onConfirm = alert.onConfirm;
    // A click on the mask does not dismiss the alert, so the user has to answer with one of its
    // buttons.
    dialog.clickMaskDismiss = false;
    dialog.hideCancel = alert.hideCancel;
    dialog.tag = alert.tag;
    dialog.show();
}

void SpellingLogic::showLogin() const
{
    if (const auto &login = hooks().showLogin) login();
}

// ---- queries ----------------------------------------------------------------------------

bool SpellingLogic::isRunning() const
{
    return m_roomInfo && m_roomInfo->status == QLatin1String("2");
}

// The result points into the given room's list and is valid only while that list is alive and
// unchanged; getMyRoomUser returns a copy for callers that keep it longer. With no account id
// nobody matches: the early return is needed because two empty optionals would compare equal.
const RoomUserEntity *SpellingLogic::findMyRoomUser(const RoomEntity &room)
{
    const std::optional<qint64> userId = spellingAccountUserId();
    if (!userId) return nullptr;
    for (const RoomUserEntity &user : room.roomUserList)
        if (user.userId == userId) return &user;
    return nullptr;
}

std::optional<RoomUserEntity> SpellingLogic::getMyRoomUser(const std::optional<RoomEntity> &room)
{
    if (!room) return std::nullopt;
    const RoomUserEntity *me = findMyRoomUser(*room);
    if (!me) return std::nullopt;
    return *me;
}

// The same account may sit in the room from another device, so the member entry must also carry
// this device's id. An empty local id is refused, otherwise it would match an empty one in the
// entry.
bool SpellingLogic::isCurrentDeviceRoom(const std::optional<RoomEntity> &room)
{
    const RoomUserEntity *me = room ? findMyRoomUser(*room) : nullptr;
    if (!me || !me->deviceUuid) return false;
    const QString &device = DeviceUtil::instance().deviceUuid();
    return !device.isEmpty() && *me->deviceUuid == device;
}

// Both statuses count: a room in status 3 is inactive for everybody, and in any other room the
// user's own entry must have a status from 1 to 4. A missing entry or status means inactive.
bool SpellingLogic::isRoomActiveForCurrentUser(const std::optional<RoomEntity> &room)
{
    if (!room || room->status == QLatin1String("3")) return false;
    const RoomUserEntity *me = findMyRoomUser(*room);
    if (!me || !me->status) return false;
    const QString &status = *me->status;
    return status == QLatin1String("1") || status == QLatin1String("2") || status == QLatin1String("3")
           || status == QLatin1String("4");
}

bool SpellingLogic::isJoinedCurrentDeviceRoom() const
{
    return m_roomInfo && isCurrentDeviceRoom(m_roomInfo);
}

bool SpellingLogic::isJoinedCurrentDeviceActiveRoom() const
{
    return isJoinedCurrentDeviceRoom() && isRoomActiveForCurrentUser(m_roomInfo);
}

bool SpellingLogic::isRoomOwnerSelf() const
{
    const std::optional<qint64> userId = spellingAccountUserId();
    return m_roomInfo && userId && m_roomInfo->ownerUserId == userId;
}

int SpellingLogic::countMembers(const QString &status) const
{
    if (!m_roomInfo) return 0;
    int count = 0;
    for (const RoomUserEntity &user : m_roomInfo->roomUserList)
        if (user.status == status) ++count;
    return count;
}

// A room for one can start with its single user; any other size needs two, and so does the answer
// when no room is held.
int SpellingLogic::requiredStartUserCount() const
{
    return m_roomInfo && m_roomInfo->maxUserCount == 1 ? 1 : 2;
}

// With five seats, one ready user and nobody unready the answer is false, since 1 is below 2. Two
// ready and one unready is false as well; two ready and none unready is true. Empty seats do not
// matter.
bool SpellingLogic::isPreparedAll() const
{
    return readyUserCount() >= requiredStartUserCount() && unReadyCount() == 0;
}

bool SpellingLogic::isPreparedSelf() const
{
    const std::optional<RoomUserEntity> me = myRoomUser();
    return me && me->status == QLatin1String("2");
}

// A finished result remembered for this room wins over the progress in the room data, so a later
// update that lacks the progress does not take the result back. The id test keeps a remembered
// result from answering for another room.
std::optional<QString> SpellingLogic::personalChallengeStatus() const
{
    if (!m_roomInfo) return std::nullopt;
    if (m_finishedChallengeRoomId && m_finishedChallengeRoomId == m_roomInfo->id) return m_finishedChallengeStatus;
    const auto progress = m_roomInfo->challengeProgressFor(spellingAccountUserId());
    return progress ? progress->status : std::nullopt;
}

// ---- the joined room ---------------------------------------------------------------------

void SpellingLogic::setRoomDialogOpen(bool open)
{
    m_isRoomDialogOpen = open;
    updateSpellingGlobalEntry();
}

// The single place where m_roomInfo is replaced in the code below, with nullopt for leaving. The
// order matters: the old id is read before the move, the remembered result is settled next, then
// the word count accumulator is synced, and only then do listeners hear of the change, so they
// read finished state.
void SpellingLogic::updateRoomInfo(std::optional<RoomEntity> room)
{
    const std::optional<qint64> previousRoomId = m_roomInfo ? m_roomInfo->id : std::nullopt;
    // Goes up on every call, even when the same room is stored again, so code that noted the
    // number before a wait can tell that the room was written meanwhile.
    ++m_roomInfoVersion;
    m_roomInfo = std::move(room);
    const std::optional<qint64> roomId = m_roomInfo ? m_roomInfo->id : std::nullopt;
    // Going from room 12 to room 12 keeps the remembered result; going from 12 to 15 drops it. The
    // second test covers a cleared room whose predecessor had no id, where both ids are empty and
    // compare equal.
    if (roomId != previousRoomId || !m_roomInfo) {
        m_finishedChallengeRoomId.reset();
        m_finishedChallengeStatus.reset();
        m_finishedChallengeWordCount.reset();
    }
    // A room without a settlement rule version counts as version 1 and is left out here.
    if (m_roomInfo && m_roomInfo->settlementRuleVersion.value_or(1) >= 2 && m_roomInfo->isChallengeMode()) {
        const auto progress = m_roomInfo->challengeProgressFor(spellingAccountUserId());
        if (progress && progress->isFinished()) {
            m_finishedChallengeRoomId = m_roomInfo->id;
            m_finishedChallengeStatus = progress->status;
            const std::optional<RoomUserEntity> me = myRoomUser();
            // The total from the progress is preferred; the count in the member entry is used only
            // when that total is missing.
            m_finishedChallengeWordCount = progress->totalWordCount ? progress->totalWordCount
                                                                    : (me ? me->wordCount : std::nullopt);
        }
    }
    syncWordCountAccumulator(previousRoomId);
    // Not fired when the room is cleared; the paths that leave a room announce it with roomExit
    // instead.
    if (m_roomInfo) eventBus.fire(RoomEvent(RoomEventType::updateRoomInfo));
    updateSpellingGlobalEntry();
}

void SpellingLogic::clearRoomInfo()
{
    // Goes through updateRoomInfo so that the version, the accumulator and the global entry
    // follow. The messages and their keys are emptied together to stay in step.
    updateRoomInfo(std::nullopt);
    m_roomMessageList.clear();
    m_roomMessageKeys.clear();
}

void SpellingLogic::clearJoinedRoomAll()
{
    clearRoomInfo();
    clearNotOverRoomInfo();
}

void SpellingLogic::clearJoinedRoomAfterServerConfirmation()
{
    // Read before the clearing wipes it. If no room was held, nothing is announced, so a repeated
    // confirmation stays silent.
    const bool hadRoom = m_roomInfo.has_value();
    clearJoinedRoomAll();
    if (!hadRoom) return;
    eventBus.fire(RoomEvent(RoomEventType::roomExit));
    eventBus.fire(RoomListNeedUpdateEvent());
}

// Has to run after a change of any of its inputs: the room, the account, the open dialog or a
// pending join. The hooks are called each time, even when the answer is the same as before.
void SpellingLogic::updateSpellingGlobalEntry()
{
    m_wantsGlobalEntry = isJoinedCurrentDeviceActiveRoom() && !m_isRoomDialogOpen && !m_join;
    if (const auto &entry = hooks().setGlobalEntryVisible) entry(m_wantsGlobalEntry);
    if (const auto &bullets = hooks().refreshBulletComments) bullets();
}

void SpellingLogic::onAccountSessionChanged()
{
    if (m_closed) return;
    // Nothing of the previous account's room stays on screen for the next one.
    leaveAccountRooms();
}

// ---- packets ------------------------------------------------------------------------------

void SpellingLogic::handlePacket(int command, const core::Json &fields, const std::shared_ptr<const RoomEntity> &room)
{
    if (m_closed) return;
    // Whatever a packet throws ends here, so it does not travel back into the event bus that
    // delivered it.
    try {
        onRoomPacket(command, fields, room);
    } catch (...) {
        // A packet the controller cannot use is dropped; the room stays as it was.
        LogUtil::e(QStringLiteral("处理拼字房间消息失败 command=%1: %2")
                       .arg(command)
                       .arg(core::exceptionTypeName(std::current_exception())));
    }
}

// Each case checks the form of its own fields, and unknown commands are ignored. Exceptions not
// caught here end in handlePacket.
void SpellingLogic::onRoomPacket(int command, const core::Json &fields, const std::shared_ptr<const RoomEntity> &decodedRoom)
{
    switch (command) {
    case SocketCommand::loginReply: {
        const auto success = fields.is_object() ? fields.find("success") : fields.end();
        // Only the JSON boolean true counts as a login; 1 or "true" does not.
        if (fields.is_object() && success != fields.end() && success->is_boolean() && success->get<bool>())
            onSocketLoggedIn();
        return;
    }
    case SocketCommand::chatMessageReceived:
        if (fields.is_object()) addRoomMessage(RoomMessageEntity::fromJson(fields));
        return;
    case SocketCommand::wordCountChangeReply:
        handleWordCountResponse(fields);
        return;
    case SocketCommand::wordCountCumulativeReply:
        handleWordCountV2Response(fields);
        return;
    case SocketCommand::roomChanged:
    case SocketCommand::roomStarted: {
        if (!m_roomInfo || !m_roomInfo->id || !fields.is_object()) return;
        const auto roomJson = fields.find("room");
        if (roomJson == fields.end() || !roomJson->is_object()) return;
        // With room 12 held, a packet for room 15 or without a usable id is dropped and cannot
        // replace the room. The test above has made sure that the held id exists, otherwise two
        // missing ids would compare equal.
        if (spellingLenientInt(*roomJson, "id") != m_roomInfo->id) return;
        RoomEntity room;
        try {
            // Takes the room already decoded with the event if there is one, and parses the fields
            // only without it. A reply of the wrong form leaves the held room untouched.
            room = decodedRoom ? *decodedRoom : RoomEntity::fromResponseData(fields);
        } catch (const RoomReplyFormError &e) {
            LogUtil::e(QStringLiteral("解析拼字房间更新失败: ") + QString::fromUtf8(e.what()));
            return;
        }
        if (command == SocketCommand::roomChanged) {
            const QString reason = spellingText(fields, "reason");
            // Added before updateRoomInfo, so the notice is already in place when listeners hear
            // of the new room.
            if (!reason.isEmpty()) addRoomMessage(createRoomMessage(reason, QString::fromLatin1(RoomMessageEntity::kTypeNotice)));
        }
        updateRoomInfo(room);
        if (command == SocketCommand::roomStarted) {
            // Must come after updateRoomInfo, because the countdown ties itself to the id then
            // found in m_roomInfo. The return keeps entry notices to roomChanged packets.
            core::spawnDetached(delayRoomStartPk(), QStringLiteral("SpellingLogic.startCountdown"));
            return;
        }
        const auto notice = fields.find("entryNotice");
        if (notice != fields.end() && notice->is_object()) {
            if (const auto &handle = hooks().handleEntryNotice) handle(RoomEntryNoticeEntity::fromJson(*notice));
        }
        return;
    }
    case SocketCommand::urgedToStart:
        toast(QStringLiteral("有人提醒您开始拼字"));
        return;
    case SocketCommand::leftRoom: {
        const QString reason = spellingText(fields, "reason");
        // The text also steers what follows: showRoomExitDialog compares it with the phrase for a
        // finished game. The fallback takes the ordinary exit path and becomes the alert's
        // content.
        showRoomExitDialog(reason.isEmpty() ? QStringLiteral("退出房间") : reason);
        return;
    }
    case SocketCommand::becameOwner: {
        SpellingAlert alert;
        alert.title = QStringLiteral("温馨提示");
        alert.content = QStringLiteral("您已成为房主");
        alert.confirmText = QStringLiteral("我知道了");
        alert.hideCancel = true;
        showAlert(alert);
        return;
    }
    case SocketCommand::roomStateChanged:
        // The query for an unfinished room is made only while one is held; the room list is
        // refreshed either way.
        if (m_roomInfo) core::spawnDetached(getNotOverRoom(), QStringLiteral("SpellingLogic.roomStateChanged"));
        eventBus.fire(RoomListNeedUpdateEvent());
        return;
    default:
        return;
    }
}

QCoro::Task<> SpellingLogic::delayRoomStartPk()
{
    // Holds the controller for the whole countdown, so members can still be used after each wait.
    auto self = shared_from_this();
    const std::optional<qint64> roomId = self->m_roomInfo ? self->m_roomInfo->id : std::nullopt;
    // The countdown belongs to the room that started: it stops when another room (or
    // none) is joined between two of its lines.
    const auto sameRoom = [self, roomId] {
        return !self->m_closed && roomId && self->m_roomInfo && self->m_roomInfo->id == roomId;
    };
    eventBus.fire(RoomEvent(RoomEventType::roomStartPkCountdownStart));
    self->addRoomMessage(createRoomMessage(QStringLiteral("拼字将在10秒倒计时结束后开始，请各位做好准备！"),
                                           QString::fromLatin1(RoomMessageEntity::kTypeRoom)));
    QCoro::Task<> lead = core::Scheduler::instance().delay(kCountdownLeadMs);
    co_await std::move(lead);
    // Writes 10 down to 1, a second apart, so the end event comes about ten seconds after the
    // first number. The room is tested before each line and once more after the last wait. A
    // countdown that stops early fires no end event, so listeners cannot count on one for every
    // start.
    for (int n = 10; n >= 1; --n) {
        if (!sameRoom()) co_return;
        self->addRoomMessage(createRoomMessage(QString::number(n), QString::fromLatin1(RoomMessageEntity::kTypeRoom)));
        QCoro::Task<> second = core::Scheduler::instance().delay(1000);
        co_await std::move(second);
    }
    if (!sameRoom()) co_return;
    eventBus.fire(RoomEvent(RoomEventType::roomStartPkCountdownEnd));
}

void SpellingLogic::showRoomExitDialog(const QString &reason)
{
    // Must be read before clearJoinedRoomAll empties m_roomInfo, as the result page opened later
    // needs the id.
    const std::optional<qint64> roomId = m_roomInfo ? m_roomInfo->id : std::nullopt;
    clearJoinedRoomAll();
    eventBus.fire(RoomEvent(RoomEventType::roomExit));
    eventBus.fire(RoomListNeedUpdateEvent());
    std::weak_ptr<SpellingLogic> weak = weak_from_this();
    // An exact match of the reason text picks the result page; any other wording leads to the
    // alert below. Without a known room id only the toast is shown.
    if (reason == QStringLiteral("房间拼字结束")) {
        toast(QStringLiteral("拼字房拼字结束"));
        if (!roomId) return;
        const qint64 id = *roomId;
        core::Scheduler::instance()
            .after(kExitNoticeDelayMs,
                   [weak, id] {
                       // The timer holds a weak pointer, so a waiting notice does not keep the
                       // controller alive, and one that wakes after onClose opens nothing.
                       const auto self = weak.lock();
                       if (!self || self->m_closed) return;
                       if (const auto &open = hooks().openRoomResult) open(id);
                   })
            .release();
        return;
    }
    core::Scheduler::instance()
        .after(kExitNoticeDelayMs,
               [weak, reason] {
                   const auto self = weak.lock();
                   if (!self || self->m_closed) return;
                   SpellingAlert alert;
                   alert.title = QStringLiteral("已离开拼字房间");
                   alert.content = reason;
                   alert.confirmText = QStringLiteral("我知道了");
                   alert.hideCancel = true;
                   self->showAlert(alert);
               })
        .release();
}
