/*
 * Turns edits of a pane's title and body into sensitive-word highlights. A change reaches
 * schedule, which builds a request from the text, composition state and options and hands it to
 * the field's scheduler; runDetection then awaits the matcher, and applyResult gives the
 * highlights to the controller. Fields are keyed by controller address in m_states, where "latest"
 * is the request last asked for and "applied" the one whose result is shown; the two being equal
 * means the highlights are current. The object must be owned by a shared_ptr before onInit or
 * attachPane runs, because both take weak_from_this.
 */
#include "pages/book/search/editor_sensitive_logic.h"

#include "core/locator.h"
#include "pages/book/panes/editor_body_tab_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/panes/editor_pane_view_access.h"
#include "pages/book/editor/rich_text_editing_controller.h"
#include "utils/log_util.h"

#include <QObject>

#include <algorithm>

using core::Get;

namespace {

// The parameters are taken by value so that they live in the coroutine's frame until the matcher
// finishes.
QCoro::Task<QList<SensitiveWordMatch>> sensitiveUtilDetect(QString text, QStringList cloud, QStringList diy,
                                                           std::function<bool()> isCurrent, bool local, bool novel)
{
    auto task = SensitiveUtil::instance().detectSensitive(std::move(text), std::move(cloud), std::move(diy),
                                                          std::move(isCurrent), local, novel);
    QList<SensitiveWordMatch> matches = co_await std::move(task);
    co_return matches;
}

// An already finished task, for callers that must return a task but have no work.
QCoro::Task<> sensitiveNothingToRun()
{
    co_return;
}

// The selection as ordered offsets. One dragged backwards has its base after its extent: base 9
// and extent 4 give {4, 9}.
std::pair<int, int> sensitiveSelectionOf(const RichTextEditingController &controller)
{
    const TextEditingValue &value = controller.value();
    return {std::min(value.selectionBase, value.selectionExtent), std::max(value.selectionBase, value.selectionExtent)};
}

} // namespace

EditorSensitiveLogic::EditorSensitiveLogic(QString tag, Detect detect)
    : m_tag(std::move(tag)), m_detect(detect ? std::move(detect) : Detect(&sensitiveUtilDetect))
{
}

// The connection's context object is the config, which can outlive this logic, so it is cut here
// too in case onClose never ran.
EditorSensitiveLogic::~EditorSensitiveLogic()
{
    QObject::disconnect(m_configConnection);
}

// Without a registered config the options stay at their defaults and no setting is followed. The
// handler holds the logic weakly, so the connection does not keep it alive.
void EditorSensitiveLogic::onInit()
{
    if (Get::isRegistered<EditorConfigLogic>()) m_config = Get::find<EditorConfigLogic>();
    m_options = readOptions();
    if (!m_config) return;
    std::weak_ptr<EditorSensitiveLogic> weak = weak_from_this();
    m_configConnection = QObject::connect(m_config.get(), &EditorConfigLogic::changed, m_config.get(), [weak] {
        if (auto self = weak.lock()) self->onConfigChanged();
    });
}

void EditorSensitiveLogic::onClose()
{
    if (m_closed) return;
    // Set before the teardown below, so that whatever cancelling or disposing sets off already
    // finds the logic closed. A second call returns above.
    m_closed = true;
    QObject::disconnect(m_configConnection);
    m_titleSubscription.cancel();
    m_bodySubscription.cancel();
    for (auto &[controller, state] : m_states) state->scheduler->dispose();
    m_states.clear();
}

void EditorSensitiveLogic::attachPane(const std::shared_ptr<EditorBodyTabLogic> &pane)
{
    if (m_closed || !pane) return;
    m_pane = pane;
    // Stays set after the pane has died, so that pane() then answers null instead of looking up
    // another pane under the same tag.
    m_attached = true;
    RichTextEditingController *title = &pane->titleController();
    RichTextEditingController *body = &pane->bodyController();
    std::weak_ptr<EditorSensitiveLogic> weak = weak_from_this();
    std::weak_ptr<EditorBodyTabLogic> weakPane = pane;
    // The inner handler keeps a raw controller pointer, which is used only while the weak pane can
    // be locked and is not closed, since the controllers belong to the pane.
    auto follow = [weak, weakPane](RichTextEditingController *controller) {
        return [weak, weakPane, controller] {
            auto self = weak.lock();
            auto pane = weakPane.lock();
            if (self && pane && !pane->isClosed()) self->onEditingChanged(*controller);
        };
    };
    m_titleSubscription = title->listeners().listen(follow(title));
    m_bodySubscription = body->listeners().listen(follow(body));
}

