// The real video layer (Qt Multimedia over GStreamer) offscreen, fed by the fake service:
// a test-written Motion-JPEG clip (160 × 90, left half red, right half blue), the
// headers each address is fetched with, playlists, failures, and stream playlists that
// name local files.

#include "learning/learning_fixture.h"

#include "platform/video/video_http_relay.h"
#include "platform/video/video_player.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>

namespace learningtest {
namespace {

// Builds a small video clip in memory, serves it from the fake service and lets the real player
// fetch and decode it. The byte helpers at the top assemble the clip from nested chunks, and the
// fixture puts it on two routes and records each request they receive. Tests open a playlist
// through open(), which turns the player's coroutine into an error text, then wait for frames or
// inspect the recorded requests. Tests that need a media back end skip themselves where none can
// be initialised. The relay between player and network is also used directly, for playlist
// rewriting and for its memory bound.
void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Little-endian like its 32-bit counterpart, whatever the byte order of the machine, because the
// RIFF format is defined that way.
void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Writes a four-byte id, the data length, then the data. Odd data gets one padding byte that the
// length does not count: 5 bytes of data give a length of 5 and a chunk of 14 bytes. Without the
// padding a reader would look for the next chunk one byte off.
QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray out(id, 4);
    put32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2) out.append('\0');
    return out;
}

// A list is a chunk whose data begins with a four-byte type, so the type counts towards the
// length.
QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}

// An AVI of `frames` JPEG frames at 10 per second.
QByteArray motionJpegClip(int frames)
{
    // One picture is encoded once and repeated for all frames, so any frame that arrives can be
    // checked for the same two colours.
    const int w = 160, h = 90;
    QImage picture(w, h, QImage::Format_RGB32);
    QPainter p(&picture);
    p.fillRect(0, 0, w / 2, h, Qt::red);
    p.fillRect(w / 2, 0, w / 2, h, Qt::blue);
    // The painter has to finish with the image before it is saved.
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 95);

    // The sizes depend on the encoded picture, so the header can only be written once the JPEG
    // exists. 100000 microseconds per frame matches the 10 frames per second.
    QByteArray avih;
    for (quint32 v : {100000u, quint32(jpeg.size() * 10), 0u, 0x10u, quint32(frames), 0u, 1u, quint32(jpeg.size()),
                      quint32(w), quint32(h), 0u, 0u, 0u, 0u})
        put32(avih, v);
    QByteArray strh("vidsMJPG", 8);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    // The 1 and the 10 are scale and rate, and rate divided by scale gives the 10 frames per
    // second; they have to agree with the frame time in the main header.
    for (quint32 v : {0u, 1u, 10u, 0u, quint32(frames), quint32(jpeg.size()), 0xFFFFFFFFu, 0u}) put32(strh, v);
    for (quint16 v : {quint16(0), quint16(0), quint16(w), quint16(h)}) put16(strh, v);
    QByteArray strf;
    // The block states its own length first: the fields written here add up to 40 bytes, so adding
    // or removing one means changing this number.
    put32(strf, 40);
    put32(strf, w);
    put32(strf, h);
    put16(strf, 1);
    put16(strf, 24);
    strf += QByteArray("MJPG", 4);
    for (quint32 v : {quint32(w * h * 3), 0u, 0u, 0u, 0u}) put32(strf, v);
    // The stream list sits inside the header list beside the main header, and within it the stream
    // header comes before the format that describes its data.
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    // The list type is put in first, so the offsets taken from movi.size() count from the start of
    // that type, as the index expects.
    QByteArray movi("movi", 4);
    QByteArray idx;
    for (int i = 0; i < frames; ++i) {
        idx += QByteArray("00dc", 4);
        put32(idx, 0x10);
        // Read before the frame is appended, so it is the offset of the frame's own chunk. The
        // first is 4; with a JPEG of 1001 bytes a chunk takes 8 + 1001 + 1 = 1010, so the second
        // is 1014.
        put32(idx, quint32(movi.size()));
        put32(idx, quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    // movi already starts with its type, so it goes through chunk() and not list(), which would
    // add another.
    const QByteArray body = QByteArray("AVI ", 4) + hdrl + chunk("LIST", movi) + chunk("idx1", idx);
    return chunk("RIFF", body);
}

class LearningVideoBackendTest : public LearningFixture {
protected:
    void SetUp() override
    {
        LearningFixture::SetUp();
        // Ten frames last one second, short enough for a playlist to move on by itself during a
        // test.
        clip = motionJpegClip(10);
        // The name is captured by value because the handler runs long after the loop variable is
        // gone. Requests are copied into seen so that tests can read them afterwards.
        for (const QString &name : {QStringLiteral("/v/a.avi"), QStringLiteral("/v/b.avi")})
            service->route("GET", name, [this, name](const fake::Request &request) {
                seen.append(request);
                return fake::Reply::bytes(200, clip, "video/x-msvideo");
            });
        // The stream playlist is served over the web like any other, but its entries name a local
        // file and inline data.
        service->route("GET", QStringLiteral("/v/list.m3u8"), [this](const fake::Request &request) {
            seen.append(request);
            return fake::Reply::bytes(200,
                                      QByteArrayLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nfile:///etc/passwd\n"
                                                        "#EXTINF:1,\ndata:video/x-msvideo;base64,AAAA\n#EXT-X-ENDLIST\n"),
                                      "application/vnd.apple.mpegurl");
        });
    }

    QUrl at(const QString &path) const { return QUrl(service->baseUrl() + path); }

    // Opens and reports the error text, empty when it opened.
    QString open(VideoPlayer &player, const QList<VideoMedia> &playlist)
    {
        // Shared with the coroutine, which may still write its answer after this function has
        // given up waiting.
        auto result = std::make_shared<std::optional<QString>>();
        // Empty text means success, so a space is added to the error: an exception with an empty
        // message still reads as a failure. The player is passed as a plain pointer and has to
        // outlive the opening.
        auto runner = [](VideoPlayer *p, QList<VideoMedia> l, std::shared_ptr<std::optional<QString>> into) -> QCoro::Task<> {
            try {
                QCoro::Task<> opening = p->open(l);
                co_await std::move(opening);
                *into = QString();
            } catch (const std::exception &error) {
                *into = QString::fromUtf8(error.what()) + QLatin1Char(' ');
            }
        };
        core::spawnDetached(runner(&player, playlist, result), QStringLiteral("video backend test"));
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. After a
        // timeout the fallback text is not empty, so callers see a failure.
        EXPECT_TRUE(until([&] { return result->has_value(); })) << "the player never answered";
        return result->value_or(QStringLiteral("timeout"));
    }

    QByteArray clip;
    QList<fake::Request> seen;
};

