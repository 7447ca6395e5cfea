#pragma once

// The one table of the random-name database, random_name. Every value but the id is
// the text of the bundled list, numeric codes included. Reads go through
// NameDB::useDatabase; the insert runs on the seeding's own transaction.

#include "entity/random_name/random_name_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace core {
class SqliteTransaction;
}

class DBRandomName {
public:
    // How many rows one random pick gives at most.
    static constexpr int kRandomPickLimit = 21;

    // Up to kRandomPickLimit rows of `type` (and `location`, when given) in random order.
    static QCoro::Task<QList<RandomNameEntity>> findRandomNameList(QString type,
                                                                   std::optional<QString> location = std::nullopt);
    // The person-name parts (type "1") of `category`: location "1" always, location "2"
    // when its condition is `condition`; blank contents left out.
    static QCoro::Task<QList<RandomNameEntity>> findPersonNameParts(QString category, QString condition);
    static QCoro::Task<qint64> getTotalRow();
    // Inserts the row on the caller's transaction (the caller is inside
    // NameDB::useDatabase); the id is the database's. Gives the new id.
    static QCoro::Task<qint64> createRandom(RandomNameEntity entity, std::shared_ptr<core::SqliteTransaction> transaction);
};
