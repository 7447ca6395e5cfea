// Draws the writing pet's art pack (our own flat artwork, the same on every run). Built
// and run by scripts/generate-pet-art.
//
//   pet-art <assets folder> <work folder>
//
// The pet is a round ink drop with a quill tuft and a paper bookmark on its chest. Each
// animation is a small vector-animation document of picture layers ("bookmark" over
// "body" over a shadow) whose transforms move the pictures; the outfits are picture
// layers of their own that copy the body's (head) or bookmark's (chest) motion. Stills
// are the documents' poster frames drawn by the same player the application uses.
// Nests, backdrops, item pictures and the breeze animations are drawn here too.

#include "core/json/json.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSvgGenerator>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <rlottie.h>

#include <cmath>
#include <cstdio>
#include <functional>

using core::Json;

namespace {

// The pet, its shadow and its outfits are each drawn on a full square of this size, already in
// their final place. Layers can then be stacked without offsets, and a point such as the chest at
// (240, 288) means the same in every picture.
constexpr int kSide = 400; // the documents' canvas

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates missing folders first, so callers may name paths that do not exist yet. False means the
// file could not be opened; an existing file is replaced.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return true;
}

bool writeWebp(const QString &path, const QImage &image, int quality)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path, "webp");
    writer.setQuality(quality);
    return writer.write(image);
}

// Cleared at once, because a new QImage holds undefined pixels and the drawings leave most of it
// untouched. The default size is the pet's; the nests pass their own.
QImage canvas(int w = kSide, int h = kSide)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// ---- the pet ---------------------------------------------------------------------------

struct Mood {
    QColor skin;
    QColor belly;
    // In drawBody the highest number of eyes and of mouth is the default branch, so a value
    // outside the range looks tired or frowns rather than leaving the face blank.
    int eyes; // 0 dots, 1 happy arcs, 2 closed, 3 crosses, 4 tired
    int mouth; // 0 smile, 1 open, 2 flat, 3 frown
};

// Paints from back to front with one painter, so each step inherits the pen and brush of the step
// before and has to set what it needs. The moods differ only in colours, eyes and mouth; the
// outline stays the same, so bookmark and outfits fit each of them.
QImage drawBody(const Mood &m)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x26, 0x2b, 0x3a);
    // Quill tuft.
    QPainterPath tuft;
    // The tuft's foot, y 112 to 116, lies inside the body, whose tip is at y 96. The body is
    // painted afterwards and covers the joint.
    tuft.moveTo(200, 112);
    tuft.cubicTo(206, 70, 236, 44, 262, 38);
    tuft.cubicTo(248, 66, 232, 96, 214, 116);
    tuft.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(m.skin.darker(125));
    p.drawPath(tuft);
    // Drop-shaped body.
    QPainterPath body;
    body.moveTo(200, 96);
    body.cubicTo(250, 130, 306, 190, 306, 250);
    body.cubicTo(306, 316, 258, 350, 200, 350);
    body.cubicTo(142, 350, 94, 316, 94, 250);
    body.cubicTo(94, 190, 150, 130, 200, 96);
    p.setBrush(m.skin);
    p.drawPath(body);
    p.setBrush(m.belly);
    p.drawEllipse(QRectF(140, 240, 120, 96));
    // Cheeks.
    p.setBrush(QColor(0xf2, 0x9c, 0x9c, 150));
    p.drawEllipse(QRectF(124, 236, 30, 18));
    p.drawEllipse(QRectF(246, 236, 30, 18));
    // Eyes.
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
    for (const double x : {162.0, 238.0}) {
        const QPointF c(x, 214);
        switch (m.eyes) {
        case 0:
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(c, 11, 13);
            p.setBrush(Qt::white);
            p.drawEllipse(c + QPointF(4, -5), 4, 4);
            // The round pen comes back because the mouth is drawn with it after the loop. Left at
            // NoPen by the dots, a smile or flat mouth would not show.
            p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
            break;
        case 1:
            p.setBrush(Qt::NoBrush);
            // Angles are sixteenths of a degree, anticlockwise from three o'clock: 20 to 160 is
            // the top of the ellipse. The tired eye below uses 200 to 340, the bottom.
            p.drawArc(QRectF(c.x() - 14, c.y() - 8, 28, 22), 20 * 16, 140 * 16);
            break;
        case 2: p.drawLine(c + QPointF(-13, 2), c + QPointF(13, 2)); break;
        case 3:
            p.drawLine(c + QPointF(-10, -10), c + QPointF(10, 10));
            p.drawLine(c + QPointF(-10, 10), c + QPointF(10, -10));
            break;
        default:
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(c.x() - 14, c.y() - 6, 28, 22), 200 * 16, 140 * 16);
            break;
        }
    }
    // Mouth.
    p.setBrush(Qt::NoBrush);
    const QRectF mouth(186, 226, 28, 24);
    switch (m.mouth) {
    case 0: p.drawArc(mouth, 200 * 16, 140 * 16); break;
    case 1:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xb8, 0x4a, 0x4a));
        // The box grows to y 220 to 256, and 180 degrees from the left edge keeps its lower half:
        // a flat upper lip at y 238 with the mouth open below.
        p.drawChord(mouth.adjusted(0, -6, 0, 6), 180 * 16, 180 * 16);
        break;
    case 2: p.drawLine(QPointF(190, 244), QPointF(210, 244)); break;
    // Moved down by 14, the box starts at y 240, so the top of the arc lies where the other mouths
    // are.
    default: p.drawArc(mouth.translated(0, 14), 20 * 16, 140 * 16); break;
    }
    return image;
}

