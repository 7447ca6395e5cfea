/*
 * Paints the post's image tiles and turns mouse input on them into calls on the logic. The logic
 * owns the image list and the drag indexes; refresh() matches tiles to that list by key, places
 * them, and hands each one its flags through applyStates(). Tiles let the pointer through, so
 * press, move and release reach the strip, which tests them against the grid and the tiles' own
 * button rectangles. A press that moves far enough becomes a drag whose source and target are kept
 * in the logic; endDrag() reads the target back before it clears both.
 */
#include "pages/circle/post_editor/circle_post_editor_images.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/circle/post_editor/circle_post_editor_logic.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/svg_asset_widget.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace {

// Decode widths in image pixels. The widest tile is 128, so 384 is three times that; a long image
// is at least four times as tall as wide, so 192 pixels of width still bring 768 rows or more.
constexpr int kDecodeWidth = 384;
constexpr int kLongDecodeWidth = 192;
// Manhattan distance that turns a press into a drag: 2 right and 2 down is enough, 3 right alone
// is not.
constexpr int kDragSlop = 4;
constexpr double kTileRadius = 8;

// The local copy, decoded at the tile's width instead of its full size.
QImage decodeTilePicture(const QString &file, bool longImage)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // The size is that of the stored pixels, before the orientation transform, so for a picture
    // stored on its side the limit applies to the stored width.
    const QSize full = reader.size();
    const int width = longImage ? kLongDecodeWidth : kDecodeWidth;
    // A 4000 x 3000 picture is read at 384 x 288. The product is taken in 64 bits, and the height
    // is held at 1 or more because a very flat picture, such as 10000 x 20, would otherwise round
    // down to 0. Pictures without a known size, or already narrow enough, are read as they are.
    if (full.isValid() && full.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, int(qint64(full.height()) * width / full.width()))));
    // A file that cannot be read gives a null image, which roundedPicture() answers with a text on
    // the placeholder.
    return reader.read();
}

// A white icon from the rendered-asset cache.
void paintIcon(QPainter &p, const QRectF &box, const QString &asset)
{
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap icon = SvgAssetWidget::render(asset, box.width(), Qt::white, ratio);
    // The pixmap's size is in device pixels; divided by its ratio it gives the logical size, so
    // the icon is centred in the box at its own proportions instead of being stretched to fill it.
    const QSizeF shown = QSizeF(icon.size()) / icon.devicePixelRatio();
    p.drawPixmap(QRectF(box.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), icon, QRectF(icon.rect()));
}

// Leaves the painter's pen and font changed; the later steps of paintOverlay() set their own
// before they use them.
void paintBadge(QPainter &p, const QRect &rect, const QString &text, const QColor &fill)
{
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    p.fillPath(path, fill);
    p.setPen(Qt::white);
    p.setFont(ThemeUtil::uiFont(11, QFont::DemiBold));
    p.drawText(rect, Qt::AlignCenter, text);
}

} // namespace

// ---- the tile -----------------------------------------------------------------------------

// The painted layer above a stored picture.
class CirclePostEditorTile::Overlay : public QWidget {
public:
    // A child of the tile because a widget paints before its children: badges drawn by the tile
    // itself would be hidden under the CachedImage.
    explicit Overlay(CirclePostEditorTile *tile) : QWidget(tile), m_tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_tile->paintOverlay(p);
    }

private:
    CirclePostEditorTile *m_tile;
};

CirclePostEditorTile::CirclePostEditorTile(const CircleEditorImage &image, bool floating, QWidget *parent)
    : QWidget(parent), m_key(image.qiniuKey), m_long(image.isLongImage()), m_floating(floating)
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // the strip takes the pointer
    // A local file wins over the stored key, and it is decoded right here, so building a tile
    // costs one picture read. That is why refresh() reuses tiles.
    if (!image.file.isEmpty()) {
        m_local = decodeTilePicture(image.file, m_long);
    } else {
        CachedImage::Params params;
        params.url = image.qiniuKey;
        params.fit = ImageFit::cover;
        params.cacheWidth = m_long ? kLongDecodeWidth : kDecodeWidth;
        params.resizePolicy = ImageResizePolicy::fit;
        params.canDisplay = image.imageAvailable;
        m_stored = new CachedImage(params, this);
        m_stored->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_overlay = new Overlay(this);
    m_overlay->raise();
}

