#pragma once

// The writing pet's journal: memories (the journal's pages, story answers among them)
// and diary days.

#include "entity/pet/pet_record.h"

#include <QString>

struct PetMemoryEntity {
    qint64 id = 0;
    QString key;          // "story:<code>" for the memory of a story answer
    QString kind;
    QString title;
    QString caption;
    QString storyText;
    QString choiceText;
    qint64 occurredAt = 0;
    qint64 ruleVersion = 0;
    QString name = QStringLiteral("奎洛");
    QString head;
    QString chest;
    QString assetVersion = QStringLiteral("quillo-v02");
    QString art = QStringLiteral("idle");
    qint64 stage = 0;
    QString method;

    SORV_PET_RECORD(PetMemoryEntity)
};

struct PetDiaryDayEntity {
    QString day;
    qint64 words = 0;
    qint64 rewardMask = 0;
    qint64 careTiers = 0;
    qint64 growth = 0;
    qint64 feeds = 0;
    qint64 toys = 0;
    qint64 medicines = 0;
    qint64 strokes = 0;
    qint64 boardingStarts = 0;
    qint64 boardingEnds = 0;
    qint64 revivals = 0;
    double health = 0.0;
    double satiety = 0.0;
    double mood = 0.0;

    SORV_PET_RECORD(PetDiaryDayEntity)
};