// Before any attachment the pane is looked up by tag; afterwards the attached one alone counts.
std::shared_ptr<EditorBodyTabLogic> EditorSensitiveLogic::pane() const
{
    if (auto attached = m_pane.lock()) return attached;
    if (m_attached || !Get::isRegistered<EditorBodyTabLogic>(m_tag)) return nullptr;
    return Get::find<EditorBodyTabLogic>(m_tag);
}

// Compares addresses without dereferencing the pointer, so it may be asked about a controller that
// is already gone. Without an attached pane there is nothing to compare with and the answer is
// true; detachController is then what retires a field.
bool EditorSensitiveLogic::isControllerAlive(const RichTextEditingController *controller) const
{
    if (!m_attached) return true;
    auto tab = m_pane.lock();
    return tab && !tab->isClosed() && (controller == &tab->titleController() || controller == &tab->bodyController());
}

// Reads the config afresh rather than returning m_options, so canApply notices a changed setting
// even before onConfigChanged has handled it.
SensitiveDetectionOptions EditorSensitiveLogic::readOptions() const
{
    if (!m_config) return {};
    return SensitiveDetectionOptions::fromSources(m_config->sensitiveWordSources());
}

// An empty composing range, such as 5 to 5, does not count as an open composition.
bool EditorSensitiveLogic::isComposing(const RichTextEditingController &controller)
{
    const TextEditingValue &value = controller.value();
    return value.composingStart >= 0 && value.composingEnd >= 0 && value.composingStart != value.composingEnd;
}

// Finds or creates the field's state. The state owns its scheduler and the scheduler is given the
// run closure, so the closure refers back to the state weakly; a strong pointer would form a cycle
// that keeps both alive.
std::shared_ptr<EditorSensitiveLogic::ControllerState> EditorSensitiveLogic::stateFor(
    RichTextEditingController &controller)
{
    if (auto it = m_states.find(&controller); it != m_states.end()) return it->second;
    auto state = std::make_shared<ControllerState>();
    state->controller = &controller;
    std::weak_ptr<EditorSensitiveLogic> weak = weak_from_this();
    std::weak_ptr<ControllerState> weakState = state;
    RichTextEditingController *target = &controller;
    // A plain lambda that forwards to a static coroutine. Were the lambda itself the coroutine,
    // its captures would stay in the closure object and could be gone when it resumes;
    // runDetection's by-value parameters are kept in its own frame.
    auto run = [weak, weakState, target](SensitiveDetectionRequest request,
                                        std::function<bool()> isCurrent) -> QCoro::Task<> {
        auto self = weak.lock();
        auto owned = weakState.lock();
        if (!self || !owned) return sensitiveNothingToRun();
        return runDetection(std::move(self), target, std::move(owned), std::move(request), std::move(isCurrent));
    };
    // A failed run is logged and nothing else: latest and applied are left as they were, so a
    // request that was never applied is not taken for a current result.
    auto onError = [](std::exception_ptr error) {
        LogUtil::e(QStringLiteral("敏感词检测失败: ") + core::describeException(error), QString(), false);
    };
    state->scheduler = SensitiveDetectionScheduler::create(std::move(run), std::move(onError));
    m_states.emplace(&controller, state);
    return state;
}

std::shared_ptr<SensitiveDetectionScheduler> EditorSensitiveLogic::schedulerFor(
    const RichTextEditingController *controller) const
{
    auto it = m_states.find(controller);
    return it == m_states.end() ? nullptr : it->second->scheduler;
}

