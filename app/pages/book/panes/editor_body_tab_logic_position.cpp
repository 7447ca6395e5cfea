/*
 * Records where the author last wrote, and moves the caret and the scroll position to that place,
 * to a search hit or clear of the bottom area. Entry positions and search hits wait for the next
 * frame and are retried for a limited number of frames until the view is ready. Such a request
 * takes a number from m_locationSerial, and a deferred step whose number is no longer the latest
 * drops out. Deferred work holds the pane through a weak pointer, so it neither keeps the pane
 * alive nor touches a destroyed one. Rectangles from the view are measured within the body, so the
 * title row's height is added to get scroll positions.
 */
#include "pages/book/panes/editor_body_tab_logic.h"

#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/panes/editor_pane_view_access.h"
#include "utils/log_util.h"
#include "widget/hud_util.h"

// Where the author is in the body: the caret positions the pane remembers (the last input
// position, the last valid caret), the entry position and search hits it scrolls to, and
// keeping the caret line above the bottom area.

namespace {

// Positioning waits this many extra frames for the view before it gives up.
constexpr int kPaneLocationRetries = 2;
// A search hit is tried on the frame after the load and on eight more.
constexpr int kPaneRevealAttempts = 9;
constexpr int kPaneScrollAnimationMs = 250;
constexpr int kPaneAdjustCursorDelayMs = 50;

} // namespace

// ---- the remembered caret --------------------------------------------------------------------

qint64 EditorBodyTabLogic::lastInputPosition() const
{
    // A position captured from an edit goes before the one in the chapter record; -1 means that
    // none is known.
    if (m_editedLastInputPosition) return *m_editedLastInputPosition;
    return m_searchChapter ? m_searchChapter->lastInputPosition : -1;
}

// The caret after a text change is where the author last wrote. A change applied without
// a valid caret (a programmatic set) takes it once the caret settles, on the next turn,
// unless a newer change, another chapter or another text came first.
void EditorBodyTabLogic::captureLastInputPositionAfterContentChange()
{
    // Text set by a load is not the author's writing and must not move the remembered position.
    if (m_isApplyingChapter || !m_searchChapter) return;
    // Raised before the branch below, so a change with a valid caret also outdates a capture
    // queued by an earlier change.
    const qint64 serial = ++m_contentChangeSerial;
    const TextEditingValue &value = m_body.value();
    if (value.selectionBase >= 0 && value.selectionExtent >= 0) {
        // The extent is the moving end of a selection, so it is taken as the place of the caret.
        m_editedLastInputPosition = std::clamp(value.selectionExtent, 0, int(value.text.size()));
        return;
    }
    const QString chapterId = m_searchChapter->id.value();
    // Together with the serial and the id, this ties the queued capture to exactly this text: a
    // change of the body by any route makes the callback return.
    const quint64 revision = m_body.textRevision();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    core::Scheduler::instance().post([weak, serial, chapterId, revision] {
        auto self = weak.lock();
        if (!self || self->m_closed || self->m_contentChangeSerial != serial || !self->showsChapter(chapterId)
            || self->m_body.textRevision() != revision)
            return;
        const TextEditingValue &now = self->m_body.value();
        // If the caret is still invalid on the next turn, the last valid offset stands in for it,
        // clamped below because the text may have become shorter since.
        const int at = now.selectionBase >= 0 && now.selectionExtent >= 0 ? now.selectionExtent
                                                                           : self->m_lastValidContentOffset;
        const qint64 position = std::clamp(at, 0, int(now.text.size()));
        // An unchanged position returns here, so it does not cause a save.
        if (position == self->lastInputPosition()) return;
        self->m_editedLastInputPosition = position;
        self->scheduleSaveChapter();
    });
}

void EditorBodyTabLogic::rememberValidContentPosition()
{
    const TextEditingValue &value = m_body.value();
    // An invalid caret leaves the older offset in place, which keeps it usable as the fallback for
    // a text change made without a caret.
    if (m_isApplyingChapter || value.selectionBase < 0 || value.selectionExtent < 0) return;
    m_lastValidContentOffset = std::clamp(value.selectionExtent, 0, int(value.text.size()));
}