void CirclePostEditorTile::setState(int index, bool cover, bool dragging, bool dropTarget, bool hovering, bool interactive)
{
    // applyStates() runs on pointer moves during a drag, for all tiles; this test keeps the
    // unchanged ones from repainting.
    if (m_index == index && m_cover == cover && m_dragging == dragging && m_dropTarget == dropTarget
        && m_hovering == hovering && m_interactive == interactive)
        return;
    m_index = index;
    m_cover = cover;
    m_dragging = dragging;
    m_dropTarget = dropTarget;
    m_hovering = hovering;
    m_interactive = interactive;
    update();
    m_overlay->update();
}

void CirclePostEditorTile::setSide(int side)
{
    if (size() != QSize(side, side)) resize(side, side);
}

void CirclePostEditorTile::resizeEvent(QResizeEvent *)
{
    if (m_stored) m_stored->setGeometry(rect());
    m_overlay->setGeometry(rect());
}

QRect CirclePostEditorTile::coverBadgeRect() const
{
    return m_cover ? QRect(6, 6, 34, 20) : QRect();
}

QRect CirclePostEditorTile::longBadgeRect() const
{
    // With the cover badge shown, the long badge moves below it: 6 + 20 high + 4 gap = 30.
    return m_long ? QRect(6, m_cover ? 30 : 6, 34, 20) : QRect();
}

QRect CirclePostEditorTile::handleRect() const
{
    return QRect(4, height() - kButtonSide - 4, kButtonSide, kButtonSide);
}

QRect CirclePostEditorTile::editRect() const
{
    // An empty rectangle both hides the button and makes the strip's hit test fail, since it
    // contains no point.
    if (m_dragging || m_floating) return {};
    const int w = m_cover ? 58 : 40;
    return QRect(width() - w - 4, height() - kButtonSide - 4, w, kButtonSide);
}

QRect CirclePostEditorTile::removeRect() const
{
    if (m_dragging || m_floating) return {};
    return QRect(width() - 22 - 4, 4, 22, 22);
}

QString CirclePostEditorTile::editLabel() const
{
    return m_cover ? QStringLiteral("编辑首图") : QStringLiteral("编辑");
}

// The picture cropped, scaled and rounded once per size: a frame only copies it.
QPixmap CirclePostEditorTile::roundedPicture()
{
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // m_local does not change after construction, so the pixel size is the only thing that can
    // outdate the cache. Both a new side and a move to a screen with another ratio change it: side
    // 100 is 100 pixels at ratio 1 and 150 at 1.5.
    if (m_rounded.size() == pixels && !m_rounded.isNull()) return m_rounded;
    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), QSizeF(pixels));
    QPainterPath clip;
    // The canvas has no ratio of its own yet, so radius and font size are multiplied by hand.
    clip.addRoundedRect(box, kTileRadius * ratio, kTileRadius * ratio);
    p.setClipPath(clip);
    p.fillRect(box, ThemeUtil::imagePlaceholderColor());
    if (!m_local.isNull()) {
        const ImagePlacement placed = placeImage(m_local.size(), box, ImageFit::cover, Qt::AlignCenter);
        p.drawImage(placed.target, m_local, placed.source);
    } else if (!m_stored) {
        p.setPen(ThemeUtil::mutedTextColor());
        p.setFont(ThemeUtil::uiFont(int(12 * ratio)));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("暂无图片"));
    }
    p.end();
    m_rounded = QPixmap::fromImage(canvas);
    // Set only after painting; from here on a 150 pixel pixmap at ratio 1.5 draws as 100 logical
    // pixels.
    m_rounded.setDevicePixelRatio(ratio);
    return m_rounded;
}

void CirclePostEditorTile::paintEvent(QPaintEvent *)
{
    if (m_stored) return; // the cached image child paints the picture
    QPainter p(this);
    p.drawPixmap(0, 0, roundedPicture());
}

