/*
 * Draws SVG assets through two process-wide caches, one of parsed renderers and one of finished
 * pixmaps. The static functions do the work: sizeAt() finds the logical size, render() rasterises
 * and tints, paint() centres the result, and the widget calls them with its own parameters. The
 * caches have no lock, so calls belong on the one thread that paints.
 */
#include "widget/svg_asset_widget.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

// The cache owns the renderer and deletes it when it is pushed out, so use the pointer at once and
// do not keep it across another call. A file that fails to parse is cached too.
QSvgRenderer *renderer(const QString &assetPath)
{
    static QCache<QString, QSvgRenderer> cache(128);
    if (QSvgRenderer *r = cache.object(assetPath)) return r;
    auto *r = new QSvgRenderer(SvgAssetWidget::resourcePath(assetPath));
    cache.insert(assetPath, r);
    return r;
}

} // namespace

SvgAssetWidget::SvgAssetWidget(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QSizeF s = sizeAt(m_params.assetPath, m_params.width);
    if (m_params.width) setMinimumSize(s.toSize());
}

void SvgAssetWidget::setColor(const QColor &color)
{
    if (m_params.color == color) return;
    m_params.color = color;
    update();
}

void SvgAssetWidget::setAssetPath(const QString &path)
{
    if (m_params.assetPath == path) return;
    m_params.assetPath = path;
    updateGeometry();
    update();
}

QSize SvgAssetWidget::sizeHint() const
{
    return sizeAt(m_params.assetPath, m_params.width).toSize();
}

QString SvgAssetWidget::resourcePath(const QString &assetPath)
{
    if (assetPath.startsWith(QLatin1Char(':')) || assetPath.startsWith(QLatin1Char('/'))) return assetPath;
    return QStringLiteral(":/") + assetPath;
}

bool SvgAssetWidget::isValidAsset(const QString &assetPath)
{
    return QFile::exists(resourcePath(assetPath)) && renderer(assetPath)->isValid();
}

QSizeF SvgAssetWidget::sizeAt(const QString &assetPath, std::optional<double> width)
{
    QSvgRenderer *r = renderer(assetPath);
    QSizeF own = r->isValid() ? QSizeF(r->viewBoxF().size()) : QSizeF(0, 0);
    // A drawing without a usable view box falls back to its default size.
    if (own.isEmpty() && r->isValid()) own = r->defaultSize();
    if (!width) return own;
    // An unknown own width gives a square; otherwise the ratio is kept, so a 24 by 12 drawing at
    // width 16 becomes 16 by 8.
    if (own.width() <= 0) return QSizeF(*width, *width);
    return QSizeF(*width, *width * own.height() / own.width());
}

QPixmap SvgAssetWidget::render(const QString &assetPath, std::optional<double> width, const QColor &color,
                               double devicePixelRatio)
{
    const QSizeF logical = sizeAt(assetPath, width);
    // Rounded up so that no edge is lost to a fraction: 15 wide at a ratio of 1.5 is 22.5, so 23
    // pixels.
    const QSize physical(int(std::ceil(logical.width() * devicePixelRatio)),
                         int(std::ceil(logical.height() * devicePixelRatio)));
    if (physical.isEmpty()) return {};
    static QCache<QString, QPixmap> cache(256);
    const QString key = QStringLiteral("%1|%2x%3|%4")
                            .arg(assetPath)
                            .arg(physical.width())
                            .arg(physical.height())
                            .arg(color.isValid() ? color.rgba() : 0u);
    if (QPixmap *cached = cache.object(key)) return *cached;

    QImage img(physical, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted below.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        renderer(assetPath)->render(&p, QRectF(QPointF(0, 0), QSizeF(physical)));
        if (color.isValid()) {
            // Source-in keeps the drawing's coverage and replaces its colour, so with an opaque
            // tint a half transparent edge stays half transparent.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(img.rect(), color);
        }
    }
    QPixmap pm = QPixmap::fromImage(img);
    pm.setDevicePixelRatio(devicePixelRatio);
    // The cache takes ownership, hence a separate object on the heap; pixmaps share their data, so
    // the copy costs little.
    cache.insert(key, new QPixmap(pm));
    return pm;
}

void SvgAssetWidget::paint(QPainter &p, const QRectF &box, const QString &assetPath, std::optional<double> width,
                           const QColor &color)
{
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = render(assetPath, width, color, dpr);
    if (pm.isNull()) return;
    const QSizeF s = pm.deviceIndependentSize();
    p.drawPixmap(QPointF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2), pm);
}

void SvgAssetWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, rect(), m_params.assetPath, m_params.width, m_params.color);
}
