#pragma once

// Whether a user the service describes is a member, and the member colour of a name.
// They show what the service sent; they decide nothing about access.

#include <QColor>
#include <QString>

#include <optional>

class VipNicknameUtil {
public:
    // For users other than the logged-in one. A flag that is off (not merely missing)
    // means no; else an end time decides (a text that does not read as a date-time
    // means no); else the flag, else a level above 0.
    static bool isActive(std::optional<bool> vipActive, std::optional<QString> vipEndAt, std::optional<qint64> vipLevel);
};

class VipNicknameStyle {
public:
    static constexpr QRgb kLight = 0xFFD02E3D;
    static constexpr QRgb kDark = 0xFFFF7D88;
    static constexpr QRgb kDarkOnOverlay = 0xFFFFACB3;
    static constexpr double kReadableRatio = 4.5;

    // The member colour of a name on a light or dark background (over a coloured
    // overlay in the dark, the lighter one).
    static QColor color(bool dark, bool onOverlay = false);
    // Whether the member colour can be read on `background`: a contrast ratio of at
    // least 4.5 against the lighter dark colour (dark) or the light colour.
    static bool readableOn(const QColor &background, bool dark);

    // Relative luminance of an sRGB colour (alpha ignored), 0 … 1.
    static double relativeLuminance(const QColor &color);
    // (lighter + 0.05) / (darker + 0.05), 1 … 21.
    static double contrastRatio(const QColor &a, const QColor &b);
};