void CirclePostEditorTile::paintOverlay(QPainter &p)
{
    // Painted from back to front: dimming and veil first, then badges and buttons, the drop border
    // last so that nothing covers it. The floating copy skips the dimming and the veil, and its
    // edit and remove rectangles are empty.
    const QRectF box(rect());
    if (m_dragging && !m_floating) {
        // The place the dragged image left.
        p.fillRect(box, QColor(0, 0, 0, 90));
    }
    if (showsVeil() && !m_floating) {
        p.fillRect(box, QColor(0, 0, 0, 46));
        paintIcon(p, QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), QStringLiteral("assets/svgs/zoom_in.svg"));
    }
    if (m_cover) paintBadge(p, coverBadgeRect(), QStringLiteral("封面"), CircleDialogKit::accentBlue());
    if (m_long) paintBadge(p, longBadgeRect(), QStringLiteral("长图"), QColor(0, 0, 0, 150));
    const QRect handle = handleRect();
    QPainterPath handlePath;
    handlePath.addRoundedRect(handle, 6, 6);
    p.fillPath(handlePath, QColor(0, 0, 0, 110));
    paintIcon(p, QRectF(handle).adjusted(3, 3, -3, -3), QStringLiteral("assets/svgs/drag_handle.svg"));
    if (!editRect().isEmpty()) {
        QPainterPath edit;
        edit.addRoundedRect(editRect(), 6, 6);
        p.fillPath(edit, QColor(0, 0, 0, 130));
        p.setPen(Qt::white);
        p.setFont(ThemeUtil::uiFont(11, QFont::Medium));
        p.drawText(editRect(), Qt::AlignCenter, editLabel());
    }
    if (!removeRect().isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(removeRect());
        paintIcon(p, QRectF(removeRect()).adjusted(5, 5, -5, -5), QStringLiteral("assets/svgs/close.svg"));
    }
    if (m_dropTarget) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(CircleDialogKit::accentBlue(), 2));
        // The inset of 1 keeps the whole 2 pixel line inside the tile, where it is not clipped.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kTileRadius, kTileRadius);
    }
}

// ---- the strip ----------------------------------------------------------------------------

CirclePostEditorImageStrip::CirclePostEditorImageStrip(std::shared_ptr<CirclePostEditorLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    // Without tracking, move events would come only with a button held, and neither the veil nor
    // the handle's tooltip could appear.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    refresh();
}

CirclePostEditorImageStrip::~CirclePostEditorImageStrip() = default;

int CirclePostEditorImageStrip::tileSide(int innerWidth)
{
    // Five tiles and the four gaps of 10 between them fill the row: a width of 600 gives (600 -
    // 40) / 5 = 112. At 800 the result 152 is held at 128; at 400 the result 72 is raised to 88
    // and only four tiles fit in a row.
    return std::clamp((innerWidth - 40) / 5, 88, 128);
}

QSize CirclePostEditorImageStrip::sizeHint() const
{
    // 600 stands in until the strip has a width.
    return QSize(600, heightForWidth(width() > 0 ? width() : 600));
}

QSize CirclePostEditorImageStrip::minimumSizeHint() const
{
    return QSize(0, heightForWidth(width() > 0 ? width() : 600));
}

int CirclePostEditorImageStrip::heightForWidth(int width) const
{
    const int count = int(m_logic->images().size());
    // With no images the strip takes no height at all.
    if (count == 0) return 0;
    const int side = tileSide(width);
    // The last tile in a row needs no gap after it, hence the extra kGap. At 600 wide with side
    // 112 this is 610 / 122 = 5 per row; 600 / 122 would give 4. Seven images then take two rows,
    // 2 * 112 + 10 = 234 high.
    const int perRow = std::max(1, (width + kGap) / (side + kGap));
    const int rows = (count + perRow - 1) / perRow;
    return rows * side + (rows - 1) * kGap;
}

QRect CirclePostEditorImageStrip::tileGeometry(int index) const
{
    const int side = this->side();
    // Must stay the same formula as in heightForWidth(), or tiles would fall outside the height
    // reserved for them. Index 6 at five per row is column 1, row 1.
    const int perRow = std::max(1, (width() + kGap) / (side + kGap));
    return QRect((index % perRow) * (side + kGap), (index / perRow) * (side + kGap), side, side);
}

int CirclePostEditorImageStrip::indexAt(QPoint point) const
{
    for (int i = 0; i < m_tiles.size(); ++i)
        if (tileGeometry(i).contains(point)) return i;
    // A point in a gap, or after the last tile, belongs to no tile.
    return -1;
}

void CirclePostEditorImageStrip::refresh()
{
    const QList<CircleEditorImage> &images = m_logic->images();
    QList<CirclePostEditorTile *> kept;
    QList<CirclePostEditorTile *> old = m_tiles;
    for (const CircleEditorImage &image : images) {
        auto found = std::find_if(old.begin(), old.end(), [&](CirclePostEditorTile *t) { return t->key() == image.qiniuKey; });
        if (found != old.end()) {
            kept << *found;
            // A matched tile leaves the pool, so two images with the same key never share one
            // widget. What remains in the pool at the end has no image any more.
            old.erase(found);
        } else {
            auto *tile = new CirclePostEditorTile(image, false, this);
            tile->show();
            kept << tile;
        }
    }
    // Deletion waits for the event loop; hiding takes the tile off the screen at once.
    for (CirclePostEditorTile *gone : old) gone->deleteLater(), gone->hide();
    m_tiles = kept;
    // A drag cannot go on once the logic is busy or its source index is gone. m_tiles is already
    // the new list here, because endDrag() makes the logic notify and that may lead back into
    // refresh().
    if (m_drag.isActive() && (m_logic->busy() || m_drag.from() >= m_tiles.size())) endDrag(false);
    const int wanted = heightForWidth(width());
    if (height() != wanted || minimumHeight() != wanted) {
        setFixedHeight(wanted);
        updateGeometry();
    }
    layoutTiles();
    applyStates();
}

