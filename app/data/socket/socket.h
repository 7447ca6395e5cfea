#pragma once

// The process-wide client of the service's real-time room channel. While the user is
// logged in it keeps one WebSocket open to "<API host>/chat", logs in on it (1002),
// keeps it alive with a heartbeat every 15 s, drops a connection from which nothing
// came for 45 s, reconnects on a fixed schedule (5, 10, 20, 40, then 60 s until ten
// fast tries, then every 300 s) and publishes every packet it receives on the event
// bus (WebSocketReceivedDataEvent), and every dropped live connection
// (WebSocketDisconnectedEvent).
//
// Every connection attempt and every connection has a generation number: a callback of
// an older attempt, connection, timer or handshake changes nothing. Timers run on the
// core scheduler and the silence limit on the monotonic clock.
//
// The account token travels only in the login packet's body; log lines name commands
// and field counts, never values. UI thread only.

#include "core/clock.h"
#include "data/socket/room_channel.h"
#include "data/socket/socket_login_request_gate.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Packet;

enum class ConnectionState { disconnected, connecting, connected };
// "ConnectionState.connected"
QString connectionStateName(ConnectionState state);

class Socket : public std::enable_shared_from_this<Socket> {
public:
    static constexpr qint64 kHandshakeTimeoutMs = 10'000;
    static constexpr qint64 kLoginTimeoutMs = 15'000;
    static constexpr qint64 kHeartbeatMs = 15'000;
    static constexpr qint64 kSilenceLimitMs = 45'000;
    static constexpr int kFirstRetryDelaySeconds = 5;
    static constexpr int kMaxRetryDelaySeconds = 60;
    static constexpr int kFastRetries = 10;
    static constexpr int kSlowRetrySeconds = 300;
    static constexpr const char *kRetryExhaustedToast = "ws连接失败";

    static Socket &instance();
    static Socket &_getInstance() { return instance(); }
    static std::shared_ptr<Socket> instancePtr();

    // The transport (tests put in a double; unset: QWebSocket). Set before connecting.
    static void setChannelFactory(RoomChannelFactory factory);
    // Shows a toast; the dialog layer's toast is put in at start-up.
    static void setToastPresenter(std::function<void(const QString &)> presenter);

    // The channel's address for the API base URL: https becomes wss, http becomes ws
    // only for this machine; host and port stay, the path is "/chat". None for any
    // other address (the channel never leaves the machine unencrypted).
    static std::optional<QUrl> channelUrl(const QString &apiBaseUrl);

    // Starts a connection when none exists and the user is logged in. `immediately`
    // cancels a scheduled retry and starts the retry schedule again from 5 s.
    void connectSocket(bool immediately = false);
    // The application became active again or its window was focused or restored.
    void reconnectWhenAppResumed();
    // Closes the channel and stops reconnecting until the next connectSocket.
    void closeSocket();
    // The application ends: the connection drops without reconnecting or announcing it,
    // and every transport, also those dropped moments ago, goes now, before the event
    // queue is torn down. Runs on its own as the application object is destroyed.
    void releaseForExit();
    // True when the packet was handed to the live channel; never throws.
    bool sendPacket(const Packet &packet);

    // Connected, logged in, and the service offers word-count protocol 2 or later.
    bool supportsWordCountV2() const;
    // Protocol 0 until the next login reply.
    void disableWordCountV2ForCurrentConnection() { m_wordCountProtocolVersion = 0; }

    ConnectionState state() const { return m_state; }
    bool isLoggedIn() const { return m_isLoggedIn; }
    // Connected and logged in: what senders test.
    bool isReady() const { return m_state == ConnectionState::connected && m_isLoggedIn; }
    int wordCountProtocolVersion() const { return m_wordCountProtocolVersion; }
    qint64 generation() const { return m_generation; }
    int retryCount() const { return m_retryCount; }
    int retryDelaySeconds() const { return m_retryDelaySeconds; }
    bool closedByUser() const { return m_closedByUser; }
    bool hasRetryScheduled() const { return m_retryTimer.isActive(); }
    bool hasChannel() const { return m_channel != nullptr; }

    ~Socket();

private:
    // Drops what belongs to the current connection: its generation, login, timers and state.
    void forgetConnection();
    Socket();

    struct Attempt;
    void runConnectAttempt();
    void onAttemptOpened(qint64 generation, quint64 channelId);
    void onAttemptFailed(qint64 generation, quint64 channelId, const QString &type, const QString &error);
    void endAttempt(qint64 generation);
    void initializeChannel(qint64 generation, quint64 channelId, std::unique_ptr<RoomChannel> channel);
    bool sendLoginRequest();
    void startLoginTimeout();
    void onBinary(qint64 generation, quint64 channelId, const QByteArray &message);
    void onText(qint64 generation, quint64 channelId);
    void onChannelError(qint64 generation, quint64 channelId, const QString &error);
    void onChannelDone(qint64 generation, quint64 channelId, int closeCode, const QString &closeReason);
    bool isCurrent(qint64 generation, quint64 channelId) const;
    void handlePacket(const Packet &packet);
    void startHeartbeat();
    void invalidateCurrentConnection(bool closeChannel, bool reconnect, std::optional<qint64> generation = std::nullopt,
                                     std::optional<quint64> channelId = std::nullopt);
    // Keeps a dropped transport until a later turn (its own callback may be on the
    // stack). The socket holds it, never the queued turn: a queue torn down with the
    // application must not be what deletes it.
    void retireTransport(std::unique_ptr<RoomChannel> transport);
    void scheduleRetry();
    void onRetryTimer(bool slow);
    bool accountLoggedIn() const;
    qint64 nowMs() const;

    bool m_isLoggedIn = false;
    int m_wordCountProtocolVersion = 0;
    ConnectionState m_state = ConnectionState::disconnected;
    std::unique_ptr<RoomChannel> m_channel;
    quint64 m_channelId = 0;
    core::TimerHandle m_heartbeatTimer;
    core::TimerHandle m_retryTimer;
    core::TimerHandle m_loginTimeoutTimer;
    core::TimerHandle m_handshakeTimer;
    SocketLoginRequestGate m_loginRequestGate;
    int m_retryCount = 0;
    int m_retryDelaySeconds = kFirstRetryDelaySeconds;
    bool m_closedByUser = false;
    qint64 m_generation = 0;
    std::optional<qint64> m_connectingGeneration;
    std::unique_ptr<RoomChannel> m_handshakeClient;
    quint64 m_handshakeClientId = 0;
    quint64 m_nextChannelId = 0;
    std::optional<qint64> m_lastReceivedAt; // monotonic
    std::vector<std::shared_ptr<RoomChannel>> m_retiredTransports;
};
