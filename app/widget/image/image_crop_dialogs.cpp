/*
 * Builds two crop dialogs, one with a free rectangle and effects and one with a fixed frame and
 * zoom, and runs their decoding, rendering and compression. Each view owns the decoded picture and
 * a crop state; its area widget paints from both and sends mouse input to the state. Decoding ends
 * in setDecoded(). Confirming starts a coroutine that gives a worker copies of picture and state
 * and, on success, ends in finish(), which closes the dialog and delivers the bytes.
 */
#include "widget/image/image_crop_dialogs.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/later_turn.h"
#include "widget/hud_util.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_decode.h"
#include "utils/log_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/image/image_clip_cover_painter.h"
#include "widget/svg_asset_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

QString freeCropFailedText()
{
    return QStringLiteral("图片裁剪失败");
}

// The title at the left and the close icon at the right.
QWidget *cropTitleRow(const QString &title, std::function<void()> onClose)
{
    auto *row = new QWidget;
    row->setFixedHeight(48);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 0, 0);
    layout->setSpacing(0);
    auto *text = new QWidget;
    text->setObjectName(QStringLiteral("cropTitle"));
    // The title is painted and not held in a label, so assistive tools get it from here.
    text->setAccessibleName(title);
    // Paints for a plain QWidget as an event filter. Returning true for Paint keeps the widget's
    // own handler from running; other events pass through.
    struct Painter : QObject {
        QString title;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() != QEvent::Paint) return false;
            auto *w = static_cast<QWidget *>(o);
            QPainter p(w);
            p.setFont(ThemeUtil::uiFont(16, QFont::Medium));
            p.setPen(ThemeUtil::titleColor());
            p.drawText(w->rect(), Qt::AlignLeft | Qt::AlignVCenter, title);
            return true;
        }
    };
    auto *painter = new Painter;
    painter->title = title;
    // Ties the filter's lifetime to the widget it paints.
    painter->setParent(text);
    text->installEventFilter(painter);
    layout->addWidget(text, 1);
    layout->addWidget(new DialogCloseButton(40, std::move(onClose), DialogCard::kRadius));
    return row;
}

