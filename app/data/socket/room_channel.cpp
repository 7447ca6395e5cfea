/*
 * Wraps one QWebSocket as the transport of the room channel and turns its signals into the
 * callbacks given to open. Flags steer what is reported: a failure before the opening differs from
 * an error after it, an end is reported once, and close or abort mutes the rest. A callback may
 * destroy the channel it came from, so the handlers call copies and the destructor chooses between
 * deleting the socket now or later.
 */
#include "data/socket/room_channel.h"

#include <QAbstractSocket>
#include <QMetaEnum>
#include <QPointer>
#include <QWebSocket>

#include <memory>
#include <stdexcept>

namespace {

class WebSocketRoomChannel final : public RoomChannel {
public:
    WebSocketRoomChannel() : m_socket(new QWebSocket()), m_delivering(std::make_shared<int>(0)) {}

    ~WebSocketRoomChannel() override
    {
        if (!m_socket) return;
        // Comes before the abort, which can itself emit signals; the connected lambdas hold `this`
        // and must not run during destruction.
        QObject::disconnect(m_socket, nullptr, nullptr, nullptr);
        if (m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->abort();
        // Inside one of the socket's signals the event loop deletes it later; otherwise
        // it goes now, so that nothing is left for a queue that may never run again.
        if (*m_delivering > 0) m_socket->deleteLater();
        else delete m_socket;
    }

    void open(const QUrl &url, Callbacks callbacks) override
    {
        m_callbacks = std::move(callbacks);
        QWebSocket *socket = m_socket;
        // The socket is the context object of these connections, so they end with it; for the
        // captured `this`, the destructor's disconnect ends them.
        QObject::connect(socket, &QWebSocket::connected, socket, [this] {
            const Delivering delivering(m_delivering);
            m_opened = true;
            // The callback runs from a copy, as it may destroy this channel and m_callbacks with
            // it. No member is touched after the call.
            auto opened = m_callbacks.opened;
            if (opened && !m_silent) opened();
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray &message) {
            const Delivering delivering(m_delivering);
            auto binary = m_callbacks.binary;
            if (binary && !m_silent) binary(message);
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString &message) {
            const Delivering delivering(m_delivering);
            auto text = m_callbacks.text;
            if (text && !m_silent) text(message);
        });
        // Qt 6.4 names the signal `error`; it became `errorOccurred` later.
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                         [this](QAbstractSocket::SocketError code) {
                             const Delivering delivering(m_delivering);
                             onError(code);
                         });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this] {
            const Delivering delivering(m_delivering);
            onDisconnected();
        });
        socket->open(url);
    }

    void send(const QByteArray &message) override
    {
        // Throws instead of dropping the message silently; Socket::sendPacket takes the exception
        // as a lost connection.
        if (!m_socket || !m_opened || m_silent || m_socket->state() != QAbstractSocket::ConnectedState)
            throw std::runtime_error("WebSocket通道未连接");
        m_socket->sendBinaryMessage(message);
    }

    void close() override
    {
        // Set before the socket is closed, so a disconnected signal emitted during the call is not
        // reported.
        m_silent = true;
        if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->close();
    }

    void abort() override
    {
        m_silent = true;
        if (m_socket) m_socket->abort();
    }

private:
    // Counts the socket's signals being delivered; the count outlives this object, which
    // a callback may delete.
    class Delivering {
    public:
        explicit Delivering(std::shared_ptr<int> depth) : m_depth(std::move(depth)) { ++*m_depth; }
        ~Delivering() { --*m_depth; }
        Delivering(const Delivering &) = delete;
        Delivering &operator=(const Delivering &) = delete;

    private:
        std::shared_ptr<int> m_depth;
    };

    void onError(QAbstractSocket::SocketError code)
    {
        if (m_silent || m_ended) return;
        const QString message = m_socket->errorString();
        if (!m_opened) {
            // Marked before the callback, so a disconnected signal after a failed handshake does
            // not report a second failure.
            m_ended = true;
            // The key is null for a code the enumeration does not name. A refused connection gives
            // "SocketError.ConnectionRefusedError".
            const char *key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(code);
            const QString type = QStringLiteral("SocketError.") + QString::fromLatin1(key ? key : "UnknownSocketError");
            auto failed = m_callbacks.failed;
            if (failed) failed(type, message);
            return;
        }
        // An error after the opening leaves m_ended false, so the disconnected signal can still
        // deliver `done`.
        auto error = m_callbacks.error;
        if (error) error(message);
    }

    void onDisconnected()
    {
        if (m_silent || m_ended) return;
        m_ended = true;
        // The socket closed during the handshake with no error reported before it.
        if (!m_opened) {
            auto failed = m_callbacks.failed;
            if (failed) failed(QStringLiteral("WebSocketChannelException"), QStringLiteral("连接在握手完成前关闭"));
            return;
        }
        auto done = m_callbacks.done;
        // Code and reason are read before the callback starts, so it is free to destroy this
        // channel.
        if (done) done(int(m_socket->closeCode()), m_socket->closeReason());
    }

    // Becomes null if the socket is deleted elsewhere, hence the null tests.
    QPointer<QWebSocket> m_socket;
    std::shared_ptr<int> m_delivering;
    Callbacks m_callbacks;
    // Stays true after the connection ends, which is why send also asks for the socket's state.
    bool m_opened = false;
    bool m_ended = false;
    bool m_silent = false;
};

} // namespace

std::unique_ptr<RoomChannel> createWebSocketRoomChannel()
{
    return std::make_unique<WebSocketRoomChannel>();
}
