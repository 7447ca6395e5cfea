/*
 * Fetches the journal page by page and keeps the pages read so far, for a panel that listens for
 * changes. load() builds the query from the current kind, chapter, cursor and snapshot, awaits the
 * reply through the injected fetch or _request(), and hands it to apply(), which commits it as a
 * whole. select() starts another listing, and viewed() reports what has been seen. The cancel
 * token stops a request, and the guard's check tells a resumed load whether its result still
 * counts, so after the wait it changes state only where that check passes.
 */
#include "pages/pet/journal/pet_journal_logic.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/account_request.h"
#include "data/http/cancel_token.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/kit/pet_json_lookup.h"
#include "utils/state_error.h"

#include <QSet>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace {

bool petJournalKnownKind(const QString &kind)
{
    return kind == QLatin1String("memories") || kind == QLatin1String("daily") || kind == QLatin1String("stories");
}

// A load that is no longer current: never shown.
class PetJournalStale : public std::runtime_error {
public:
    PetJournalStale() : std::runtime_error("journal request no longer current") {}
};

// The entries read from `rows` whose key is neither among `shown` (when `more`: the
// pages shown so far) nor taken by an earlier row.
template<typename Entity, typename KeyOf>
QList<Entity> petJournalNewEntries(const core::Json &rows, const QList<Entity> &shown, bool more, KeyOf keyOf)
{
    QSet<std::decay_t<decltype(keyOf(std::declval<const Entity &>()))>> seen;
    if (more)
        for (const Entity &e : shown) seen.insert(keyOf(e));
    QList<Entity> fresh;
    for (const core::Json &row : rows) {
        Entity entry = Entity::fromJson(row);
        // With ids 9 and 8 shown, a next page of 8, 7, 7 yields a single 7: the 8 is known from
        // `shown`, the second 7 from the row before it. A first page ignores `shown`, since it is
        // about to replace it.
        if (seen.contains(keyOf(entry))) continue;
        seen.insert(keyOf(entry));
        fresh.append(std::move(entry));
    }
    return fresh;
}

} // namespace

std::optional<qint64> petJournalInteger(const core::Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            // A value such as 9223372036854775808 fits 64 unsigned bits but would turn negative as
            // a qint64, so it is refused rather than wrapped.
            if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
            return qint64(u);
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Out of range (or not finite): not a position this client can hold.
        if (!std::isfinite(d) || std::abs(d) >= 9.2e18) return std::nullopt;
        // The 9.2e18 bound lies just under 2^63, so the cast stays defined. Truncation goes toward
        // zero: 2.9 gives 2 and -2.9 gives -2.
        return qint64(std::trunc(d));
    }
    return std::nullopt;
}

std::shared_ptr<PetJournalLogic> PetJournalLogic::create()
{
    return create(Services());
}

std::shared_ptr<PetJournalLogic> PetJournalLogic::create(Services services)
{
    // The constructor is private, which rules out make_shared. Shared ownership is required,
    // because load() and select() call shared_from_this().
    return std::shared_ptr<PetJournalLogic>(new PetJournalLogic(std::move(services)));
}

PetJournalLogic::PetJournalLogic(Services services)
    : m_services(std::move(services)),
      m_coordinator(m_services.coordinator ? m_services.coordinator : &PetCoordinatorApi::real()),
      m_cancelToken(CancelToken::create())
{
    if (!m_services.session) m_services.session = [] { return Account::instance().sessionGeneration(); };
    m_generation = m_services.session();
    m_guard = std::make_unique<AccountRequestGuard>(m_services.session, [this] { return valid(); });
}

PetJournalLogic::~PetJournalLogic()
{
    m_guard->dispose();
    m_cancelToken->cancel();
}

bool PetJournalLogic::valid() const
{
    return !m_disposed && !m_closed && m_coordinator->ready() && m_services.session() == m_generation;
}