// A small icon button in the title colour (the zoom row).
class CropIconButton final : public QAbstractButton {
public:
    CropIconButton(QString icon, QString label, std::function<void()> onClick) : m_icon(std::move(icon))
    {
        setFixedSize(28, 28);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        // Called without a test, so a button must be given a non-empty callback.
        connect(this, &QAbstractButton::clicked, this, [onClick] { onClick(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SvgAssetWidget::paint(p, QRectF(rect()), m_icon, 20, ThemeUtil::titleColor());
    }

private:
    QString m_icon;
};

// The leading stretch pushes the buttons to the right in list order; adding them to the layout
// gives them their parent.
QWidget *cropButtonRow(const QList<QWidget *> &buttons)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 20, 20);
    layout->setSpacing(10);
    layout->addStretch();
    for (QWidget *b : buttons) layout->addWidget(b);
    return row;
}

// `pixels` is the size of the whole picture, while `image` may be decoded smaller. Crop states are
// set up with `pixels`, so the two must not be mixed up.
struct CropDecodedPicture {
    QSize pixels;
    QImage image;
};

// Decodes at the size the dialog needs (never the whole picture when less will do),
// under the decode allocation cap.
template<typename State>
CropDecodedPicture decodeForCrop(const QByteArray &bytes)
{
    CropDecodedPicture out;
    out.pixels = imagedecode::orientedSize(bytes);
    // Stays empty when the size cannot be read from the bytes; the decoder then gets no target.
    std::optional<QSize> target;
    if (out.pixels.isValid() && !out.pixels.isEmpty()) {
        // A throwaway state works out the decode size, so the worker never touches the state that
        // the dialog is using.
        State probe;
        probe.setPicture(out.pixels);
        target = probe.decodeSize();
    }
    out.image = imagedecode::decodeFirstFrame(bytes, target);
    // The size could not be read beforehand but decoding worked, so the image's own size stands
    // in.
    if (!out.pixels.isValid() && !out.image.isNull()) out.pixels = out.image.size();
    return out;
}

template<typename State, typename View>
QCoro::Task<> decodeIntoCropView(QPointer<View> view, QByteArray bytes)
{
    // Must precede the worker's start, so that the limit is in place when it decodes.
    imagedecode::applyAllocationLimit();
    auto work = [bytes]() { return decodeForCrop<State>(bytes); };
    QFuture<CropDecodedPicture> future = QtConcurrent::run(std::move(work));
    const CropDecodedPicture decoded = co_await core::laterTurn(future);
    // The dialog may have been closed while the worker decoded.
    if (!view) co_return;
    if (decoded.image.isNull()) LogUtil::w(QStringLiteral("裁剪图片解码失败"));
    // Called after a failed decode too, with a null image, so that the view can react to it.
    view->setDecoded(decoded.pixels, decoded.image);
}

// JPEG at quality 82, or the PNG itself when that yields nothing.
QCoro::Task<QByteArray> compressCropResult(QByteArray png)
{
    ImageCompressOptions options;
    options.quality = ImageCompressUtil::kDefaultQuality;
    QCoro::Task<std::optional<QByteArray>> compressing = ImageCompressUtil::tryCompressJpgInQueue(png, options);
    const std::optional<QByteArray> jpeg = co_await std::move(compressing);
    if (jpeg && !jpeg->isEmpty()) co_return *jpeg;
    co_return png;
}

QCoro::Task<> runFreeCrop(QPointer<ImageFreeCropView> view)
{
    // Set in the catch block and acted on later, because dismissing the indicator needs co_await,
    // which C++ forbids inside a handler.
    bool failed = false;
    QByteArray result;
    try {
        QCoro::Task<> loading = HUDUtil::showLoading();
        co_await std::move(loading);
        // Lets the indicator reach the screen before the work starts.
        co_await core::Scheduler::instance().delay(100);
        if (!view) co_return;
        // Copies taken on the GUI thread after the delay: input during the rendering changes the
        // view's state but not this result, and the worker needs neither widget nor theme.
        const QImage decoded = view->decoded();
        const FreeCropState state = view->state();
        const QColor background = ThemeUtil::pageBgColor();
        auto work = [decoded, state, background]() {
            return croprender::encodePng(croprender::freeCrop(decoded, state, background));
        };
        QFuture<QByteArray> future = QtConcurrent::run(std::move(work));
        const QByteArray png = co_await core::laterTurn(future);
        // Rendering and encoding report failure as empty bytes; throwing sends it down the same
        // path as other errors.
        if (png.isEmpty()) throw std::runtime_error("图片裁剪失败");
        result = co_await compressCropResult(png);
    } catch (...) {
        LogUtil::w(QStringLiteral("图片裁剪失败：") + core::describeException(std::current_exception()));
        failed = true;
    }
    // Precedes the test of `view`, so the indicator also goes away when the dialog was closed
    // during the rendering.
    co_await HUDUtil::dismiss();
    if (!view) co_return;
    if (failed) view->cropFailed();
    else view->finish(result);
}

// Runs without a loading indicator. An empty PNG leads to cropEnded() and leaves the dialog open,
// with no message from here.
QCoro::Task<> runScaleCrop(QPointer<ImageCropScaleView> view)
{
    const QImage decoded = view->decoded();
    const ScaleCropState state = view->state();
    auto work = [decoded, state]() { return croprender::encodePng(croprender::scaleCrop(decoded, state)); };
    QFuture<QByteArray> future = QtConcurrent::run(std::move(work));
    const QByteArray png = co_await core::laterTurn(future);
    if (!view) co_return;
    if (png.isEmpty()) {
        view->cropEnded();
        co_return;
    }
    const QByteArray result = co_await compressCropResult(png);
    // Compression suspended the coroutine once more, so the view is tested again.
    if (view) view->finish(result);
}

// Both crop dialogs: centred over the dark mask, which does not close them.
template<typename View, typename Params>
DialogHandle showCropDialog(const Params &params)
{
    // The parameters are captured by value: the builder must not depend on the object on which
    // show() was called.
    return DialogLayer::show({
        .builder = [params](const DialogHandle &) -> QWidget * { return new View(params); },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = params.tag,
        .clickMaskDismiss = false,
        .backDismiss = true,
    });
}

// Closes the dialog once; the result (when there is one) reaches the callback after it
// has closed.
void closeCropDialog(const DialogCloser &close, const std::function<void(const QByteArray &)> &callback,
                     std::optional<QByteArray> result)
{
    // Callback and result are copied into the closure, so it does not need the view when it runs.
    // Without a result, as on cancel, the callback is not called.
    close([callback, result] {
        if (callback && result) callback(*result);
    });
}

int freeCropPanelHeight()
{
    // A limit of zero or less is no usable height, and the fixed cap replaces it.
    const double max = PcScreenUtil::instance().dialogMaxHeight();
    return int(max > 0 ? max : PcScreenUtil::kDialogMaxHeightCap);
}

} // namespace