// Decides whether a change needs a detection run. "force" runs even if the request equals the last
// one; "immediate" is passed on to the scheduler to skip the delay.
void EditorSensitiveLogic::schedule(RichTextEditingController &controller, bool force, bool immediate)
{
    auto state = stateFor(controller);
    SensitiveDetectionRequest request;
    request.composing = isComposing(controller);
    request.options = readOptions();
    // Switched off, detection reads no text: keeping the body here would make every key of
    // a long chapter copy it instead of changing it in place.
    if (request.options.enabled) request.text = controller.text();
    // A caret move alters neither text, composition nor options, so the request is equal and
    // nothing is scheduled. With detection off the text is left empty, so typing ends here as
    // well.
    if (!force && state->latest && *state->latest == request) return;
    // Must be computed before latest is overwritten below, as it compares the previous request
    // with the new one.
    const bool compositionEnded = state->latest && state->latest->composing && !request.composing;
    state->latest = request;
    if (request.options.enabled && !request.text.isEmpty()) {
        state->scheduler->schedule(request, immediate || compositionEnded, request.composing);
        return;
    }
    // Detection is off or the field is empty, so the answer is known without the matcher.
    // Invalidating first keeps an earlier run from putting its highlights back after they are
    // cleared.
    state->scheduler->invalidate();
    applyResult(controller, state, request, {});
}

// The gate a result passes before it touches the field. The order matters: the controller is a raw
// pointer, so the aliveness test has to come before its text is read. Comparing the state pointer,
// not just the key, rejects a run begun before the field was detached and given a new state.
bool EditorSensitiveLogic::canApply(RichTextEditingController *controller,
                                    const std::shared_ptr<ControllerState> &state,
                                    const SensitiveDetectionRequest &request,
                                    const std::function<bool()> &isCurrent) const
{
    if (m_closed || !isControllerAlive(controller)) return false;
    auto it = m_states.find(controller);
    if (it == m_states.end() || it->second != state) return false;
    if (isCurrent && !isCurrent()) return false;
    if (controller->text() != request.text || isComposing(*controller)) return false;
    return readOptions() == request.options;
}

// Static with a shared self, so the logic outlives the suspension whatever its owner does
// meanwhile. canApply is asked before the matcher starts and again after the await, because text,
// options or pane may have changed in between.
QCoro::Task<> EditorSensitiveLogic::runDetection(std::shared_ptr<EditorSensitiveLogic> self,
                                                 RichTextEditingController *controller,
                                                 std::shared_ptr<ControllerState> state,
                                                 SensitiveDetectionRequest request, std::function<bool()> isCurrent)
{
    if (!self->canApply(controller, state, request, isCurrent)) co_return;
    std::weak_ptr<EditorSensitiveLogic> weak = self;
    std::weak_ptr<ControllerState> weakState = state;
    // Lets the matcher ask during its work whether the result is still wanted. It holds weak
    // pointers, so a copy kept by the matcher does not prolong the life of the logic or the state.
    auto stillApplies = [weak, weakState, controller, request, isCurrent] {
        auto logic = weak.lock();
        auto owned = weakState.lock();
        return logic && owned && logic->canApply(controller, owned, request, isCurrent);
    };
    const SensitiveDetectionOptions options = request.options;
    auto detection = self->m_detect(request.text, options.cloud, options.diy, stillApplies, options.local, options.novel);
    const QList<SensitiveWordMatch> matches = co_await std::move(detection);
    if (!self->canApply(controller, state, request, isCurrent)) co_return;
    self->applyResult(*controller, state, request, annotationsFor(matches));
}

void EditorSensitiveLogic::applyResult(RichTextEditingController &controller,
                                       const std::shared_ptr<ControllerState> &state,
                                       const SensitiveDetectionRequest &request,
                                       const QList<RichTextAnnotation> &highlights)
{
    // Taken before the controller is changed, since it compares old with new. Going from three
    // highlights to three others changes the colours but not the count, and m_changes stays quiet.
    const bool countChanged =
        controller.layerAnnotations(RichTextEditingController::Sensitive).size() != highlights.size()
        || controller.isLayerEnabled(RichTextEditingController::Sensitive) != request.options.enabled;
    // Recorded before the controller is changed, so code run by that change already sees this
    // request as applied.
    state->applied = request;
    const auto [start, end] = sensitiveSelectionOf(controller);
    controller.changeSensitiveAnnotations(request.options.enabled, selectionIndex(highlights, start, end), highlights);
    if (countChanged) m_changes.notify();
}