QCoro::Task<core::Json> PetJournalLogic::_request(PetCoordinatorApi &coordinator, std::function<qint64()> session,
                                                  core::Json query, std::shared_ptr<CancelToken> cancelToken)
{
    // Taken before the refresh is awaited, so that a session change during the wait shows up in
    // the comparison below.
    const qint64 generation = session();
    const auto cursor = query.find("cursor");
    const bool firstPage = cursor == query.end() || !cursor->is_string() || cursor->get<std::string>().empty();
    if (firstPage) {
        // A listing starts from a fresh home: progress, chapters and rewards come with it.
        QCoro::Task<bool> refreshing = coordinator.refresh();
        const bool refreshed = co_await std::move(refreshing);
        if (!refreshed) throw StateError(QString::fromUtf8(kOffline));
    }
    if (session() != generation || !coordinator.ready()) throw PetJournalStale();
    if (cancelToken && cancelToken->isCancelled()) throw PetJournalStale();

    // Query parameters, encoded by the client: a cursor never reaches the path.
    QCoro::Task<ResponseEntity> sending =
        accountRequest(API::petJournal(), {.query = std::move(query), .cancelToken = std::move(cancelToken)});
    const ResponseEntity reply = co_await std::move(sending);
    if (reply.failureKind != HttpFailureKind::none || !reply.isSuccess())
        throw StateError(QString::fromUtf8(kNotUpdated));
    co_return reply.data;
}

QCoro::Task<> PetJournalLogic::load(bool more)
{
    // One load at a time: a second call during a load returns at once, so the same cursor is not
    // requested twice.
    if (!valid() || m_loading) co_return;
    if (more && !(m_loaded && m_hasMore)) co_return;
    // Keeps the object alive while the coroutine is suspended, even if the panel lets go of its
    // pointer.
    const std::shared_ptr<PetJournalLogic> self = shared_from_this();
    const AccountRequestGuard::Check check = m_guard->start(QStringLiteral("page"));
    m_loading = true;
    m_error.clear();
    notify();

    core::Json query = core::Json::object();
    query["kind"] = m_kind.toStdString();
    if (!m_chapter.isEmpty()) query["chapter"] = m_chapter.toStdString();
    // A next page sends back the cursor and snapshot of the last applied reply. A first page sends
    // an empty cursor and 0, and the empty cursor is what makes _request() refresh the home.
    query["cursor"] = more ? m_nextCursor.toStdString() : std::string();
    query["snapshot"] = more ? m_snapshot : qint64(0);
    try {
        QCoro::Task<core::Json> requesting =
            m_services.fetch ? m_services.fetch(std::move(query), m_cancelToken)
                             : _request(*m_coordinator, m_services.session, std::move(query), m_cancelToken);
        const core::Json data = co_await std::move(requesting);
        // apply() throws on an unreadable reply; that lands in the catch-all below and shows as
        // kNotUpdated, with the earlier pages intact.
        if (check()) apply(data, more);
    } catch (const StateError &error) {
        if (check()) m_error = error.message();
    } catch (...) {
        // A load that is no longer current (PetJournalStale among them) fails the check
        // by now and ends silently.
        if (check()) m_error = QString::fromUtf8(kNotUpdated);
    }
    // An outdated load must leave m_loading alone: after select() the flag already belongs to the
    // newer load.
    if (check()) {
        m_loading = false;
        notify();
    }
}

