/*
 * Keeps a small draggable button floating over the application's window and docks it at a side
 * edge. A single process-wide entry owns the position, the glide and the overlay's handle; the
 * overlay reports its size to it and moves the button, and the button turns mouse events into
 * dragStart(), dragUpdate(), dragEnd() and tap(). Positions are stored as fractions of the
 * overlay, so the overlay's size must be set before they can be converted to pixels. Each change
 * of position goes through place(), which also moves the region that accepts the pointer.
 */
#include "pages/spelling/floating_entry/spelling_global_entry.h"

#include "core/async.h"
#include "core/locator.h"
#include "core/singletons.h"
#include "event/app_events.h"
#include "event/event_bus.h"
#include "pages/spelling/floating_entry/spelling_quick_dialogs.h"
#include "pages/spelling/kit/room_dialog_options.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/theme_util.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace {

// Registered while the program's static objects are set up; the entry itself is not created until
// the reset runs or something else calls instance().
const bool kGlobalEntryReset = core::registerSingletonReset([] { SpellingGlobalEntry::instance().resetForTesting(); });

// Returns null while no controller is registered, so callers must check the result.
std::shared_ptr<SpellingLogic> entryController()
{
    return Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr;
}

// Movement after a press that still counts as a tap.
constexpr double kTapSlop = 3;

} // namespace

SpellingGlobalEntry &SpellingGlobalEntry::instance()
{
    static SpellingGlobalEntry entry;
    return entry;
}

void SpellingGlobalEntry::resetForTesting()
{
    // The timers go first, as their callbacks would move the restored position again. m_generation
    // is left counting, so a late onDismiss from before the reset cannot match the next show.
    m_snap.cancel();
    m_settle.cancel();
    m_shown = false;
    m_handle = {};
    m_position = kStartRatio;
    m_rest = kStartRatio;
    m_dragStart = {0, 0};
    m_size = {0, 0};
}

SpellingGlobalEntryOverlay *SpellingGlobalEntry::overlay() const
{
    return m_handle.isOpen() ? dynamic_cast<SpellingGlobalEntryOverlay *>(m_handle.content()) : nullptr;
}

void SpellingGlobalEntry::show()
{
    if (m_shown) return;
    m_shown = true;
    // Tells overlays apart, since onDismiss may arrive late. For example, the first show gets 1,
    // dismiss() raises it to 2 and the next show gets 3; a callback still holding 1 then returns
    // without touching the new overlay.
    const quint64 generation = ++m_generation;
    DialogOptions options = roomOverlayOptions(kTag);
    options.animation = DialogAnimation::Fade;
    options.onDismiss = [generation] {
        // A later show has its own overlay.
        SpellingGlobalEntry &entry = instance();
        if (entry.m_generation != generation) return;
        entry.m_shown = false;
        entry.m_snap.cancel();
        entry.m_settle.cancel();
    };
    options.builder = [](const DialogHandle &handle) -> QWidget * { return new SpellingGlobalEntryOverlay(handle); };
    m_handle = DialogLayer::show(std::move(options));
    // If the layer did not open the overlay, the flag is taken back, so a later show() is not
    // stopped by the check at the top.
    if (!m_handle.isOpen()) m_shown = false;
}

void SpellingGlobalEntry::dismiss()
{
    // Both come before the m_shown check, so the quick dialogs close even when the button is not
    // showing.
    SpellingGlobalActionDialog::dismiss();
    SpellingQuickMessageDialog::dismiss();
    if (!m_shown) return;
    m_shown = false;
    // The state is cleared and the generation raised before the detached dismissal starts. The old
    // overlay's onDismiss is then ignored, and show() can be called again at once. The position is
    // kept for that next show.
    ++m_generation;
    m_snap.cancel();
    m_settle.cancel();
    m_handle = {};
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kTag), true), QStringLiteral("SpellingGlobalEntry.dismiss"));
}

// ---- geometry --------------------------------------------------------------------------------

void SpellingGlobalEntry::setOverlaySize(QSizeF size)
{
    m_size = size;
}

QPointF SpellingGlobalEntry::ratioToSize(QPointF ratio) const
{
    // Fractions refer to the full overlay size and give the button's top-left corner: 0.65 of a
    // height of 800 is 520.
    return {ratio.x() * m_size.width(), ratio.y() * m_size.height()};
}

QPointF SpellingGlobalEntry::sizeToRatio(QPointF point) const
{
    // A side that has no size yet yields 0 instead of a division by zero.
    return {m_size.width() > 0 ? point.x() / m_size.width() : 0.0, m_size.height() > 0 ? point.y() / m_size.height() : 0.0};
}

