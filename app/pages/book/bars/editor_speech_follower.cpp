/*
 * Turns changes of the controller's speech range into at most one scroll a frame. The listener
 * compares ranges, a real change schedules a pass for the next frame, and that pass measures the
 * sentence and moves the view. View and viewport height are asked for anew in each pass, so the
 * pane may swap or lose its view in between. Passes are scheduled only between attach() and
 * dispose().
 */
#include "pages/book/bars/editor_speech_follower.h"

#include "core/clock.h"
#include "pages/book/panes/editor_pane_view_access.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/bars/speech_scroll_policy.h"
#include "utils/motion_preferences.h"

#include <algorithm>

EditorSpeechFollower::EditorSpeechFollower(RichTextEditingController &controller,
                                           std::function<EditorPaneViewAccess *()> view,
                                           std::function<qreal()> viewportHeight)
    : m_controller(controller), m_view(std::move(view)), m_viewportHeight(std::move(viewportHeight))
{
}

EditorSpeechFollower::~EditorSpeechFollower()
{
    dispose();
    *m_alive = false;
}

void EditorSpeechFollower::attach()
{
    if (m_attached || m_disposed) return;
    m_attached = true;
    m_controllerSubscription = m_controller.listeners().listen([this] { checkRange(); });
    // A reading already under way may have no change left to report, so the present range is
    // checked at once.
    checkRange();
}

void EditorSpeechFollower::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    m_controllerSubscription.cancel();
}

void EditorSpeechFollower::noteUserScroll()
{
    m_userScrollAt = core::Clock::instance().monotonicMs();
}

bool EditorSpeechFollower::isHeldByUserScroll() const
{
    // A scroll at 10000 ms holds up to 11999 ms; at 12000 following is free again. Without a
    // recorded scroll nothing is held.
    return m_userScrollAt && core::Clock::instance().monotonicMs() - *m_userScrollAt < kManualScrollHoldMs;
}

void EditorSpeechFollower::checkRange()
{
    const TextRange range = m_controller.speechRange();
    if (range == m_lastRange) return;
    // A reading that starts is followed at once, even right after a manual scroll.
    if (m_lastRange.start < 0 || m_lastRange.end < 0) m_userScrollAt.reset();
    m_lastRange = range;
    schedule();
}

void EditorSpeechFollower::schedule()
{
    if (m_disposed || !m_attached || m_followScheduled) return;
    m_followScheduled = true;
    // The frame callback can outlive this object, so it checks the flag before touching any
    // member.
    std::weak_ptr<bool> alive = m_alive;
    core::Scheduler::instance().nextFrame([this, alive] {
        auto living = alive.lock();
        if (!living || !*living) return;
        // Cleared before follow(), so a request made during the pass gets a frame of its own.
        m_followScheduled = false;
        if (!m_disposed) follow();
    });
}

void EditorSpeechFollower::follow()
{
    const TextRange range = m_controller.speechRange();
    const int length = int(m_controller.text().size());
    // The text may have changed since the pass was scheduled: a range of 120 to 150 in a text of
    // 140 characters is dropped.
    if (range.start < 0 || range.end < 0 || range.end <= range.start || range.end > length) return;
    EditorPaneViewAccess *view = m_view ? m_view() : nullptr;
    if (!view || !view->isScrollAttached() || !view->isBodyLaidOut()) return;
    const qreal viewportHeight = m_viewportHeight ? m_viewportHeight() : 0;
    // A held pass is dropped, not postponed; the next range change or schedule() call brings
    // another.
    if (isHeldByUserScroll()) return;

    const QList<QRectF> boxes = view->selectionBoxes(range.start, range.end);
    if (boxes.isEmpty()) return;
    // Body coordinates to the viewport's: the body starts below the title row.
    const qreal pixels = view->scrollOffset();
    // With a title row of 40 and an offset of 300, say, the shift is -260: a box at 500 in the
    // body lies at 240 in the viewport.
    const qreal shift = EditorPaneViewAccess::kTitleRowHeight - pixels;
    qreal top = boxes.first().top();
    qreal bottom = boxes.first().bottom();
    for (const QRectF &box : boxes) {
        top = std::min(top, box.top());
        bottom = std::max(bottom, box.bottom());
    }
    // Top and bottom span all lines of the sentence, while the height passed is that of its first
    // box alone.
    const auto offset = SpeechScrollPolicy::target(bottom + shift, boxes.first().height(), view->maxScrollExtent(), 0,
                                                   pixels, top + shift, viewportHeight);
    if (!offset) return;
    ++m_scrollsIssued;
    if (MotionPreferences::disableAnimations() || MotionPreferences::accessibleNavigation()) view->jumpTo(*offset);
    else view->animateTo(*offset, kFollowAnimationMs);
}
