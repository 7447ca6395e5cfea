#pragma once

// The blue bar in a pane's text where the current correction suggestion would insert
// text: an insertion has no range for the wavy underline, so while it is the current
// suggestion the field draws a caret-like bar with short serifs at its place. Painted
// over the text through the field's overlay hook, so it moves with scrolling, is cut at
// the viewport's edges and never takes a click from the text.

#include "pages/book/editor/editor_change_notifier.h"

#include <QColor>
#include <QPointer>
#include <QRectF>

#include <optional>

class EditorTextField;
class QPainter;
class RichTextEditingController;

class CorrectionInsertionMarker {
public:
    static constexpr QRgb kColor = 0xFF0099FFu;
    static constexpr qreal kStroke = 2;
    static constexpr qreal kSerif = 3;

    // Listens to `controller` while it lives; `field` shows that controller's text.
    CorrectionInsertionMarker(EditorTextField *field, RichTextEditingController &controller);

    // The field's overlay hook.
    void paint(QPainter &painter, const QRectF &exposed);
    // The offset the bar stands at, as last read.
    std::optional<int> offset() const { return m_offset; }
    // Where the bar would be drawn now (viewport coordinates), none without one.
    std::optional<QRectF> barRect() const;

private:
    void controllerChanged();
    QRect repaintBox(const QRectF &bar) const;

    QPointer<EditorTextField> m_field;
    RichTextEditingController &m_controller;
    EditorChangeNotifier::Subscription m_subscription;
    std::optional<int> m_offset;
    std::optional<QRectF> m_painted;
};
