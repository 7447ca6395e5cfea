#pragma once

// Paired punctuation while typing a chapter body: an opening mark gets its closing mark
// after the caret; a closing mark typed in front of the same closing mark steps over it;
// deleting the opening mark of a still-empty pair that this completion inserted deletes
// its closing mark too; the curly double quote is oriented by context, since Chinese
// input methods type both quotes with one key.
//
// It runs as one step of the body's formatting pass, on an edit already computed.

#include "pages/book/editor/editor_text_edit.h"

#include <QList>

class EditorPunctuationCompletion {
public:
    // One pair this completion inserted: offsets of its opening and closing marks.
    struct AutomaticPair {
        int open = 0;
        int close = 0;
        bool isEmpty() const { return close == open + 1; }
        bool operator==(const AutomaticPair &) const = default;
    };

    // The ten pairs, in table order: “” ‘’ 《》 「」 『』 （） <> [] {} 【】.
    static const QList<QPair<QChar, QChar>> &pairTable();

    // `oldValue`: the value before the keystroke or composition; `newValue`: after
    // line-break formatting; `edit`: between the two; `wasComposing`: the edit commits an
    // input-method composition; `quoteRules`: orient double quotes.
    TextEditingValue format(const TextEditingValue &oldValue, const TextEditingValue &newValue,
                            const EditorTextEdit &edit, bool wasComposing, bool quoteRules);

    // Whether `format` would leave an edit that holds no line break as it is; when it
    // would, the remembered pairs follow the edit as `format` moves them and true is
    // returned. False changes nothing. `newText` is the text after the edit.
    template <typename Text>
    bool acceptPlainEdit(const TextEditingValue &oldValue, const EditorTextEdit &edit, const Text &newText,
                         bool wasComposing);

    // Forgets the remembered pairs.
    void reset() { m_pairs.clear(); }
    const QList<AutomaticPair> &pairs() const { return m_pairs; }

    // The offset of the nearest opening mark before `from` that no closing mark after it
    // answers, or -1.
    static int findUnclosedOpening(QStringView text, int from, QChar opening, QChar closing);

private:
    void mapPairs(const EditorTextEdit &edit);
    TextEditingValue replace(const TextEditingValue &value, int start, int end, const QString &insert, int caret);
    TextEditingValue overtype(const TextEditingValue &value, int pos);
    bool isClosingDoubleQuote(const QString &text, int pos, int q) const;

    bool isMark(QChar c) const;
    bool emptiesPair(const TextEditingValue &oldValue, const EditorTextEdit &edit) const;

    QList<AutomaticPair> m_pairs; // oldest first
};

template <typename Text>
bool EditorPunctuationCompletion::acceptPlainEdit(const TextEditingValue &oldValue, const EditorTextEdit &edit,
                                                  const Text &newText, bool wasComposing)
{
    if (emptiesPair(oldValue, edit)) return false;
    // A typed character, or the last of a commit, that is one of the marks may be
    // completed or stepped over.
    if ((edit.insertedText.size() == 1 || (wasComposing && !edit.insertedText.isEmpty())) && edit.newEnd - 1 >= 0
        && edit.newEnd - 1 < newText.size() && isMark(newText.at(edit.newEnd - 1)))
        return false;
    mapPairs(edit);
    return true;
}
