#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

class TextUtil {
public:
    static constexpr qreal kMaxWidth = 290;

    // The size `text` takes when laid out left to right in `font`, wrapped at 290
    // pixels (between words, or anywhere inside a word too long for a line), with no
    // line limit. The width is the longest paragraph's natural width capped at 290, so
    // a text that wraps reports 290.
    // An empty text has a zero size.
    static QSizeF boundingTextSize(const QFont &font, const QString &text);
};
