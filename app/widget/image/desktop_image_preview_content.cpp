/*
 * Draws a row of preview pages with their toolbar, and turns mouse, wheel, key and trackpad input
 * into changes of m_state, which holds the current page and the zoom, pan and rotation of each
 * picture. Most changes end in refresh(), which brings dialog size, viewport, labels, layout and
 * loading in line with that state and asks for a repaint. m_position is the page position as a
 * fraction; swipes set it directly and the paging animation carries it to a whole page. The slots
 * run parallel to the items and hold the pictures or their loaders.
 */
#include "widget/image/desktop_image_preview_content.h"

#include "core/async.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

namespace {

const QColor kPreviewPanelColor(22, 22, 24, 238);
constexpr double kPreviewPanelRadius = 12;
constexpr int kPreviewPagingMs = 180;
// A swipe of this share of the width turns the page.
constexpr double kPreviewSwipeShare = 0.2;

// Measuring and painting of the chips both take the font from here; with different fonts the texts
// would no longer fit their chips.
QFont previewChipFont()
{
    return ThemeUtil::uiFont(12, QFont::Medium);
}

// The toolbar's ground: a dark rounded bar, so that its white icons stay readable over
// any picture.
class PreviewToolbarBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, QColor(0, 0, 0, 160));
    }
};

} // namespace

void image_preview_detail::toast(const QString &message)
{
    // Detached, so the caller does not wait until the toast has gone.
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("DesktopImagePreviewDialog.toast"));
}

PreviewStatusRow::PreviewStatusRow()
{
    // Lets presses on the chips through to the preview below, so that a drag can start there too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("previewStatus"));
}

void PreviewStatusRow::setTexts(QStringList chips)
{
    m_chips = std::move(chips);
    const QFontMetricsF fm(previewChipFont());
    double width = 0;
    // A chip is its text plus 10 px of padding on either side, followed by a gap of 8, the same
    // figures as in paintEvent. Texts of 30 and 24 px give 58 + 52 = 110, less the last gap 102.
    // Without chips the sum is −8, which the lower bound turns into 0.
    for (const QString &c : m_chips) width += fm.horizontalAdvance(c) + 20 + 8;
    setFixedSize(int(std::ceil(std::max(0.0, width - 8))), 26);
    setVisible(!m_chips.isEmpty());
    update();
}

void PreviewStatusRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(previewChipFont());
    const QFontMetricsF fm(previewChipFont());
    double x = 0;
    for (const QString &c : m_chips) {
        const QRectF chip(x, 0, fm.horizontalAdvance(c) + 20, height());
        QPainterPath path;
        path.addRoundedRect(chip, 13, 13);
        p.fillPath(path, QColor(255, 255, 255, 40));
        p.setPen(QColor(255, 255, 255, 230));
        p.drawText(chip, Qt::AlignCenter, c);
        x = chip.right() + 8;
    }
}

