#include "pages/youth/data/youth_home_repository.h"

#include "data/http/http.h"
#include "data/local/writer_session.h"

namespace {

std::string youthUtf8(const QString &text)
{
    return text.toStdString();
}

// Leaves out every key whose value is absent.
core::Json youthWithoutNulls(core::Json body)
{
    for (auto it = body.begin(); it != body.end();) {
        if (it->is_null()) it = body.erase(it);
        else ++it;
    }
    return body;
}

core::Json youthOptionalText(const std::optional<QString> &text)
{
    return text ? core::Json(youthUtf8(*text)) : core::Json();
}

core::Json youthOptionalId(const std::optional<qint64> &id)
{
    return id ? core::Json(*id) : core::Json();
}

template<typename T>
T youthRecordOf(const core::Json &data)
{
    return T::fromJson(youth_values::mapValue(data));
}

// A route whose answer is a record: a success without one (no "data", null, not an
// object, or an empty object) is a malformed reply, never an all-default record that
// would show as empty content.
template<typename T>
T youthRequiredRecordOf(const core::Json &data)
{
    if (!data.is_object() || data.empty())
        throw YouthApiException(QString::fromUtf8(YouthApiException::kMalformedMessage), false);
    return T::fromJson(data);
}

template<typename T>
YouthPage<T> youthPageOf(const core::Json &data)
{
    return YouthPage<T>::fromJson(data, [](const core::Json &map) { return T::fromJson(map); });
}

} // namespace

YouthApiException::YouthApiException(QString text, bool networkError)
    : message(text.trimmed().isEmpty() ? QString::fromUtf8(kFallbackMessage) : text.trimmed()),
      isNetworkError(networkError), m_what(message.toStdString())
{
}

QString YouthApiException::describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const YouthApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString::fromUtf8(kFallbackMessage);
    }
}

template<typename T>
QCoro::Task<T> YouthHomeRepository::requestAs(API api, core::Json data, T (*read)(const core::Json &))
{
    QCoro::Task<core::Json> sending = request(std::move(api), std::move(data));
    const core::Json reply = co_await std::move(sending);
    co_return read(reply);
}

const YouthHomeRepository &YouthHomeRepository::instance()
{
    static const YouthHomeRepository repository;
    return repository;
}

QCoro::Task<core::Json> YouthHomeRepository::request(API api, core::Json data)
{
    HttpRequest request{WriterSession::capture()};
    request.data = std::move(data);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    const ResponseEntity reply = co_await std::move(sending);
    if (reply.status == 200) co_return reply.data;
    // Only a reply the service surely gave is a refusal: its own envelope with a status,
    // or an HTTP 4xx. Anything else may have been acted on and stays uncertain.
    const bool answered = reply.failureKind == HttpFailureKind::none && reply.status != -1;
    const bool clientError = reply.status >= 400 && reply.status <= 499;
    throw YouthApiException(reply.message, !(answered || clientError));
}

namespace {

// The page asked for and the area a list is narrowed to, after what `body` holds already.
void youthAddAreaPage(core::Json &body, int page, int pageSize, const QString &regionCode,
                      const std::optional<QString> &districtCode, const std::optional<qint64> &venueTypeId)
{
    body["page"] = page;
    body["pageSize"] = pageSize;
    body["regionCode"] = youthUtf8(regionCode);
    body["districtCode"] = youthOptionalText(districtCode);
    body["venueTypeId"] = youthOptionalId(venueTypeId);
}

} // namespace

core::Json YouthHomeRepository::contentListBody(const QString &contentType, const std::optional<QString> &districtCode,
                                                int page, const QString &regionCode, const QString &sortType,
                                                const std::optional<qint64> &venueTypeId)
{
    core::Json body = core::Json::object();
    body["contentType"] = youthUtf8(contentType);
    youthAddAreaPage(body, page, kContentPageSize, regionCode, districtCode, venueTypeId);
    // The list can also be narrowed by venue and keyword; the home never does.
    body["venueId"] = nullptr;
    body["keyword"] = nullptr;
    body["sortType"] = youthUtf8(sortType);
    return youthWithoutNulls(std::move(body));
}

