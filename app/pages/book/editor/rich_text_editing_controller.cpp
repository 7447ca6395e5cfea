/*
 * Holds the editor's text, selection and composing range and combines them with layers of
 * annotations into runs of uniform style. Text enters through setValue or replaceText, which
 * publish the changed span; layers enter through the change methods, which record damaged offsets
 * before they notify. Text and layer changes drop the cached span, and buildTextSpan makes it anew
 * on request through runsInRange. Two lazy stages feed that: sortedLayers, which does not depend
 * on the text, and prepared, which leaves out ranges the present length cannot hold. Once
 * disposed, the controller ignores further changes.
 */
#include "pages/book/editor/rich_text_editing_controller.h"

#include "core/text_diff.h"
#include "pages/book/editor/editor_text_diff.h"

#include <algorithm>

namespace {

QColor annotationColorAt(QRgb rgb, qreal alpha)
{
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

// Scales the alpha the colour already has, so a translucent colour stays fainter than an opaque
// one: factor 0.5 takes 0.8 to 0.4. An unset colour stays unset.
void dimOutsideFocus(std::optional<QColor> &color, qreal factor)
{
    if (!color) return;
    color->setAlphaF(float(color->alphaF() * factor));
}

// One forward-only cursor over a sorted layer: the annotation covering x is the first
// one (in start order) whose end lies beyond x, when it starts at or before x.
class AnnotationCursor {
public:
    // The ends need not ascend when ranges nest, so they cannot be searched directly. Ends 9, 4,
    // 12 have the running maxima 9, 9, 12; with `from` at 9 the cursor starts at index 2, as
    // everything before it is over by then.
    AnnotationCursor(const QList<RichTextAnnotation> &list, const QVector<int> &prefixMaxEnd, int from)
        : m_list(list)
    {
        // The first index whose end lies beyond `from`: where the running maximum of the
        // ends first exceeds it.
        m_pos = int(std::upper_bound(prefixMaxEnd.begin(), prefixMaxEnd.end(), from) - prefixMaxEnd.begin());
    }

    // Successive calls must not pass a smaller x, because m_pos never moves back. Where ranges
    // overlap, the one that starts first holds until its end: with 0 to 10 and 2 to 5, the second
    // is never returned.
    const RichTextAnnotation *at(int x)
    {
        const int n = int(m_list.size());
        while (m_pos < n && m_list[m_pos].range.end <= x) ++m_pos;
        // When this candidate starts beyond x, so do all later ones, because the list is sorted by
        // start.
        if (m_pos < n && m_list[m_pos].range.start <= x) return &m_list[m_pos];
        return nullptr;
    }

private:
    // A reference, so the list must outlive the cursor and stay unchanged while it is in use.
    const QList<RichTextAnnotation> &m_list;
    int m_pos = 0;
};

} // namespace

RichTextEditingController::RichTextEditingController() = default;

// Sets the text directly, without publishTextChange: no revision is counted and nobody is
// notified.
RichTextEditingController::RichTextEditingController(const QString &text)
{
    m_value.text = text;
    m_value.selectionBase = m_value.selectionExtent = -1;
}

RichTextEditingController::~RichTextEditingController() = default;

namespace {

// Both counters are shared by all controllers in the process and do not tell which of them made an
// edit.
qint64 g_inPlaceEdits = 0;
qint64 g_copiedEdits = 0;

} // namespace

qint64 RichTextEditingController::inPlaceEdits()
{
    return g_inPlaceEdits;
}

qint64 RichTextEditingController::copiedEdits()
{
    return g_copiedEdits;
}

// Called while m_value still holds the old text. The sorted layers stay, since they do not depend
// on the text, and the prepared ones check the length themselves.
void RichTextEditingController::publishTextChange(TextChange change)
{
    // A plain span holds the text string too. Letting go of it here, before replaceText tests the
    // string, is what allows the edit in place when no one else still keeps the span.
    m_cachedSpan.reset();
    m_spanKey.reset();
    // The revision is part of the span key, which thereby tells texts apart without comparing
    // them.
    ++m_textRevision;
    m_hasText = true;
    m_lastTextChange = std::move(change);
}

void RichTextEditingController::setValue(const TextEditingValue &value)
{
    if (m_disposed) return;
    const bool textChanged = !m_hasText || !EditorTextDiff::sameText(m_value.text, value.text);
    bool changed = textChanged;
    if (textChanged) {
        TextChange change;
        if (m_hasText) {
            // The change is reported as the smallest differing stretch: "abcd" to "abXd" gives
            // start 2, both ends 3, "c" removed and "X" inserted.
            const core::TextDiff::Ends ends = core::TextDiff::commonEnds(m_value.text, value.text);
            change.start = int(ends.prefix);
            change.oldEnd = int(m_value.text.size() - ends.suffix);
            change.newEnd = int(value.text.size() - ends.suffix);
            change.removed = m_value.text.mid(change.start, change.oldEnd - change.start);
            change.inserted = value.text.mid(change.start, change.newEnd - change.start);
        } else {
            // There is no earlier text to compare with, so the whole new text counts as inserted
            // range and the flag tells listeners so.
            change.first = true;
            change.newEnd = int(value.text.size());
        }
        publishTextChange(std::move(change));
        // Stored after the difference was taken from the old text and before the notification, so
        // that listeners already read the new one.
        m_value = value;
        m_textChanges.notify();
    } else {
        // With equal texts only the selection or the composing range can differ, and then just the
        // general listeners hear of it.
        changed = !(value.selectionBase == m_value.selectionBase && value.selectionExtent == m_value.selectionExtent
                    && value.composingStart == m_value.composingStart && value.composingEnd == m_value.composingEnd
                    && EditorTextDiff::sameText(value.text, m_value.text));
        m_value = value;
    }
    if (changed) m_listeners.notify();
}

// Does the work of setValue for a local edit without building a second full text where that can be
// avoided. The range is clamped, and an end before the start becomes an empty range at `from`. The
// selection is stored as passed, so the caller must give offsets that fit the new text.
void RichTextEditingController::replaceText(int from, int to, const QString &inserted, int selectionBase,
                                            int selectionExtent)
{
    if (m_disposed) return;
    const int length = int(m_value.text.size());
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    const EditorTextDiff::Splice splice{m_value.text, from, to, inserted};
    const EditorTextDiff::Splice::Ends ends = splice.ends();
    const qsizetype newLength = splice.size();
    if (!m_hasText || (newLength == length && ends.prefix == length)) {
        // The first text, or no change of it: the ordinary path says so.
        TextEditingValue value;
        // When nothing changes, the present string is passed on, and setValue then deals only with
        // the selection and composing range.
        value.text = m_hasText ? m_value.text : EditorTextDiff::spliced(m_value.text, from, to, inserted);
        value.selectionBase = selectionBase;
        value.selectionExtent = selectionExtent;
        setValue(value);
        return;
    }
    // The common ends are cut off, so the change can be smaller than the range asked for:
    // replacing "cat" at 4 to 7 by "car" gives start 6 and both ends 7.
    TextChange change;
    change.start = int(ends.prefix);
    change.oldEnd = int(length - ends.suffix);
    change.newEnd = int(newLength - ends.suffix);
    change.removed = m_value.text.mid(change.start, change.oldEnd - change.start);
    change.inserted = splice.mid(change.start, change.newEnd - change.start);
    // Copied out first, because the next call moves `change` away.
    const int start = change.start, oldEnd = change.oldEnd, newEnd = change.newEnd;
    publishTextChange(std::move(change));

    // Runs while the old text is still in place and before the test for a detached string, so a
    // follower that holds the string can release it in time.
    if (m_textFollower.willChange) m_textFollower.willChange(start, oldEnd, newEnd);
    QString &text = m_value.text;
    // Only a string nobody else holds changes in place (a null or borrowed buffer counts
    // as shared); its room grows in steps of 64K units, so a key rarely moves it.
    if (text.isDetached()) {
        ++g_inPlaceEdits;
        constexpr qsizetype kGranule = 64 * 1024;
        // The added step leaves room even at an exact multiple: 70000 units reserve 131072, and
        // 65536 units do as well.
        if (text.capacity() < newLength) text.reserve((newLength / kGranule + 1) * kGranule);
        text.replace(start, oldEnd - start, m_lastTextChange->inserted);
    } else {
        ++g_copiedEdits;
        text = EditorTextDiff::spliced(text, start, oldEnd, m_lastTextChange->inserted);
    }
    m_value.selectionBase = selectionBase;
    m_value.selectionExtent = selectionExtent;
    // The composing offsets belonged to the text before the edit.
    m_value.composingStart = m_value.composingEnd = -1;
    // Text, selection and composing range are complete at this point. The follower catches up
    // before any listener runs, and text listeners come before the general ones.
    if (m_textFollower.didChange) m_textFollower.didChange();
    m_textChanges.notify();
    m_listeners.notify();
}

// Neither text nor layers change, so the cached span remains valid; only the overlays are marked
// as damaged throughout.
void RichTextEditingController::setFieldComposing(bool composing)
{
    if (m_disposed || composing == m_fieldComposing) return;
    m_fieldComposing = composing;
    m_overlayDamage.all = true;
    m_listeners.notify();
}

void RichTextEditingController::endFieldComposition()
{
    // Only asks the field to finish. m_fieldComposing is left alone here and changes through
    // setFieldComposing.
    if (m_disposed || !m_fieldComposing || !m_compositionEnder) return;
    // A copy: the field may let go of the controller meanwhile.
    const std::function<void()> ender = m_compositionEnder;
    ender();
}

void RichTextEditingController::setText(const QString &text, int caret)
{
    TextEditingValue value;
    value.text = text;
    // A negative caret means the end of the text, and one beyond the end is brought back to it.
    const int at = caret < 0 ? int(text.size()) : std::min(caret, int(text.size()));
    value.selectionBase = value.selectionExtent = at;
    setValue(value);
}

// ---- layers ---------------------------------------------------------------------------

void RichTextEditingController::damageRange(TextRange range)
{
    // Accepts reversed ranges. The empty range (-1, -1) has a negative end and leaves the damage
    // as it is.
    const int start = std::max(0, std::min(range.start, range.end));
    const int end = std::max(range.start, range.end);
    if (end < 0) return;
    m_overlayDamage.start = std::min(m_overlayDamage.start, start);
    // A collapsed range is widened by one unit, so an insertion point at 5 damages 5 to 6 instead
    // of nothing.
    m_overlayDamage.end = std::max(m_overlayDamage.end, std::max(end, start + 1));
}

// Compares what the layer showed before with what it shows now and damages only the difference. A
// list going from A, B, C to A, X, C damages B and X.
void RichTextEditingController::damageLayer(const LayerState &before, int beforeIndex, const LayerState &after,
                                            int afterIndex)
{
    // A disabled layer counts as an empty list, so switching one on or off damages all its ranges.
    static const QList<RichTextAnnotation> none;
    const QList<RichTextAnnotation> &a = before.enabled ? before.annotations : none;
    const QList<RichTextAnnotation> &b = after.enabled ? after.annotations : none;
    // The ranges between the common head and tail of the two lists.
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    qsizetype endA = a.size(), endB = b.size();
    // Stopping at `head` keeps one entry from counting as both head and tail. From A, A to A, the
    // head takes one entry and the second A is still damaged.
    while (endA > head && endB > head && a[endA - 1] == b[endB - 1]) {
        --endA;
        --endB;
    }
    for (qsizetype i = head; i < endA; ++i) damageRange(a[i].range);
    for (qsizetype i = head; i < endB; ++i) damageRange(b[i].range);
    // A new current index alters the look of annotations that the comparison above skipped as
    // equal, so the old and the new current one are damaged separately.
    if (beforeIndex == afterIndex) return;
    for (const QList<RichTextAnnotation> *list : {&a, &b}) {
        for (const RichTextAnnotation &annotation : *list)
            if (annotation.index >= 0 && (annotation.index == beforeIndex || annotation.index == afterIndex))
                damageRange(annotation.range);
    }
}

// Passing false keeps the sorted and prepared lists, which hold nothing of the current indexes,
// the focus range or the speech range; runsInRange reads those afresh.
void RichTextEditingController::notifyAnnotationsChanged(bool rangesChanged)
{
    if (rangesChanged) {
        m_sorted.reset();
        m_prepared.reset();
    }
    m_cachedSpan.reset();
    m_spanKey.reset();
    m_listeners.notify();
}

// Serves the layers that have no current annotation. An unchanged call returns before any damage
// or notification, so producers may repeat their lists freely.
void RichTextEditingController::changeSimpleLayer(Layer layer, const QList<RichTextAnnotation> &annotations,
                                                  bool enabled)
{
    if (m_disposed) return;
    LayerState &state = m_layers[layer];
    if (state.enabled == enabled && state.annotations == annotations) return;
    // Taken before the state is overwritten, since damageLayer needs both sides.
    const LayerState before = state;
    state.enabled = enabled;
    state.annotations = annotations; // a value copy: later changes of the caller's list do not reach it
    // Equal indexes skip the pass for the current annotation.
    damageLayer(before, -1, state, -1);
    notifyAnnotationsChanged(true);
}

void RichTextEditingController::changeDialogueAnnotations(const QList<RichTextAnnotation> &annotations, bool enabled)
{
    changeSimpleLayer(Dialogue, annotations, enabled);
}

void RichTextEditingController::changeCharacterAnnotations(const QList<RichTextAnnotation> &annotations, bool enabled)
{
    changeSimpleLayer(Character, annotations, enabled);
}

void RichTextEditingController::changeForeshadowAnnotations(const QList<RichTextAnnotation> &annotations, bool enabled)
{
    changeSimpleLayer(Foreshadow, annotations, enabled);
}

void RichTextEditingController::changeComparisonAnnotations(const QList<RichTextAnnotation> &annotations)
{
    // An empty list switches the layer off, so there is no separate flag to pass.
    changeSimpleLayer(Comparison, annotations, !annotations.isEmpty());
}

// Serves layers with a current annotation; currentIndex refers to the controller's member for that
// layer and is updated here. Moving only the index, as when stepping from hit to hit, keeps the
// sorted lists and damages just the two annotations concerned.
void RichTextEditingController::changeNumberedLayer(Layer layer, bool enabled,
                                                    const QList<RichTextAnnotation> &annotations, int index,
                                                    int &currentIndex)
{
    if (m_disposed) return;
    LayerState &state = m_layers[layer];
    const bool listDiffers = !(state.annotations == annotations);
    const bool rangesChanged = state.enabled != enabled || listDiffers;
    if (!rangesChanged && index == currentIndex) return;
    const LayerState before = state;
    // Saved before the assignment below, which writes through the reference.
    const int beforeIndex = currentIndex;
    state.enabled = enabled;
    if (listDiffers) state.annotations = annotations;
    currentIndex = index;
    damageLayer(before, beforeIndex, state, currentIndex);
    notifyAnnotationsChanged(rangesChanged);
}

void RichTextEditingController::changeCorrectionAnnotations(int index, const QList<RichTextAnnotation> &annotations,
                                                            bool enabled)
{
    changeNumberedLayer(Correction, enabled, annotations, index, m_correctionIndex);
}

void RichTextEditingController::changeSearchAnnotations(bool enabled, const QList<RichTextAnnotation> &annotations,
                                                        int searchAnnotationIndex)
{
    changeNumberedLayer(Search, enabled, annotations, searchAnnotationIndex, m_searchIndex);
}

// An argument left unset keeps that part of the layer as it is, so flag, index and list can be
// changed singly or together with one notification at most.
void RichTextEditingController::changeSensitiveAnnotations(std::optional<bool> isEnableSensitive,
                                                           std::optional<int> sensitiveAnnotationIndex,
                                                           std::optional<QList<RichTextAnnotation>> sensitiveAnnotations)
{
    if (m_disposed) return;
    LayerState &state = m_layers[Sensitive];
    const LayerState before = state;
    const int beforeIndex = m_sensitiveIndex;
    bool changed = false;
    if (isEnableSensitive && *isEnableSensitive != state.enabled) {
        state.enabled = *isEnableSensitive;
        changed = true;
    }
    if (sensitiveAnnotations && !(*sensitiveAnnotations == state.annotations)) {
        state.annotations = *sensitiveAnnotations;
        changed = true;
    }
    if (sensitiveAnnotationIndex && *sensitiveAnnotationIndex != m_sensitiveIndex) {
        m_sensitiveIndex = *sensitiveAnnotationIndex;
        damageLayer(before, beforeIndex, state, m_sensitiveIndex);
        // `changed` is false when only the index moved, and the sorted lists are then reused.
        notifyAnnotationsChanged(changed);
    } else if (changed) {
        damageLayer(before, beforeIndex, state, m_sensitiveIndex);
        notifyAnnotationsChanged(true);
    }
}

// The range is stored even when it does not fit the text; isFocusActive decides at painting time
// whether it applies.
void RichTextEditingController::changeFocusRange(TextRange range, bool enabled)
{
    if (m_disposed) return;
    if (enabled == m_focusEnabled && range == m_focusRange) return;
    m_focusEnabled = enabled;
    m_focusRange = range;
    // Everything outside the focus range is dimmed.
    m_overlayDamage.all = true;
    notifyAnnotationsChanged(false);
}

void RichTextEditingController::changeSpeechRange(TextRange range)
{
    if (m_disposed) return;
    if (range == m_speechRange) return;
    // The old range must lose its mark as well. Damage is kept as one span, so moving from 3 to 8
    // on to 8 to 12 damages 3 to 12.
    damageRange(m_speechRange);
    damageRange(range);
    m_speechRange = range;
    notifyAnnotationsChanged(false);
}

// A correction that only inserts text has a collapsed range, which sortedLayers drops and which
// therefore gets no run. This finds the place of the current one, if it is of that kind and lies
// within the text, its very end included.
std::optional<int> RichTextEditingController::correctionInsertionOffset() const
{
    if (!m_layers[Correction].enabled || m_correctionIndex < 0) return std::nullopt;
    const int length = int(m_value.text.size());
    for (const RichTextAnnotation &a : m_layers[Correction].annotations) {
        if (a.index != m_correctionIndex) continue;
        if (a.range.start >= 0 && a.range.start == a.range.end && a.range.start <= length) return a.range.start;
    }
    return std::nullopt;
}

bool RichTextEditingController::isSelectionWithinTextBounds(int base, int extent) const
{
    const int length = int(m_value.text.size());
    // An offset equal to the length is allowed, being the caret behind the last character; -1,
    // meaning no selection, is not.
    return base >= 0 && extent >= 0 && base <= length && extent <= length;
}

// ---- preparation ----------------------------------------------------------------------

bool RichTextEditingController::isValidRange(TextRange range) const
{
    // Collapsed ranges fail here, as they cover no character to style.
    return range.start >= 0 && range.start < range.end && range.end <= m_value.text.size();
}

bool RichTextEditingController::isFocusActive() const
{
    // Unlike isValidRange this accepts a collapsed range, with which all of the text lies outside
    // the focus and is dimmed.
    return m_focusEnabled && m_focusRange.start >= 0 && m_focusRange.start <= m_focusRange.end
           && m_focusRange.end <= m_value.text.size();
}

// Builds, for each enabled layer, a list sorted by start with the running maximum of the ends,
// plus one ascending list of all offsets where a style can change. The text length plays no part,
// so typing does not cause a new sort.
const RichTextEditingController::SortedLayers &RichTextEditingController::sortedLayers()
{
    if (m_sorted) return *m_sorted;
    ++m_preparationCount;
    SortedLayers sorted;
    for (int l = 0; l < LayerCount; ++l) {
        const LayerState &state = m_layers[l];
        if (!state.enabled) continue;
        LayerIndex &index = sorted.layers[l];
        index.sorted.reserve(state.annotations.size());
        for (const RichTextAnnotation &a : state.annotations)
            if (a.range.start >= 0 && a.range.start < a.range.end) index.sorted.append(a);
        // At equal starts the producer's order survives, and the cursor then lets the earlier
        // entry win.
        std::stable_sort(index.sorted.begin(), index.sorted.end(),
                         [](const RichTextAnnotation &a, const RichTextAnnotation &b) { return a.compareTo(b) < 0; });
        index.prefixMaxEnd.reserve(index.sorted.size());
        int running = 0;
        for (const RichTextAnnotation &a : index.sorted) {
            running = std::max(running, a.range.end);
            index.prefixMaxEnd.append(running);
            sorted.boundaries.append(a.range.start);
            sorted.boundaries.append(a.range.end);
        }
        index.maxEnd = running;
    }
    std::sort(sorted.boundaries.begin(), sorted.boundaries.end());
    // unique removes only neighbouring duplicates and so relies on the sort above.
    sorted.boundaries.erase(std::unique(sorted.boundaries.begin(), sorted.boundaries.end()), sorted.boundaries.end());
    m_sorted = std::move(sorted);
    // Lists cut from the previous sorted layers no longer match.
    m_prepared.reset();
    return *m_sorted;
}


// Narrows the sorted layers to the ranges that fit the present text. The result is tied to the
// length alone, so an edit that keeps the length reuses it.
const RichTextEditingController::PreparedLayers &RichTextEditingController::prepared()
{
    const SortedLayers &sorted = sortedLayers();
    const int length = int(m_value.text.size());
    if (m_prepared && m_prepared->length == length) return *m_prepared;
    PreparedLayers prepared;
    prepared.length = length;
    for (int l = 0; l < LayerCount; ++l) {
        const LayerIndex &all = sorted.layers[l];
        if (all.maxEnd <= length) {
            prepared.layers[l] = all; // shares the lists
            continue;
        }
        // Ranges that no longer fit the text paint nothing until their producer
        // replaces them.
        LayerIndex &cut = prepared.layers[l];
        int running = 0;
        for (const RichTextAnnotation &a : all.sorted) {
            // A range reaching past the end is left out whole, not shortened: at length 10, 8 to
            // 12 disappears. The order is kept, so no new sort is needed.
            if (a.range.end > length) continue;
            cut.sorted.append(a);
            running = std::max(running, a.range.end);
            cut.prefixMaxEnd.append(running);
        }
        cut.maxEnd = running;
    }
    m_prepared = std::move(prepared);
    return *m_prepared;
}

// The composing range does not count as an overlay, since buildTextSpan can hand it over within a
// plain span.
bool RichTextEditingController::hasOverlays()
{
    if (isValidRange(m_speechRange) || isFocusActive()) return true;
    const PreparedLayers &layers = prepared();
    for (const LayerIndex &layer : layers.layers)
        if (!layer.sorted.isEmpty()) return true;
    return false;
}

// Gives the end of the last overlay that touches from..to, limited to `to`, or -1 if there is
// none. For 10 to 50 with ranges 5 to 20 and 30 to 60 the result is 50.
int RichTextEditingController::overlayEndWithin(int from, int to)
{
    if (m_disposed || to <= from) return -1;
    // Dimming affects what lies outside the focus range, so the whole stretch is taken as covered.
    if (isFocusActive()) return to;
    int last = -1;
    if (isValidRange(m_speechRange) && m_speechRange.end > from && m_speechRange.start < to)
        last = std::min(to, m_speechRange.end);
    for (const LayerIndex &layer : sortedLayers().layers) {
        // Entries before i end at or before `from`. Later ones may do so too when ranges nest,
        // hence the second test inside the loop, which stops at the first start not below `to`.
        auto i = qsizetype(std::upper_bound(layer.prefixMaxEnd.begin(), layer.prefixMaxEnd.end(), from)
                           - layer.prefixMaxEnd.begin());
        for (; i < layer.sorted.size() && layer.sorted[i].range.start < to; ++i)
            if (layer.sorted[i].range.end > from) last = std::max(last, std::min(to, layer.sorted[i].range.end));
    }
    return last;
}

// Cuts the stretch at every offset where a style can change, works out one style for each piece
// and joins neighbours that come out equal. The runs returned follow on from one another and cover
// the clamped range without gaps; an empty range gives no runs.
QList<EditorStyledRun> RichTextEditingController::runsInRange(int from, int to, const EditorTextStyle &style,
                                                              bool withComposing)
{
    QList<EditorStyledRun> runs;
    if (m_disposed) return runs;
    const int length = int(m_value.text.size());
    from = std::clamp(from, 0, length);
    to = std::clamp(to, from, length);
    if (from == to) return runs;

    const SortedLayers &sorted = sortedLayers();
    const PreparedLayers &layers = prepared();
    const bool focusActive = isFocusActive();
    const TextRange focus = focusActive ? m_focusRange : TextRange::empty();
    const TextRange composingValue{m_value.composingStart, m_value.composingEnd};
    const TextRange composing = withComposing && isValidRange(composingValue) ? composingValue : TextRange::empty();
    const bool speechValid = isValidRange(m_speechRange);

    // The boundaries inside [from, to): the layers' own, then the focus, composing and
    // speech ranges'.
    QVector<int> points;
    points.append(from);
    // Takes the boundaries strictly between the two ends, which are added themselves.
    auto lo = std::upper_bound(sorted.boundaries.begin(), sorted.boundaries.end(), from);
    auto hi = std::lower_bound(sorted.boundaries.begin(), sorted.boundaries.end(), to);
    if (lo < hi) points.append(QVector<int>(lo, hi));
    // The layer boundaries arrive sorted and unique; only added offsets make another sort
    // necessary.
    bool extra = false;
    auto addExtra = [&](int offset) {
        if (offset > from && offset < to) {
            points.append(offset);
            extra = true;
        }
    };
    if (focus.start >= 0) {
        addExtra(focus.start);
        addExtra(focus.end);
    }
    if (composing.start >= 0) {
        addExtra(composing.start);
        addExtra(composing.end);
    }
    if (speechValid) {
        addExtra(m_speechRange.start);
        addExtra(m_speechRange.end);
    }
    points.append(to);
    if (extra) {
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
    }

    // Each cursor refers to lists inside m_prepared, which must not be rebuilt before the loop
    // ends. An empty layer gets no cursor.
    std::array<std::optional<AnnotationCursor>, LayerCount> cursors;
    for (int l = 0; l < LayerCount; ++l)
        if (!layers.layers[l].sorted.isEmpty())
            cursors[l].emplace(layers.layers[l].sorted, layers.layers[l].prefixMaxEnd, from);

    const QColor correctionMark = annotationColorAt(kCurrentCorrectionColor, kCurrentMarkAlpha);
    const QColor sensitiveMark = annotationColorAt(kCurrentSensitiveColor, kCurrentMarkAlpha);
    const QColor searchMark = annotationColorAt(kAccentBlue, kCurrentMarkAlpha);
    const QColor speechMark = annotationColorAt(kAccentBlue, kSpeechAlpha);

    std::optional<EditorStyledRun> pending;
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        const int x = points[i];
        const int next = points[i + 1];
        if (x == next) continue;

        std::array<const RichTextAnnotation *, LayerCount> found{};
        // No boundary lies between x and next, so what covers x covers the whole piece.
        for (int l = 0; l < LayerCount; ++l)
            if (cursors[l]) found[l] = cursors[l]->at(x);

        EditorTextStyle s = style;
        // Later layers win where two set the same property, so the order of this list is the order
        // of precedence.
        for (int l : {Dialogue, Character, Foreshadow})
            if (found[l] && found[l]->style) s = s.merge(*found[l]->style);
        // Dimming comes between the two groups of layers: it reaches the base style and the three
        // layers above, while corrections, sensitive words, search hits and comparisons merged
        // afterwards keep their full colours.
        if (focusActive && (x < focus.start || x >= focus.end)) {
            dimOutsideFocus(s.color, kFocusOpacity);
            dimOutsideFocus(s.backgroundColor, kFocusOpacity);
            dimOutsideFocus(s.decorationColor, kFocusOpacity);
        }
        for (int l : {Correction, Sensitive, Search, Comparison})
            if (found[l] && found[l]->style) s = s.merge(*found[l]->style);
        // The current annotation of a numbered layer; -1 means none is current.
        if (m_correctionIndex >= 0 && found[Correction] && found[Correction]->index == m_correctionIndex)
            s.backgroundColor = correctionMark;
        // These marks replace any background merged before. Where several layers have their
        // current annotation at the same place, search wins over sensitive and sensitive over
        // correction.
        if (m_sensitiveIndex >= 0 && found[Sensitive] && found[Sensitive]->index == m_sensitiveIndex)
            s.backgroundColor = sensitiveMark;
        if (m_searchIndex >= 0 && found[Search] && found[Search]->index == m_searchIndex)
            s.backgroundColor = searchMark;
        // Set after the marks, so the spoken passage shows even on a current annotation.
        if (speechValid && m_speechRange.start <= x && x < m_speechRange.end) s.backgroundColor = speechMark;
        // Comes last so that the underline replaces any other decoration and takes the text colour
        // finally reached, dimming included.
        if (composing.start >= 0 && composing.start <= x && x < composing.end) {
            s.decoration = EditorTextStyle::Decoration::underline;
            s.decorationColor = s.color;
        }

        // Boundaries of ranges that prepared left out, or of covered annotations, can split a
        // piece without changing its style. Pieces 0 to 5 and 5 to 9 of equal style become one run
        // from 0 to 9.
        if (pending && pending->style == s) {
            pending->end = next;
        } else {
            if (pending) runs.append(*pending);
            pending = EditorStyledRun{x, next, s};
        }
    }
    // The last run has no successor that would have appended it.
    if (pending) runs.append(*pending);
    return runs;
}

