/*
 * Runs a keyword search over the active pane's body and keeps the list of matches with the index
 * of the current one. A new keyword goes through onSearchContentChanged() to
 * detectSearchAnnotations(), and applyAnnotations() stores the result, notifies the view and hands
 * list and index to the pane. Edits and caret moves come back through the subscription set up by
 * followActivePane(), which rescans on the spot or, for a long body, on a worker.
 * m_searchGeneration decides whether a worker's result may still be applied. The placement methods
 * at the end are separate and need a positive area from layoutArea() before a drag has any effect.
 */
#include "pages/book/search/editor_search_box_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/worker_task.h"
#include "core/locator.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/panes/editor_body_tab_manager_logic.h"
#include "pages/book/statistics/editor_fishing_reminder_logic.h"
#include "pages/book/statistics/editor_work_surface.h"
#include "utils/text_search.h"

#include <algorithm>

using core::Get;

namespace {

// Keeps one coordinate of the box inside [0, limit]; an area smaller than the box keeps
// it at the origin.
double searchBoxClamp(double value, double limit)
{
    // A 200 wide area and a 300 wide box give limit -100, and std::min would then return -100.
    if (limit <= 0) return 0;
    return std::min(std::max(value, 0.0), limit);
}

} // namespace

EditorSearchBoxLogic::EditorSearchBoxLogic() = default;
EditorSearchBoxLogic::~EditorSearchBoxLogic() = default;

void EditorSearchBoxLogic::onClose()
{
    // Frames already queued and a background search that still holds this object test this flag
    // and stop.
    m_closed = true;
    m_bodySubscription.cancel();
    m_followedPane.reset();
    m_focusSearchField = nullptr;
}

// Null stands for no manager, no active tab or a closed tab; callers treat all three as nothing to
// work on.
std::shared_ptr<EditorBodyTabLogic> EditorSearchBoxLogic::activePane() const
{
    if (!Get::isRegistered<EditorBodyTabManagerLogic>()) return nullptr;
    auto tab = Get::find<EditorBodyTabManagerLogic>()->getActiveTabLogic();
    return tab && !tab->isClosed() ? tab : nullptr;
}

// Touches no member, so the worker can run it too. Ranges are half-open: a two-letter keyword
// found at 4 gives {4, 6}. The hits must come in ascending order, because
// onCursorChangedUpdateIndex() does a binary search on the list.
QList<RichTextAnnotation> EditorSearchBoxLogic::matchesIn(const QString &text, const QString &keyword)
{
    QList<RichTextAnnotation> matches;
    if (keyword.isEmpty() || text.isEmpty()) return matches;
    EditorTextStyle style;
    QColor blue = QColor::fromRgba(kMatchColor);
    blue.setAlphaF(float(kMatchOpacity));
    style.backgroundColor = blue;
    const QList<qsizetype> hits = text_search::findAll(text, keyword);
    matches.reserve(hits.size());
    const int length = int(keyword.size());
    for (qsizetype i = 0; i < hits.size(); ++i) {
        RichTextAnnotation annotation;
        annotation.type = AnnotationType::searchResult;
        annotation.range = {int(hits.at(i)), int(hits.at(i)) + length};
        annotation.style = style;
        annotation.index = int(i);
        matches.append(annotation);
    }
    return matches;
}

// ---- fields and showing ------------------------------------------------------------------

void EditorSearchBoxLogic::setSearchText(const QString &text)
{
    if (m_closed) return;
    m_searchText = text;
    onSearchContentChanged();
}

// Only stored: the text is read when replace() or replaceAll() runs, so no search or notification
// follows.
void EditorSearchBoxLogic::setReplaceText(const QString &text)
{
    m_replaceText = text;
}

void EditorSearchBoxLogic::switchSearchBarDisplay()
{
    if (m_visible) closeSearchBox();
    else openSearchBox();
}

// Reads m_visible, so callers change the flag first.
void EditorSearchBoxLogic::reportSurface()
{
    if (!Get::isRegistered<EditorFishingReminderLogic>()) return;
    Get::find<EditorFishingReminderLogic>()->activateSurface(
        m_visible ? EditorWorkSurface::search : EditorWorkSurface::mainDocument);
}

void EditorSearchBoxLogic::requestSearchFieldFocus()
{
    // After the next frame, so that the box is on screen when its field takes the focus.
    std::weak_ptr<EditorSearchBoxLogic> weak = weak_from_this();
    // The weak pointer keeps a queued frame from prolonging the object's life, and the state is
    // tested again because the box may be hidden or closed before the frame comes.
    core::Scheduler::instance().nextFrame([weak] {
        auto self = weak.lock();
        if (self && !self->m_closed && self->m_visible && self->m_focusSearchField) self->m_focusSearchField();
    });
}

