/*
 * Serves HTTP on a loopback port and fetches each requested address from the network in the
 * player's place. expose() files an address and its headers under a token in m_targets; serve()
 * reads one request per connection, finds the token there and starts the real download. The reply
 * then goes one of two ways: media is pumped through in bounded pieces, while a playlist is
 * collected, passed to rewritePlaylist() and sent whole. Rewriting calls expose() again, so the
 * entries of a playlist come back to serve() as requests of their own.
 */
#include "platform/video/video_http_relay.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <algorithm>

namespace {

// The gate for every address that goes out: expose(), both kinds of playlist entry and the final
// address in serve() pass through it.
bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Either sign is enough. path() leaves out the query, so "/a/List.M3U8?k=1" still matches by its
// ending, and a playlist under another name is caught by its content type.
bool looksLikePlaylist(const QUrl &url, const QByteArray &contentType)
{
    const QByteArray type = contentType.toLower();
    return url.path().toLower().endsWith(QLatin1String(".m3u8")) || type.contains("mpegurl");
}

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return status >= 400 ? "Error" : "OK";
    }
}

} // namespace

VideoHttpRelay::VideoHttpRelay(QObject *parent) : QObject(parent) {}

VideoHttpRelay::~VideoHttpRelay() = default;

bool VideoHttpRelay::listen()
{
    // The server and the network manager are made on the first call only. After clear() the server
    // still exists but is closed, so this answers false and expose() returns an empty address.
    if (m_server) return m_server->isListening();
    m_server = new QTcpServer(this);
    m_network = new QNetworkAccessManager(this);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) serve(socket);
    });
    // Port 0 lets the system pick a free port; expose() reads the real one back from serverPort().
    return m_server->listen(QHostAddress::LocalHost, 0);
}

// Each call makes a new token, even for an address already registered, and the entry stays until
// clear().
QUrl VideoHttpRelay::expose(const QUrl &remote, const Headers &headers)
{
    if (!isWeb(remote) || !listen()) return {};
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    m_targets.insert(token, {remote, headers});
    const QString name = remote.fileName().isEmpty() ? QStringLiteral("media") : remote.fileName();
    QUrl local;
    local.setScheme(QStringLiteral("http"));
    local.setHost(QStringLiteral("127.0.0.1"));
    local.setPort(m_server->serverPort());
    // The token must be a directory of its own: a relative "seg/2.ts" inside "/token/list.m3u8"
    // then resolves to "/token/seg/2.ts", which still carries the token serve() looks up.
    local.setPath(QLatin1Char('/') + token + QLatin1Char('/') + name);
    return local;
}

// Stops new connections and makes every token unknown. Downloads already running go on, since they
// hold their own copies of the address and headers.
void VideoHttpRelay::clear()
{
    m_targets.clear();
    if (m_server) m_server->close();
}

QByteArray VideoHttpRelay::rewritePlaylist(const QByteArray &playlist, const QUrl &base, const Headers &headers)
{
    QList<QByteArray> out;
    for (QByteArray line : playlist.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) {
            // Tags may name a key or a map file by URI="…": the same rule applies.
            const int at = trimmed.indexOf("URI=\"");
            if (at >= 0) {
                // The 5 is the length of URI=" itself. With at = 0 in URI="k.bin" the name starts
                // at 5 and the closing quote is at 10, so 10 - 0 - 5 = 5 characters are taken.
                const int end = trimmed.indexOf('"', at + 5);
                const QUrl named = base.resolved(QUrl(QString::fromUtf8(trimmed.mid(at + 5, end - at - 5))));
                if (!isWeb(named)) continue;
                const QUrl local = expose(named, headers);
                line = trimmed.left(at + 5) + local.toEncoded() + trimmed.mid(end);
            }
            out.append(line);
            continue;
        }
        // Relative entries are resolved before the check: "seg/1.ts" in a playlist at
        // "/a/list.m3u8" becomes "/a/seg/1.ts" on the same host, and an absolute entry replaces
        // the base.
        const QUrl entry = base.resolved(QUrl(QString::fromUtf8(trimmed)));
        if (!isWeb(entry)) continue; // never a local file or another scheme
        out.append(expose(entry, headers).toEncoded());
    }
    return out.join('\n');
}

