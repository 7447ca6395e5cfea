#pragma once

// What a text change typed: the inserted text between two values of the editor's text,
// and the last visible character of it. Offsets are UTF-16 code units, the units of
// the editor's selections.

#include <QString>

#include <optional>

struct TypingTextValue {
    QString text;
    // The selection's base and extent; a collapsed selection has them equal. -1: none.
    int selectionBase = -1;
    int selectionExtent = -1;

    int selectionStart() const { return std::min(selectionBase, selectionExtent); }
    int selectionEnd() const { return std::max(selectionBase, selectionExtent); }
    bool isCollapsed() const { return selectionBase == selectionExtent; }
};

class TypingEffectTextUtil {
public:
    // The text that replaced the previous selection when the caret now sits right after
    // it (the common case of typing, pasting or committing input-method text); else the
    // part between the longest common prefix and suffix. None for a pure deletion.
    static std::optional<QString> insertedText(const TypingTextValue &previous, const TypingTextValue &current);
    // The last grapheme cluster of the text without surrounding white space; empty when
    // nothing is left.
    static QString lastVisibleGlyph(const QString &text);
};
