/*
 * Paints one node of the map and reports where its outlying parts stand. drawNode lays down fill,
 * border and selection ring, then the content (images, topic, icons, link mark, tags), then the
 * binding badge and the expand indicator, passing through an offscreen layer when the node is
 * translucent. Depth picks the default look, which the node's own style may override. The bounds
 * queries use the same geometry helpers as the painting, so a change to a helper moves both
 * together. The one state kept between calls is a cache of icon images for each thread.
 */
#include "mind_map_engine/rendering/node_renderer.h"

#include "mind_map_engine/rendering/render_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace mind_map {

namespace {

// Canvas units added on each side of the node for its translucent layer. The ring, the indicator
// and the link mark stand outside the bounds, and whatever reaches beyond this margin is cut off
// when the node is faded.
constexpr double kNodeLayerMargin = 32;
// The pill height of 19.6 plus a gap of 2 between rows.
constexpr double kNodeTagRowHeight = 21.6;
constexpr double kNodeTagPillHeight = 19.6;
constexpr double kNodeIndicatorRadius = 9;
// Compared with font size times zoom: a 14 unit topic at zoom 0.25 gives 3.5 and is replaced by a
// bar, while a 16 unit one gives exactly 4 and is still drawn as text.
constexpr double kNodeGreekingPixels = 4;
constexpr Argb kNodeTagText = 0xFF276F86;
constexpr Argb kNodeTagFill = 0xFFD6F0F8;
const QString kNodeLinkMark = QStringLiteral("🔗");

// A side given by the caller wins over the direction stored in the node; without one, a direction
// other than left counts as right.
bool nodeIsLeft(const NodeData &node, std::optional<bool> isLeftSide)
{
    return isLeftSide ? *isLeftSide : node.direction == LayoutDirection::left;
}

// Shared by the painting and by getExpandIndicatorBounds, so the circle and its reported bounds
// agree. At depth 1 it sits on the middle of the outer edge. Deeper nodes have it 6 below the
// bottom and 14 short of the end of the horizontal gap: with a gap of 30, that is 16 beyond the
// edge.
QPointF nodeIndicatorCentre(const QRectF &b, const ThemeVariables &v, int depth, bool left)
{
    if (depth == 1) return {left ? b.left() - 1 : b.right() + 1, b.center().y()};
    const double g = v.nodeGapX;
    return {left ? b.left() - g + 14 : b.right() + g - 14, b.bottom() + 6};
}

// The mark hangs outside the box, 4 units from the edge on the node's outer side, so it takes no
// width from the topic.
QRectF nodeLinkMarkRect(const QRectF &b, const QFont &font, bool left)
{
    const RenderText mark(kNodeLinkMark, font);
    const double x = left ? b.left() - 4 - mark.width() : b.right() + 4;
    return {x, b.center().y() - mark.height() / 2, mark.width(), mark.height()};
}

QFont nodeBadgeFont()
{
    return renderFont(11, 500);
}

// A box with rounded corners; square when a corner would stand within a device pixel
// (a map zoomed far out), where the rounding cannot be seen and costs most of the box.
void nodeAddBox(QPainterPath &path, const QPainter &painter, const QRectF &box, double radius)
{
    // The root of the determinant is the zoom factor, whatever the rotation or mirroring. A radius
    // of 3 at zoom 0.25 gives 0.75 pixels and a square box; at a device ratio of 2 it gives 1.5
    // and stays rounded.
    const double pixels = radius * std::sqrt(std::abs(painter.transform().determinant()))
        * painter.device()->devicePixelRatioF();
    if (pixels < 1) path.addRect(box);
    else path.addRoundedRect(box, radius, radius);
}

// Draws through an offscreen layer composited at `opacity`, so the parts of the node
// fade together instead of showing through each other.
template <typename Draw>
void nodeWithOpacityLayer(QPainter &painter, const QRectF &area, double opacity, Draw draw)
{
    const QTransform transform = painter.transform();
    // Clipping to the device keeps the layer no larger than the surface however far the map is
    // zoomed in, and a node wholly outside skips its drawing altogether.
    const QRect device = transform.mapRect(area).toAlignedRect().intersected(
        QRect(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height())));
    if (device.isEmpty()) return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Allocated in physical pixels but tagged with the ratio, so the inner painter works in the
    // same units as the outer one and the result stays sharp on dense screens.
    QImage layer(device.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn; an image must not be read
        // while a painter is still active on it.
        QPainter inner(&layer);
        inner.setRenderHints(painter.renderHints());
        // The shift is applied after the map transform, in device units, so the area's top left
        // corner lands at the layer's origin.
        inner.setTransform(transform * QTransform::fromTranslate(-device.left(), -device.top()));
        draw(inner);
    }
    painter.save();
    // The layer already holds transformed content, so it is placed in device coordinates; with the
    // map transform still set it would be scaled twice.
    painter.resetTransform();
    // Multiplied with the opacity already on the painter: 0.5 outside and 0.4 here give 0.2.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(device.topLeft(), layer);
    painter.restore();
}

