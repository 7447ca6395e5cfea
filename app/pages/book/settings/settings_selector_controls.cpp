/*
 * Paints grids of colours and pictures and the two-part interface style selector, and turns clicks
 * into callbacks that carry a position. Layout, painting and hit testing share the same cell
 * rectangles, so a change of geometry belongs in those functions and in the height computed beside
 * them. Picture thumbnails live in one cache shared by the selectors: painting only looks them up,
 * and loading fills the cache and asks for a repaint. Selections come from outside through
 * setParams or setMode; a click reports a choice but does not change what is shown. Callbacks are
 * copied before they run, since the answer may replace the parameters that hold them.
 */
#include "pages/book/settings/settings_selector_controls.h"

#include "core/locator.h"
#include "core/singletons.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/settings/settings_row_controls.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/cached_image.h"
#include "widget/custom_popover_menu.h"
#include "widget/svg_asset_widget.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QHash>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

using namespace settings_controls;

namespace {

constexpr int kSelectorTitleHeight = 30;
constexpr int kSelectorBoxPadding = 8;
constexpr int kImageGap = 8;
constexpr double kImageAspect = 1.5;
// Has the proportions of kImageAspect. Pictures are decoded for up to twice this size, 300 by 200.
constexpr QSize kThumbnailSize(150, 100);

// Stored without the ":/" resource prefix, which addCellPicture puts in front.
const QString kAddImageAsset = QStringLiteral("assets/images/book/book_bg_selector_add.png");

std::optional<QColor> selectorColor(const QString &text)
{
    return EditorConfigLogic::colorFromText(text);
}

// A title that does not fit on one line takes two.
int selectorTitleHeight(const QString &title, int width)
{
    const bool fits = QFontMetrics(ThemeUtil::uiFont(13)).horizontalAdvance(title) <= width;
    return fits ? kSelectorTitleHeight : kSelectorTitleHeight + 18;
}

// The picture grids pass wrap = false, because gridCellRect starts their cells below a title of
// fixed height; a second line of title would run into the first row. There the title is elided
// instead.
void paintSelectorTitle(QPainter &p, int width, const QString &title, bool wrap = true)
{
    p.setFont(ThemeUtil::uiFont(13));
    p.setPen(settings_controls::secondaryTextColor());
    const int height = wrap ? selectorTitleHeight(title, width) : kSelectorTitleHeight;
    const QRect box(0, 0, width, height);
    if (height > kSelectorTitleHeight)
        p.drawText(box.adjusted(0, 5, 0, -5), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
    else
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(p.font()).elidedText(title, Qt::ElideRight, width));
}

// The 2 px pen runs 2.5 px outside `inner`, so the ring covers 1.5 to 3.5 px beyond it and leaves
// a small gap. The radius grows by the same 2.5 to keep the corners concentric.
void paintRing(QPainter &p, const QRectF &inner, double radius)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(kBrandArgb), 2));
    p.drawRoundedRect(inner.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2.5, radius + 2.5);
}

