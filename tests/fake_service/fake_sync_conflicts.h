#pragma once

// The service's conflict rules for the kinds whose pushes answer in an envelope of their
// own: {"conflict": false, "usnMap": {id: usn}} when stored, or, when one record of the
// push clashes with what the service holds, {"conflict": true, "conflictId", …} with
// nothing of the push stored. The rules, for each record in the order sent:
// - a record sent with an older usn than the stored one, whose content differs:
//   conflict carrying the stored record under the kind's cloud key ("cloudForeshadow");
// - a record sent with a usn above 0 that the service does not hold (erased): conflict
//   without a cloud record;
// - relations: a live relation whose two characters another live relation of the book
//   already joins: conflictType "pair" with that relation as "cloudRelation";
// - plans: a (seriesId, revision) another plan holds: conflictType "revision", that plan
//   as "cloudPlan" and "nextRevision" the series' highest revision plus one; a plan in
//   force while another one is in force (and the push does not end it): that plan as
//   "cloudPlan".

#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

struct SyncConflictFaults {
    // Conflicts name no id.
    bool withoutConflictId = false;
    // A push holding one of these ids always meets a conflict on it (with the stored
    // record when there is one).
    QSet<QString> alwaysConflicting;
    // Sent as "nextRevision" instead of the right number.
    std::optional<nlohmann::ordered_json> nextRevision;
    // Sent as "conflictReason" with every conflict when not empty.
    QString conflictReason;
};

// The kinds whose pushes answer in the conflict envelope, and the key of their cloud row.
bool syncAnswersInConflictEnvelope(const QString &kind);
QString syncCloudRowKey(const QString &kind);

} // namespace fake