DesktopImagePreviewContent::DesktopImagePreviewContent(QList<DesktopImagePreviewItem> items, int startIndex, QString prefix)
    : m_state(std::move(items), startIndex), m_prefix(std::move(prefix)), m_slots(m_state.count()),
      m_paging(kPreviewPagingMs, this)
{
    setObjectName(QStringLiteral("desktopImagePreview"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    m_position = m_state.index();
    m_paging.setCurve(QEasingCurve(QEasingCurve::OutCubic));
    m_paging.onChanged = [this] {
        // From 1.3 to 2, a curve value of 0.5 gives 1.65. The start need not be a whole page, so
        // the animation can take over in the middle of a swipe.
        m_position = m_from + (m_to - m_from) * m_paging.curved();
        update();
    };

    m_close = new PreviewToolbarButton({.icon = QStringLiteral("assets/svgs/close.svg"),
                                        .label = QStringLiteral("关闭"),
                                        .round = true,
                                        .size = 36,
                                        .iconSize = 14,
                                        .showTooltip = false},
                                       this);
    m_close->setObjectName(QStringLiteral("previewClose"));
    m_close->setOnClick([] { core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(DesktopImagePreviewDialog::kTag)),
                                                 QStringLiteral("DesktopImagePreviewDialog.close")); });
    m_status = new PreviewStatusRow;
    m_status->setParent(this);
    m_previous = new PreviewToolbarButton({.icon = QStringLiteral("assets/svgs/chevron_left.svg"),
                                           .label = QStringLiteral("上一张"),
                                           .round = true,
                                           .size = 44,
                                           .iconSize = 20,
                                           .showTooltip = false},
                                          this);
    m_previous->setObjectName(QStringLiteral("previewPrevious"));
    m_previous->setOnClick([this] { goTo(m_state.previousIndex()); });
    m_next = new PreviewToolbarButton({.icon = QStringLiteral("assets/svgs/chevron_right.svg"),
                                       .label = QStringLiteral("下一张"),
                                       .round = true,
                                       .size = 44,
                                       .iconSize = 20,
                                       .showTooltip = false},
                                      this);
    m_next->setObjectName(QStringLiteral("previewNext"));
    m_next->setOnClick([this] { goTo(m_state.nextIndex()); });

    m_toolbar = new PreviewToolbarBar(this);
    m_toolbar->setObjectName(QStringLiteral("previewToolbar"));
    m_toolbar->setAttribute(Qt::WA_TranslucentBackground);
    // Adds a button to m_tools, whose order is the order on the toolbar, and returns it for those
    // that refresh() relabels later.
    auto add = [this](const char *name, const QString &icon, const QString &label, std::function<void()> action) {
        auto *b = new PreviewToolbarButton({.icon = icon, .label = label}, m_toolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setOnClick(std::move(action));
        m_tools << b;
        return b;
    };
    add("previewZoomOut", QStringLiteral("assets/svgs/zoom_out.svg"), QStringLiteral("缩小"), [this] {
        m_state.zoomCurrentBy(ImagePreviewState::kZoomOutFactor);
        refresh();
    });
    add("previewZoomIn", QStringLiteral("assets/svgs/zoom_in.svg"), QStringLiteral("放大"), [this] {
        m_state.zoomCurrentBy(ImagePreviewState::kZoomInFactor);
        refresh();
    });
    m_fit = add("previewFit", QStringLiteral("assets/svgs/fit_width.svg"), QStringLiteral("自适应"), [this] {
        m_state.toggleFitWidth();
        refresh();
    });
    add("previewRotateLeft", QStringLiteral("assets/svgs/rotate_left.svg"), QStringLiteral("左旋转"), [this] {
        m_state.rotate(-1);
        refresh();
    });
    add("previewRotateRight", QStringLiteral("assets/svgs/rotate_right.svg"), QStringLiteral("右旋转"), [this] {
        m_state.rotate(1);
        refresh();
    });
    m_download = add("previewDownload", QStringLiteral("assets/svgs/download.svg"), QStringLiteral("下载"),
                     [this] { startSave(); });

    // The dialog's size depends on the host's, so eventFilter refreshes when the host is resized.
    if (QWidget *host = DialogLayer::host()) host->installEventFilter(this);
    // Must come last: refresh() uses the buttons, the status row and the toolbar created above. It
    // also starts the first loads.
    refresh();
}

QRectF DesktopImagePreviewContent::pictureRect(int i) const
{
    const QSizeF v = m_state.viewport();
    const int turns = m_state.itemState(i).rotationTurns;
    // A picture on its side is fitted into the swapped viewport and then swapped back. With a
    // viewport of 800 × 600, a 1600 × 1200 picture turned once is fitted into 600 × 800 as 600 ×
    // 450, so it covers 450 × 600 on the page, starting at x = 175. The remainder test holds for
    // negative turns as well.
    const QSizeF box = (turns % 2) ? v.transposed() : v;
    QSizeF picture = pictureSize(i);
    // With no size known yet, a box of at most 220 × 160 stands in for the picture.
    if (picture.isEmpty()) picture = QSizeF(std::min(220.0, box.width()), std::min(160.0, box.height()));
    else picture = picture.scaled(box, Qt::KeepAspectRatio);
    const QSizeF shown = (turns % 2) ? picture.transposed() : picture;
    const QRectF inPage((v.width() - shown.width()) / 2, (v.height() - shown.height()) / 2, shown.width(),
                        shown.height());
    // Zoom and pan come last, as the matrix works on page coordinates with the fitted picture
    // already centred.
    return m_state.itemState(i).matrix.mapRect(inPage);
}

// True once a page has come to an end of its loading, whether with a picture or with a failure. A
// page whose loading never began, or an index out of range, counts as not settled.
bool DesktopImagePreviewContent::isPictureSettled(int i) const
{
    if (i < 0 || i >= m_slots.size() || !m_slots[i].started) return false;
    const PreviewPictureSlot &slot = m_slots[i];
    if (!slot.image.isNull() || slot.failed) return true;
    return slot.loader && slot.loader->state() != CachedImage::State::loading;
}

void DesktopImagePreviewContent::setSaving(bool saving)
{
    m_state.setSaving(saving);
    refresh();
}

void DesktopImagePreviewContent::setLocalImage(int i, const QImage &image)
{
    if (i < 0 || i >= m_slots.size()) return;
    m_slots[i].image = image;
    // A null image is how a local load reports failure; paintPage then shows the broken-picture
    // placeholder.
    m_slots[i].failed = image.isNull();
    update();
}

void DesktopImagePreviewContent::goTo(int target)
{
    if (m_state.count() < 2 || target == m_state.index()) return;
    // Starts from where the pages stand now, so a call during a running animation causes no jump.
    // Both ends must be set before the animation restarts, because onChanged computes the position
    // from them.
    m_from = m_position;
    m_to = target;
    // The state moves to the new page at once, so counter, toolbar and loading already belong to
    // the target while the pages are still sliding.
    m_state.setPage(target);
    m_paging.setValue(0);
    m_paging.forward();
    refresh();
}

void DesktopImagePreviewContent::startSave()
{
    if (m_state.isSaving() || m_choosing) return;
    // A copy of the item, taken at the click.
    const DesktopImagePreviewItem item = m_state.current();
    if (!item.hasSource() || !item.canDisplay) {
        image_preview_detail::toast(QStringLiteral("图片不可保存"));
        return;
    }
    // Set before the save is spawned, so that another click is ignored even though isSaving() may
    // not be true yet.
    m_choosing = true;
    core::spawnDetached(image_preview_detail::saveCurrentImage(this, item, m_prefix), QStringLiteral("DesktopImagePreviewDialog.save"));
}

// Brings the widget in line with m_state and can be called after any change. The order counts: the
// size gives the viewport, labels and compact mode can alter button widths and so precede the
// layout, and the automatic fit compares against the new viewport.
void DesktopImagePreviewContent::refresh()
{
    const QSize window = hostSize();
    const QSize size = DesktopImagePreviewDialog::dialogSizeFor(window, m_state.isCurrentLong());
    // A resize runs resizeEvent, which just lays out the children again and does not come back
    // here.
    if (size != this->size()) setFixedSize(size);
    m_state.setViewport(QSizeF(size.width(), std::max(size.height(), 120)));

    QStringList chips;
    if (m_state.count() >= 2) chips << QStringLiteral("%1 / %2").arg(m_state.index() + 1).arg(m_state.count());
    if (m_state.isCurrentLong()) chips << QStringLiteral("长图");
    m_status->setTexts(chips);
    m_previous->setVisible(m_state.count() >= 2);
    m_next->setVisible(m_state.count() >= 2);
    m_fit->setLabel(m_state.fitTooltip());
    m_download->setLabel(m_state.isSaving() ? QStringLiteral("保存中") : QStringLiteral("下载"));
    m_download->setEnabled(!m_state.isSaving());
    const bool large = size.width() >= 360;
    for (PreviewToolbarButton *b : std::as_const(m_tools)) b->setCompact(!large);
    setCursor(m_state.isInteracting() ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    layoutChildren();
    // The neighbours are loaded ahead so that turning the page finds its picture ready. Repeated
    // calls cost nothing, as ensureLoaded skips started slots.
    ensureLoaded(m_state.index());
    if (m_state.count() > 1) {
        ensureLoaded(m_state.nextIndex());
        ensureLoaded(m_state.previousIndex());
    }
    scheduleAutoFit();
    update();
}

bool DesktopImagePreviewContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DialogLayer::host() && event->type() == QEvent::Resize) refresh();
    // The event is only observed; passing it to the base class lets the host handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void DesktopImagePreviewContent::resizeEvent(QResizeEvent *) { layoutChildren(); }

void DesktopImagePreviewContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), kPreviewPanelRadius, kPreviewPanelRadius);
    p.fillPath(panel, kPreviewPanelColor);
    // Keeps zoomed pictures and sliding pages inside the rounded corners.
    p.setClipPath(panel);
    const double w = width();
    for (int i = 0; i < m_state.count(); ++i) {
        // At position 1.25 and a width of 800, page 1 is drawn at −200 and page 2 at 600; pages 0
        // and 3 lie fully outside and are skipped.
        const double x = (i - m_position) * w;
        if (x <= -w || x >= w) continue;
        p.save();
        p.translate(x, 0);
        paintPage(p, i);
        p.restore();
    }
}

