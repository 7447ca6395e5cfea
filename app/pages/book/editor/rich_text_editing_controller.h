#pragma once

// The text controller of an editor pane's title and body: the plain editing value
// (text, selection, composing range) with change listeners, plus six layers of highlight
// annotations, a focus range and a read-aloud range that are painted over the text and
// never stored.
//
// Producers replace a layer wholesale through its setter; a setter that changes nothing
// does nothing, otherwise it drops the styled-text cache (and, when ranges or switches
// changed, the sorted layers) and notifies the listeners so the field repaints.
//
// Painting asks for styled runs: `buildTextSpan` for the whole text (cached by text
// revision, style and composing range), or `runsInRange` for one painted paragraph.
// Layers are sorted once per change of ranges; a paragraph's runs are found with binary
// searches, so the cost of painting follows the painted text, not the chapter.

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/editor/rich_text_annotation.h"
#include "utils/business_text_input_formatter.h" // TextEditingValue

#include <QList>
#include <QString>
#include <QVector>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

// One change of the text published by the controller: [start, oldEnd) of the old text
// became [start, newEnd) of the new one (the common prefix and suffix left out), worked
// out once for every listener. The change holds only the replaced ranges, never a whole
// text: a key in a long chapter changes the text in place, so readers that need the
// whole text ask the controller for it, and readers that keep a text hold their own copy.
struct TextChange {
    // The first text the controller took: nothing came before it ([0, newEnd) is all of
    // it, `inserted` stays empty).
    bool first = false;
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
    QString removed;  // the old text's [start, oldEnd)
    QString inserted; // the new text's [start, newEnd)
};

// A run of text [start, end) in one style.
struct EditorStyledRun {
    int start = 0;
    int end = 0;
    EditorTextStyle style;
    bool operator==(const EditorStyledRun &) const = default;
};

// The styled text the field paints: either the plain text in the base style (with the
// toolkit's own underline of `composing`), or a parent run in the base style whose
// children cover the text.
struct EditorTextSpan {
    bool plain = true;
    EditorTextStyle style;
    QString text;        // the plain text (plain spans only)
    TextRange composing; // the plain text's composing range, or empty
    QList<EditorStyledRun> children;
};

class RichTextEditingController {
public:
    // The paint order of the layers: the first three are dimmed by the focus range, the
    // others never are. The comparison layer marks a version's differences in the
    // chapter history's reading view.
    enum Layer { Dialogue, Character, Foreshadow, Correction, Sensitive, Search, Comparison, LayerCount };

    static constexpr qreal kFocusOpacity = 0.32;
    static constexpr QRgb kCurrentCorrectionColor = 0xFFFF5252;
    static constexpr QRgb kCurrentSensitiveColor = 0xFFFF9800;
    static constexpr QRgb kAccentBlue = 0xFF0099FF;
    static constexpr qreal kCurrentMarkAlpha = 0.6;
    static constexpr qreal kSpeechAlpha = 0.16;

    RichTextEditingController();
    explicit RichTextEditingController(const QString &text);
    RichTextEditingController(const RichTextEditingController &) = delete;
    RichTextEditingController &operator=(const RichTextEditingController &) = delete;
    ~RichTextEditingController();

