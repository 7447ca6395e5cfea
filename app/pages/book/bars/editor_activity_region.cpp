/*
 * Watches pointer input in the areas of the editor page and passes it to the idle reminder, and
 * pauses that reminder while certain widgets exist. A region filters the application's events,
 * keeps those inside itself, counts each once and turns it into a report. A pause scope takes its
 * token at the first show and gives it back at destruction. Both look the reminder up at each use,
 * so it may be registered after them.
 */
#include "pages/book/bars/editor_activity_region.h"

#include "core/clock.h"
#include "core/locator.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/statistics/editor_work_surface.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

std::shared_ptr<EditorFishingReminderLogic> regionReminder()
{
    using Reminder = EditorFishingReminderLogic;
    return Get::isRegistered<Reminder>() ? Get::find<Reminder>() : nullptr;
}

QVBoxLayout *regionFillLayout(QWidget *host)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

// ---- EditorActivityRegion ------------------------------------------------------------------

EditorActivityRegion::EditorActivityRegion(EditorWorkSurface surface, QWidget *child, QWidget *parent)
    : QWidget(parent), m_surface(surface)
{
    // The layout must exist before setChild(), which adds the child through layout().
    regionFillLayout(this);
    setChild(child);
    // Pointer events go to the widgets under the pointer; the region only watches them on
    // their way, so it never takes a hit from its child.
    qApp->installEventFilter(this);
}

EditorActivityRegion::~EditorActivityRegion()
{
    qApp->removeEventFilter(this);
}

// The new child is reparented into the region by the layout. The old one is deleted only when
// control returns to the event loop, as it may be handling an event right now. Null leaves the
// region empty.
void EditorActivityRegion::setChild(QWidget *child)
{
    // Without this, setting the same child again would schedule the shown widget for deletion.
    if (m_child == child) return;
    if (m_child) m_child->deleteLater();
    m_child = child;
    if (child) layout()->addWidget(child);
}

bool EditorActivityRegion::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The filter sits on the application and sees every event in it, so the cheap type test comes
    // first.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::Wheel)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // isAncestorOf() is true only within one window, so input in a dialog opened from the region
    // does not count.
    if (!widget || !(widget == this || isAncestorOf(widget))) return QWidget::eventFilter(watched, event);
    // An event that a child ignores travels on to its parents: count it once.
    const auto *input = static_cast<const QInputEvent *>(event);
    // Both parts are needed: a later event may be created at the same address, but then its
    // timestamp tells it apart.
    if (event == m_lastEvent && input->timestamp() == m_lastEventTimestamp) return QWidget::eventFilter(watched, event);
    m_lastEvent = event;
    m_lastEventTimestamp = input->timestamp();
    if (type == QEvent::MouseButtonPress) {
        report(EditorActivityType::selection);
    } else if (type == QEvent::Wheel) {
        report(EditorActivityType::scroll);
    } else if (static_cast<const QMouseEvent *>(event)->buttons() != Qt::NoButton) {
        report(EditorActivityType::scroll);
    }
    return QWidget::eventFilter(watched, event);
}

void EditorActivityRegion::report(EditorActivityType type)
{
    auto reminder = regionReminder();
    if (!reminder) return;
    reminder->activateSurface(m_surface);
    if (m_surface != EditorWorkSurface::mainDocument) return;
    if (type == EditorActivityType::scroll) {
        const qint64 now = core::Clock::instance().monotonicMs();
        // Measured from the last recorded scroll: scrolls at 0, 3000 and 5000 ms record the first
        // and the third. Presses neither wait for this nor restart it.
        if (m_lastScrollReport && now - *m_lastScrollReport < kScrollReportIntervalMs) return;
        m_lastScrollReport = now;
    }
    reminder->recordActivity(type);
}

// ---- EditorReminderPauseScope ---------------------------------------------------------------

EditorReminderPauseScope::EditorReminderPauseScope(EditorWorkSurface surface, QWidget *child, QWidget *parent)
    : QWidget(parent), m_surface(surface)
{
    auto *layout = regionFillLayout(this);
    if (child) layout->addWidget(child);
}

EditorReminderPauseScope::~EditorReminderPauseScope()
{
    m_token.release();
}

void EditorReminderPauseScope::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show counts. Hiding keeps the pause, and showing again does not take a second
    // one.
    if (m_shown) return;
    m_shown = true;
    take();
}

void EditorReminderPauseScope::setSurface(EditorWorkSurface surface)
{
    if (m_surface == surface) return;
    m_surface = surface;
    // Before the first show only the surface is remembered; showEvent() then takes the pause for
    // it.
    if (!m_shown) return;
    // Released first, since take() does nothing while a token is held.
    m_token.release();
    take();
}

void EditorReminderPauseScope::take()
{
    if (m_token.isHeld()) return;
    // Without a reminder the token stays empty; a later change of surface tries again.
    if (auto reminder = regionReminder()) m_token = reminder->pause(m_surface);
}