void EditorSearchBoxLogic::openSearchBox()
{
    if (m_closed) return;
    m_visible = true;
    reportSurface();
    requestSearchFieldFocus();
    // Needs m_visible already true; otherwise followActivePane() would drop the subscription
    // instead of making one.
    followActivePane();
    update();
}

void EditorSearchBoxLogic::closeSearchBox()
{
    if (m_closed) return;
    m_visible = false;
    reportSurface();
    m_currentIndex = 0;
    m_annotations.clear();
    m_bodySubscription.cancel();
    m_followedPane.reset();
    // This first notification hides the box while its fields still hold their text; the second
    // one, below, empties them.
    update();
    m_searchText.clear();
    m_replaceText.clear();
    // The emptied field is the keyword seen last: the same keyword typed or pasted after
    // reopening is a change again (else it would find nothing).
    m_lastKeyword.clear();
    update();
    // Sends the pane an empty list with visible false, so it learns that the search has ended.
    tellPane();
}

void EditorSearchBoxLogic::onSearchContentChanged()
{
    if (!m_visible) return;
    if (m_searchText != m_lastKeyword) {
        m_currentIndex = 0;
        m_lastKeyword = m_searchText;
        // The index was just set to 0 and needs no adjusting; the second flag scrolls to that
        // first match.
        detectSearchAnnotations(false, true);
        update();
    }
    m_lastKeyword = m_searchText;
}

// ---- matches -------------------------------------------------------------------------------

void EditorSearchBoxLogic::followActivePane()
{
    auto pane = activePane();
    if (!m_visible || !pane) {
        m_bodySubscription.cancel();
        m_followedPane.reset();
        return;
    }
    // Staying on the same pane keeps the subscription and the revision seen last, so repeated
    // calls cost nothing.
    if (m_followedPane.lock() == pane) return;
    m_followedPane = pane;
    // Taking the revision now lets the first notification, if it is only a caret move, pass
    // without a rescan.
    m_followedRevision = pane->bodyController().textRevision();
    std::weak_ptr<EditorSearchBoxLogic> weak = weak_from_this();
    m_bodySubscription = pane->bodyController().listeners().listen([weak] {
        if (auto self = weak.lock()) self->onFollowedBodyChanged();
    });
}

void EditorSearchBoxLogic::onFollowedBodyChanged()
{
    // Painting the highlights notifies the body's listeners too: only the author's changes
    // of text or caret count here.
    if (m_inBodyChange || !m_visible || m_closed) return;
    auto pane = activePane();
    // A pane that is no longer the active one may still notify until the following moves on; its
    // changes are ignored.
    if (!pane || pane != m_followedPane.lock()) return;
    // tellPane() below can make the body notify again; the flag turns that nested call away until
    // this one is done.
    m_inBodyChange = true;
    RichTextEditingController &body = pane->bodyController();
    if (body.textRevision() != m_followedRevision) {
        m_followedRevision = body.textRevision();
        // In a long chapter typing must not wait for a whole scan: the matches are found
        // on a worker and applied while the text is still the one scanned.
        if (body.text().size() > kWorkerSearchThreshold && !m_searchText.isEmpty()) {
            // Until the worker's result is applied, the caret step below works with the previous
            // matches.
            scheduleBackgroundSearch();
        } else {
            detectSearchAnnotations(true);
        }
    }
    // Selecting backwards puts the base after the extent: base 9 and extent 4 become {4, 9}.
    const TextEditingValue &value = body.value();
    onCursorChangedUpdateIndex({std::min(value.selectionBase, value.selectionExtent),
                                std::max(value.selectionBase, value.selectionExtent)});
    m_inBodyChange = false;
}

// The generation outdates a scan already under way, while the request number tells the running
// loop that another scan is wanted. detectSearchAnnotations() raises only the first, since it has
// done the search itself.
void EditorSearchBoxLogic::scheduleBackgroundSearch()
{
    ++m_searchGeneration;
    ++m_backgroundRequest;
    if (m_backgroundSearchRunning) return; // the running one starts the next when it ends
    m_backgroundSearchRunning = true;
    core::spawnDetached(runBackgroundSearch(shared_from_this()), QStringLiteral("EditorSearchBoxLogic.search"));
}