void DesktopImagePreviewContent::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    setFocus();
    m_pressPos = e->position();
    m_lastPos = e->position();
    m_dragging = true;
    // A swipe still at 0 on release tells mouseReleaseEvent that this was a plain click.
    m_swipe = 0;
    // The press decides what the drag will do: on a zoomed picture it begins an interaction and
    // pans, otherwise it swipes between pages.
    if (m_state.isZoomed()) {
        m_state.beginInteraction();
        setCursor(Qt::ClosedHandCursor);
    }
}

void DesktopImagePreviewContent::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_dragging) return;
    const QPointF delta = e->position() - m_lastPos;
    m_lastPos = e->position();
    // While the paging animation runs, swipes are ignored, since both would write m_position.
    if (m_state.isInteracting()) {
        m_state.panBy(delta);
        update();
    } else if (m_state.count() > 1 && !m_paging.isRunning()) {
        // Paging by swipe only while the picture is not zoomed.
        m_swipe = e->position().x() - m_pressPos.x();
        const int i = m_state.index();
        if ((i == 0 && m_swipe > 0) || (i == m_state.count() - 1 && m_swipe < 0)) m_swipe /= 3; // resists at the ends
        // Dragging left by 200 of 800 px on page 1 gives 1.25. Dragging right by 300 px on page 0
        // counts as 100 and gives −0.125. The lower bound of 1 prevents a division by zero.
        m_position = i - m_swipe / std::max(1, width());
        update();
    }
}

