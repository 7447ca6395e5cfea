#pragma once

#include <QString>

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
