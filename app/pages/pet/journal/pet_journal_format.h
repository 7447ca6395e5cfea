#pragma once

// The texts and orders of the pet's journal that do not need a view: a diary day's
// lines and gains, the weekly agreement's day cells, which keepsake rewards a filter
// keeps and in which order, where a targeted reward is revealed, the state of a story
// chapter and which chapters a filter keeps, and what a memory's art shows.

#include "entity/pet/pet_catalogue_records.h"
#include "entity/pet/pet_home_entity.h"
#include "entity/pet/pet_journal_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A gain of a diary day: "+1.5", "+2", "+1" (0.96); empty below 0.1.
QString petJournalGain(double value);

// The diary row's main line: "写下 N 字" or "陪伴的一天", then " · 照料 N 档".
QString petDiaryDayLine(const PetDiaryDayEntity &day);
// The diary row's activity line ("喂食 2 次 · 抚摸照料"); empty when nothing was done.
QString petDiaryActivityLine(const PetDiaryDayEntity &day);
// The lines of a day's detail under its title, in order.
QStringList petDiaryDetailLines(const PetDiaryDayEntity &day);

// Day names "一" … "日"; the cell texts and announcements of the weekly agreement.
QString petWeeklyDayName(int index);
bool petWeeklyQualified(const PetWeeklyWritingEntity &weekly, int index);
// "周一，已达标，N 字" (missing words count as 0).
QString petWeeklyDayLabel(const PetWeeklyWritingEntity &weekly, int index);
// The lines of the agreement, in order (without the day cells and the milestones).
QString petWeeklyRewardLine(const PetWeeklyWritingEntity &weekly);
QString petWeeklyPreviousLine(const PetWeeklyWritingEntity &weekly); // empty: none
// One milestone: its state ("已送达" or its progress) and its gift line.
QString petWeeklyMilestoneState(const PetKeepsakeRewardEntity &milestone);
QString petWeeklyMilestoneGift(const PetKeepsakeRewardEntity &milestone);

// Keepsake reward filters: "pending", "collection", "received", "all".
QString petKeepsakeFilterLabel(const QString &filter);
const QStringList &petKeepsakeFilters();
QList<PetKeepsakeRewardEntity> petVisibleRewards(const QList<PetKeepsakeRewardEntity> &rewards, const QString &filter);
// Where a targeted reward shows: its filter and how many rewards to show; none when no
// reward has the key.
struct PetKeepsakeReveal {
    QString filter;
    int shown = 6;
};
std::optional<PetKeepsakeReveal> petKeepsakeReveal(const QList<PetKeepsakeRewardEntity> &rewards, const QString &key);

// Story chapters: the state text of a chapter's line and the chapters a filter keeps
// ("current", "read", "all"), in the home's order.
QString petStoryChapterState(const PetStoryChapterEntity &chapter);
QString petStoryChapterLine(const PetStoryChapterEntity &chapter);
QString petStoryChapterFilterLabel(const QString &filter);
QString petStoryChapterEmptyText(const QString &filter);
const QStringList &petStoryChapterFilters();
QList<PetStoryChapterEntity> petVisibleChapters(const QList<PetStoryChapterEntity> &chapters, const QString &filter);

// What a memory's still shows: its art and outfits for the art of "quillo-v02", else
// "idle" without outfits.
struct PetMemoryArtChoice {
    QString animation;
    QString head;
    QString chest;
};
PetMemoryArtChoice petMemoryArt(const PetMemoryEntity &memory);
