/*
 * Shows a network picture or, while there is none to show, a placeholder for the reason. build()
 * decides from the parameters between unavailable, empty, error and a load; startLoad() takes the
 * picture from the cache or starts a load whose callbacks settle the state. setState() is the one
 * place that changes the state, swaps a caller's placeholder widget and reports to onChanged, and
 * paintEvent() draws what results. Evictions run detached from the widgets, with one set of
 * resolved URLs shared by all instances to prevent doubles.
 */
#include "widget/cached_image.h"

#include "core/async.h"
#include "core/singletons.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <cmath>

namespace {

QSet<QString> &runningImageEvictions()
{
    static QSet<QString> set;
    return set;
}

const bool g_cachedImageResetRegistered = core::registerSingletonReset([] { runningImageEvictions().clear(); });

// Takes its strings by value because the coroutine goes on after startEviction() has returned. A
// failed removal is logged and not passed on, so the mark is still taken away at the end and the
// picture can be evicted again later.
QCoro::Task<> runImageEviction(QString url, QString address)
{
    try {
        co_await ImageCacheUtil::evict(address);
    } catch (...) {
        LogUtil::w(QStringLiteral("移除不可显示图片的缓存失败：") + core::describeException(std::current_exception()));
    }
    // The mark stays until a later turn of the event loop even when the removal finished
    // at once, so rebuilds of the same picture during this turn start no second one.
    core::Completer<void> cachedImageEvictionTurn;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [cachedImageEvictionTurn]() mutable { cachedImageEvictionTurn.complete(); },
        Qt::QueuedConnection);
    co_await cachedImageEvictionTurn;
    runningImageEvictions().remove(url);
}

// `free` is the room left over: with 20 to spare, left or top gives 0, right or bottom 20, and any
// other flag the middle, 10.
double imageAlignedOffset(double free, Qt::Alignment alignment, Qt::Orientation orientation)
{
    if (orientation == Qt::Horizontal) {
        if (alignment & Qt::AlignLeft) return 0;
        if (alignment & Qt::AlignRight) return free;
    } else {
        if (alignment & Qt::AlignTop) return 0;
        if (alignment & Qt::AlignBottom) return free;
    }
    return free / 2;
}

QPointF imageAlignedPoint(QSizeF inner, QSizeF outer, Qt::Alignment alignment)
{
    return {imageAlignedOffset(outer.width() - inner.width(), alignment, Qt::Horizontal),
            imageAlignedOffset(outer.height() - inner.height(), alignment, Qt::Vertical)};
}

} // namespace

// Either the source is cropped or the destination shrinks, so the fits other than `fill` keep the
// proportions. Take a 200×100 picture in a 100×100 box, centred: `contain` draws all of it at
// 100×50, 25 down; `cover` draws the middle 100×100, starting at x 50, over the whole box.
ImagePlacement placeImage(QSizeF input, const QRectF &box, ImageFit fit, Qt::Alignment alignment)
{
    const QSizeF output = box.size();
    // Also keeps the ratios below from dividing by zero; the caller gets two empty rectangles.
    if (input.isEmpty() || output.isEmpty()) return {};
    QSizeF source = input;
    QSizeF destination = output;
    switch (fit) {
    case ImageFit::fill:
        break;
    case ImageFit::contain:
        destination = input.scaled(output, Qt::KeepAspectRatio);
        break;
    case ImageFit::cover:
        source = output.scaled(input, Qt::KeepAspectRatio);
        break;
    case ImageFit::fitWidth:
        // A box wider in proportion than the picture crops its height: 100×200 in 100×100 shows
        // 100 of the 200 rows. Otherwise the full picture is drawn, at most as high as the box.
        // `fitHeight` mirrors this with the sides exchanged.
        if (output.width() / output.height() > input.width() / input.height()) {
            source = QSizeF(input.width(), input.width() * output.height() / output.width());
        } else {
            destination = QSizeF(output.width(), input.height() * output.width() / input.width());
        }
        break;
    case ImageFit::fitHeight:
        if (output.width() / output.height() > input.width() / input.height()) {
            destination = QSizeF(input.width() * output.height() / input.height(), output.height());
        } else {
            source = QSizeF(input.height() * output.width() / output.height(), input.height());
        }
        break;
    case ImageFit::none:
        source = QSizeF(std::min(input.width(), output.width()), std::min(input.height(), output.height()));
        destination = source;
        break;
    case ImageFit::scaleDown:
        destination = input;
        if (destination.width() > output.width() || destination.height() > output.height())
            destination = input.scaled(output, Qt::KeepAspectRatio);
        break;
    }
    return {QRectF(imageAlignedPoint(source, input, alignment), source),
            QRectF(box.topLeft() + imageAlignedPoint(destination, output, alignment), destination)};
}

