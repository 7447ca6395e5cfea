/*
 * Hides items, flips the show-hidden switch and queues pending visibility rows again, each bound
 * to the account session it started in. An action notes the session generation and compares it
 * again after a wait before it goes on to a further step, because the account can change while a
 * coroutine is suspended. Row writes go through visibilityTransaction(), which checks the captured
 * session as well. Preferences and sync are told only after the transaction has ended. retry()
 * leads through a confirmation to _retryConfirmed(), which reads the rows, and on to _requeue(),
 * which writes them.
 */
#include "widget/visibility/content_visibility_actions.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/local/account_session_source.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/content_visibility_query.h"
#include "data/local/mapper/tb_content_visibility.h"
#include "data/local/tb_base.h"
#include "data/local/writer_db.h"
#include "data/sync/content_visibility_policy.h"
#include "data/sync/sync_util.h"
#include "utils/log_util.h"
#include "utils/pending_save_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"

#include <QSet>

namespace {

// Holds the generations with a display switch under way. It is a set and not one flag, because a
// switch of an ended session may still be finishing while the new session starts its own.
QSet<qint64> &visibilityDisplaySessions()
{
    static QSet<qint64> sessions;
    static const bool registered = core::registerSingletonReset([] { visibilityDisplaySessions().clear(); });
    Q_UNUSED(registered);
    return sessions;
}

qint64 visibilityGeneration()
{
    return AccountSessionSource::current().sessionGeneration();
}

bool visibilitySessionHolds(qint64 generation)
{
    return visibilityGeneration() == generation;
}

bool visibilitySessionHoldsLoggedIn(qint64 generation)
{
    return visibilitySessionHolds(generation) && AccountSessionSource::current().isLogin();
}

void visibilityToast(const char *message)
{
    core::spawnDetached(HUDUtil::showToast(QString::fromUtf8(message)), QStringLiteral("ContentVisibilityActions.toast"));
}

void visibilityLogFailure(const char *prefix, std::exception_ptr error)
{
    LogUtil::e(QString::fromUtf8(prefix) + core::describeException(error), QString(), false);
}

// `body(transaction)` in one transaction of the logged-in user's database; the session
// is confirmed first and before the commit, so work of an ended session writes nothing.
// Errors roll back and reach the caller.
template<typename F>
QCoro::Task<void> visibilityTransaction(WriterSession session, F body)
{
    // The nested coroutines hold body and session by reference. That works because this frame
    // awaits the whole run and so outlives them.
    auto inDatabase = [&body, &session](WriterDB::Handle db) -> QCoro::Task<void> {
        auto scoped = [&body, &session](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
            session.check();
            QCoro::Task<void> work = body(WriterTransaction{std::move(txn), session});
            co_await work;
            session.check();
        };
        QCoro::Task<void> transaction = db->transaction(scoped);
        co_await transaction;
    };
    QCoro::Task<void> running = WriterDB::instance().useOnlineDatabase(inDatabase, session);
    co_await running;
}

QStringList visibilityDistinctIds(const QStringList &ids)
{
    // The set tells whether an id was seen, the list keeps the order of first occurrence: b, a, b
    // becomes b, a.
    QStringList out;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (seen.contains(id)) continue;
        seen.insert(id);
        out << id;
    }
    return out;
}

} // namespace

QCoro::Task<bool> ContentVisibilityActions::setHidden(QString targetType, QStringList targetIds, bool hidden)
{
    const QStringList ids = visibilityDistinctIds(targetIds);
    if (ids.isEmpty()) co_return false;
    // Taken before the first wait. Read later, it could already belong to another account, and the
    // comparisons below would then hold for the wrong session.
    const qint64 generation = visibilityGeneration();
    if (!AccountSessionSource::current().isLogin()) co_return false;
    const WriterSession session = WriterSession::capture();
    int written = 0;
    try {
        // The flush lies inside the try, so when it throws nothing is hidden and the action ends
        // with the toast and log line below.
        QCoro::Task<> flushing = PendingSaveUtil::flushAll();
        co_await flushing;
        if (!visibilitySessionHolds(generation)) co_return false;

        // Unknown types are refused before any SQL is built.
        ContentVisibilityQuery::checkedTargetType(targetType);
        QStringList resolved;
        for (const QString &id : ids) resolved << ContentVisibilityPolicy::resolveId(targetType, id);
        // Different ids may resolve to the same one, so duplicates are dropped a second time.
        resolved = visibilityDistinctIds(resolved);
        auto writing = [&targetType, &resolved, hidden, &written](WriterTransaction transaction) -> QCoro::Task<void> {
            const TBContentVisibility mapper(transaction);
            QCoro::Task<int> changing = mapper.setHiddenWhereLive(targetType, resolved, hidden);
            written = co_await std::move(changing);
        };
        QCoro::Task<void> transaction = visibilityTransaction(session, writing);
        co_await std::move(transaction);
        // The rows may be committed by now, but the notice, the sync mark and the toasts below
        // would reach the current account, so an ended session stops here.
        if (!visibilitySessionHolds(generation)) co_return false;
        // No row was written, so nobody is notified and the caller gets false.
        if (written == 0) {
            visibilityToast(kNothingLeft);
            co_return false;
        }
    } catch (...) {
        // The toast is meant for the session that asked; the log line is written either way.
        if (visibilitySessionHolds(generation)) visibilityToast(kNotSaved);
        visibilityLogFailure(kSetFailedLog, std::current_exception());
        co_return false;
    }
    ContentVisibilityPreferences::notify(true);
    if (SyncUtil::exists()) SyncUtil::instance().setIsExistsDirty(true);
    visibilityToast(hidden ? kHidden : kUnhidden);
    co_return true;
}