// At most one of these loops runs at a time. The pointer is taken by value, so the object lives
// across the co_await even if its other owners let go.
QCoro::Task<> EditorSearchBoxLogic::runBackgroundSearch(std::shared_ptr<EditorSearchBoxLogic> self)
{
    while (!self->m_closed && self->m_visible) {
        auto pane = self->activePane();
        if (!pane) break;
        // Counters, text and keyword are captured before the wait and compared after it. Three
        // edits during one scan lead to one further scan, not three.
        const quint64 generation = self->m_searchGeneration;
        const quint64 request = self->m_backgroundRequest;
        const quint64 revision = pane->bodyController().textRevision();
        const QString text = pane->bodyController().text();
        const QString keyword = self->m_searchText;
        QList<RichTextAnnotation> found;
        std::exception_ptr failure;
        try {
            // `found` is captured by reference, which holds only because the work is awaited
            // before the variable leaves its scope.
            auto work = core::runInWorker([&found, text, keyword] { found = matchesIn(text, keyword); });
            co_await std::move(work);
        } catch (...) {
            failure = std::current_exception();
        }
        // The box may have been hidden or closed during the wait, and then neither a result nor a
        // failure matters.
        if (self->m_closed || !self->m_visible) break;
        if (failure) {
            // A scan that could not run: the matches are found here instead.
            ++self->m_searchGeneration;
            self->detectSearchAnnotations(true);
            break;
        }
        auto now = self->activePane();
        // closeSearchBox() raises no counter, so a box closed and reopened during the scan is told
        // apart by its keyword.
        if (generation == self->m_searchGeneration && now == pane && keyword == self->m_searchText
            && pane->bodyController().textRevision() == revision) {
            // The change came from editing the body, so the index is kept in range but the view is
            // not scrolled away from the caret.
            self->applyAnnotations(std::move(found), true, false);
            break;
        }
        // A newer change of the text wants another scan; a recomputation on the spot
        // (new keyword, pane switch) made this one needless.
        if (request == self->m_backgroundRequest) break;
    }
    // The loop is left by break or by its condition, not by return, so this line is reached and a
    // later edit can start a new search.
    self->m_backgroundSearchRunning = false;
}

void EditorSearchBoxLogic::detectSearchAnnotations(bool isNeedAdjustIndex, bool searchWordChanged)
{
    if (!m_visible || m_closed) return;
    // Makes a background scan still under way too old to be applied over this result.
    ++m_searchGeneration;
    followActivePane();
    auto pane = activePane();
    const QString text = pane ? pane->bodyController().text() : QString();
    // Records the text scanned here, so a later notification about the same revision does not scan
    // it again.
    if (pane) m_followedRevision = pane->bodyController().textRevision();
    applyAnnotations(matchesIn(text, m_searchText), isNeedAdjustIndex, searchWordChanged);
}

void EditorSearchBoxLogic::applyAnnotations(QList<RichTextAnnotation> annotations, bool isNeedAdjustIndex,
                                            bool searchWordChanged)
{
    m_annotations = std::move(annotations);
    const int n = int(m_annotations.size());
    // With 3 matches left, index 5 becomes 2; with none it becomes 0, which hasCurrentMatch()
    // still reports as no match. Callers here that pass false have set the index to 0 themselves.
    if (isNeedAdjustIndex) {
        if (n == 0) m_currentIndex = 0;
        else if (m_currentIndex < 0 || m_currentIndex >= n) m_currentIndex = n - 1;
    }
    update();
    if (searchWordChanged && n > 0) scrollToCurrentAnnotationIndex();
    tellPane();
}

void EditorSearchBoxLogic::tellPane()
{
    if (auto pane = activePane()) pane->onSearchStatusChanged(m_visible, m_annotations, m_currentIndex);
}

void EditorSearchBoxLogic::scrollToCurrentAnnotationIndex()
{
    // Guards the at() below: the index is -1 at the start and 0 when the list is empty.
    if (!hasCurrentMatch()) return;
    if (auto pane = activePane()) pane->scrollToTextRange(m_annotations.at(m_currentIndex).range);
}

void EditorSearchBoxLogic::onCursorChangedUpdateIndex(TextRange selection)
{
    if (!m_visible || m_annotations.isEmpty()) return;
    // The last match starting at or before the selection's start; when it does not reach
    // the selection's end, no match contains it (matches never overlap).
    auto after = std::upper_bound(m_annotations.begin(), m_annotations.end(), selection.start,
                                  [](int offset, const RichTextAnnotation &a) { return offset < a.range.start; });
    // With matches {2, 4} and {4, 6}, a caret at 4 picks the second. A selection {5, 8} reaches
    // past 6, so the current match stays as it was.
    if (after != m_annotations.begin() && selection.start >= 0) {
        const auto candidate = after - 1;
        if (candidate->range.end >= selection.end) m_currentIndex = int(candidate - m_annotations.begin());
    }
    update();
    tellPane();
}

void EditorSearchBoxLogic::selectNext()
{
    const int n = int(m_annotations.size());
    if (n == 0) return;
    // From the last of 5 matches, (4 + 1) % 5 wraps to 0.
    m_currentIndex = ((m_currentIndex + 1) % n + n) % n;
    update();
    scrollToCurrentAnnotationIndex();
    tellPane();
}

