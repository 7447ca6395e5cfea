/*
 * Keeps one text layer in step with an editor. Each notification from the text controller is
 * reduced to a small state snapshot, and a snapshot that differs from the last one arms a delayed
 * refresh. The refresh makes sure the book's records are loaded, then paints directly or, for a
 * long text with a paint job, matches on a worker first. Refreshes and loads have separate
 * generation counters because a load runs detached and can outlive the refresh that started it.
 */
#include "pages/book/highlights/editor_layer_highlight_controller.h"

#include "pages/book/editor/rich_text_editing_controller.h"
#include "core/worker_task.h"
#include "utils/log_util.h"

// The map is consulted once, so a replacement is not replaced in turn: with a to b and b to c, the
// id a becomes b.
void editorLayerRemap(const EditorIdMap &replacements, QString &id)
{
    if (replacements.isEmpty() || id.isEmpty()) return;
    const auto found = replacements.constFind(id);
    if (found != replacements.constEnd()) id = found.value();
}

EditorLayerHighlightController::EditorLayerHighlightController(Setup setup) : m_setup(std::move(setup)) {}

EditorLayerHighlightController::~EditorLayerHighlightController() = default;

void EditorLayerHighlightController::startListening()
{
    // The callback holds a weak pointer, so the subscription does not keep the layer alive. Before
    // a shared pointer owns the object, weak_from_this is empty and the callback would do nothing.
    std::weak_ptr<EditorLayerHighlightController> weak = weak_from_this();
    m_subscription = m_setup.controller->listeners().listen([weak] {
        if (auto self = weak.lock()) self->editingChanged();
    });
}

bool EditorLayerHighlightController::composing() const
{
    // The field's composition never enters the value, yet a layer laid over the text
    // meanwhile would disturb the input method: it waits for the commit.
    if (m_setup.controller->isFieldComposing()) return true;
    const TextEditingValue &value = m_setup.controller->value();
    // A negative end or an empty range counts as no composition.
    return value.composingStart >= 0 && value.composingEnd >= 0 && value.composingStart != value.composingEnd;
}

EditorLayerHighlightController::EditingState
EditorLayerHighlightController::currentState(const std::optional<EditorHighlightScope> &scope) const
{
    return {composing(), layerMode(), styleKey(), scope, m_setup.controller->textRevision()};
}

void EditorLayerHighlightController::editingChanged()
{
    if (m_disposed) return;
    const std::optional<EditorHighlightScope> scope = m_setup.scope();
    const EditingState state = currentState(scope);
    // A notification that leaves the whole snapshot equal must stop here, or it would overtake a
    // running refresh and delay a waiting one for nothing.
    if (m_lastEditing == state) return;
    // A key while a refresh waits: only the text moved on. The refresh in flight (if
    // any) is overtaken and the waiting one is pushed back to the new deadline; nothing
    // else of the state needs a look.
    if (m_timer.isActive() && m_lastEditing && scope && !state.composing && state.mode != 0
        && m_lastEditing->composing == state.composing && m_lastEditing->mode == state.mode
        && m_lastEditing->style == state.style && m_lastEditing->scope == state.scope
        && !m_setup.controller->text().isEmpty()) {
        m_lastEditing->textRevision = state.textRevision;
        ++m_applyGeneration;
        // Only the deadline moves; the timer keeps running. With keys at 0 and 100 ms, the timer
        // fires at 220, finds the deadline at 320 and is armed again for the remaining 100.
        m_dueAtMs = core::Clock::instance().monotonicMs() + kDebounceMs;
        return;
    }
    const std::optional<EditingState> previous = m_lastEditing;
    m_lastEditing = state;
    ++m_applyGeneration;
    m_timer.cancel();
    if (!scope) {
        invalidate();
        clearAnnotations();
        return;
    }
    // The key holds session and book but no chapter, so switching chapters within a book keeps the
    // loaded records.
    if (m_cacheKey != keyOf(*scope)) invalidate();
    if (state.mode == 0) {
        clearAnnotations();
    } else if (!previous || previous->scope != scope || m_setup.controller->text().isEmpty()) {
        // Another chapter, book or session: the old marks must not linger over new text.
        clearAnnotations();
    }
    // Nothing is armed during a composition. Its end changes the composing flag in the snapshot,
    // which brings control back here to arm the refresh.
    if (state.mode != 0 && !state.composing) {
        m_dueAtMs = core::Clock::instance().monotonicMs() + kDebounceMs;
        armRefresh(kDebounceMs);
    }
}