double SpellingGlobalEntry::rightLimit() const
{
    // The largest fraction that keeps the whole button inside: (1000 - 50) / 1000 = 0.95 for a
    // width of 1000. A window narrower than the button gives 0.
    return m_size.width() > 0 ? std::max(0.0, (m_size.width() - kSize) / m_size.width()) : 0.0;
}

void SpellingGlobalEntry::place()
{
    if (SpellingGlobalEntryOverlay *o = overlay()) o->place();
}

void SpellingGlobalEntry::dragStart(QPointF pointer)
{
    // Stops a running glide where it is. stepSnap() keeps m_rest equal to the position, so the
    // drag goes on from the place the user sees.
    m_snap.cancel();
    m_dragStart = sizeToRatio(pointer);
}

void SpellingGlobalEntry::dragUpdate(QPointF pointer)
{
    // Adds the pointer's travel since the press to the resting place. In a 1000 × 800 window with
    // the button at (0, 520), a press at (20, 540) moved to (320, 440) gives (300, 420), stored as
    // 0.3 and 0.525.
    QPointF p = pointer - ratioToSize(m_dragStart) + ratioToSize(m_rest);
    // The inner max keeps the upper bound from dropping below 0 in a tiny window; std::clamp
    // requires the lower bound not to exceed the upper.
    p.setX(std::clamp(p.x(), 0.0, std::max(0.0, m_size.width() - kSize)));
    p.setY(std::clamp(p.y(), 0.0, std::max(0.0, m_size.height() - kSize)));
    m_position = sizeToRatio(p);
    place();
}

void SpellingGlobalEntry::snap()
{
    m_snap.cancel();
    // The place where the button was let go becomes the base for the next drag, even if no glide
    // follows.
    m_rest = m_position;
    if (!(m_size.width() > 0)) return;
    // Compares the button's left edge, not its centre, with the middle of the window.
    const bool right = m_position.x() >= 0.5;
    // After shrinking from 1000 to 500 wide, a right-docked 0.95 lies beyond the new limit of 0.9
    // and is set to it directly. After growing to 2000 the limit is 0.975, so the button glides
    // there.
    if (right ? m_position.x() >= rightLimit() : m_position.x() <= 0) {
        // Already docked (a resize may have moved the right edge inwards).
        if (right) m_position.setX(rightLimit());
        m_rest = m_position;
        place();
        return;
    }
    m_snap = core::Scheduler::instance().every(kSnapIntervalMs, [this, right] { stepSnap(right); });
}

void SpellingGlobalEntry::stepSnap(bool right)
{
    const double limit = rightLimit();
    double x = m_position.x();
    // min and max make the last step land exactly on the edge, which paintEvent() relies on when
    // it compares for equality. From 0.5 to 0.95 takes 23 steps of 0.02, about 230 ms at 10 ms a
    // step.
    x = right ? std::min(x + kSnapStep, limit) : std::max(x - kSnapStep, 0.0);
    m_position.setX(x);
    m_rest = m_position;
    place();
    if (right ? x >= limit : x <= 0) m_snap.cancel();
}

void SpellingGlobalEntry::resized()
{
    // Until the wait is over the button keeps its fraction of the window, because the overlay's
    // resizeEvent() still places it.
    m_settle = core::Scheduler::instance().after(kResizeSettleMs, [this] { snap(); });
}

void SpellingGlobalEntry::tap()
{
    const auto controller = entryController();
    if (!controller) return;
    if (!controller->isJoinedCurrentDeviceActiveRoom()) {
        // The room ended elsewhere: the entry goes.
        controller->updateSpellingGlobalEntry();
        return;
    }
    // Typing no longer goes to the editor while the quick actions are up.
    if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
    SpellingGlobalActionDialog(controller).show();
}

// ---- the overlay -----------------------------------------------------------------------------

SpellingGlobalEntryOverlay::SpellingGlobalEntryOverlay(DialogHandle handle, QWidget *parent)
    : QWidget(parent), m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("spellingGlobalEntry"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    m_button = new SpellingGlobalEntryButton(this);
}

SpellingGlobalEntryOverlay::~SpellingGlobalEntryOverlay() = default;

void SpellingGlobalEntryOverlay::resizeEvent(QResizeEvent *)
{
    SpellingGlobalEntry &entry = SpellingGlobalEntry::instance();
    // The new size has to be stored before place(), which converts the position with it.
    entry.setOverlaySize(QSizeF(size()));
    // The first size is the window's: no glide for it.
    if (m_measured) entry.resized();
    m_measured = true;
    place();
}

