#pragma once

#include <QString>

#include <functional>
#include <optional>

// A field's text with its selection and the range an input method is composing.
// In the fields' bindings the composing text (the preedit) is counted as part of
// `text`, at the cursor.
struct TextEditingValue {
    QString text;
    int selectionBase = -1;   // the anchor; -1: no selection
    int selectionExtent = -1; // the cursor
    int composingStart = -1;
    int composingEnd = -1;

    bool hasComposing() const { return composingStart >= 0 && composingEnd > composingStart; }
    TextEditingValue withoutComposing() const
    {
        TextEditingValue value = *this;
        value.composingStart = value.composingEnd = -1;
        return value;
    }
    bool operator==(const TextEditingValue &) const = default;
};

// What a limited field remembers of a running input-method composition.
struct TextCompositionMemory {
    std::optional<TextEditingValue> base; // the value before the composition began
    QString composingText;                // the text at the last composing update
};

// The rule every limited field shares: while an input method composes, anything is
// shown; otherwise the edit from the base (the value before the composition, or before
// the edit) to `newValue` is kept when `accepts(base, newValue)` holds, and refused
// back to the base without a composition when it does not.
TextEditingValue decideLimitedEdit(TextCompositionMemory &memory, const TextEditingValue &oldValue,
                                   const TextEditingValue &newValue,
                                   const std::function<bool(const TextEditingValue &, const TextEditingValue &)> &accepts);
