#pragma once

// The service's side of object-storage uploads: upload tokens for a resource, the
// confirmation of a stored object and its delete. Tokens come from the fake storage
// host, so an upload with them really lands there, and the confirmation checks the
// stored object itself.
//
//   fake::Service service;                     // the API host
//   fake::Service storageService;              // the storage host
//   fake::StorageHost storage(storageService);
//   fake::QnyService qny(service, storage);
//
// Routes: GET /app/qny/resourceToken (query resourceType, businessId, resourceId,
// ext) → data {token, key (a text, or null), resourceId for comment images};
// POST /app/qny/resource/confirm → ok when the object exists and its size, MIME type
// and sha256 (the last two when not empty) match; data {id} for comment images when
// `confirmedId` is set; POST /app/qny/resource/delete → removes the object.
// The community's types keep their owner rules on all three: post and comment images
// name their owner (businessId), report evidence names none (400 otherwise).

#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"

#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace fake {

class QnyService {
public:
    // Faults and variants, switched by the test at any time.
    struct Options {
        bool keyInReply = true;                     // the token reply names the key (else "key": null)
        bool omitToken = false;                     // the token reply's data has no "token"
        bool dataNotMap = false;                    // the token reply's data is a text
        std::optional<QString> tokenFailure;        // the token request answers status 500 with this message
        std::optional<QString> assignedResourceId;  // the token reply's resourceId for comment images
        std::optional<QString> confirmFailure;      // the confirmation answers status 500 with this message
        std::optional<QString> confirmedId;         // data.id of a confirmed comment image
        int refuseDeletions = 0;                    // the next n deletes answer status 500, the object kept
    };

    QnyService(Service &service, StorageHost &storage);

    // The key a token reply names for a resource.
    static QString keyFor(const QString &resourceType, const QString &resourceId, const QString &ext);

    // Every token request's query pairs, in order.
    const QList<QList<QPair<QString, QString>>> &tokenQueries() const { return m_tokenQueries; }
    // The tokens handed out.
    const QStringList &issuedTokens() const { return m_issued; }
    // Confirmation and delete bodies, in order (deletes also when refused).
    const QList<nlohmann::ordered_json> &confirmations() const { return m_confirmations; }
    const QList<nlohmann::ordered_json> &deletions() const { return m_deletions; }
    // Whether each delete carried a request signature.
    const QList<bool> &deletionsSigned() const { return m_deletionsSigned; }

    Options options;

private:
    Reply token(const Request &request);
    Reply confirm(const Request &request);
    Reply remove(const Request &request);

    StorageHost &m_storage;
    QList<QList<QPair<QString, QString>>> m_tokenQueries;
    QStringList m_issued;
    QList<nlohmann::ordered_json> m_confirmations;
    QList<nlohmann::ordered_json> m_deletions;
    QList<bool> m_deletionsSigned;
};

} // namespace fake