// ---- positioning ---------------------------------------------------------------------------

QCoro::Task<bool> EditorBodyTabLogic::openChapterAt(QString chapterId, int start, int length)
{
    // Holds the pane in the coroutine's frame; `this` alone would not keep it alive while the load
    // is awaited.
    auto self = shared_from_this();
    if (!showsChapter(chapterId)) {
        QCoro::Task<> load = updateEditChapterInfo(chapterId, EditorChapterLoadOptions{});
        co_await std::move(load);
    }
    // The load may have been overtaken by another one or have found the chapter deleted, so its
    // end does not prove that the chapter is on show.
    if (self->m_closed || !self->showsChapter(chapterId)) co_return false;
    // Cancels an entry position still waiting for its frame, which would move the caret off the
    // range set here.
    ++self->m_locationSerial;
    const int size = int(self->m_body.text().size());
    const int s = std::clamp(start, 0, size);
    // With 100 characters, start 95 and length 10 select 95 to 100. A negative length counts as
    // zero and leaves a plain caret at the start.
    const int e = std::clamp(s + std::max(length, 0), s, size);
    TextEditingValue value = self->m_body.value();
    value.selectionBase = s;
    value.selectionExtent = e;
    self->m_body.setValue(value);
    co_return true;
}

void EditorBodyTabLogic::focusContentEditor()
{
    if (m_view && !m_closed) m_view->focusBody();
}

void EditorBodyTabLogic::offerBodyFocus()
{
    if (m_view && !m_closed) m_view->offerBodyFocus();
}

void EditorBodyTabLogic::scheduleConfiguredChapterLocation()
{
    if (!m_searchChapter || m_closed) return;
    // Only the newest request moves the view; steps of an earlier one see a different serial and
    // return.
    const qint64 serial = ++m_locationSerial;
    const QString id = m_searchChapter->id.value();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak, serial, id] {
        if (auto self = weak.lock()) self->applyConfiguredChapterLocation(serial, id, 0);
    });
}

void EditorBodyTabLogic::applyConfiguredChapterLocation(qint64 serial, QString chapterId, int retryCount)
{
    // Checked at every retry, since the pane may have been closed, given another chapter or asked
    // for another position between two frames.
    if (m_closed || m_locationSerial != serial || !showsChapter(chapterId)) return;
    if (!m_view || !m_view->isScrollAttached()) {
        // Tries run with counts 0, 1 and 2, so the view has three frames to attach its scrolling
        // before the positioning is given up.
        if (retryCount >= kPaneLocationRetries) {
            LogUtil::d(QStringLiteral("章节内容定位未执行: chapterId=%1, reason=scrollControllerNotReady").arg(chapterId));
            return;
        }
        std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
        core::Scheduler::instance().nextFrame([weak, serial, chapterId, retryCount] {
            if (auto self = weak.lock()) self->applyConfiguredChapterLocation(serial, chapterId, retryCount + 1);
        });
        return;
    }
    // The author opened the chapter to write in it: keys land in the body without a click.
    m_view->offerBodyFocus();
    const int location =
        Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>()->enterChapterLocationIndex() : 0;
    // 0 goes to the top and 1 to the end; any other index restores the last input position.
    // Without the configuration the top is used.
    if (location == 0) {
        m_view->animateTo(0, kPaneScrollAnimationMs);
        return;
    }
    if (location == 1) {
        m_view->animateTo(m_view->maxScrollExtent(), kPaneScrollAnimationMs);
        return;
    }
    const qint64 recorded = m_searchChapter->lastInputPosition;
    const int length = int(m_body.text().size());
    const bool fallbackToEnd = recorded < 0;
    // In a text of 800 characters, a recorded -1 gives 800, a recorded 1000 is cut to 800, and a
    // recorded 0 stays at the very start.
    const int applied = int(std::clamp<qint64>(fallbackToEnd ? length : recorded, 0, length));
    LogUtil::d(QStringLiteral("恢复章节最后输入位置: chapterId=%1, recorded=%2, applied=%3, fallbackToEnd=%4")
                   .arg(chapterId)
                   .arg(recorded)
                   .arg(applied)
                   .arg(fallbackToEnd ? QStringLiteral("true") : QStringLiteral("false")));
    // The retry count starts again at 0, because this step also waits for the body's layout and
    // not just for the scrolling.
    restoreContentPosition(serial, chapterId, applied, 0);
}