QImage drawEgg()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc9, 0xb8, 0x96), 5));
    p.setBrush(QColor(0xfb, 0xf3, 0xe2));
    // The foot, y 346, is close to the pivot at y 350 set in transform, so the hatch animation
    // rocks the egg on the ground instead of spinning it round its middle.
    p.drawEllipse(QRectF(120, 120, 160, 226));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6b, 0x8f, 0xa8));
    for (const QPointF c : {QPointF(170, 190), QPointF(232, 240), QPointF(180, 290)}) p.drawEllipse(c, 14, 10);
    return image;
}

QImage drawBookmark()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tag;
    tag.moveTo(226, 258);
    tag.lineTo(254, 258);
    tag.lineTo(254, 318);
    // The notch. The tag spans x 226 to 254 and y 258 to 318, so its middle is (240, 288), the
    // point drawOutfit uses for chest pieces; move both together.
    tag.lineTo(240, 306);
    tag.lineTo(226, 318);
    tag.closeSubpath();
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x2b), 3));
    p.setBrush(QColor(0xe8, 0xc1, 0x6c));
    p.drawPath(tag);
    return image;
}

QImage drawShadow()
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 46));
    // Centred at y 354, just under the pet's foot at 350. baseDocument gives this picture no
    // motion, so it stays put while the body hops.
    p.drawEllipse(QRectF(120, 340, 160, 28));
    return image;
}

// ---- outfits ---------------------------------------------------------------------------

struct Outfit {
    const char *code;
    bool head;
    QColor colour;
    // Numbered separately for head and chest: shape 1 is a page on the head but a bow on the
    // chest. The highest number of each group is drawn by the default branch.
    int shape; // how it is drawn
};

// code serves as picture name, part of the asset id and key in layers.json, so it must be unique;
// a repeated one would overwrite the earlier entry. The place in the list sets the layer number in
// main, so reordering renumbers the layers.
const Outfit kOutfits[] = {
    {"bamboo-bookmark", false, QColor(0x5e, 0x9c, 0x5a), 0},
    {"vermilion-bookmark", false, QColor(0xd0, 0x45, 0x33), 0},
    {"sprout-clip", true, QColor(0x6c, 0xb8, 0x4f), 0},
    {"page-clip", true, QColor(0xf4, 0xee, 0xdc), 1},
    {"ink-bow", false, QColor(0x2f, 0x35, 0x4d), 1},
    {"ink-beret", true, QColor(0x34, 0x3a, 0x55), 2},
    {"quill-clip", true, QColor(0xe6, 0xe0, 0xcf), 3},
    {"paper-crane", true, QColor(0xf0, 0x8f, 0x9a), 4},
    {"bamboo-leaf", true, QColor(0x4f, 0x94, 0x4b), 0},
    {"tea-flower", true, QColor(0xf2, 0xc6, 0xd4), 5},
    {"rain-cloud", true, QColor(0x9f, 0xb6, 0xcc), 6},
    {"moon-clip", true, QColor(0xf3, 0xd2, 0x6b), 7},
    {"maple-leaf", true, QColor(0xd9, 0x62, 0x2b), 5},
    {"lantern-knot", true, QColor(0xd2, 0x3a, 0x30), 8},
    {"snow-cap", true, QColor(0xee, 0xf3, 0xf8), 2},
    {"ink-bottle", false, QColor(0x27, 0x3d, 0x6b), 2},
    {"bamboo-flute", false, QColor(0x8f, 0xb0, 0x58), 3},
    {"tea-pouch", false, QColor(0xb0, 0x7a, 0x4a), 4},
    {"raindrop-brooch", false, QColor(0x59, 0xa8, 0xd8), 5},
    {"star-compass", false, QColor(0xe8, 0xb9, 0x3b), 6},
    {"moon-envelope", false, QColor(0xf6, 0xe7, 0xb8), 7},
    {"maple-letter", false, QColor(0xe0, 0x7a, 0x3c), 8},
    {"acorn-pendant", false, QColor(0x9a, 0x6a, 0x3a), 9},
    {"festival-bell", false, QColor(0xe5, 0xb0, 0x2e), 9},
};

