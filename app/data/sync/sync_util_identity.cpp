// The sync engine's memory of replaced record ids and the views that listen for new
// replacements.

#include "data/sync/sync_util.h"

#include "core/async.h"
#include "data/local/writer_db.h"
#include "utils/log_util.h"

#include <QSet>

namespace {

// Remembers, for one signed-in user, which record ids were replaced by which, and tells registered
// owners about new replacements. _publishIdentityRepair first merges a result into that memory and
// then awaits the listeners one by one in registration order, so a listener that calls
// resolveIdentity already gets the new ids. An owner that registers later is handed the whole
// memory through a detached call. The memory counts only while m_identityRepairUserId equals the
// current user, and the next merge under another user empties it.
QCoro::Task<void> runHandler(SyncIdentityRepairHandler handler, SyncIdentityRepairResult result)
{
    handler(result);
    co_return;
}

// Calls one listener; its failure is logged and goes no further.
QCoro::Task<void> callGuarded(SyncIdentityRepairListener listener, SyncIdentityRepairResult result, QString failurePrefix)
{
    try {
        // Making the task sits inside the try as well, so a listener that throws before it returns
        // a task is logged like one that fails later.
        QCoro::Task<void> call = listener(std::move(result));
        co_await call;
    } catch (...) {
        LogUtil::e(failurePrefix + core::describeException(std::current_exception()));
    }
}

// Where `id` ends up in `fresh`, following chains (a→b, b→c gives c) and stopping at a
// cycle.
QString finalTarget(const QMap<QString, QString> &fresh, QString id)
{
    // The start id counts as seen: with a→b and b→a, asking for a ends at a itself, which
    // rememberIdentityRepairs then drops. An id without an entry comes back unchanged.
    QSet<QString> seen{id};
    for (auto it = fresh.constFind(id); it != fresh.cend(); it = fresh.constFind(id)) {
        id = it.value();
        if (seen.contains(id)) break;
        seen.insert(id);
    }
    return id;
}

} // namespace

// Gives the id back unchanged whenever no replacement applies, so callers need no special case.
// One lookup is enough here, as chains are followed when a result is merged.
QString SyncUtil::resolveIdentity(const QString &kind, const QString &id) const
{
    if (id.isEmpty()) return id;
    const auto &n = *m_neighbours;
    if (!n.isLogin()) return id;
    const std::optional<qint64> user = n.userId();
    // The first test matters because two empty optionals compare equal.
    if (!user || user != m_identityRepairUserId) return id;
    const auto kindIt = m_identityRepairs.constFind(kind);
    if (kindIt == m_identityRepairs.cend()) return id;
    return kindIt.value().value(id, id);
}

void SyncUtil::registerIdentityRepairListener(QObject *owner, SyncIdentityRepairListener listener)
{
    if (!owner || !listener) {
        LogUtil::w(QStringLiteral("忽略无效的同步标识监听"));
        return;
    }
    // One entry per owner: a second registration swaps the listener and keeps the existing
    // destroyed connection.
    auto it = std::find_if(m_identityListeners.begin(), m_identityListeners.end(),
                           [owner](const IdentityListener &l) { return l.key == owner; });
    if (it != m_identityListeners.end()) {
        // Keeps its place in the calling order.
        it->listener = listener;
    } else {
        IdentityListener entry;
        entry.owner = owner;
        entry.key = owner;
        entry.listener = listener;
        // A weak pointer, so the connection does not keep the engine alive; once the engine is
        // gone, the signal does nothing. The captured owner serves only as a key to compare and is
        // not dereferenced.
        const std::weak_ptr<SyncUtil> weak = weak_from_this();
        entry.destroyedConnection = QObject::connect(owner, &QObject::destroyed, [weak, owner] {
            if (auto self = weak.lock()) self->unregisterIdentityRepairListener(owner);
        });
        m_identityListeners.push_back(std::move(entry));
    }

    const auto &n = *m_neighbours;
    if (!n.isLogin() || m_identityRepairs.isEmpty()) return;
    const std::optional<qint64> user = n.userId();
    if (!user || user != m_identityRepairUserId) return;
    const SyncIdentityRepairResult all(m_identityRepairs);
    core::spawnDetached(callGuarded(listener, all, QStringLiteral("恢复页面同步标识失败: ")),
                        QStringLiteral("SyncUtil.registerIdentityRepairListener"));
}

