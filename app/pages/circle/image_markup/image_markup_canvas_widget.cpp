/*
 * Shows an ImageMarkupDocument on a black surface and turns mouse input into the document's pan
 * and tap calls. The widget keeps no picture state of its own: refresh() reads the document's
 * state and sets the overlays, chips and pointer from it, and paintEvent() copies the same state
 * into a painter. Both painting and gestures take the image's place from imageRect(), so a pointer
 * position is measured against the picture as drawn. The crop bar's buttons call the document
 * directly, and their effect shows at the next refresh().
 */
#include "pages/circle/image_markup/image_markup_canvas_widget.h"

#include "core/async.h"
#include "pages/circle/image_markup/image_markup_controls.h"
#include "pages/circle/image_markup/image_markup_document.h"
#include "pages/circle/image_markup/image_markup_geometry.h"
#include "pages/circle/image_markup/image_markup_painting.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "pages/circle/kit/circle_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using namespace imagemarkup;

ImageMarkupCanvasWidget::ImageMarkupCanvasWidget(std::shared_ptr<ImageMarkupDocument> document, QWidget *parent)
    : QWidget(parent), m_document(std::move(document))
{
    setObjectName(QStringLiteral("imageMarkupCanvas"));
    setMouseTracking(false);
    // paintEvent() fills the whole rectangle before anything else, which this attribute requires:
    // Qt no longer clears the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);

    m_spinner = new AppHudSpinner(this);
    m_spinner->setObjectName(QStringLiteral("imageMarkupCanvasSpinner"));

    m_hint = new QLabel(QStringLiteral("点击图片添加文字"), this);
    m_hint->setObjectName(QStringLiteral("imageMarkupTextHint"));
    m_hint->setTextFormat(Qt::PlainText);
    QFont hintFont(ThemeUtil::uiFontFamily());
    hintFont.setPixelSize(13);
    m_hint->setFont(hintFont);
    m_hint->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgba(0, 0, 0, 150); border-radius: 14px; padding: 6px 14px; }"));
    m_hint->adjustSize();

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("imageMarkupCropBar"));
    bar->setStyleSheet(QStringLiteral("QFrame#imageMarkupCropBar { background: rgba(24, 24, 24, 230); border-radius: 20px; }"));
    QHBoxLayout *row = circleRow(bar, QMargins(8, 6, 8, 6), 6);
    // Chips are added in the order of imageMarkupCropRatios(); refresh() pairs chip i with ratio
    // i, so the two must stay in step.
    for (const ImageMarkupCropRatio &ratio : imageMarkupCropRatios()) {
        auto *chip = new ImageMarkupButton(ImageMarkupButton::Kind::chip, ratio.label, bar);
        const std::optional<double> value = ratio.ratio;
        connect(chip, &QAbstractButton::clicked, this, [this, value] { m_document->setCropRatio(value); });
        row->addWidget(chip);
        m_chips << chip;
    }
    row->addSpacing(6);
    m_apply = new ImageMarkupButton(ImageMarkupButton::Kind::apply, QStringLiteral("应用"), bar);
    m_apply->setObjectName(QStringLiteral("imageMarkupApplyCrop"));
    m_apply->setAccessibleName(QStringLiteral("应用裁剪"));
    connect(m_apply, &QAbstractButton::clicked, this, [this] {
        core::spawnDetached(m_document->applyCrop(), QStringLiteral("ImageMarkupCanvas.applyCrop"));
    });
    row->addWidget(m_apply);
    bar->adjustSize();
    m_cropBar = bar;
    // Comes last because refresh() uses the spinner, hint, chips, apply button and crop bar, which
    // must all exist by then.
    refresh();
}

QWidget *ImageMarkupCanvasWidget::spinner() const
{
    return m_spinner;
}

QRectF ImageMarkupCanvasWidget::imageRect() const
{
    return imageRectForViewport(QSizeF(size()), m_document->state().imageSize());
}

