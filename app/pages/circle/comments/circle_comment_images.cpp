/*
 * Lays out and draws a comment's pictures for whatever width the column gets. A resize leads to
 * layoutFor(), which throws the old thumbnails away and builds new ones, because box and decode
 * size both depend on the width. heightFor() repeats the same box and grid arithmetic without
 * widgets, so the two have to change together. A left click travels from the thumbnail through its
 * callback to openPreview(), which hands over the whole list and the clicked index.
 */
#include "pages/circle/comments/circle_comment_images.h"

#include "pages/circle/comments/circle_comment_image_sizing.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/image/desktop_image_preview_dialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace {

constexpr double kThumbnailRadius = 6;

// Falls back to 1 without a widget or with a ratio that is not positive, so that the decode size
// is never scaled by zero.
double commentImagesRatio(const QWidget *widget)
{
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

} // namespace

// ---- one thumbnail --------------------------------------------------------------------

CircleCommentThumbnail::CircleCommentThumbnail(const CircleCommentImageEntity &image, int index, QSizeF box, bool cover,
                                               std::function<void(int)> onOpen, QWidget *parent)
    : QWidget(parent), m_index(index), m_box(box), m_available(image.imageAvailable.value_or(true)),
      m_onOpen(std::move(onOpen))
{
    const CircleCommentImageSizing sizing(image.width, image.height);
    const bool isLong = sizing.isLongImage();
    // The ratio comes from the parent, which already sits in the window, while this widget is
    // still under construction.
    const QSize decode = sizing.decodeSize(box, cover, commentImagesRatio(parent));
    CachedImage::Params params;
    params.url = image.qiniuKey.value_or(QString());
    params.width = box.width();
    params.height = box.height();
    params.fit = cover ? ImageFit::cover : ImageFit::contain;
    // A long image is cropped to its box, so it is anchored at the top and shows its beginning;
    // other pictures are centred.
    params.alignment = isLong ? (Qt::AlignTop | Qt::AlignHCenter) : Qt::AlignCenter;
    params.scale = 1;
    params.cacheWidth = decode.width();
    params.cacheHeight = decode.height();
    params.resizePolicy = ImageResizePolicy::fit;
    params.canDisplay = m_available;
    m_image = new CachedImage(params, this);
    // The picture covers the whole thumbnail. Without this it could take the mouse events that
    // mouseReleaseEvent() waits for.
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An unavailable image gets no badge even when it is long, as there is no picture to describe.
    m_badge = isLong && m_available && box.width() >= CircleCommentImageSizing::kBadgeMinWidth;
    if (m_badge) {
        auto *badge = new QLabel(QStringLiteral("长图"), this);
        badge->setTextFormat(Qt::PlainText);
        QFont font = ThemeUtil::uiFont(11, QFont::Medium);
        badge->setFont(font);
        badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 133); border-radius: 4px;"
                                            " padding: 2px 6px; }"));
        // Leaves 6 px on either side, matching the move below: a 64 px box allows a badge of at
        // most 52 px.
        badge->setMaximumWidth(int(box.width()) - 12);
        badge->adjustSize();
        badge->move(6, 6);
        badge->raise();
        m_badgeLabel = badge;
    }
    setCursor(m_available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QString kind = isLong ? QStringLiteral("长图") : QStringLiteral("图片");
    setAccessibleName(m_available ? QStringLiteral("查看评论%1%2").arg(kind).arg(index + 1) : QStringLiteral("图片不可显示"));
    setEnabled(true);
    resize(box.toSize());
}

// The picture is a child and paints over the rounded placeholder, so its corners are cut with a
// mask of the same radius. The mask is in pixels of the current size and has to be rebuilt on each
// resize.
void CircleCommentThumbnail::resizeEvent(QResizeEvent *)
{
    m_image->setGeometry(rect());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kThumbnailRadius, kThumbnailRadius);
    m_image->setMask(QRegion(path.toFillPolygon().toPolygon()));
    if (m_badgeLabel) m_badgeLabel->raise();
}

void CircleCommentThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kThumbnailRadius, kThumbnailRadius);
    p.fillPath(path, ThemeUtil::imagePlaceholderColor());
}

// The click counts on release and only inside the thumbnail, so dragging off it before letting go
// cancels the opening.
void CircleCommentThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_available || !rect().contains(event->position().toPoint())) return;
    if (m_onOpen) m_onOpen(m_index);
}