const QList<QPair<QString, QString>> kMediaHeaders = {
    {QStringLiteral("Accept"), QStringLiteral("*/*")},
    {QStringLiteral("Range"), QStringLiteral("bytes=0-")},
    {QStringLiteral("Referer"), QStringLiteral("https://www.video.test/video/BV1")},
    {QStringLiteral("User-Agent"), QStringLiteral("Mozilla/5.0 test")}};

TEST_F(LearningVideoBackendTest, AClipPlaysWithItsHeadersAndItsColoursArrive)
{
    // Comes before any player is created, so a machine without a back end reports a skip and not a
    // failure.
    if (!VideoPlayerLayer::initialize()) GTEST_SKIP() << "no media back end on this machine";
    auto player = VideoPlayerLayer::create({.title = QStringLiteral("示范视频")});
    const QString error = open(*player, {{at(QStringLiteral("/v/a.avi")), kMediaHeaders}});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Opening may finish before the first picture is decoded, so the frame is waited for
    // separately.
    ASSERT_TRUE(until([&] { return !player->frame().isNull(); })) << "no frame arrived";
    const QImage frame = player->frame().convertToFormat(QImage::Format_RGB32);
    // Samples the middle of each half, x = 40 and x = 120 at a width of 160, well away from the
    // edge where JPEG blends the colours. The limits are wide because compression and colour
    // conversion shift the values a little.
    const QColor left = frame.pixelColor(frame.width() / 4, frame.height() / 2);
    const QColor right = frame.pixelColor(frame.width() * 3 / 4, frame.height() / 2);
    EXPECT_GT(left.red(), 180);
    EXPECT_LT(left.blue(), 90);
    EXPECT_GT(right.blue(), 180);
    EXPECT_LT(right.red(), 90);

    ASSERT_FALSE(seen.isEmpty());
    const fake::Request &request = seen.first();
    EXPECT_EQ(request.header("Accept"), QByteArray("*/*"));
    // Only the presence of Range is checked, not its value, unlike the three headers compared in
    // full.
    EXPECT_TRUE(request.header("Range").has_value());
    EXPECT_EQ(request.header("Referer"), QByteArray("https://www.video.test/video/BV1"));
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Mozilla/5.0 test"));
    player->dispose();
}