ImageStatePlaceholder::Metrics ImageStatePlaceholder::metrics(std::optional<double> width, std::optional<double> height,
                                                              std::optional<double> maxWidth,
                                                              std::optional<double> maxHeight, const QString &text)
{
    double reference = 0;
    if (width && height) reference = std::min(*width, *height);
    else if (width) reference = *width;
    else if (height) reference = *height;
    else if (maxWidth && maxHeight) reference = std::min(*maxWidth, *maxHeight);
    else reference = 64;
    Metrics m;
    // A reference of 40 gives 14.4, raised to 18; 64 gives 23.04; 100 gives 36, cut to 32. A zero
    // or negative reference takes the fixed 22.
    m.iconSize = reference > 0 ? std::clamp(reference * 0.36, 18.0, 32.0) : 22.0;
    const double availableWidth = width.value_or(maxWidth.value_or(INFINITY));
    const double availableHeight = height.value_or(maxHeight.value_or(INFINITY));
    // Both limits must hold: an own side goes before the allowed room, and a side unknown in both
    // counts as unlimited. An avatar 40 wide thus shows only its icon.
    m.showText = !text.isEmpty() && availableWidth >= 70 && availableHeight >= 58;
    return m;
}

void ImageStatePlaceholder::paint(QPainter &p, const QRectF &box, const QString &iconAsset, const QString &text,
                                  const Metrics &metrics)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(box, ThemeUtil::imagePlaceholderColor());
    const QColor colour = ThemeUtil::placeholderColor();
    const QFont font = ThemeUtil::uiFont(11, QFont::Medium);
    const QFontMetricsF fm(font);
    const double gap = 6;
    const double textHeight = metrics.showText ? fm.height() : 0;
    const double columnHeight = metrics.iconSize + (metrics.showText ? gap + textHeight : 0);
    const double top = box.top() + (box.height() - columnHeight) / 2;
    const QRectF icon(box.center().x() - metrics.iconSize / 2, top, metrics.iconSize, metrics.iconSize);
    SvgAssetWidget::paint(p, icon, iconAsset, metrics.iconSize, colour);
    if (metrics.showText) {
        const QRectF line(box.left() + 4, icon.bottom() + gap, box.width() - 8, textHeight);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, fm.elidedText(text, Qt::ElideRight, line.width()));
    }
    p.restore();
}

// build() reaches setState(), so onChanged may run before the constructor returns and the caller
// holds the pointer; the callback should use its argument.
CachedImage::CachedImage(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (m_params.width) setFixedWidth(int(std::lround(*m_params.width)));
    if (m_params.height) setFixedHeight(int(std::lround(*m_params.height)));
    build(true);
}

// The callbacks of a load test whether m_alive has expired. It is the last member declared and so
// is destroyed first, before m_load; keep that order, so that a callback during the destruction of
// the load finds the widget gone.
CachedImage::~CachedImage()
{
    *m_alive = false;
}