// Draws one piece at its final place on the pet's canvas, relative to the crown or the chest
// point. It then needs only the body's motion to stay attached. Pen and brush set here hold for
// all shapes unless a case changes them.
QImage drawOutfit(const Outfit &o)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(o.colour.darker(150), 3));
    p.setBrush(o.colour);
    if (o.head) {
        const QPointF c(200, 120); // the crown, just under the tuft
        switch (o.shape) {
        case 0: { // leaf or sprout
            QPainterPath leaf;
            leaf.moveTo(c + QPointF(-6, 6));
            leaf.cubicTo(c + QPointF(-50, -10), c + QPointF(-40, -50), c + QPointF(-4, -30));
            leaf.cubicTo(c + QPointF(0, -10), c + QPointF(-2, 0), c + QPointF(-6, 6));
            p.drawPath(leaf);
            // Mirrors the leaf about the vertical line through the crown: x becomes 400 - x, so
            // 160 goes to 240 while y is unchanged. QTransform applies the last call to a point
            // first, which is why the move to the origin is written last.
            p.drawPath(QTransform().translate(c.x(), 0).scale(-1, 1).translate(-c.x(), 0).map(leaf));
            break;
        }
        case 1: p.drawRect(QRectF(c.x() - 42, c.y() - 10, 34, 26)); p.drawLine(c + QPointF(-42, 4), c + QPointF(-8, 4)); break;
        case 2: p.drawChord(QRectF(c.x() - 78, c.y() - 34, 156, 80), 0, 180 * 16); p.drawEllipse(c + QPointF(0, -38), 9, 9); break;
        case 3: p.drawRect(QRectF(c.x() + 20, c.y() - 40, 12, 60)); break;
        case 4: {
            QPolygonF crane({c + QPointF(-50, 0), c + QPointF(0, -40), c + QPointF(50, 0), c + QPointF(0, -10)});
            p.drawPolygon(crane);
            break;
        }
        case 5:
            for (int i = 0; i < 5; ++i) {
                // Five petals, 72 degrees apart, on a circle of radius 14. The yellow centre is
                // painted after them and covers where they meet.
                const double a = i * 2 * M_PI / 5;
                p.drawEllipse(c + QPointF(-36 + 14 * std::cos(a), -8 + 14 * std::sin(a)), 11, 11);
            }
            p.setBrush(QColor(0xf3, 0xd2, 0x6b));
            p.drawEllipse(c + QPointF(-36, -8), 7, 7);
            break;
        case 6:
            // Three overlapping puffs; the middle one sits 10 higher, at -46 against -36.
            for (const double x : {-30.0, 0.0, 30.0}) p.drawEllipse(c + QPointF(x, -36 - (x == 0 ? 10 : 0)), 26, 20);
            break;
        case 7: {
            QPainterPath moon;
            moon.addEllipse(c + QPointF(-36, -10), 22, 22);
            QPainterPath bite;
            bite.addEllipse(c + QPointF(-26, -18), 20, 20);
            // Subtracting the smaller, shifted circle leaves a crescent, and the outline follows
            // the cut as well.
            p.drawPath(moon.subtracted(bite));
            break;
        }
        default:
            p.drawEllipse(c + QPointF(-40, -6), 16, 20);
            p.drawLine(c + QPointF(-40, 14), c + QPointF(-40, 40));
            break;
        }
    } else {
        const QPointF c(240, 288); // where the bookmark hangs
        switch (o.shape) {
        case 0: {
            QPolygonF tag({c + QPointF(-14, -30), c + QPointF(14, -30), c + QPointF(14, 30), c + QPointF(0, 18),
                           c + QPointF(-14, 30)});
            p.drawPolygon(tag);
            break;
        }
        case 1:
            p.drawPolygon(QPolygonF({c, c + QPointF(-30, -18), c + QPointF(-30, 18)}));
            p.drawPolygon(QPolygonF({c, c + QPointF(30, -18), c + QPointF(30, 18)}));
            p.drawEllipse(c, 7, 7);
            break;
        case 2: p.drawRoundedRect(QRectF(c.x() - 16, c.y() - 22, 32, 44), 8, 8); break;
        case 3: p.drawRoundedRect(QRectF(c.x() - 40, c.y() - 6, 80, 12), 6, 6); break;
        case 4: p.drawEllipse(QRectF(c.x() - 22, c.y() - 18, 44, 40)); break;
        case 5: p.drawEllipse(c, 16, 22); break;
        case 6: {
            QPolygonF star;
            for (int i = 0; i < 10; ++i) {
                // Ten corners in steps of 36 degrees, alternating between radius 24 and 10. The
                // start at -90 degrees is straight up, since y grows downwards; i = 1 is then an
                // inner corner at -54.
                const double r = i % 2 ? 10 : 24;
                const double a = -M_PI / 2 + i * M_PI / 5;
                star << c + QPointF(r * std::cos(a), r * std::sin(a));
            }
            p.drawPolygon(star);
            break;
        }
        // The envelope and the letter share one drawing and differ only in the colour from the
        // table.
        case 7:
        case 8:
            p.drawRect(QRectF(c.x() - 26, c.y() - 16, 52, 34));
            p.drawPolyline(QPolygonF({c + QPointF(-26, -16), c + QPointF(0, 4), c + QPointF(26, -16)}));
            break;
        default:
            p.drawEllipse(c + QPointF(0, 6), 18, 18);
            p.drawRect(QRectF(c.x() - 12, c.y() - 20, 24, 12));
            break;
        }
    }
    return image;
}

// ---- the documents ---------------------------------------------------------------------

// A property that changes over the frames: (frame, value) pairs eased in and out.
Json animated(const std::vector<std::pair<int, std::vector<double>>> &keys)
{
    // A single key means a constant: "a" is 0 and the value is stored directly, a one-number list
    // as a plain number, so {100} becomes 100. keys needs at least one entry, and several must be
    // in rising frame order.
    if (keys.size() == 1) {
        const std::vector<double> &v = keys.front().second;
        return v.size() == 1 ? Json{{"a", 0}, {"k", v.front()}} : Json{{"a", 0}, {"k", v}};
    }
    Json frames = Json::array();
    for (size_t i = 0; i < keys.size(); ++i) {
        Json k = {{"t", keys[i].first}, {"s", keys[i].second}};
        // Each key but the last describes the stretch up to the next one: its end value and two
        // easing handles. At (0.5, 0) and (0.5, 1) they make a symmetric curve, slow at both ends
        // and halfway there at half time. The last key has no stretch to describe.
        if (i + 1 < keys.size()) {
            k["e"] = keys[i + 1].second;
            k["i"] = {{"x", {0.5}}, {"y", {1}}};
            k["o"] = {{"x", {0.5}}, {"y", {0}}};
        }
        frames.push_back(k);
    }
    return Json{{"a", 1}, {"k", frames}};
}

using Keys = std::vector<std::pair<int, std::vector<double>>>;

struct Motion {
    // These defaults are the picture at rest: centre of the canvas, 100 percent scale, no turn,
    // fully opaque. An animation sets only what it changes.
    Keys position{{0, {200, 200, 0}}};
    Keys scale{{0, {100, 100, 100}}};
    Keys rotation{{0, {0}}};
    Keys opacity{{0, {100}}};
};

Json transform(const Motion &m)
{
    // Anchored at the foot of the pet, so squashes and sways stand on the ground.
    Keys anchor{{0, {200, 350, 0}}};
    Keys position = m.position;
    // Motions give positions for the canvas centre, y 200, but the layer hangs on its anchor at y
    // 350, so 150 is added. Rest gives 350 on 350, no shift; a bob to 206 gives 356, six units
    // down. position is a copy, so the caller's motion is not changed.
    for (auto &k : position) k.second[1] += 150;
    return Json{{"o", animated(m.opacity)}, {"r", animated(m.rotation)}, {"p", animated(position)},
                {"a", animated(anchor)}, {"s", animated(m.scale)}};
}