// The part of the source and the size in the destination for a box fit.
std::pair<QSizeF, QSizeF> nodeApplyFit(BoxFit fit, QSizeF input, QSizeF output)
{
    // All four sizes must be above zero, because they are divisors below; nodeDrawImage turns away
    // null images and empty boxes first. The examples below take an image of 200 by 100 and a box
    // of 100 by 100.
    const double iw = input.width(), ih = input.height(), ow = output.width(), oh = output.height();
    switch (fit) {
    case BoxFit::fill: return {input, output};
    // The whole image at the smaller of the two scales, 0.5, giving 100 by 50.
    case BoxFit::contain: {
        const double s = std::min(ow / iw, oh / ih);
        return {input, QSizeF(iw * s, ih * s)};
    }
    // The box is filled and the image cropped: its aspect of 2 exceeds the box's 1, so a part of
    // 100 by 100 is taken from it.
    case BoxFit::cover: {
        if (ow / oh > iw / ih) return {QSizeF(iw, iw * oh / ow), output};
        return {QSizeF(ih * ow / oh, ih), output};
    }
    case BoxFit::fitWidth: {
        if (ow / oh > iw / ih) return {QSizeF(iw, iw * oh / ow), output};
        return {input, QSizeF(ow, ih * ow / iw)};
    }
    case BoxFit::fitHeight: {
        if (ow / oh > iw / ih) return {input, QSizeF(iw * oh / ih, oh)};
        return {QSizeF(ih * ow / oh, ih), output};
    }
    // Unscaled: the part of the image that fits is copied at its own size, here 100 by 100.
    case BoxFit::none: {
        const QSizeF both(std::min(iw, ow), std::min(ih, oh));
        return {both, both};
    }
    // Like contain, but without enlarging: this image shrinks to 100 by 50, while one of 40 by 20
    // keeps its size.
    case BoxFit::scaleDown: {
        QSizeF destination = input;
        const double aspect = iw / ih;
        if (destination.height() > oh) destination = QSizeF(oh * aspect, oh);
        if (destination.width() > ow) destination = QSizeF(ow, ow / aspect);
        return {input, destination};
    }
    }
    return {input, output};
}

void nodeDrawImage(QPainter &painter, const QImage &image, const QRectF &rect, BoxFit fit)
{
    if (image.isNull() || rect.isEmpty()) return;
    // Fitting is done in logical units, while the source rectangle of drawImage counts image
    // pixels, hence the division here and the multiplication below. Source part and destination
    // are both centred.
    const QSizeF imageSize(image.width() / image.devicePixelRatio(), image.height() / image.devicePixelRatio());
    const auto [sourceSize, destinationSize] = nodeApplyFit(fit, imageSize, rect.size());
    const double pixels = image.devicePixelRatio();
    const QRectF source(QPointF((imageSize.width() - sourceSize.width()) / 2 * pixels,
                                (imageSize.height() - sourceSize.height()) / 2 * pixels),
                        sourceSize * pixels);
    const QRectF destination(QPointF(rect.center().x() - destinationSize.width() / 2,
                                     rect.center().y() - destinationSize.height() / 2),
                             destinationSize);
    painter.save();
    // Intersecting keeps a clip the painter already has; replacing it could let the image spill
    // outside it.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(destination, image, source);
    painter.restore();
}

