/*
 * Turns WebSocket upgrades on the fake service's listener into channels that decode, journal and
 * answer the client's binary packets. An upgrade goes from onUpgrade through the WebSocket
 * server's handshake to onNewWebSocket, which lists a Channel and connects its signals. Each
 * binary message is read by readWirePacket, stored with its faults, and then answered here or by
 * the handler registered for its command. Outgoing packets are built by writeWirePacket and leave
 * through sendRaw, and push picks channels by the user id an accepted login stored. Channels stay
 * listed after they disconnect, so their journals remain readable.
 */
#include "fake_service/fake_room_channel.h"

#include "fake_service/fake_account.h"

#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace fake {

namespace {

// The caller makes sure that four bytes exist from `at` on. Reading them as unsigned keeps a byte
// such as 0xEA from being sign-extended over the higher ones: 00 00 03 EA gives 1002.
qint32 bigEndian32(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return qint32((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]));
}

void appendBigEndian32(QByteArray &out, qint32 value)
{
    const auto v = quint32(value);
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

} // namespace

// Gathers all the deviations it can rather than stopping at the first. Only a short header or a
// body that is no JSON object ends the reading early, and both leave `command` at 0 and `fields`
// null.
WirePacket readWirePacket(const QByteArray &bytes)
{
    WirePacket packet;
    packet.bytes = bytes;
    if (bytes.size() < 12) {
        packet.faults << QStringLiteral("shorter than the header");
        return packet;
    }
    // Header layout: magic at 0, version at 4, flag at 5, command at 6, length at 8, body from 12,
    // with numbers in big-endian order.
    packet.magic = bigEndian32(bytes, 0);
    packet.version = quint8(bytes[4]);
    packet.flag = quint8(bytes[5]);
    // The command is a signed 16-bit number: 03 EA is 1002, FF FF is -1.
    packet.headerCommand = qint16((quint16(quint8(bytes[6])) << 8) | quint8(bytes[7]));
    packet.declaredLength = bigEndian32(bytes, 8);
    if (packet.magic != 0x12345678) packet.faults << QStringLiteral("magic %1").arg(packet.magic, 0, 16);
    if (packet.version != 1) packet.faults << QStringLiteral("version %1").arg(packet.version);
    if (packet.flag != 1) packet.faults << QStringLiteral("flag %1").arg(packet.flag);
    const QByteArray body = bytes.mid(12);
    // The length counts UTF-8 bytes, not characters. It is only compared: the body is whatever
    // follows the header, so a wrong length does not change what is parsed.
    if (packet.declaredLength != body.size())
        packet.faults << QStringLiteral("length %1 for %2 body bytes").arg(packet.declaredLength).arg(body.size());

    // The last argument turns exceptions off, so bad JSON comes back as a discarded value that the
    // next check catches.
    packet.body = nlohmann::ordered_json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (packet.body.is_discarded() || !packet.body.is_object()) {
        packet.faults << QStringLiteral("body is not a JSON object");
        packet.body = nullptr;
        return packet;
    }
    // Compact, with non-ASCII characters as UTF-8: exactly what the library writes.
    if (QByteArray::fromStdString(packet.body.dump()) != body) packet.faults << QStringLiteral("body is not compact UTF-8 JSON");
    // ordered_json keeps the keys in the order received, which is what makes this check possible.
    auto it = packet.body.begin();
    if (it == packet.body.end() || it.key() != "version") packet.faults << QStringLiteral("body does not start with version");
    else if (++it == packet.body.end() || it.key() != "command")
        packet.faults << QStringLiteral("command is not the body's second key");
    const auto &version = packet.body["version"];
    const auto &command = packet.body["command"];
    if (!version.is_number_integer() || version.get<int>() != packet.version)
        packet.faults << QStringLiteral("body version differs from the header");
    if (!command.is_number_integer()) {
        packet.faults << QStringLiteral("body command is not an integer");
    } else {
        // The body's command is the one that packets are dispatched and counted by; a different
        // one in the header is only a fault.
        packet.command = command.get<int>();
        if (packet.command != packet.headerCommand) packet.faults << QStringLiteral("body command differs from the header");
    }
    packet.fields = packet.body;
    packet.fields.erase("version");
    packet.fields.erase("command");
    return packet;
}

