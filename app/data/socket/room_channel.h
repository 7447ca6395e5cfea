#pragma once

// The transport under the room channel: one WebSocket connection, from its opening
// handshake to its end. The room channel (Socket) drives it through callbacks and never
// sees the library; tests put in a scripted double.
//
// Before `opened`, a failure is reported through `failed`; from `opened` on, through
// `error` and then `done` (the connection ended, with its close code and reason).
// After close() or abort() nothing more is reported. Certificate errors are never
// ignored: the handshake fails.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class RoomChannel {
public:
    struct Callbacks {
        std::function<void()> opened;
        std::function<void(const QString &type, const QString &error)> failed;
        std::function<void(const QByteArray &message)> binary;
        std::function<void(const QString &message)> text;
        std::function<void(const QString &error)> error;
        std::function<void(int closeCode, const QString &closeReason)> done;
    };

    virtual ~RoomChannel() = default;

    // Starts the opening handshake.
    virtual void open(const QUrl &url, Callbacks callbacks) = 0;
    // Hands one binary message to the connection; throws when it cannot take it.
    virtual void send(const QByteArray &message) = 0;
    // Closes the connection with a normal close; reports nothing more.
    virtual void close() = 0;
    // Drops the connection (or the handshake) at once; reports nothing more.
    virtual void abort() = 0;
};

using RoomChannelFactory = std::function<std::unique_ptr<RoomChannel>()>;

// The production transport: QWebSocket with the system's certificate checks.
std::unique_ptr<RoomChannel> createWebSocketRoomChannel();