core::Json YouthHomeRepository::venueListBody(bool openOnly, int page, const QString &regionCode,
                                              const std::optional<qint64> &venueTypeId,
                                              const std::optional<QString> &districtCode)
{
    core::Json body = core::Json::object();
    youthAddAreaPage(body, page, kVenuePageSize, regionCode, districtCode, venueTypeId);
    body["operatorId"] = nullptr;
    body["keyword"] = nullptr;
    body["openOnly"] = openOnly;
    body["sortType"] = "comprehensive";
    return youthWithoutNulls(std::move(body));
}

core::Json YouthHomeRepository::registrationBody(const QString &requestNo, const core::Json &answers)
{
    core::Json list = core::Json::array();
    if (answers.is_object()) {
        for (auto it = answers.begin(); it != answers.end(); ++it)
            list.push_back(core::Json{{"fieldId", it.key()}, {"value", it.value()}});
    }
    core::Json body = core::Json::object();
    body["requestNo"] = youthUtf8(requestNo);
    body["answers"] = std::move(list);
    return body;
}

QCoro::Task<YouthHomeEntity> YouthHomeRepository::getHome() const
{
    return requestAs(API::getYouthHome(), nullptr, &youthRequiredRecordOf<YouthHomeEntity>);
}

QCoro::Task<YouthRegionCatalogEntity> YouthHomeRepository::getRegions() const
{
    return requestAs(API::getYouthRegions(), nullptr, &youthRequiredRecordOf<YouthRegionCatalogEntity>);
}

QCoro::Task<YouthPage<YouthContentSummaryEntity>> YouthHomeRepository::getContents(
    QString contentType, std::optional<QString> districtCode, int page, QString regionCode, QString sortType,
    std::optional<qint64> venueTypeId) const
{
    core::Json body = contentListBody(contentType, districtCode, page, regionCode, sortType, venueTypeId);
    return requestAs(API::getYouthContentList(), std::move(body), &youthPageOf<YouthContentSummaryEntity>);
}

QCoro::Task<YouthContentDetailEntity> YouthHomeRepository::getContent(qint64 contentId) const
{
    return requestAs(API::getYouthContent(contentId), nullptr, &youthRequiredRecordOf<YouthContentDetailEntity>);
}

QCoro::Task<YouthClaimResultEntity> YouthHomeRepository::claim(qint64 contentId, QString requestNo) const
{
    core::Json body = core::Json::object();
    body["requestNo"] = youthUtf8(requestNo);
    return requestAs(API::claimYouthContent(contentId), std::move(body), &youthRecordOf<YouthClaimResultEntity>);
}

QCoro::Task<YouthPage<YouthVenueSummaryEntity>> YouthHomeRepository::getVenues(bool openOnly, int page,
                                                                               QString regionCode,
                                                                               std::optional<qint64> venueTypeId,
                                                                               std::optional<QString> districtCode) const
{
    core::Json body = venueListBody(openOnly, page, regionCode, venueTypeId, districtCode);
    return requestAs(API::getYouthVenueList(), std::move(body), &youthPageOf<YouthVenueSummaryEntity>);
}

QCoro::Task<YouthVenueDetailEntity> YouthHomeRepository::getVenue(qint64 venueId) const
{
    return requestAs(API::getYouthVenue(venueId), nullptr, &youthRequiredRecordOf<YouthVenueDetailEntity>);
}

QCoro::Task<bool> YouthHomeRepository::setFollow(qint64 venueId, bool follow) const
{
    API api = follow ? API::followYouthVenue(venueId) : API::unfollowYouthVenue(venueId);
    QCoro::Task<core::Json> sending = request(std::move(api), nullptr);
    const core::Json data = co_await std::move(sending);
    co_return youth_values::boolValue(data, follow);
}

