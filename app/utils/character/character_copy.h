#pragma once

// The composed texts of the character screens.

#include <QString>

class CharacterCopy {
public:
    // "出场12次 · 涉及3章", or "出场统计待扫描" while the book's scan is not up to date.
    static QString appearanceSummary(qint64 mentionCount, qint64 chapterCount, bool pending);
};
