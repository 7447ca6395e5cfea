/*
 * Lays text out with QTextLayout and paints it, either directly or from images kept per thread. A
 * PaintedText chooses at construction: cachedTextImage lays the text out as a RenderText,
 * rasterises it for the painter's scale and stores the measures beside the pixels, so a later hit
 * needs no layout. While a suspension lives, or when no image is given, PaintedText keeps a
 * RenderText of its own. Its measures and drawing then come from whichever of the two it holds.
 * The cache and the suspension count are thread local, so neither needs a lock.
 */
#include "mind_map_engine/rendering/render_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QCache>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace mind_map {

QPen roundPen(const QColor &colour, double width)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QFont renderFont(double size, int weight, const std::optional<QString> &family)
{
    QFont font;
    if (family) font.setFamily(*family);
    // Qt refuses pixel sizes of 0 or less, so a size of 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    return font;
}

RenderText::RenderText(const QString &text, const QFont &font, double maxWidth, double lineHeight)
    : m_layout(std::make_unique<QTextLayout>(text, font))
{
    QTextOption option;
    option.setWrapMode(maxWidth >= 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    double y = 0;
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        // Unwrapped lines get a huge width as their limit. It never shows in the measures, because
        // those use the natural text width.
        line.setLineWidth(maxWidth >= 0 ? maxWidth : 1e9);
        const double height = lineHeight > 0 ? lineHeight : line.height();
        m_lastLineHeight = height;
        m_lastLineWidth = line.naturalTextWidth();
        // A taller line keeps its text in the middle of the extra room.
        line.setPosition(QPointF(0, y + (height - line.height()) / 2));
        m_width = std::max(m_width, line.naturalTextWidth());
        // With a line height of 20 and a font line of 16, the lines stand at 2 and 22 and the
        // total is 40.
        y += height;
    }
    m_layout->endLayout();
    // Without any line the height is still one line, while the width and last-line measures stay
    // 0.
    if (m_layout->lineCount() == 0) y = lineHeight > 0 ? lineHeight : QFontMetricsF(font).height();
    m_height = y;
}

RenderText::~RenderText() = default;
// The moved-from object has no layout left, so it must not be measured or drawn again.
RenderText::RenderText(RenderText &&) noexcept = default;

int RenderText::lineCount() const
{
    return m_layout->lineCount();
}

double RenderText::lastLineWidth() const
{
    return m_lastLineWidth;
}

double RenderText::lastLineHeight() const
{
    return m_lastLineHeight;
}

std::vector<QRectF> RenderText::rangeBoxes(int start, int end) const
{
    std::vector<QRectF> boxes;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const int from = std::max(start, line.textStart());
        const int to = std::min(end, line.textStart() + line.textLength());
        if (from >= to) continue;
        const double x1 = line.cursorToX(from);
        const double x2 = line.cursorToX(to);
        boxes.emplace_back(QPointF(std::min(x1, x2), line.y()), QPointF(std::max(x1, x2), line.y() + line.height()));
    }
    return boxes;
}

QRectF RenderText::caretLine(int position) const
{
    const int length = static_cast<int>(m_layout->text().size());
    position = std::clamp(position, 0, length);
    if (m_layout->lineCount() == 0) {
        const QFontMetricsF metrics(m_layout->font());
        return QRectF(0, 0, 0, metrics.height());
    }
    QTextLine line = m_layout->lineForTextPosition(position);
    if (!line.isValid()) line = m_layout->lineAt(m_layout->lineCount() - 1);
    return QRectF(line.cursorToX(position), line.y(), 0, line.height());
}

int RenderText::positionAt(QPointF point) const
{
    const int count = m_layout->lineCount();
    if (count == 0) return 0;
    // Takes the first line whose bottom is below the point, so a point above the text falls on the
    // first line and one below it on the last. A point in the gap between two lines belongs to the
    // lower one.
    for (int i = 0; i < count; ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (point.y() < line.y() + line.height() || i == count - 1)
            return line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    }
    return static_cast<int>(m_layout->text().size());
}

void RenderText::draw(QPainter &painter, QPointF topLeft, const QColor &colour) const
{
    painter.save();
    painter.setPen(colour);
    m_layout->draw(&painter, topLeft);
    painter.restore();
}

namespace {

// A count rather than a flag, so that nested suspensions keep the cache off until the last one
// ends.
thread_local int textImageSuspensions = 0;

// The cache holds images of at most this many kilobytes on a thread: a view's worth of
// texts at a few zoom levels.
constexpr int kTextImageCacheKilobytes = 48 * 1024;

// Device pixels per canvas unit under the painter, in steps of an eighth so that a zoom
// animation does not make an image per frame.
double textImageScale(const QPainter &painter)
{
    const QTransform t = painter.transform();
    // The root of the determinant gives the scale whatever the rotation. Zoom 1.3 on a device
    // ratio of 2 is 2.6, which rounds to 2.625. The floor of 0.125 keeps the scale above zero, as
    // drawing divides by it.
    const double scale = std::sqrt(std::abs(t.determinant())) * painter.device()->devicePixelRatioF();
    return std::max(0.125, std::round(scale * 8) / 8);
}

} // namespace

TextImageCacheSuspension::TextImageCacheSuspension()
{
    ++textImageSuspensions;
}

TextImageCacheSuspension::~TextImageCacheSuspension()
{
    --textImageSuspensions;
}

bool TextImageCacheSuspension::active()
{
    return textImageSuspensions > 0;
}