// Type 2 is a picture layer. ref must be the id of an asset in the same document, and the layer is
// visible from frame 0 to op, which callers set to the animation's full length.
Json imageLayer(int ind, const std::string &name, const std::string &ref, const Motion &m, int op)
{
    return Json{{"ddd", 0}, {"ind", ind}, {"ty", 2}, {"nm", name}, {"refId", ref}, {"sr", 1},
                {"ks", transform(m)}, {"ao", 0}, {"ip", 0}, {"op", op}, {"st", 0}, {"bm", 0}};
}

// dir and file stay separate, as the format wants them. Joined, as in "images/" + "egg.png", they
// are the key under which main and inlined find the picture's bytes. "e" 0 says the picture is not
// embedded.
Json imageAsset(const std::string &id, const std::string &dir, const std::string &file)
{
    return Json{{"id", id}, {"w", kSide}, {"h", kSide}, {"u", dir}, {"p", file}, {"e", 0}};
}

struct Animation {
    // Names the document in the archive and the still, and is the key for the poster frame and for
    // the outfit layers.
    const char *name;
    int frames;
    const char *bodyPicture;
    Motion body;
    Motion extra;             // the second picture's motion (hatch, revive)
    const char *extraPicture; // drawn over the body, or null
};

std::vector<Animation> animations()
{
    std::vector<Animation> list;
    // Down and slightly squashed at the middle frame, back at the end. First and last key are
    // equal, so the loop closes without a jump: bob(72, 6) is 200 at frame 0, 206 at 36 and 200 at
    // 72.
    auto bob = [](int n, double depth) {
        Motion m;
        m.position = {{0, {200, 200, 0}}, {n / 2, {200, 200 + depth, 0}}, {n, {200, 200, 0}}};
        m.scale = {{0, {100, 100, 100}}, {n / 2, {103, 97, 100}}, {n, {100, 100, 100}}};
        return m;
    };
    list.push_back({"idle", 72, "body-idle", bob(72, 6), {}, nullptr});
    {
        Motion m;
        // Two squashes, at frames 8 and 24, each followed by a slight stretch. The two equal keys
        // at 40 and 48 hold the pet still before the next round.
        m.scale = {{0, {100, 100, 100}}, {8, {108, 92, 100}}, {16, {96, 104, 100}}, {24, {108, 92, 100}},
                   {32, {96, 104, 100}}, {40, {100, 100, 100}}, {48, {100, 100, 100}}};
        list.push_back({"eat", 48, "body-eat", m, {}, nullptr});
    }
    {
        Motion m;
        m.rotation = {{0, {0}}, {12, {-10}}, {24, {8}}, {36, {-8}}, {48, {10}}, {60, {-4}}, {72, {0}}};
        m.position = {{0, {200, 200, 0}}, {12, {200, 186, 0}}, {48, {200, 186, 0}}, {72, {200, 200, 0}}};
        list.push_back({"drag", 72, "body-drag", m, {}, nullptr});
    }
    {
        Motion body;
        // The body stays at scale 0, invisible, while the shell rocks until frame 30. The shell
        // then fades out by 38 as the body grows past its size to 110 at 44 and settles at 100 by
        // 60.
        body.scale = {{0, {0, 0, 100}}, {30, {0, 0, 100}}, {44, {110, 110, 100}}, {60, {100, 100, 100}}};
        Motion shell;
        shell.rotation = {{0, {0}}, {6, {-8}}, {12, {8}}, {18, {-8}}, {24, {8}}, {30, {0}}};
        shell.opacity = {{0, {100}}, {30, {100}}, {38, {0}}, {60, {0}}};
        list.push_back({"hatch", 60, "body-happy", body, shell, "egg"});
    }
    {
        Motion m;
        m.scale = {{0, {100, 100, 100}}, {20, {106, 95, 100}}, {40, {100, 100, 100}}, {60, {100, 100, 100}}};
        m.rotation = {{0, {0}}, {20, {4}}, {40, {0}}, {60, {0}}};
        list.push_back({"pet", 60, "body-happy", m, {}, nullptr});
    }
    {
        Motion m;
        m.position = {{0, {200, 200, 0}}, {12, {200, 150, 0}}, {24, {200, 200, 0}}, {36, {200, 160, 0}},
                      {48, {200, 200, 0}}, {60, {200, 200, 0}}};
        list.push_back({"happy", 60, "body-happy", m, {}, nullptr});
    }
    {
        Motion m;
        m.scale = {{0, {100, 100, 100}}, {36, {104, 96, 100}}, {72, {100, 100, 100}}};
        list.push_back({"sleep", 72, "body-sleep", m, {}, nullptr});
    }
    list.push_back({"sick", 48, "body-sick", bob(48, 3), {}, nullptr});
    {
        Motion m;
        m.rotation = {{0, {0}}, {36, {-6}}, {72, {0}}};
        m.scale = {{0, {100, 100, 100}}, {36, {102, 94, 100}}, {72, {100, 100, 100}}};
        list.push_back({"critical", 72, "body-critical", m, {}, nullptr});
    }
    {
        Motion m;
        // One key only, so this becomes a constant: the pet lies flattened and does not move in
        // any of the 24 frames.
        m.scale = {{0, {104, 90, 100}}};
        list.push_back({"dead", 24, "body-dead", m, {}, nullptr});
    }
    {
        Motion body;
        // Body and ghost swap between frames 40 and 70 with opposite opacities. The hop to y 170
        // at frame 82 starts only after the body is fully visible.
        body.opacity = {{0, {0}}, {40, {0}}, {70, {100}}, {96, {100}}};
        body.position = {{0, {200, 200, 0}}, {70, {200, 200, 0}}, {82, {200, 170, 0}}, {96, {200, 200, 0}}};
        Motion ghost;
        ghost.opacity = {{0, {100}}, {40, {100}}, {70, {0}}, {96, {0}}};
        list.push_back({"revive", 96, "body-idle", body, ghost, "body-dead"});
    }
    return list;
}