void ImageMarkupCanvasWidget::refresh()
{
    const ImageMarkupState &s = m_document->state();
    // The hint, the crop bar and the document's own pointer wait for a loaded, non-null picture;
    // until then the spinner shows instead.
    const bool ready = !s.loading && !s.sourceImage.isNull();
    m_spinner->setVisible(!ready);
    m_hint->setVisible(ready && s.tool == ImageMarkupEditTool::text && s.textLayers.isEmpty());
    m_cropBar->setVisible(ready && s.tool == ImageMarkupEditTool::crop);
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setActive(imageMarkupSameRatio(imageMarkupCropRatios()[i].ratio, s.cropRatio));
    // A running crop, rotation or source undo sets processing, and the button is off for that
    // time.
    m_apply->setUsable(!s.processing);
    setCursor(ready ? m_document->cursorShape() : Qt::ArrowCursor);
    placeOverlays();
    update();
}

// The overlays are in no layout, so they are placed by hand here after each resize and refresh.
// The hint and the bar are sized first, since centring uses their width: a 400 wide bar in a 980
// wide canvas starts at x = 290.
void ImageMarkupCanvasWidget::placeOverlays()
{
    const QSize sp = m_spinner->sizeHint();
    m_spinner->setGeometry((width() - sp.width()) / 2, (height() - sp.height()) / 2, sp.width(), sp.height());
    m_hint->adjustSize();
    m_hint->move((width() - m_hint->width()) / 2, 16);
    m_cropBar->adjustSize();
    m_cropBar->move((width() - m_cropBar->width()) / 2, height() - m_cropBar->height() - 16);
}

void ImageMarkupCanvasWidget::resizeEvent(QResizeEvent *)
{
    placeOverlays();
}

void ImageMarkupCanvasWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const ImageMarkupState &s = m_document->state();
    if (s.loading || s.sourceImage.isNull()) return;
    const QRectF r = imageRect();
    if (r.width() <= 0 || r.height() <= 0) return;
    ImageMarkupCanvasPainter painter;
    painter.image = s.sourceImage;
    painter.mosaicImage = s.mosaicImage;
    painter.strokes = s.strokes;
    painter.mosaicStrokes = s.mosaicStrokes;
    painter.currentStroke = s.currentStroke;
    // The stroke in progress does not say which kind it is; the current tool decides.
    painter.currentIsMosaic = s.tool == ImageMarkupEditTool::mosaic;
    painter.textLayers = s.textLayers;
    painter.selectedTextIndex = s.selectedTextIndex;
    if (s.tool == ImageMarkupEditTool::crop) painter.cropRect = s.cropRect;
    painter.imageSize = s.imageSize();
    // The scaled copy is asked for in whole pixels, so 799.6 × 450.3 becomes 800 × 450. The
    // document may answer with a null image while it builds the copy, so the full source is passed
    // along as well.
    const QSize shown(int(std::lround(r.width())), int(std::lround(r.height())));
    painter.displayImage = m_document->displayImage(shown);
    // The painter gets a size and no position, so the origin is moved to the image's corner first.
    p.translate(r.topLeft());
    painter.paint(p, r.size());
}

void ImageMarkupCanvasWidget::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    m_pressed = true;
    m_dragging = false;
    m_pressPos = e->position();
}

// Turns a press into a drag once the pointer is kDragSlop away from it. After a press at (100,
// 100), a move to (101, 101) is about 1.4 away and still a tap, while (102, 100) is 2 away and
// starts the drag. The document gets the position that crossed the limit, not the press point, and
// updates follow from the next move on.
void ImageMarkupCanvasWidget::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressed) return;
    const QPointF pos = e->position();
    if (!m_dragging) {
        if (std::hypot(pos.x() - m_pressPos.x(), pos.y() - m_pressPos.y()) < kDragSlop) return;
        m_dragging = true;
        m_document->onPanStart(pos, imageRect());
        return;
    }
    m_document->onPanUpdate(pos, imageRect());
}

// Ends the gesture either as a drag or as a tap, not both. A tap is reported at the release
// position; releasing another button leaves the gesture running.
void ImageMarkupCanvasWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_pressed) return;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        m_document->onPanEnd();
        return;
    }
    core::spawnDetached(m_document->onTapUp(e->position(), imageRect()), QStringLiteral("ImageMarkupCanvas.tap"));
}