// Each damage value replaces one part and leaves the rest consistent: with command 1003 and
// bodyCommand 5, the header still says 1003. `fields` is written last, so a "version" or "command"
// in it overrides the one set before.
QByteArray writeWirePacket(int command, const nlohmann::ordered_json &fields, const PacketDamage &damage)
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    if (!damage.dropBodyVersion) body["version"] = 1;
    if (!damage.dropBodyCommand) body["command"] = damage.bodyCommand.value_or(command);
    if (fields.is_object())
        for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
    const QByteArray text = damage.body.value_or(QByteArray::fromStdString(body.dump()));
    QByteArray out;
    appendBigEndian32(out, damage.magic.value_or(0x12345678));
    out.append(char(damage.version.value_or(1)));
    out.append(char(damage.flag.value_or(1)));
    // Only the low 16 bits fit the header, so 70000 would be written as 4464 there while the body
    // keeps the full number.
    const auto headerCommand = quint16(damage.headerCommand.value_or(command));
    out.append(char(headerCommand >> 8)).append(char(headerCommand & 0xFF));
    // Measured on the final text, so a replaced body still gets a matching length unless
    // declaredLength is set too.
    appendBigEndian32(out, damage.declaredLength.value_or(qint32(text.size())));
    out.append(text);
    return out;
}

int RoomChannels::Channel::countOf(int command) const
{
    return int(packetsOf(command).size());
}

// Compares the body's command, so messages that could not be read are found under 0.
QList<WirePacket> RoomChannels::Channel::packetsOf(int command) const
{
    QList<WirePacket> out;
    for (const WirePacket &p : received)
        if (p.command == command) out << p;
    return out;
}

// m_server never listens itself; it only does the handshake for sockets that onUpgrade hands to
// it. The upgrade route captures `this`, so this object must exist for as long as the service can
// call the route.
RoomChannels::RoomChannels(Service &service, AccountService &accounts)
    : m_accounts(accounts), m_server(new QWebSocketServer(QStringLiteral("fake"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &RoomChannels::onNewWebSocket);
    service.routeUpgrade(QString::fromLatin1(kPath), [this](QTcpSocket *socket, const Request &head) {
        onUpgrade(socket, head);
    });
}

RoomChannels::~RoomChannels()
{
    for (const ChannelPtr &channel : std::as_const(m_channels)) {
        if (!channel->socket) continue;
        // Disconnected first because abort() can emit `disconnected` at once, and for a held
        // socket the handler would change m_held while the loop below walks it.
        QObject::disconnect(channel->socket, nullptr, this, nullptr);
        channel->socket->abort();
    }
    for (QTcpSocket *socket : std::as_const(m_held)) {
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
}

void RoomChannels::onUpgrade(QTcpSocket *socket, const Request &)
{
    // Counted before the switches are looked at; a refusal wins over a hold when both are set.
    ++m_handshakes;
    socket->setParent(this);
    if (options.refuseHandshake) {
        socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Unlike abort(), this lets the bytes already written go out before the connection closes,
        // so the client gets the 403.
        socket->disconnectFromHost();
        return;
    }
    if (options.holdHandshake) {
        m_held << socket;
        // A client that gives up leaves the list, so heldHandshakes() counts the sockets still
        // waiting. Turning the switch off later does not resume them.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { m_held.removeAll(socket); });
        return;
    }
    // The WebSocket server reads the HTTP request from the socket itself, so the head must still
    // be unread there.
    m_server->handleConnection(socket);
}

void RoomChannels::onNewWebSocket()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        auto channel = std::make_shared<Channel>();
        // Ids run 1, 2, 3 and stay unique because channels are never taken out of m_channels.
        channel->id = int(m_channels.size()) + 1;
        channel->socket = socket;
        socket->setParent(this);
        m_channels << channel;
        // The handlers hold the channel weakly, so a signal connection does not keep it alive;
        // m_channels and callers' pointers do.
        std::weak_ptr<Channel> weak = channel;
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, weak](const QByteArray &bytes) {
            if (auto c = weak.lock()) onBinary(c, bytes);
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [weak](const QString &text) {
            if (auto c = weak.lock()) c->textsReceived << text;
        });
        connect(socket, &QWebSocket::disconnected, this, [weak, socket] {
            if (auto c = weak.lock()) {
                c->open = false;
                c->closeCode = int(socket->closeCode());
            }
        });
    }
}