// Builds one animation with its pictures named but not embedded. Layers listed first are drawn on
// top, so the order is bookmark, cover if there is one, body, shadow. The bookmark takes the
// body's motion, scale and opacity included, and so stays fixed to the chest.
Json baseDocument(const Animation &a)
{
    Json assets = Json::array();
    Json layers = Json::array();
    std::vector<std::string> pictures = {"bookmark", a.bodyPicture, "shadow"};
    if (a.extraPicture) pictures.push_back(a.extraPicture);
    for (const std::string &id : pictures) assets.push_back(imageAsset(id, "images/", id + ".png"));
    layers.push_back(imageLayer(1, "bookmark", "bookmark", a.body, a.frames));
    if (a.extraPicture) layers.push_back(imageLayer(2, "cover", a.extraPicture, a.extra, a.frames));
    layers.push_back(imageLayer(3, "body", a.bodyPicture, a.body, a.frames));
    layers.push_back(imageLayer(4, "shadow", "shadow", Motion{}, a.frames));
    return Json{{"v", "5.7.4"}, {"fr", 24}, {"ip", 0}, {"op", a.frames}, {"w", kSide}, {"h", kSide},
                {"nm", a.name}, {"ddd", 0}, {"assets", assets}, {"layers", layers}, {"markers", Json::array()}};
}

// The document with every picture inlined, for the player that draws the stills.
std::string inlined(Json doc, const QHash<QString, QByteArray> &pictures)
{
    // doc is a copy, so the document stored in the archive keeps its file names. Each asset is
    // looked up by folder plus file name, then marked as embedded with "e" 1. A name missing from
    // pictures would give an empty picture.
    for (Json &asset : doc["assets"]) {
        const QString key = QString::fromStdString(asset["u"].get<std::string>() + asset["p"].get<std::string>());
        asset["u"] = "";
        asset["p"] = "data:image/png;base64," + pictures.value(key).toBase64().toStdString();
        asset["e"] = 1;
    }
    return doc.dump();
}

QImage renderFrame(const std::string &json, int frame, int side)
{
    // The last argument turns off the cache. All documents share one key here, and with the cache
    // on the first animation would come back for every later one.
    auto animation = rlottie::Animation::loadFromData(json, "pet-art-still", "", false);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!animation) return image;
    // The surface draws straight into the image's memory, so image must outlive the rendering. It
    // has to be premultiplied ARGB, the layout rlottie writes. The 400 unit canvas is scaled to
    // side.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(image.bits()), size_t(side), size_t(side),
                             size_t(image.bytesPerLine()));
    animation->renderSync(size_t(frame), surface);
    return image;
}

// Builds the archive anew from (path in the archive, bytes) pairs, in the order given. Any entry
// that cannot be opened ends the work with false.
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate)) return false;
    // A fixed time and fixed permissions for every entry keep the archive from changing with the
    // hour or the machine's settings when its contents are the same.
    const QDateTime fixed(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (const auto &[name, bytes] : entries) {
        QuaZipNewInfo info(name);
        info.dateTime = fixed;
        info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info)) return false;
        file.write(bytes);
        // An archive takes one open entry at a time, so each is finished before the next begins.
        file.close();
    }
    zip.close();
    // Asked after close, because closing writes the archive's directory and can still fail.
    return zip.getZipError() == 0;
}

// ---- nests and the courtyard -----------------------------------------------------------

struct Nest {
    const char *code;
    // Heights in pixels; the width is 768 for both pictures. The drawings use fractions of the
    // height, so a taller nest stretches its shape.
    double backHeight;
    double frontHeight;
    QColor main;
    QColor trim;
};

const Nest kNests[] = {
    {"paper-nest", 275, 140, QColor(0xf3, 0xea, 0xd6), QColor(0xc9, 0xb8, 0x96)},
    {"bamboo-basket", 260, 153, QColor(0xb9, 0xc9, 0x7a), QColor(0x6f, 0x8a, 0x3e)},
    {"lamplit-book", 353, 133, QColor(0xe9, 0xdc, 0xbc), QColor(0x8a, 0x4b, 0x2e)},
    {"star-letter", 281, 139, QColor(0xdf, 0xe6, 0xf4), QColor(0x4d, 0x5e, 0x96)},
    {"scroll-cushion", 283, 136, QColor(0xe9, 0xc9, 0x9a), QColor(0xa0, 0x5a, 0x3a)},
    {"lotus-basket", 323, 156, QColor(0xf3, 0xc6, 0xd0), QColor(0x6e, 0xa0, 0x6a)},
    {"rain-teacup", 283, 148, QColor(0xcf, 0xe3, 0xee), QColor(0x4f, 0x82, 0xa6)},
    {"cloud-pillow", 332, 151, QColor(0xf4, 0xf6, 0xfb), QColor(0x9a, 0xab, 0xc8)},
    {"moon-boat", 280, 147, QColor(0xf5, 0xe0, 0x9a), QColor(0x4a, 0x52, 0x7e)},
    {"maple-envelope", 282, 138, QColor(0xf1, 0xd3, 0xa8), QColor(0xc8, 0x55, 0x2a)},
    {"lantern-cradle", 308, 149, QColor(0xe8, 0x6a, 0x52), QColor(0x8e, 0x2c, 0x22)},
    {"snow-book", 297, 142, QColor(0xf0, 0xf4, 0xf8), QColor(0x6c, 0x86, 0xa4)},
};

