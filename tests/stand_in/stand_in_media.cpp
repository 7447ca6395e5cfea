/*
 * Draws a few pictures and encodes a short video when the routes are set up, then answers requests
 * under /media/ from those bytes, so no request draws anything. The drawing functions return
 * images that are turned into PNG bytes, while the video wraps JPEG frames of the same landscape
 * in nested Matroska elements. Each handler owns a copy of its bytes but refers to the relay, in
 * which it journals the request before it replies, so the relay must outlive the routes.
 */
#include "stand_in/stand_in_media.h"

#include "stand_in/stand_in_relay.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <cstring>

namespace standin {

namespace {

// The image is saved to a device in memory instead of a file. The buffer writes straight into
// bytes and has to be open before save.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A round face on a coloured ground.
QImage avatar(const QColor &ground, const QColor &face)
{
    QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(QPointF(80, 64), 34, 34);
    // The body runs from y 104 to 194, past the lower edge at 160, so the image cuts it off and
    // only the shoulders show.
    painter.drawEllipse(QRectF(24, 104, 112, 90));
    return image;
}

// A landscape: a sky, a sun and hills.
QImage picture(const QColor &top, const QColor &bottom, const QColor &hills, qreal sunX)
{
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(sunX, 170), 70);
    sun.setColorAt(0, QColor(255, 250, 220));
    // Alpha 0 at the gradient's edge, whose radius of 70 is also that of the circle, lets the sun
    // fade into the sky without a rim.
    sun.setColorAt(1, QColor(255, 210, 120, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(sunX, 170), 70, 70);
    painter.setBrush(hills);
    QPainterPath path;
    // The outline begins and ends in the bottom corners, so the fill reaches the lower edge. The
    // hills are painted after the sun to cover it where they meet, and the nearer, darker row
    // comes last.
    path.moveTo(0, 600);
    path.lineTo(0, 420);
    path.cubicTo(200, 300, 330, 480, 520, 380);
    path.cubicTo(640, 320, 720, 360, 800, 400);
    path.lineTo(800, 600);
    painter.drawPath(path);
    painter.setBrush(hills.darker(130));
    QPainterPath near;
    near.moveTo(0, 600);
    near.lineTo(0, 520);
    near.cubicTo(260, 440, 480, 560, 800, 480);
    near.lineTo(800, 600);
    painter.drawPath(near);
    return image;
}

// A thin golden ring (an avatar frame) or a round golden badge.
QImage ornament(bool ring)
{
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the shapes leave the corners unpainted. The
    // landscape needs no such fill because its sky covers everything.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (ring) {
        painter.setPen(QPen(QColor(0xe0, 0xb0, 0x40), 5));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so its width of 5 adds 2.5 outside: the ring spans
        // 1.5 to 94.5 and fits the 96 pixels.
        painter.drawEllipse(QRectF(4, 4, 88, 88));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xe8, 0xb3, 0x3c));
        painter.drawEllipse(QRectF(8, 8, 80, 80));
        painter.setBrush(QColor(0xfb, 0xe7, 0xa8));
        painter.drawEllipse(QRectF(30, 30, 36, 36));
    }
    return image;
}

// ---- a short lesson video: Motion JPEG frames in a Matroska file ----
// Written here so the stand-in needs no encoder: every player that reads Matroska reads
// V_MJPEG. Each element's size takes the 8-byte form, which every reader accepts.

QByteArray ebmlId(quint32 id)
{
    // Leading zero bytes are dropped and later ones kept: 0x4286 gives the two bytes 42 86. An
    // EBML id carries its own length mark in its first byte, so nothing is added.
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        if (const char b = char((id >> shift) & 0xff); !bytes.isEmpty() || b != 0) bytes += b;
    return bytes;
}

// Joins id, size and data. The leading 0x01 marks the 8-byte size form and the other seven bytes
// hold the length, highest byte first: 300 bytes of data give 01 00 00 00 00 00 01 2C.
QByteArray element(quint32 id, const QByteArray &data)
{
    QByteArray size(8, '\0');
    size[0] = char(0x01);
    const quint64 n = quint64(data.size());
    for (int i = 0; i < 7; ++i) size[7 - i] = char((n >> (8 * i)) & 0xff);
    return ebmlId(id) + size + data;
}

// Uses as few bytes as the value needs, highest first: 320 becomes 01 40. The loop tests at its
// end so that 0 still yields one byte.
QByteArray uintElement(quint32 id, quint64 value)
{
    QByteArray data;
    do {
        data.prepend(char(value & 0xff));
        value >>= 8;
    } while (value != 0);
    return element(id, data);
}

// Copies the bits of the double and writes them highest byte first, whatever the machine's own
// order: 4000.0 becomes 40 AF 40 00 00 00 00 00.
QByteArray floatElement(quint32 id, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray data(8, '\0');
    for (int i = 0; i < 8; ++i) data[7 - i] = char((bits >> (8 * i)) & 0xff);
    return element(id, data);
}

