#pragma once

// The service's real-time room channel: WebSocket upgrades of "GET /chat" on the fake
// service's own listener and port (over TLS too), each connection a channel of the
// registry with a journal of the packets it received.
//
//   fake::Service service;
//   fake::AccountService accounts(service);
//   fake::RoomChannels channels(service, accounts);
//   ... the client connects and logs in (1002 with a token the accounts issued) ...
//   channels.push(7, 2006, {});                       // to every logged-in channel of user 7
//   channels.latest()->received;                      // what the client sent, read strictly
//   EXPECT_TRUE(channels.formatFaults().isEmpty());
//
// It reads packets with a strict codec of its own (magic, version 1, flag 1, the
// header's command equal to the body's, the length equal to the body's bytes, a
// compact UTF-8 body that starts with "version" and "command"): every deviation is a
// format fault. It writes packets with switches that damage them on purpose.
//
// Login (1002): answered with 1003 {"success": true, "wordCountProtocolVersion": …}
// when the token belongs to the packet's "userId", else {"success": false}. Heartbeats
// (1000) are answered with 1001. Both can be switched off; a silenced channel answers
// nothing at all. Other commands go to the handlers the room simulator registers.

#include "fake_service/fake_service.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace fake {

class AccountService;

// One packet as the service read it.
struct WirePacket {
    qint32 magic = 0;
    int version = 0;
    int flag = 0;
    int headerCommand = 0;
    qint32 declaredLength = 0;
    int command = 0;                 // the body's
    nlohmann::ordered_json body;     // the whole body object
    nlohmann::ordered_json fields;   // the body without "version" and "command"
    QByteArray bytes;                // as received
    QStringList faults;              // what the strict reading found wrong
};

// The strict reading; a message it cannot read at all has faults and command 0.
WirePacket readWirePacket(const QByteArray &bytes);

// How a written packet is damaged on purpose.
struct PacketDamage {
    std::optional<qint32> magic;
    std::optional<int> version;
    std::optional<int> flag;
    std::optional<int> headerCommand;
    std::optional<qint32> declaredLength;
    std::optional<int> bodyCommand; // "command" in the body
    bool dropBodyVersion = false;
    bool dropBodyCommand = false;
    std::optional<QByteArray> body; // replaces the body bytes
};
QByteArray writeWirePacket(int command, const nlohmann::ordered_json &fields, const PacketDamage &damage = {});

class RoomChannels : public QObject {
public:
    static constexpr const char *kPath = "/chat";

    struct Options {
        bool refuseHandshake = false; // the upgrade is answered with HTTP 403
        bool holdHandshake = false;   // the upgrade is never answered
        bool answerLogin = true;      // false: a login gets no reply
        bool refuseLogin = false;     // every login is answered {"success": false}
        // "wordCountProtocolVersion" of the login reply; none leaves the key out.
        std::optional<nlohmann::ordered_json> wordCountProtocolVersion = nlohmann::ordered_json(2);
        bool answerHeartbeat = true;
    };

    struct Channel {
        int id = 0;
        QWebSocket *socket = nullptr;
        bool open = true;
        bool silenced = false;
        std::optional<qint64> userId; // after an accepted login
        QString deviceUuid;
        QList<WirePacket> received;
        QStringList textsReceived;
        int closeCode = 0;

        int countOf(int command) const;
        QList<WirePacket> packetsOf(int command) const;
    };
    using ChannelPtr = std::shared_ptr<Channel>;
    using PacketHandler = std::function<void(const ChannelPtr &channel, const WirePacket &packet)>;

    RoomChannels(Service &service, AccountService &accounts);
    ~RoomChannels() override;

    Options options;

    // Every channel so far, oldest first; the newest; the open ones.
    const QList<ChannelPtr> &channels() const { return m_channels; }
    ChannelPtr latest() const { return m_channels.isEmpty() ? nullptr : m_channels.last(); }
    QList<ChannelPtr> openChannels() const;
    // Upgrade requests seen (refused and held ones included).
    int handshakeCount() const { return m_handshakes; }
    // Sockets held by `holdHandshake`.
    int heldHandshakes() const { return m_held.size(); }

    // Handles `command` from every channel (the room simulator's commands).
    void onPacket(int command, PacketHandler handler) { m_handlers[command] = std::move(handler); }

    void send(const ChannelPtr &channel, int command, const nlohmann::ordered_json &fields,
              const PacketDamage &damage = {});
    void sendRaw(const ChannelPtr &channel, const QByteArray &bytes);
    void sendText(const ChannelPtr &channel, const QString &text);
    // A normal close with a code and reason; abort drops the connection at once.
    void close(const ChannelPtr &channel, int code = 1000, const QString &reason = {});
    void abort(const ChannelPtr &channel);
    // The channel stays open but the service answers nothing more on it.
    void silence(const ChannelPtr &channel) { channel->silenced = true; }
    // Sends to every logged-in open channel of the user; how many it reached.
    int push(qint64 userId, int command, const nlohmann::ordered_json &fields);

    // Every format fault of every packet received, "#<channel> <command>: <fault>".
    QStringList formatFaults() const;
    // Packets of `command` received on every channel, oldest first.
    QList<WirePacket> receivedOf(int command) const;

private:
    void onUpgrade(QTcpSocket *socket, const Request &head);
    void onNewWebSocket();
    void onBinary(const ChannelPtr &channel, const QByteArray &bytes);
    void answerLogin(const ChannelPtr &channel, const WirePacket &packet);

    AccountService &m_accounts;
    QWebSocketServer *m_server;
    QList<ChannelPtr> m_channels;
    QList<QTcpSocket *> m_held;
    std::map<int, PacketHandler> m_handlers;
    int m_handshakes = 0;
};

} // namespace fake