void EditorBodyTabLogic::restoreContentPosition(qint64 serial, QString chapterId, int position, int retryCount)
{
    if (m_closed || m_locationSerial != serial || !showsChapter(chapterId)) return;
    // The lambda uses `this` only while this call is running; what it queues for the next frame
    // holds a weak pointer and hands on the position, so a retry does not start from the
    // beginning.
    auto retry = [this, serial, chapterId, retryCount](int at) {
        std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
        core::Scheduler::instance().nextFrame([weak, serial, chapterId, at, retryCount] {
            if (auto self = weak.lock()) self->restoreContentPosition(serial, chapterId, at, retryCount + 1);
        });
    };
    if (!m_view || !m_view->isScrollAttached()) {
        if (retryCount >= kPaneLocationRetries) {
            LogUtil::d(QStringLiteral("恢复章节最后输入位置未完成: chapterId=%1, position=%2, reason=scrollControllerNotReady")
                           .arg(chapterId)
                           .arg(position));
            return;
        }
        retry(position);
        return;
    }
    const int length = int(m_body.text().size());
    const int p = std::clamp(position, 0, length);
    if (m_body.isSelectionWithinTextBounds(p, p)) {
        // The caret moves without taking the focus.
        TextEditingValue value = m_body.value();
        value.selectionBase = value.selectionExtent = p;
        // A composing range left at its old place would no longer belong to the caret that has
        // just been moved.
        value.composingStart = value.composingEnd = -1;
        m_body.setValue(value);
        m_lastValidContentOffset = p;
    }
    // An empty body has no position worth measuring, so the view simply goes to the top.
    if (length == 0) {
        m_view->animateTo(0, kPaneScrollAnimationMs);
        return;
    }
    const std::optional<QRectF> caret = m_view->isBodyLaidOut() ? m_view->caretRect(p) : std::nullopt;
    if (!caret) {
        if (retryCount >= kPaneLocationRetries) {
            LogUtil::d(QStringLiteral("恢复章节最后输入位置未完成: chapterId=%1, position=%2, reason=renderEditableNotReady")
                           .arg(chapterId)
                           .arg(p));
            return;
        }
        // The caret has already been set at p; the retry sets it again and waits for a rectangle
        // to scroll to.
        retry(p);
        return;
    }
    // The caret is measured again at every step: in a long chapter the heights above it
    // are estimates until drawn, and a target fixed at the start would end off the caret.
    const qreal first = std::clamp<qreal>(caret->center().y() + EditorPaneViewAccess::kTitleRowHeight - m_viewportHeight / 2,
                                          0, m_view->maxScrollExtent());
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    // The target puts the middle of the caret line at half the viewport: for a centre at 1000 with
    // the title row included and a viewport of 600, that is 700. `first` is the answer whenever
    // the pane is gone or the caret cannot be measured during the animation.
    m_view->animateToTarget(
        [weak, p, first]() -> qreal {
            auto self = weak.lock();
            if (!self || self->m_closed || !self->m_view || !self->m_view->isBodyLaidOut()) return first;
            // The text can become shorter while the animation runs, so the position is limited to
            // the current length.
            const auto now = self->m_view->caretRect(std::min(p, int(self->m_body.text().size())));
            if (!now) return first;
            return std::clamp<qreal>(now->center().y() + EditorPaneViewAccess::kTitleRowHeight - self->m_viewportHeight / 2,
                                     0, self->m_view->maxScrollExtent());
        },
        kPaneScrollAnimationMs);
}