void nodeDrawImages(QPainter &painter, const NodeData &node, const ImageFlow &flow, QPointF origin,
                    const NodeImages &images, const ThemeVariables &v)
{
    const std::vector<ImageData> list = node.effectiveImages();
    // Rectangles and images are paired by index, so the flow must come from layoutImages on this
    // same list.
    for (std::size_t i = 0; i < list.size() && i < flow.rects.size(); ++i) {
        const QRectF rect = flow.rects[i].translated(origin);
        const auto found = images.constFind(list[i].url);
        if (found != images.constEnd() && !found->isNull()) {
            nodeDrawImage(painter, *found, rect, list[i].fit);
        } else {
            // An image that is loading or has failed gets a placeholder in the same rectangle, so
            // its later arrival does not move the layout.
            painter.fillRect(rect, argbColor(v.bgColor, 0.3));
            const PaintedText placeholder(QStringLiteral("IMG"), renderFont(12, 500), argbColor(v.mainColor, 0.5),
                                          painter);
            placeholder.draw(painter, rect.center() - QPointF(placeholder.width() / 2, placeholder.height() / 2));
        }
        painter.setPen(QPen(argbColor(v.mainColor, 0.3), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
    }
}

void nodeDrawIndicator(QPainter &painter, const NodeData &node, QPointF centre)
{
    painter.setPen(QPen(QColor(0, 0, 0, qRound(0.8 * 255)), 1.4));
    painter.setBrush(QColor(255, 255, 255, qRound(0.8 * 255)));
    painter.drawEllipse(centre, kNodeIndicatorRadius, kNodeIndicatorRadius);
    if (node.expanded) {
        QPen minus(QColor(0, 0, 0, qRound(0.8 * 255)), 1.8);
        minus.setCapStyle(Qt::RoundCap);
        painter.setPen(minus);
        painter.drawLine(QPointF(centre.x() - 5.94, centre.y()), QPointF(centre.x() + 5.94, centre.y()));
        return;
    }
    // Below a zoom of about 0.42 the circle stays but the count is left out.
    if (9.5 * std::sqrt(std::abs(painter.transform().determinant())) < kNodeGreekingPixels) return;
    const std::size_t count = node.children.size();
    // Two digits or "99+" take the smaller font so that they fit the circle. Direct children are
    // counted, not the whole subtree.
    const PaintedText text(NodeRenderer::collapsedCountText(count), renderFont(count < 10 ? 9.5 : 8, 700),
                           QColor(0, 0, 0, qRound(0.85 * 255)), painter);
    text.draw(painter, centre - QPointF(text.width() / 2, text.height() / 2));
}

// Icons are mostly colour emoji, whose glyphs the font engine decodes from PNG data on
// every layout and every draw: each icon text is drawn once per font, colour and device
// scale into an image kept for this thread, and that image is drawn.
struct NodeIconImage {
    QImage image;
    QSizeF size; // canvas units
};

// The returned reference points into the cache, and a later call may clear or regrow it: use it
// before asking for another icon.
const NodeIconImage &nodeIconImage(const QString &text, const QFont &font, const QColor &colour,
                                   const QPainter &painter)
{
    thread_local QHash<QString, NodeIconImage> cache;
    // Zoom is rounded to quarter steps, with 0.25 as the least, so that small zoom changes reuse
    // an image: 1.1 shares the one for 1.0, while 1.2 uses the one for 1.25.
    const double scale = std::max(0.25, std::round(std::sqrt(std::abs(painter.transform().determinant())) * 4) / 4)
        * painter.device()->devicePixelRatioF();
    // Everything that changes the pixels must be in the key, or a node could be given icons in
    // another colour or size. The separator keeps neighbouring parts from running together.
    const QString key = text + QLatin1Char('\x1f') + font.key() + QLatin1Char('\x1f')
        + QString::number(colour.rgba(), 16) + QLatin1Char('\x1f') + QString::number(scale);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    // Emptying the whole cache bounds its memory without tracking use; icons still needed are
    // drawn again on demand.
    if (cache.size() >= 256) cache.clear();
    const RenderText layout(text, font);
    NodeIconImage entry;
    entry.size = QSizeF(std::max(1.0, layout.width()), std::max(1.0, layout.height()));
    // At least one pixel each way, since 1 unit at scale 0.25 would round to zero and give a null
    // image that cannot be painted on.
    entry.image = QImage((entry.size * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    entry.image.fill(Qt::transparent);
    {
        QPainter icon(&entry.image);
        icon.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        icon.scale(scale, scale);
        layout.draw(icon, QPointF(0, 0), colour);
    }
    return *cache.insert(key, std::move(entry));
}

void nodeDrawBadge(QPainter &painter, const NodeData &node, const QRectF &badge, const ThemeVariables &v)
{
    // Needs a node with a binding. drawNode ensures this by calling only when
    // getBindingBadgeBounds returned a rectangle.
    const NodeBindingData &binding = *node.binding;
    const QColor text = binding.isStale ? argbColor(v.panelColor, 0.58) : argbColor(v.accentColor);
    const QColor fill = binding.isStale ? argbColor(v.panelBorderColor, 0.45) : argbColor(v.accentColor, 0.1);
    QPainterPath rounded;
    rounded.addRoundedRect(badge, 4, 4);
    painter.fillPath(rounded, fill);
    // The pill remains as a patch of colour when its label would be too small to read.
    if (11 * std::sqrt(std::abs(painter.transform().determinant())) < kNodeGreekingPixels) return;
    const QFont font = nodeBadgeFont();
    // The 14 is the padding of 7 on both sides, the same amount getBindingBadgeBounds adds; the
    // two must change together, or labels that fit would be cut.
    const QString label =
        QFontMetricsF(font).elidedText(binding.displayLabel(), Qt::ElideRight, std::max(0.0, badge.width() - 14));
    const PaintedText line(label, font, text, painter);
    line.draw(painter, QPointF(badge.left() + 7, badge.center().y() - line.height() / 2));
}

// Works downwards from the top left of the padded area: images, then the topic, then icons after
// its last line, then tags. The topic's measured height and last line decide where icons and tags
// go, so it has to be laid out before them.
void nodeDrawContent(QPainter &painter, const NodeData &node, const QRectF &b, const MindMapTheme &theme, int depth,
                     const NodeImages &images, std::optional<bool> isLeftSide,
                     std::optional<TextRange> composingRange, std::optional<TextRange> selection,
                     std::optional<QColor> selectionColor)
{
    const ThemeVariables &v = theme.variables();
    const TopicTextStyle style = NodeRenderer::resolveTopicTextStyle(node, theme, depth);
    const EdgeInsets p = NodeRenderer::contentPadding(depth, v);
    const QPointF origin(b.left() + p.left, b.top() + p.top);
    const double w = std::max(0.0, b.width() - p.left - p.right);
    // Lines are limited to 35 times the font size less the padding, even in a wider node: a depth
    // 1 topic of size 16 gets 560 - 50 = 510. topicTextFrame repeats this sum and must stay equal
    // to it, or the frame it reports would wrap differently from the painted text.
    const double preferred = std::max(0.0, 35 * style.fontSize - p.left - p.right);
    const QFont font = style.font();
    const ImageFlow flow = NodeRenderer::layoutImages(node.effectiveImages(), w);
    nodeDrawImages(painter, node, flow, origin, images, v);
    // Text that would stand under kNodeGreekingPixels on the screen cannot be read: a bar
    // in its colour takes its place, and its shaping is saved (a whole map zoomed out).
    const double pixelsPerUnit = std::sqrt(std::abs(painter.transform().determinant()));
    if (style.fontSize * pixelsPerUnit < kNodeGreekingPixels) {
        // The bar covers the middle half of the height left under the images. Returning here also
        // leaves out icons, link mark and tags, whose places depend on the topic's layout.
        const double textTop = origin.y() + flow.height;
        const double textHeight = std::max(0.0, b.bottom() - p.bottom - textTop);
        QColor bar = style.color;
        bar.setAlphaF(bar.alphaF() * 0.35f);
        painter.fillRect(QRectF(origin.x(), textTop + textHeight * 0.25, w, textHeight * 0.5), bar);
        return;
    }
    const QPointF textOrigin = origin + QPointF(0, flow.height);
    const int length = static_cast<int>(node.topic.size());
    const auto selected = NodeRenderer::normalizedTextRange(selection, length);
    const auto composing = NodeRenderer::normalizedTextRange(composingRange, length);
    double topicHeight = 0, lastHeight = 0, lastWidth = 0;
    int lineCount = 0;
    // A selection without a colour does not call for this path, as there would be nothing to paint
    // for it.
    if ((selected && selectionColor) || composing) {
        // A topic being edited shows its selection and composing range: laid out here.
        const RenderText topic(node.topic, font, std::min(w, preferred));
        // Painted before the topic so that the glyphs stay on top of the highlight.
        if (selected && selectionColor)
            for (const QRectF &box : topic.rangeBoxes(selected->first, selected->second))
                painter.fillRect(box.translated(textOrigin), *selectionColor);
        topic.draw(painter, textOrigin, style.color);
        if (composing) {
            // The text still being composed is underlined as a text field underlines it: a
            // solid line of whole device pixels at the foot of its line, at any zoom (a
            // line in map units fades to nothing once the map is zoomed out).
            const QColor colour = style.color.isValid() ? style.color : argbColor(v.color);
            // Taken before the reset below, as it is still needed to map the text boxes to the
            // device.
            const QTransform toDevice = painter.transform();
            const double scale = std::sqrt(std::abs(toDevice.determinant()));
            // For size 14, zoom 2 gives 1.68, rounded to 2; zoom 0.5 gives 0.42, which rounds to 0
            // and is raised to 1.
            const double thickness = std::max(1.0, std::round(0.06 * style.fontSize * scale));
            painter.save();
            painter.resetTransform();
            painter.setRenderHint(QPainter::Antialiasing, false);
            for (const QRectF &box : topic.rangeBoxes(composing->first, composing->second)) {
                const QRectF device = toDevice.mapRect(box.translated(textOrigin));
                const double left = std::round(device.left());
                const double right = std::round(device.right());
                // A box that rounds to no width has nothing to underline.
                if (right <= left) continue;
                painter.fillRect(QRectF(left, std::round(device.bottom()) - thickness, right - left, thickness), colour);
            }
            painter.restore();
        }
        topicHeight = topic.height();
        lineCount = topic.lineCount();
        lastHeight = topic.lastLineHeight();
        lastWidth = topic.lastLineWidth();
    } else {
        const PaintedText topic(node.topic, font, style.color, painter, std::min(w, preferred));
        topic.draw(painter, textOrigin);
        topicHeight = topic.height();
        lineCount = topic.lineCount();
        lastHeight = topic.lastLineHeight();
        lastWidth = topic.lastLineWidth();
    }

    // A topic without lines has no last line to follow, so icons then start at the text origin.
    const bool hasLines = lineCount > 0;
    const double lastTop = hasLines ? textOrigin.y() + topicHeight - lastHeight : textOrigin.y();
    if (!hasLines) lastWidth = 0;
    bool iconsWrapped = false;
    if (!node.icons.empty()) {
        QString joined;
        for (const QString &icon : node.icons) joined += icon;
        const NodeIconImage &icons = nodeIconImage(joined, font, style.color, painter);
        QPointF at(textOrigin.x() + lastWidth + 5, lastTop);
        // The icons move as one block: with w of 100, a last line of 80 and icons 20 wide, 80 + 5
        // + 20 is 105, so they go under the topic. With no content width they stay beside the
        // text.
        if (at.x() + icons.size.width() > textOrigin.x() + w && w > 0) {
            at = QPointF(textOrigin.x(), textOrigin.y() + topicHeight);
            iconsWrapped = true;
        }
        painter.drawImage(QRectF(at, icons.size), icons.image);
    }
    if (node.hyperLink && !node.hyperLink->isEmpty()) {
        const PaintedText mark(kNodeLinkMark, font, style.color, painter);
        const QRectF rect = nodeLinkMarkRect(b, font, nodeIsLeft(node, isLeftSide));
        mark.draw(painter, rect.topLeft());
    }
    if (!node.tags.empty()) {
        // Wrapped icons push the tags down by the height of one topic line, and 2 more units
        // separate them from what is above.
        double rowTop = textOrigin.y() + topicHeight + (iconsWrapped ? lastHeight : 0) + 2;
        double x = textOrigin.x();
        for (const TagData &tag : node.tags) {
            // A missing, zero, negative or non-finite size falls back to 12.
            const double size = tag.style && tag.style->fontSize && std::isfinite(*tag.style->fontSize)
                                        && *tag.style->fontSize > 0
                ? *tag.style->fontSize
                : 12;
            const int weight = tag.style && tag.style->fontWeight ? *tag.style->fontWeight : 400;
            const Argb colour = tag.style && tag.style->color ? *tag.style->color : kNodeTagText;
            const PaintedText text(tag.text, renderFont(size, weight, tag.style ? tag.style->fontFamily : std::nullopt),
                                   argbColor(colour), painter);
            const double pill = text.width() + 8;
            // The first pill of a row stays where it is even if too wide, so no empty row is made.
            // With w of 100, pills of 60 and 50 give 64 + 50 = 114, and the second opens a new row
            // 21.6 lower.
            if (x > textOrigin.x() && x + pill > textOrigin.x() + w && w > 0) {
                rowTop += kNodeTagRowHeight;
                x = textOrigin.x();
            }
            QPainterPath rounded;
            nodeAddBox(rounded, painter, QRectF(x, rowTop, pill, kNodeTagPillHeight), 3);
            painter.fillPath(rounded, argbColor(tag.backgroundColor.value_or(kNodeTagFill)));
            text.draw(painter, QPointF(x + 4, rowTop + (kNodeTagPillHeight - text.height()) / 2));
            x += pill + 4;
        }
    }
}

} // namespace

// The decoration is a single value, so at most one of the three lines is set.
QFont TopicTextStyle::font() const
{
    QFont qfont = renderFont(fontSize, fontWeight, fontFamily);
    qfont.setUnderline(decoration == TextDecoration::underline);
    qfont.setOverline(decoration == TextDecoration::overline);
    qfont.setStrikeOut(decoration == TextDecoration::lineThrough);
    return qfont;
}

// Gives the topic's place and wrapping without painting. Padding, width limit and image flow are
// worked out as in nodeDrawContent; a change to one has to be made in the other.
TopicTextFrame NodeRenderer::topicTextFrame(const NodeData &node, const NodeLayout &layout, const MindMapTheme &theme,
                                            int depth)
{
    TopicTextFrame frame;
    frame.style = resolveTopicTextStyle(node, theme, depth);
    frame.padding = contentPadding(depth, theme.variables());
    const QRectF b = layout.bounds();
    frame.availableWidth = std::max(0.0, b.width() - frame.padding.left - frame.padding.right);
    const double preferred = std::max(0.0, 35 * frame.style.fontSize - frame.padding.left - frame.padding.right);
    frame.wrapWidth = std::min(frame.availableWidth, preferred);
    const ImageFlow flow = layoutImages(node.effectiveImages(), frame.availableWidth);
    frame.origin = QPointF(b.left() + frame.padding.left, b.top() + frame.padding.top + flow.height);
    return frame;
}

// The root and depth 1 use fixed paddings; the theme's own value applies from depth 2 on.
// Painting, text frame and badge bounds all read it here, which keeps them aligned.
EdgeInsets NodeRenderer::contentPadding(int depth, const ThemeVariables &variables)
{
    if (depth == 0) return {30, 10, 30, 10};
    if (depth == 1) return {25, 8, 25, 8};
    return variables.topicPadding;
}

// 99 is shown as it is, 100 becomes "99+", so the text stays within three characters.
QString NodeRenderer::collapsedCountText(std::size_t children)
{
    return children >= 100 ? QStringLiteral("99+") : QString::number(children);
}

// Starts from defaults for the depth and lets the node's style replace single values. The theme
// supplies colours only; size, weight and family do not depend on it.
TopicTextStyle NodeRenderer::resolveTopicTextStyle(const NodeData &node, const MindMapTheme &theme, int depth)
{
    const ThemeVariables &v = theme.variables();
    TopicTextStyle style;
    style.color = argbColor(depth == 0 ? v.rootColor : depth == 1 ? v.mainColor : v.color);
    style.fontSize = depth == 0 ? 25 : depth == 1 ? 16 : 14;
    style.fontWeight = depth == 0 ? 700 : 400;
    if (node.style) {
        const NodeStyle &s = *node.style;
        if (s.color) style.color = argbColor(*s.color);
        // An unusable size keeps the default for the depth, since zero or a non-number would spoil
        // the widths computed from it.
        if (s.fontSize && std::isfinite(*s.fontSize) && *s.fontSize > 0) style.fontSize = *s.fontSize;
        if (s.fontWeight) style.fontWeight = *s.fontWeight;
        style.fontFamily = s.fontFamily;
        if (s.textDecoration) style.decoration = *s.textDecoration;
    }
    return style;
}

// Sets images in rows, 8 units apart, with rectangles relative to the flow's own origin. Two
// images of 60 by 40 in a width of 100 land at (0, 0) and (0, 48), as 68 + 60 exceeds 100, and the
// height is 48 + 40 + 8 = 96.
ImageFlow NodeRenderer::layoutImages(const std::vector<ImageData> &images, double maxWidth)
{
    ImageFlow flow;
    if (images.empty()) return flow;
    double x = 0, y = 0, rowHeight = 0;
    for (const ImageData &image : images) {
        // An image wider than the row keeps its place at the row's start instead of leaving an
        // empty row. A width of zero turns wrapping off.
        if (maxWidth > 0 && x > 0 && x + image.width > maxWidth) {
            y += rowHeight + 8;
            rowHeight = 0;
            x = 0;
        }
        flow.rects.emplace_back(x, y, image.width, image.height);
        rowHeight = std::max(rowHeight, image.height);
        x += image.width + 8;
    }
    // The last 8 is the gap between the images and the topic below.
    flow.height = y + rowHeight + 8;
    return flow;
}

// Yields a non-empty range inside the text, or none. For length 5, (3, 10) becomes (3, 5), while
// (7, 9) clamps to (5, 5) and gives none. A reversed range is rejected, not swapped. The length
// must not be negative.
std::optional<std::pair<int, int>> NodeRenderer::normalizedTextRange(std::optional<TextRange> range, int length)
{
    if (!range || range->start < 0 || range->end < 0 || range->start == range->end) return std::nullopt;
    const int start = std::clamp(range->start, 0, length);
    const int end = std::clamp(range->end, 0, length);
    if (!(start < end)) return std::nullopt;
    return std::pair{start, end};
}

// None for the root and for nodes without children, as in drawNode; whether the indicator is
// currently switched on is left to the caller.
std::optional<QRectF> NodeRenderer::getExpandIndicatorBounds(const NodeData &node, const NodeLayout &layout,
                                                             const MindMapTheme &theme, int depth,
                                                             std::optional<bool> isLeftSide)
{
    if (node.children.empty() || depth == 0) return std::nullopt;
    const QPointF centre = nodeIndicatorCentre(layout.bounds(), theme.variables(), depth, nodeIsLeft(node, isLeftSide));
    return QRectF(centre.x() - 9, centre.y() - 9, 18, 18);
}

std::optional<QRectF> NodeRenderer::getHyperlinkIndicatorBounds(const NodeData &node, const NodeLayout &layout,
                                                                int depth, std::optional<bool> isLeftSide)
{
    if (!node.hyperLink || node.hyperLink->isEmpty()) return std::nullopt;
    // The theme affects only colours in this style, so the light one serves to get the font, and
    // the bounds hold for other themes too.
    const TopicTextStyle style = resolveTopicTextStyle(node, MindMapTheme::light(), depth);
    return nodeLinkMarkRect(layout.bounds(), style.font(), nodeIsLeft(node, isLeftSide));
}

// The badge stands at the bottom left of the padded area, 20 high. With 100 units of content width
// and a label of 120, the 134 wanted is held to 100, and nodeDrawBadge shortens the label to 86.
std::optional<QRectF> NodeRenderer::getBindingBadgeBounds(const NodeData &node, const NodeLayout &layout,
                                                          const MindMapTheme &theme, int depth)
{
    if (!node.binding) return std::nullopt;
    const QRectF b = layout.bounds();
    const EdgeInsets p = contentPadding(depth, theme.variables());
    const double textWidth = RenderText(node.binding->displayLabel(), nodeBadgeFont()).width();
    const double width = std::min(std::max(0.0, b.width() - p.left - p.right), textWidth + 14);
    return QRectF(b.left() + p.left, b.bottom() - p.bottom - 20, width, 20);
}

void NodeRenderer::drawNode(QPainter &painter, const NodeData &node, const NodeLayout &layout,
                            const MindMapTheme &theme, bool isSelected, int depth, double opacity,
                            const NodeImages &nodeImages, std::optional<bool> isLeftSide, bool showExpandedIndicator,
                            bool showCollapsedIndicator, std::optional<TextRange> composingRange,
                            std::optional<TextRange> selection, std::optional<QColor> selectionColor)
{
    const QRectF b = layout.bounds();
    // A non-finite opacity counts as fully opaque, and other values are held between 0 and 1.
    const double o = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    // Takes its painter as a parameter because it draws either straight to the target or into the
    // layer.
    auto draw = [&](QPainter &p) {
        const ThemeVariables &v = theme.variables();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // background and border
        const double radius = depth == 0 ? v.rootRadius : depth == 1 ? v.mainRadius : 3;
        // From depth 2 on the default fill is fully transparent; the alpha byte is tested below so
        // that no path is filled for nothing.
        Argb fill = depth == 0 ? v.rootBgColor : depth == 1 ? v.mainBgColor : 0x00000000u;
        if (node.style && node.style->background) fill = *node.style->background;
        QPainterPath box;
        nodeAddBox(box, p, b, radius);
        if ((fill >> 24) != 0) p.fillPath(box, argbColor(fill));
        if (depth <= 1) {
            // The root's border comes from the theme, while a depth 1 node takes its branch colour
            // when it has one.
            const Argb border = depth == 0 ? v.rootBorderColor : node.branchColor.value_or(v.mainColor);
            p.strokePath(box, QPen(argbColor(border), 2));
        }
        if (isSelected) {
            QPainterPath ring;
            ring.addRoundedRect(b.adjusted(-4, -4, 4, 4), v.mainRadius + 4, v.mainRadius + 4);
            p.strokePath(ring, QPen(argbColor(v.selectedColor), 2));
        }
        nodeDrawContent(p, node, b, theme, depth, nodeImages, isLeftSide, composingRange, selection, selectionColor);
        if (const auto badge = getBindingBadgeBounds(node, layout, theme, depth)) nodeDrawBadge(p, node, *badge, v);
        // The state of the node picks which of the two flags counts, so a caller can hide the
        // minus signs and still show the collapsed counts.
        if (!node.children.empty() && (node.expanded ? showExpandedIndicator : showCollapsedIndicator) && depth > 0)
            nodeDrawIndicator(p, node, nodeIndicatorCentre(b, v, depth, nodeIsLeft(node, isLeftSide)));
        p.restore();
    };
    // An opaque node is drawn directly, which saves the cost of a layer.
    if (o < 1) nodeWithOpacityLayer(painter, b.adjusted(-kNodeLayerMargin, -kNodeLayerMargin, kNodeLayerMargin, kNodeLayerMargin), o, draw);
    else draw(painter);
}

} // namespace mind_map