void DesktopImagePreviewContent::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_dragging) return;
    m_dragging = false;
    if (m_state.isInteracting()) {
        m_state.endInteraction();
        refresh();
        return;
    }
    if (m_swipe == 0) return;
    const int i = m_state.index();
    // Stays on the current page unless the swipe is long enough and there is a page on that side;
    // the animation below then slides the picture back. At a width of 800 the swipe has to exceed
    // 160 px.
    int target = i;
    if (m_swipe < -width() * kPreviewSwipeShare && i < m_state.count() - 1) target = i + 1;
    if (m_swipe > width() * kPreviewSwipeShare && i > 0) target = i - 1;
    m_swipe = 0;
    m_from = m_position;
    m_to = target;
    if (target != i) m_state.setPage(target);
    m_paging.setValue(0);
    m_paging.forward();
    refresh();
}

void DesktopImagePreviewContent::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) return;
    // The position has to be handed over first, because doubleClick() takes none itself. The
    // second press of a double click arrives here and not in mousePressEvent, so it starts no
    // drag.
    m_state.doubleTapDown(e->position());
    m_state.doubleClick();
    refresh();
}

void DesktopImagePreviewContent::wheelEvent(QWheelEvent *e)
{
    // The toolkit reports a turn away from the user as a positive angle; the zoom
    // rule speaks of scroll deltas, where that is negative.
    const double scrollDelta = -e->angleDelta().y();
    // A purely sideways scroll does not zoom.
    if (e->angleDelta().y() == 0 && e->pixelDelta().y() == 0 && e->angleDelta().x() != 0) return;
    m_state.zoomWithScroll(scrollDelta, e->position());
    refresh();
    e->accept();
}