// --- Free crop ------------------------------------------------------------------------

FreeCropArea::FreeCropArea(ImageFreeCropView *view) : m_view(view)
{
    setObjectName(QStringLiteral("freeCropArea"));
    setFixedSize(int(kCropArea), int(kCropArea));
    // Without tracking, moves arrive only while a button is held, and the hover cursors in
    // mouseMoveEvent() would not change.
    setMouseTracking(true);
}

// Works in two cached stages: m_preview is the picture scaled to device pixels, m_rendered is the
// area with the effects applied. A changed effect repeats only the second stage.
void FreeCropArea::rerender()
{
    const QImage &decoded = m_view->decoded();
    const FreeCropState &state = m_view->state();
    if (decoded.isNull() || !state.hasPicture()) {
        // Both stages are cleared, so paintEvent() cannot show an outdated picture.
        m_preview = m_rendered = QImage();
        update();
        return;
    }
    const double dpr = std::max(1.0, devicePixelRatioF());
    // Rounded up to whole device pixels: a side of 300.4 at a ratio of 1.5 is 450.6 and becomes
    // 451.
    const QSize screen(int(std::ceil(state.picture().width() * dpr)), int(std::ceil(state.picture().height() * dpr)));
    // The cache is checked by size alone. That is enough because the picture is decoded once per
    // dialog; replacing it later would need m_preview cleared first.
    if (m_preview.isNull() || m_preview.size() != screen)
        m_preview = decoded.scaled(screen, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_rendered = croprender::freeCropArea(m_preview, state, ThemeUtil::pageBgColor(), dpr);
    update();
}

std::optional<FreeCropState::Corner> FreeCropArea::handleAt(QPointF at) const
{
    const QRectF c = m_view->state().crop();
    if (c.isEmpty()) return std::nullopt;
    const QList<QPair<QPointF, FreeCropState::Corner>> corners = {
        {c.topLeft(), FreeCropState::Corner::topLeft},
        {c.topRight(), FreeCropState::Corner::topRight},
        {c.bottomLeft(), FreeCropState::Corner::bottomLeft},
        {c.bottomRight(), FreeCropState::Corner::bottomRight},
    };
    // The reach is 2 more than the drawn radius, which makes the handles easier to hit. Where
    // handles overlap in a small rectangle, the first in the list wins.
    for (const auto &[point, corner] : corners)
        if (QLineF(point, at).length() <= kHandleRadius + 2) return corner;
    return std::nullopt;
}

void FreeCropArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.fillRect(rect(), ThemeUtil::pageBgColor());
    const FreeCropState &state = m_view->state();
    if (!m_rendered.isNull()) {
        p.drawImage(QRectF(0, 0, kCropArea, kCropArea), m_rendered);
    } else if (!state.hasPicture() && m_view->decoded().isNull() && property("decodeFailed").toBool()) {
        // Shown only once setDecoded() has recorded a failure; while decoding still runs, the area
        // stays plain background.
        const QString text = QStringLiteral("图片无法访问");
        ImageStatePlaceholder::paint(p, QRectF(rect()), QStringLiteral("assets/svgs/broken_image.svg"), text,
                                     ImageStatePlaceholder::metrics(kCropArea, kCropArea, kCropArea, kCropArea, text));
        return;
    }
    if (state.crop().isEmpty()) return;
    // The dimming comes first, so the frame and the handles painted after it keep their full
    // brightness.
    ImageClipCoverPainter::paint(p, QRectF(rect()), state.cropPath());
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(state.crop());
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(Qt::white);
    const QRectF c = state.crop();
    for (const QPointF &corner : {c.topLeft(), c.topRight(), c.bottomLeft(), c.bottomRight()})
        p.drawEllipse(corner, kHandleRadius, kHandleRadius);
}

