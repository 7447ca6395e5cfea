/*
 * Keeps the room channel connected while the account is logged in: it opens a transport, sends the
 * business login, keeps a heartbeat, passes packets to the event bus and retries after a loss.
 * Each attempt gets a generation and a channel id, which its callbacks carry, so answers from a
 * dropped attempt are recognised as stale. A transport starts as the handshake client, becomes the
 * channel once opened, and is usually retired to a list that is emptied on a later turn. Losses of
 * an open channel meet in invalidateCurrentConnection, which clears the state before it announces
 * anything.
 */
#include "data/socket/socket.h"

#include "core/async.h"
#include "core/json/json_convert.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/http/http.h"
#include "data/http/http_settings.h"
#include "data/socket/codec.h"
#include "data/socket/packet.h"
#include "event/app_events.h"
#include "utils/device_util.h"
#include "utils/log_util.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace {

// Holds the lasting owner of the socket; timers and callbacks keep only weak pointers. Being local
// to the function, the slot is built on first use, whatever the order of static initialisation.
std::shared_ptr<Socket> &socketSlot()
{
    static std::shared_ptr<Socket> socket;
    return socket;
}

RoomChannelFactory &roomChannelFactory()
{
    static RoomChannelFactory factory;
    return factory;
}

std::function<void(const QString &)> &socketToastPresenter()
{
    static std::function<void(const QString &)> presenter;
    return presenter;
}

// Initialised for its side effect: a singleton reset then also drops the installed factory and
// toast presenter.
const bool kSocketReset = core::registerSingletonReset([] {
    socketSlot().reset();
    roomChannelFactory() = nullptr;
    socketToastPresenter() = nullptr;
});

QString socketLogLine(const char *text)
{
    // Placeholders such as %1 pass through unchanged for the caller to fill.
    return QStringLiteral("websocket.") + QString::fromUtf8(text);
}

// A number truncated, a text parsed, anything else 0.
int lenientProtocolVersion(const core::Json &fields)
{
    if (!fields.is_object()) return 0;
    const auto it = fields.find("wordCountProtocolVersion");
    // A boolean, a null or a missing field counts as version 0, which supportsWordCountV2 treats
    // as no support.
    if (it == fields.end() || !(it->is_number() || it->is_string())) return 0;
    const std::optional<qint64> value = core::JsonConvert::asInt(*it);
    // Checked before narrowing: 4294967298 would otherwise turn into 2 and switch the newer
    // protocol on.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) return 0;
    return int(*value);
}

} // namespace

QString connectionStateName(ConnectionState state)
{
    switch (state) {
    case ConnectionState::disconnected: return QStringLiteral("ConnectionState.disconnected");
    case ConnectionState::connecting: return QStringLiteral("ConnectionState.connecting");
    case ConnectionState::connected: return QStringLiteral("ConnectionState.connected");
    }
    return QString();
}

Socket &Socket::instance()
{
    return *instancePtr();
}

std::shared_ptr<Socket> Socket::instancePtr()
{
    auto &slot = socketSlot();
    // The object has to be owned by a shared_ptr, because its timers and callbacks are built on
    // weak_from_this().
    if (!slot) slot = std::shared_ptr<Socket>(new Socket());
    return slot;
}

namespace {

// Runs from the application object's destructor, before it tears down the event queue.
void releaseRoomChannelsAtExit()
{
    // Reads the slot directly, as instancePtr() would create a new Socket during exit.
    if (const std::shared_ptr<Socket> &socket = socketSlot()) socket->releaseForExit();
}

} // namespace

Socket::Socket()
{
    // Once per process: the list of routines is the application object's, run once.
    static const bool registered = [] {
        // The routine looks into the slot when it runs, so one registration also serves a Socket
        // created after a reset.
        qAddPostRoutine(&releaseRoomChannelsAtExit);
        return true;
    }();
    Q_UNUSED(registered);
}

Socket::~Socket()
{
    // Nothing reports back once the object is gone.
    if (m_handshakeClient) m_handshakeClient->abort();
    if (m_channel) m_channel->abort();
}

void Socket::setChannelFactory(RoomChannelFactory factory)
{
    roomChannelFactory() = std::move(factory);
}

