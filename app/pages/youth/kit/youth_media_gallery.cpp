/*
 * Shows picture tiles that open one preview over all the pictures. The constructor cleans the
 * addresses, fixes the height and makes the tiles, in a scrolling strip when there are more than
 * three; after that only the geometry changes, through layoutTiles() on each resize. Tiles and
 * cleaned addresses share their indices, so a tile's position is also the preview's starting
 * index.
 */
#include "pages/youth/kit/youth_media_gallery.h"

#include "pages/youth/kit/youth_controls.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/image/desktop_image_preview_dialog.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

namespace {

// The hover veil over a tile's picture.
class YouthTileVeil : public QWidget {
public:
    // Mouse events pass through to the tile, which keeps the hover state. The veil reads that
    // state while painting, so the tile has to ask it to repaint on a change.
    YouthTileVeil(YouthDesktopAction *tile) : QWidget(tile), m_tile(tile)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_tile->hovered()) return;
        QPainter p(this);
        p.fillRect(rect(), youth_paint::withAlpha(ThemeUtil::titleColor(), youth_paint::pick(0.07, 0.055)));
    }

private:
    YouthDesktopAction *m_tile;
};

// A tile without a layout: the picture and the veil are both stretched over the whole tile in
// resizeEvent(), the veil raised to stay on top. The picture lets mouse events through, so that
// hover and click reach the tile.
class YouthGalleryTile : public YouthDesktopAction {
public:
    YouthGalleryTile(const QString &url, const QString &label, const QString &emptyText, std::function<void()> onTap,
                     QWidget *parent)
        : YouthDesktopAction(YouthDesktopAction::Params{label, std::move(onTap), false, true}, parent)
    {
        CachedImage::Params image;
        image.url = url;
        image.fit = ImageFit::cover;
        image.emptyText = emptyText;
        m_image = new CachedImage(std::move(image), this);
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_veil = new YouthTileVeil(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_image->setGeometry(rect());
        m_veil->setGeometry(rect());
        m_veil->raise();
        youth_paint::roundCorners(this, 8);
    }
    void hoverChanged() override { m_veil->update(); }

private:
    CachedImage *m_image = nullptr;
    YouthTileVeil *m_veil = nullptr;
};

} // namespace

// The set answers whether an address was seen and the list keeps the order: " a", "b", "", "a"
// gives "a", "b". Repeats are compared after trimming.
QStringList YouthMediaGallery::cleanImages(const QStringList &images)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &image : images) {
        const QString trimmed = image.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed)) continue;
        seen.insert(trimmed);
        result.append(trimmed);
    }
    return result;
}

// The images are read from m_params because `params` has been moved from by then; this relies on
// m_params being declared before m_images.
YouthMediaGallery::YouthMediaGallery(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_images(cleanImages(m_params.images))
{
    // No tile or scroll area is made here, so both pointers stay null and layoutTiles() has to
    // return early for an empty gallery.
    if (m_images.isEmpty()) {
        setFixedHeight(0);
        hide();
        return;
    }
    // With the default height, three pictures take 210 and four take 222; the tiles stay 210 high
    // either way.
    setFixedHeight(m_params.height + (scrolls() ? kScrollBarSpace : 0));
    QWidget *holder = this;
    if (scrolls()) {
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_strip = new QWidget;
        m_strip->setAutoFillBackground(false);
        m_scroll->setWidget(m_strip);
        holder = m_strip;
    }
    const int n = int(m_images.size());
    for (int i = 0; i < n; ++i) {
        const QString label = QStringLiteral("查看详情图片 %1，共 %2 张").arg(i + 1).arg(n);
        m_tiles.append(new YouthGalleryTile(m_images[i], label, m_params.emptyText, [this, i] { openPreview(i); }, holder));
    }
    layoutTiles();
}

void YouthMediaGallery::resizeEvent(QResizeEvent *)
{
    layoutTiles();
}

void YouthMediaGallery::layoutTiles()
{
    if (m_images.isEmpty()) return;
    const int columns = std::min<int>(int(m_images.size()), 3);
    // At a width of 620, two pictures get (620 - 10) / 2 = 305 each. Five pictures count as three
    // columns, (620 - 20) / 3 = 200, and the strip becomes 5 * 200 + 4 * 10 = 1040 wide. The lower
    // bound of 1 covers a gallery not yet given a useful width.
    const int tileWidth = std::max(1, (width() - (columns - 1) * kGap) / columns);
    if (m_scroll) {
        m_scroll->setGeometry(rect());
        m_strip->setFixedSize(int(m_tiles.size()) * tileWidth + (int(m_tiles.size()) - 1) * kGap, m_params.height);
    }
    for (int i = 0; i < m_tiles.size(); ++i) m_tiles[i]->setGeometry(i * (tileWidth + kGap), 0, tileWidth, m_params.height);
}

// The whole list is handed over, not just the clicked picture, so `index` has to be a position in
// the cleaned list. The names shown are the positions counted from 1.
void YouthMediaGallery::openPreview(int index) const
{
    DesktopImagePreviewDialog preview;
    for (int i = 0; i < m_images.size(); ++i) {
        DesktopImagePreviewItem item;
        item.key = m_images[i];
        item.canDisplay = true;
        item.name = QString::number(i + 1);
        preview.items.append(item);
    }
    preview.initialIndex = index;
    preview.saveNamePrefix = QString::fromLatin1(kSavePrefix);
    preview.show();
}