// index is the place in kNests and only shapes the wall's upper edge, so reordering the table
// redraws the backs.
QImage drawNestBack(const Nest &n, int index)
{
    const int w = 768;
    const int h = int(std::lround(n.backHeight));
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(n.trim, 10));
    p.setBrush(n.main.darker(108));
    // A back wall that rises behind the pet; its top differs from nest to nest.
    QPainterPath wall;
    wall.moveTo(60, h);
    wall.lineTo(60, h * 0.45);
    // The sides end at 0.45 h and the control points pull the middle up. At index 0 they lie at
    // 0.1 h, at index 11 at 0.32 h, so later nests have a flatter top.
    wall.cubicTo(w * 0.3, h * (0.1 + 0.02 * index), w * 0.7, h * (0.1 + 0.02 * index), w - 60, h * 0.45);
    wall.lineTo(w - 60, h);
    wall.closeSubpath();
    p.drawPath(wall);
    p.setPen(Qt::NoPen);
    p.setBrush(n.trim);
    if (QLatin1String(n.code) == QLatin1String("lamplit-book")) {
        p.drawRect(QRectF(w * 0.84, h * 0.18, 10, h * 0.5));
        p.setBrush(QColor(0xff, 0xde, 0x8c));
        p.drawEllipse(QPointF(w * 0.86, h * 0.2), 26, 26);
    } else {
        for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(w * (0.3 + 0.2 * i), h * 0.55), 10, 10);
    }
    return image;
}

QImage drawNestFront(const Nest &n)
{
    const int w = 768;
    const int h = int(std::lround(n.frontHeight));
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(n.trim, 10));
    p.setBrush(n.main);
    // The 8 pixel inset leaves room for half of the 10 pixel pen, which would otherwise be cut off
    // at the edges.
    p.drawRoundedRect(QRectF(8, 8, w - 16, h - 16), h * 0.4, h * 0.4);
    p.setPen(QPen(n.trim.lighter(130), 6, Qt::DashLine));
    p.drawLine(QPointF(60, h * 0.45), QPointF(w - 60, h * 0.45));
    return image;
}

QImage drawBackdrop(bool night)
{
    const int w = 886;
    const int h = 1108;
    // No alpha channel is needed, since the sky fills the whole image first. The gradient ends at
    // 0.6 h and its last colour continues below.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, night ? QColor(0x1d, 0x26, 0x45) : QColor(0xbf, 0xe0, 0xf4));
    sky.setColorAt(1, night ? QColor(0x34, 0x3f, 0x66) : QColor(0xee, 0xf6, 0xf2));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    if (night) {
        p.setBrush(QColor(0xf6, 0xe7, 0xb0));
        p.drawEllipse(QPointF(w * 0.8, h * 0.14), 46, 46);
        // A fixed seed gives the same stars on each run. Those that fall behind the hills are
        // painted over later.
        QRandomGenerator stars(7);
        p.setBrush(QColor(0xff, 0xff, 0xff, 200));
        for (int i = 0; i < 40; ++i) p.drawEllipse(QPointF(stars.bounded(w), stars.bounded(h / 2)), 2.5, 2.5);
    } else {
        p.setBrush(QColor(0xff, 0xf1, 0xb8));
        p.drawEllipse(QPointF(w * 0.18, h * 0.12), 54, 54);
        p.setBrush(QColor(255, 255, 255, 220));
        for (const QPointF c : {QPointF(w * 0.6, h * 0.1), QPointF(w * 0.7, h * 0.16)}) p.drawEllipse(c, 90, 30);
    }
    // Distant hills, the courtyard wall and the ground.
    p.setBrush(night ? QColor(0x2c, 0x44, 0x4a) : QColor(0x9c, 0xc8, 0x9a));
    QPainterPath hills;
    hills.moveTo(0, h * 0.5);
    hills.cubicTo(w * 0.25, h * 0.36, w * 0.5, h * 0.52, w * 0.75, h * 0.4);
    hills.cubicTo(w * 0.9, h * 0.34, w, h * 0.42, w, h * 0.44);
    hills.lineTo(w, h);
    hills.lineTo(0, h);
    p.drawPath(hills);
    p.setBrush(night ? QColor(0x5a, 0x55, 0x62) : QColor(0xf1, 0xe6, 0xd2));
    // The bands meet by fractions of h: wall 0.52 to 0.64, ground from 0.64 down. The coping, 0.5
    // to 0.525, is painted after the wall and overlaps its upper edge.
    p.drawRect(QRectF(0, h * 0.52, w, h * 0.12));
    p.setBrush(night ? QColor(0x3a, 0x30, 0x36) : QColor(0x7a, 0x5a, 0x48));
    p.drawRect(QRectF(0, h * 0.5, w, h * 0.025));
    p.setBrush(night ? QColor(0x3e, 0x52, 0x44) : QColor(0xc9, 0xdf, 0xa4));
    p.drawRect(QRectF(0, h * 0.64, w, h * 0.36));
    return image;
}