void SyncUtil::registerIdentityRepairListener(QObject *owner, SyncIdentityRepairHandler handler)
{
    // Wrapping an empty handler would give a listener that is not empty and slips past the check
    // in the other overload, so an empty listener is passed on instead.
    if (!handler) {
        registerIdentityRepairListener(owner, SyncIdentityRepairListener());
        return;
    }
    registerIdentityRepairListener(owner, SyncIdentityRepairListener([handler](SyncIdentityRepairResult result) {
                                       return runHandler(handler, std::move(result));
                                   }));
}

void SyncUtil::unregisterIdentityRepairListener(QObject *owner)
{
    auto it = std::find_if(m_identityListeners.begin(), m_identityListeners.end(),
                           [owner](const IdentityListener &l) { return l.key == owner; });
    if (it == m_identityListeners.end()) return;
    // The connection is read from the entry, so it is cut before the erase makes the iterator
    // invalid.
    QObject::disconnect(it->destroyedConnection);
    m_identityListeners.erase(it);
}

bool SyncUtil::hasIdentityRepairListener(const QObject *owner) const
{
    return std::any_of(m_identityListeners.cbegin(), m_identityListeners.cend(),
                       [owner](const IdentityListener &l) { return l.key == owner && l.owner; });
}

SyncIdentityRepairResult SyncUtil::rememberedIdentityRepairs() const
{
    return SyncIdentityRepairResult(m_identityRepairs);
}

void SyncUtil::rememberIdentityRepairs(const SyncIdentityRepairResult &result)
{
    const auto &n = *m_neighbours;
    const std::optional<qint64> user = n.userId();
    if (!n.isLogin() || !user) return;
    // Ids of another user must not mix with this one's.
    if (m_identityRepairUserId != user) {
        m_identityRepairs.clear();
        m_identityRepairUserId = user;
    }
    const auto &byKind = result.byKind();
    for (auto kindIt = byKind.cbegin(); kindIt != byKind.cend(); ++kindIt) {
        const QMap<QString, QString> &fresh = kindIt.value();
        QMap<QString, QString> &known = m_identityRepairs[kindIt.key()];
        // Ids remembered as replaced by one that is replaced now move on to its newest.
        for (auto it = known.begin(); it != known.end(); ++it) it.value() = finalTarget(fresh, it.value());
        // Runs after the older entries have moved on. Known a→b with fresh b→c gives a→c and b→c;
        // known a→b with fresh b→a gives a→a, erased below, and b→a.
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) known.insert(it.key(), finalTarget(fresh, it.key()));
        // An id that came back to itself is no replacement.
        for (auto it = known.begin(); it != known.end();) it = it.key() == it.value() ? known.erase(it) : std::next(it);
        // The lookup above creates an entry for the kind; an empty one left behind would make
        // isEmpty() false and send new listeners an empty result.
        if (known.isEmpty()) m_identityRepairs.remove(kindIt.key());
    }
}

QCoro::Task<void> SyncUtil::_publishIdentityRepair(SyncIdentityRepairResult result, WriterSession session)
{
    auto self = shared_from_this();
    WriterDB::checkSessionScope(session);
    self->rememberIdentityRepairs(result);

    // The listeners as they are now, in order; one that goes meanwhile is skipped.
    std::vector<const QObject *> order;
    // Keys rather than iterators, because listeners can register or unregister during the waits
    // below and change the container.
    order.reserve(self->m_identityListeners.size());
    for (const IdentityListener &l : self->m_identityListeners) order.push_back(l.key);

    for (const QObject *key : order) {
        const auto it = std::find_if(self->m_identityListeners.cbegin(), self->m_identityListeners.cend(),
                                     [key](const IdentityListener &l) { return l.key == key; });
        if (it == self->m_identityListeners.cend() || !it->owner) continue;
        // A copy, so the function outlives its entry if the owner unregisters while the task runs.
        const SyncIdentityRepairListener listener = it->listener;
        // Outside the try, so an exception from this check ends the whole publication instead of
        // being logged as one listener's failure.
        WriterDB::checkSessionScope(session);
        try {
            QCoro::Task<void> call = listener(result);
            co_await call;
        } catch (const WriterDatabaseSessionChangedException &) {
            // Only a session that has really ended stops the loop; otherwise the exception is
            // logged and the next listener gets its turn.
            if (!session.isCurrent()) throw;
            const QString error = core::describeException(std::current_exception());
            LogUtil::e(QStringLiteral("更新页面同步标识失败: ") + error, error);
        } catch (...) {
            // The description stands in for the stack trace, as for the run's own errors.
            const QString error = core::describeException(std::current_exception());
            LogUtil::e(QStringLiteral("更新页面同步标识失败: ") + error, error);
        }
    }
}