QCoro::Task<YouthPage<YouthVenueSummaryEntity>> YouthHomeRepository::getFollows(int page) const
{
    core::Json body = core::Json::object();
    body["page"] = page;
    body["pageSize"] = kFollowPageSize;
    return requestAs(API::getYouthFollowList(), std::move(body), &youthPageOf<YouthVenueSummaryEntity>);
}

QCoro::Task<QList<YouthActivityFieldEntity>> YouthHomeRepository::getActivityForm(qint64 activityId) const
{
    QCoro::Task<core::Json> sending = request(API::getYouthActivityForm(activityId), nullptr);
    const core::Json data = co_await std::move(sending);
    QList<YouthActivityFieldEntity> fields;
    for (const core::Json &item : youth_values::listValue(data))
        fields.append(YouthActivityFieldEntity::fromJson(youth_values::mapValue(item)));
    co_return fields;
}

QCoro::Task<YouthRegistrationResultEntity> YouthHomeRepository::registerActivity(qint64 activityId, QString requestNo,
                                                                                 core::Json answers) const
{
    core::Json body = registrationBody(requestNo, answers);
    return requestAs(API::registerYouthActivity(activityId), std::move(body),
                     &youthRecordOf<YouthRegistrationResultEntity>);
}

QCoro::Task<YouthRegistrationResultEntity> YouthHomeRepository::getRegistration(qint64 registrationId) const
{
    return requestAs(API::getYouthRegistration(registrationId), nullptr,
                     &youthRequiredRecordOf<YouthRegistrationResultEntity>);
}

QCoro::Task<YouthPage<YouthRightItemEntity>> YouthHomeRepository::getRights(std::optional<QString> contentType, int page,
                                                                           std::optional<QString> status) const
{
    core::Json body = core::Json::object();
    body["page"] = page;
    body["pageSize"] = kRightPageSize;
    body["contentType"] = youthOptionalText(contentType);
    body["status"] = youthOptionalText(status);
    body = youthWithoutNulls(std::move(body));
    return requestAs(API::getYouthRightList(), std::move(body), &youthPageOf<YouthRightItemEntity>);
}

QCoro::Task<YouthRightDetailEntity> YouthHomeRepository::getRight(qint64 rightId) const
{
    return requestAs(API::getYouthRight(rightId), nullptr, &youthRequiredRecordOf<YouthRightDetailEntity>);
}

QCoro::Task<YouthCredentialEntity> YouthHomeRepository::getCredential(qint64 rightId) const
{
    return requestAs(API::getYouthCredential(rightId), nullptr, &youthRequiredRecordOf<YouthCredentialEntity>);
}

QCoro::Task<YouthPage<YouthNotificationEntity>> YouthHomeRepository::getNotifications(int page, int pageSize,
                                                                                     bool unreadOnly) const
{
    core::Json body = core::Json::object();
    body["page"] = page;
    body["pageSize"] = pageSize;
    body["unreadOnly"] = unreadOnly;
    return requestAs(API::getYouthNotificationList(), std::move(body), &youthPageOf<YouthNotificationEntity>);
}

QCoro::Task<bool> YouthHomeRepository::markNotificationRead(qint64 notificationId) const
{
    QCoro::Task<core::Json> sending = request(API::readYouthNotification(notificationId), nullptr);
    const core::Json data = co_await std::move(sending);
    co_return youth_values::boolValue(data, true);
}

QCoro::Task<qint64> YouthHomeRepository::markAllNotificationsRead() const
{
    QCoro::Task<core::Json> sending = request(API::readAllYouthNotifications(), nullptr);
    const core::Json data = co_await std::move(sending);
    co_return youth_values::intValue(data, 0);
}

QCoro::Task<YouthSearchResultEntity> YouthHomeRepository::search(QString keyword, int page, QString regionCode,
                                                                 int pageSize) const
{
    core::Json body = core::Json::object();
    body["keyword"] = youthUtf8(keyword);
    body["regionCode"] = youthUtf8(regionCode);
    body["page"] = page;
    body["pageSize"] = pageSize;
    return requestAs(API::searchYouthHome(), std::move(body), &youthRequiredRecordOf<YouthSearchResultEntity>);
}
