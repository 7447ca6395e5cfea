// Playback of the replay on the controller: positioning within the selected segment,
// stepping across segment boundaries, and timed playback at a chosen speed.

#include "pages/book/history/chapter_history_controller.h"

#include "core/async.h"

#include <algorithm>
#include <cmath>

namespace {

QString unplayableReplayText()
{
    return QStringLiteral("这段回放无法还原，请选择其他时间");
}

} // namespace

const QList<double> &ChapterHistoryController::speeds()
{
    static const QList<double> values = {0.5, 1.0, 1.5, 2.0, 3.0, 5.0, 10.0};
    return values;
}

qint64 ChapterHistoryController::playbackIntervalMs(double speed)
{
    return std::llround(500.0 / speed);
}

qsizetype ChapterHistoryController::selectedSegmentIndex() const
{
    if (!m_selectedSegment) return -1;
    const QString &id = m_selectedSegment->id;
    const auto found = std::find_if(m_segments.cbegin(), m_segments.cend(),
                                    [&id](const ReplaySegment &segment) { return segment.id == id; });
    return found == m_segments.cend() ? -1 : qsizetype(found - m_segments.cbegin());
}

bool ChapterHistoryController::canNext() const
{
    if (!m_document || !m_selectedSegment) return false;
    if (m_document->position < m_document->edits.size()) return true;
    return selectedSegmentIndex() >= 1;
}

bool ChapterHistoryController::canPrevious() const
{
    if (!m_document || !m_selectedSegment) return false;
    if (m_document->position >= 1) return true;
    const qsizetype index = selectedSegmentIndex();
    if (index < 0) return false;
    return index != m_segments.size() - 1 || m_hasMoreSegments;
}

bool ChapterHistoryController::atLatestEnd() const
{
    return m_document.has_value() && !canNext();
}

void ChapterHistoryController::pause()
{
    m_playbackTimer.cancel();
    if (!m_playing) return;
    m_playing = false;
    notify();
}

void ChapterHistoryController::seekTo(int position)
{
    if (!m_document) {
        pause();
        m_error = unplayableReplayText();
        return;
    }
    try {
        m_document->seek(std::clamp(position, 0, int(m_document->edits.size())));
    } catch (...) {
        // The document stays where the last good step left it.
        pause();
        m_error = unplayableReplayText();
    }
}

void ChapterHistoryController::seek(int position)
{
    pause();
    if (!isCurrent() || m_busy || !m_document) return;
    seekTo(position);
    notify();
}

QCoro::Task<> ChapterHistoryController::step(int delta, bool automatic)
{
    auto self = shared_from_this();
    if (!self->isCurrent()) {
        if (self->m_view == ChapterHistoryView::replay) self->leaveReplayView();
        co_return;
    }
    if (!automatic) self->pause();
    if (self->m_busy || !self->m_document || !self->m_selectedSegment) co_return;

    const qint64 target = qint64(self->m_document->position) + delta;
    if (target >= 0 && target <= self->m_document->edits.size()) {
        self->seekTo(int(target));
        if (automatic && !self->canNext()) self->pause();
        self->notify();
        co_return;
    }

    // Across a segment boundary: older segments sit further down the list.
    Action crossing = [self, delta, automatic]() -> QCoro::Task<> {
        qsizetype index = self->selectedSegmentIndex();
        if (delta < 0 && index >= 0 && index == self->m_segments.size() - 1 && self->m_hasMoreSegments) {
            QCoro::Task<> loading = self->loadSegments(true);
            co_await std::move(loading);
            if (!self->isCurrent()) co_return;
            index = self->selectedSegmentIndex();
        }
        const qsizetype next = index - delta;
        if (index < 0 || next < 0 || next >= self->m_segments.size()) {
            self->pause();
            co_return;
        }
        const bool forward = delta > 0;
        QCoro::Task<> selecting = self->selectSegmentAt(self->m_segments.at(next), !forward);
        co_await std::move(selecting);
        if (!self->isCurrent()) co_return;
        // Forward, the first visible change is the segment's first step.
        if (forward && self->m_document && !self->m_document->edits.isEmpty()) self->seekTo(1);
        if (automatic && !self->canNext()) self->pause();
    };
    QCoro::Task<> running = self->run(std::move(crossing));
    co_await std::move(running);
}

void ChapterHistoryController::togglePlay()
{
    if (m_playing) {
        pause();
        return;
    }
    if (!isCurrent() || m_busy || !m_document) return;
    m_error.reset();
    // At the latest recorded state, play starts the segment again from its baseline.
    if (!canNext()) {
        seekTo(0);
        if (m_error) {
            notify();
            return;
        }
    }
    if (m_document->edits.isEmpty() && !canNext()) {
        notify();
        return;
    }
    m_playing = true;
    schedulePlayback();
    notify();
}

void ChapterHistoryController::setSpeed(double value)
{
    if (!speeds().contains(value)) return;
    m_speed = value;
    if (m_playing) schedulePlayback();
    notify();
}

void ChapterHistoryController::schedulePlayback(qint64 spentMs)
{
    const std::weak_ptr<ChapterHistoryController> weak = weak_from_this();
    // The time the last step took counts towards the interval, so the steps keep their
    // pace; a step slower than the interval is followed at once.
    const qint64 delay = std::max<qint64>(0, playbackIntervalMs(m_speed) - spentMs);
    m_playbackTimer = core::Scheduler::instance().after(delay, [weak] {
        if (auto self = weak.lock())
            core::spawnDetached(playbackTick(self), QStringLiteral("ChapterHistoryController.playback"));
    });
}

// One automatic step; the next is scheduled only once this one has finished, so steps
// never overlap.
QCoro::Task<> ChapterHistoryController::playbackTick(std::shared_ptr<ChapterHistoryController> self)
{
    if (!self->m_playing) co_return;
    if (!self->isActive()) {
        self->pause();
        co_return;
    }
    const qint64 startedAt = core::Clock::instance().monotonicMs();
    QCoro::Task<> stepping = self->step(1, true);
    co_await std::move(stepping);
    if (self->m_playing && self->isActive())
        self->schedulePlayback(core::Clock::instance().monotonicMs() - startedAt);
}
