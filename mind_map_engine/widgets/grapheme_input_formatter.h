#pragma once

// The input limit of the topic field: at most 500 user-perceived characters and 65,535
// UTF-8 bytes. A composition in progress is never interrupted; when it finishes (or a
// paste arrives) too long, the whole change is refused and the field returns to the text
// from before it, never cut. A topic already over the limit may be edited, not grown.

#include "mind_map_engine/rendering/node_renderer.h"

#include <QObject>
#include <QString>

#include <optional>

namespace mind_map {

// A text field's value: text, selection (base and extent) and composing range.
struct TextEditValue {
    QString text;
    int selectionBase = 0;
    int selectionExtent = 0;
    std::optional<TextRange> composing;

    bool isComposing() const { return composing && composing->start >= 0 && composing->end > composing->start; }
    bool operator==(const TextEditValue &) const = default;
};

class GraphemeInputFormatter : public QObject {
public:
    static constexpr int kMaxUtf8Bytes = 65535;

    explicit GraphemeInputFormatter(int maxGraphemes = 500, QObject *parent = nullptr);

    // The formatter of a text field, created on first use as the field's child: the same
    // one on every call, so its memory of a composition outlives whatever rebuilds it.
    static GraphemeInputFormatter *forController(QObject *textField, int maxGraphemes = 500);

    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue);

    int maxGraphemes() const { return m_maxGraphemes; }

private:
    int m_maxGraphemes;
    std::optional<TextEditValue> m_preComposition;
    std::optional<QString> m_lastComposingText;
};

} // namespace mind_map