void FreeCropArea::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_view->state().hasPicture()) return;
    m_pressed = true;
    m_last = e->position();
    // The corner is fixed at the press and kept until release, so a fast drag that leaves the
    // handle goes on resizing the same corner.
    m_corner = handleAt(e->position());
    if (!m_corner) m_view->state().beginDrag(e->position());
}

void FreeCropArea::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressed) {
        const auto corner = handleAt(e->position());
        // The top left and bottom right corners lie on the falling diagonal, the other two on the
        // rising one.
        if (!corner) unsetCursor();
        else if (*corner == FreeCropState::Corner::topLeft || *corner == FreeCropState::Corner::bottomRight)
            setCursor(Qt::SizeFDiagCursor);
        else setCursor(Qt::SizeBDiagCursor);
        return;
    }
    // resizeBy() takes the step since the last event, dragTo() the absolute position. m_last must
    // advance with every move, or steps would be counted twice.
    const QPointF delta = e->position() - m_last;
    m_last = e->position();
    if (m_corner) m_view->state().resizeBy(*m_corner, delta.x(), delta.y());
    else m_view->state().dragTo(e->position());
    // A repaint is enough: the drag changes only the overlay, and m_rendered is used again.
    update();
}

void FreeCropArea::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    m_corner.reset();
    // Also runs after a corner resize, which made no beginDrag() call, so the state has to accept
    // an end without a begin.
    m_view->state().endDrag();
    update();
}

ImageFreeCropView::ImageFreeCropView(ImageFreeCropDialog params)
    : DialogCard(kMaxWidth), m_params(std::move(params)), m_close(closeOnceThen(m_params.tag, QStringLiteral("ImageFreeCropDialog")))
{
    setObjectName(QStringLiteral("imageFreeCropDialog"));
    setFixedHeight(freeCropPanelHeight() + shadowMargin() * 2);
    auto *layout = new QVBoxLayout(this);
    // The layout takes over the card's margins before the widget's own are zeroed. QLayout already
    // works inside the widget's margins, so keeping both would count them twice.
    layout->setContentsMargins(contentsMargins());
    setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cropTitleRow(QStringLiteral("图片处理"), [this] { finish(std::nullopt); }));

    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 0, 12, 10);
    column->setSpacing(0);
    m_area = new FreeCropArea(this);
    column->addWidget(m_area, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    struct Effect {
        QString label;
        double min;
        double max;
        std::function<void(double)> apply;
    };
    // Label, range and the setter for one field of m_state. The sliders start at 0, so a new
    // effect needs 0 inside its range and its field restored in reset().
    const QList<Effect> effects = {
        {QStringLiteral("模　糊"), 0, 2, [this](double v) { m_state.blur = v; }},
        {QStringLiteral("亮　度"), -1, 1, [this](double v) { m_state.colors.brightness = v; }},
        {QStringLiteral("饱和度"), -1, 1, [this](double v) { m_state.colors.saturation = v; }},
        {QStringLiteral("灰　度"), -1, 1, [this](double v) { m_state.colors.hue = v; }},
    };
    for (const Effect &effect : effects) {
        auto apply = effect.apply;
        // Only onChangeEnd is set, so the picture is rendered once per release and not at each
        // step of the drag.
        auto *slider = new EffectControlSlider({.label = effect.label,
                                                .initialValue = 0,
                                                .minimum = effect.min,
                                                .maximum = effect.max,
                                                .onChangeEnd = [this, apply](double v) {
                                                    apply(v);
                                                    effectsChanged();
                                                }});
        slider->setFixedHeight(34);
        m_sliders << slider;
        column->addWidget(slider);
    }
    column->addStretch();
    // Picture and sliders scroll, while the title and the button row stay outside and remain
    // visible in a low window.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget() switches this property on for its widget, so it has to be cleared
    // after that call.
    body->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto *cancel = StandardDialogButton::cancel([this] { finish(std::nullopt); });
    cancel->setObjectName(QStringLiteral("cropCancel"));
    auto *reset = new StandardDialogButton(QStringLiteral("重置"), &ThemeUtil::subtitleColor, [this] { this->reset(); });
    reset->setObjectName(QStringLiteral("cropReset"));
    auto *confirm = StandardDialogButton::confirm([this] { crop(); });
    confirm->setObjectName(QStringLiteral("cropConfirm"));
    m_cancel = cancel;
    m_reset = reset;
    m_confirm = confirm;
    layout->addWidget(cropButtonRow({cancel, reset, confirm}));

    // Started once m_area exists, because setDecoded() uses it.
    core::spawnDetached(decodeIntoCropView<FreeCropState>(QPointer<ImageFreeCropView>(this), m_params.bytes),
                        QStringLiteral("ImageFreeCropDialog.decode"));
}

