#include "pages/learning/learning_style.h"

#include "utils/theme_util.h"

QColor LearningStyle::hoverColor()
{
    if (ThemeUtil::isDarkMode()) return QColor(255, 255, 255, qRound(255 * 0.04));
    return QColor::fromRgba(0xFFF8FAFC);
}
