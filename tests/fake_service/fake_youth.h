#pragma once

// The service's youth home: the home record, the region catalogue, contents and venues
// (filtered by region, district, venue type and kind, paged), a venue's follow state,
// notifications with their read state, the user's rights, activity forms and
// registrations, the search, and a points ledger keyed by request number (a claim or
// registration repeated with the same number is answered again without a second
// deduction). Signed routes check X-SIGNATURE when a secret is given.
//
// Any route can fail by name ("home", "regions", "contents", "content", "claim",
// "venues", "venue", "follow", "follows", "form", "register", "registration", "rights",
// "right", "credential", "notifications", "read", "readAll", "search"): held, reset, a
// 502, a 500 that is not JSON, a refusal (status and message of choice) or an envelope
// without a status. With `failAfterApply` a write is applied before the fault answers.
//
//   fake::YouthService youth(service, HttpSettings::defaultSigningSecret());
//   youth.addContent({{"id", 7}, {"contentType", "voucher"}, {"title", "观影券"}, {"pointsValue", 20}});
//   youth.faults["contents"] = fake::YouthService::Fault::badGateway;

#include "fake_service/fake_service.h"

#include <QHash>

#include <functional>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

namespace fake {

class YouthService {
public:
    enum class Fault { hold, reset, badGateway, nonJson500, refusal, noStatus };

    explicit YouthService(Service &service, QString signingSecret = {});

    using Json = nlohmann::ordered_json;

    // The home's data (a small home of three tabs and two venue types by default).
    Json home;
    // The region catalogue (one province, two cities, the first with two districts).
    Json regions;

    // A content: id, contentType, title, pointsValue, cityCode, districtCode,
    // venueTypeId, venueId... (any keys; the filters read those).
    void addContent(const Json &content) { m_contents.append(content); }
    void addVenue(const Json &venue) { m_venues.append(venue); }
    void addNotification(qint64 id, const QString &title, bool read = false);
    void addRight(const Json &right) { m_rights.append(right); }
    // Merges `patch` into the right `rightId`.
    void updateRight(qint64 rightId, const Json &patch)
    {
        for (Json &right : m_rights)
            if (right.value("rightId", qint64(0)) == rightId) right.update(patch);
    }
    // Puts (or replaces) a registration as GET registrations/<id> answers it.
    void setRegistration(qint64 registrationId, const Json &record) { m_registrations.insert(registrationId, record); }
    // The credential a right's credential request answers with (a made-up one otherwise).
    QHash<qint64, Json> credentials;
    // The registration form of activity `activityId`.
    QHash<qint64, Json> forms;

    int unreadCount() const;
    bool isFollowed(qint64 venueId) const { return m_follows.contains(venueId); }
    void setFollowed(qint64 venueId, bool followed)
    {
        if (followed) m_follows.insert(venueId);
        else m_follows.remove(venueId);
    }
    // More keys of a notification's list entry (routeName, routeParamsJson, content,
    // createdAt...). A read notification carries readAt.
    QHash<qint64, Json> notificationExtras;
    // The notification list carries unreadCount (the service may leave it out).
    bool notificationUnreadCount = true;
    // When set, the search answers with this page of the keyword (keyword, page and
    // pageSize filled in when absent) instead of matching titles.
    std::function<Json(const QString &keyword, int page)> searchPages;
    qint64 pointsBalance = 100;
    // Deductions made, one per request number.
    int deductions() const { return m_ledger.size(); }

    QHash<QString, Fault> faults;
    bool failAfterApply = false;
    int refusalStatus = 400;
    QString refusalMessage = QStringLiteral("请求被拒绝");

    // Requests per route name, and the JSON bodies they carried.
    QHash<QString, int> hits;
    QHash<QString, QList<Json>> bodies;
    // The methods of the follow requests, in order ("PUT" / "DELETE").
    QList<QByteArray> followMethods;

private:
    using Work = std::function<Reply()>;
    Reply answer(const QString &name, const Request &request, bool isSigned, const Work &work);
    static Reply faultReply(Fault fault, int refusalStatus, const QString &refusalMessage);
    static Json page(const QList<Json> &items, const Json &body, int defaultSize);
    QList<Json> matchingContents(const Json &body) const;
    QList<Json> matchingVenues(const Json &body) const;
    Reply claimReply(qint64 contentId, const Json &body);
    Reply registerReply(qint64 activityId, const Json &body);

    QString m_secret;
    QList<Json> m_contents;
    QList<Json> m_venues;
    QList<Json> m_rights;
    struct Notification {
        qint64 id;
        QString title;
        bool read;
    };
    QList<Notification> m_notifications;
    QSet<qint64> m_follows;
    QHash<QString, Json> m_ledger;
    QHash<qint64, Json> m_registrations;
    qint64 m_nextRightId = 1000;
};

} // namespace fake
