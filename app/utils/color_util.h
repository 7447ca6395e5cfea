#pragma once

// The text form in which the editor configuration stores chosen colours.

#include <QColor>
#include <QString>

#include <optional>

class ColorUtil {
public:
    // "0x" and eight lower-case hexadecimal digits: alpha, red, green, blue. Each channel
    // is its value (0..1) × 255, rounded half away from zero, clamped to 0..255.
    static QString toHex(const QColor &color);
    // Eight upper-case digits, alpha first, without a prefix ("80FF0000").
    static QString toArgbDigits(const QColor &color);
    // Reads "#"-optional 3, 6 or 8 hexadecimal digits: three are widened by doubling
    // each digit, six are opaque; eight are alpha, red, green, blue. Nothing otherwise.
    static std::optional<QColor> parseArgbDigits(const QString &text);
};
