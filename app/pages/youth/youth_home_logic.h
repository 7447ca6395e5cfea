#pragma once

// The state behind the youth home: the home record (banners, venue types, content
// tabs), one page of contents under the current query (content type, sort, venue type,
// and the session's district and region), the unread mark of the notifications, and
// region changes. Every change is announced through `changed()`; the page rebuilds from
// the fields.
//
// Content and home requests share one request number: the newest of initialize,
// loadPage, a filter change, refresh and changeRegion writes; an older reply writes
// nothing. Each busy flag remembers the request that set it, and that request clears it
// when it ends, current or overtaken by one of another kind, unless a newer request of
// the same kind has taken the flag over: an overtaken load never leaves the home
// loading or the pager busy.
//
// The home record does not depend on the content query, so the first load's home reply
// is kept while the logic is active even when its content request was overtaken (by a
// region change, a filter or a reload), and so is a refresh's while no home is held;
// only a newer home reply replaces it. A home that could not be had is an error while no
// home is held, overtaken or not. A refresh over a home on screen replaces home and page
// together or neither.

#include "entity/youth_home/youth_city_entity.h"
#include "entity/youth_home/youth_content_summary_entity.h"
#include "entity/youth_home/youth_district_entity.h"
#include "entity/youth_home/youth_home_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

template<typename T>
struct YouthPage;

class YouthHomeLogic : public QObject, public std::enable_shared_from_this<YouthHomeLogic> {
    Q_OBJECT
public:
    using ToastSink = std::function<void(const QString &)>;

    static std::shared_ptr<YouthHomeLogic> create();
    ~YouthHomeLogic() override;

    // One content query: what the list on screen was loaded with.
    struct Query {
        QString contentType;
        QString sort;
        std::optional<qint64> venueTypeId;
        std::optional<YouthDistrictEntity> district;
        QString regionCode;
    };

    // ---- State ----
    const std::optional<YouthHomeEntity> &home() const { return m_home; }
    const QList<YouthContentSummaryEntity> &contents() const { return m_contents; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    int total() const { return m_total; }
    bool initializing() const { return m_initializing; }
    bool loadingContents() const { return m_loadingContents; }
    bool changingRegion() const { return m_changingRegion; }
    bool loadingRegions() const { return m_loadingRegions; }
    const std::optional<QString> &homeError() const { return m_homeError; }
    const std::optional<QString> &contentError() const { return m_contentError; }
    const QString &contentType() const { return m_contentType; }
    const QString &sort() const { return m_sort; }
    const std::optional<qint64> &venueTypeId() const { return m_venueTypeId; }
    bool hasUnread() const { return m_hasUnread; }
    bool isActive() const { return m_active; }

    bool hasFilters() const;
    // The chosen venue type's name, or "场所类型".
    QString venueTypeLabel() const;
    // The session city's name, or "全国".
    QString regionName() const;
    std::optional<QString> districtCode() const;

    // ---- Operations ----
    QCoro::Task<> initialize();
    QCoro::Task<> loadPage(int page);
    QCoro::Task<> refresh();
    QCoro::Task<> loadUnreadState();
    QCoro::Task<bool> selectContentType(QString type);
    QCoro::Task<bool> selectSort(QString sort);
    QCoro::Task<bool> selectVenueType(std::optional<qint64> id);
    QCoro::Task<bool> selectDistrict(std::optional<YouthDistrictEntity> district);
    QCoro::Task<bool> clearFilters();
    QCoro::Task<bool> ensureRegionCatalog();
    QCoro::Task<bool> changeRegion(std::optional<YouthCityEntity> city);
    // The venue browser switched the region itself: no request, an empty page 1 of 1.
    void commitRegion(std::optional<YouthCityEntity> city);
    void invalidateAccount();
    void dispose();

    // Where toasts go (the window's toast by default).
    void setToastSink(ToastSink sink) { m_toast = std::move(sink); }

    // The content type the home record supports: the current one when a tab lists it or
    // there are no tabs, else the first tab's.
    static QString supportedContentType(const YouthHomeEntity &home, const QString &current);
    // The venue type when the home record lists it; absent otherwise.
    static std::optional<qint64> supportedVenueTypeId(const YouthHomeEntity &home, const std::optional<qint64> &current);

signals:
    void changed();

private:
    YouthHomeLogic();

    void emitChanged();
    void toast(const QString &text) const;
    Query captureQuery() const;
    void applyQuery(const Query &query);
    void ensureCommittedQuery();
    void restoreCommittedQuery();
    bool isCurrent(int request) const { return m_active && m_requestId == request; }
    void replaceContents(const YouthPage<YouthContentSummaryEntity> &reply);
    // Shows `reply`, the answer to `query`, which becomes the query committed to.
    void commitContents(const Query &query, const YouthPage<YouthContentSummaryEntity> &reply);
    // A request starts that shows `flag` busy: it is the newest and owns the flag; the
    // change is announced. Returns the request.
    int startBusy(bool &flag, int &owner);
    // Clears the flag `owner` points at when `request` still owns it; true when it did own it.
    bool release(bool &flag, int &owner, int request);
    // Keeps the home reply of home request `number` unless a newer one is held; true
    // when it was taken.
    bool keepHome(int number, const YouthHomeEntity &home);

    QCoro::Task<bool> loadContentsPage(bool showErrorInline, int request, int page, Query query);
    QCoro::Task<bool> reloadAfterQueryChange();
    // A filter change: `change` applies it and page 1 loads under it; false, and nothing
    // changes, while inactive or changing region, or when it is `unchanged`.
    QCoro::Task<bool> changeQuery(bool unchanged, std::function<void()> change);
    QCoro::Task<> runUnreadCheck();

    std::optional<YouthHomeEntity> m_home;
    QList<YouthContentSummaryEntity> m_contents;
    int m_page = 1;
    int m_totalPages = 1;
    int m_total = 0;
    bool m_initializing = false;
    bool m_loadingContents = false;
    bool m_changingRegion = false;
    bool m_loadingRegions = false;
    std::optional<QString> m_homeError;
    std::optional<QString> m_contentError;
    QString m_contentType = QStringLiteral("service");
    QString m_sort = QStringLiteral("comprehensive");
    std::optional<qint64> m_venueTypeId;
    bool m_hasUnread = false;
    int m_requestId = 0;
    int m_unreadRequestId = 0;
    // Home requests, and the one whose reply is held.
    int m_homeRequestId = 0;
    int m_homeHeldId = 0;
    bool m_active = true;
    std::optional<Query> m_committedQuery;
    // The request that set each busy flag.
    int m_initializingOwner = 0;
    int m_loadingOwner = 0;
    int m_changingOwner = 0;
    ToastSink m_toast;
};
