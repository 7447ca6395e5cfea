#pragma once

// The input formatter of a chapter body: every change of the body's editing value passes
// through it. Typed or pasted line breaks become paragraph breaks of the configured
// spacing, new paragraphs are indented with two ideographic spaces when indentation is
// on, paired punctuation is completed, and an input-method composition is left alone
// until it is committed. Afterwards `lastEdit` holds the edit as typed and `undoBase`
// the value to undo to, when the pass changed the text.
//
// Values whose text this formatter did not produce (a chapter load, undo, replace) are
// noticed at the next edit and reset its state.

#include "pages/book/editor/editor_punctuation_completion.h"
#include "pages/book/editor/editor_text_edit.h"

#include <optional>

class EditorAutoFormatInputFormatter {
public:
    static constexpr auto kIndent = u"\u3000\u3000";

    // Stores the options; the completion's pairs are forgotten when its switch changes
    // or on the first call.
    void updateOptions(int emptyRowCount, bool isCompletePunctuation, bool isFormatIntent);

    // `oldRevision`: the text revision of `oldValue` when the caller knows it (the body's
    // controller raises it with every change of the text).
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue,
                                      std::optional<quint64> oldRevision = std::nullopt);
    // A key's replacement of [from, to) of `oldValue` (revision `oldRevision`) by
    // `inserted`, the caret after it, when this pass would leave it as it is: the state
    // follows as formatEditUpdate's would (with no undo base: the caller records the
    // step) and the edit is returned, found without building the new text. None when the
    // edit needs the whole pass (a composition, a line break, a paragraph's start, a
    // paired mark), and nothing changed then.
    // `composition`: the last composing value this formatter saw, when the edit commits
    // the running composition (its base must be `oldValue`'s text).
    std::optional<EditorTextEdit> acceptTypedEdit(const TextEditingValue &oldValue, quint64 oldRevision, int from,
                                                  int to, const QString &inserted,
                                                  const TextEditingValue *composition = nullptr);

    // A composition's update as formatEditUpdate follows it, for a composing value that
    // holds no text (a long body is not copied for each letter): the base is `body`, the
    // value before the composition, when no composition runs yet.
    void followComposition(const TextEditingValue &oldValue, std::optional<quint64> oldRevision,
                           const TextEditingValue &composing, const TextEditingValue &body);

    // Forgets the last value, the composing base, the undo base, the last edit, the
    // completion's pairs and a chapter just emptied.
    void reset();
    // Resets when `value` is not the value this formatter last saw; then remembers it.
    // With the text's revision the formatter remembers that instead of the text, so it
    // never keeps the chapter alive (a change in place would have to copy it).
    void synchronize(const TextEditingValue &value, std::optional<quint64> revision = std::nullopt);

    const std::optional<EditorTextEdit> &lastEdit() const { return m_lastEdit; }
    const std::optional<TextEditingValue> &undoBase() const { return m_undoBase; }
    const std::optional<TextEditingValue> &lastValue() const { return m_lastValue; }
    const std::optional<TextEditingValue> &composingBase() const { return m_composingBase; }
    EditorPunctuationCompletion &completion() { return m_completion; }

    bool isFormatIntent() const { return m_isFormatIntent; }
    int emptyRowCount() const { return m_emptyRowCount; }
    bool isCompletePunctuation() const { return m_isCompletePunctuation; }
    bool optionsApplied() const { return m_optionsApplied; }

    // The fragment with its line breaks normalised and spaced, and new paragraphs
    // indented; `following` is the text after the fragment.
    QString formatInsertedNewLines(const QString &fragment, QStringView following) const;

    static bool hasActiveComposing(const TextEditingValue &value);

private:
    // With indentation on: the paragraph an edit starts (or writes into while it is
    // empty) opens with the indent, and a caret left in front of a new paragraph's
    // indent goes behind it. `edit` is the edit that made `value`.
    TextEditingValue indentParagraphStart(const TextEditingValue &value, const EditorTextEdit &edit) const;

    bool m_isFormatIntent = false;
    int m_emptyRowCount = -1;
    bool m_isCompletePunctuation = false;
    bool m_optionsApplied = false;
    EditorPunctuationCompletion m_completion;
    std::optional<TextEditingValue> m_lastValue; // its text is empty while m_lastRevision stands for it
    std::optional<quint64> m_lastRevision;
    std::optional<TextEditingValue> m_composingBase;
    std::optional<TextEditingValue> m_undoBase;
    std::optional<EditorTextEdit> m_lastEdit;
    // The last edit emptied the chapter by removing all of its text (select all, then a
    // deletion): the next text written into it opens with the indent.
    bool m_startedOver = false;
};
