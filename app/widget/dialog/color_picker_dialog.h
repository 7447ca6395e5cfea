#pragma once

// Picks a colour: the picker, a hexadecimal field kept in step with it both ways, and a
// live preview. A click on the mask does not close it (Escape does). The chosen colour
// arrives after the dialog has closed.

#include "widget/dialog_layer/dialog_layer.h"

#include <QColor>
#include <QPainter>
#include <QString>

#include <functional>

class ColorPickerDialog {
public:
    // Painted behind the sample text of the default preview.
    std::function<void(QPainter &, const QRectF &)> previewBackground{};
    // Builds the preview for a colour; null or a null result: the default preview.
    std::function<QWidget *(const QColor &)> previewBuilder{};
    QColor initialColor = Qt::black;
    std::function<void(const QColor &)> onConfirm{};
    QString title;
    QString tag{};

    static constexpr int kMaxWidth = 400;
    static constexpr int kPickerWidth = 350;
    static constexpr int kHexRowHeight = 120;

    DialogHandle show() const;

    // The default preview's sample text.
    static QString sampleText();
};
