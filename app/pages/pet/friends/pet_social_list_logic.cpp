/*
 * Loads the friend list or the visit history page by page and tells listeners after each change. A
 * load fetches one page, apply() merges it into the rows, and the result or error text is
 * published only if the request is still current. The object is bound to the session it was
 * created in: once that session or the coordinator's readiness is gone, it closes for good and
 * ignores further loads.
 */
#include "pages/pet/friends/pet_social_list_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/account_request.h"
#include "data/http/cancel_token.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "utils/state_error.h"

#include <stdexcept>

namespace {

// A fraction is cut toward zero (3.9 gives 3) and anything but a number counts as 0, so a reply
// without a total ends the paging.
qint64 integerOf(const core::Json &value)
{
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number()) return static_cast<qint64>(value.get<double>());
    return 0;
}

// Appends `page` and keeps each key once: a later copy's data at the earlier place.
template <typename T, typename Key>
void mergeByKey(QList<T> &list, const QList<T> &page, Key key)
{
    // Rows just appended are searched too, so a key repeated within one page is also kept once.
    for (const T &row : page) {
        bool replaced = false;
        for (T &existing : list) {
            if (key(existing) == key(row)) {
                existing = row;
                replaced = true;
                break;
            }
        }
        if (!replaced) list.append(row);
    }
}

} // namespace

std::shared_ptr<PetSocialListLogic> PetSocialListLogic::create()
{
    return create(Services());
}

std::shared_ptr<PetSocialListLogic> PetSocialListLogic::create(Services services)
{
    std::shared_ptr<PetSocialListLogic> logic(new PetSocialListLogic(std::move(services)));
    // The listener is added here because the constructor has no shared_ptr to take a weak one
    // from. A strong capture would let the object's own subscription keep it alive.
    const std::weak_ptr<PetSocialListLogic> weak = logic;
    logic->m_coordinatorSubscription = logic->m_coordinator->listen([weak] {
        if (const auto self = weak.lock()) self->sessionChanged();
    });
    return logic;
}

PetSocialListLogic::PetSocialListLogic(Services services)
    : m_services(std::move(services)),
      m_coordinator(m_services.coordinator ? m_services.coordinator : &PetCoordinatorApi::real()),
      m_cancel(CancelToken::create())
{
    if (!m_services.session) m_services.session = [] { return Account::instance().sessionGeneration(); };
    if (!m_services.fetch) m_services.fetch = &PetSocialListLogic::fetchList;
    // Taken once and never renewed: a later account session makes valid() false for this object.
    m_generation = m_services.session();
    const std::function<qint64()> session = m_services.session;
    m_guard = std::make_unique<AccountRequestGuard>(session, [this] { return valid(); });
}

PetSocialListLogic::~PetSocialListLogic()
{
    m_guard->dispose();
    m_cancel->cancel();
}

bool PetSocialListLogic::valid() const
{
    return !m_disposed && !m_closed && m_coordinator->ready() && m_services.session() == m_generation;
}

QCoro::Task<core::Json> PetSocialListLogic::fetchList(bool history, int page, QString keyword,
                                                      std::shared_ptr<CancelToken> cancel)
{
    // Query parameters, encoded by the client: a keyword never reaches the path.
    core::Json query = history ? core::Json{{"page", page}} : core::Json{{"page", page}, {"keyword", keyword.toStdString()}};
    QCoro::Task<ResponseEntity> sending = accountRequest(history ? API::petSocialHistory() : API::petSocialFriends(),
                                                         {.query = std::move(query), .cancelToken = std::move(cancel)});
    const ResponseEntity reply = co_await std::move(sending);
    // A failure of the road (no reply from the service) reads as the list's own text.
    if (reply.failureKind != HttpFailureKind::none) throw std::runtime_error("social list request failed");
    // A refusal carries the service's own message to the user through StateError; a blank one
    // falls back to kFailed.
    if (!reply.isSuccess()) {
        const QString message = reply.message.trimmed();
        throw StateError(message.isEmpty() ? QString::fromUtf8(kFailed) : message);
    }
    co_return reply.data;
}

