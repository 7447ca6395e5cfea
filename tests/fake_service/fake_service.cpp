#include "fake_service/fake_service.h"

#include "fake_service/fake_checks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace fake {

struct Service::Connection {
    QTcpSocket *socket = nullptr;
    int number = 0; // 1 for the first connection accepted
    QByteArray buffer;
    bool started = false; // a request of it has been read (it can no longer upgrade)
    bool holding = false; // a held reply blocks the requests behind it on this connection
    bool closed = false;
    bool paused = false;  // reads nothing more (pauseReadingAfter)
};

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path;
}

QString decodeQueryPart(QByteArray part)
{
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

// Decodes a chunked body; false while it is incomplete. `consumed` is how much of
// `data` it took.
bool dechunk(const QByteArray &data, QByteArray *body, qsizetype *consumed)
{
    qsizetype pos = 0;
    QByteArray out;
    for (;;) {
        const qsizetype lineEnd = data.indexOf("\r\n", pos);
        if (lineEnd < 0) return false;
        bool ok = false;
        const qsizetype size = data.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok) throw std::runtime_error("fake service: bad chunk size");
        pos = lineEnd + 2;
        if (size == 0) {
            const qsizetype end = data.indexOf("\r\n", pos); // no trailers expected
            if (end < 0) return false;
            *body = out;
            *consumed = end + 2;
            return true;
        }
        if (data.size() < pos + size + 2) return false;
        out += data.mid(pos, size);
        pos += size + 2;
    }
}

} // namespace

void HeldReply::release(const Reply &reply)
{
    if (m_done) return;
    m_done = true;
    if (m_send) m_send(reply);
}

namespace {
QTcpServer *makeServer(Service::Transport transport, QObject *parent)
{
    if (transport == Service::Transport::plain) return new QTcpServer(parent);
    auto *server = new QSslServer(parent);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QFile cert(QStringLiteral(SORV_FAKE_TLS_DIR "/localhost.crt"));
    QFile key(QStringLiteral(SORV_FAKE_TLS_DIR "/localhost.key"));
    if (!cert.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        throw std::runtime_error("fake service: the test certificate is missing");
    config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
    config.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
    server->setSslConfiguration(config);
    return server;
}
} // namespace

Service::Service(Transport transport) : m_transport(transport), m_server(makeServer(transport, this))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("fake service: cannot listen on 127.0.0.1");
    connect(m_server, &QTcpServer::newConnection, this, &Service::onNewConnection);
    // A TLS connection joins the pending ones only once its handshake is done, and only
    // this signal says so.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &Service::onNewConnection);
}

Service::~Service()
{
    // abort() reports the disconnection at once; the handlers must not see it.
    const auto connections = std::exchange(m_connections, {});
    for (const auto &c : connections) {
        c->closed = true;
        if (!c->socket) continue;
        QObject::disconnect(c->socket, nullptr, this, nullptr);
        c->socket->abort();
    }
}

quint16 Service::port() const
{
    return m_server->serverPort();
}

QString Service::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_transport == Transport::tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
}

void Service::route(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes.insert(routeKey(method, path), std::move(handler));
}

void Service::route(const QByteArray &method, const QString &path, const Reply &reply)
{
    route(method, path, [reply](const Request &) { return reply; });
}

void Service::routePrefix(const QByteArray &method, const QString &prefix, Handler handler)
{
    m_prefixRoutes.append({routeKey(method, prefix), std::move(handler)});
}

void Service::routeUpgrade(const QString &path, UpgradeHandler handler)
{
    m_upgrades.insert(path, std::move(handler));
}