// Returns the same span object until the text, base style or composing range differs or a layer
// change drops the cache. The selection is not part of the key, so moving the caret costs nothing
// here.
std::shared_ptr<const EditorTextSpan> RichTextEditingController::buildTextSpan(const EditorTextStyle &style,
                                                                               bool withComposing)
{
    // Without composing, the key holds the empty range, and a moving composition does not
    // invalidate the span.
    const TextRange composingKey =
        withComposing ? TextRange{m_value.composingStart, m_value.composingEnd} : TextRange::empty();
    SpanKey key{m_textRevision, style, composingKey};
    if (m_cachedSpan && m_spanKey && *m_spanKey == key) return m_cachedSpan;

    auto span = std::make_shared<EditorTextSpan>();
    span->style = style;
    // With no overlays the whole text goes out as one piece in the base style, without building
    // runs.
    if (!hasOverlays()) {
        span->plain = true;
        span->text = m_value.text;
        const TextRange composing{m_value.composingStart, m_value.composingEnd};
        span->composing = withComposing && isValidRange(composing) ? composing : TextRange::empty();
    } else {
        span->plain = false;
        span->children = runsInRange(0, int(m_value.text.size()), style, withComposing);
    }
    m_cachedSpan = span;
    m_spanKey = key;
    return m_cachedSpan;
}

// Drops caches and listeners, and clears the callback so that it no longer holds on to what it
// captured. A second call does nothing.
void RichTextEditingController::dispose()
{
    if (m_disposed) return;
    m_cachedSpan.reset();
    m_spanKey.reset();
    m_sorted.reset();
    m_prepared.reset();
    m_textChanges.dispose();
    m_listeners.dispose();
    m_compositionEnder = nullptr;
    m_disposed = true;
}