// ---- the list -------------------------------------------------------------------------

CircleCommentImages::CircleCommentImages(QList<CircleCommentImageEntity> images, QWidget *parent)
    : QWidget(parent), m_images(std::move(images))
{
    // Parent layouts ask for heightForWidth() only when the size policy carries this flag.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Rounds up so the last row is not clipped. Five images at width 352 make 3 columns of 112 px
// tiles in 2 rows: 2 × 112 + 8 = 232. No images, or a column with no room, give 0.
int CircleCommentImages::heightFor(const QList<CircleCommentImageEntity> &images, int width)
{
    if (images.isEmpty()) return 0;
    if (images.size() == 1) {
        const CircleCommentImageSizing sizing(images.first().width, images.first().height);
        return int(std::ceil(sizing.singleBox(width).height()));
    }
    const auto grid = CircleCommentImageSizing::grid(int(images.size()), width);
    if (grid.columns <= 0) return 0;
    // Integer division rounded up: 4 images in 3 columns give (4 + 2) / 3 = 2 rows.
    const int rows = int((images.size() + grid.columns - 1) / grid.columns);
    return int(std::ceil(rows * grid.tile + (rows - 1) * CircleCommentImageSizing::kGridSpacing));
}

int CircleCommentImages::heightForWidth(int width) const
{
    return heightFor(m_images, width);
}

QSize CircleCommentImages::sizeHint() const
{
    const int w = width() > 0 ? width() : int(CircleCommentImageSizing::kDefaultWidth);
    return QSize(w, heightForWidth(w));
}

void CircleCommentImages::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFor(width());
}

// Unavailable images stay in the list, marked as not displayable. This keeps the thumbnail's index
// valid as the preview's starting index.
void CircleCommentImages::openPreview(int index) const
{
    QList<DesktopImagePreviewItem> items;
    for (const CircleCommentImageEntity &image : m_images) {
        DesktopImagePreviewItem item;
        item.key = image.qiniuKey.value_or(QString());
        if (image.width) item.width = int(*image.width);
        if (image.height) item.height = int(*image.height);
        item.canDisplay = image.imageAvailable.value_or(true);
        if (image.id) item.name = QString::number(*image.id);
        items.append(item);
    }
    DesktopImagePreviewDialog{.items = items, .initialIndex = index, .saveNamePrefix = QString::fromLatin1(kPreviewPrefix)}
        .show();
}

void CircleCommentImages::layoutFor(int width)
{
    // Resizes that change only the height keep the thumbnails, and with them the pictures already
    // loaded. m_images is set once in the constructor, so the width is the only input that can
    // change.
    if (width == m_laidOutWidth) return;
    m_laidOutWidth = width;
    qDeleteAll(m_thumbnails);
    m_thumbnails.clear();
    if (m_images.isEmpty() || width <= 0) return;
    const auto open = [this](int index) { openPreview(index); };
    if (m_images.size() == 1) {
        const CircleCommentImageEntity &image = m_images.first();
        const CircleCommentImageSizing sizing(image.width, image.height);
        const QSizeF box = sizing.singleBox(width);
        // A lone image is cropped only when it is long; any other is shown whole inside its box.
        if (box.isEmpty()) return;
        auto *thumb = new CircleCommentThumbnail(image, 0, box, sizing.isLongImage(), open, this);
        // toAlignedRect() rounds outwards to whole pixels, so a fractional box never loses an
        // edge.
        thumb->setGeometry(QRectF(QPointF(0, 0), box).toAlignedRect());
        thumb->show();
        m_thumbnails.append(thumb);
        return;
    }
    const auto grid = CircleCommentImageSizing::grid(int(m_images.size()), width);
    if (grid.columns <= 0) return;
    const double step = grid.tile + CircleCommentImageSizing::kGridSpacing;
    for (int i = 0; i < m_images.size(); ++i) {
        const int row = i / grid.columns;
        const int column = i % grid.columns;
        // Grid tiles are square whatever the picture's shape, hence the cover mode for each of
        // them.
        auto *thumb = new CircleCommentThumbnail(m_images[i], i, QSizeF(grid.tile, grid.tile), true, open, this);
        thumb->setGeometry(QRectF(column * step, row * step, grid.tile, grid.tile).toAlignedRect());
        thumb->show();
        m_thumbnails.append(thumb);
    }
}