bool Service::takeUpgrade(const std::shared_ptr<Connection> &connection, bool *waitForMore)
{
    *waitForMore = false;
    if (m_upgrades.isEmpty() || connection->started || !connection->buffer.isEmpty()) return false;
    QTcpSocket *socket = connection->socket;
    const QByteArray head = socket->peek(64 * 1024);
    if (!head.startsWith("GET ")) return false;
    const qsizetype headEnd = head.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        *waitForMore = head.size() < 64 * 1024;
        return *waitForMore;
    }
    const QList<QByteArray> lines = head.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 3) return false;
    Request request;
    request.method = requestLine[0].toUpper();
    request.target = requestLine[1];
    request.connection = connection->number;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    const qsizetype question = request.target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(question < 0 ? request.target : request.target.left(question));
    const auto handler = m_upgrades.constFind(request.path);
    if (handler == m_upgrades.constEnd()) return false;
    if (!request.header("Upgrade").value_or(QByteArray()).toLower().contains("websocket")) return false;

    // The connection leaves the HTTP side; the handler reads the head itself.
    m_requests.append(request);
    connection->closed = true;
    QObject::disconnect(socket, nullptr, this, nullptr);
    m_connections.removeAll(connection);
    connection->socket = nullptr;
    (*handler)(socket, request);
    return true;
}

void Service::verifySignaturesWith(const QString &secret)
{
    m_signingSecret = secret;
}

bool Service::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < count) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void Service::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->number = m_connectionCount;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_connections.append(connection);
        std::weak_ptr<Connection> weak = connection;
        connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
            if (auto c = weak.lock()) onReadyRead(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
            if (auto c = weak.lock()) {
                c->closed = true;
                c->socket->deleteLater();
                m_connections.removeAll(c);
            }
        });
        // Over TLS the request may have come with the end of the handshake, before the
        // connection was handed over: its readyRead is gone.
        if (socket->bytesAvailable() > 0) {
            QTimer::singleShot(0, this, [this, weak] {
                if (auto c = weak.lock()) onReadyRead(c);
            });
        }
    }
}

void Service::onReadyRead(const std::shared_ptr<Connection> &connection)
{
    if (connection->closed || connection->paused) return;
    bool waitForMore = false;
    if (takeUpgrade(connection, &waitForMore)) return;
    connection->buffer += connection->socket->readAll();
    if (m_pauseReadingAfter >= 0 && connection->buffer.size() >= m_pauseReadingAfter) {
        // The socket keeps no more than a little of what comes, so the sender's buffers
        // fill up and its upload stops.
        connection->paused = true;
        connection->socket->setReadBufferSize(4096);
        m_pausedAtBytes = connection->buffer.size();
        return;
    }
    while (!connection->holding && !connection->closed) {
        QByteArray &buffer = connection->buffer;
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() < 3) {
            refuse(connection, QStringLiteral("bad request line"));
            return;
        }

        Request request;
        request.method = requestLine[0].toUpper();
        request.target = requestLine[1];
        request.connection = connection->number;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }

        const qsizetype bodyStart = headEnd + 4;
        qsizetype consumed = 0;
        if (request.header("Transfer-Encoding").value_or(QByteArray()).toLower().contains("chunked")) {
            qsizetype used = 0;
            bool complete = false;
            try {
                complete = dechunk(buffer.mid(bodyStart), &request.rawBody, &used);
            } catch (const std::runtime_error &) {
                refuse(connection, QStringLiteral("bad chunked body"));
                return;
            }
            if (!complete) return;
            consumed = bodyStart + used;
        } else {
            const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
            if (buffer.size() < bodyStart + length) return;
            request.rawBody = buffer.mid(bodyStart, length);
            consumed = bodyStart + length;
        }
        buffer.remove(0, consumed);
        connection->started = true;

        const qsizetype question = request.target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(question < 0 ? request.target : request.target.left(question));
        if (question >= 0) {
            for (const QByteArray &pair : request.target.mid(question + 1).split('&')) {
                if (pair.isEmpty()) continue;
                const qsizetype eq = pair.indexOf('=');
                request.query.append({decodeQueryPart(eq < 0 ? pair : pair.left(eq)),
                                      eq < 0 ? QString() : decodeQueryPart(pair.mid(eq + 1))});
            }
        }
        request.body = request.rawBody;
        if (request.header("Content-Encoding").value_or(QByteArray()).toLower() == "gzip" && !request.rawBody.isEmpty()) {
            QByteArray inflated;
            if (gunzip(request.rawBody, &inflated)) {
                request.body = inflated;
                request.bodyInflated = true;
            } else {
                request.bodyInflateFailed = true;
            }
        }
        dispatch(connection, std::move(request));
    }
}