bool ContentVisibilityActions::isTogglingDisplay()
{
    return visibilityDisplaySessions().contains(visibilityGeneration());
}

QCoro::Task<> ContentVisibilityActions::toggleDisplay(bool memo)
{
    const qint64 generation = visibilityGeneration();
    if (visibilityDisplaySessions().contains(generation)) co_return;
    // There is no wait between the test and this insert, so a second call on the UI thread cannot
    // slip in between.
    visibilityDisplaySessions().insert(generation);
    // Tells the handler below which step failed: true while the editors are being saved, false
    // once the switch itself is being stored.
    bool saving = true;
    try {
        if (visibilitySessionHoldsLoggedIn(generation)) {
            // The new value is fixed before the wait, so the switch turns away from what was set
            // when the user asked, even if the setting moves meanwhile.
            const bool value = !ContentVisibilityPreferences::showHidden(memo);
            QCoro::Task<> flushing = PendingSaveUtil::flushAll();
            co_await std::move(flushing);
            if (visibilitySessionHolds(generation) && AccountSessionSource::current().isLogin()) {
                saving = false;
                QCoro::Task<> storing = ContentVisibilityPreferences::setShowHidden(value, memo);
                co_await std::move(storing);
            }
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed: the switch ends silently.
    } catch (...) {
        if (visibilitySessionHolds(generation)) visibilityToast(saving ? kContentNotSaved : kDisplayNotSaved);
        visibilityLogFailure(kToggleFailedLog, std::current_exception());
    }
    // Reached after success, failure and a session change alike, since both handlers swallow the
    // exception. A co_return inside the try would skip this line and leave the session's switch
    // blocked.
    visibilityDisplaySessions().remove(generation);
}

void ContentVisibilityActions::retry()
{
    // Noted when the question is asked, so a confirmation given after an account change does
    // nothing in _retryConfirmed().
    const qint64 generation = visibilityGeneration();
    CustomAlertDialog alert;
    alert.title = QString::fromUtf8(kRetryTitle);
    alert.content = QString::fromUtf8(kRetryContent);
    alert.cancelText = QStringLiteral("取消");
    alert.confirmText = QStringLiteral("确定");
    alert.tag = QString::fromLatin1(kRetryTag);
    // Captures only the number: alert is a local that ends with this function, while the answer
    // may come later.
    alert.onConfirm = [generation] {
        core::spawnDetached(_retryConfirmed(generation), QStringLiteral("ContentVisibilityActions.retry"));
    };
    alert.show();
}

QCoro::Task<> ContentVisibilityActions::_retryConfirmed(qint64 generation)
{
    // capture() below is given no generation, so this test has to come before it with no wait in
    // between.
    if (!visibilitySessionHoldsLoggedIn(generation)) co_return;
    try {
        const TBContentVisibility reader(WriterSession::capture());
        QCoro::Task<QList<ContentVisibilityEntity>> reading = reader.pending(true);
        QList<ContentVisibilityEntity> rows = co_await std::move(reading);
        QCoro::Task<> requeuing = _requeue(generation, std::move(rows));
        co_await std::move(requeuing);
    } catch (...) {
        if (visibilitySessionHoldsLoggedIn(generation)) visibilityToast(kRetryUnfinished);
        visibilityLogFailure(kRetryFailedLog, std::current_exception());
    }
}

QCoro::Task<> ContentVisibilityActions::_requeue(qint64 generation, QList<ContentVisibilityEntity> rows)
{
    // Reading the rows was a wait, so the session is tested again before a new capture.
    if (!visibilitySessionHolds(generation)) co_return;
    const WriterSession session = WriterSession::capture();
    // rows is a by-value parameter and lives in this coroutine's frame, so the reference holds
    // until the transaction has been awaited.
    auto rewriting = [&rows](WriterTransaction transaction) -> QCoro::Task<void> {
        const TBContentVisibility mapper(transaction);
        for (const ContentVisibilityEntity &read : rows) {
            QCoro::Task<std::optional<ContentVisibilityEntity>> finding = mapper.find(read.targetType, read.targetId);
            const std::optional<ContentVisibilityEntity> now = co_await std::move(finding);
            // A change the author made since the rows were read is newer: it stays.
            if (!now || now->dirty < 1 || now->localRevision != read.localRevision) continue;
            // The hidden value stays as it is, and the write itself makes the row a fresh pending
            // change. A row read at revision 4 and now at 5 was passed over above.
            QCoro::Task<void> change = mapper.setHidden(now->targetType, now->targetId, now->hidden == 1);
            co_await std::move(change);
        }
    };
    QCoro::Task<void> transaction = visibilityTransaction(session, rewriting);
    co_await std::move(transaction);
    if (!visibilitySessionHoldsLoggedIn(generation)) co_return;
    ContentVisibilityPreferences::notify(true);
    // Started after the transaction has ended, so the sync finds the rewritten rows committed.
    SyncUtil::instance().startSync(SyncTriggerSource::manual);
}