void DesktopImagePreviewContent::keyPressEvent(QKeyEvent *e)
{
    // With a single picture the arrow keys go on to the base class like any other key.
    if (e->key() == Qt::Key_Left && m_state.count() > 1) goTo(m_state.previousIndex());
    else if (e->key() == Qt::Key_Right && m_state.count() > 1) goTo(m_state.nextIndex());
    else QWidget::keyPressEvent(e);
}

bool DesktopImagePreviewContent::event(QEvent *e)
{
    if (e->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(e);
        switch (g->gestureType()) {
        case Qt::BeginNativeGesture:
            m_state.beginInteraction();
            break;
        case Qt::ZoomNativeGesture:
            // The gesture reports the change in scale since its last event, so 0.05 becomes a
            // factor of 1.05. Its position is global and has to be mapped into the widget, so that
            // the zoom is centred on the fingers.
            m_state.pinchBy(1.0 + g->value(), mapFromGlobal(g->globalPosition()));
            // A repaint is enough during the pinch; the full refresh follows when the gesture
            // ends.
            update();
            break;
        case Qt::EndNativeGesture:
            m_state.endInteraction();
            refresh();
            break;
        default:
            break;
        }
        return true;
    }
    return QWidget::event(e);
}

QSize DesktopImagePreviewContent::hostSize() const
{
    if (QWidget *host = DialogLayer::host()) return host->size();
    return QSize(1150, 800);
}

// The size of the loaded picture takes precedence over the one known from the item, which gives
// the placeholder its proportions during loading. An empty size means that neither is known. The
// index must be valid.
QSizeF DesktopImagePreviewContent::pictureSize(int i) const
{
    const PreviewPictureSlot &slot = m_slots[i];
    if (!slot.image.isNull()) return slot.image.size();
    if (slot.loader && !slot.loader->image().isNull()) return slot.loader->image().size();
    const auto known = ImagePreviewState::displaySize(m_state.items()[i], 0);
    return known.value_or(QSizeF());
}

void DesktopImagePreviewContent::ensureLoaded(int i)
{
    if (i < 0 || i >= m_slots.size() || m_slots[i].started) return;
    PreviewPictureSlot &slot = m_slots[i];
    // Set before loading begins and not reset here, so a page is loaded once at most and a failed
    // load is not repeated by later refreshes.
    slot.started = true;
    const DesktopImagePreviewItem &item = m_state.items()[i];
    if (item.file) {
        core::spawnDetached(image_preview_detail::loadLocalImage(this, i, *item.file), QStringLiteral("DesktopImagePreviewDialog.load"));
        return;
    }
    // Guards the callback against running after the preview has been destroyed.
    QPointer<DesktopImagePreviewContent> self = this;
    auto *loader = new CachedImage({.url = item.key,
                                    .canDisplay = item.canDisplay,
                                    .onChanged = [self](CachedImage *) {
                                        if (self) self->update();
                                    }},
                                   this);
    // The loader serves as a source of picture, icon and text; paintPage does the drawing, so the
    // widget itself must stay hidden. As a child it is deleted together with the preview.
    loader->hide();
    slot.loader = loader;
}

