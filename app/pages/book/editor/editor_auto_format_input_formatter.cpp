#include "pages/book/editor/editor_auto_format_input_formatter.h"

#include "pages/book/editor/editor_text_diff.h"

#include <algorithm>

namespace {

bool hasNoSelection(const TextEditingValue &value)
{
    return value.selectionBase < 0 || value.selectionExtent < 0;
}

int mapThroughReplacement(int offset, int start, int end, int newEnd)
{
    if (offset <= start) return offset;
    if (offset < end) return newEnd;
    return offset + (newEnd - end);
}

// The inserted range of `value` (per `edit`) replaced by `replacement`, the selection
// carried across and clamped, the composing range cleared.
TextEditingValue replaceInsertedFragment(const TextEditingValue &value, const EditorTextEdit &edit,
                                     const QString &replacement)
{
    if (replacement == edit.insertedText) return value;
    TextEditingValue result;
    result.text = EditorTextDiff::spliced(value.text, edit.start, edit.newEnd, replacement);
    const int length = int(result.text.size());
    const int newEnd = edit.start + int(replacement.size());
    if (hasNoSelection(value)) {
        result.selectionBase = result.selectionExtent = std::clamp(newEnd, 0, length);
    } else {
        result.selectionBase = std::clamp(mapThroughReplacement(value.selectionBase, edit.start, edit.newEnd, newEnd), 0, length);
        result.selectionExtent =
            std::clamp(mapThroughReplacement(value.selectionExtent, edit.start, edit.newEnd, newEnd), 0, length);
    }
    return result;
}

bool isIndentSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000);
}

// Length of the run of spaces, tabs and ideographic spaces at the start of `text`.
qsizetype leadingSpaceLength(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isIndentSpace(text.at(i))) ++i;
    return i;
}

// The whole text, holding more than blanks, is what [from, to) covers: a key after select
// all starts the chapter over.
bool coversWholeWrittenText(const QString &text, int from, int to)
{
    return from <= 0 && to >= text.size() && leadingSpaceLength(text) < text.size();
}

bool startsParagraph(const QString &text, int position)
{
    return position == 0 || (position <= text.size() && text.at(position - 1) == QLatin1Char('\n'));
}

// [from, to) of `value` replaced by `replacement`, the selection carried across as the
// formatter's own replacements carry it (an offset inside the range goes to its end).
TextEditingValue replaceRangeOf(const TextEditingValue &value, int from, int to, const QString &replacement)
{
    EditorTextEdit range;
    range.start = from;
    range.oldEnd = from;
    range.newEnd = to;
    range.insertedText = value.text.mid(from, to - from);
    return replaceInsertedFragment(value, range, replacement);
}

} // namespace

bool EditorAutoFormatInputFormatter::hasActiveComposing(const TextEditingValue &value)
{
    return value.composingStart >= 0 && value.composingStart <= value.composingEnd
           && value.composingEnd <= value.text.size() && value.composingStart != value.composingEnd;
}

void EditorAutoFormatInputFormatter::updateOptions(int emptyRowCount, bool isCompletePunctuation, bool isFormatIntent)
{
    if (!m_optionsApplied || isCompletePunctuation != m_isCompletePunctuation) m_completion.reset();
    m_emptyRowCount = emptyRowCount;
    m_isCompletePunctuation = isCompletePunctuation;
    m_isFormatIntent = isFormatIntent;
    m_optionsApplied = true;
}

void EditorAutoFormatInputFormatter::reset()
{
    m_lastValue.reset();
    m_lastRevision.reset();
    m_composingBase.reset();
    m_undoBase.reset();
    m_lastEdit.reset();
    m_completion.reset();
    m_startedOver = false;
}

void EditorAutoFormatInputFormatter::synchronize(const TextEditingValue &value, std::optional<quint64> revision)
{
    if (m_lastValue) {
        const TextEditingValue &last = *m_lastValue;
        const bool textDiffers = m_lastRevision ? !revision || *revision != *m_lastRevision
                                                : !EditorTextDiff::sameText(last.text, value.text);
        const bool composingDiffers =
            last.composingStart != value.composingStart || last.composingEnd != value.composingEnd;
        const bool selectionLost = hasNoSelection(value) && (value.selectionBase != last.selectionBase
                                                                  || value.selectionExtent != last.selectionExtent);
        if (textDiffers || composingDiffers || selectionLost) reset();
    }
    m_lastValue = value;
    m_lastRevision = revision;
    if (revision) m_lastValue->text = QString();
}

void EditorAutoFormatInputFormatter::followComposition(const TextEditingValue &oldValue,
                                                       std::optional<quint64> oldRevision,
                                                       const TextEditingValue &composing, const TextEditingValue &body)
{
    synchronize(oldValue, oldRevision);
    m_undoBase.reset();
    m_lastEdit.reset();
    if (!m_composingBase) m_composingBase = body.withoutComposing();
    m_lastValue = composing;
    m_lastRevision.reset();
}

