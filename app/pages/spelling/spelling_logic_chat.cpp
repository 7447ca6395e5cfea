// SpellingLogic: the chat of the joined room. One ordered list beside a set of message
// keys (content, type, time and sender), so that a message delivered twice shows once
// without scanning the list.

#include "pages/spelling/spelling_logic.h"

#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/socket/packet.h"
#include "data/socket/socket.h"
#include "event/app_events.h"
#include "utils/time_util.h"

// Keeps the message list and its key set in step and turns typed text into channel packets.
// History from the service replaces both at once through `replaceRoomMessages`, while
// `addRoomMessage` adds a single message after checking its key. Both announce the change on the
// event bus. Sending only hands a packet to the socket and leaves the list alone.
QString SpellingLogic::messageKey(const RoomMessageEntity &message)
{
    // The unit separator cannot be typed into a chat line, so no two fields run together.
    const QChar separator(0x1F);
    const QString sender = message.fromUser && message.fromUser->userId ? QString::number(*message.fromUser->userId)
                                                                        : QString();
    return message.content.value_or(QString()) + separator + message.type.value_or(QString()) + separator
           + message.time.value_or(QString()) + separator + sender;
}

// The time is stamped here, to the second, and no sender is set, so the sender part of this
// message's key is empty.
RoomMessageEntity SpellingLogic::createRoomMessage(const QString &content, const QString &type)
{
    RoomMessageEntity message;
    message.content = content;
    message.type = type;
    message.time = TimeUtil::currentFormattedTime(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return message;
}

// Loads the history of `roomId`, or of the joined room when none is given. A changed session, a
// status other than 200 or data that is no array leaves the shown chat as it was; an empty array
// does replace it, with an empty list.
QCoro::Task<> SpellingLogic::getRoomMessages(std::optional<qint64> roomId)
{
    auto self = shared_from_this();
    const std::optional<qint64> id = roomId ? roomId : (self->m_roomInfo ? self->m_roomInfo->id : std::nullopt);
    if (!id) co_return;
    const AccountRequestGuard::Check check = self->m_guard.start();
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = accountRequest(API::getRoomMessages(), core::Json{{"roomId", *id}});
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return;
    }
    if (!check() || self->m_closed || reply.status != 200 || !reply.data.is_array()) co_return;
    QList<RoomMessageEntity> messages;
    messages.reserve(qsizetype(reply.data.size()));
    for (const core::Json &item : reply.data)
        if (item.is_object()) messages.append(RoomMessageEntity::fromJson(item));
    // A history that comes back after the user switched rooms is not this room's.
    if (!self->m_roomInfo || self->m_roomInfo->id != id) co_return;
    self->replaceRoomMessages(std::move(messages));
}

// The keys are rebuilt from the new list, so a message that was only in the old one can be added
// again. The event fires for an empty list too, which is how a newly entered room blanks the
// previous chat on screen.
void SpellingLogic::replaceRoomMessages(QList<RoomMessageEntity> list)
{
    m_roomMessageList = std::move(list);
    m_roomMessageKeys.clear();
    m_roomMessageKeys.reserve(m_roomMessageList.size());
    for (const RoomMessageEntity &message : std::as_const(m_roomMessageList)) m_roomMessageKeys.insert(messageKey(message));
    eventBus.fire(RoomEvent(RoomEventType::updateMessageList));
}

// List and keys must go together: a key left behind would make `addRoomMessage` drop that message
// as a duplicate. Unlike `replaceRoomMessages({})`, this fires no event.
void SpellingLogic::clearRoomMessage()
{
    m_roomMessageList.clear();
    m_roomMessageKeys.clear();
}

void SpellingLogic::addRoomMessage(const RoomMessageEntity &message)
{
    QString key = messageKey(message);
    if (m_roomMessageKeys.contains(key)) return;
    m_roomMessageKeys.insert(std::move(key));
    m_roomMessageList.append(message);
    // Two events go out: the first says the list changed, the second carries a shared copy of this
    // one message, so its listeners need not search the list.
    eventBus.fire(RoomEvent(RoomEventType::updateMessageList));
    eventBus.fire(RoomMessageReceivedEvent(std::make_shared<const RoomMessageEntity>(message)));
}

// True means only that the channel took the packet. The checks run from the cheapest local one to
// the socket, and each refusal shows a toast or the login, then returns false.
bool SpellingLogic::sendRoomMessage(const QString &text)
{
    const QString content = text.trimmed();
    if (content.isEmpty()) {
        toast(QStringLiteral("请输入要发送的内容"));
        return false;
    }
    if (!Account::instance().isLogin()) {
        showLogin();
        return false;
    }
    if (!m_roomInfo || !m_roomInfo->id) {
        toast(QStringLiteral("您还未加入拼字房间"));
        return false;
    }
    // The room held here may already be over for this user; it is then cleared before the toast,
    // so the next attempt stops at the check for a joined room.
    if (!isRoomActiveForCurrentUser(m_roomInfo)) {
        clearJoinedRoomAfterServerConfirmation();
        toast(QStringLiteral("房间已结束拼字"));
        return false;
    }
    if (!isCurrentDeviceRoom(m_roomInfo)) {
        toast(QStringLiteral("请先切换至当前设备"));
        return false;
    }
    Socket &socket = Socket::instance();
    if (!socket.isReady()) {
        // Starts connecting but does not queue the text; the user has to send again once the
        // channel is ready.
        socket.connectSocket();
        toast(QString::fromUtf8(kConnectingToast));
        return false;
    }
    core::Json fields = core::Json::object();
    fields["roomId"] = *m_roomInfo->id;
    fields["content"] = content.toStdString();
    // A packet the channel did not take is not sent: the caller keeps the typed text.
    if (!socket.sendPacket(Packet::createPacket(std::move(fields), SocketCommand::chatMessage))) {
        toast(QString::fromUtf8(kConnectingToast));
        return false;
    }
    return true;
}