void TextImage::draw(QPainter &painter, QPointF topLeft) const
{
    if (image.isNull()) return;
    const QTransform t = painter.transform();
    const double ratio = painter.device()->devicePixelRatioF();
    const bool axisAligned = t.type() <= QTransform::TxScale;
    // Holds only when the real scale is itself a step of an eighth: at 2.6 the 2.625 image fails
    // here and is resampled below. Mirrored painters fail too, since the stored scale is positive.
    if (axisAligned && std::abs(t.m11() * ratio - scale) < 1e-9 && std::abs(t.m22() * ratio - scale) < 1e-9) {
        // Drawn 1:1 in device pixels at a whole-pixel place, so it stays as sharp as the
        // text drawn directly.
        const QPointF device = t.map(topLeft) * ratio;
        painter.save();
        painter.resetTransform();
        // Undoes the device ratio, so that one painter unit is one device pixel.
        painter.scale(1 / ratio, 1 / ratio);
        painter.drawImage(QPoint(qRound(device.x()) - kTextImagePad, qRound(device.y()) - kTextImagePad), image);
        painter.restore();
        return;
    }
    // The pad is counted in image pixels, so it is turned into canvas units to put the text itself
    // at topLeft.
    const double pad = kTextImagePad / scale;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(topLeft - QPointF(pad, pad), QSizeF(image.width() / scale, image.height() / scale)),
                      image);
    painter.restore();
}

// Returns null above 12288 kilobytes at four bytes a pixel, and PaintedText then lays the text out
// itself. The key must hold everything that changes the pixels or the measures, or a stale image
// would be found.
std::shared_ptr<const TextImage> cachedTextImage(const QString &text, const QFont &font, double maxWidth,
                                                 double lineHeight, const QColor &colour, const QPainter &painter)
{
    using Entry = std::shared_ptr<const TextImage>;
    thread_local QCache<QString, Entry> cache(kTextImageCacheKilobytes);
    const double scale = textImageScale(painter);
    // Keeps neighbouring numbers apart: width 12 with height 0 would otherwise read the same as
    // width 1 with height 20.
    const QChar separator(0x1f);
    const QString key = text + separator + font.key() + separator + QString::number(maxWidth) + separator
        + QString::number(lineHeight) + separator + QString::number(colour.rgba64(), 16) + separator
        + QString::number(scale);
    if (const Entry *found = cache.object(key)) return *found;
    const RenderText layout(text, font, maxWidth, lineHeight);
    auto entry = std::make_shared<TextImage>();
    entry->scale = scale;
    entry->width = layout.width();
    entry->height = layout.height();
    entry->lineCount = layout.lineCount();
    entry->lastLineWidth = layout.lastLineWidth();
    entry->lastLineHeight = layout.lastLineHeight();
    // A wrapped line can be wider than the text's natural width by its trailing room,
    // and a glyph can reach past its advance: the pad takes both.
    const QSize pixels(int(std::ceil(std::max(1.0, layout.width()) * scale)) + 2 * TextImage::kTextImagePad,
                       int(std::ceil(std::max(1.0, layout.height()) * scale)) + 2 * TextImage::kTextImagePad);
    // A text too large for the cache to hold (a long topic zoomed far in) is drawn
    // directly instead.
    if (qint64(pixels.width()) * pixels.height() * 4 / 1024 > kTextImageCacheKilobytes / 4) return nullptr;
    entry->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // If the image can't be allocated, the entry still carries its measures but draws nothing. It
    // is not cached, so the next call tries again.
    if (entry->image.isNull()) return entry;
    // A new QImage holds undefined pixels.
    entry->image.fill(Qt::transparent);
    {
        QPainter inner(&entry->image);
        inner.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Moved before scaling, so the pad stays 2 image pixels at every scale.
        inner.translate(TextImage::kTextImagePad, TextImage::kTextImagePad);
        inner.scale(scale, scale);
        layout.draw(inner, QPointF(0, 0), colour);
    }
    const int kilobytes = std::max<qsizetype>(1, entry->image.sizeInBytes() / 1024);
    // Copied before the insert, since the cache owns its entry and may delete it at any later
    // insert. The caller's reference keeps the image alive.
    Entry result = entry;
    cache.insert(key, new Entry(std::move(entry)), kilobytes);
    return result;
}

PaintedText::PaintedText(const QString &text, const QFont &font, const QColor &colour, const QPainter &painter,
                         double maxWidth, double lineHeight)
    : m_colour(colour)
{
    if (!TextImageCacheSuspension::active())
        m_image = cachedTextImage(text, font, maxWidth, lineHeight, colour, painter);
    // Exactly one of the two is now set, and the methods below rely on that when they use m_direct
    // unchecked.
    if (!m_image) m_direct.emplace(text, font, maxWidth, lineHeight);
}

PaintedText::~PaintedText() = default;

double PaintedText::width() const
{
    return m_image ? m_image->width : m_direct->width();
}

double PaintedText::height() const
{
    return m_image ? m_image->height : m_direct->height();
}

int PaintedText::lineCount() const
{
    return m_image ? m_image->lineCount : m_direct->lineCount();
}

double PaintedText::lastLineWidth() const
{
    return m_image ? m_image->lastLineWidth : m_direct->lastLineWidth();
}

double PaintedText::lastLineHeight() const
{
    return m_image ? m_image->lastLineHeight : m_direct->lastLineHeight();
}

void PaintedText::draw(QPainter &painter, QPointF topLeft) const
{
    // The image already contains the colour, so m_colour matters only for direct drawing.
    if (m_image) m_image->draw(painter, topLeft);
    else m_direct->draw(painter, topLeft, m_colour);
}

} // namespace mind_map