void SpellingGlobalEntryOverlay::place()
{
    const SpellingGlobalEntry &entry = SpellingGlobalEntry::instance();
    const QPointF at = entry.ratioToSize(entry.positionRatio());
    m_button->move(int(std::lround(at.x())), int(std::lround(at.y())));
    // The corners depend on the docking state, so the button is repainted as well as moved.
    m_button->update();
    // The hit region is given in the coordinates of the widget two levels up; without one, the
    // button's position in this overlay is used. It must follow each move, or the pointer would
    // miss the button.
    QWidget *overlay = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    const QPoint topLeft = overlay ? m_button->mapTo(overlay, QPoint(0, 0)) : m_button->pos();
    m_handle.setHitRegion(QRegion(QRect(topLeft, m_button->size())));
}

// ---- the button ------------------------------------------------------------------------------

struct SpellingGlobalEntryButton::Subscription {
    EventSubscription room;
};

SpellingGlobalEntryButton::SpellingGlobalEntryButton(QWidget *parent)
    : QWidget(parent), m_subscription(std::make_unique<Subscription>())
{
    setObjectName(QStringLiteral("spellingGlobalEntryButton"));
    setFixedSize(SpellingGlobalEntry::kSize, SpellingGlobalEntry::kSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("拼字房间"));
    // The word follows the room's state.
    const QPointer<SpellingGlobalEntryButton> self = this;
    // The event handler holds a QPointer instead of this, so an event that comes after the
    // button's destruction does nothing.
    m_subscription->room = eventBus.on<RoomEvent>([self](const RoomEvent &) {
        if (self) self->update();
    });
}

// Defined here, where Subscription is complete: the unique_ptr in the class cannot delete an
// incomplete type.
SpellingGlobalEntryButton::~SpellingGlobalEntryButton() = default;

QString SpellingGlobalEntryButton::word() const
{
    const auto controller = entryController();
    // A missing controller reads the same as a room that is not running.
    return controller && controller->isRunning() ? QStringLiteral("拼字") : QStringLiteral("等待");
}

void SpellingGlobalEntryButton::paintEvent(QPaintEvent *)
{
    const SpellingGlobalEntry &entry = SpellingGlobalEntry::instance();
    const double x = entry.positionRatio().x();
    // Exact comparison works because snapping and the clamp in dragUpdate() end on exactly 0 or
    // rightLimit().
    const bool dockedLeft = x == 0.0;
    const bool dockedRight = entry.overlaySize().width() > 0 && x == entry.rightLimit();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the one-pixel outline falls on whole pixels inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = SpellingGlobalEntry::kSize / 2.0;
    QPainterPath tile;
    tile.addRoundedRect(box, r, r);
    // The docked side has square corners.
    if (dockedLeft) tile.addRect(QRectF(box.left(), box.top(), r, box.height()));
    if (dockedRight) tile.addRect(QRectF(box.center().x(), box.top(), r, box.height()));
    // The square half overlaps the rounded shape; the default odd-even rule would leave the
    // overlap empty. simplified() then merges the two, so no inner edge is drawn.
    tile.setFillRule(Qt::WindingFill);
    QColor edge = ThemeUtil::containerShadowColor();
    p.setPen(QPen(edge, 1));
    p.setBrush(ThemeUtil::containerColor());
    p.drawPath(tile.simplified());
    const QRectF circle(box.center().x() - 17.5, box.center().y() - 17.5, 35, 35);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x99, 0xFF));
    p.drawEllipse(circle);
    p.setPen(Qt::white);
    p.setFont(ThemeUtil::uiFont(11, QFont::DemiBold));
    p.drawText(circle, Qt::AlignCenter, word());
}

QPointF SpellingGlobalEntryButton::overlayPoint(QMouseEvent *event) const
{
    // Uses the overlay's coordinates because the button moves under the pointer during a drag;
    // positions relative to the button would shift with it.
    return QPointF(mapToParent(event->position().toPoint()));
}

void SpellingGlobalEntryButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    m_dragged = false;
    m_pressAt = overlayPoint(event);
    SpellingGlobalEntry::instance().dragStart(m_pressAt);
    event->accept();
}

void SpellingGlobalEntryButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) return;
    const QPointF at = overlayPoint(event);
    // Horizontal and vertical travel are added: 1 + 1 = 2 is still a tap, 2 + 1 = 3 starts a drag.
    // Once dragging, moving back to the start does not make it a tap again.
    if (!m_dragged && (at - m_pressAt).manhattanLength() < kTapSlop) return;
    m_dragged = true;
    SpellingGlobalEntry::instance().dragUpdate(at);
}

void SpellingGlobalEntryButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton) return;
    m_pressed = false;
    SpellingGlobalEntry &entry = SpellingGlobalEntry::instance();
    // Runs for a tap too, since the press may have stopped a glide that must now go on. tap()
    // comes last, as it may take the entry away.
    entry.dragEnd();
    if (!m_dragged) entry.tap();
}
