#include "data/socket/room_channel.h"

#include <QAbstractSocket>
#include <QMetaEnum>
#include <QPointer>
#include <QWebSocket>

#include <stdexcept>

namespace {

class WebSocketRoomChannel final : public RoomChannel {
public:
    WebSocketRoomChannel() : m_socket(new QWebSocket()) {}

    ~WebSocketRoomChannel() override
    {
        // A signal of the socket may be on the stack: let the event loop delete it.
        if (m_socket) {
            QObject::disconnect(m_socket, nullptr, nullptr, nullptr);
            if (m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->abort();
            m_socket->deleteLater();
        }
    }

    void open(const QUrl &url, Callbacks callbacks) override
    {
        m_callbacks = std::move(callbacks);
        QWebSocket *socket = m_socket;
        QObject::connect(socket, &QWebSocket::connected, socket, [this] {
            m_opened = true;
            auto opened = m_callbacks.opened;
            if (opened && !m_silent) opened();
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray &message) {
            auto binary = m_callbacks.binary;
            if (binary && !m_silent) binary(message);
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString &message) {
            auto text = m_callbacks.text;
            if (text && !m_silent) text(message);
        });
        // Qt 6.4 names the signal `error`; it became `errorOccurred` later.
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                         [this](QAbstractSocket::SocketError code) { onError(code); });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this] { onDisconnected(); });
        socket->open(url);
    }

    void send(const QByteArray &message) override
    {
        if (!m_socket || !m_opened || m_silent || m_socket->state() != QAbstractSocket::ConnectedState)
            throw std::runtime_error("WebSocket通道未连接");
        m_socket->sendBinaryMessage(message);
    }

    void close() override
    {
        m_silent = true;
        if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) m_socket->close();
    }

    void abort() override
    {
        m_silent = true;
        if (m_socket) m_socket->abort();
    }

private:
    void onError(QAbstractSocket::SocketError code)
    {
        if (m_silent || m_ended) return;
        const QString message = m_socket->errorString();
        if (!m_opened) {
            m_ended = true;
            const char *key = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(code);
            const QString type = QStringLiteral("SocketError.") + QString::fromLatin1(key ? key : "UnknownSocketError");
            auto failed = m_callbacks.failed;
            if (failed) failed(type, message);
            return;
        }
        auto error = m_callbacks.error;
        if (error) error(message);
    }

    void onDisconnected()
    {
        if (m_silent || m_ended) return;
        m_ended = true;
        if (!m_opened) {
            auto failed = m_callbacks.failed;
            if (failed) failed(QStringLiteral("WebSocketChannelException"), QStringLiteral("连接在握手完成前关闭"));
            return;
        }
        auto done = m_callbacks.done;
        if (done) done(int(m_socket->closeCode()), m_socket->closeReason());
    }

    QPointer<QWebSocket> m_socket;
    Callbacks m_callbacks;
    bool m_opened = false;
    bool m_ended = false;
    bool m_silent = false;
};

} // namespace

std::unique_ptr<RoomChannel> createWebSocketRoomChannel()
{
    return std::make_unique<WebSocketRoomChannel>();
}