void CachedImage::setParams(Params params)
{
    // Compared before m_params is overwritten. These are the values that decide which picture is
    // loaded and how it is decoded; a change of `fit`, `alignment` or a text needs only a repaint.
    const bool addressChanged = params.url.trimmed() != m_params.url.trimmed() || params.canDisplay != m_params.canDisplay
        || params.cacheWidth != m_params.cacheWidth || params.cacheHeight != m_params.cacheHeight
        || params.resizePolicy != m_params.resizePolicy || params.centerSlice != m_params.centerSlice;
    m_params = std::move(params);
    if (m_params.width) setFixedWidth(int(std::lround(*m_params.width)));
    if (m_params.height) setFixedHeight(int(std::lround(*m_params.height)));
    build(addressChanged);
    update();
}

bool CachedImage::isEvictionRunning(const QString &address)
{
    return runningImageEvictions().contains(ImageCacheUtil::resolveImageUrl(address));
}

void CachedImage::startEviction(const QString &address)
{
    const QString url = ImageCacheUtil::resolveImageUrl(address);
    if (url.isEmpty()) return;
    if (runningImageEvictions().contains(url)) return;
    runningImageEvictions().insert(url);
    core::spawnDetached(runImageEviction(url, address), QStringLiteral("CachedImage.evict"));
}

void CachedImage::build(bool addressChanged)
{
    const QString address = m_params.url.trimmed();
    if (!m_params.canDisplay) {
        m_load.reset();
        m_image = QImage();
        m_loadedUrl.clear();
        startEviction(address);
        setState(State::unavailable);
        return;
    }
    if (address.isEmpty()) {
        m_load.reset();
        m_image = QImage();
        m_loadedUrl.clear();
        setState(State::empty);
        return;
    }
    const QString url = ImageCacheUtil::resolveImageUrl(address);
    if (url.isEmpty()) {
        // Not a web address: refused without touching the disk.
        m_load.reset();
        m_image = QImage();
        m_loadedUrl.clear();
        setState(State::error);
        return;
    }
    // m_loadedUrl is set when a load starts, so a running load is kept as well as a finished one.
    // After a failure this test does not hold, and setParams() with the same address tries again.
    if (!addressChanged && m_loadedUrl == url && (m_state == State::loaded || m_state == State::loading)) {
        setState(m_state); // texts and placeholders may have changed
        return;
    }
    startLoad(url);
}

void CachedImage::startLoad(const QString &url)
{
    m_load.reset();
    m_image = QImage();
    m_loadedUrl = url;
    imagedecode::DecodeSize size{m_params.cacheWidth, m_params.cacheHeight, false};
    if (m_params.resizePolicy == ImageResizePolicy::fit && !m_params.centerSlice
        && (m_params.cacheWidth || m_params.cacheHeight))
        size.fit = true;
    const NetworkImageSource source{url, m_params.scale};
    if (const auto image = source.cached(size)) {
        m_image = *image;
        setState(State::loaded);
        updateGeometry();
        return;
    }
    setState(State::loading);
    // The callbacks reach `this` only while the widget lives; the load goes with it.
    std::weak_ptr<bool> alive = m_alive;
    auto onImage = [this, alive](QImage image) {
        if (alive.expired()) return;
        // Stored before setState(), whose onChanged callback may read image().
        m_image = std::move(image);
        setState(State::loaded);
        updateGeometry();
    };
    auto onError = [this, alive](std::exception_ptr error) {
        if (alive.expired()) return;
        LogUtil::w(QStringLiteral("图片加载失败：") + core::describeException(error));
        setState(ImageCacheUtil::isAccessRefusal(error) ? State::accessDenied : State::error);
    };
    m_load = source.load(size, onImage, onError);
}

void CachedImage::setState(State state)
{
    m_state = state;
    if (m_custom) {
        // deleteLater() waits for the event loop, so the old placeholder is hidden at once.
        m_custom->hide();
        m_custom->deleteLater();
        m_custom = nullptr;
    }
    if ((state == State::loading || state == State::empty) && m_params.placeholder) showCustom(m_params.placeholder);
    if ((state == State::error || state == State::accessDenied) && m_params.errorPlaceholder)
        showCustom(m_params.errorPlaceholder);
    update();
    // Last, so the callback sees the new state and placeholder. It also runs when setParams()
    // leaves the state as it was; a callback that calls setParams() comes back here and needs a
    // condition to stop.
    if (m_params.onChanged) m_params.onChanged(this);
}

