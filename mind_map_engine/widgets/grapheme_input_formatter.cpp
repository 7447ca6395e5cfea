/*
 * Decides whether an edit stands or the field goes back to its value from before the change,
 * keeping the start of a composition between calls.
 */
#include "mind_map_engine/widgets/grapheme_input_formatter.h"

#include "mind_map_engine/widgets/mind_map_controller.h"

#include <algorithm>

namespace mind_map {

GraphemeInputFormatter::GraphemeInputFormatter(int maxGraphemes, QObject *parent)
    : QObject(parent), m_maxGraphemes(maxGraphemes)
{
}

GraphemeInputFormatter *GraphemeInputFormatter::forController(QObject *textField, int maxGraphemes)
{
    // The limit is part of the name, so one field can hold a formatter for each limit.
    const QString name = QStringLiteral("graphemeInputFormatter%1").arg(maxGraphemes);
    for (QObject *child : textField->children()) {
        if (child->objectName() == name) return static_cast<GraphemeInputFormatter *>(child);
    }
    auto *formatter = new GraphemeInputFormatter(maxGraphemes, textField);
    formatter->setObjectName(name);
    return formatter;
}

TextEditValue GraphemeInputFormatter::formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue)
{
    // The saved start counts only while the old text is the one last let through; after an outside
    // change it would restore stale text.
    if (!oldValue.isComposing() || oldValue.text != m_lastComposingText) m_preComposition.reset();
    const TextEditValue base = m_preComposition.value_or(oldValue);
    if (newValue.isComposing()) {
        m_preComposition = base;
        m_lastComposingText = newValue.text;
        return newValue;
    }
    m_preComposition.reset();
    m_lastComposingText.reset();
    if (newValue.text == base.text) return newValue;
    // A base of 510 characters under a limit of 500 raises the limit to 510: an edit to 510
    // passes, one to 511 is refused.
    const int graphemeLimit = std::max(m_maxGraphemes, MindMapController::graphemeCount(base.text));
    const qsizetype byteLimit = std::max<qsizetype>(kMaxUtf8Bytes, base.text.toUtf8().size());
    if (MindMapController::graphemeCount(newValue.text) <= graphemeLimit && newValue.text.toUtf8().size() <= byteLimit)
        return newValue;
    TextEditValue refused = base;
    refused.composing.reset();
    return refused;
}

} // namespace mind_map