void Service::resumeReading(qsizetype untilBytes)
{
    m_pauseReadingAfter = untilBytes;
    for (const auto &connection : m_connections) {
        if (!connection->paused || connection->closed) continue;
        connection->paused = false;
        connection->socket->setReadBufferSize(0);
        std::weak_ptr<Connection> weak = connection;
        QTimer::singleShot(0, this, [this, weak] {
            if (auto c = weak.lock()) onReadyRead(c);
        });
    }
}

void Service::refuse(const std::shared_ptr<Connection> &connection, const QString &problem)
{
    // Slots must not throw; a request the service cannot read ends its connection.
    m_protocolErrors << problem;
    connection->closed = true;
    connection->socket->abort();
}

void Service::dispatch(const std::shared_ptr<Connection> &connection, Request request)
{
    m_requests.append(request);

    Reply reply;
    if (!m_signingSecret.isEmpty() && request.hasHeader("X-SIGNATURE") && !signatureMatches(request, m_signingSecret)) {
        reply = Reply::envelope(403, QStringLiteral("签名校验失败"));
    } else if (auto it = m_routes.constFind(routeKey(request.method, request.path)); it != m_routes.constEnd()) {
        reply = (*it)(request);
    } else {
        const QString key = routeKey(request.method, request.path);
        const auto prefixRoute = std::find_if(m_prefixRoutes.cbegin(), m_prefixRoutes.cend(),
                                              [&key](const auto &entry) { return key.startsWith(entry.first); });
        if (prefixRoute != m_prefixRoutes.cend())
            reply = prefixRoute->second(request);
        else
            reply = Reply::json(404, {{"status", 404}, {"message", "not found"}, {"data", nullptr}});
    }

    if (reply.action == Reply::Action::hold) {
        connection->holding = true;
        auto held = std::make_shared<HeldReply>();
        held->m_request = request;
        std::weak_ptr<Connection> weak = connection;
        held->m_send = [this, weak](const Reply &released) {
            auto c = weak.lock();
            if (!c || c->closed) return;
            c->holding = false;
            send(c, released);
            // Requests that queued up behind the held one.
            QTimer::singleShot(0, this, [this, weak] {
                if (auto again = weak.lock()) onReadyRead(again);
            });
        };
        m_held.append(held);
        return;
    }
    send(connection, reply);
}

void Service::send(const std::shared_ptr<Connection> &connection, const Reply &reply)
{
    QTcpSocket *socket = connection->socket;
    switch (reply.action) {
    case Reply::Action::hold:
        return;
    case Reply::Action::close:
        connection->closed = true;
        socket->disconnectFromHost();
        return;
    case Reply::Action::reset: {
        connection->closed = true;
        // Linger with a zero time-out makes close() send RST instead of FIN.
        struct linger lingerOption {1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption);
        socket->abort();
        return;
    }
    case Reply::Action::respond:
    case Reply::Action::cut:
    case Reply::Action::stall:
        break;
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool closeAfter = reply.action == Reply::Action::cut;
    for (const auto &[name, value] : reply.headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) == 0 && value.toLower() == "close") closeAfter = true;
        head += name + ": " + value + "\r\n";
    }
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!closeAfter) head += "Connection: keep-alive\r\n";
    head += "\r\n";
    socket->write(head);
    const bool partial = reply.action == Reply::Action::cut || reply.action == Reply::Action::stall;
    socket->write(partial ? reply.body.left(reply.cutBytes) : reply.body);
    // A stalled reply leaves its connection open and silent; what comes behind waits.
    if (reply.action == Reply::Action::stall) connection->holding = true;
    if (closeAfter) {
        connection->closed = true;
        socket->disconnectFromHost();
    }
}

} // namespace fake