void ImageFreeCropView::setDecoded(QSize pixels, const QImage &image)
{
    m_decoded = image;
    if (image.isNull()) {
        // paintEvent() reads this property to tell a failed decode from one still running.
        m_area->setProperty("decodeFailed", true);
        m_area->update();
        return;
    }
    // Takes the whole picture's size, not image.size(), which may be smaller. It must come before
    // rerender(), which draws nothing while the state has no picture.
    m_state.setPicture(pixels);
    m_area->rerender();
}

void ImageFreeCropView::effectsChanged()
{
    m_area->rerender();
}

// Clears the effects only; the crop rectangle stays where the user put it.
void ImageFreeCropView::reset()
{
    m_state.blur = 0;
    m_state.colors = ChangeColors{};
    effectsChanged();
    QPointer<ImageFreeCropView> self = this;
    // The sliders follow one frame later, and the view may be gone by then, hence the guard.
    // Resetting them is silent, so the picture is not rendered a second time.
    core::Scheduler::instance().nextFrame(
        [self] {
            if (!self) return;
            for (EffectControlSlider *s : std::as_const(self->m_sliders))
                if (s->isVisible()) s->resetSliderValue();
        },
        this);
}

void ImageFreeCropView::crop()
{
    // Ignores further clicks while a crop runs or the dialog is closing. The flag is cleared on
    // failure; after success the dialog closes.
    if (m_cropping || isClosing(m_close)) return;
    m_cropping = true;
    core::spawnDetached(runFreeCrop(this), QStringLiteral("ImageFreeCropDialog.crop"));
}

// Leaves the dialog open with its settings, so the user can try again.
void ImageFreeCropView::cropFailed()
{
    m_cropping = false;
    core::spawnDetached(HUDUtil::showToast(freeCropFailedText()), QStringLiteral("ImageFreeCropDialog.toast"));
}

// Shared by cancel, which passes nullopt, and by a completed crop.
void ImageFreeCropView::finish(std::optional<QByteArray> result)
{
    closeCropDialog(m_close, m_params.onResult, std::move(result));
}

DialogHandle ImageFreeCropDialog::show() const
{
    return showCropDialog<ImageFreeCropView>(*this);
}

// --- Scale crop -----------------------------------------------------------------------

ScaleCropArea::ScaleCropArea(ImageCropScaleView *view) : m_view(view)
{
    setObjectName(QStringLiteral("scaleCropArea"));
    setFixedSize(int(kCropArea), int(kCropArea));
    setCursor(Qt::OpenHandCursor);
}

void ScaleCropArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // drawImage() below scales the decoded picture into pictureRect() at each paint, so zooming
    // and dragging need no rendered copy, but they do need smooth scaling.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipRect(rect());
    p.fillRect(rect(), ThemeUtil::pageBgColor());
    ScaleCropState &state = m_view->state();
    if (!m_view->decoded().isNull() && state.hasPicture()) p.drawImage(state.pictureRect(), m_view->decoded());
    ImageClipCoverPainter::paint(p, QRectF(rect()), state.framePath());
    p.setPen(QPen(QColor(255, 255, 255, 180), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(state.framePath());
}

void ScaleCropArea::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    m_pressed = true;
    setCursor(Qt::ClosedHandCursor);
    m_view->state().beginDrag(e->position());
}

void ScaleCropArea::mouseMoveEvent(QMouseEvent *e)
{
    // Moves with another button held also arrive here; only a drag begun with the left button
    // counts.
    if (!m_pressed) return;
    m_view->state().dragTo(e->position());
    update();
}