void EditorSearchBoxLogic::selectPrev()
{
    const int n = int(m_annotations.size());
    if (n == 0) return;
    // % keeps the sign of its left side in C++: from index 0 of 5, -1 % 5 is -1, and adding 5
    // before the second % gives 4.
    m_currentIndex = ((m_currentIndex - 1) % n + n) % n;
    update();
    scrollToCurrentAnnotationIndex();
    tellPane();
}

// Leaves the match list alone; the followed body reports the changed text, and that recomputes the
// list.
void EditorSearchBoxLogic::replace()
{
    if (!hasCurrentMatch()) return;
    if (auto pane = activePane()) pane->replaceText(m_annotations.at(m_currentIndex).range, m_replaceText);
}

void EditorSearchBoxLogic::replaceAll()
{
    if (m_annotations.isEmpty()) return;
    // Passes the keyword rather than the stored ranges; the list only tells whether there is
    // anything to replace.
    if (auto pane = activePane()) pane->replaceAllSearchResult(m_searchText, m_replaceText);
}

void EditorSearchBoxLogic::fullSearchHandle(const QString &text)
{
    if (m_closed) return;
    if (!m_visible) {
        m_visible = true;
        reportSurface();
        requestSearchFieldFocus();
    }
    std::weak_ptr<EditorSearchBoxLogic> weak = weak_from_this();
    core::Scheduler::instance().nextFrame([weak, text] {
        auto self = weak.lock();
        if (!self || self->m_closed) return;
        self->m_searchText = text;
        // Returns without a scan when the keyword equals the last one, so the explicit search
        // below is what covers the same word in a newly opened chapter.
        self->onSearchContentChanged();
        self->m_currentIndex = 0;
        self->detectSearchAnnotations(false, true);
    });
}

QString EditorSearchBoxLogic::counterText() const
{
    if (m_annotations.isEmpty()) return QStringLiteral("0/0");
    return QStringLiteral("%1/%2").arg(m_currentIndex + 1).arg(m_annotations.size());
}

// ---- placement -----------------------------------------------------------------------------

void EditorSearchBoxLogic::layoutArea(double width, double height)
{
    // Only the first real size centres the box; later ones keep its fractions. An area that
    // shrinks to nothing and comes back counts as first again.
    const bool first = m_availableWidth <= 0 || m_availableHeight <= 0;
    m_availableWidth = width;
    m_availableHeight = height;
    // Ratios need an area: until it has one, nothing is placed.
    if (!first || width <= 0 || height <= 0) return;
    // An area of 1000 by 500 gives x 350 and y 160, stored as 0.35 and 0.32.
    const double x = searchBoxClamp((width - kBoxWidth) / 2, width - kBoxWidth);
    const double y = searchBoxClamp((height - kBoxHeight) / 2, height - kBoxHeight);
    m_position = QPointF(x / width, y / height);
    m_committedPosition = m_position;
}

// The stored fraction is not changed by the clamp: 0.7 of 1000 is 700, at width 800 the box stops
// at 500, and at 1000 it is back at 700.
QPointF EditorSearchBoxLogic::boxOffset() const
{
    // A window made smaller since the last drag never pushes the box out of the area.
    return QPointF(searchBoxClamp(m_position.x() * m_availableWidth, m_availableWidth - kBoxWidth),
                   searchBoxClamp(m_position.y() * m_availableHeight, m_availableHeight - kBoxHeight));
}

void EditorSearchBoxLogic::dragStart(QPointF pointer)
{
    if (m_availableWidth <= 0 || m_availableHeight <= 0) return;
    m_dragStart = QPointF(pointer.x() / m_availableWidth, pointer.y() / m_availableHeight);
}

// Each move is measured from the place committed before the drag, not from the last step, so
// overshooting an edge adds up no error. At width 1000 with 0.35 committed, a pointer going from
// 400 to 450 puts the box at 400, or 0.4.
void EditorSearchBoxLogic::dragUpdate(QPointF pointer)
{
    const double w = m_availableWidth;
    const double h = m_availableHeight;
    if (w <= 0 || h <= 0) return;
    const double x = pointer.x() - m_dragStart.x() * w + m_committedPosition.x() * w;
    const double y = pointer.y() - m_dragStart.y() * h + m_committedPosition.y() * h;
    m_position = QPointF(searchBoxClamp(x, w - kBoxWidth) / w, searchBoxClamp(y, h - kBoxHeight) / h);
    update();
}

void EditorSearchBoxLogic::dragEnd()
{
    // The next drag starts from here; without it the box would jump back to where this drag began.
    m_committedPosition = m_position;
}