void EditorBodyTabLogic::revealBookSearchTarget(const BookSearchTarget &target,
                                                const BookSearchSession &session)
{
    if (m_closed) return;
    // A search hit takes precedence over an entry position still pending from the load, whose
    // serial is outdated here.
    const qint64 serial = ++m_locationSerial;
    const QString id = currentChapterId();
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak, serial, id, target, session] {
        if (auto self = weak.lock()) self->revealAttempt(serial, id, target, session, 0);
    });
}

void EditorBodyTabLogic::revealAttempt(qint64 serial, QString chapterId, BookSearchTarget target,
                                       BookSearchSession session, int attempt)
{
    if (m_closed || !session.isCurrent() || m_locationSerial != serial || currentChapterId() != chapterId) return;
    // The hit is searched for again at every attempt, in the text the pane holds at that moment.
    // If it is not found, there is a message and no retry, because waiting for the view would not
    // bring the text back.
    const auto location =
        findBookSearchLocation(m_body.text(), target.queryText, target.matchedInTitle, m_title.text());
    if (!location) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("内容已更新，当前没有匹配文字")),
                            QStringLiteral("EditorBodyTabLogic.revealBookSearchTarget"));
        return;
    }
    // A hit in the title needs the title field to be mounted, one in the body needs the body's
    // layout; both need the scrolling to be attached.
    const bool ready = m_view && m_view->isScrollAttached()
                       && (location->inTitle ? m_view->isTitleMounted() : m_view->isBodyLaidOut());
    if (ready) {
        if (location->inTitle) {
            m_view->jumpTo(0);
            m_view->focusTitle();
            m_view->selectTitle(location->offset, location->offset + location->length);
        } else {
            // Passing the hit's length selects it and gives the body the focus if it does not have
            // it.
            scrollToTextRange({location->offset, location->offset + location->length}, true, location->length);
        }
        return;
    }
    // Attempts are numbered 0 to 8, so the ninth unsuccessful one is the last.
    if (attempt + 1 >= kPaneRevealAttempts) return;
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak, serial, chapterId, target, session, attempt] {
        if (auto self = weak.lock()) self->revealAttempt(serial, chapterId, target, session, attempt + 1);
    });
}

void EditorBodyTabLogic::scrollToTextRange(TextRange range, bool moveSelection, int selectionLength)
{
    const int length = int(m_body.text().size());
    // The whole range has to lie within the text. A range that does not is ignored, not clamped,
    // and the selection stays as it was.
    if (m_closed || range.start < 0 || range.end < 0 || range.end < range.start || range.end > length) return;
    if (!m_view || !m_view->isScrollAttached()) return;
    std::optional<std::pair<qreal, qreal>> extent;
    if (m_view->isBodyLaidOut()) {
        // An empty range covers no characters and so has no selection boxes; the caret's rectangle
        // gives its height instead.
        if (range.isCollapsed()) {
            if (const auto caret = m_view->caretRect(range.start)) extent = {caret->top(), caret->bottom()};
        } else {
            const QList<QRectF> boxes = m_view->selectionBoxes(range.start, range.end);
            // A range over several lines has several boxes; the top of the first and the bottom of
            // the last enclose them.
            if (!boxes.isEmpty()) extent = {boxes.first().top(), boxes.last().bottom()};
        }
    }
    if (extent) {
        const qreal top = extent->first + EditorPaneViewAccess::kTitleRowHeight;
        const qreal bottom = extent->second + EditorPaneViewAccess::kTitleRowHeight;
        const qreal offset = m_view->scrollOffset();
        // A range already fully visible is not scrolled, so stepping between nearby hits does not
        // move the page.
        if (top < offset || bottom > offset + m_viewportHeight) {
            // Centres the range: with a viewport of 600, a top of 1000 and a bottom of 1020, the
            // target is 1000 - 300 + 10 = 710, which puts the range's middle at 300.
            const qreal target = top - m_viewportHeight / 2 + (bottom - top) / 2;
            m_view->animateTo(std::clamp<qreal>(target, 0, m_view->maxScrollExtent()), kPaneScrollAnimationMs);
        }
    }
    if (!moveSelection) return;
    // Without a selection length the caret goes to the end of the range and the focus stays where
    // it is. This also happens when the body is not laid out and no scrolling took place.
    int base = range.end;
    int extentOffset = range.end;
    if (selectionLength > 0) {
        base = range.start;
        extentOffset = range.start + selectionLength;
        if (!m_view->hasBodyFocus()) m_view->focusBody();
    }
    if (!m_body.isSelectionWithinTextBounds(base, extentOffset)) {
        LogUtil::d(QStringLiteral("光标操作失败，无效范围 selection:") + QStringLiteral("base=%1, extent=%2").arg(base).arg(extentOffset));
        return;
    }
    TextEditingValue value = m_body.value();
    value.selectionBase = base;
    value.selectionExtent = extentOffset;
    m_body.setValue(value);
}