QCoro::Task<> PetSocialListLogic::load(bool next, std::optional<QString> search, std::optional<bool> showHistory)
{
    if (!valid()) co_return;
    // A next page waits for its turn, but a first page may start during a running load and takes
    // its place.
    if (next && (m_loading || !m_hasMore)) co_return;
    // Keeps the object alive while the coroutine is suspended, even if the owner lets go of it.
    const std::shared_ptr<PetSocialListLogic> self = shared_from_this();
    if (showHistory) m_showHistory = *showHistory;
    if (search) m_search = *search;
    const AccountRequestGuard::Check check = m_guard->start(QStringLiteral("list"));
    const int pageToLoad = next ? m_page + 1 : 1;
    // A fresh load empties both lists, so rows of the other tab or an earlier search are not shown
    // while it runs.
    if (!next) {
        m_friends.clear();
        m_records.clear();
        m_page = 0;
        m_total = 0;
        m_hasMore = false;
    }
    m_loading = true;
    m_error.clear();
    m_changes.notify();

    const Fetch fetch = m_services.fetch;
    try {
        QCoro::Task<core::Json> fetching = fetch(m_showHistory, pageToLoad, m_search.trimmed(), m_cancel);
        const core::Json data = co_await std::move(fetching);
        // Both checks are repeated after the wait, since another load or a session change may have
        // come in between. apply() stays inside the try so that an unreadable reply also ends as
        // an error text.
        if (check() && valid()) apply(data, pageToLoad);
    } catch (const StateError &error) {
        if (check() && valid()) m_error = error.message();
    } catch (...) {
        if (check() && valid()) m_error = QString::fromUtf8(kFailed);
    }
    // A superseded load leaves m_loading alone, because the flag now belongs to the newer one.
    if (check() && valid()) {
        m_loading = false;
        m_changes.notify();
    }
}

void PetSocialListLogic::apply(const core::Json &data, int page)
{
    if (!data.is_object()) throw std::runtime_error("social list reply is not an object");
    const core::Json list = data.value("list", core::Json());
    if (!list.is_array()) throw std::runtime_error("social list reply has no list");
    // The whole page is read before anything changes: a page with an unreadable row
    // leaves the rows shown so far as they are.
    if (m_showHistory) {
        QList<PetSocialRecordEntity> rows;
        for (const core::Json &item : list) rows.append(PetSocialRecordEntity::fromJson(item));
        mergeByKey(m_records, rows, [](const PetSocialRecordEntity &r) { return r.id; });
        const core::Json cursor = data.value("readCursor", core::Json());
        // Marking as read runs on its own; the rows do not wait for it.
        if (cursor.is_number() && integerOf(cursor) > 0) {
            QCoro::Task<> marking = m_coordinator->markSocialRead(integerOf(cursor));
            core::spawnDetached(std::move(marking), QStringLiteral("PetSocialListLogic.read"));
        }
    } else {
        QList<PetFriendEntity> rows;
        for (const core::Json &item : list) rows.append(PetFriendEntity::fromJson(item));
        mergeByKey(m_friends, rows, [](const PetFriendEntity &f) { return f.userId; });
    }
    // Moved on only after the merge, so after a failed page 3 m_page is still 2 and the next
    // attempt asks for page 3 again.
    m_page = page;
    m_total = integerOf(data.value("total", core::Json()));
    // With a page size of 20 and a total of 45, page 2 has more (40 < 45) and page 3 does not
    // (60). An empty page stops the paging whatever the total says.
    m_hasMore = !list.empty() && qint64(page) * kPageSize < m_total;
}

void PetSocialListLogic::sessionChanged()
{
    if (m_disposed || m_closed) return;
    // Rows are dropped before the notification, so listeners never redraw the old session's data.
    if (!valid()) {
        m_closed = true;
        m_guard->invalidate();
        m_cancel->cancel();
        m_coordinatorSubscription.cancel();
        m_friends.clear();
        m_records.clear();
        m_loading = false;
        m_hasMore = false;
    }
    m_changes.notify();
}

// Can be called repeatedly. Replacing the notifier drops its listeners, and m_disposed keeps a
// load that resumes later from writing anything.
void PetSocialListLogic::dispose()
{
    if (m_disposed) return;
    m_disposed = true;
    m_coordinatorSubscription.cancel();
    m_guard->dispose();
    m_cancel->cancel();
    m_changes = PetChangeNotifier();
}