TEST_F(LearningVideoBackendTest, APlaylistPlaysEachEntryInTurn)
{
    if (!VideoPlayerLayer::initialize()) GTEST_SKIP() << "no media back end on this machine";
    auto player = VideoPlayerLayer::create({});
    const QString error = open(*player, {{at(QStringLiteral("/v/a.avi")), {}}, {at(QStringLiteral("/v/b.avi")), {}}});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Looks for a request for the second clip, which shows that it was really fetched and not just
    // selected.
    const auto sawSecond = [&] {
        for (const fake::Request &r : seen)
            if (r.path == QStringLiteral("/v/b.avi")) return true;
        return false;
    };
    // All three have to hold at the same moment: the index has moved, the clip was requested and a
    // picture is there. The index alone could change before anything is loaded.
    ASSERT_TRUE(until([&] { return player->currentIndex() == 1 && sawSecond() && !player->frame().isNull(); }))
        << "the second entry never played";
    player->dispose();
}

TEST_F(LearningVideoBackendTest, AMissingClipFailsAndOnlyTheWebIsOpened)
{
    if (!VideoPlayerLayer::initialize()) GTEST_SKIP() << "no media back end on this machine";
    auto player = VideoPlayerLayer::create({});
    // No route is registered for this path, so the failure comes from the service's answer and not
    // from the form of the address.
    EXPECT_FALSE(open(*player, {{at(QStringLiteral("/v/missing.avi")), {}}}).isEmpty());
    player->dispose();

    // A file, inline data and a network stream that is not HTTP: each must make open() report an
    // error. Every address gets its own player, so one failure cannot carry over to the next.
    for (const QString &address : {QStringLiteral("file:///etc/passwd"), QStringLiteral("data:video/mp4;base64,AAAA"),
                                   QStringLiteral("rtp://127.0.0.1:5004")}) {
        auto refused = VideoPlayerLayer::create({});
        EXPECT_FALSE(open(*refused, {{QUrl(address), {}}}).isEmpty()) << address.toStdString();
        refused->dispose();
    }
}

TEST_F(LearningVideoBackendTest, AStreamPlaylistNamingLocalFilesPlaysNothing)
{
    // The rewriting needs no media back end, so it is checked before the skip and runs on every
    // machine.
    VideoHttpRelay relay;
    const QByteArray rewritten = relay.rewritePlaylist(
        QByteArrayLiteral("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///tmp/key\"\n#EXTINF:1,\nfile:///etc/passwd\n"
                          "#EXTINF:1,\nseg1.ts\n#EXTINF:1,\nhttps://cdn.video.test/seg2.ts\n#EXT-X-ENDLIST\n"),
        QUrl(QStringLiteral("https://cdn.video.test/live/list.m3u8")), {});
    // The lines with a file address are dropped, the key line among them. The relative seg1.ts is
    // resolved against the playlist's own address, and together with the absolute seg2.ts that
    // makes the two local relay addresses counted below.
    EXPECT_FALSE(rewritten.contains("file:")) << rewritten.toStdString();
    EXPECT_FALSE(rewritten.contains("EXT-X-KEY"));
    EXPECT_EQ(rewritten.count("http://127.0.0.1:"), 2) << rewritten.toStdString();
    EXPECT_TRUE(rewritten.contains("#EXT-X-ENDLIST"));

    if (!VideoPlayerLayer::initialize()) GTEST_SKIP() << "no media back end on this machine";
    auto player = VideoPlayerLayer::create({});
    const QString error = open(*player, {{at(QStringLiteral("/v/list.m3u8")), {}}});
    // Gives a picture time to turn up, so that the missing frame means more than having looked too
    // early.
    advance(100);
    EXPECT_TRUE(player->frame().isNull());
    EXPECT_TRUE(!error.isEmpty() || !player->isPlaying() || player->frame().isNull());
    player->dispose();
}