// A picture cropped to fill `cell` with rounded corners.
void paintCoverImage(QPainter &p, const QRectF &cell, const QImage &image)
{
    // The clip rounds the corners of both the placeholder and the picture; save and restore keep
    // it from affecting later cells.
    QPainterPath clip;
    clip.addRoundedRect(cell, 6, 6);
    p.save();
    p.setClipPath(clip);
    // Filled first, so it shows while a thumbnail has not arrived and behind transparent pixels.
    p.fillRect(cell, ThemeUtil::imagePlaceholderColor());
    if (!image.isNull()) {
        const QSizeF src = image.size();
        // The larger of the two ratios makes the picture cover the cell, and the excess is cut
        // evenly on both sides. A 300 x 100 picture in a 60 x 40 cell gives max(0.2, 0.4) = 0.4,
        // so a 150 x 100 part is shown, starting at x = 75.
        const double scale = std::max(cell.width() / src.width(), cell.height() / src.height());
        const QSizeF shown(cell.width() / scale, cell.height() / scale);
        const QRectF source((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        p.drawImage(cell, image, source);
    }
    p.restore();
}

// The add cell's picture tinted in the brand colour, decoded once.
const QImage &addCellPicture()
{
    static const QImage tinted = [] {
        QImage image(QStringLiteral(":/") + kAddImageAsset);
        // A picture that cannot be loaded stays null for the life of the process, and paintAddCell
        // then draws its dashed frame.
        if (image.isNull()) return image;
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        // SourceIn replaces the colour and keeps the picture's own alpha, which is why the image
        // is first converted to a format with an alpha channel.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), QColor::fromRgba(kBrandArgb));
        return image;
    }();
    return tinted;
}

void paintAddCell(QPainter &p, const QRectF &cell)
{
    const QImage &picture = addCellPicture();
    if (!picture.isNull()) {
        p.drawImage(cell, picture);
        return;
    }
    p.setPen(QPen(QColor::fromRgba(kBrandArgb), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // Moved in by half a pixel so that the 1 px line falls on whole pixels and stays inside the
    // cell.
    p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// Decoded picture thumbnails by source (a resource, or an absolute file), shared by
// every selector so that a rebuild of the panel draws without decoding again.
struct ThumbnailCache {
    // A failed decode is stored too, as a null image. It counts as present, so the file is not
    // tried again until the cache is reset.
    QHash<QString, QImage> images;
    // Files whose decode is running, so that several rows or selectors showing one file start a
    // single job.
    QHash<QString, bool> pending;
};

ThumbnailCache &thumbnails()
{
    static ThumbnailCache cache;
    // The static makes the registration happen once. The reset assigns an empty cache to the same
    // object, so a reference to it stays valid, though its contents are gone.
    static const bool registered = core::registerSingletonReset([] { thumbnails() = ThumbnailCache(); });
    Q_UNUSED(registered);
    return cache;
}

// Touches no shared state, so loadThumbnails can run it on a worker thread; storing the result in
// the cache is left to the caller. A file that cannot be read gives a null image.
QImage decodeThumbnail(const QString &file)
{
    QImageReader reader(file);
    // Applies the orientation stored in the picture's metadata, such as that of a rotated photo.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Asking for a reduced size before reading avoids holding a large picture in memory. The
    // shorter fit still fills 300 x 200: a 3000 x 2000 picture is read at 300 x 200, a 3000 x 1000
    // one at 600 x 200. Pictures within the limit are read as they are.
    if (size.isValid() && (size.width() > kThumbnailSize.width() * 2 || size.height() > kThumbnailSize.height() * 2))
        reader.setScaledSize(size.scaled(kThumbnailSize * 2, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

// Cells laid out in `columns` columns of `aspect`:1 below the title, inset so that the
// selection ring stays inside the control.
constexpr int kGridInset = 3;

// The position is computed in fractions and rounded at the end, so errors do not add up along a
// row. For a width of 218 and 3 columns a cell is (218 - 6 - 16) / 3 = 65.33 wide and 43.56 high
// at an aspect of 1.5; cell 4 is row 1, column 1, at x = 76.33 and y = 85.56, rounded to 76 and
// 86.
QRect gridCellRect(int width, int columns, double aspect, int cell)
{
    const double cellWidth = (width - 2 * kGridInset - kImageGap * (columns - 1)) / double(columns);
    const double cellHeight = cellWidth / aspect;
    const int row = cell / columns;
    const int column = cell % columns;
    return QRectF(kGridInset + column * (cellWidth + kImageGap),
                  kSelectorTitleHeight + 4 + row * (cellHeight + kImageGap), cellWidth, cellHeight)
        .toRect();
}

// Derived from the last cell, so it follows any change in gridCellRect. QRect::bottom() is the
// last row of pixels inside the rectangle, hence the + 1; the 8 is the margin below. Without cells
// 38 px remain.
int gridHeight(int width, int columns, double aspect, int cells)
{
    if (cells <= 0) return kSelectorTitleHeight + 8;
    const QRect last = gridCellRect(width, columns, aspect, cells - 1);
    return last.bottom() + 1 + 8;
}

} // namespace

void settings_controls::showDeleteMenu(QWidget *anchor, QPoint localPos, const QString &title,
                                       std::function<void()> onDelete)
{
    QWidget *window = anchor->window();
    // The menu is placed in the coordinates of the top-level window, whereas the mouse handlers
    // have positions relative to the selector.
    const QPoint at = anchor->mapTo(window, localPos);
    CustomPopoverMenu::showAtPoint({CustomPopoverMenuItem{.title = title, .onTap = std::move(onDelete)}}, anchor, at);
}

// ---- ColorSelectorItem --------------------------------------------------------------

ColorSelectorItem::ColorSelectorItem(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    // Without tracking, Qt sends move events only while a button is down, and the cursor could not
    // follow the cells.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth, since the number of pixels per row depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ColorSelectorItem::setParams(Params params)
{
    // Compared before the move below empties the argument's place in the comparison. Despite its
    // name the flag is also set when custom colours are removed, so the control shrinks as well.
    const bool grew = params.customColors.size() != m_params.customColors.size() || params.hasCustom != m_params.hasCustom;
    m_params = std::move(params);
    if (grew) {
        setFixedHeight(heightForWidth(width()));
        updateGeometry();
    }
    update();
}

// Grid 0 holds the preset colours and grid 1 the custom ones. Grid 1 has one cell more than it has
// colours, for the add button, and none at all without hasCustom.
int ColorSelectorItem::cellCount(int grid) const
{
    if (grid == 0) return int(m_params.colors.size());
    return m_params.hasCustom ? int(m_params.customColors.size()) + 1 : 0;
}

// Cells are square and share the width left by the box's padding. The minimum of 1 keeps the size
// positive before the widget has a real width.
double ColorSelectorItem::cellSize(int width) const
{
    return std::max(1.0, (width - 2.0 * kSelectorBoxPadding) / kColumns);
}

// Adds up what cellRect and boxRect lay out: title, padding, preset rows, a second padding with
// the custom rows, padding, and 6 px below the box. These three have to change together, or cells
// leave the box.
int ColorSelectorItem::heightForWidth(int width) const
{
    const double cell = cellSize(width);
    // Rounds up to whole rows: exactly kColumns cells take one row, one more takes two, and none
    // takes zero.
    auto rows = [](int count) { return (count + kColumns - 1) / kColumns; };
    int contentRows = rows(cellCount(0));
    double gridsHeight = contentRows * cell;
    if (m_params.hasCustom) gridsHeight += kSelectorBoxPadding + rows(cellCount(1)) * cell;
    return selectorTitleHeight(m_params.title, width) + int(std::ceil(gridsHeight + 2 * kSelectorBoxPadding)) + 6;
}

QRect ColorSelectorItem::boxRect() const
{
    const int top = selectorTitleHeight(m_params.title, width());
    return QRect(0, top, width(), std::max(0, height() - top - 6));
}

// In the custom grid the add button has index -1 and sits at position 0, so custom colour 0 sits
// at position 1. An invalid or outdated cell gives an empty rectangle, which contains no point and
// is therefore not hit by cellAt.
QRect ColorSelectorItem::cellRect(SelectorCell cell) const
{
    if (!cell.isValid()) return {};
    const double size = cellSize(width());
    const int position = cell.grid == 0 ? cell.index : cell.index + 1;
    if (position < 0 || position >= cellCount(cell.grid)) return {};
    double top = selectorTitleHeight(m_params.title, width()) + kSelectorBoxPadding;
    // The custom grid starts below the preset rows and one more padding.
    if (cell.grid == 1) top += ((cellCount(0) + kColumns - 1) / kColumns) * size + kSelectorBoxPadding;
    const int row = position / kColumns;
    const int column = position % kColumns;
    return QRectF(kSelectorBoxPadding + column * size, top + row * size, size, size).toRect();
}

SelectorCell ColorSelectorItem::cellAt(QPoint pos) const
{
    for (int grid = 0; grid < 2; ++grid) {
        for (int i = 0; i < cellCount(grid); ++i) {
            // Turns a position back into an index with the shift that cellRect undoes, so the
            // first cell of grid 1 comes out as {1, -1}, the add button.
            const SelectorCell cell{grid, grid == 0 ? i : i - 1};
            if (cellRect(cell).contains(pos)) return cell;
        }
    }
    return {};
}

void ColorSelectorItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSelectorTitle(p, width(), m_params.title);
    p.setPen(QPen(outlineColor(), 1));
    p.setBrush(controlSurfaceColor());
    p.drawRoundedRect(QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    auto paintColor = [&](const QRect &cell, const QString &text, bool selected) {
        // Leaves 5 px around the circle; the selection ring reaches 3.5 px out and so stays within
        // its cell.
        const double diameter = std::min(cell.width(), cell.height()) - 10.0;
        // QRect::center() names a whole pixel, and the added half moves the circle to that pixel's
        // middle.
        const QRectF circle(cell.center().x() + 0.5 - diameter / 2, cell.center().y() + 0.5 - diameter / 2, diameter,
                            diameter);
        p.setPen(QPen(outlineColor(), 0.8));
        // A text that yields no colour is filled with transparent, so the cell shows just its
        // outline.
        p.setBrush(selectorColor(text).value_or(Qt::transparent));
        p.drawEllipse(circle);
        if (selected) paintRing(p, circle, diameter / 2);
    };
    for (int i = 0; i < cellCount(0); ++i) paintColor(cellRect({0, i}), m_params.colors[i], i == m_params.selected);
    if (!m_params.hasCustom) return;
    const QRect add = cellRect({1, -1});
    const double addSize = std::min(add.width(), add.height()) - 8.0;
    SvgAssetWidget::paint(p, QRectF(add), QStringLiteral("assets/svgs/add_circle_fill.svg"), addSize,
                          QColor::fromRgba(kBrandArgb));
    for (int i = 0; i < int(m_params.customColors.size()); ++i)
        paintColor(cellRect({1, i}), m_params.customColors[i], i == m_params.customSelected);
}

void ColorSelectorItem::mouseMoveEvent(QMouseEvent *event)
{
    const SelectorCell cell = cellAt(event->position().toPoint());
    // An add button without a callback does nothing when clicked, so it does not get the hand
    // cursor.
    const bool inert = cell.grid == 1 && cell.index < 0 && !m_params.onAdd;
    setCursor(cell.isValid() && !inert ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ColorSelectorItem::mousePressEvent(QMouseEvent *event)
{
    const SelectorCell cell = cellAt(event->position().toPoint());
    if (!cell.isValid()) return;
    event->accept();
    if (event->button() == Qt::RightButton) {
        // Preset colours and the add button cannot be deleted, so a right click on them opens no
        // menu.
        if (cell.grid != 1 || cell.index < 0) return;
        const int index = cell.index;
        // The menu gets copies of the callback and the index and no pointer to this selector, so
        // it still works if the selector is rebuilt while the menu is open.
        auto remove = m_params.onRemove;
        showDeleteMenu(this, event->position().toPoint(), QStringLiteral("删除颜色"), [remove, index] {
            if (remove) remove(index);
        });
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // Holds its own copy of the callback: if the receiver answers with setParams, m_params is
    // replaced and the function stored there is destroyed while the call is still running.
    std::function<void()> action;
    if (cell.grid == 0) {
        if (m_params.onSelected) action = [fn = m_params.onSelected, i = cell.index] { fn(i); };
    } else if (cell.index < 0) {
        action = m_params.onAdd;
    } else if (m_params.onCustomSelected) {
        action = [fn = m_params.onCustomSelected, i = cell.index] { fn(i); };
    }
    if (action) action();
}

void ColorSelectorItem::resizeEvent(QResizeEvent *)
{
    const int wanted = heightForWidth(width());
    // Setting the height causes another resize event. The width is the same then, so the
    // comparison holds and the sequence ends.
    if (height() != wanted) setFixedHeight(wanted);
}

// ---- ImageSelectorItem --------------------------------------------------------------

ImageSelectorItem::ImageSelectorItem(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    loadThumbnails();
}

void ImageSelectorItem::setParams(Params params)
{
    // Compared before the parameters are moved. When only the selection or the callbacks differ,
    // the layout and the thumbnails are kept and a repaint is enough.
    const bool sameImages = params.images == m_params.images && params.ownImages == m_params.ownImages;
    m_params = std::move(params);
    if (!sameImages) {
        updateGeometry();
        // The width can still be 0 before the first layout, so at least 1 is used.
        setMinimumHeight(heightForWidth(std::max(width(), 1)));
        loadThumbnails();
    }
    update();
}

// With own pictures, cell 0 is the add button and picture i sits in cell i + 1; built-in pictures
// start at cell 0. The painting and mouse code below apply the same offset.
int ImageSelectorItem::cellCount() const
{
    return int(m_params.images.size()) + (m_params.ownImages ? 1 : 0);
}

QRect ImageSelectorItem::cellRect(int cell) const
{
    if (cell < 0 || cell >= cellCount()) return {};
    return gridCellRect(width(), kColumns, kImageAspect, cell);
}

int ImageSelectorItem::cellAt(QPoint pos) const
{
    for (int i = 0; i < cellCount(); ++i)
        if (cellRect(i).contains(pos)) return i;
    return -1;
}

int ImageSelectorItem::heightForWidth(int width) const
{
    return gridHeight(width, kColumns, kImageAspect, cellCount());
}

// Looks up without decoding, so it is cheap enough for each paint. Built-in pictures are keyed by
// resource path. An own picture is keyed by its resolved file, which loadThumbnails leaves in a
// dynamic property named after the path; until that is there, the result is null and the
// placeholder shows.
QImage ImageSelectorItem::thumbnail(int image) const
{
    const QString path = m_params.images.value(image);
    if (path.isEmpty()) return {};
    if (!m_params.ownImages) return thumbnails().images.value(QStringLiteral(":/") + path);
    const QString file = property(("file:" + path).toUtf8().constData()).toString();
    return file.isEmpty() ? QImage() : thumbnails().images.value(file);
}

// Built-in pictures are decoded here and now, so they are ready at the first paint. Own pictures
// take several steps: the configuration resolves the path to a file, a worker decodes it, and the
// finished handler stores the image and repaints.
void ImageSelectorItem::loadThumbnails()
{
    if (!m_params.ownImages) {
        for (const QString &path : m_params.images) {
            const QString resource = QStringLiteral(":/") + path;
            if (!thumbnails().images.contains(resource)) thumbnails().images.insert(resource, decodeThumbnail(resource));
        }
        return;
    }
    if (!Get::isRegistered<EditorConfigLogic>()) return;
    auto config = Get::find<EditorConfigLogic>();
    QPointer<ImageSelectorItem> self(this);
    for (const QString &path : m_params.images) {
        config->resolveDiyBgImageFile(path, this, [self, path](std::optional<QString> file) {
            // The answer may come after the selector is gone, or without a file; in both cases
            // there is nothing to show.
            if (!self || !file) return;
            // Set before the cache is consulted, because thumbnail() needs the file name even when
            // the image is already cached.
            self->setProperty(("file:" + path).toUtf8().constData(), *file);
            auto &cache = thumbnails();
            if (cache.images.contains(*file)) {
                self->update();
                return;
            }
            if (cache.pending.value(*file)) return;
            cache.pending.insert(*file, true);
            auto *watcher = new QFutureWatcher<QImage>(self);
            // With the selector as context the handler runs on the selector's thread, not on the
            // worker, so the cache is changed without a lock.
            QObject::connect(watcher, &QFutureWatcher<QImage>::finished, self, [self, watcher, file = *file] {
                thumbnails().images.insert(file, watcher->result());
                thumbnails().pending.remove(file);
                // Deleted later because this code runs inside the watcher's own signal.
                watcher->deleteLater();
                if (self) self->update();
            });
            // Started after the connection is made, so that a decode that ends quickly is not
            // missed.
            watcher->setFuture(QtConcurrent::run(decodeThumbnail, *file));
        });
    }
}

void ImageSelectorItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintSelectorTitle(p, width(), m_params.title, false);
    const int offset = m_params.ownImages ? 1 : 0;
    if (m_params.ownImages) paintAddCell(p, cellRect(0));
    for (int i = 0; i < int(m_params.images.size()); ++i) {
        const QRectF cell = cellRect(i + offset);
        paintCoverImage(p, cell, thumbnail(i));
        // Drawn after the picture and outside its cell, so the cell's clip does not cut it.
        if (i == m_params.selected) paintRing(p, cell, 6);
    }
}

void ImageSelectorItem::mouseMoveEvent(QMouseEvent *event)
{
    const int cell = cellAt(event->position().toPoint());
    const bool inert = m_params.ownImages && cell == 0 && !m_params.onAdd;
    setCursor(cell >= 0 && !inert ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ImageSelectorItem::mousePressEvent(QMouseEvent *event)
{
    const int cell = cellAt(event->position().toPoint());
    if (cell < 0) return;
    event->accept();
    const int offset = m_params.ownImages ? 1 : 0;
    // -1 stands for the add button, which exists only with own pictures; otherwise this is the
    // position in m_params.images.
    const int image = cell - offset;
    if (event->button() == Qt::RightButton) {
        // Built-in pictures cannot be deleted: no menu.
        if (!m_params.ownImages || image < 0) return;
        auto remove = m_params.onRemove;
        showDeleteMenu(this, event->position().toPoint(), QStringLiteral("删除图片"), [remove, image] {
            if (remove) remove(image);
        });
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (image < 0) {
        if (auto add = m_params.onAdd) add();
        return;
    }
    if (auto select = m_params.onSelected) select(image);
}

// ---- CloudImageSelectorItem ---------------------------------------------------------

CloudImageSelectorItem::CloudImageSelectorItem(Params params, QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // m_params is still empty at this point, so setParams sees the items as new and creates their
    // views.
    setParams(std::move(params));
}

void CloudImageSelectorItem::setParams(Params params)
{
    // The keys are compared in order, so an added, removed or reordered picture rebuilds the
    // views, while a changed selection keeps them and avoids loading the pictures again.
    QStringList before, after;
    for (const auto &item : m_params.items) before << item.qiniuKey;
    for (const auto &item : params.items) after << item.qiniuKey;
    m_params = std::move(params);
    if (before != after || m_images.size() != m_params.items.size()) {
        // The old views are deleted at once and the list is cleared right after, so that
        // placeImages does not meet a deleted view.
        qDeleteAll(m_images);
        m_images.clear();
        for (const auto &item : m_params.items) {
            CachedImage::Params image;
            image.url = item.qiniuKey;
            image.fit = ImageFit::cover;
            image.cacheWidth = kThumbnailSize.width() * 2;
            auto *view = new CachedImage(std::move(image), this);
            // Clicks and moves pass through the picture to this selector, whose cellAt decides
            // what was hit.
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            view->show();
            m_images << view;
        }
        updateGeometry();
        setMinimumHeight(heightForWidth(std::max(width(), 1)));
        // Needed here because no resize event follows when the selector's size stays the same.
        placeImages();
    }
    update();
}

QRect CloudImageSelectorItem::cellRect(int cell) const
{
    if (cell < 0 || cell >= cellCount()) return {};
    return gridCellRect(width(), ImageSelectorItem::kColumns, kImageAspect, cell);
}

int CloudImageSelectorItem::cellAt(QPoint pos) const
{
    for (int i = 0; i < cellCount(); ++i)
        if (cellRect(i).contains(pos)) return i;
    return -1;
}

int CloudImageSelectorItem::heightForWidth(int width) const
{
    return gridHeight(width, ImageSelectorItem::kColumns, kImageAspect, cellCount());
}

// View i belongs to cell i + 1, after the add button, and is set 1 px inside its cell.
void CloudImageSelectorItem::placeImages()
{
    for (int i = 0; i < int(m_images.size()); ++i) m_images[i]->setGeometry(cellRect(i + 1).adjusted(1, 1, -1, -1));
}

void CloudImageSelectorItem::resizeEvent(QResizeEvent *)
{
    placeImages();
}

// The pictures are child widgets and draw themselves over this surface. The ring lies outside the
// cell, so they do not cover it.
void CloudImageSelectorItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintSelectorTitle(p, width(), m_params.title, false);
    paintAddCell(p, cellRect(0));
    for (int i = 0; i < int(m_params.items.size()); ++i) {
        const QRectF cell = cellRect(i + 1);
        if (i == m_params.selected) paintRing(p, cell, 6);
    }
}

void CloudImageSelectorItem::mouseMoveEvent(QMouseEvent *event)
{
    const int cell = cellAt(event->position().toPoint());
    setCursor(cell >= 0 && !(cell == 0 && !m_params.onAdd) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CloudImageSelectorItem::mousePressEvent(QMouseEvent *event)
{
    const int cell = cellAt(event->position().toPoint());
    if (cell < 0) return;
    event->accept();
    // -1 is the add button, which has no delete menu; from 0 on it is the position in
    // m_params.items.
    const int item = cell - 1;
    if (event->button() == Qt::RightButton) {
        if (item < 0) return;
        auto remove = m_params.onRemove;
        showDeleteMenu(this, event->position().toPoint(), QStringLiteral("删除图片"), [remove, item] {
            if (remove) remove(item);
        });
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (item < 0) {
        if (auto add = m_params.onAdd) add();
        return;
    }
    if (auto select = m_params.onSelected) select(item);
}

// ---- EditorChromeModeSelectorItem ---------------------------------------------------

class EditorChromeModeSelectorItem::Half final : public QWidget {
public:
    Half(EditorChromeModeSelectorItem *owner, EditorChromeMode mode) : QWidget(owner), m_owner(owner), m_mode(mode)
    {
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        AccessibleInfo::setRole(this, QAccessible::RadioButton);
        AccessibleInfo::setLabel(this, label(mode) + QStringLiteral("模式"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Read from the owner at each paint. A half keeps no selected state of its own, so the two
        // cannot both appear selected.
        const bool current = m_owner->mode() == m_mode;
        // The reference binds to a temporary optional holding a copy of the palette, and C++
        // extends its life to the end of this function.
        const auto &palette = Get::isRegistered<EditorConfigLogic>()
                                  ? std::optional(Get::find<EditorConfigLogic>()->editorThemePalette())
                                  : std::nullopt;
        const QColor selected = palette ? palette->selectedColor() : QColor::fromRgba(0x1F0099FF);
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        if (current) {
            p.setPen(Qt::NoPen);
            p.setBrush(selected);
            p.drawRoundedRect(box, 6, 6);
        }
        // Laid over the selected fill, so a half that is both current and focused shows the two
        // together. A fully transparent overlay is skipped.
        const QColor overlay = resolveEditorChromeModeOverlay({.focused = hasFocus()}, selected);
        if (overlay.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(overlay);
            p.drawRoundedRect(box, 6, 6);
        }
        QFont font = ThemeUtil::uiFont(13, current ? QFont::DemiBold : QFont::Medium);
        p.setFont(font);
        p.setPen(current ? (palette ? palette->brandTextColor() : QColor::fromRgba(kBrandArgb)) : titleColor());
        p.drawText(rect(), Qt::AlignCenter, label(m_mode));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_owner->choose(m_mode);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !event->isAutoRepeat()) {
            m_owner->choose(m_mode);
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        // The overlay depends on hasFocus(), so gaining or losing focus needs a repaint.
        update();
        QWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        update();
        QWidget::focusOutEvent(e);
    }

private:
    EditorChromeModeSelectorItem *m_owner;
    EditorChromeMode m_mode;
};

EditorChromeModeSelectorItem::EditorChromeModeSelectorItem(EditorChromeMode mode,
                                                           std::function<void(EditorChromeMode)> onChanged,
                                                           QWidget *parent)
    : QWidget(parent), m_mode(mode), m_onChanged(std::move(onChanged))
{
    // 30 px of title, 38 of bar and 44 for the description, which starts 6 px below the bar and so
    // has 38 px for its wrapped lines.
    setFixedHeight(112);
    m_halves[0] = new Half(this, EditorChromeMode::adaptive);
    m_halves[1] = new Half(this, EditorChromeMode::transparent);
    // Comes after both halves are created, because setMode marks and repaints them.
    setMode(mode);
}

// Like description, treats anything other than adaptive as the transparent mode.
QString EditorChromeModeSelectorItem::label(EditorChromeMode mode)
{
    return mode == EditorChromeMode::adaptive ? QStringLiteral("清晰融合") : QStringLiteral("通透背景");
}

QString EditorChromeModeSelectorItem::description(EditorChromeMode mode)
{
    return mode == EditorChromeMode::adaptive ? QStringLiteral("自动融合背景色，优先保持界面层次与文字清晰")
                                              : QStringLiteral("让背景纹理透过工具栏和边栏，复杂背景可能影响辨识");
}

QWidget *EditorChromeModeSelectorItem::half(EditorChromeMode mode) const
{
    return m_halves[mode == EditorChromeMode::adaptive ? 0 : 1];
}

// The way in for the mode from outside; it does not call m_onChanged. The halves are repainted for
// their highlight and this widget for the description, which changes with the mode.
void EditorChromeModeSelectorItem::setMode(EditorChromeMode mode)
{
    m_mode = mode;
    AccessibleInfo::setSelected(m_halves[0], mode == EditorChromeMode::adaptive);
    AccessibleInfo::setSelected(m_halves[1], mode == EditorChromeMode::transparent);
    m_halves[0]->update();
    m_halves[1]->update();
    update();
}

// Reports the choice without storing it: the highlight moves when the receiver calls setMode, and
// stays where it is if the receiver declines. Choosing the current mode reports nothing.
void EditorChromeModeSelectorItem::choose(EditorChromeMode mode)
{
    if (mode == m_mode || !m_onChanged) return;
    auto changed = m_onChanged;
    changed(mode);
}

namespace {
constexpr int kChromeBarTop = 30;
constexpr int kChromeBarHeight = 38;
} // namespace

void EditorChromeModeSelectorItem::resizeEvent(QResizeEvent *)
{
    const int halfWidth = width() / 2;
    m_halves[0]->setGeometry(0, kChromeBarTop, halfWidth, kChromeBarHeight);
    // The right half takes what the division leaves: a width of 217 gives 108 and 109, with no
    // uncovered column at the edge.
    m_halves[1]->setGeometry(halfWidth, kChromeBarTop, width() - halfWidth, kChromeBarHeight);
}

void EditorChromeModeSelectorItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(ThemeUtil::uiFont(14));
    p.setPen(titleColor());
    p.drawText(QRect(0, 0, width(), kChromeBarTop), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("界面样式"));
    const QRectF bar(0.5, kChromeBarTop + 0.5, width() - 1.0, kChromeBarHeight - 1.0);
    const auto &palette = Get::isRegistered<EditorConfigLogic>()
                              ? std::optional(Get::find<EditorConfigLogic>()->editorThemePalette())
                              : std::nullopt;
    p.setPen(QPen(palette ? palette->controlOutlineColor() : outlineColor(), 1));
    p.setBrush(controlSurfaceColor());
    p.drawRoundedRect(bar, 8, 8);
    p.setPen(QPen(settings_controls::dividerColor(), 1));
    // Whole-number division on purpose matches the edge between the halves in resizeEvent. The
    // line is 38 - 22 = 16 px long, and the halves' fills stop 3 px short of it on either side.
    const double mid = width() / 2;
    p.drawLine(QPointF(mid, kChromeBarTop + 11), QPointF(mid, kChromeBarTop + kChromeBarHeight - 11));
    p.setFont(ThemeUtil::uiFont(12));
    p.setPen(settings_controls::secondaryTextColor());
    const QRect text(0, kChromeBarTop + kChromeBarHeight + 6, width(), height() - kChromeBarTop - kChromeBarHeight - 6);
    p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, description(m_mode));
}