void EditorLayerHighlightController::armRefresh(qint64 delayMs)
{
    std::weak_ptr<EditorLayerHighlightController> weak = weak_from_this();
    m_timer = core::Scheduler::instance().after(delayMs, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Keys since the timer started moved the deadline: wait for the rest.
        const qint64 left = self->m_dueAtMs - core::Clock::instance().monotonicMs();
        if (left > 0) {
            self->armRefresh(left);
            return;
        }
        core::spawnDetached(self->refreshLayer(false), self->m_setup.taskName);
    });
}

QCoro::Task<> EditorLayerHighlightController::refreshLayer(bool reload)
{
    if (m_disposed) co_return;
    // Holds the object through the waits below, since the detached caller passes only a bare task.
    auto self = shared_from_this();
    const quint64 generation = ++m_applyGeneration;
    m_timer.cancel();
    const std::optional<EditorHighlightScope> scope = m_setup.scope();
    // Recorded before the load, so that a later notification with the same state is not taken for
    // an edit that overtakes this refresh.
    m_lastEditing = currentState(scope);
    if (reload || !scope || m_cacheKey != keyOf(*scope)) invalidate();
    if (!scope || layerMode() == 0) {
        clearAnnotations();
        co_return;
    }
    std::exception_ptr failure;
    try {
        QCoro::Task<> ensuring = ensureRecords(*scope);
        co_await ensuring;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An overtaken refresh stays silent about its failure. The marks are left as they are, and
        // as the records are still not loaded, the next refresh tries the load again.
        if (!m_disposed && m_applyGeneration == generation)
            LogUtil::e(m_setup.loadFailureText + core::describeException(failure), {}, false);
        co_return;
    }
    if (m_disposed || m_applyGeneration != generation) co_return;
    // The generation moves only when a notification or call arrives, so the scope and the
    // composition are read afresh as well.
    if (m_setup.scope() != scope || composing()) co_return;
    QCoro::Task<> applying = applyAfterEdits(*scope, generation);
    co_await applying;
}

QCoro::Task<> EditorLayerHighlightController::applyAfterEdits(EditorHighlightScope scope, quint64 generation)
{
    const int mode = layerMode();
    const QString text = m_setup.controller->text();
    std::function<PaintStep()> job;
    if (text.size() >= kWorkerPaintUnits && mode != 0 && recordsLoaded() && m_cacheKey == keyOf(scope))
        job = paintJob(text);
    if (!job) {
        apply(scope);
        co_return;
    }
    const EditingState applied{false, mode, styleKey(), scope, m_setup.controller->textRevision()};
    if (m_lastApplied == applied) co_return;
    const quint64 records = m_recordsVersion;
    // Matching a long chapter costs tens of milliseconds: the UI thread only waits. The
    // text is an implicitly shared copy, so typing meanwhile never touches what the
    // worker reads; a result the text moved past is dropped and the next refresh redoes it.
    PaintStep step;
    // The worker writes through references into this coroutine's frame, so the await below has to
    // finish before step is read or the frame ends.
    std::function<void()> work = [&step, &job] { step = job(); };
    QCoro::Task<> matching = core::runInWorker(std::move(work), "editor.layerPaint");
    co_await matching;
    // The records version catches records replaced or renumbered during the matching, which the
    // apply generation alone need not show.
    if (m_disposed || m_applyGeneration != generation || m_recordsVersion != records || !recordsLoaded()) co_return;
    if (m_setup.scope() != scope || composing() || layerMode() != mode || styleKey() != applied.style
        || m_setup.controller->textRevision() != applied.textRevision || m_cacheKey != keyOf(scope))
        co_return;
    // Set only for a result that is really laid down; a dropped one leaves the old value, so the
    // next apply does not skip the work.
    m_lastApplied = applied;
    if (step) step();
}