    // ---- the editing value --------------------------------------------------------
    const TextEditingValue &value() const { return m_value; }
    const QString &text() const { return m_value.text; }
    // Stores the value. When the text differs from the current one: drops the styled-text
    // cache, raises the text revision and publishes the change on `textChanges` (whose
    // listeners see the new value). Then, when anything changed, notifies the listeners.
    void setValue(const TextEditingValue &value);
    // The text with a collapsed selection at `caret` (-1: at the end).
    void setText(const QString &text, int caret = -1);
    // [from, to) replaced by `inserted`, the selection set to (base, extent) and no
    // composing range: the same change as setValue with the spliced text, published the
    // same way, but the text changes in place when the controller's string is its only
    // holder (a key then costs the text after the edit, not the chapter). Anyone else
    // holding the text keeps theirs unchanged: the string is copied first. The revision
    // rises by exactly one when the text changed.
    void replaceText(int from, int to, const QString &inserted, int selectionBase, int selectionExtent);
    // How often replaceText changed the text in place, and how often it had to copy it
    // (another holder shared it); for tests and benchmarks.
    static qint64 inPlaceEdits();
    static qint64 copiedEdits();
    // The field laying the text out holds it between changes; it lets go right before a
    // change in place and takes the new text right after, before anyone hears of it.
    // One follower at a time: a field taking the controller replaces it, and a field
    // letting go clears only its own.
    struct TextFollower {
        const void *owner = nullptr;
        std::function<void(int start, int oldEnd, int newEnd)> willChange;
        std::function<void()> didChange;
    };
    void setTextFollower(TextFollower follower) { m_textFollower = std::move(follower); }
    void clearTextFollower(const void *owner)
    {
        if (m_textFollower.owner == owner) m_textFollower = {};
    }
    // Raised by every change of the text; the styled-text cache is keyed by it.
    quint64 textRevision() const { return m_textRevision; }
    // Whether the field shows an input-method composition at the caret. The composition
    // never enters the value (its commit does, as one edit), yet whatever rewrites the
    // text or its layers waits for it to end. The listeners hear when it starts and ends.
    void setFieldComposing(bool composing);
    bool isFieldComposing() const { return m_fieldComposing; }
    // Ends the field's composition as the platform does (the input method is reset and
    // the composing text dropped, never committed): undo and redo from outside the field
    // (the top bar's tiles, the hot keys) ask for it before they touch the text. Nothing
    // when no composition runs. The field showing the value registers how.
    void endFieldComposition();
    void setFieldCompositionEnder(std::function<void()> ender) { m_compositionEnder = std::move(ender); }

    // Value and layer changes (repaint).
    EditorChangeNotifier &listeners() { return m_listeners; }
    // What the overlays (layers, their current marks, the focus and read-aloud ranges, the
    // composing state) changed since the last call: the text range whose painting
    // changed, or everything. The field asks after each notification and repaints that.
    struct OverlayDamage {
        bool all = false;
        int start = std::numeric_limits<int>::max();
        int end = -1;
        bool isEmpty() const { return !all && end < start; }
    };
    OverlayDamage takeOverlayDamage() { return std::exchange(m_overlayDamage, OverlayDamage{}); }
    // Text changes only; `lastTextChange` holds the change.
    EditorChangeNotifier &textChanges() { return m_textChanges; }
    const std::optional<TextChange> &lastTextChange() const { return m_lastTextChange; }

    // ---- layers ---------------------------------------------------------------------
    void changeDialogueAnnotations(const QList<RichTextAnnotation> &annotations, bool enabled);
    void changeCharacterAnnotations(const QList<RichTextAnnotation> &annotations, bool enabled);
    void changeForeshadowAnnotations(const QList<RichTextAnnotation> &annotations, bool enabled);
    void changeCorrectionAnnotations(int index, const QList<RichTextAnnotation> &annotations, bool enabled);
    void changeSearchAnnotations(bool enabled, const QList<RichTextAnnotation> &annotations,
                                 int searchAnnotationIndex = -1);
    void changeSensitiveAnnotations(std::optional<bool> isEnableSensitive,
                                    std::optional<int> sensitiveAnnotationIndex = std::nullopt,
                                    std::optional<QList<RichTextAnnotation>> sensitiveAnnotations = std::nullopt);
    // On while the list is not empty.
    void changeComparisonAnnotations(const QList<RichTextAnnotation> &annotations);
    void changeFocusRange(TextRange range, bool enabled);
    void changeSpeechRange(TextRange range);

    bool isLayerEnabled(Layer layer) const { return m_layers[layer].enabled; }
    const QList<RichTextAnnotation> &layerAnnotations(Layer layer) const { return m_layers[layer].annotations; }
    int correctionAnnotationIndex() const { return m_correctionIndex; }
    int sensitiveAnnotationIndex() const { return m_sensitiveIndex; }
    int searchAnnotationIndex() const { return m_searchIndex; }
    bool isFocusEnabled() const { return m_focusEnabled; }
    TextRange focusRange() const { return m_focusRange; }
    TextRange speechRange() const { return m_speechRange; }

