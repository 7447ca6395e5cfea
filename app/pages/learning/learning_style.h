#pragma once

// The learning centre's shared look. Other areas borrow its hover fill for rows, pills
// and small outlined buttons, so it is read on every paint (the appearance may switch).

#include <QColor>

class LearningStyle {
public:
    // White at 4 % in dark mode, 0xFFF8FAFC in light mode.
    static QColor hoverColor();
};
