#pragma once

// The composed texts of the character screens.

#include <QString>

class CharacterCopy {
public:
    // "出场12次 · 涉及3章", or "出场统计待扫描" while the book's scan is not up to date.
    static QString appearanceSummary(qint64 mentionCount, qint64 chapterCount, bool pending);
    // "<name>的出场记录".
    static QString appearanceTitle(const QString &name);
    static QString quickCreateAlreadyExists(const QString &name);
    static QString quickCreateSucceeded(const QString &name);
    static QString attributeStructureCopied(qsizetype count);
    static QString attributeStructureApplied(qsizetype applied, qsizetype skipped);
};