// True when the shown highlights answer the field's newest request and the current options. The
// text is compared only when detection is on, because a request made with it off carries no text.
bool EditorSensitiveLogic::hasCurrentResult(RichTextEditingController &controller) const
{
    auto it = m_states.find(&controller);
    if (it == m_states.end()) return false;
    const auto &state = it->second;
    if (!state->applied || state->applied->composing || !state->latest) return false;
    if ((state->applied->options.enabled && state->applied->text != controller.text())
        || !(state->applied->options == readOptions()))
        return false;
    return *state->applied == *state->latest;
}

void EditorSensitiveLogic::onEditingChanged(RichTextEditingController &controller)
{
    if (m_closed) return;
    schedule(controller, false, false);
    // The index stays -1 while a new result is pending, as the old ranges may no longer fit the
    // edited text. After a mere caret move latest and applied are still equal, and the index is
    // recomputed from the existing highlights.
    int index = -1;
    auto it = m_states.find(&controller);
    if (it != m_states.end()) {
        const auto &state = it->second;
        if (state->applied && state->latest && *state->applied == *state->latest && !isComposing(controller)) {
            const auto [start, end] = sensitiveSelectionOf(controller);
            index = selectionIndex(controller.layerAnnotations(RichTextEditingController::Sensitive), start, end);
        }
    }
    controller.changeSensitiveAnnotations(std::nullopt, index);
}

void EditorSensitiveLogic::detectSensitive(RichTextEditingController &controller)
{
    if (m_closed) return;
    schedule(controller, true, true);
}

// Erasing the state also disqualifies a run in flight, since canApply no longer finds it under
// this controller.
void EditorSensitiveLogic::detachController(const RichTextEditingController *controller)
{
    auto it = m_states.find(controller);
    if (it == m_states.end()) return;
    it->second->scheduler->dispose();
    m_states.erase(it);
}

void EditorSensitiveLogic::onConfigChanged()
{
    if (m_closed) return;
    const SensitiveDetectionOptions options = readOptions();
    // The config's signal is not specific to these options; an unrelated setting ends here without
    // a new run.
    if (options == m_options) return;
    const bool generationChanged = options.accountGeneration != m_options.accountGeneration;
    m_options = options;
    // A copy of the states, because scheduling and notifying run other code that may detach a
    // field or close the logic, which would invalidate an iterator over m_states. For the same
    // reason m_closed is tested in each round.
    QList<std::shared_ptr<ControllerState>> states;
    for (const auto &[controller, state] : m_states) states.append(state);
    for (const auto &state : states) {
        if (m_closed) return;
        if (!isControllerAlive(state->controller)) continue;
        if (generationChanged) {
            // Another account: its lists may differ, so nothing of the old one stays shown.
            state->scheduler->invalidate();
            state->latest.reset();
            state->applied.reset();
            const bool hadHighlights =
                !state->controller->layerAnnotations(RichTextEditingController::Sensitive).isEmpty();
            state->controller->changeSensitiveAnnotations(std::nullopt, -1, QList<RichTextAnnotation>());
            if (hadHighlights) m_changes.notify();
        }
        schedule(*state->controller, true, true);
    }
    // Sent even if no count changed or no field is tracked yet, so that listeners re-read
    // isEnabled and options.
    m_changes.notify();
}

int EditorSensitiveLogic::highlightCount() const
{
    auto tab = pane();
    if (!tab) return 0;
    return int(tab->titleController().layerAnnotations(RichTextEditingController::Sensitive).size()
               + tab->bodyController().layerAnnotations(RichTextEditingController::Sensitive).size());
}