void CachedImage::showCustom(const std::function<QWidget *()> &builder)
{
    QWidget *w = builder();
    if (!w) return;
    w->setParent(this);
    w->setGeometry(rect());
    // setParent() hides a widget, so it must be shown again.
    w->show();
    m_custom = w;
}

QString CachedImage::shownIcon() const
{
    if (m_custom) return {};
    switch (m_state) {
    case State::loading: return m_params.loadingIcon;
    case State::empty: return m_params.emptyIcon;
    case State::unavailable: return m_params.unavailableIcon;
    case State::error: return m_params.errorIcon;
    case State::accessDenied: return m_params.accessDeniedIcon;
    case State::loaded: return {};
    }
    return {};
}

QString CachedImage::shownText() const
{
    if (m_custom) return {};
    switch (m_state) {
    case State::loading: return {};
    case State::empty: return m_params.emptyText;
    case State::unavailable: return m_params.unavailableText;
    case State::error: return m_params.errorText;
    case State::accessDenied: return m_params.accessDeniedText;
    case State::loaded: return {};
    }
    return {};
}

// A picture of 200×100 pixels at scale 2 asks for 100×50. A given side replaces only its own:
// width 40 makes that 40×50, without keeping the proportions.
QSize CachedImage::sizeHint() const
{
    QSizeF natural(64, 64);
    if (!m_image.isNull() && m_params.scale > 0) natural = QSizeF(m_image.size()) / m_params.scale;
    return QSize(int(std::lround(m_params.width.value_or(natural.width()))),
                 int(std::lround(m_params.height.value_or(natural.height()))));
}

void CachedImage::resizeEvent(QResizeEvent *)
{
    if (m_custom) m_custom->setGeometry(rect());
}

void CachedImage::paintEvent(QPaintEvent *)
{
    if (m_custom) return;
    QPainter p(this);
    const QRectF box(rect());
    if (m_state != State::loaded || m_image.isNull()) {
        // The current size goes in as the allowed room, so a widget without sides of its own still
        // scales its icon.
        const auto metrics = ImageStatePlaceholder::metrics(m_params.width, m_params.height, width(), height(), shownText());
        ImageStatePlaceholder::paint(p, box, shownIcon(), shownText(), metrics);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = m_params.scale > 0 ? m_params.scale : 1.0;
    if (m_params.centerSlice) {
        // Nine slices: the corners keep their size, the edges and the middle stretch.
        const QRect slice = *m_params.centerSlice;
        // QRect::right() is the last column inside the slice, hence the 1: in a picture 30 wide, a
        // slice from 10 with width 10 has right() 19 and leaves a right margin of 10.
        const QMargins margins(slice.left(), slice.top(), m_image.width() - slice.right() - 1,
                               m_image.height() - slice.bottom() - 1);
        const QPixmap pixmap = QPixmap::fromImage(m_image);
        qDrawBorderPixmap(&p, rect(), margins / scale, pixmap, pixmap.rect(), margins, QTileRules());
        return;
    }
    // Placement is worked out in logical units and the source is then turned back into pixels: a
    // 200×200 picture at scale 2 in a 50×50 box, centred with `none`, gives a source of 50×50 at
    // 25,25, which is 100×100 pixels at 50,50.
    const QSizeF logical = QSizeF(m_image.size()) / scale;
    const ImagePlacement placement = placeImage(logical, box, m_params.fit, m_params.alignment);
    const QRectF source(placement.source.topLeft() * scale, placement.source.size() * scale);
    p.setClipRect(box);
    p.drawImage(placement.target, m_image, source);
}
