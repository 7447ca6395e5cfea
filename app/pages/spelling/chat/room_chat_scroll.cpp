/*
 * Keeps a scroll area at its end while the reader has not scrolled away. Scroll bar signals update
 * the two flags of the state, which then decides on the button and on whether a jump is due. Jumps
 * are not made inside the signal handlers: they are planned for the next frame, and correct()
 * reads the bar afresh when it runs. A flag held during the jump keeps the bar's own signal from
 * being read as a user scroll.
 */
#include "pages/spelling/chat/room_chat_scroll.h"

#include "core/clock.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <cmath>

// ---- the rules ----------------------------------------------------------------------------

void RoomChatScrollState::followLatest()
{
    m_userScrolling = false;
    m_following = true;
}

void RoomChatScrollState::beginUserScroll()
{
    m_userScrolling = true;
    m_following = false;
}

void RoomChatScrollState::endUserScroll(double distanceToEnd)
{
    m_userScrolling = false;
    // With 80 px left the list follows again, with 81 it does not.
    m_following = !std::isnan(distanceToEnd) && distanceToEnd <= kFollowDistance;
}

bool RoomChatScrollState::showLatestButton(double extentAfter) const
{
    // While following, the button stays hidden even if new content has just added more than 80 px,
    // since a correction will close that gap.
    if (m_following && !m_userScrolling) return false;
    return extentAfter > kFollowDistance;
}

std::optional<double> RoomChatScrollState::correctionFor(double maxScrollExtent, double minScrollExtent, double pixels,
                                                         double viewportDimension) const
{
    if (!m_following || m_userScrolling) return std::nullopt;
    // A viewport without height or a range that makes no sense gives no target; the negated test
    // also covers a value that is not a number.
    if (!(viewportDimension > 0) || !std::isfinite(maxScrollExtent) || maxScrollExtent < minScrollExtent)
        return std::nullopt;
    if (!(std::abs(maxScrollExtent - pixels) > kTolerance)) return std::nullopt;
    return maxScrollExtent;
}

// ---- the controller -----------------------------------------------------------------------

RoomChatScrollController::RoomChatScrollController(QAbstractScrollArea *area) : m_area(area)
{
    // Receiver of every connection below and context of the planned frame. The lambdas capture
    // this, so deleting it in dispose() is what disconnects them.
    m_context = new QObject;
    QScrollBar *bar = area->verticalScrollBar();
    QObject::connect(bar, &QScrollBar::valueChanged, m_context, [this](int value) { onValueChanged(value); });
    QObject::connect(bar, &QScrollBar::rangeChanged, m_context, [this](int, int) { onRangeChanged(); });
    QObject::connect(bar, &QScrollBar::sliderPressed, m_context, [this] {
        if (m_jumping || m_disposed) return;
        m_state.beginUserScroll();
        updateLatestButton();
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, m_context, [this] {
        // A release counts only if its press was taken as a user scroll.
        if (m_jumping || m_disposed || !m_state.isUserScrolling()) return;
        m_state.endUserScroll(distanceToEnd());
        scheduleCorrection();
        updateLatestButton();
    });
}

RoomChatScrollController::~RoomChatScrollController()
{
    dispose();
}

void RoomChatScrollController::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    onLatestButtonChanged = nullptr;
    delete m_context;
    m_context = nullptr;
}

double RoomChatScrollController::distanceToEnd() const
{
    // Once the area is gone the result is not a number, which neither follows nor shows the
    // button.
    if (!m_area) return std::nan("");
    const QScrollBar *bar = m_area->verticalScrollBar();
    return std::max(0, bar->maximum() - bar->value());
}

void RoomChatScrollController::onValueChanged(int)
{
    if (m_jumping || m_disposed || !m_area) return;
    // A drag runs from press to release; any other move (wheel, keys, a clamp) is a
    // user scroll that has ended already.
    if (!m_area->verticalScrollBar()->isSliderDown()) {
        // Begin and end run together so that only the final distance matters. With a maximum of
        // 1000, a wheel move to 930 leaves 70 px: the list follows again and is drawn to 1000.
        m_state.beginUserScroll();
        m_state.endUserScroll(distanceToEnd());
        scheduleCorrection();
    }
    updateLatestButton();
}

void RoomChatScrollController::onRangeChanged()
{
    if (m_disposed) return;
    updateLatestButton();
    scheduleCorrection();
}

void RoomChatScrollController::updateLatestButton()
{
    if (m_disposed || !m_area) return;
    const bool visible = m_state.showLatestButton(distanceToEnd());
    if (visible == m_latestButtonVisible) return;
    m_latestButtonVisible = visible;
    if (onLatestButtonChanged) onLatestButtonChanged(visible);
}

void RoomChatScrollController::scrollToLatest()
{
    if (m_disposed) return;
    // Must come before scheduleCorrection(), which returns at once unless the list is following.
    m_state.followLatest();
    if (m_latestButtonVisible) {
        m_latestButtonVisible = false;
        if (onLatestButtonChanged) onLatestButtonChanged(false);
    }
    scheduleCorrection();
}

void RoomChatScrollController::scheduleCorrection()
{
    // Many range changes within a frame share one planned correction.
    if (m_disposed || m_correctionScheduled || !m_state.isFollowingLatest() || m_state.isUserScrolling()) return;
    m_correctionScheduled = true;
    core::Scheduler::instance().nextFrame([this] { correct(); }, m_context);
    if (m_area) m_area->viewport()->update();
}

void RoomChatScrollController::correct()
{
    // Cleared first, so that even an early return leaves the next correction free to be planned.
    m_correctionScheduled = false;
    if (m_disposed || !m_area) return;
    QScrollBar *bar = m_area->verticalScrollBar();
    // The flags are asked again here, because the reader may have scrolled since the correction
    // was planned.
    const std::optional<double> target =
        m_state.correctionFor(bar->maximum(), bar->minimum(), bar->value(), m_area->viewport()->height());
    if (!target) return;
    m_jumping = true;
    // setValue() emits valueChanged before it returns, so the flag must be up during the call; the
    // destructor lowers it on leaving the scope.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_jumping};
    ++m_corrections;
    bar->setValue(int(*target));
}
