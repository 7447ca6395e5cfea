#pragma once

// The service as the tests see it: an HTTP/1.1 server on 127.0.0.1 (a free port) that
// runs on the test's own event loop.
//
//   fake::Service service;
//   service.route("POST", "/app/user/info", [](const fake::Request &r) {
//       return fake::Reply::envelope(200, "ok", {{"id", 1}});
//   });
//   ... point the client at service.baseUrl() ...
//   EXPECT_EQ(service.requests().size(), 1);
//
// A route answers with a Reply: the service envelope, any JSON or bytes with any HTTP
// status, gzip-compressed or not, or a fault: a reply held until the test releases it,
// a connection closed or reset without a reply, a reply cut short. Unknown routes get
// HTTP 404 with an envelope. Every request is logged with its headers in the order
// they came, its body as sent and inflated, its query and the connection it came on.
// A route whose handler does its work and answers closeConnection() is a service that
// applied the request and dropped the connection before answering.

#include "fake_service/fake_reply.h"
#include "fake_service/fake_request.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace fake {

using Handler = std::function<Reply(const Request &)>;
// Takes over a connection whose first request asks to upgrade to a WebSocket: the
// request's head is still unread on the socket (a WebSocket server reads it itself).
// The handler owns the socket from then on.
using UpgradeHandler = std::function<void(QTcpSocket *socket, const Request &head)>;

// A reply the service holds back: the client waits until the test releases it (or
// forever, to provoke a time-out).
class HeldReply {
public:
    const Request &request() const { return m_request; }
    bool isPending() const { return !m_done; }
    // Sends `reply` now, if the connection is still open.
    void release(const Reply &reply);

private:
    friend class Service;
    Request m_request;
    std::function<void(const Reply &)> m_send;
    bool m_done = false;
};

class Service : public QObject {
public:
    enum class Transport { plain, tls };

    // With `tls`, the service speaks HTTPS with a self-signed certificate for
    // 127.0.0.1 that no client trusts unless told to.
    explicit Service(Transport transport = Transport::plain);
    ~Service() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" ("https://…" with TLS)
    QString baseUrl() const;

    // Answers `method` (any case) on `path` (without query) with the handler's reply.
    void route(const QByteArray &method, const QString &path, Handler handler);
    // Always the same reply.
    void route(const QByteArray &method, const QString &path, const Reply &reply);
    // Answers `method` on every path that starts with `prefix`, unless an exact route
    // does (paths that carry identifiers, such as a storage's object paths).
    void routePrefix(const QByteArray &method, const QString &prefix, Handler handler);

    // Hands every fresh connection whose first request is "GET <path>" with
    // "Upgrade: websocket" to `handler` (over TLS too); the request is journalled
    // with the others, without a body.
    void routeUpgrade(const QString &path, UpgradeHandler handler);

    // Requests with an X-SIGNATURE header are checked against this secret; one that
    // does not match is answered with the envelope status 403 "签名校验失败" instead of
    // reaching its route. Off until a secret is set.
    void verifySignaturesWith(const QString &secret);

    const QList<Request> &requests() const { return m_requests; }
    const Request &lastRequest() const { return m_requests.last(); }
    // Runs the event loop until `count` requests came in (real time, at most `timeoutMs`).
    bool waitForRequests(int count, int timeoutMs = 5000);

    // Replies held back so far, oldest first.
    const QList<std::shared_ptr<HeldReply>> &heldReplies() const { return m_held; }

    // Requests the service could not read (each ended its connection).
    const QStringList &protocolErrors() const { return m_protocolErrors; }

    // Connections accepted so far.
    int connectionCount() const { return m_connectionCount; }

    // From now on a request whose bytes (head and body) reach `bytes` is no longer read:
    // the connection stays open and the client's upload stops making progress once the
    // socket buffers are full. The bytes read of the request that stalled, or -1.
    void pauseReadingAfter(qsizetype bytes) { m_pauseReadingAfter = bytes; }
    qsizetype pausedAtBytes() const { return m_pausedAtBytes; }
    // Reads the paused request on, until it reaches `untilBytes` (-1: to its end).
    void resumeReading(qsizetype untilBytes = -1);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(const std::shared_ptr<Connection> &connection);
    void dispatch(const std::shared_ptr<Connection> &connection, Request request);
    void send(const std::shared_ptr<Connection> &connection, const Reply &reply);
    void refuse(const std::shared_ptr<Connection> &connection, const QString &problem);
    // True when the connection was handed to an upgrade handler (or must wait for the
    // rest of its head).
    bool takeUpgrade(const std::shared_ptr<Connection> &connection, bool *waitForMore);

    Transport m_transport;
    QTcpServer *m_server;
    QHash<QString, Handler> m_routes;
    QHash<QString, UpgradeHandler> m_upgrades;
    QList<QPair<QString, Handler>> m_prefixRoutes;
    QList<Request> m_requests;
    QList<std::shared_ptr<HeldReply>> m_held;
    QList<std::shared_ptr<Connection>> m_connections;
    QString m_signingSecret;
    QStringList m_protocolErrors;
    int m_connectionCount = 0;
    qsizetype m_pauseReadingAfter = -1;
    qsizetype m_pausedAtBytes = -1;
};

} // namespace fake
