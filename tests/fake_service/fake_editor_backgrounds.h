#pragma once

// The service's cloud editor backgrounds: each account's list with its limit, selecting
// and deleting by id, upload tokens of the fake storage host and the confirmation that
// adds the stored picture to the list. An id the service already knows (any account's,
// or one it has retired) refuses the confirmation with the identity conflict the client
// must step around.
//
//   fake::EditorBackgroundService backgrounds(service, storage);
//   backgrounds.addAccount(token, 7);            // who a bearer token is
//   backgrounds.conflictsInARow = 4;             // the next four confirmations: 409

#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class EditorBackgroundService {
public:
    EditorBackgroundService(Service &service, StorageHost &storage);

    void addAccount(const QString &token, qint64 userId);
    // The account's list as GET /app/editor-background/list answers it.
    nlohmann::ordered_json list(qint64 userId) const;
    // Puts a background into the account's list (as another device's upload).
    void addItem(qint64 userId, const QString &id, const QString &qiniuKey, bool selected = false);
    void setLimit(qint64 userId, qint64 limit) { m_limits[userId] = limit; }

    // Confirmations answered 409 for their id before the service accepts one.
    int conflictsInARow = 0;
    // Answers of every route with this status and message, when set.
    std::optional<int> failStatus;
    QString failMessage = QStringLiteral("服务繁忙");
    // The token reply's data has an empty token.
    bool emptyToken = false;
    // Requests of these routes wait until the test releases them.
    bool holdList = false;
    bool holdConfirm = false;
    bool holdToken = false;

    // Bodies of the confirmations and token requests, in order.
    QList<nlohmann::ordered_json> confirmations;
    QList<nlohmann::ordered_json> tokenRequests;
    int listRequests = 0;

    // What each route answers (also for a held request, when the test releases it).
    Reply listReply(const Request &request);
    Reply confirmReply(const Request &request);
    Reply tokenReply(const Request &request);

private:
    std::optional<qint64> userOf(const Request &request) const;

    StorageHost &m_storage;
    QHash<QString, qint64> m_tokens;
    QHash<qint64, nlohmann::ordered_json> m_items;
    QHash<qint64, qint64> m_limits;
    QSet<QString> m_knownIds;
};

} // namespace fake