// ---- the body's caret ----------------------------------------------------------------------

// A key only moves the deadline: the running timer, when it fires early, waits for the
// rest, so a run of keys costs no timer of its own each.
void EditorBodyTabLogic::scheduleAdjustCursorLocation()
{
    m_adjustCursorDueMs = core::Clock::instance().monotonicMs() + kPaneAdjustCursorDelayMs;
    if (!m_adjustCursorTimer.isActive()) armAdjustCursorTimer(kPaneAdjustCursorDelayMs);
}

void EditorBodyTabLogic::armAdjustCursorTimer(qint64 delayMs)
{
    std::weak_ptr<EditorBodyTabLogic> weak = weak_from_this();
    m_adjustCursorTimer = core::Scheduler::instance().after(delayMs, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // With keys at 0 and 30 ms the deadline moves from 50 to 80. The timer fires at 50, finds
        // 30 ms left and is armed again for just those.
        const qint64 left = self->m_adjustCursorDueMs - core::Clock::instance().monotonicMs();
        if (left > 0) {
            self->armAdjustCursorTimer(left);
            return;
        }
        self->adjustCursorLocation();
    });
}

void EditorBodyTabLogic::adjustCursorLocation()
{
    if (m_closed || !m_view) return;
    if (!m_view->hasBodyFocus()) {
        LogUtil::d(QStringLiteral("没有焦点，无需纠正光标位置"));
        return;
    }
    if (!m_settings.isAdaptiveEditorScroll) return;
    // The lower end of the selection is the one kept in view, whichever direction it was made in.
    const int s = std::min(m_body.value().selectionBase, m_body.value().selectionExtent);
    // The character before the caret is what gets measured, so position 0 has nothing to measure,
    // and -1 stands for no caret at all.
    if (s < 1 || s > m_body.text().size()) {
        LogUtil::d(QStringLiteral("无效的selection"));
        return;
    }
    if (!m_view->isScrollAttached() || !m_view->isBodyLaidOut()) return;
    const QList<QRectF> boxes = m_view->selectionBoxes(s - 1, s);
    if (boxes.isEmpty()) return;
    const qreal offset = m_view->scrollOffset();
    // Subtracting the scroll offset gives the distance from the top of the viewport, which can be
    // compared with its height.
    const qreal caretBottom = boxes.last().bottom() + EditorPaneViewAccess::kTitleRowHeight - offset;
    const qreal height = m_viewportHeight;
    const qreal bottomArea = m_settings.bottomPadding(height);
    if (caretBottom > height - bottomArea) {
        // Scrolls down by just the overlap: with a height of 600, a bottom area of 200, an offset
        // of 1000 and a caret bottom of 450, the line is 50 below the limit of 400 and the target
        // is 1050. A caret above the limit causes no scrolling.
        const qreal target = offset + caretBottom - (height - bottomArea);
        m_view->animateTo(std::clamp<qreal>(target, 0, m_view->maxScrollExtent()), kPaneScrollAnimationMs);
    }
}
