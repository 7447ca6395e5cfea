#pragma once

// Small helpers shared by the editor engine's tests: values written with a caret
// marker, and typing through an input formatter as the field does.

#include "pages/book/editor/editor_auto_format_input_formatter.h"

#include <QString>

#include <ostream>

namespace editortest {

// "ab|c" → text "abc", caret 2. Without a marker the caret is at the end. "[" and "]"
// mark a selection (anchor at "[").
inline TextEditingValue val(const QString &marked)
{
    TextEditingValue value;
    QString text;
    int caret = -1, anchor = -1, extent = -1;
    for (QChar c : marked) {
        if (c == QLatin1Char('|')) caret = int(text.size());
        else if (c == QLatin1Char('[')) anchor = int(text.size());
        else if (c == QLatin1Char(']')) extent = int(text.size());
        else text.append(c);
    }
    value.text = text;
    if (anchor >= 0 && extent >= 0) {
        value.selectionBase = anchor;
        value.selectionExtent = extent;
    } else {
        const int at = caret >= 0 ? caret : int(text.size());
        value.selectionBase = value.selectionExtent = at;
    }
    return value;
}

// The value written back with a caret marker (or "[...]" for a selection).
inline QString marked(const TextEditingValue &value)
{
    QString out = value.text;
    if (value.selectionBase < 0 || value.selectionExtent < 0) return out + QStringLiteral("(no selection)");
    if (value.selectionBase == value.selectionExtent) {
        out.insert(value.selectionBase, QLatin1Char('|'));
        return out;
    }
    const int a = std::min(value.selectionBase, value.selectionExtent);
    const int b = std::max(value.selectionBase, value.selectionExtent);
    out.insert(b, QLatin1Char(']'));
    out.insert(a, QLatin1Char('['));
    return out;
}

// The value after one key at the caret: "\b" deletes backwards, "\x7f" forwards, any
// other text replaces the selection.
inline TextEditingValue applyKey(const TextEditingValue &value, const QString &key)
{
    TextEditingValue next = value;
    int a = std::min(value.selectionBase, value.selectionExtent);
    int b = std::max(value.selectionBase, value.selectionExtent);
    if (key == QLatin1String("\b")) {
        if (a == b && a > 0) --a;
        next.text.remove(a, b - a);
        next.selectionBase = next.selectionExtent = a;
    } else if (key == QLatin1String("\x7f")) {
        if (a == b && b < value.text.size()) ++b;
        next.text.remove(a, b - a);
        next.selectionBase = next.selectionExtent = a;
    } else {
        next.text.replace(a, b - a, key);
        next.selectionBase = next.selectionExtent = a + int(key.size());
    }
    return next;
}

// Types each key (one character each, "\b" a backspace) through the formatter.
inline TextEditingValue typeKeys(EditorAutoFormatInputFormatter &formatter, TextEditingValue value,
                                 const QString &keys)
{
    for (QChar c : keys) value = formatter.formatEditUpdate(value, applyKey(value, QString(c)));
    return value;
}

} // namespace editortest

inline void PrintTo(const TextEditingValue &value, std::ostream *os)
{
    *os << '"' << editortest::marked(value).toStdString() << '"';
}

inline void PrintTo(const EditorTextEdit &edit, std::ostream *os)
{
    *os << "EditorTextEdit(" << edit.start << ", " << edit.oldEnd << ", " << edit.newEnd << ", \""
        << edit.insertedText.toStdString() << "\")";
}