void Socket::setToastPresenter(std::function<void(const QString &)> presenter)
{
    socketToastPresenter() = std::move(presenter);
}

// Derives the channel's address from the API's: https on port 8443 with path /v1 becomes wss on
// the same host and port with path /chat. User info, query and fragment are dropped. Plain http is
// taken only where Http::isSecureUrl accepts the address; other schemes give nothing.
std::optional<QUrl> Socket::channelUrl(const QString &apiBaseUrl)
{
    QUrl url(apiBaseUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) url.setScheme(QStringLiteral("wss"));
    else if (scheme == QLatin1String("http") && Http::isSecureUrl(apiBaseUrl)) url.setScheme(QStringLiteral("ws"));
    else return std::nullopt;
    url.setUserInfo(QString());
    url.setPath(QStringLiteral("/chat"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

bool Socket::accountLoggedIn() const
{
    return Account::instance().isLogin();
}

qint64 Socket::nowMs() const
{
    // Monotonic time, so setting the system clock does not change the measured silences.
    return core::Clock::instance().monotonicMs();
}

bool Socket::supportsWordCountV2() const
{
    return m_state == ConnectionState::connected && m_isLoggedIn && m_wordCountProtocolVersion >= 2;
}

// ---- connecting --------------------------------------------------------------------

void Socket::connectSocket(bool immediately)
{
    if (m_state == ConnectionState::connected) {
        // There is nothing to do once the login is confirmed, or while there is no account to log
        // in with.
        if (m_isLoggedIn || !accountLoggedIn()) {
            LogUtil::d(socketLogLine("已经连接，无需重复连接"));
            return;
        }
        if (m_loginRequestGate.inFlight()) {
            LogUtil::d(socketLogLine("登录请求处理中，无需重复发送"));
            return;
        }
        LogUtil::i(socketLogLine("已连接但未登录，重新发送登录请求"));
        // The timeout is armed only for a request that went out; a failed send has already dropped
        // the connection and dealt with the retry.
        if (m_channel && sendLoginRequest()) startLoginTimeout();
        return;
    }
    // Either mark means an attempt is under way, since the state is set before runConnectAttempt
    // takes a generation.
    if (m_state == ConnectionState::connecting || m_connectingGeneration) {
        LogUtil::d(socketLogLine("正在连接，无需重复连接"));
        return;
    }
    if (!accountLoggedIn()) {
        LogUtil::d(socketLogLine("跳过连接，当前是单机模式或登录会话失效"));
        return;
    }
    // A waiting retry keeps its delay unless the caller asks for an immediate connection. Without
    // this test, any call during the wait would cut the delay short.
    if (m_retryTimer.isActive()) {
        if (!immediately) {
            LogUtil::d(socketLogLine("已安排重试，无需重复连接"));
            return;
        }
        m_retryTimer.cancel();
    }
    // Lifts the stop that closeSocket set, so losses are retried again from here on.
    m_closedByUser = false;
    if (immediately) {
        // An immediate call starts the backoff afresh, with the first delay and the full number of
        // fast retries.
        m_retryCount = 0;
        m_retryDelaySeconds = kFirstRetryDelaySeconds;
    }
    m_state = ConnectionState::connecting;
    m_retryTimer.cancel();
    runConnectAttempt();
}

// Callers set the state to connecting first. Starts one handshake; its outcome arrives through
// onAttemptOpened, onAttemptFailed or the handshake timer.
void Socket::runConnectAttempt()
{
    if (!accountLoggedIn()) {
        LogUtil::i(socketLogLine("跳过连接，用户登录会话失效"));
        // If the state stayed at connecting, later calls of connectSocket would turn back for
        // good.
        m_state = ConnectionState::disconnected;
        return;
    }
    if (m_connectingGeneration) {
        LogUtil::d(socketLogLine("已有连接请求进行中"));
        return;
    }
    // Raising the generation makes the callbacks of earlier attempts stale at once.
    const qint64 generation = ++m_generation;
    const quint64 channelId = ++m_nextChannelId;
    m_connectingGeneration = generation;
    LogUtil::i(socketLogLine("开始连接"));

    const std::optional<QUrl> url = channelUrl(HttpSettings::apiBaseUrl());
    if (!url) {
        // An unusable address takes the ordinary failure path, so it is retried like a network
        // failure.
        onAttemptFailed(generation, channelId, QStringLiteral("InsecureAddressException"),
                        QStringLiteral("服务地址不是 https 地址"));
        return;
    }

    const RoomChannelFactory &factory = roomChannelFactory();
    m_handshakeClient = factory ? factory() : createWebSocketRoomChannel();
    // Lets a late callback tell whether the client now held is its own before touching it.
    m_handshakeClientId = channelId;

    // A weak pointer keeps pending timers and callbacks from prolonging the socket's life; the
    // lock taken in each keeps it alive while a handler runs.
    std::weak_ptr<Socket> weak = weak_from_this();
    // Armed before open(), so a failure reported during that call finds the timer and cancels it
    // through endAttempt.
    m_handshakeTimer = core::Scheduler::instance().after(kHandshakeTimeoutMs, [weak, generation, channelId] {
        const auto self = weak.lock();
        if (!self || self->m_connectingGeneration != generation) return;
        LogUtil::w(socketLogLine("连接握手超时，取消本次连接"));
        // Aborting mutes the client, so the failure reported on the next line is the only one for
        // this attempt.
        if (self->m_handshakeClient) self->m_handshakeClient->abort();
        self->onAttemptFailed(generation, channelId, QStringLiteral("TimeoutException"),
                              QStringLiteral("WebSocket连接握手超时"));
    });

    RoomChannel::Callbacks callbacks;
    callbacks.opened = [weak, generation, channelId] {
        if (const auto self = weak.lock()) self->onAttemptOpened(generation, channelId);
    };
    callbacks.failed = [weak, generation, channelId](const QString &type, const QString &error) {
        if (const auto self = weak.lock()) self->onAttemptFailed(generation, channelId, type, error);
    };
    callbacks.binary = [weak, generation, channelId](const QByteArray &message) {
        if (const auto self = weak.lock()) self->onBinary(generation, channelId, message);
    };
    callbacks.text = [weak, generation, channelId](const QString &) {
        if (const auto self = weak.lock()) self->onText(generation, channelId);
    };
    callbacks.error = [weak, generation, channelId](const QString &error) {
        if (const auto self = weak.lock()) self->onChannelError(generation, channelId, error);
    };
    callbacks.done = [weak, generation, channelId](int code, const QString &reason) {
        if (const auto self = weak.lock()) self->onChannelDone(generation, channelId, code, reason);
    };
    m_handshakeClient->open(*url, std::move(callbacks));
}

void Socket::endAttempt(qint64 generation)
{
    // Only the attempt that holds the connecting mark may clear it; a stale one would otherwise
    // cancel its successor's handshake timer.
    if (m_connectingGeneration != generation) return;
    m_connectingGeneration.reset();
    m_handshakeTimer.cancel();
}

void Socket::onAttemptOpened(qint64 generation, quint64 channelId)
{
    if (m_connectingGeneration == generation) m_handshakeTimer.cancel();
    // The handshake belongs to this attempt only while the attempt's client is still
    // the one held; a late opening of a dropped attempt is closed again.
    const bool ownClient = m_handshakeClient && m_handshakeClientId == channelId;
    // The login and the closing flag are asked again because both can change while the handshake
    // runs.
    if (generation != m_generation || m_connectingGeneration != generation || !ownClient || m_closedByUser
        || !accountLoggedIn()) {
        LogUtil::i(socketLogLine("连接完成时会话已失效，关闭过期连接"));
        if (ownClient) {
            // Destroyed at the end of this block, possibly inside its own `opened` callback; the
            // WebSocket transport then leaves its QWebSocket to the event loop.
            std::unique_ptr<RoomChannel> stale = std::move(m_handshakeClient);
            m_handshakeClientId = 0;
            stale->close();
        }
        endAttempt(generation);
        // A newer generation owns the state, so a stale attempt leaves it alone.
        if (generation == m_generation && m_state == ConnectionState::connecting)
            m_state = ConnectionState::disconnected;
        return;
    }
    endAttempt(generation);
    std::unique_ptr<RoomChannel> channel = std::move(m_handshakeClient);
    m_handshakeClientId = 0;
    // Must come before the login request: sendPacket sends only in the connected state with a
    // channel held.
    initializeChannel(generation, channelId, std::move(channel));
    if (sendLoginRequest()) startLoginTimeout();
}

void Socket::onAttemptFailed(qint64 generation, quint64 channelId, const QString &type, const QString &error)
{
    const bool ownClient = m_handshakeClient && m_handshakeClientId == channelId;
    if (generation != m_generation) {
        // A stale attempt only cleans up after itself.
        if (ownClient) {
            m_handshakeClient.reset();
            m_handshakeClientId = 0;
        }
        endAttempt(generation);
        return;
    }
    endAttempt(generation);
    if (ownClient) {
        // Dropped on a later turn: this may run inside the client's own callback.
        std::unique_ptr<RoomChannel> failed = std::move(m_handshakeClient);
        m_handshakeClientId = 0;
        failed->abort();
        retireTransport(std::move(failed));
    }
    LogUtil::w(socketLogLine("连接失败，准备重试: type=") + type + QStringLiteral(", error=") + error);
    m_state = ConnectionState::disconnected;
    scheduleRetry();
}

void Socket::initializeChannel(qint64 generation, quint64 channelId, std::unique_ptr<RoomChannel> channel)
{
    Q_UNUSED(generation);
    m_retryTimer.cancel();
    m_state = ConnectionState::connected;
    m_isLoggedIn = false;
    m_wordCountProtocolVersion = 0;
    m_loginRequestGate.reset();
    // The opening counts as a sign of life, so silence is measured from here until the first
    // message arrives.
    m_lastReceivedAt = nowMs();
    m_channel = std::move(channel);
    m_channelId = channelId;
}

bool Socket::sendLoginRequest()
{
    // Lets one login request out at a time. A login reply, a failed send or the loss of the
    // connection opens the gate again.
    if (!m_loginRequestGate.tryBegin()) return false;
    const Account &account = Account::instance();
    core::Json fields = core::Json::object();
    // A missing id goes out as 0 and a missing token as an empty text; neither holds the request
    // back.
    fields["userId"] = account.userId().value_or(0);
    fields["token"] = account.token().value_or(QString()).toStdString();
    fields["deviceUuid"] = DeviceUtil::instance().deviceUuid().toStdString();
    const bool sent = sendPacket(Packet::createPacket(std::move(fields), SocketCommand::login));
    if (!sent) m_loginRequestGate.reset();
    return sent;
}

void Socket::startLoginTimeout()
{
    // Both values are taken now and compared when the timer fires, so a leftover timeout cannot
    // close a later connection.
    const qint64 generation = m_generation;
    const quint64 channelId = m_channelId;
    std::weak_ptr<Socket> weak = weak_from_this();
    m_loginTimeoutTimer = core::Scheduler::instance().after(kLoginTimeoutMs, [weak, generation, channelId] {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(generation, channelId) || self->m_isLoggedIn) return;
        LogUtil::w(socketLogLine("业务登录响应超时，关闭连接后重试"));
        self->invalidateCurrentConnection(true, true, generation, channelId);
    });
}

// ---- receiving -----------------------------------------------------------------------

bool Socket::isCurrent(qint64 generation, quint64 channelId) const
{
    // The channel has to be held as well: between connections no callback counts as current.
    return m_channel && generation == m_generation && channelId == m_channelId;
}

void Socket::onBinary(qint64 generation, quint64 channelId, const QByteArray &message)
{
    if (!isCurrent(generation, channelId)) return;
    // Noted before decoding, because even an unreadable message shows that the service is alive.
    m_lastReceivedAt = nowMs();
    Packet packet;
    // A message that cannot be decoded is logged and skipped; the connection stays up.
    try {
        packet = CodeC::decode(message);
    } catch (const std::exception &e) {
        // The decoder's text names the kind of fault and the size, never the content.
        LogUtil::e(socketLogLine("onData:解析接收数据失败: ") + QString::fromUtf8(e.what()), QStringLiteral("CodeC.decode"));
        return;
    }
    try {
        handlePacket(packet);
    } catch (...) {
        // Only the type of the exception is logged, since its text could quote the packet's
        // content.
        LogUtil::e(socketLogLine("onData:解析接收数据失败: ") + core::exceptionTypeName(std::current_exception()),
                   QStringLiteral("Socket._handlePacket command=%1").arg(packet.command));
    }
}

void Socket::onText(qint64 generation, quint64 channelId)
{
    if (!isCurrent(generation, channelId)) return;
    // A text message still shows the service is alive.
    m_lastReceivedAt = nowMs();
    LogUtil::e(socketLogLine("onData:数据类型异常, type=String"));
}

// Updates the connection's own state first and then fires the packet on the event bus, so
// listeners already see the result of a login. Commands without a case here are just passed on.
void Socket::handlePacket(const Packet &packet)
{
    const int command = packet.command;
    if (command != SocketCommand::heartbeatReply)
        LogUtil::d(socketLogLine("收到消息 command=%1, fieldCount=%2").arg(command).arg(packet.fieldCount()));

    switch (command) {
    case SocketCommand::loginReply: {
        m_loginRequestGate.reset();
        const auto success = packet.fields.find("success");
        // Only a JSON true counts as success; a missing field, 1 or "true" is a refusal and closes
        // the connection.
        m_isLoggedIn = success != packet.fields.end() && success->is_boolean() && success->get<bool>();
        m_wordCountProtocolVersion = m_isLoggedIn ? lenientProtocolVersion(packet.fields) : 0;
        if (m_isLoggedIn) {
            m_loginTimeoutTimer.cancel();
            // The backoff is reset by a confirmed login, not by the opening, so a service that
            // accepts connections but never answers the login still meets growing delays.
            m_retryCount = 0;
            m_retryDelaySeconds = kFirstRetryDelaySeconds;
            m_retryTimer.cancel();
            startHeartbeat();
            LogUtil::i(socketLogLine("登录成功"));
        } else {
            // A refused login ends the connection without a retry, because closeSocket marks it as
            // closed on purpose. The disconnected event therefore fires before the event for this
            // packet.
            closeSocket();
            LogUtil::w(socketLogLine("登录失败"));
        }
        break;
    }
    case SocketCommand::loginEnded:
        m_isLoggedIn = false;
        closeSocket();
        break;
    case SocketCommand::deviceCheck: {
        // The answer is not used here: the account acts on a device it no longer knows.
        auto checking = Account::instance().checkDeviceStatus();
        core::spawnDetached(std::move(checking), QStringLiteral("Socket.checkDeviceStatus"));
        break;
    }
    default:
        break;
    }
    eventBus.fire(WebSocketReceivedDataEvent(command, packet.fields, packet.room));
}

void Socket::startHeartbeat()
{
    const qint64 generation = m_generation;
    const quint64 channelId = m_channelId;
    std::weak_ptr<Socket> weak = weak_from_this();
    m_heartbeatTimer = core::Scheduler::instance().every(kHeartbeatMs, [weak, generation, channelId] {
        const auto self = weak.lock();
        if (!self || !self->isCurrent(generation, channelId) || !self->m_isLoggedIn) return;
        // Silence is tested only on a heartbeat tick, so a dead connection is noticed at the first
        // tick at or past the limit.
        if (!self->m_lastReceivedAt || self->nowMs() - *self->m_lastReceivedAt >= kSilenceLimitMs) {
            LogUtil::w(socketLogLine("%1秒内未收到服务端数据，主动重连").arg(kSilenceLimitMs / 1000));
            self->invalidateCurrentConnection(true, true, generation, channelId);
            return;
        }
        self->sendPacket(Packet::createPacket(core::Json::object(), SocketCommand::heartbeat));
    });
}

void Socket::onChannelError(qint64 generation, quint64 channelId, const QString &error)
{
    if (!isCurrent(generation, channelId)) return;
    LogUtil::w(socketLogLine("通道异常，准备重连: ") + error);
    // Reconnects at once instead of waiting for `done`; closing the channel mutes it, and the
    // generation has moved on as well.
    invalidateCurrentConnection(true, true, generation, channelId);
}

void Socket::onChannelDone(qint64 generation, quint64 channelId, int closeCode, const QString &closeReason)
{
    if (!isCurrent(generation, channelId)) return;
    LogUtil::i(socketLogLine("onDone:WebSocket通道关闭"));
    if (m_state == ConnectionState::connected)
        LogUtil::i(socketLogLine("onDone: code=%1, reason=%2").arg(closeCode).arg(closeReason));
    // The connection has already ended, so the transport is aborted and not closed.
    invalidateCurrentConnection(false, true, generation, channelId);
}

// ---- dropping and retrying -------------------------------------------------------------

void Socket::invalidateCurrentConnection(bool closeChannel, bool reconnect, std::optional<qint64> generation,
                                         std::optional<quint64> channelId)
{
    // A caller that names a connection acts only while it is still the current one. Without the
    // ids, whatever is held is dropped, a running handshake included.
    if (generation && channelId && !isCurrent(*generation, *channelId)) return;

    const bool hadChannel = m_channel != nullptr;
    // Both transports are moved out and the state is cleared before either is touched, so code
    // that calls back into this object finds it already disconnected.
    std::unique_ptr<RoomChannel> handshake = std::move(m_handshakeClient);
    m_handshakeClientId = 0;
    std::unique_ptr<RoomChannel> channel = std::move(m_channel);
    m_channelId = 0;
    forgetConnection();
    if (handshake) handshake->abort();

    if (channel) {
        if (closeChannel) {
            try {
                channel->close();
            } catch (...) {
                LogUtil::w(socketLogLine("关闭通道异常: ") + core::describeException(std::current_exception()));
            }
        } else {
            channel->abort();
        }
    }
    // Both may be on the stack (their own callback dropped them): they go on a later turn.
    retireTransport(std::move(handshake));
    retireTransport(std::move(channel));

    // Fired only when an opened channel was lost; a dropped handshake is not announced. The retry
    // conditions are read afterwards, so a close or logout made by a listener during the event
    // stops the retry.
    if (hadChannel) eventBus.fire(WebSocketDisconnectedEvent());
    if (reconnect && !m_closedByUser && accountLoggedIn()) {
        LogUtil::i(socketLogLine("断开后准备重新连接"));
        scheduleRetry();
    }
}

void Socket::scheduleRetry()
{
    if (m_closedByUser || !accountLoggedIn() || m_state == ConnectionState::connected) return;
    m_state = ConnectionState::disconnected;
    const bool slow = m_retryCount >= kFastRetries;
    // Holds for one round only: the toast is shown and the count steps past kFastRetries, so later
    // slow rounds stay slow without repeating the toast.
    if (m_retryCount == kFastRetries) {
        if (const auto &present = socketToastPresenter()) present(QString::fromUtf8(kRetryExhaustedToast));
        LogUtil::w(socketLogLine("达到快速重连次数上限，转为每%1秒低频重试").arg(kSlowRetrySeconds));
        m_retryCount = kFastRetries + 1;
    }
    // Keeps a single retry pending, however many failures ask for one.
    m_retryTimer.cancel();
    const int delaySeconds = slow ? kSlowRetrySeconds : m_retryDelaySeconds;
    std::weak_ptr<Socket> weak = weak_from_this();
    m_retryTimer = core::Scheduler::instance().after(qint64(delaySeconds) * 1000, [weak, slow] {
        if (const auto self = weak.lock()) self->onRetryTimer(slow);
    });
    // Doubles the next fast delay up to the maximum: 4 seconds are followed by 8 if
    // kMaxRetryDelaySeconds allows it. Slow rounds leave the stored delay alone.
    if (!slow) m_retryDelaySeconds = qBound(kFirstRetryDelaySeconds, delaySeconds * 2, kMaxRetryDelaySeconds);
}

void Socket::onRetryTimer(bool slow)
{
    m_retryTimer.release();
    // The login, the closing flag and the connection may all have changed during the wait.
    if (m_closedByUser || !accountLoggedIn() || m_state == ConnectionState::connected) return;
    m_state = ConnectionState::connecting;
    if (slow) {
        LogUtil::i(socketLogLine("开始低频重新连接"));
    } else {
        // Only fast rounds are counted. Once the count reaches kFastRetries, the next failure
        // makes scheduleRetry change to the slow interval.
        ++m_retryCount;
        LogUtil::i(socketLogLine("第%1次重新连接").arg(m_retryCount));
    }
    runConnectAttempt();
}

void Socket::reconnectWhenAppResumed()
{
    if (!accountLoggedIn()) return;
    if (m_state == ConnectionState::connected && m_isLoggedIn && m_channel) {
        // Something arrived recently enough, so the connection is taken as alive and kept.
        if (m_lastReceivedAt && nowMs() - *m_lastReceivedAt < kSilenceLimitMs) return;
        LogUtil::w(socketLogLine("应用恢复活跃时发现服务端响应已超时，立即重连"));
        // No retry is asked for, because connectSocket(true) follows directly and without a delay.
        invalidateCurrentConnection(true, false);
    }
    LogUtil::i(socketLogLine("应用恢复活跃，立即检查连接"));
    // Also serves a channel that is connected but not logged in, where the login is sent again,
    // and a waiting retry, whose delay is cut short.
    connectSocket(true);
}

// Keeps a dropped transport alive until a later turn, when its callback has left the stack. The
// posted task holds only weak pointers, so the list can be emptied earlier and the task then does
// nothing.
void Socket::retireTransport(std::unique_ptr<RoomChannel> transport)
{
    if (!transport) return;
    std::shared_ptr<RoomChannel> kept(std::move(transport));
    m_retiredTransports.push_back(kept);
    std::weak_ptr<Socket> weak = weak_from_this();
    std::weak_ptr<RoomChannel> retired = kept;
    core::Scheduler::instance().post([weak, retired] {
        const auto self = weak.lock();
        const auto transport = retired.lock();
        if (!self || !transport) return;
        // The pointer locked above still holds a reference, so the transport is destroyed after
        // the list has finished changing.
        std::erase(self->m_retiredTransports, transport);
    });
}

void Socket::forgetConnection()
{
    // Whatever answers the connection still owes belong to an older generation.
    ++m_generation;
    m_connectingGeneration.reset();
    m_isLoggedIn = false;
    m_wordCountProtocolVersion = 0;
    m_lastReceivedAt.reset();
    m_loginRequestGate.reset();
    m_state = ConnectionState::disconnected;
    m_heartbeatTimer.cancel();
    m_loginTimeoutTimer.cancel();
    // A waiting retry goes too, which is why invalidateCurrentConnection schedules a new one only
    // after this call.
    m_retryTimer.cancel();
    m_handshakeTimer.cancel();
}

void Socket::releaseForExit()
{
    // Quietly: nothing is announced or queued any more, the queue is about to go.
    m_closedByUser = true;
    forgetConnection();
    if (m_handshakeClient) m_handshakeClient->abort();
    if (m_channel) m_channel->abort();
    // Destroyed directly, as retireTransport depends on a later turn that may not come during
    // exit.
    m_handshakeClient.reset();
    m_handshakeClientId = 0;
    m_channel.reset();
    m_channelId = 0;
    m_retiredTransports.clear();
}

void Socket::closeSocket()
{
    LogUtil::i(socketLogLine("主动关闭"));
    // Set before the drop, so that no retry is scheduled and listeners of the disconnected event
    // already find the retries off.
    m_closedByUser = true;
    invalidateCurrentConnection(true, false);
    m_retryCount = 0;
    m_retryDelaySeconds = kFirstRetryDelaySeconds;
}

// True means the bytes were handed to the transport, not that the service has them. A packet that
// cannot be sent is dropped, not queued: the caller gets false.
bool Socket::sendPacket(const Packet &packet)
{
    if (m_state == ConnectionState::connected && m_channel) {
        // Taken before the send, so a failure is charged to the connection that was used and not
        // to one that may have replaced it.
        const qint64 generation = m_generation;
        const quint64 channelId = m_channelId;
        try {
            const QByteArray bytes = CodeC::encode(packet);
            m_channel->send(bytes);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            LogUtil::w(socketLogLine("发送消息异常，准备重连: type=") + core::exceptionTypeName(error) + QStringLiteral(", error=")
                       + core::describeException(error));
            invalidateCurrentConnection(true, true, generation, channelId);
            return false;
        }
        if (packet.command != SocketCommand::heartbeat)
            LogUtil::d(socketLogLine("发送消息 command=%1, fieldCount=%2").arg(packet.command).arg(packet.fieldCount()));
        return true;
    }
    LogUtil::d(socketLogLine("发送消息失败，当前未连接"));
    // The packet is lost, but the call prompts a connection; connectSocket decides whether one may
    // start now.
    connectSocket();
    return false;
}