void ScaleCropArea::mouseReleaseEvent(QMouseEvent *e)
{
    // Releasing another button during a drag must not end it.
    if (e->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    setCursor(Qt::OpenHandCursor);
    m_view->state().endDrag();
}

// Members are initialised in the order of their declaration, so m_params has to be declared before
// m_state and m_close, which read it.
ImageCropScaleView::ImageCropScaleView(ImageCropScaleDialog params)
    : DialogCard(kMaxWidth), m_params(std::move(params)), m_state(m_params.ratio),
      m_close(closeOnceThen(m_params.tag, QStringLiteral("ImageCropScaleDialog")))
{
    setObjectName(QStringLiteral("imageCropScaleDialog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(contentsMargins());
    setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cropTitleRow(QStringLiteral("移动和缩放"), [this] { finish(std::nullopt); }));
    m_area = new ScaleCropArea(this);
    layout->addWidget(m_area, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    auto *zoomRow = new QHBoxLayout;
    zoomRow->setContentsMargins(12, 0, 12, 0);
    zoomRow->setSpacing(8);
    auto *zoomOut = new CropIconButton(QStringLiteral("assets/svgs/zoom_out.svg"), QStringLiteral("缩小"),
                                       [this] { setScale(m_state.scale() - ScaleCropState::kStep); });
    zoomOut->setObjectName(QStringLiteral("cropZoomOut"));
    // A drag calls setScale(), which sets this slider again; ValueSlider::setValue() does not
    // report, so there is no loop.
    m_zoom = new ValueSlider({.value = 1,
                              .minimum = ScaleCropState::kMinScale,
                              .maximum = ScaleCropState::kMaxScale,
                              .onChanged = [this](double v) { setScale(v); }});
    m_zoom->setObjectName(QStringLiteral("cropZoom"));
    auto *zoomIn = new CropIconButton(QStringLiteral("assets/svgs/zoom_in.svg"), QStringLiteral("放大"),
                                      [this] { setScale(m_state.scale() + ScaleCropState::kStep); });
    zoomIn->setObjectName(QStringLiteral("cropZoomIn"));
    m_zoomIn = zoomIn;
    m_zoomOut = zoomOut;
    zoomRow->addWidget(zoomOut);
    zoomRow->addWidget(m_zoom, 1);
    zoomRow->addWidget(zoomIn);
    layout->addLayout(zoomRow);
    layout->addSpacing(16);

    auto *cancel = StandardDialogButton::cancel([this] { finish(std::nullopt); });
    cancel->setObjectName(QStringLiteral("cropCancel"));
    auto *confirm = StandardDialogButton::confirm([this] { crop(); });
    confirm->setObjectName(QStringLiteral("cropConfirm"));
    m_confirm = confirm;
    layout->addWidget(cropButtonRow({cancel, confirm}));

    // After the first frame: the dialog is on screen before the picture is decoded.
    QPointer<ImageCropScaleView> self = this;
    // Copied out so that the closure holds the bytes itself and uses the view only through the
    // guarded pointer.
    const QByteArray bytes = m_params.bytes;
    core::Scheduler::instance().nextFrame(
        [self, bytes] {
            if (self)
                core::spawnDetached(decodeIntoCropView<ScaleCropState>(self, bytes), QStringLiteral("ImageCropScaleDialog.decode"));
        },
        this);
}

void ImageCropScaleView::setDecoded(QSize pixels, const QImage &image)
{
    m_decoded = image;
    // After a failed decode the state keeps no picture, and crop() goes on refusing to start.
    if (!image.isNull()) m_state.setPicture(pixels);
    m_zoom->setValue(m_state.scale());
    m_area->update();
}

// The buttons and the slider both come through here. The slider is set from the state afterwards,
// so it shows the scale the state holds and not the one requested.
void ImageCropScaleView::setScale(double scale)
{
    m_state.setScale(scale);
    m_zoom->setValue(m_state.scale());
    m_area->update();
}

void ImageCropScaleView::crop()
{
    // Nothing to crop until the picture is on screen.
    if (m_cropping || m_decoded.isNull() || !m_state.hasPicture() || isClosing(m_close)) return;
    m_cropping = true;
    // The coroutine reads picture and state before its first wait, so this view is still alive at
    // that point.
    core::spawnDetached(runScaleCrop(this), QStringLiteral("ImageCropScaleDialog.crop"));
}

void ImageCropScaleView::finish(std::optional<QByteArray> result)
{
    closeCropDialog(m_close, m_params.onResult, std::move(result));
}

DialogHandle ImageCropScaleDialog::show() const
{
    return showCropDialog<ImageCropScaleView>(*this);
}