void DesktopImagePreviewContent::scheduleAutoFit()
{
    if (!m_state.isCurrentLong() || m_state.currentState().autoFitDisabled) return;
    // Already fitted for exactly this viewport. This check also ends the cycle in which the
    // callback below refreshes and the refresh comes back here.
    if (m_state.currentState().fitWidthMode && m_state.currentState().fitWidthViewport == m_state.viewport()) return;
    if (m_autoFitPending) return;
    m_autoFitPending = true;
    const int page = m_state.index();
    QPointer<DesktopImagePreviewContent> self = this;
    core::Scheduler::instance().nextFrame(
        [self, page] {
            if (!self) return;
            self->m_autoFitPending = false;
            // The user may have turned the page before the frame came; a fit meant for the earlier
            // page is then dropped.
            if (self->m_state.index() != page) return;
            if (self->m_state.autoFitIfDue()) self->refresh();
        },
        this);
}

void DesktopImagePreviewContent::layoutChildren()
{
    m_close->move(width() - 16 - m_close->width(), 16);
    // Centres the 26 px row on the 36 px close button: 21 + 13 and 16 + 18 are both 34.
    m_status->move(16, 21);
    m_previous->move(16, (height() - m_previous->height()) / 2);
    m_next->move(width() - 16 - m_next->width(), (height() - m_next->height()) / 2);
    int x = 6;
    int h = 0;
    for (PreviewToolbarButton *b : std::as_const(m_tools)) {
        b->move(x, 6);
        x += b->width() + 4;
        h = std::max(h, b->height());
    }
    // Takes off the gap after the last button and adds the right margin. Six buttons of 40 px
    // leave x at 270, so the bar is 272 wide: 240 for the buttons, five gaps of 4 and two margins
    // of 6.
    m_toolbar->setFixedSize(x - 4 + 6, h + 12);
    m_toolbar->move((width() - m_toolbar->width()) / 2, height() - 20 - m_toolbar->height());
    m_toolbar->update();
}

void DesktopImagePreviewContent::paintPage(QPainter &p, int i)
{
    const QSizeF v = m_state.viewport();
    const PreviewPictureSlot &slot = m_slots[i];
    QImage image = slot.image;
    CachedImage *loader = slot.loader;
    if (image.isNull() && loader && loader->state() == CachedImage::State::loaded) image = loader->image();
    const QRectF target = pictureRect(i);
    if (!image.isNull()) {
        const int turns = m_state.itemState(i).rotationTurns;
        p.save();
        p.translate(target.center());
        p.rotate(90.0 * turns);
        // The target is the upright box around the turned picture, but the painter is now rotated,
        // so odd turns need width and height swapped back: a target of 450 × 600 is drawn as 600 ×
        // 450 around the centre.
        const QSizeF drawn = (turns % 2) ? target.size().transposed() : target.size();
        p.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), image);
        p.restore();
        return;
    }
    // A placeholder of the picture's size (or a modest box) while it loads or when
    // it cannot be shown.
    QString icon = QStringLiteral("assets/svgs/image.svg");
    QString text;
    // This flag belongs to local files; pictures with a loader bring their own icon and text. A
    // local file still loading shows the plain icon without text.
    if (slot.failed) {
        icon = QStringLiteral("assets/svgs/broken_image.svg");
        text = QStringLiteral("图片无法访问");
    } else if (loader) {
        icon = loader->shownIcon();
        text = loader->shownText();
    }
    // Limited to the visible part of the page, so that icon and text stay in view when the box is
    // zoomed beyond it.
    const QRectF box = target.intersected(QRectF(QPointF(0, 0), v));
    const auto metrics = ImageStatePlaceholder::metrics(box.width(), box.height(), box.width(), box.height(), text);
    ImageStatePlaceholder::paint(p, box, icon, text, metrics);
}
