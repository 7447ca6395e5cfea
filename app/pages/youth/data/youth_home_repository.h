#pragma once

// Every call of the youth home to the service, one operation per endpoint. The
// repository keeps no state: one constant instance serves every screen, any number of
// its calls may run at once, and it never caches, retries or logs by itself.
//
// A reply that is not a success throws YouthApiException. Its network flag keeps a
// claim's or a registration's request number alive: it is clear only when the service
// plainly refused (a read reply carrying a status, or an HTTP 4xx), so that every
// outcome the service may have acted on (a time-out, a lost connection, a gateway
// error, a reply that could not be read) is taken as uncertain.

#include "core/json/json.h"
#include "entity/youth_home/youth_activity_field_entity.h"
#include "entity/youth_home/youth_claim_result_entity.h"
#include "entity/youth_home/youth_content_detail_entity.h"
#include "entity/youth_home/youth_content_summary_entity.h"
#include "entity/youth_home/youth_credential_entity.h"
#include "entity/youth_home/youth_home_entity.h"
#include "entity/youth_home/youth_notification_entity.h"
#include "entity/youth_home/youth_region_catalog_entity.h"
#include "entity/youth_home/youth_registration_result_entity.h"
#include "entity/youth_home/youth_right_detail_entity.h"
#include "entity/youth_home/youth_right_item_entity.h"
#include "entity/youth_home/youth_search_result_entity.h"
#include "entity/youth_home/youth_venue_detail_entity.h"
#include "entity/youth_home/youth_venue_summary_entity.h"
#include "pages/youth/data/youth_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <string>

class API;

class YouthApiException : public std::exception {
public:
    static constexpr const char *kFallbackMessage = "请求未完成，请稍后重试";
    // A success that lacks the record its route must carry.
    static constexpr const char *kMalformedMessage = "服务器响应格式异常";

    YouthApiException(QString message, bool isNetworkError);

    // The service's message, trimmed, or the fallback when that is empty.
    QString message;
    // The request got no answer the service gave for sure: its outcome is unknown.
    bool isNetworkError = false;

    // The text a screen shows: the message alone.
    QString toString() const { return message; }
    // The text a screen shows for whatever a request threw: the service's message, another
    // error's own text, else the fallback.
    static QString describe(const std::exception_ptr &error);
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

class YouthHomeRepository {
public:
    static constexpr int kContentPageSize = 10;
    static constexpr int kVenuePageSize = 10;
    static constexpr int kFollowPageSize = 8;
    static constexpr int kRightPageSize = 8;
    static constexpr int kSearchPageSize = 8;

    static const YouthHomeRepository &instance();

    QCoro::Task<YouthHomeEntity> getHome() const;
    QCoro::Task<YouthRegionCatalogEntity> getRegions() const;
    QCoro::Task<YouthPage<YouthContentSummaryEntity>> getContents(QString contentType, std::optional<QString> districtCode,
                                                                  int page, QString regionCode, QString sortType,
                                                                  std::optional<qint64> venueTypeId) const;
    QCoro::Task<YouthContentDetailEntity> getContent(qint64 contentId) const;
    QCoro::Task<YouthClaimResultEntity> claim(qint64 contentId, QString requestNo) const;
    QCoro::Task<YouthPage<YouthVenueSummaryEntity>> getVenues(bool openOnly, int page, QString regionCode,
                                                              std::optional<qint64> venueTypeId,
                                                              std::optional<QString> districtCode = std::nullopt) const;
    QCoro::Task<YouthVenueDetailEntity> getVenue(qint64 venueId) const;
    // The venue's follow state after the call (`follow` when the reply does not say).
    QCoro::Task<bool> setFollow(qint64 venueId, bool follow) const;
    QCoro::Task<YouthPage<YouthVenueSummaryEntity>> getFollows(int page) const;
    QCoro::Task<QList<YouthActivityFieldEntity>> getActivityForm(qint64 activityId) const;
    // `answers` is an object from field id to answer, sent in its own key order.
    QCoro::Task<YouthRegistrationResultEntity> registerActivity(qint64 activityId, QString requestNo,
                                                                core::Json answers) const;
    QCoro::Task<YouthRegistrationResultEntity> getRegistration(qint64 registrationId) const;
    QCoro::Task<YouthPage<YouthRightItemEntity>> getRights(std::optional<QString> contentType, int page,
                                                           std::optional<QString> status) const;
    QCoro::Task<YouthRightDetailEntity> getRight(qint64 rightId) const;
    QCoro::Task<YouthCredentialEntity> getCredential(qint64 rightId) const;
    QCoro::Task<YouthPage<YouthNotificationEntity>> getNotifications(int page, int pageSize, bool unreadOnly) const;
    QCoro::Task<bool> markNotificationRead(qint64 notificationId) const;
    // How many notifications the service marked.
    QCoro::Task<qint64> markAllNotificationsRead() const;
    QCoro::Task<YouthSearchResultEntity> search(QString keyword, int page, QString regionCode,
                                                int pageSize = kSearchPageSize) const;

    // The request bodies, keys in the order the service reads them.
    static core::Json contentListBody(const QString &contentType, const std::optional<QString> &districtCode, int page,
                                      const QString &regionCode, const QString &sortType,
                                      const std::optional<qint64> &venueTypeId);
    static core::Json venueListBody(bool openOnly, int page, const QString &regionCode,
                                    const std::optional<qint64> &venueTypeId, const std::optional<QString> &districtCode);
    static core::Json registrationBody(const QString &requestNo, const core::Json &answers);

private:
    YouthHomeRepository() = default;

    // Sends one request; the reply's data on success, else throws YouthApiException.
    static QCoro::Task<core::Json> request(API api, core::Json data);
    // The same, its data read by `read`.
    template<typename T>
    static QCoro::Task<T> requestAs(API api, core::Json data, T (*read)(const core::Json &));
};