void VideoHttpRelay::serve(QTcpSocket *socket)
{
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A request may arrive in several pieces, so they are gathered here until the blank line that
    // ends the header.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            // A header that has not ended after 16 KiB is given up; abort() leads to disconnected,
            // which deletes the socket.
            if (buffer->size() > 16 * 1024) socket->abort();
            return;
        }
        // One request per connection: nothing sent later is read, which is why every answer says
        // "Connection: close".
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        QByteArray range;
        for (const QByteArray &l : lines.mid(1)) {
            const qsizetype colon = l.indexOf(':');
            // For "Range: bytes=100-" the colon is at 5 and range becomes "bytes=100-"; trimming
            // also takes off the carriage return left by the split.
            if (colon > 0 && l.left(colon).trimmed().toLower() == "range") range = l.mid(colon + 1).trimmed();
        }
        const QString path = QUrl::fromPercentEncoding(requestLine.value(1));
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const auto target = m_targets.constFind(parts.value(0));
        if (requestLine.value(0) != "GET" || target == m_targets.constEnd()) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // The token's own file, or a path beside it (a playlist's relative entries).
        QUrl remote = target->remote;
        const QString rest = parts.mid(1).join(QLatin1Char('/'));
        // With a token for "/v/list.m3u8", a request for "/token/seg/2.ts" gives rest "seg/2.ts"
        // and fetches "/v/seg/2.ts". The token's own file name leaves the address untouched, so
        // its query survives.
        if (!rest.isEmpty() && rest != remote.fileName()) remote = remote.resolved(QUrl(rest));
        if (!isWeb(remote)) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        QNetworkRequest request(remote);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        for (const auto &[name, value] : target->headers) {
            // The player's Range wins over a registered one, otherwise a seek would get the wrong
            // bytes.
            if (name.compare(QLatin1String("Range"), Qt::CaseInsensitive) == 0 && !range.isEmpty()) continue;
            request.setRawHeader(name.toUtf8(), value.toUtf8());
        }
        if (!range.isEmpty()) request.setRawHeader("Range", range);
        // A copy, because the handlers below run later, when rewritePlaylist() may have added to
        // m_targets or clear() emptied it.
        const Headers headers = target->headers;
        QNetworkReply *reply = m_network->get(request);
        // The download is read only as fast as the player takes it: the reply holds at
        // most half the bound (the network is read no further until it is taken), the
        // socket's queue at most the other half.
        const qint64 half = std::max<qint64>(m_bufferBytes / 2, 16 * 1024);
        // With the bound at 32 MiB this is 16 MiB. The 16 KiB floor above matters because Qt takes
        // a read buffer size of 0 as unlimited.
        reply->setReadBufferSize(half);
        QPointer<QTcpSocket> client(socket);
        // Without a value the body is passed through; with one, even an empty one, the answer is a
        // playlist being collected.
        auto playlist = std::make_shared<std::optional<QByteArray>>();
        // The reply has finished; the transfer has ended (the reply let go).
        auto finished = std::make_shared<bool>(false);
        auto ended = std::make_shared<bool>(false);
        // Moves what the socket can take; once the reply is finished and empty, ends.
        auto pump = [this, reply, client, finished, ended, half] {
            if (!client || *ended) return;
            while (client->bytesToWrite() < half && reply->bytesAvailable() > 0) {
                // Fills the socket's queue up to half and no further: with 10 KiB of space left,
                // 10 KiB are read, and never more than 64 KiB in one step.
                const qint64 room = std::min<qint64>(half - client->bytesToWrite(), 64 * 1024);
                client->write(reply->read(std::min(room, reply->bytesAvailable())));
            }
            m_peakHeldBytes = std::max(m_peakHeldBytes, client->bytesToWrite() + reply->bytesAvailable());
            if (*finished && reply->bytesAvailable() == 0) {
                *ended = true;
                // The socket closes only after its queued bytes are written, so the tail of the
                // media is not cut off.
                client->disconnectFromHost();
                reply->deleteLater();
            }
        };
        // When the player hangs up, the download is cancelled rather than fetched for nobody.
        connect(socket, &QTcpSocket::disconnected, reply, [reply] { reply->abort(); });
        // This keeps a full transfer moving: a full reply brings no new readyRead, so space freed
        // in the socket has to trigger the next read.
        connect(socket, &QTcpSocket::bytesWritten, reply, pump);
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, client, playlist, remote] {
            if (!client) return;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            if (status >= 200 && status < 300 && looksLikePlaylist(remote, type)) {
                *playlist = QByteArray(); // held whole and rewritten at the end
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(status ? status : 502) + ' ' + reasonOf(status) + "\r\n";
            for (const char *name : {"Content-Type", "Content-Length", "Content-Range", "Accept-Ranges"})
                if (reply->hasRawHeader(name)) head += QByteArray(name) + ": " + reply->rawHeader(name) + "\r\n";
            head += "Connection: close\r\n\r\n";
            client->write(head);
        });
        connect(reply, &QNetworkReply::readyRead, this, [reply, client, playlist, pump] {
            if (!client) return;
            if (playlist->has_value()) {
                (*playlist)->append(reply->readAll());
                // The playlist is held in memory outside the read buffer's bound, so it has a
                // limit of its own.
                if ((*playlist)->size() > kMaxPlaylistBytes) reply->abort();
                return;
            }
            pump();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, client, playlist, remote, headers, finished, ended, pump] {
            *finished = true;
            if (!client) {
                *ended = true;
                reply->deleteLater();
                return;
            }
            if (playlist->has_value() && reply->error() == QNetworkReply::NoError) {
                // The local addresses change the length, so Content-Length is counted from the
                // rewritten body.
                const QByteArray body = rewritePlaylist(**playlist + reply->readAll(), remote, headers);
                client->write("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: "
                              + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            } else if (reply->error() != QNetworkReply::NoError
                       && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
                // No status means that no HTTP answer came at all, such as a refused connection. A
                // 404 from the server does have a status and goes through the branch below with
                // its body.
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            } else {
                pump(); // the rest goes as the player takes it
                return;
            }
            *ended = true;
            client->disconnectFromHost();
            reply->deleteLater();
        });
    });
}