// Leaves (day) or fireflies (night) drifting across the courtyard; shape layers only.
Json breeze(bool night)
{
    Json layers = Json::array();
    // Six seconds at 24 frames per second. Five layers start 90 units further left and 150 further
    // down each, so they do not drift in one line.
    const int frames = 144;
    for (int i = 0; i < 5; ++i) {
        const double y = 180 + i * 150;
        const double start = -60 - i * 90;
        const QColor c = night ? QColor(0xff, 0xe9, 0x8a) : QColor(0x8c, 0xbf, 0x6a);
        Json shape = {
            {"ty", "gr"},
            {"it",
             {{{"ty", "el"}, {"p", {{"a", 0}, {"k", {0, 0}}}}, {"s", {{"a", 0}, {"k", night ? Json{12, 12} : Json{26, 12}}}}},
              {{"ty", "fl"}, {"c", {{"a", 0}, {"k", {c.redF(), c.greenF(), c.blueF(), 1}}}}, {"o", {{"a", 0}, {"k", 80}}}},
              {{"ty", "tr"}, {"p", {{"a", 0}, {"k", {0, 0}}}}, {"a", {{"a", 0}, {"k", {0, 0}}}},
               {"s", {{"a", 0}, {"k", {100, 100}}}}, {"r", {{"a", 0}, {"k", 0}}}, {"o", {{"a", 0}, {"k", 100}}}}}}};
        Motion m;
        // transform adds 150 to y for the pet's foot, so it is taken off here first. The first
        // drifter then goes from (-60, 180) to (1040, 220), from left of the 886 wide scene to
        // beyond its right edge.
        m.position = {{0, {start, y - 150, 0}}, {frames, {start + 1100, y - 150 + 40, 0}}};
        // A full turn ends as it began, so the leaf's angle does not jump when the loop restarts.
        // The round fireflies need no turn.
        m.rotation = {{0, {0}}, {frames, {night ? 0.0 : 360.0}}};
        Json ks = transform(m);
        // Replaces the pet's foot as anchor. The ellipse is drawn around (0, 0), so it now turns
        // about its own middle.
        ks["a"] = animated({{0, {0, 0, 0}}});
        Json layer = {{"ddd", 0}, {"ind", i + 1}, {"ty", 4}, {"nm", "drift"}, {"sr", 1}, {"ks", ks}, {"ao", 0},
                      {"shapes", {shape}}, {"ip", 0}, {"op", frames}, {"st", 0}, {"bm", 0}};
        layers.push_back(layer);
    }
    return Json{{"v", "5.7.4"}, {"fr", 24}, {"ip", 0}, {"op", frames}, {"w", 886}, {"h", 1108},
                {"nm", night ? "night-breeze" : "breeze"}, {"ddd", 0}, {"assets", Json::array()}, {"layers", layers}};
}

bool writeSvg(const QString &path, int side, const std::function<void(QPainter &)> &draw)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(side, side));
    svg.setViewBox(QRect(0, 0, side, side));
    QPainter p(&svg);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // QSvgGenerator writes the document when painting ends, so this has to come before buffer is
    // read.
    p.end();
    return writeFile(path, buffer.data());
}