// The packet is journaled before `silenced` is checked, so a silenced channel still records.
// Faults do not stop an answer. Logins and heartbeats return inside the switch, so a handler
// registered for 1002 or 1000 does not run.
void RoomChannels::onBinary(const ChannelPtr &channel, const QByteArray &bytes)
{
    WirePacket packet = readWirePacket(bytes);
    channel->received << packet;
    if (channel->silenced) return;
    switch (packet.command) {
    case 1002:
        answerLogin(channel, packet);
        return;
    case 1000:
        if (options.answerHeartbeat) send(channel, 1001, nlohmann::ordered_json::object());
        return;
    default:
        break;
    }
    if (const auto handler = m_handlers.find(packet.command); handler != m_handlers.end()) handler->second(channel, packet);
}

// A login succeeds only if the token has an owner and "userId" is that owner as a JSON integer:
// user 7's token with userId 8 or "7" is refused. A refusal leaves the channel's stored userId as
// it was.
void RoomChannels::answerLogin(const ChannelPtr &channel, const WirePacket &packet)
{
    if (!options.answerLogin) return;
    const auto &fields = packet.fields;
    const QString token = fields.contains("token") && fields["token"].is_string()
                              ? QString::fromStdString(fields["token"].get<std::string>())
                              : QString();
    const std::optional<qint64> owner = m_accounts.userOfToken(token);
    const bool idMatches = fields.contains("userId") && fields["userId"].is_number_integer() && owner
                           && fields["userId"].get<qint64>() == *owner;
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    if (options.refuseLogin || !idMatches) {
        reply["success"] = false;
    } else {
        // From here on push() reaches this channel.
        channel->userId = owner;
        channel->deviceUuid = fields.contains("deviceUuid") && fields["deviceUuid"].is_string()
                                  ? QString::fromStdString(fields["deviceUuid"].get<std::string>())
                                  : QString();
        reply["success"] = true;
        if (options.wordCountProtocolVersion) reply["wordCountProtocolVersion"] = *options.wordCountProtocolVersion;
    }
    send(channel, 1003, reply);
}

QList<RoomChannels::ChannelPtr> RoomChannels::openChannels() const
{
    QList<ChannelPtr> out;
    for (const ChannelPtr &c : m_channels)
        if (c->open) out << c;
    return out;
}

void RoomChannels::send(const ChannelPtr &channel, int command, const nlohmann::ordered_json &fields,
                        const PacketDamage &damage)
{
    sendRaw(channel, writeWirePacket(command, fields, damage));
}

// Drops the bytes quietly when the channel is null, closed or without a socket. `silenced` is not
// looked at, so explicit sends and pushes still go out on a silenced channel.
void RoomChannels::sendRaw(const ChannelPtr &channel, const QByteArray &bytes)
{
    if (!channel || !channel->open || !channel->socket) return;
    channel->socket->sendBinaryMessage(bytes);
}

void RoomChannels::sendText(const ChannelPtr &channel, const QString &text)
{
    if (!channel || !channel->open || !channel->socket) return;
    channel->socket->sendTextMessage(text);
}

// Starts the closing handshake; `open` turns false only when the socket reports `disconnected`.
void RoomChannels::close(const ChannelPtr &channel, int code, const QString &reason)
{
    if (!channel || !channel->open || !channel->socket) return;
    channel->socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

// Marks the channel closed before dropping the connection, so openChannels() and push() skip it at
// once. It does not ask for `open`, so it also works after close().
void RoomChannels::abort(const ChannelPtr &channel)
{
    if (!channel || !channel->socket) return;
    channel->open = false;
    channel->socket->abort();
}

int RoomChannels::push(qint64 userId, int command, const nlohmann::ordered_json &fields)
{
    int reached = 0;
    for (const ChannelPtr &c : std::as_const(m_channels)) {
        // A channel without a login has no userId, which equals no number, so it is skipped. A
        // user logged in on two open channels gets the packet twice, and the result is 2.
        if (!c->open || c->userId != userId) continue;
        send(c, command, fields);
        ++reached;
    }
    return reached;
}

// A login with flag 0 on the second channel reads "#2 1002: flag 0".
QStringList RoomChannels::formatFaults() const
{
    QStringList out;
    for (const ChannelPtr &c : m_channels)
        for (const WirePacket &p : c->received)
            for (const QString &fault : p.faults) out << QStringLiteral("#%1 %2: %3").arg(c->id).arg(p.command).arg(fault);
    return out;
}

// Ordered by channel first and by arrival within each, so a late packet on channel 1 comes before
// an early one on channel 2.
QList<WirePacket> RoomChannels::receivedOf(int command) const
{
    QList<WirePacket> out;
    for (const ChannelPtr &c : m_channels) out << c->packetsOf(command);
    return out;
}

} // namespace fake