// A sun rising over hills, `frames` pictures at `fps`.
QByteArray lessonVideo(int frames, int fps)
{
    const int width = 320, height = 180;
    QByteArray blocks;
    for (int f = 0; f < frames; ++f) {
        // The sun moves from x 120 to about 668 in the last of 48 frames. The 800 by 600 drawing
        // is squeezed to 320 by 180, and the alpha channel is dropped because JPEG has none.
        QImage frame = picture(QColor(0x9c, 0xc9, 0xe8), QColor(0xf5, 0xe3, 0xc8), QColor(0x5d, 0x8a, 0x6a), 120 + 560.0 * f / frames)
                           .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "JPG", 80);
        // Milliseconds from the start of the cluster, in a signed 16-bit field. All frames share
        // one cluster, so a video must stay below 32,768 ms; the last of 48 frames at 12 fps is at
        // 47 * 1000 / 12 = 3916.
        const qint16 at = qint16(f * 1000 / fps);
        QByteArray block;
        block += char(0x81); // track 1
        block += char((at >> 8) & 0xff);
        block += char(at & 0xff);
        block += char(0x80); // a key frame
        blocks += element(0xA3, block + jpeg);
    }
    const QByteArray header = element(0x1A45DFA3, uintElement(0x4286, 1) + uintElement(0x42F7, 1) + uintElement(0x42F2, 4)
                                                      + uintElement(0x42F3, 8) + element(0x4282, "matroska")
                                                      + uintElement(0x4287, 2) + uintElement(0x4285, 2));
    // The scale of 1,000,000 nanoseconds makes one tick a millisecond, the unit of the block times
    // and of the duration, here 1000 * 48 / 12 = 4000.
    const QByteArray info = element(0x1549A966, uintElement(0x2AD7B1, 1000000) + floatElement(0x4489, 1000.0 * frames / fps)
                                                    + element(0x4D80, "stand_in_service") + element(0x5741, "stand_in_service"));
    // Elements are built from the inside out, since each one's size is known only once its data is
    // complete. Width and height are the constants the frames were scaled to and must stay equal
    // to them.
    const QByteArray video = element(0xE0, uintElement(0xB0, width) + uintElement(0xBA, height));
    const QByteArray track = element(0xAE, uintElement(0xD7, 1) + uintElement(0x73C5, 1) + uintElement(0x83, 1)
                                               + uintElement(0x9C, 0) + element(0x86, "V_MJPEG")
                                               + uintElement(0x23E383, 1000000000ULL / fps) + video);
    // The cluster starts at time 0, so the block times count from the start of the video.
    const QByteArray cluster = element(0x1F43B675, uintElement(0xE7, 0) + blocks);
    return header + element(0x18538067, info + element(0x1654AE6B, track) + cluster);
}

} // namespace

void serveMedia(fake::Service &front, Relay &relay)
{
    // The order matters: the placeholder route below takes entries 2 and 6, avatar-3 and
    // picture-4, by index.
    const QList<QPair<QString, QImage>> images = {
        {QStringLiteral("avatar-1.png"), avatar(QColor(0x7a, 0xa6, 0xc2), QColor(0xf4, 0xe9, 0xd8))},
        {QStringLiteral("avatar-2.png"), avatar(QColor(0xd9, 0x8b, 0x73), QColor(0xfb, 0xf1, 0xe4))},
        {QStringLiteral("avatar-3.png"), avatar(QColor(0x8b, 0xb1, 0x74), QColor(0xf7, 0xf3, 0xe8))},
        {QStringLiteral("picture-1.png"), picture(QColor(0x9c, 0xc9, 0xe8), QColor(0xf5, 0xe3, 0xc8), QColor(0x5d, 0x8a, 0x6a), 600)},
        {QStringLiteral("picture-2.png"), picture(QColor(0xf3, 0xa9, 0x83), QColor(0xfc, 0xe8, 0xc6), QColor(0x7b, 0x5e, 0x7b), 220)},
        {QStringLiteral("picture-3.png"), picture(QColor(0x2b, 0x3a, 0x67), QColor(0x7f, 0x8c, 0xb8), QColor(0x1e, 0x2a, 0x3a), 420)},
        {QStringLiteral("picture-4.png"), picture(QColor(0xb8, 0xe0, 0xd2), QColor(0xf0, 0xf4, 0xe3), QColor(0x4a, 0x7c, 0x59), 680)},
    };
    for (const auto &[name, image] : images) {
        const QByteArray bytes = png(image);
        // The bytes are captured by value because the loop's variable is gone when a request
        // arrives. QByteArray shares its data, so the copy is cheap.
        front.route("GET", QStringLiteral("/media/") + name, [&relay, bytes](const fake::Request &r) {
            relay.journal(r, 200);
            return fake::Reply::bytes(200, bytes, "image/png").withHeader("Cache-Control", "max-age=3600");
        });
    }
    // 48 frames at 12 per second make four seconds of video, encoded once here.
    const QByteArray lesson = lessonVideo(48, 12);
    front.route("GET", QStringLiteral("/media/lesson.mkv"), [&relay, lesson](const fake::Request &r) {
        relay.journal(r, 200);
        return fake::Reply::bytes(200, lesson, "video/x-matroska");
    });
    // The builders' placeholder addresses, rewritten to /media/x/<their path>: a picture
    // of the kind the path names.
    const QByteArray face = png(images.at(2).second);
    const QByteArray landscape = png(images.at(6).second);
    const QByteArray ring = png(ornament(true));
    const QByteArray badge = png(ornament(false));
    front.routePrefix("GET", QStringLiteral("/media/x/"), [&relay, face, landscape, ring, badge](const fake::Request &r) {
        relay.journal(r, 200);
        const QString path = r.path.toLower();
        // The first match wins, so a path with both "avatar" and "frame" gets the face. A path
        // with none of the three words gets the badge, so no address under this prefix goes
        // without a picture.
        const QByteArray &bytes = path.contains(QLatin1String("avatar")) ? face
                                  : path.contains(QLatin1String("frame")) ? ring
                                  : path.contains(QLatin1String("post"))  ? landscape
                                                                          : badge;
        return fake::Reply::bytes(200, bytes, "image/png");
    });
}

} // namespace standin