    // Where the current correction only inserts text: the start of the current
    // correction annotation when it is collapsed and inside the text.
    std::optional<int> correctionInsertionOffset() const;
    bool isSelectionWithinTextBounds(int base, int extent) const;

    // ---- painting ---------------------------------------------------------------------
    // The styled text of the whole value; the same object while text, style and
    // composing range stay and no setter ran.
    std::shared_ptr<const EditorTextSpan> buildTextSpan(const EditorTextStyle &style, bool withComposing);
    // The coalesced runs covering [from, to) (clamped to the text), for painting one
    // paragraph. Offsets are into the whole text.
    QList<EditorStyledRun> runsInRange(int from, int to, const EditorTextStyle &style, bool withComposing);
    // True when anything would be laid over the plain text (a layer, the focus or the
    // speech range).
    bool hasOverlays();
    // The largest end (capped at `to`) of what is laid over the text [from, to): layer
    // ranges, the read-aloud range, and `to` itself while the focus range dims the text;
    // -1 when nothing is. Those overlays sit at fixed offsets, so an edit before them
    // moves the text under them.
    int overlayEndWithin(int from, int to);

    // How many times the layers were sorted (each change of ranges or switches sorts
    // them again on the next paint).
    int layerPreparationCount() const { return m_preparationCount; }

    // Drops both caches and the notifiers; the controller is not used afterwards.
    void dispose();

private:
    struct LayerState {
        bool enabled = false;
        QList<RichTextAnnotation> annotations;
    };
    struct LayerIndex {
        QList<RichTextAnnotation> sorted; // valid ranges, by start
        QVector<int> prefixMaxEnd;        // max end over sorted[0..i]
        int maxEnd = 0;
    };
    // Enabled layers with their well-formed ranges (0 <= start < end), sorted; does not
    // depend on the text, so it survives typing.
    struct SortedLayers {
        std::array<LayerIndex, LayerCount> layers;
        QVector<int> boundaries; // every start and end, ascending, no repeats
    };
    // The sorted layers cut to one text length (ranges ending beyond it dropped).
    struct PreparedLayers {
        int length = -1;
        std::array<LayerIndex, LayerCount> layers;
    };
    struct SpanKey {
        quint64 textRevision = 0;
        EditorTextStyle style;
        TextRange composing;
        bool operator==(const SpanKey &) const = default;
    };

    void changeSimpleLayer(Layer layer, const QList<RichTextAnnotation> &annotations, bool enabled);
    // Adds to the overlay damage what differs between a layer's painted ranges before and
    // after a change, with the annotations of the current indexes when those moved.
    void damageLayer(const LayerState &before, int beforeIndex, const LayerState &after, int afterIndex);
    void damageRange(TextRange range);
    // The correction and search layers: ranges, switch and the current index.
    void changeNumberedLayer(Layer layer, bool enabled, const QList<RichTextAnnotation> &annotations, int index,
                             int &currentIndex);
    void notifyAnnotationsChanged(bool rangesChanged);
    const SortedLayers &sortedLayers();
    const PreparedLayers &prepared();
    bool isValidRange(TextRange range) const;
    bool isFocusActive() const;

    void publishTextChange(TextChange change);

    TextEditingValue m_value;
    bool m_hasText = false;
    TextFollower m_textFollower;
    std::optional<TextChange> m_lastTextChange;
    quint64 m_textRevision = 0;
    bool m_fieldComposing = false;
    std::function<void()> m_compositionEnder;
    EditorChangeNotifier m_listeners;
    EditorChangeNotifier m_textChanges;

    std::array<LayerState, LayerCount> m_layers;
    int m_correctionIndex = -1;
    int m_sensitiveIndex = -1;
    int m_searchIndex = -1;
    bool m_focusEnabled = false;
    TextRange m_focusRange;
    TextRange m_speechRange;

    OverlayDamage m_overlayDamage;
    std::optional<SortedLayers> m_sorted;
    std::optional<PreparedLayers> m_prepared;
    std::optional<SpanKey> m_spanKey;
    std::shared_ptr<const EditorTextSpan> m_cachedSpan;
    int m_preparationCount = 0;
    bool m_disposed = false;
};