// The prefix picks the drawing and index varies it: the colour repeats every six items, and food
// height or toy stripe changes as well. Any other prefix gets the bottle with a cross, where index
// shows only in the outline.
void drawItem(QPainter &p, const QString &name, int index)
{
    const QColor colours[] = {QColor(0xe8, 0xb9, 0x3b), QColor(0x6c, 0xb8, 0x4f), QColor(0xd9, 0x62, 0x2b),
                              QColor(0x59, 0xa8, 0xd8), QColor(0xf0, 0x8f, 0x9a), QColor(0xb0, 0x7a, 0x4a)};
    const QColor c = colours[index % 6];
    p.setPen(QPen(c.darker(160), 3));
    p.setBrush(c);
    if (name.startsWith(QLatin1String("food-"))) {
        p.setBrush(QColor(0xf4, 0xee, 0xdc));
        p.drawEllipse(QRectF(8, 36, 48, 20)); // the plate
        p.setBrush(c);
        // The top moves down by as much as the height shrinks: 18 + 26, 20 + 24 and 22 + 22 all
        // end at 44, so the food always rests on the plate.
        p.drawRoundedRect(QRectF(16, 18 + (index % 3) * 2, 32, 26 - (index % 3) * 2), 10, 10);
    } else if (name.startsWith(QLatin1String("toy-"))) {
        p.drawEllipse(QRectF(12, 12, 40, 40));
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(QPointF(12 + index % 5 * 2, 32), QPointF(52 - index % 5 * 2, 32));
    } else {
        p.setBrush(QColor(0xf4, 0xf6, 0xfb));
        p.drawRoundedRect(QRectF(18, 14, 28, 40), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xd0, 0x45, 0x33));
        p.drawRect(QRectF(29, 24, 6, 20));
        p.drawRect(QRectF(22, 31, 20, 6));
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: pet-art <assets folder> <work folder>\n");
        return 2;
    }
    const QString assets = QString::fromLocal8Bit(argv[1]);
    const QString work = QString::fromLocal8Bit(argv[2]);
    // Collects results with &=, so one failed write does not stop the rest; the exit code is 1 if
    // any of them failed.
    bool ok = true;

    // Pictures of the pet, by archive path.
    QHash<QString, QByteArray> pictures;
    QList<QPair<QString, QByteArray>> entries;
    // The names must match the pictures that animations() refers to. A reference without an entry
    // here would end up as an empty file in the archive and in the still.
    const QList<QPair<QString, Mood>> moods = {
        {"body-idle", {QColor(0x4a, 0x6f, 0x9c), QColor(0xf4, 0xee, 0xdc), 0, 0}},
        {"body-eat", {QColor(0x4a, 0x6f, 0x9c), QColor(0xf4, 0xee, 0xdc), 1, 1}},
        {"body-drag", {QColor(0x4a, 0x6f, 0x9c), QColor(0xf4, 0xee, 0xdc), 0, 1}},
        {"body-happy", {QColor(0x4a, 0x6f, 0x9c), QColor(0xf4, 0xee, 0xdc), 1, 0}},
        {"body-sleep", {QColor(0x45, 0x66, 0x8f), QColor(0xec, 0xe6, 0xd4), 2, 2}},
        {"body-sick", {QColor(0x6a, 0x86, 0x8c), QColor(0xe6, 0xe8, 0xd4), 4, 3}},
        {"body-critical", {QColor(0x84, 0x92, 0x98), QColor(0xe4, 0xe4, 0xdc), 4, 2}},
        {"body-dead", {QColor(0x9a, 0x9e, 0xa6), QColor(0xe2, 0xe2, 0xe2), 3, 2}},
    };
    for (const auto &[id, mood] : moods) pictures.insert("images/" + id + ".png", pngBytes(drawBody(mood)));
    pictures.insert("images/egg.png", pngBytes(drawEgg()));
    pictures.insert("images/bookmark.png", pngBytes(drawBookmark()));
    pictures.insert("images/shadow.png", pngBytes(drawShadow()));

    const std::vector<Animation> list = animations();
    // Frames that show a typical moment, such as 36 for the lowest point of idle and 82 for the
    // top of the hop in revive. An animation missing here would use frame 0.
    const QHash<QString, int> posters = {{"idle", 36}, {"eat", 28}, {"drag", 28}, {"hatch", 0},
                                         {"pet", 40},  {"happy", 48}, {"sleep", 48}, {"sick", 35},
                                         {"critical", 55}, {"dead", 0}, {"revive", 82}};
    QStringList used;
    for (const Animation &a : list) {
        const Json doc = baseDocument(a);
        entries.append({QString::fromLatin1(a.name) + ".json", QByteArray::fromStdString(doc.dump())});
        for (const Json &asset : doc["assets"]) {
            const QString key = QString::fromStdString(asset["u"].get<std::string>() + asset["p"].get<std::string>());
            // Bookmark and shadow occur in every document but are to be stored once. Only pictures
            // that some document refers to go into the archive.
            if (!used.contains(key)) used.append(key);
        }
        // The poster frame of the hatch is the egg alone; draw its still a little later.
        const int poster = a.name == std::string("hatch") ? 20 : posters.value(a.name);
        const QImage still = renderFrame(inlined(doc, pictures), poster, 320);
        ok &= writeFile(assets + "/pet/quillo-v02/stills/" + a.name + ".png", pngBytes(still));
    }
    // Sorted, so the order of pictures in the archive depends on their names and not on the order
    // of the animations.
    std::sort(used.begin(), used.end());
    for (const QString &path : used) entries.append({path, pictures.value(path)});
    ok &= writeZip(assets + "/pet/quillo-v02/runtime.zip", entries);

    // Outfits: layers per animation that follow the body (head) or stand in for the
    // bookmark (chest), and one picture each.
    Json actions = Json::object();
    Json items = Json::object();
    int codeIndex = 0;
    for (const Outfit &o : kOutfits) {
        const std::string code = o.code;
        const std::string id = "outfit-" + code;
        items[code] = {{"asset", imageAsset(id, "images/", code + ".png")}};
        ok &= writeFile(assets + "/pet/quillo-outfits-v02/images/" + QString::fromStdString(code) + ".png",
                        pngBytes(drawOutfit(o)));
        for (const Animation &a : list) {
            Json layers = Json::array();
            // Steps of 10 from 1000 stay clear of the documents' own layer numbers 1 to 4: the
            // first outfit is 1000, the second 1010. An outfit has the same number in every
            // animation.
            const int ind = 1000 + codeIndex * 10;
            // The bookmark moves with a.body too, so this one motion is right for head and chest
            // alike. id must equal the id in items, which is how the layer finds its picture.
            layers.push_back(imageLayer(ind, code, id, a.body, a.frames));
            actions[a.name][code] = layers;
        }
        ++codeIndex;
    }
    // The only result that goes to the work folder: "actions" maps animation and outfit to layers,
    // "items" maps the outfit to its asset.
    ok &= writeFile(work + "/layers.json", QByteArray::fromStdString(Json{{"actions", actions}, {"items", items}}.dump()));

    for (int i = 0; i < int(std::size(kNests)); ++i) {
        const Nest &n = kNests[i];
        const QString base = assets + "/pet/quillo-nests-v01/" + n.code;
        ok &= writeWebp(base + "-back.webp", drawNestBack(n, i), 100);
        ok &= writeWebp(base + "-front.webp", drawNestFront(n), 100);
    }
    ok &= writeWebp(assets + "/pet/courtyard/day.webp", drawBackdrop(false), 82);
    ok &= writeWebp(assets + "/pet/courtyard/night.webp", drawBackdrop(true), 82);
    ok &= writeFile(assets + "/pet/courtyard/breeze.json", QByteArray::fromStdString(breeze(false).dump()));
    ok &= writeFile(assets + "/pet/courtyard/night-breeze.json", QByteArray::fromStdString(breeze(true).dump()));

    const QStringList itemNames = {"food-biscuit", "food-rice", "food-bamboo", "food-oat", "food-flower", "food-tea",
                                   "food-moon", "food-sesame", "food-chestnut", "food-pumpkin", "food-reunion",
                                   "food-feast", "toy-ball", "toy-pinwheel", "toy-boat", "toy-knot", "toy-bamboo",
                                   "toy-drum", "toy-star", "toy-lantern", "care-bottle", "care-drop", "care-herb",
                                   "care-box"};
    // The position picks the colour and details, so a new name in the middle changes the look of
    // the items after it.
    for (int i = 0; i < itemNames.size(); ++i) {
        ok &= writeSvg(assets + "/pet/courtyard/items/" + itemNames[i] + ".svg", 64,
                       [&](QPainter &p) { drawItem(p, itemNames[i], i); });
    }
    ok &= writeSvg(assets + "/svgs/pet_refresh.svg", 24, [](QPainter &p) {
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Sweeps from 30 to 330 degrees, leaving a gap at the right. The triangle sits over the
        // end at 30 degrees, near (18, 8.5), as the arrow's head.
        p.drawArc(QRectF(5, 5, 14, 14), 30 * 16, 300 * 16);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(19, 3), QPointF(20, 10), QPointF(13, 9)}));
    });

    if (!ok) std::fprintf(stderr, "pet-art: some files could not be written\n");
    return ok ? 0 : 1;
}
