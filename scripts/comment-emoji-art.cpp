// Draws the comment emoji and sticker pictures and the comment toolbar icons (our own
// artwork, the same on every run). Built and run by scripts/generate-comment-emojis.
//
//   comment-emoji-art <assets folder>
//
// Inline emoji: a face in an SVG (QSvgGenerator), eyes and mouth chosen by its place in
// the pack. Stickers: a creature of the pack with an expression and the sticker's label,
// 160 × 160, WebP through Qt's image plugin.

#include "pages/circle/emoji/circle_comment_emoji_catalog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <cstdio>
#include <functional>

namespace {

constexpr int kStickerSide = 160;

// Draws the same eye at both points, sized by r. Styles 0 to 2 have their own case and any other
// number gives the wide open eye. The pen adds to the size: at r = 3.4 it is about 2.4 wide.
void drawEyes(QPainter &p, QPointF left, QPointF right, double r, int style, QColor ink)
{
    p.setPen(QPen(ink, r * 0.7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(ink);
    for (const QPointF c : {left, right}) {
        switch (style) {
        case 0: p.drawEllipse(c, r, r); break;                                     // dots
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. 20
        // plus a sweep of 140 covers the top of the ellipse.
        case 1: p.drawArc(QRectF(c.x() - r * 1.4, c.y() - r, r * 2.8, r * 2.2), 20 * 16, 140 * 16); break; // happy arcs
        case 2: p.drawLine(QPointF(c.x() - r * 1.3, c.y()), QPointF(c.x() + r * 1.3, c.y())); break;      // closed
        default:
            p.setBrush(Qt::white);
            p.drawEllipse(c, r * 1.5, r * 1.5); // wide open
            p.setBrush(ink);
            p.drawEllipse(c, r * 0.7, r * 0.7);
            break;
        }
    }
}

void drawMouth(QPainter &p, QPointF centre, double w, int style, QColor ink)
{
    p.setPen(QPen(ink, w * 0.12, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF box(centre.x() - w / 2, centre.y() - w / 2, w, w);
    switch (style) {
    // 200 to 340 degrees is the bottom of the box, so the corners point up. The frown takes the
    // top instead and moves the box down by 0.55 w; at w = 20 its arc then peaks 1 unit below the
    // centre, not 10 above.
    case 0: p.drawArc(box, 200 * 16, 140 * 16); break; // smile
    case 1: {                                            // open laugh
        QPainterPath path;
        path.moveTo(centre.x() - w / 2, centre.y());
        path.arcTo(box.adjusted(0, -w / 2, 0, 0), 180, 180);
        path.closeSubpath();
        p.setBrush(QColor(0xB0, 0x3A, 0x2E));
        p.drawPath(path);
        break;
    }
    case 2: p.drawLine(QPointF(centre.x() - w / 3, centre.y()), QPointF(centre.x() + w / 3, centre.y())); break; // flat
    case 3: p.drawArc(box.translated(0, w * 0.55), 20 * 16, 140 * 16); break; // frown
    default: p.drawEllipse(centre, w * 0.18, w * 0.22); break;               // "o"
    }
}

// A round face 64 units wide; `index` picks eyes, mouth and cheeks.
void drawFace(QPainter &p, int index, QColor skin, QColor ink)
{
    // Eyes change with each index and mouths after every fourth, so 20 pairs pass before one
    // repeats. Index 5 gives 5 % 4 = 1, happy arcs, and 5 / 4 = 1, the open laugh; 5 % 7 = 5 adds
    // the sweat. Index 20 has the eyes and mouth of 0, but no blush, as 20 % 3 = 2.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink.darker(110), 2.5));
    p.setBrush(skin);
    p.drawEllipse(QRectF(4, 4, 56, 56));
    drawEyes(p, QPointF(22, 27), QPointF(42, 27), 3.4, index % 4, ink);
    drawMouth(p, QPointF(32, 42), 20, (index / 4) % 5, ink);
    if (index % 3 == 0) {
        QColor blush(0xFF, 0x7A, 0x8A, 150);
        p.setPen(Qt::NoPen);
        p.setBrush(blush);
        p.drawEllipse(QRectF(11, 34, 9, 5));
        p.drawEllipse(QRectF(44, 34, 9, 5));
    }
    if (index % 7 == 5) { // a drop of sweat
        QPainterPath drop;
        drop.moveTo(50, 12);
        drop.cubicTo(44, 22, 46, 26, 50, 26);
        drop.cubicTo(54, 26, 56, 22, 50, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5A, 0xB4, 0xFF));
        p.drawPath(drop);
    }
}

// Paints into memory, then copies the result to path. The folder must already exist; a file that
// cannot be opened gives false, which main turns into exit code 1.
bool writeSvg(const QString &path, int side, const std::function<void(QPainter &)> &draw)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(side, side));
    svg.setViewBox(QRect(0, 0, side, side));
    svg.setTitle(QFileInfo(path).completeBaseName());
    svg.setDescription(QStringLiteral("Sorvantine"));
    {
        // QSvgGenerator writes its document out when painting ends. The inner block destroys the
        // painter, and so ends it, before buffer is read; otherwise the file would be incomplete.
        QPainter p(&svg);
        draw(p);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(buffer.data());
    return true;
}

struct PackLook {
    QColor background;
    QColor body;
    QColor ink;
    int kind; // 0 dog, 1 cat, 2 round, 3 bird
};

// An id not named here gets the last look, so a new pack is drawn as kind 3 until it has its own
// line.
PackLook lookOf(const QString &packId)
{
    if (packId == QLatin1String("writer_dog")) return {QColor(0xFF, 0xF1, 0xDC), QColor(0xE8, 0xB0, 0x6A), QColor(0x3B, 0x2A, 0x1E), 0};
    if (packId == QLatin1String("editor_cat")) return {QColor(0xE6, 0xF2, 0xFF), QColor(0xB9, 0xC4, 0xD6), QColor(0x24, 0x2C, 0x3A), 1};
    if (packId == QLatin1String("tirven")) return {QColor(0xE9, 0xFA, 0xEE), QColor(0x7C, 0xD3, 0x9A), QColor(0x1C, 0x3A, 0x28), 2};
    return {QColor(0xF3, 0xEC, 0xFF), QColor(0xB8, 0x9C, 0xF0), QColor(0x2E, 0x22, 0x4A), 3};
}

// Painting order is depth: background, ears or antenna, then the face over the place where they
// join it, then the label. index goes on to drawFace and picks the expression there.
QImage drawSticker(const CircleCommentEmoji &emoji, int index)
{
    const PackLook look = lookOf(emoji.packId());
    QImage image(kStickerSide, kStickerSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(look.background);
    p.drawRoundedRect(QRectF(4, 4, 152, 152), 28, 28);

    // The creature's head, 64 units scaled to 90, above the label; ears, antenna and
    // quill stay inside the sticker.
    p.save();
    // 64 × 1.4 is about 90, and (160 - 90) / 2 = 35 centres it. The face's lower edge, y = 60,
    // lands at 22 + 84 = 106, above the label box at 112; the antenna's tip, y = -12, lands near
    // 5.
    p.translate(35, 22);
    p.scale(1.4, 1.4);
    p.setPen(QPen(look.ink, 2.5));
    p.setBrush(look.body);
    switch (look.kind) {
    case 0: // floppy ears
        p.drawEllipse(QRectF(-2, 14, 16, 30));
        p.drawEllipse(QRectF(50, 14, 16, 30));
        break;
    case 1: { // pointed ears
        QPainterPath ears;
        ears.moveTo(8, 22); ears.lineTo(14, 0); ears.lineTo(28, 12); ears.closeSubpath();
        ears.moveTo(56, 22); ears.lineTo(50, 0); ears.lineTo(36, 12); ears.closeSubpath();
        p.drawPath(ears);
        break;
    }
    case 2: // antenna
        p.drawLine(QPointF(32, 6), QPointF(32, -6));
        p.drawEllipse(QPointF(32, -8), 4, 4);
        break;
    default: { // a quill
        QPainterPath quill;
        quill.moveTo(40, 6);
        quill.cubicTo(50, -8, 62, -8, 62, -4);
        quill.cubicTo(58, 3, 48, 8, 40, 6);
        p.drawPath(quill);
        break;
    }
    }
    drawFace(p, index, look.body, look.ink);
    p.restore();

    // The label, shrunk until it fits.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setWeight(QFont::Bold);
    int px = 22;
    // Tries 22 down to 11. If none fits into 140, px ends at 10 but the font keeps 11, the last
    // size set, and the label stays wider than the limit.
    for (; px > 10; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(emoji.label()) <= 140) break;
    }
    p.setFont(font);
    p.setPen(look.ink);
    p.drawText(QRectF(6, 112, 148, 40), Qt::AlignCenter, emoji.label());
    return image;
}

// Coordinates are on a 24 unit grid. A name that matches no branch gets the "@".
void drawIcon(QPainter &p, const QString &name)
{
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x3E, 0x46, 0x50);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("comment_emotion")) {
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setBrush(ink);
        p.drawEllipse(QPointF(9, 10), 1.1, 1.1);
        p.drawEllipse(QPointF(15, 10), 1.1, 1.1);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(7.5, 9, 9, 8), 200 * 16, 140 * 16);
    } else if (name == QLatin1String("comment_keyboard")) {
        p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 5; ++col) p.drawRect(QRectF(5 + col * 3.2, 8.6 + row * 2.8, 1.6, 1.4));
        p.drawRect(QRectF(8, 14.4, 8, 1.4));
    } else if (name == QLatin1String("comment_image")) {
        p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2, 2);
        p.drawEllipse(QPointF(9, 9.5), 1.6, 1.6);
        QPainterPath hills;
        hills.moveTo(4, 18);
        hills.lineTo(10, 13);
        hills.lineTo(13.5, 16);
        hills.lineTo(16.5, 12.5);
        hills.lineTo(20.5, 17);
        p.drawPath(hills);
    } else { // comment_mention: "@"
        p.drawEllipse(QPointF(12, 12), 3.4, 3.4);
        QPainterPath ring;
        ring.moveTo(15.4, 9);
        ring.lineTo(15.4, 13.6);
        ring.cubicTo(15.4, 16.4, 20.5, 16.4, 20.5, 12);
        // The arc starts at (20.5, 12), where the curve before it ends, so no joining line
        // appears. Sweeping 300 degrees leaves the ring open at the lower right.
        ring.arcTo(QRectF(3.5, 3.5, 17, 17), 0, 300);
        p.drawPath(ring);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is built, so this has to come
    // first. Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: comment-emoji-art <assets folder>\n");
        return 2;
    }
    const QDir assets(QString::fromLocal8Bit(argv[1]));
    int written = 0;
    for (const CircleCommentEmojiPack &pack : CircleCommentEmojiCatalog::packs()) {
        QDir().mkpath(assets.filePath(QStringLiteral("comment-emojis/") + pack.id()));
        // Restarts with each pack and picks the expression, so inserting an emoji in the middle
        // changes the faces of those after it.
        int index = 0;
        for (const CircleCommentEmoji &emoji : pack.emojis()) {
            // asset() has to begin with "assets/": seven characters are cut off unchecked. Only
            // the pack's own folder is created above, so the rest must point there or to a folder
            // that exists.
            const QString path = assets.filePath(emoji.asset().mid(QStringLiteral("assets/").size()));
            bool ok = false;
            if (emoji.format() == CircleCommentEmojiFormat::svg) {
                // One warm yellow for every face: the expression tells them apart, not the colour.
                const QColor skin = QColor::fromHsv(40, 170, 255);
                ok = writeSvg(path, 64, [&](QPainter &p) { drawFace(p, index, skin, QColor(0x4A, 0x32, 0x1E)); });
            } else {
                // Writing also fails when Qt has no WebP plugin, which is then reported like an
                // unwritable path.
                QImageWriter writer(path, "webp");
                writer.setQuality(82);
                ok = writer.write(drawSticker(emoji, index));
            }
            if (!ok) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            ++written;
            ++index;
        }
    }
    // The svgs folder is not created here. The 4 in the closing message is a literal and has to
    // follow this list.
    for (const QString name : {QStringLiteral("comment_emotion"), QStringLiteral("comment_keyboard"),
                               QStringLiteral("comment_image"), QStringLiteral("comment_mention")}) {
        if (!writeSvg(assets.filePath(QStringLiteral("svgs/") + name + QStringLiteral(".svg")), 24,
                      [&](QPainter &p) { drawIcon(p, name); })) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    std::printf("%d pictures and 4 icons written\n", written);
    return 0;
}
