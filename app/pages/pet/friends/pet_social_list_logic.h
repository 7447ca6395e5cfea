#pragma once

// The friends list and the visitor records of the courtyard's friends view, loaded from
// the service page by page (20 a page). Only the newest load of the session it was made
// in may change the lists; once the account session ends or the coordinator stops
// being ready the controller closes for good: it empties, cancels its requests and
// loads nothing more. Failures stay in `error` ("暂时没连上，请重试" or the service's
// refusal); the rows of earlier pages stay. UI thread only.

#include "core/json/json.h"
#include "data/pet/pet_change_notifier.h"
#include "entity/pet/pet_social_records.h"
#include "pages/pet/kit/pet_change_source.h"
#include "pages/pet/kit/pet_fetch_services.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountRequestGuard;
class CancelToken;
class PetCoordinatorApi;

class PetSocialListLogic : public PetChangeSource, public std::enable_shared_from_this<PetSocialListLogic> {
public:
    static constexpr int kPageSize = 20;
    static constexpr const char *kFailed = "暂时没连上，请重试";

    // One page's data (the envelope's "data"); throws StateError with the service's
    // message when the request was refused.
    using Fetch = std::function<QCoro::Task<core::Json>(bool history, int page, QString keyword,
                                                        std::shared_ptr<CancelToken> cancel)>;
    // A fetch of none: fetchList.
    using Services = PetFetchServices<Fetch>;

    static std::shared_ptr<PetSocialListLogic> create();
    static std::shared_ptr<PetSocialListLogic> create(Services services);
    ~PetSocialListLogic();
    Q_DISABLE_COPY(PetSocialListLogic)

    // GET /app/pet/social/friends {page, keyword} or /app/pet/social/history {page}.
    static QCoro::Task<core::Json> fetchList(bool history, int page, QString keyword,
                                             std::shared_ptr<CancelToken> cancel);

    bool valid() const;
    bool closed() const { return m_closed; }
    const QList<PetFriendEntity> &friends() const { return m_friends; }
    const QList<PetSocialRecordEntity> &records() const { return m_records; }
    bool showHistory() const { return m_showHistory; }
    bool loading() const { return m_loading; }
    int page() const { return m_page; }
    qint64 total() const { return m_total; }
    bool hasMore() const { return m_hasMore; }
    const QString &search() const { return m_search; }
    const QString &error() const { return m_error; }
    PetCoordinatorApi &coordinator() const { return *m_coordinator; }

    // The first page (replacing a load in flight), or the next one when `next` (only when
    // idle and more pages exist). Never throws.
    QCoro::Task<> load(bool next = false, std::optional<QString> search = std::nullopt,
                       std::optional<bool> showHistory = std::nullopt);
    void dispose();

private:
    explicit PetSocialListLogic(Services services);
    void sessionChanged();
    // Applies one page; throws when the page cannot be read (nothing applied then).
    void apply(const core::Json &data, int page);

    Services m_services;
    PetCoordinatorApi *m_coordinator;
    qint64 m_generation = 0;
    std::unique_ptr<AccountRequestGuard> m_guard;
    std::shared_ptr<CancelToken> m_cancel;
    bool m_disposed = false;
    bool m_closed = false;
    QList<PetFriendEntity> m_friends;
    QList<PetSocialRecordEntity> m_records;
    bool m_showHistory = false;
    bool m_loading = false;
    int m_page = 0;
    qint64 m_total = 0;
    bool m_hasMore = false;
    QString m_search;
    QString m_error;
    PetChangeNotifier::Subscription m_coordinatorSubscription;
};
