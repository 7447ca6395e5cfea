#pragma once

// The undo history of one chapter body. A step is the difference of two texts (one
// replaced range) with the selections before and after; the history is bounded by 20000
// steps and by an estimate of 16 MiB (each step costs 2 × (removed + inserted) + 256
// bytes), trimming the oldest steps first but always keeping one.
//
// When the body changed without a record (a composition, a change from outside), the
// newest steps are re-based on the real text first, so undo never returns a text that
// never existed.

#include "pages/book/editor/editor_text_diff.h"
#include "utils/business_text_input_formatter.h" // TextEditingValue

#include <QString>

#include <deque>
#include <optional>

struct EditorTextSelection {
    int base = -1;
    int extent = -1;
    bool operator==(const EditorTextSelection &) const = default;
    static EditorTextSelection of(const TextEditingValue &value) { return {value.selectionBase, value.selectionExtent}; }
};

class EditorUndoHistory {
public:
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    static constexpr int kMaxEdits = 20000;
    static constexpr qint64 kStepOverhead = 256;

    struct Step {
        int offset = 0;
        QString removed;
        QString inserted;
        EditorTextSelection selectionBefore;
        EditorTextSelection selectionAfter;

        qint64 cost() const { return 2 * (qint64(removed.size()) + inserted.size()) + kStepOverhead; }
        QString forward(const QString &text) const;
        QString backward(const QString &text) const;
        // The step from `a` to `b`: the common prefix and suffix left out, never
        // splitting a surrogate pair.
        static Step between(const QString &a, const QString &b, EditorTextSelection before, EditorTextSelection after);
        // The same step for the text `splice` makes of its old text, without building it.
        static Step ofSplice(const EditorTextDiff::Splice &splice, EditorTextSelection before,
                             EditorTextSelection after);
    };

    explicit EditorUndoHistory(qint64 maxBytes = kMaxBytes, int maxEdits = kMaxEdits)
        : m_maxBytes(maxBytes), m_maxEdits(maxEdits)
    {
    }

    // One step from `before` to `after` (nothing when the texts are equal); drops the
    // redo steps.
    void record(const TextEditingValue &before, const TextEditingValue &after);
    // The same for `before` with [from, to) replaced by `inserted` and the selection
    // `after`, recorded before the text changes in place: the history lets go of the text
    // it follows until `followText` hands it the new one.
    void recordReplacement(const TextEditingValue &before, int from, int to, const QString &inserted,
                           EditorTextSelection after);
    void followText(const QString &text) { m_currentText = text; }
    // The value to show, or none when there is nothing to undo / redo.
    std::optional<TextEditingValue> undo(const TextEditingValue &current);
    std::optional<TextEditingValue> redo(const TextEditingValue &current);
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    void clear();

    qint64 totalBytes() const { return m_totalBytes; }
    int undoCount() const { return int(m_undo.size()); }
    int redoCount() const { return int(m_redo.size()); }
    const std::optional<QString> &currentText() const { return m_currentText; }
    const std::deque<Step> &undoSteps() const { return m_undo; }
    const std::deque<Step> &redoSteps() const { return m_redo; }

private:
    std::optional<TextEditingValue> travel(std::deque<Step> &from, std::deque<Step> &to, const TextEditingValue &current,
                                           bool forward);
    void alignCurrent(const TextEditingValue &value);
    void trim();

    qint64 m_maxBytes;
    int m_maxEdits;
    std::deque<Step> m_undo; // oldest first, next undo last
    std::deque<Step> m_redo; // next redo last
    std::optional<QString> m_currentText;
    qint64 m_totalBytes = 0;
};