// With highlights 2-5 and 8-10, a caret at 5 gives 0, a caret at 6 gives -1, and a selection 3-9
// gives -1 because it runs past the first highlight's end. Where 2-5 and 5-7 touch, a caret at 5
// belongs to the second. Unsorted highlights would break the search.
int EditorSensitiveLogic::selectionIndex(const QList<RichTextAnnotation> &highlights, int selectionStart,
                                         int selectionEnd)
{
    if (selectionStart < 0 || selectionEnd < 0) return -1;
    // The last highlight starting at or before the selection's start.
    auto after = std::upper_bound(highlights.begin(), highlights.end(), selectionStart,
                                  [](int offset, const RichTextAnnotation &a) { return offset < a.range.start; });
    if (after == highlights.begin()) return -1;
    const auto candidate = after - 1;
    return candidate->range.end >= selectionEnd ? int(candidate - highlights.begin()) : -1;
}

QList<RichTextAnnotation> EditorSensitiveLogic::annotationsFor(const QList<SensitiveWordMatch> &matches)
{
    QList<RichTextAnnotation> highlights;
    highlights.reserve(matches.size());
    EditorTextStyle style;
    QColor orange = QColor::fromRgba(kSensitiveColor);
    orange.setAlphaF(float(kSensitiveOpacity));
    style.backgroundColor = orange;
    for (int i = 0; i < matches.size(); ++i) {
        RichTextAnnotation annotation;
        annotation.type = AnnotationType::sensitive;
        annotation.range = {matches.at(i).start, matches.at(i).end};
        annotation.style = style;
        // Equals the position in the list, which is also what selectionIndex returns.
        annotation.index = i;
        highlights.append(annotation);
    }
    return highlights;
}

QCoro::Task<> EditorSensitiveLogic::scrollToFirstSensitive()
{
    // Keeps the logic alive across the awaits; the local tab pointer does the same for the title
    // and body references.
    auto self = shared_from_this();
    if (m_closed) co_return;
    auto tab = pane();
    if (!tab || tab->isClosed()) co_return;
    const QString chapterId = tab->currentChapterId();
    RichTextEditingController &title = tab->titleController();
    RichTextEditingController &body = tab->bodyController();
    detectSensitive(title);
    detectSensitive(body);
    // Shared pointers, so the schedulers survive a detach or close during the awaits. The two
    // calls above created the states; null is left for the case that they are gone again.
    auto titleScheduler = schedulerFor(&title);
    auto bodyScheduler = schedulerFor(&body);
    if (!titleScheduler || !bodyScheduler) co_return;
    // Both flushes are requested before either is awaited.
    auto titleFlush = titleScheduler->flush();
    auto bodyFlush = bodyScheduler->flush();
    co_await std::move(titleFlush);
    co_await std::move(bodyFlush);
    // While suspended the pane may have closed or loaded another chapter, and the click was meant
    // for the old one.
    if (self->m_closed || tab->isClosed() || tab->currentChapterId() != chapterId) co_return;
    // Both fields must be settled: with the title's result still open, jumping to a body word
    // could skip an earlier one in the title.
    if (!self->hasCurrentResult(title) || !self->hasCurrentResult(body)) co_return;

    const auto titleHighlights = title.layerAnnotations(RichTextEditingController::Sensitive);
    if (!titleHighlights.isEmpty()) {
        // A pane without a view skips the scrolling but still gets its caret moved.
        if (auto *view = tab->view()) view->animateTo(0, kTitleScrollMs);
        const int end = titleHighlights.first().range.end;
        // An end equal to the text's length is valid and puts the caret behind the last character.
        if (end < 0 || end > title.text().size()) {
            LogUtil::d(QStringLiteral("光标操作失败，无效范围 selection:") + TextRange::collapsed(end).toString());
            co_return;
        }
        TextEditingValue value = title.value();
        value.selectionBase = value.selectionExtent = end;
        title.setValue(value);
        co_return;
    }
    const auto bodyHighlights = body.layerAnnotations(RichTextEditingController::Sensitive);
    if (!bodyHighlights.isEmpty()) tab->scrollToTextRange(bodyHighlights.first().range);
}