TEST_F(LearningVideoBackendTest, TheRelayHoldsNoMoreThanItsBoundForASlowPlayer)
{
    // 16 MiB of media behind the relay, read by a player that stops taking it: the relay
    // stops reading the download at its bound, and goes on as the player drains it.
    QByteArray media(16 << 20, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run. The content varies, so lost, repeated or
    // swapped pieces show in the final comparison, which a constant filling would hide. Only the
    // top byte is used, as the low bits of such a generator repeat quickly.
    quint32 seed = 20261228;
    for (char &c : media) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    service->route("GET", QStringLiteral("/v/long.mp4"), [&media](const fake::Request &) {
        return fake::Reply::bytes(200, media, "video/mp4");
    });
    VideoHttpRelay relay;
    constexpr qint64 kBound = 256 * 1024;
    // Set before the address is exposed and fetched, so the bound applies from the first byte.
    relay.setBufferBytes(kBound);
    const QUrl local = relay.expose(at(QStringLiteral("/v/long.mp4")), {});
    ASSERT_FALSE(local.isEmpty());

    QTcpSocket player;
    // Once these 16 KiB are full the socket stops reading, the connection backs up, and the relay
    // is left holding what it has downloaded.
    player.setReadBufferSize(16 * 1024); // takes nothing beyond what it has
    player.connectToHost(QHostAddress::LocalHost, quint16(local.port()));
    ASSERT_TRUE(until([&] { return player.state() == QAbstractSocket::ConnectedState; }));
    // A request written by hand, so that the test and not a media player decides when data is
    // read.
    player.write("GET " + local.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Shows that the relay has really begun to buffer; without it the upper limit below would also
    // hold for a relay that had fetched nothing.
    ASSERT_TRUE(until([&] { return relay.peakHeldBytes() >= kBound / 2; })) << relay.peakHeldBytes();
    // Keeps the event loop turning for a while with the player still stalled, so a relay that went
    // on reading would be caught going over the limit.
    int spins = 0;
    testenv::waitUntil([&] { return ++spins > 40; });
    // The network thread can deliver one more read buffer (half the bound) before it sees
    // that the reply is full, so that much over the bound is allowed, and no more.
    constexpr qint64 kMostHeld = kBound + kBound / 2;
    EXPECT_LE(relay.peakHeldBytes(), kMostHeld) << "bytes held while the player took nothing";

    // The player reads on: every byte arrives, in order, and the relay closes.
    player.setReadBufferSize(0);
    QByteArray received;
    // The condition does the reading itself each time it is tried. It ends when the relay closes
    // the connection, or once 4096 bytes beyond the media have arrived, which leaves room for the
    // response header and stops an endless answer.
    ASSERT_TRUE(testenv::waitUntil(
        [&] {
            received += player.readAll();
            return player.state() == QAbstractSocket::UnconnectedState || received.size() >= media.size() + 4096;
        },
        60000));
    // Picks up bytes that were still in the socket's buffer when the wait ended.
    received += player.readAll();
    // The first blank line ends the header; the body starts four bytes later, after the two line
    // ends.
    const qsizetype bodyAt = received.indexOf("\r\n\r\n");
    ASSERT_GT(bodyAt, 0);
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200")) << received.left(bodyAt).toStdString();
    EXPECT_TRUE(received.mid(bodyAt + 4) == media) << "got " << received.size() - bodyAt - 4 << " of " << media.size();
    // The peak covers the whole transfer, so this shows the bound also held while the download was
    // running again.
    EXPECT_LE(relay.peakHeldBytes(), kMostHeld);
}

} // namespace
} // namespace learningtest