void PetJournalLogic::apply(const core::Json &data, bool more)
{
    if (!data.is_object()) throw std::runtime_error("journal reply is not an object");
    const core::Json *list = petJsonField(data, "list", &core::Json::is_array);
    if (!list) throw std::runtime_error("journal reply has no list");
    const core::Json *progress = petJsonField(data, "progress", &core::Json::is_object);
    if (!progress) throw std::runtime_error("journal reply has no progress");
    const auto snapshot = data.find("snapshot");
    const std::optional<qint64> position = snapshot == data.end() ? std::nullopt : petJournalInteger(*snapshot);
    if (!position) throw std::runtime_error("journal reply has no snapshot");

    // Everything is read before anything changes: a reply with an unreadable entry
    // leaves the pages shown so far as they are.
    const PetProgressEntity readProgress = PetProgressEntity::fromJson(*progress);
    // Only the new entries are read into lists of their own: the pages shown stay shared.
    QList<PetMemoryEntity> memories;
    QList<PetDiaryDayEntity> days;
    // The first occurrence wins, also against an earlier entry of the same reply.
    if (m_kind == QLatin1String("daily"))
        days = petJournalNewEntries(*list, m_days, more, [](const PetDiaryDayEntity &d) { return d.day; });
    else
        memories = petJournalNewEntries(*list, m_memories, more, [](const PetMemoryEntity &m) { return m.id; });
    QString nextCursor;
    const auto cursor = data.find("nextCursor");
    if (cursor != data.end() && cursor->is_string()) nextCursor = QString::fromStdString(cursor->get<std::string>());
    const auto hasMore = data.find("hasMore");

    // A first page replaces the lists, and not before its reply has been read, so a reload keeps
    // the old rows until then. Resetting the read cursor lets viewed() report again after a
    // reload, even at an unchanged snapshot.
    if (!more) {
        m_readCursor = 0;
        m_memories.clear();
        m_days.clear();
    }
    m_memories.append(std::move(memories));
    m_days.append(std::move(days));
    m_progress = readProgress;
    m_snapshot = *position;
    m_nextCursor = nextCursor;
    m_hasMore = hasMore != data.end() && hasMore->is_boolean() && hasMore->get<bool>();
    m_loaded = true;
}

QCoro::Task<> PetJournalLogic::select(QString kind, QString chapterCode)
{
    if (!valid()) co_return;
    if (!petJournalKnownKind(kind)) co_return;
    const QString chapter = kind == QLatin1String("stories") ? chapterCode : QString();
    if (kind == m_kind && chapter == m_chapter) co_return;
    const std::shared_ptr<PetJournalLogic> self = shared_from_this();
    // The running request keeps the old token, so cancelling that one cannot stop the new load.
    // Invalidating the guard makes the old load's check fail, and m_loading has to be cleared
    // below for load() to get past its own one-at-a-time test.
    m_cancelToken->cancel();
    m_cancelToken = CancelToken::create();
    m_guard->invalidate();
    m_kind = kind;
    m_chapter = chapter;
    m_loading = m_loaded = m_hasMore = false;
    m_nextCursor.clear();
    m_error.clear();
    m_snapshot = 0;
    m_readCursor = 0;
    m_memories.clear();
    m_days.clear();
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

void PetJournalLogic::viewed()
{
    if (!valid() || !m_loaded || m_loading) return;
    m_coordinator->observe(QStringLiteral("diary"));
    // With snapshot 40 and read cursor 0 this reports 40; a second call compares 40 with 40 and
    // stays quiet. The cursor is raised before the call goes out, so frames drawn meanwhile do not
    // repeat it.
    if (m_kind == QLatin1String("memories") && m_readCursor < m_snapshot) {
        m_readCursor = m_snapshot;
        // A failed report is retried with the next listing that reaches further.
        QCoro::Task<> marking = m_coordinator->markJournalRead(m_snapshot);
        core::spawnDetached(std::move(marking), QStringLiteral("PetJournalLogic.read"));
    }
}

void PetJournalLogic::syncSession()
{
    // A coordinator that is not ready also counts as invalid here, and closing is final: once
    // m_closed is set, valid() stays false even if the coordinator becomes ready again.
    if (m_disposed || m_closed || valid()) return;
    m_closed = true;
    m_guard->invalidate();
    m_cancelToken->cancel();
    m_memories.clear();
    m_days.clear();
    m_progress.reset();
    m_loading = m_loaded = false;
    notify();
}

void PetJournalLogic::dispose()
{
    // Unlike syncSession(), this sends no notice and leaves the lists as they are; a load still
    // suspended finds its check failed and ends without touching them.
    if (m_disposed) return;
    m_disposed = true;
    m_guard->dispose();
    m_cancelToken->cancel();
    m_changes = PetChangeNotifier();
}
