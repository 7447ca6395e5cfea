/*
 * Pages a list through two coroutines, runLoad and runReload, that share one State through a
 * shared pointer. Both note the generation and the account key before sending, await the reply,
 * and touch the paging fields only if both still match. Fingerprint, session id, current page and
 * total are stored together once a page is accepted, and the next load reads them to choose
 * between the following page and a fresh start. invalidate() and dispose() raise the generation,
 * which leaves running requests to finish and drop their replies.
 */
#include "pages/circle/kit/circle_list_loader.h"

#include "data/account/account.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "entity/circle/circle_page.h"

#include <QUuid>

#include <algorithm>

struct CircleListLoader::State {
    int currentPage = 0;
    int totalPages = 1;
    bool loading = false;
    qint64 generation = 0;
    bool disposed = false;
    QString sessionId;
    std::optional<QString> fingerprint;
    AccountKeyFn accountKey;
    ReadyFn isReady;

    // A reply of the request started under `gen` and `key` may still be taken.
    bool isCurrent(qint64 gen, const QString &key) const
    {
        return !disposed && isReady() && generation == gen && accountKey() == key;
    }
    // A request never clears the flag of a newer one.
    void clearLoading(qint64 gen)
    {
        // If request A runs under 4 and a reset raises the generation to 5, A's late call changes
        // nothing and loading stays true for the reset.
        if (generation == gen) loading = false;
    }
};

