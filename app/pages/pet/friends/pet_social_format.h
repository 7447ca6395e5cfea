#pragma once

// The texts of the friends view: what a visitor record says, when it happened (local
// time: "09:05" today, else "3/7") and the free-snack line above the friends.

#include <QDateTime>
#include <QString>

struct PetHomeEntity;
struct PetSocialRecordEntity;

namespace petsocial {

QString recordText(const PetSocialRecordEntity &record);
// `now` is the machine's local time now.
QString recordTime(qint64 occurredAt, const QDateTime &now);
QString freeSnackLine(const PetHomeEntity &home);

} // namespace petsocial