void CirclePostEditorImageStrip::layoutTiles()
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setGeometry(tileGeometry(i));
    }
    if (m_floating) {
        m_floating->setSide(side());
        m_floating->move(m_drag.floatingTopLeft().toPoint());
        // Tiles added by a refresh during the drag would otherwise lie above the copy.
        m_floating->raise();
    }
}

void CirclePostEditorImageStrip::applyStates()
{
    const bool interactive = !m_logic->busy();
    const auto dragging = m_logic->draggingIndex();
    const auto hover = m_logic->hoverIndex();
    for (int i = 0; i < m_tiles.size(); ++i) {
        // An empty optional equals no index, so without a drag these flags are false. The first
        // tile is the cover, and the hover veil is held back for as long as something is dragged.
        m_tiles[i]->setState(i, i == 0, interactive && dragging == i, interactive && hover == i,
                             !dragging && m_hoverTile == i, interactive);
    }
}

// A soft shadow under the dragged copy, drawn once per tile size (a blur effect on the
// moving copy would filter it again at every frame).
void CirclePostEditorImageStrip::paintEvent(QPaintEvent *)
{
    if (!m_floating) return;
    const int side = m_floating->width();
    constexpr int spread = 14;
    if (m_shadow.isNull() || m_shadowSide != side) {
        QImage image(side + 2 * spread, side + 2 * spread, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Seven nested rounded squares, 14 down to 2 pixels larger on each side, each add a little
        // black: one layer at the outer edge, all seven close to the tile.
        for (int i = spread; i > 0; i -= 2) {
            p.setBrush(QColor(0, 0, 0, 10));
            p.drawRoundedRect(QRectF(spread - i, spread - i, side + 2 * i, side + 2 * i), kTileRadius + i, kTileRadius + i);
        }
        p.end();
        m_shadow = QPixmap::fromImage(image);
        m_shadowSide = side;
    }
    QPainter p(this);
    // Shifted down by 6, the shadow reaches 14 pixels past the copy's sides, 8 above it and 20
    // below it.
    p.drawPixmap(m_floating->pos() + QPoint(-spread, 6 - spread), m_shadow);
}

void CirclePostEditorImageStrip::resizeEvent(QResizeEvent *)
{
    const int wanted = heightForWidth(width());
    // The number of rows depends on the width. Setting the height causes another resize event at
    // the same width, where the height already matches, so this ends after one round.
    if (height() != wanted) setFixedHeight(wanted);
    layoutTiles();
}

void CirclePostEditorImageStrip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    m_pressIndex = indexAt(event->position().toPoint());
    m_pressPoint = event->position().toPoint();
    m_pressOnButton = false;
    if (m_pressIndex < 0) return;
    const QPoint local = m_pressPoint - tileGeometry(m_pressIndex).topLeft();
    CirclePostEditorTile *tile = m_tiles[m_pressIndex];
    // Remembered so that a press on a button can only end as a click and never start a drag.
    m_pressOnButton = tile->editRect().contains(local) || tile->removeRect().contains(local);
}

