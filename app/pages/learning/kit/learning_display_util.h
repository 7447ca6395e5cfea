#pragma once

// The learning centre's small display rules: the login gate of the actions that need an
// account, a section's accent colour, subtitle and icon, and how a search hit is shown
// (as an article or as a book).

#include "core/json/json.h"
#include "entity/learning/learning_entities.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// True while a user is logged in; otherwise opens the login dialog (not waited for) and
// gives false.
bool ensureLearningLogin();
// Runs `action` only when ensureLearningLogin() gives true.
void requireLearningLogin(const std::function<void()> &action);

// The favourite toggle's body: {"targetType": "article" or "book", "targetId": id}.
core::Json learningFavoriteTogglePayload(qint64 targetId, const QString &targetType);

// The first element that passes `test`, or none.
template<typename T, typename Test>
std::optional<T> learningFirstWhereOrNull(const QList<T> &list, Test test)
{
    for (const T &item : list)
        if (test(item)) return item;
    return std::nullopt;
}

// "#RRGGBB", "RRGGBB", "#AARRGGBB" or "AARRGGBB", spaces around allowed; anything else
// (an empty text, three digits, a character that is not hexadecimal) gives none.
std::optional<QColor> parseLearningColor(const std::optional<QString> &text);
// The section's own colour when it reads, else the palette's colour at index mod 5.
QColor learningSectionAccentColor(const LearningSectionEntity &section, int index);
// The trimmed description, else "进入资料库" or "<n> 个栏目 · 进入资料库".
QString learningSectionEntrySubtitle(const LearningSectionEntity &section);
// The section's icon by its trimmed icon key; the book icon for any other key.
QString learningSectionIconAsset(const LearningSectionEntity &section);

// What a summary takes alike from a search hit or a favourite: the title and summary, and
// the section and channel it is filed under.
template<typename Summary, typename Source>
void learningCopyFiling(Summary &summary, const Source &from)
{
    summary.title = from.title;
    summary.summary = from.summary;
    summary.sectionId = from.sectionId;
    summary.sectionName = from.sectionName;
    summary.channelId = from.channelId;
    summary.channelName = from.channelName;
}

// A hit is a book exactly when its target type is "book".
bool learningSearchResultIsBook(const LearningSearchResultEntity &hit);
// The hit as the records the rows show; the id is the target id, else the hit's own id.
LearningArticleSummaryEntity learningSearchResultAsArticle(const LearningSearchResultEntity &hit);
LearningBookSummaryEntity learningSearchResultAsBook(const LearningSearchResultEntity &hit);