std::optional<EditorTextEdit> EditorAutoFormatInputFormatter::acceptTypedEdit(const TextEditingValue &oldValue,
                                                                              quint64 oldRevision, int from, int to,
                                                                              const QString &inserted,
                                                                              const TextEditingValue *composition)
{
    if (hasActiveComposing(oldValue) || inserted.contains(QLatin1Char('\n')) || inserted.contains(QLatin1Char('\r')))
        return std::nullopt;
    // What formatEditUpdate's first steps would find; `synchronize` may reset, as there.
    if (composition) synchronize(*composition);
    else synchronize(oldValue, oldRevision);
    // A commit edits the value before its composition, which must be the text held now;
    // a plain key edits the value as it is, with no composition begun.
    if (composition) {
        if (!m_composingBase || m_composingBase->text.constData() != oldValue.text.constData()
            || m_composingBase->text.size() != oldValue.text.size())
            return std::nullopt;
    } else if (m_composingBase) {
        return std::nullopt;
    }
    const TextEditingValue &base = composition ? *m_composingBase : oldValue;
    const EditorTextDiff::Splice splice{base.text, from, to, inserted};
    const EditorTextEdit edit = EditorTextEdit::ofSplice(base, splice);
    // No change of the text, or one the diff places across a line break.
    if (edit.start == edit.oldEnd && edit.start == edit.newEnd) return std::nullopt;
    if (edit.insertedText.contains(QLatin1Char('\n')) || edit.insertedText.contains(QLatin1Char('\r')))
        return std::nullopt;
    // Indentation only ever touches text written at a paragraph's start, or a chapter
    // started over.
    if (m_isFormatIntent && edit.newEnd > edit.start
        && (edit.start == 0 || splice.at(edit.start - 1) == QLatin1Char('\n')))
        return std::nullopt;
    if (m_isFormatIntent && coversWholeWrittenText(base.text, from, to)) return std::nullopt;
    if (m_isCompletePunctuation && !m_completion.acceptPlainEdit(base, edit, splice, composition != nullptr))
        return std::nullopt;
    TextEditingValue after;
    after.selectionBase = after.selectionExtent = from + int(inserted.size());
    m_composingBase.reset();
    m_undoBase.reset();
    m_startedOver = false;
    m_lastEdit = edit;
    m_lastValue = after;
    m_lastRevision = oldRevision + 1;
    return edit;
}

QString EditorAutoFormatInputFormatter::formatInsertedNewLines(const QString &fragment, QStringView following) const
{
    QString normalized = fragment;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!normalized.contains(QLatin1Char('\n'))) return normalized;

    const QStringView indent(kIndent);
    QString out;
    out.reserve(normalized.size() + 16);
    qsizetype copied = 0; // end of the previous run
    qsizetype i = 0;
    const qsizetype n = normalized.size();
    while (i < n) {
        if (normalized.at(i) != QLatin1Char('\n')) {
            ++i;
            continue;
        }
        const qsizetype runStart = i;
        while (i < n && normalized.at(i) == QLatin1Char('\n')) ++i;
        const qsizetype runLength = i - runStart;
        if (runStart > copied) out.append(QStringView(normalized).mid(copied, runStart - copied));
        const qsizetype breaks = m_emptyRowCount < 0 ? runLength : m_emptyRowCount + 1;
        out.append(QString(breaks, QLatin1Char('\n')));
        if (m_isFormatIntent) {
            const QStringView after = i < n ? QStringView(normalized).mid(i) : following;
            // A pasted paragraph is indented as a typed one: its own leading spaces give
            // way to the indent (text after the fragment is the author's and stays).
            if (i < n) {
                const qsizetype spaces = leadingSpaceLength(after);
                if (!after.startsWith(indent) || spaces > indent.size()) {
                    out.append(indent);
                    i += spaces;
                }
            } else if (!after.startsWith(indent)) {
                out.append(indent);
            }
        }
        copied = i;
    }
    if (copied < n) out.append(QStringView(normalized).mid(copied));
    return out;
}

