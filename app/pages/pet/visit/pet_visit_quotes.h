#pragma once

// The small pure pieces of a visit to a friend's courtyard: the number format of the
// reactions (`amount`), the snack and play reactions, the terms of one snack and of one
// gift as the exact arguments of their social action, the gift notes, and the wait until
// the server's next day (200 ms after midnight in UTC+8).

#include "core/json/json.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

struct PetActionFeedbackEntity;
struct PetItemEntity;
struct PetVisitEntity;

namespace petvisit {

// x rounded to one decimal (halves away from zero): "3", "2.5", "0".
QString amount(double value);
QString feedMessage(const PetActionFeedbackEntity &feedback);
QString playMessage(const PetActionFeedbackEntity &feedback);

// The gift notes in their order (code, text); "cheer" is the default.
const QList<QPair<QString, QString>> &giftNotes();
bool isGiftNote(const QString &code);
bool isGiftType(const QString &itemType);

// Milliseconds from a snapshot's `serverTime` to 200 ms after the next midnight in UTC+8.
qint64 dayRefreshDelay(qint64 serverTime);

} // namespace petvisit

// The terms of one snack: free ones first, else the paid price of the snapshot.
struct PetFeedQuote {
    qint64 targetUserId = 0;
    bool free = false;
    qint64 expectedGold = 0;
    qint64 expectedAmount = 0;
    QString expectedDay;

    static std::optional<PetFeedQuote> fromVisit(const PetVisitEntity &visit);
    // "expectedDay", "mode", and for a paid snack "expectedGold" and "expectedAmount".
    core::Json arguments() const;
};

// The terms of one gift: a backpack lot the friend's pet may still take this week.
struct PetGiftQuote {
    qint64 targetUserId = 0;
    qint64 lotId = 0;
    QString itemName;
    QString expectedDay;
    QString noteCode;

    static std::optional<PetGiftQuote> fromSelection(const PetVisitEntity &visit, const PetItemEntity &item,
                                                     const QString &noteCode);
    // "lotId", "noteCode", "expectedDay".
    core::Json arguments() const;
};