namespace {

QString newSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The service dropped the list session (410): once per load the list starts again at
// page 1 of a new session. True when the caller asks again.
bool restartDroppedSession(const ResponseEntity &reply, bool &retried, QString &sessionId, int &page)
{
    // retried belongs to one load or reload, so a second 410 there is not restarted and reaches
    // the caller as an ordinary reply.
    if (reply.status != 410 || retried) return false;
    retried = true;
    sessionId = newSessionId();
    page = 1;
    return true;
}

core::Json withPage(const core::Json &map, int page)
{
    core::Json out = map.is_object() ? map : core::Json::object();
    out["page"] = page;
    return out;
}

// The arguments are taken by value because a coroutine's reference parameters could dangle once it
// is suspended.
QCoro::Task<ResponseEntity> send(API api, core::Json data, core::Json queryParameters, QString sessionId,
                                 WriterSession session)
{
    HttpRequest request{std::move(session)};
    request.data = std::move(data);
    request.queryParameters = std::move(queryParameters);
    HttpRequestOptions options;
    options.headers.set(QString::fromLatin1(CircleListLoader::kSessionHeader), sessionId);
    request.options = std::move(options);
    QCoro::Task<ResponseEntity> sending = Http::instance().request(std::move(api), std::move(request));
    co_return co_await std::move(sending);
}

using StatePtr = std::shared_ptr<CircleListLoader::State>;

QCoro::Task<std::optional<ResponseEntity>> runLoad(StatePtr s, API api, bool reset, core::Json data,
                                                   core::Json queryParameters)
{
    if (s->disposed || !s->isReady()) co_return std::nullopt;
    const QString key = s->accountKey();
    const QString fingerprint = CircleListLoader::fingerprintOf(api, key, data, queryParameters);
    const bool fresh = reset || !s->fingerprint || *s->fingerprint != fingerprint;
    QString sessionId;
    int page = 1;
    if (fresh) {
        // A fresh load does not look at loading: raising the generation makes the request in
        // flight stale, so the newest list wins.
        ++s->generation;
        sessionId = newSessionId();
    } else {
        // A next page is refused while a request runs, which keeps two calls from fetching the
        // same page, and once the last page is in: at 3 of 3 nothing is sent, at 2 of 3 page 3 is.
        if (s->loading || s->currentPage >= s->totalPages) co_return std::nullopt;
        sessionId = s->sessionId;
        page = s->currentPage + 1;
    }
    const qint64 gen = s->generation;
    s->loading = true;
    const bool hasBody = !data.is_null();
    WriterSession session = WriterSession::capture();
    bool retried = false;
    try {
        for (;;) {
            // Rebuilt each round, since a 410 sets page back to 1. The number goes into the body
            // if there is one and otherwise into the query.
            core::Json body = hasBody ? withPage(data, page) : core::Json();
            core::Json query = hasBody ? queryParameters : withPage(queryParameters, page);
            QCoro::Task<ResponseEntity> sending = send(api, std::move(body), std::move(query), sessionId, session);
            ResponseEntity reply = co_await std::move(sending);
            // Checked before the reply is used, as the state may have changed during the await.
            // The generation can still match here, for instance when only the account key changed,
            // and then clearLoading is what frees the loader.
            if (!s->isCurrent(gen, key)) {
                s->clearLoading(gen);
                co_return std::nullopt;
            }
            if (restartDroppedSession(reply, retried, sessionId, page)) continue;
            if (reply.status == 200 && !circlePageCarriesList(reply.data)) {
                // A success without a page (no data, an empty map, a page that lost its
                // list) is a broken reply, never an empty list: the paging state stays.
                s->clearLoading(gen);
                co_return CircleListLoader::_invalidPageResponse();
            }
            if (reply.status == 200 && reply.data.is_object()) {
                try {
                    // Only the numbers: the caller reads the list itself.
                    const PageEntity envelope = circlePageCountsFromJson(reply.data);
                    // Stored only after the counts were parsed, so a parse error leaves all four
                    // fields untouched. The session id is the local one, which a 410 may have
                    // replaced.
                    s->fingerprint = fingerprint;
                    s->sessionId = sessionId;
                    s->currentPage = envelope.currentPage;
                    s->totalPages = envelope.totalPage;
                } catch (const PageEntityTypeError &) {
                    // A page without a readable list is no page: the paging state stays,
                    // and the caller reads the same failure.
                }
            }
            // A reply with another status gets here with the paging fields unchanged: if page 3
            // fails, currentPage stays 2 and the next load asks for page 3 again.
            s->clearLoading(gen);
            co_return reply;
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account session ended while the request ran: a stale reply.
        s->clearLoading(gen);
        co_return std::nullopt;
    } catch (...) {
        // Without this, the flag would stay set after an error and later next-page loads would be
        // refused.
        s->clearLoading(gen);
        throw;
    }
}

QCoro::Task<std::optional<ResponseEntity>> runReload(StatePtr s, API api, CircleListLoader::SatisfiedFn isSatisfied,
                                                     core::Json queryParameters)
{
    if (s->disposed || !s->isReady()) co_return std::nullopt;
    const QString key = s->accountKey();
    const QString fingerprint = CircleListLoader::fingerprintOf(api, key, nullptr, queryParameters);
    const bool sameList = s->fingerprint && *s->fingerprint == fingerprint;
    const int pagesToReload = sameList && s->currentPage >= 1 ? s->currentPage : 1;
    QString sessionId = newSessionId();
    // Raised for the same list too, so a next-page load in flight cannot write the paging fields
    // this reload is about to replace.
    ++s->generation;
    const qint64 gen = s->generation;
    s->loading = true;
    WriterSession session = WriterSession::capture();
    try {
        core::Json items = core::Json::array();
        PageEntity last;
        bool retried = false;
        int page = 1;
        for (;;) {
            QCoro::Task<ResponseEntity> sending =
                send(api, core::Json(), withPage(queryParameters, page), sessionId, session);
            ResponseEntity reply = co_await std::move(sending);
            if (!s->isCurrent(gen, key)) {
                s->clearLoading(gen);
                co_return std::nullopt;
            }
            if (restartDroppedSession(reply, retried, sessionId, page)) {
                // Pages of the dropped session are thrown away, because the restart at page 1
                // fetches them again and keeping them would double their items.
                items = core::Json::array();
                continue;
            }
            if (reply.status != 200) {
                s->clearLoading(gen);
                co_return reply;
            }
            if (!circlePageCarriesList(reply.data)) {
                s->clearLoading(gen);
                co_return CircleListLoader::_invalidPageResponse();
            }
            PageEntity envelope = circlePageFromJson(std::move(reply.data));
            if (envelope.currentPage != page || envelope.totalPage < 0) {
                s->clearLoading(gen);
                co_return CircleListLoader::_invalidPageResponse();
            }
            for (auto &item : envelope.list) items.push_back(std::move(item));
            last = std::move(envelope);
            if (page >= last.totalPage) break;
            // With 3 pages loaded of 20, pages 1 and 2 are fetched without asking isSatisfied. The
            // check first runs after page 3 and then after each further page, up to page 13. An
            // empty isSatisfied does not stop the reload early, while a list other than the loaded
            // one stops after page 1.
            if (page >= pagesToReload) {
                if (!sameList) break;
                if (isSatisfied && isSatisfied(items)) break;
            }
            // However large the total the service claims, the reload ends here.
            if (page >= pagesToReload + CircleListLoader::kReloadExtraPages) break;
            ++page;
        }
        // Written once all pages are in, so the next load() continues in the new session behind
        // the last page reloaded.
        s->fingerprint = fingerprint;
        s->sessionId = sessionId;
        s->currentPage = last.currentPage;
        s->totalPages = last.totalPage;
        s->clearLoading(gen);
        const PageEntity whole(last.currentPage, last.pageSize, last.totalPage, last.totalCount, std::move(items));
        co_return ResponseEntity(200, QString(), whole.toJson(), HttpFailureKind::none);
    } catch (...) {
        // Unlike in runLoad, a failed request does not throw to the caller: a current reload
        // answers with the invalid page, and a stale one, such as after an account change, with
        // nothing.
        const bool current = s->isCurrent(gen, key);
        s->clearLoading(gen);
        if (current) co_return CircleListLoader::_invalidPageResponse();
        co_return std::nullopt;
    }
}

} // namespace

QString CircleListLoader::defaultAccountKey()
{
    const Account &account = Account::instance();
    return QString::number(account.sessionGeneration()) + QLatin1Char(':') + account.token().value_or(QString());
}

CircleListLoader::CircleListLoader(AccountKeyFn accountKey, ReadyFn isReady) : m_state(std::make_shared<State>())
{
    m_state->sessionId = newSessionId();
    m_state->accountKey = accountKey ? std::move(accountKey) : AccountKeyFn(&CircleListLoader::defaultAccountKey);
    m_state->isReady = isReady ? std::move(isReady) : ReadyFn([] { return Account::instance().sessionReady(); });
}

CircleListLoader::~CircleListLoader() = default;

QCoro::Task<std::optional<ResponseEntity>> CircleListLoader::load(API api, bool reset, core::Json data,
                                                                  core::Json queryParameters)
{
    return runLoad(m_state, std::move(api), reset, std::move(data), std::move(queryParameters));
}

QCoro::Task<std::optional<ResponseEntity>> CircleListLoader::reloadLoaded(API api, SatisfiedFn isSatisfied,
                                                                          core::Json queryParameters)
{
    return runReload(m_state, std::move(api), std::move(isSatisfied), std::move(queryParameters));
}

void CircleListLoader::invalidate()
{
    ++m_state->generation;
    // Cleared here because the running request no longer matches the generation, so its
    // clearLoading does nothing.
    m_state->loading = false;
    // sessionId can stay as it is: without a fingerprint the next load counts as fresh and makes a
    // new one.
    m_state->fingerprint.reset();
    m_state->currentPage = 0;
    m_state->totalPages = 1;
}

void CircleListLoader::dispose()
{
    invalidate();
    m_state->disposed = true;
}

int CircleListLoader::currentPage() const { return m_state->currentPage; }
int CircleListLoader::totalPages() const { return m_state->totalPages; }
bool CircleListLoader::loading() const { return m_state->loading; }
qint64 CircleListLoader::generation() const { return m_state->generation; }
bool CircleListLoader::isDisposed() const { return m_state->disposed; }
QString CircleListLoader::sessionId() const { return m_state->sessionId; }
std::optional<QString> CircleListLoader::fingerprint() const { return m_state->fingerprint; }

core::Json CircleListLoader::_filters(const core::Json &map)
{
    if (map.is_null()) return nullptr;
    if (!map.is_object()) return map;
    QList<QPair<QString, const core::Json *>> entries;
    entries.reserve(qsizetype(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.key() == "page") continue;
        entries.append({QString::fromStdString(it.key()), &it.value()});
    }
    // {"page": 2, "b": 1, "a": 0} becomes {"a": 0, "b": 1}, so the order in which a caller adds
    // filters does not matter. Nested objects are passed through as they are.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    core::Json out = core::Json::object();
    for (const auto &entry : entries) out[entry.first.toStdString()] = *entry.second;
    return out;
}

QString CircleListLoader::fingerprintOf(const API &api, const QString &accountKey, const core::Json &data,
                                        const core::Json &queryParameters)
{
    core::Json parts = core::Json::array();
    parts.push_back(api.url.toStdString());
    parts.push_back(api.method.toStdString());
    parts.push_back(accountKey.toStdString());
    parts.push_back(_filters(data));
    parts.push_back(_filters(queryParameters));
    // The replace handler puts a substitute character for invalid UTF-8, where the default would
    // throw.
    return QString::fromStdString(parts.dump(-1, ' ', false, core::Json::error_handler_t::replace));
}

ResponseEntity CircleListLoader::_invalidPageResponse()
{
    return ResponseEntity(-1, QString::fromUtf8(kInvalidPageMessage), nullptr, HttpFailureKind::invalidResponse);
}