void CirclePostEditorImageStrip::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        const int hover = indexAt(point);
        if (hover != m_hoverTile) {
            m_hoverTile = hover;
            applyStates();
        }
        updateToolTip(point);
        return;
    }
    if (m_pressIndex < 0 || m_pressOnButton) return;
    if (!m_drag.isActive()) {
        // While busy the tiles are plain: no drag starts.
        if (m_logic->busy() || (point - m_pressPoint).manhattanLength() < kDragSlop) return;
        // Starts from where the button went down, not from the current point, so the pixels
        // already travelled are not lost.
        m_drag.begin(m_pressIndex, int(m_tiles.size()), m_pressPoint, tileGeometry(m_pressIndex).topLeft());
        m_floating = new CirclePostEditorTile(m_logic->images().at(m_pressIndex), true, this);
        m_floating->setState(m_pressIndex, m_pressIndex == 0, true, false, false, false);
        m_floating->setSide(side());
        m_floating->show();
        m_hoverTile = -1;
        // Comes after the floating tile is complete: the logic notifies, and a refresh() that
        // follows from it places that tile.
        m_logic->setDragIndexes(m_pressIndex, std::nullopt);
    }
    const int from = m_drag.from();
    m_drag.move(point, point, [this, from](QPointF p) {
        const int at = indexAt(p.toPoint());
        return at == from ? -1 : at;
    });
    const int over = indexAt(point);
    // A gap and the source's own place both count as no target.
    const std::optional<int> target = over >= 0 && over != from ? std::optional<int>(over) : std::nullopt;
    // The margins cover the shadow's reach (14 at the sides, 20 below) at the old and the new
    // position; smaller ones would leave traces behind.
    const QRect before = m_floating->geometry().adjusted(-16, -16, 16, 24);
    m_floating->move(m_drag.floatingTopLeft().toPoint());
    m_floating->raise();
    update(before.united(m_floating->geometry().adjusted(-16, -16, 16, 24)));
    if (target != m_logic->hoverIndex()) m_logic->setDragIndexes(from, target);
    else applyStates();
}

void CirclePostEditorImageStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    if (m_drag.isActive()) {
        endDrag(true);
        return;
    }
    const int index = indexAt(event->position().toPoint());
    // A click counts only if it is released on the tile where it began.
    if (index < 0 || index != m_pressIndex) return;
    m_pressIndex = -1;
    const QPoint local = event->position().toPoint() - tileGeometry(index).topLeft();
    CirclePostEditorTile *tile = m_tiles[index];
    std::shared_ptr<CirclePostEditorLogic> logic = m_logic;
    if (tile->removeRect().contains(local)) {
        // A copy, because the logic reads the image again after it has removed it from the list
        // this would otherwise refer to.
        const CircleEditorImage image = logic->images().at(index);
        logic->_removeImage(image);
    } else if (tile->editRect().contains(local)) {
        core::spawnDetached(logic->_editImage(index), QStringLiteral("CirclePostEditorImageStrip.edit"));
    } else {
        logic->_previewEditorImages(index);
    }
}

void CirclePostEditorImageStrip::endDrag(bool drop)
{
    const auto [from, to] = m_drag.end();
    // Read now, since the reset of the indexes below wipes it.
    const std::optional<int> target = m_logic->hoverIndex();
    if (m_floating) {
        update(m_floating->geometry().adjusted(-16, -16, 16, 24));
        m_floating->hide();
        m_floating->deleteLater();
        m_floating = nullptr;
    }
    m_pressIndex = -1;
    std::shared_ptr<CirclePostEditorLogic> logic = m_logic;
    // Cleared before the reorder: both indexes count in the old order and would mark the wrong
    // tiles afterwards.
    logic->setDragIndexes(std::nullopt, std::nullopt);
    if (drop && target && from >= 0 && *target != from) logic->_reorderImage(from, *target);
    (void)to;
}

void CirclePostEditorImageStrip::leaveEvent(QEvent *)
{
    if (m_hoverTile >= 0) {
        m_hoverTile = -1;
        applyStates();
    }
    m_toolTipTile = -1;
    // Makes a tooltip timer that is still waiting do nothing when it fires.
    ++m_toolTipGeneration;
}

void CirclePostEditorImageStrip::updateToolTip(QPoint point)
{
    const int index = indexAt(point);
    const bool onHandle =
        index >= 0 && m_tiles[index]->handleRect().contains(point - tileGeometry(index).topLeft());
    const int tile = onHandle ? index : -1;
    if (tile == m_toolTipTile) return;
    m_toolTipTile = tile;
    // Each change of handle gets a new number, and a timer shows its text only if its number is
    // still current. Moving from one handle to another therefore starts the full wait again.
    const quint64 generation = ++m_toolTipGeneration;
    if (m_toolTipShown) {
        QToolTip::hideText();
        m_toolTipShown = false;
    }
    if (tile < 0) return;
    // The strip may be destroyed during the wait; the guarded pointer is then null.
    QPointer<CirclePostEditorImageStrip> self(this);
    const QPoint global = mapToGlobal(point);
    m_toolTipTimer = core::Scheduler::instance().after(
        kHandleToolTipMs,
        [self, generation, global] {
            if (!self || generation != self->m_toolTipGeneration) return;
            self->m_toolTipShown = true;
            QToolTip::showText(global, QStringLiteral("拖拽排序"), self);
        },
        this);
}
