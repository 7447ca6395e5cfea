#pragma once

// A loopback relay that lets the media back end fetch an address with headers of the
// caller's choice (the media back end sends none of its own choosing). Each registered
// address gets a local address on 127.0.0.1 under a random token; a request for it (or
// for a path beside it, as a stream playlist's relative segments are) is fetched from
// the real address with the registered headers plus the player's Range, and streamed
// back. Only http and https go out. A stream playlist passes through rewritten: its
// http(s) entries go through the relay too, every entry of another scheme (file:, data:,
// anything local) is dropped, so a remote playlist cannot make the player read local
// files. A download is read from the network only as fast as the player takes it: about
// the buffer bound (setBufferBytes) is held for it at any time, and never more than half
// as much again (the network thread may have handed over one more read buffer's worth
// before it sees that the reply is full).

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTcpServer;
class QTcpSocket;

class VideoHttpRelay : public QObject {
public:
    using Headers = QList<QPair<QString, QString>>;

    static constexpr qint64 kMaxPlaylistBytes = 2 * 1024 * 1024;

    explicit VideoHttpRelay(QObject *parent = nullptr);
    ~VideoHttpRelay() override;

    // The local address that fetches `remote` with `headers`; empty when `remote` is not
    // http or https, or the relay cannot listen.
    QUrl expose(const QUrl &remote, const Headers &headers);
    // Forgets every registered address (the player closed).
    void clear();

    // The bytes one download may hold in the relay (the reply's and the socket's
    // buffers together); 32 MiB unless set.
    void setBufferBytes(qint64 bytes) { m_bufferBytes = bytes; }
    qint64 bufferBytes() const { return m_bufferBytes; }
    // The most bytes one download has held at once so far.
    qint64 peakHeldBytes() const { return m_peakHeldBytes; }

    // Rewrites a stream playlist fetched from `base` (see above).
    QByteArray rewritePlaylist(const QByteArray &playlist, const QUrl &base, const Headers &headers);

private:
    struct Target {
        QUrl remote;
        Headers headers;
    };
    void serve(QTcpSocket *socket);
    bool listen();

    QTcpServer *m_server = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, Target> m_targets;
    qint64 m_bufferBytes = qint64(32) << 20;
    qint64 m_peakHeldBytes = 0;
};