TextEditingValue EditorAutoFormatInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                                  const TextEditingValue &newValue,
                                                                  std::optional<quint64> oldRevision)
{
    // 1.
    synchronize(oldValue, oldRevision);
    // 2.
    m_undoBase.reset();
    m_lastEdit.reset();

    // 3. A composition is running: wait for its commit.
    if (hasActiveComposing(newValue)) {
        if (!m_composingBase) m_composingBase = oldValue.withoutComposing();
        m_lastValue = newValue;
        m_lastRevision.reset();
        return newValue;
    }

    // 4. The base of the edit.
    const bool hadComposingBase = m_composingBase.has_value();
    TextEditingValue base = hadComposingBase ? *m_composingBase : oldValue;
    const bool oldComposing = hasActiveComposing(oldValue);
    const bool wasComposing = hadComposingBase || oldComposing;
    m_composingBase.reset();

    // 5.
    if (!hadComposingBase && oldComposing) {
        base.selectionBase = oldValue.composingStart;
        base.selectionExtent = oldValue.composingEnd;
    } else if (EditorTextDiff::sameText(base.text, newValue.text)) {
        m_lastValue = newValue;
        m_lastRevision.reset();
        return newValue;
    }

    // 6.
    EditorTextEdit edit = EditorTextEdit::between(base, newValue);
    m_lastEdit = edit;

    // 7. Line breaks typed or pasted.
    TextEditingValue result = newValue;
    if (edit.insertedText.contains(QLatin1Char('\n')) || edit.insertedText.contains(QLatin1Char('\r'))) {
        const QString formatted =
            formatInsertedNewLines(edit.insertedText, QStringView(newValue.text).mid(edit.newEnd));
        result = replaceInsertedFragment(newValue, edit, formatted);
        edit = EditorTextEdit::between(base, result);
    }

    // The paragraph the edit starts, and the caret after a new paragraph's indent.
    if (m_isFormatIntent) {
        TextEditingValue indented = indentParagraphStart(result, edit);
        // Select all, then a key: the chapter starts over as a new one, its first
        // paragraph behind the indent, also when it was emptied first and then typed into.
        const int selectedFrom = std::min(base.selectionBase, base.selectionExtent);
        const int selectedTo = std::max(base.selectionBase, base.selectionExtent);
        const bool replacesAll = !hasNoSelection(base) && coversWholeWrittenText(base.text, selectedFrom, selectedTo);
        const bool startsOver = replacesAll || (m_startedOver && base.text.isEmpty());
        m_startedOver = replacesAll && indented.text.isEmpty();
        const QStringView indent(kIndent);
        const qsizetype spaces = leadingSpaceLength(indented.text);
        if (startsOver && spaces < indented.text.size() && !(indented.text.startsWith(indent) && spaces == indent.size()))
            indented = replaceRangeOf(indented, 0, int(spaces), indent.toString());
        if (!EditorTextDiff::sameText(indented.text, result.text)
            || indented.selectionBase != result.selectionBase || indented.selectionExtent != result.selectionExtent) {
            result = indented;
            edit = EditorTextEdit::between(base, result);
        }
    }

    // 8.
    if (m_isCompletePunctuation) result = m_completion.format(base, result, edit, wasComposing, m_optionsApplied);

    // 9. One undo step for the whole pass.
    if (!EditorTextDiff::sameText(base.text, result.text)) m_undoBase = base.withoutComposing();

    // 10.
    m_lastValue = result;
    m_lastRevision.reset();
    return result;
}

TextEditingValue EditorAutoFormatInputFormatter::indentParagraphStart(const TextEditingValue &value,
                                                                      const EditorTextEdit &edit) const
{
    const QString &text = value.text;
    const int start = edit.start;
    int end = edit.newEnd;
    if (start < 0 || end <= start || end > text.size()) return value;
    TextEditingValue result = value;
    const QStringView indent(kIndent);
    const QStringView fragment = QStringView(text).mid(start, end - start);
    const qsizetype firstBreak = fragment.indexOf(QLatin1Char('\n'));
    const QStringView firstLine = firstBreak < 0 ? fragment : fragment.left(firstBreak);
    const qsizetype spaces = leadingSpaceLength(firstLine);

    // Text written at the start of a paragraph opens it with the indent, the chapter's
    // first paragraph as much as the others: an indent already there is put in front of
    // the text instead of behind it (a new chapter holds only the indent, with the caret
    // before it); pasted paragraphs get one each. A paragraph the author left without
    // one, typed into, stays so: that is how an unindented line is written.
    if (startsParagraph(text, start) && spaces < firstLine.size()
        && !(firstLine.startsWith(indent) && spaces == indent.size())) {
        const QStringView rest = QStringView(text).mid(end);
        if (firstBreak < 0 && rest.startsWith(indent)) {
            // Typed before the indent of its paragraph: the indent moves in front.
            const QString moved = indent.toString() + firstLine.mid(spaces).toString();
            result = replaceRangeOf(result, start, end + int(indent.size()), moved);
            end = start + int(moved.size());
        } else if (firstBreak >= 0) {
            result = replaceRangeOf(result, start, start + int(spaces), indent.toString());
            end += int(indent.size() - spaces);
        }
    }

    // A caret left at the start of a paragraph the edit made, in front of its indent,
    // goes behind the indent: what is typed next belongs to the paragraph's text.
    const QString &now = result.text;
    if (result.selectionBase == result.selectionExtent && result.selectionExtent == end && end > 0
        && now.at(end - 1) == QLatin1Char('\n') && QStringView(now).mid(end).startsWith(indent)) {
        result.selectionBase = result.selectionExtent = end + int(indent.size());
    }
    return result;
}