// Returns at once when the records are there, joins a load already running for the same key, and
// otherwise starts one. A normal return does not prove that records were installed: a dropped load
// completes too, so callers check again.
QCoro::Task<> EditorLayerHighlightController::ensureRecords(EditorHighlightScope scope)
{
    const CacheKey key = keyOf(scope);
    if (recordsLoaded() && m_cacheKey == key) co_return;
    if (m_loadInFlight && m_cacheKey == key) {
        // Copied because m_loadInFlight can be reset while this waits.
        const core::Completer<void> shared = *m_loadInFlight;
        co_await shared;
        co_return;
    }
    const quint64 generation = ++m_loadGeneration;
    m_cacheKey = key;
    core::Completer<void> done;
    m_loadInFlight = done;
    core::spawnDetached(runLoad(scope, generation, done), m_setup.taskName);
    co_await done;
}

QCoro::Task<> EditorLayerHighlightController::runLoad(EditorHighlightScope scope, quint64 generation,
                                                      core::Completer<void> done)
{
    auto self = shared_from_this();
    try {
        QCoro::Task<std::function<void()>> fetching = fetchRecords(scope.bookId);
        const std::function<void()> install = co_await fetching;
        const std::optional<EditorHighlightScope> now = m_setup.scope();
        // A result for a book or session no longer shown is discarded, so it cannot overwrite the
        // records of a newer load.
        if (!m_disposed && m_loadGeneration == generation && now && keyOf(*now) == keyOf(scope)) {
            install();
            recordsChanged();
        }
        // Only the current load may clear the entry; an older one would otherwise remove its
        // successor's. It is cleared before completing, so a resumed waiter does not join a
        // finished load.
        if (m_loadGeneration == generation) m_loadInFlight.reset();
        done.complete();
    } catch (...) {
        if (m_loadGeneration == generation) m_loadInFlight.reset();
        done.fail(std::current_exception());
    }
}

void EditorLayerHighlightController::apply(const EditorHighlightScope &scope)
{
    const int mode = layerMode();
    if (mode == 0 || !recordsLoaded() || m_cacheKey != keyOf(scope)) {
        // Mode 0 clears the layer regardless of keepLayerWhileUnloaded, which matters only while
        // records are missing.
        if (mode == 0 || !m_setup.keepLayerWhileUnloaded) clearAnnotations();
        return;
    }
    const EditingState applied{false, mode, styleKey(), scope, m_setup.controller->textRevision()};
    if (m_lastApplied == applied) return;
    m_lastApplied = applied;
    paintLayer(m_setup.controller->text());
}

void EditorLayerHighlightController::clearAnnotations()
{
    // Without this reset, an apply over the same text and style would count as already done and
    // leave the layer bare.
    m_lastApplied.reset();
    clearLayer();
}

// Drops the records and makes a running load's result unwanted, but leaves the painted marks
// alone; callers that want them gone also call clearAnnotations.
void EditorLayerHighlightController::invalidate()
{
    ++m_loadGeneration;
    m_loadInFlight.reset();
    m_cacheKey.reset();
    m_lastApplied.reset();
    forgetRecords();
}

void EditorLayerHighlightController::resetLayer()
{
    if (m_disposed) return;
    ++m_applyGeneration;
    m_timer.cancel();
    // With no last snapshot, the next notification counts as a change even if the text is the
    // same, and so can arm a refresh.
    m_lastEditing.reset();
    invalidate();
    clearAnnotations();
}

// Must run while the derived object is still whole, because invalidate calls the pure virtual
// forgetRecords. The marks on the text are not removed.
void EditorLayerHighlightController::disposeLayer()
{
    m_disposed = true;
    ++m_applyGeneration;
    m_timer.cancel();
    m_subscription.cancel();
    invalidate();
    m_lastEditing.reset();
    m_lastApplied.reset();
}

void EditorLayerHighlightController::beginIdentityReplacement(const EditorIdMap &books)
{
    ++m_loadGeneration;
    m_loadInFlight.reset();
    // The loaded records stay valid under the new id: once the scope reports that id too, the key
    // matches and the following refresh needs no reload.
    if (m_cacheKey) editorLayerRemap(books, m_cacheKey->bookId);
}

bool EditorLayerHighlightController::applyForLookup()
{
    if (m_disposed || composing()) return false;
    const std::optional<EditorHighlightScope> scope = m_setup.scope();
    if (!scope || m_cacheKey != keyOf(*scope) || !recordsLoaded()) return false;
    // This apply does the waiting refresh's work, so the timer is dropped and a refresh in flight
    // is overtaken. The painting happens here on the calling thread whatever the text's length.
    m_timer.cancel();
    ++m_applyGeneration;
    apply(*scope);
    return true;
}
