/*
 * Pushes the dirty rows of one record kind, described by a SyncPushKind value, and reports the
 * result as a bool. run drives passes: each collects payloads afresh, hands them to
 * sendNarrowingRefusals, and that calls pushKindSend for each batch. pushKindSend turns a reply
 * into an Attempt, going through pushKindReadEnvelope when the kind has conflict rules. The passes
 * share one RefusalState (request budget and rows left behind) and one set of conflict ids already
 * met. An outcome of identityRepaired or contentVersionConflict asks for another pass, so a pass
 * must leave out the ids in skippedIds or the same refusal would return.
 */
#include "data/sync/sync_push_kind.h"

#include "data/http/api.h"
#include "data/sync/sync_enums.h"
#include "data/sync/sync_feedback_policy.h"
#include "data/sync/sync_request.h"
#include "data/sync/sync_run_steps.h"
#include "data/sync/sync_util.h"
#include "entity/book/volume_entity.h"
#include "entity/http/response_entity.h"
#include "entity/statistic/statistic_entity.h"
#include "event/app_events.h"
#include "utils/log_util.h"

#include <QSet>

#include <algorithm>

namespace {

using PushKindOutcome = SyncUtil::PushPassOutcome;

// The conflicts settled in one push of a kind: one that comes back is not settled again.
using PushKindHandledConflicts = QSet<QString>;

// Numbers become their JSON text, so an id sent as 42 gives "42", the same text payloadId makes of
// a numeric id; skipUnsettledConflict relies on that match. Null, booleans, objects and arrays
// give an empty text, which reads as "not named".
QString pushKindConflictText(const core::Json &value)
{
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number()) return QString::fromStdString(value.dump());
    return {};
}

// A reply in the conflict envelope: the conflict settled (push again) or refused, or the
// usnMap to acknowledge.
struct PushKindEnvelope {
    // Set when the envelope already decided the request, so nothing is acknowledged; empty when
    // usnById is to be written back.
    std::optional<PushKindOutcome> outcome;
    core::Json usnById;
};

// The parameters are taken by value because the coroutine outlives the call expression: its frame
// keeps its own copies across each co_await. `handled` and `state` are shared pointers so that
// what is recorded here is seen by later requests and passes.
QCoro::Task<PushKindEnvelope> pushKindReadEnvelope(SyncPushKind kind, std::shared_ptr<SyncUtil> engine,
                                                  core::Json data, WriterSession session,
                                                  std::shared_ptr<PushKindHandledConflicts> handled,
                                                  std::shared_ptr<SyncPushKind::RefusalState> state, QStringList sentIds)
{
    // Refers into this frame's own copy of `kind`; the caller must have checked that conflicts is
    // set.
    const SyncPushConflicts &rules = *kind.conflicts;
    const auto flag = data.find("conflict");
    // Only a JSON true counts as a conflict. A missing flag, false, or another type such as 1 or
    // "true" falls through to the usnMap check below.
    if (flag != data.end() && flag->is_boolean() && flag->get<bool>()) {
        const SyncPushConflict conflict = SyncPushConflict::fromReply(data, rules.cloudRowKey);
        LogUtil::w(QStringLiteral("云端同步冲突 kind=") + kind.dataType + QStringLiteral(", id=") + conflict.conflictId +
                   QStringLiteral(", type=") + conflict.conflictType +
                   QStringLiteral(", cloudRow=") + (conflict.cloudRow ? QStringLiteral("1") : QStringLiteral("0")));
        // Not settled here: the row stays dirty and counted, the rest goes up again.
        const auto leaveBehind = [&] {
            SyncPushKind::skipUnsettledConflict(*engine, *state, kind.dataType, conflict.conflictId, sentIds,
                                                rules.unsettledText(conflict));
            // Reports identityRepaired although no id was repaired: the service refused the whole
            // upload, so the other rows need a new pass. Each such round adds at least one sent id
            // to skippedIds, which makes the next upload smaller and keeps the rounds from going
            // on without end.
            return PushKindEnvelope{PushKindOutcome::identityRepaired, {}};
        };
        // Example: conflict "a" is settled in the first pass and the rows go up again; if the
        // second reply names "a" once more, it is left behind and the third pass goes without it.
        // With settleEachIdOnce off, neither the empty id nor the repeat is caught here, so settle
        // itself has to stop the repetition.
        if (rules.settleEachIdOnce) {
            if (conflict.conflictId.isEmpty() || handled->contains(conflict.conflictId)) co_return leaveBehind();
            // Recorded before the settlement runs, so an attempt counts whatever it comes to.
            handled->insert(conflict.conflictId);
        }
        QCoro::Task<SyncPushConflicts::Outcome> settling = rules.settle(engine, conflict, session);
        const SyncPushConflicts::Outcome settled = co_await settling;
        // The session may have ended while the settlement was awaited; its result must not be
        // acted on before this check.
        session.check();
        switch (settled) {
        case SyncPushConflicts::Outcome::pushAgain:
            // A settled conflict pushes the kind again, as a repaired id does.
            co_return PushKindEnvelope{PushKindOutcome::identityRepaired, {}};
        case SyncPushConflicts::Outcome::leftOut:
            // Nothing acknowledged: the rows stay dirty for a later run, the push goes on.
            co_return PushKindEnvelope{PushKindOutcome::succeeded, {}};
        case SyncPushConflicts::Outcome::leftBehind: co_return leaveBehind();
        case SyncPushConflicts::Outcome::failed: break;
        }
        // No event is fired here, since a failed settlement has already fired its own; a second
        // one would break run's promise of exactly one.
        co_return PushKindEnvelope{PushKindOutcome::failed, {}};
    }
    // Without a usnMap object nothing says which rows were accepted, so the push fails before any
    // acknowledgement is written and the rows keep their dirty mark.
    const auto usnMap = data.find("usnMap");
    if (usnMap == data.end() || !usnMap->is_object()) {
        LogUtil::e(kind.pushFailurePrefix() + rules.malformedText);
        SyncPushKind::report(engine, rules.malformedText, session);
        co_return PushKindEnvelope{PushKindOutcome::failed, {}};
    }
    co_return PushKindEnvelope{std::nullopt, *usnMap};
}

// One request of a plain kind's push: everything but a refusal about the rows, which
// the caller narrows down.
QCoro::Task<SyncPushKind::Attempt> pushKindSend(SyncPushKind kind, std::shared_ptr<SyncUtil> engine,
                                                QList<core::Json> payloads, WriterSession session,
                                                std::shared_ptr<PushKindHandledConflicts> handled,
                                                std::shared_ptr<SyncPushKind::RefusalState> state, int contentRetries)
{
    using Attempt = SyncPushKind::Attempt;
    // Kept in payload order and used three times: to match a conflict to its row, to name the rows
    // in the id repair, and to announce them after the acknowledgement.
    QStringList ids;
    SyncRequest request;
    request.data = core::Json::array();
    for (const core::Json &payload : payloads) {
        ids << SyncPushKind::payloadId(payload);
        request.data.push_back(payload);
    }
    QCoro::Task<ResponseEntity> sending = engine->_requestSync(kind.endpoint, request, session);
    const ResponseEntity reply = co_await sending;

    if (reply.isSuccess() && reply.data.is_object()) {
        // A plain kind's reply data is itself the map of acknowledgements; a kind with conflict
        // rules carries it one level down, under usnMap, and replaces this value.
        core::Json usnById = reply.data;
        if (kind.conflicts) {
            QCoro::Task<PushKindEnvelope> reading =
                pushKindReadEnvelope(kind, engine, reply.data, session, handled, state, ids);
            const PushKindEnvelope envelope = co_await reading;
            // Settled, left behind or failed: the acknowledgement and the `syncing` event below
            // are both passed over.
            if (envelope.outcome) co_return Attempt{.outcome = *envelope.outcome};
            usnById = envelope.usnById;
        }
        // Either way the acknowledgement covers just the payloads of this request. When a batch
        // was split, a half that is already acknowledged stays so even if a later half fails.
        QCoro::Task<bool> acknowledging =
            kind.acknowledge ? kind.acknowledge(payloads, usnById, session)
                             : SyncUploadAck::apply(kind.toPayload, payloads, kind.table, usnById, kind.ackOptions,
                                                    session);
        const bool acknowledged = co_await acknowledging;
        // A transaction of an ended session did not commit: the run stops without a word.
        session.check();
        // The service has taken the rows but the local write failed, so they still count as dirty
        // and are offered again by a later run.
        if (!acknowledged) {
            LogUtil::e(kind.ackFailureText());
            SyncPushKind::report(engine,
                                 kind.conflicts ? kind.conflicts->ackFailedText
                                                : QString::fromUtf8(SyncPushKind::kAckFailed),
                                 session);
            co_return Attempt{.outcome = PushKindOutcome::failed};
        }
        // Announced only after the acknowledgement is written, so listeners are not told of ids
        // whose local rows are still unconfirmed. A split batch fires one event per accepted part.
        SyncStateUpdateDetails more;
        more.syncDataDirection = SyncDataDirection::push;
        more.syncDataCategory = kind.category;
        more.syncDataIdList = ids;
        engine->_fireEvent(SyncStateUpdateEvent(reply.message, SyncStatus::syncing, more), session);
        if (kind.afterAck) kind.afterAck(payloads);
        co_return Attempt{};
    }

    // Reached for a refusal and also for a success whose data is no object. The version conflict
    // is looked for before the id repair, and both the data type and the pull must be set, because
    // run's pull calls that function without testing it. Once contentRetries no longer allows a
    // retry, the reply is judged by the steps below.
    if (kind.contentVersionDataType && kind.pullAfterContentConflict &&
        SyncUtil::_mayRetryContentVersionConflict(reply, *kind.contentVersionDataType, contentRetries))
        co_return Attempt{.outcome = PushKindOutcome::contentVersionConflict};

    const std::shared_ptr<SyncRunSteps> steps = engine->runSteps();
    QCoro::Task<_IdentityRepairStatus> repairing =
        steps->repairIdentityConflict(engine, reply, kind.category, kind.dataType, ids, session);
    const _IdentityRepairStatus repair = co_await repairing;
    // Repaired ids are local changes the sent payloads don't carry, so the rows must be read again
    // in a new pass rather than this batch resent.
    if (repair == _IdentityRepairStatus::repaired) co_return Attempt{.outcome = PushKindOutcome::identityRepaired};
    if (repair == _IdentityRepairStatus::failed) co_return Attempt{.outcome = PushKindOutcome::failed};

    // No event and no error log here: the caller may still isolate the row and succeed, and it
    // fires the error itself if it can't.
    if (SyncPushKind::isRowRefusal(reply))
        co_return Attempt{.rowsRefused = true, .status = reply.status, .message = reply.message};

    // A success that gets this far had no object as data, so its own message would mislead; the
    // fixed text for a malformed reply is shown instead.
    const QString message = reply.isSuccess() ? QString::fromUtf8(SyncUtil::kMalformedSyncReply) : reply.message;
    LogUtil::e(kind.pushFailurePrefix() + message);
    engine->_fireEvent(SyncStateUpdateEvent(message, SyncStatus::error), session);
    co_return Attempt{.outcome = PushKindOutcome::failed};
}

} // namespace

// An absent id gives an empty text, and an id that is not a string gives its JSON text, so 42
// becomes "42". This text is the key of skippedIds, so each place that skips or filters rows has
// to build it the same way.
QString SyncPushKind::payloadId(const core::Json &payload)
{
    const auto it = payload.find("id");
    if (it == payload.end()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// The set is both the guard against counting a row twice and the filter for later passes. The row
// in the database is not touched, which is how it keeps its dirty mark.
void SyncPushKind::skipRow(SyncUtil &engine, RefusalState &state, const QString &dataType, const QString &id)
{
    if (state.skippedIds.contains(id)) return;
    state.skippedIds.insert(id);
    engine._noteSkippedRow(dataType, id);
}

void SyncPushKind::skipUnreadableRows(SyncUtil &engine, RefusalState &state, const QString &dataType,
                                      const QStringList &ids)
{
    // A row that cannot be read stays dirty for the next run; the others still go up.
    for (const QString &id : ids) {
        // Tested here as well as in skipRow so that a row found unreadable again in a later pass
        // is not logged again.
        if (state.skippedIds.contains(id)) continue;
        LogUtil::w(QStringLiteral("无法读取的待上传数据已跳过 kind=") + dataType + QStringLiteral(", id=") + id);
        skipRow(engine, state, dataType, id);
    }
}

void SyncPushKind::skipUnsettledConflict(SyncUtil &engine, RefusalState &state, const QString &dataType,
                                         const QString &conflictId, const QStringList &sentIds, const QString &reason)
{
    // Example: with "a" and "b" sent, a conflict on "b" leaves only "b" behind, while a conflict
    // on "c" or on an empty id leaves both, since nothing tells which row caused it.
    const QStringList rows = sentIds.contains(conflictId) ? QStringList{conflictId} : sentIds;
    for (const QString &id : rows) {
        if (state.skippedIds.contains(id)) continue;
        LogUtil::w(QStringLiteral("无法处理的同步冲突已跳过，保留在本机 kind=") + dataType + QStringLiteral(", id=") + id +
                   QStringLiteral(", conflictId=") + conflictId + QStringLiteral(", reason=") + reason);
        skipRow(engine, state, dataType, id);
    }
}

// For callers that hold raw rows; run filters by payload id instead. Rows that remain keep their
// order.
void SyncPushKind::dropSkippedRows(core::SqlRows &rows, const RefusalState &state)
{
    if (state.skippedIds.isEmpty()) return;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&state](const core::SqlRow &row) {
                                  return state.skippedIds.contains(row.value(QStringLiteral("id")).toString());
                              }),
               rows.end());
}

// Works by recursion on halves, first half before second, so rows go up in their original order.
// `state` is shared by the whole recursion: the budget is one sum for all branches, not an
// allowance per branch.
QCoro::Task<SyncUtil::PushPassOutcome> SyncPushKind::sendNarrowingRefusals(std::shared_ptr<SyncUtil> engine,
                                                                           QString dataType, QString failurePrefix,
                                                                           QList<core::Json> payloads, SendRows send,
                                                                           std::shared_ptr<RefusalState> state,
                                                                           WriterSession session)
{
    QCoro::Task<Attempt> sending = send(payloads);
    const Attempt attempt = co_await sending;
    // Success, failure and the outcomes that ask for a new pass all go back unchanged; only a
    // refusal about rows leads to splitting.
    if (!attempt.rowsRefused) co_return attempt.outcome;

    // A refusal about the rows: find them, leave them behind, send the rest.
    if (payloads.size() == 1) {
        // Tested before the budget, so a lone refused row can be left behind even when no budget
        // remains. It counts as success so that the other half still goes up.
        const QString id = payloadId(payloads.front());
        LogUtil::w(QStringLiteral("云端拒绝上传的数据已跳过 kind=") + dataType + QStringLiteral(", id=") + id +
                   QStringLiteral(", status=") + QString::number(attempt.status) + QStringLiteral(", message=") +
                   attempt.message);
        skipRow(*engine, *state, dataType, id);
        co_return PushKindOutcome::succeeded;
    }
    if (state->budget >= 2) {
        // Both halves are paid for before the first is sent. A budget of 32 thus allows 16 splits
        // in all passes together. One bad row among 8 takes three splits (8 to 4, 2, 1), which is
        // 6 extra requests and leaves 26.
        state->budget -= 2;
        // Rounds down: 5 rows become 2 and 3. With at least two rows neither half is empty, so the
        // recursion always shrinks.
        const qsizetype half = payloads.size() / 2;
        QCoro::Task<PushKindOutcome> first =
            sendNarrowingRefusals(engine, dataType, failurePrefix, payloads.mid(0, half), send, state, session);
        const PushKindOutcome firstOutcome = co_await first;
        // Anything but success ends the pass before the second half is sent. After a repair or a
        // conflict its payloads may be out of date, and the next pass reads them again.
        if (firstOutcome != PushKindOutcome::succeeded) co_return firstOutcome;
        QCoro::Task<PushKindOutcome> second =
            sendNarrowingRefusals(engine, dataType, failurePrefix, payloads.mid(half), send, state, session);
        co_return co_await second;
    }

    // Two or more rows are still refused together and the budget is spent. The refusal has fired
    // no event so far, so the one error event is fired here.
    LogUtil::e(failurePrefix + attempt.message);
    engine->_fireEvent(SyncStateUpdateEvent(attempt.message, SyncStatus::error), session);
    co_return PushKindOutcome::failed;
}

namespace {

// Going through the entity gives the payload the record's JSON form rather than the raw columns.
// An exception thrown on the way is caught in run, which leaves that one row behind.
template<typename Record>
core::Json pushKindRecordPayload(const core::Json &row)
{
    return Record::fromJson(row).toJson();
}

} // namespace

QString SyncPushKind::countSuffix() const
{
    return QStringLiteral("条") + word + QStringLiteral("数据");
}

QString SyncPushKind::ackFailureText() const
{
    return QStringLiteral("上传") + word + QStringLiteral("数据成功，更新本地数据事务操作失败");
}

QString SyncPushKind::pushFailurePrefix() const
{
    return QStringLiteral("上传") + word + QStringLiteral("失败:");
}

// Sets no optional hooks, so run reads the dirty rows from `table` in rowid order and
// SyncUploadAck::apply writes the acknowledgement. The designated initializers must follow the
// order in which the fields are declared.
SyncPushKind SyncPushKind::volume()
{
    return SyncPushKind{.category = SyncDataCategory::volume,
                        .dataType = QStringLiteral("volume"),
                        .word = QStringLiteral("分卷"),
                        .endpoint = API::pushVolume(),
                        .table = QStringLiteral("book_volume"),
                        .toPayload = pushKindRecordPayload<VolumeEntity>};
}

SyncPushKind SyncPushKind::statistic()
{
    return SyncPushKind{.category = SyncDataCategory::statistic,
                        .dataType = QStringLiteral("statistic"),
                        .word = QStringLiteral("统计"),
                        .endpoint = API::pushStatistic(),
                        .table = QStringLiteral("book_statistic"),
                        .toPayload = pushKindRecordPayload<StatisticEntity>};
}

// Tolerates missing or mistyped fields: each one absent leaves its default, and data that is no
// object gives a conflict with an empty id.
SyncPushConflict SyncPushConflict::fromReply(const core::Json &data, const QString &cloudRowKey)
{
    SyncPushConflict conflict;
    if (!data.is_object()) return conflict;
    if (const auto id = data.find("conflictId"); id != data.end()) conflict.conflictId = pushKindConflictText(*id);
    if (const auto type = data.find("conflictType"); type != data.end())
        conflict.conflictType = pushKindConflictText(*type);
    if (const auto reason = data.find("conflictReason"); reason != data.end()) {
        const QString text = pushKindConflictText(*reason);
        // An empty reason is kept as "none", because unsettledText would otherwise prefer the
        // empty text over conflictText.
        if (!text.isEmpty()) conflict.conflictReason = text;
    }
    // A null or any other non-object value counts as no cloud row, so settlements can take a set
    // cloudRow to be an object.
    if (const auto row = data.find(cloudRowKey.toStdString()); row != data.end() && row->is_object())
        conflict.cloudRow = *row;
    if (const auto next = data.find("nextRevision"); next != data.end()) conflict.nextRevision = *next;
    return conflict;
}

QString SyncPushConflicts::unsettledText(const SyncPushConflict &conflict) const
{
    return conflict.conflictReason.value_or(conflictText);
}

void SyncPushKind::report(const std::shared_ptr<SyncUtil> &engine, const QString &text, const WriterSession &session)
{
    engine->_fireEvent(SyncStateUpdateEvent(text, SyncStatus::error), session);
}

// Example: a 503 is turned down by its status alone, while a 400 is a row refusal only if the
// policy finds no known cause in it. A message the policy learns to recognise therefore stops
// being narrowed down and fails the push instead.
bool SyncPushKind::isRowRefusal(const ResponseEntity &reply)
{
    // Only a refusal the service answered: not the road, not the login, not an
    // identity or version conflict, not the server failing.
    if (reply.isSuccess() || reply.failureKind != HttpFailureKind::none) return false;
    if (reply.status == 401 || reply.status == 409 || (reply.status >= 500 && reply.status <= 599)) return false;
    // Storage, login, device and the rest of the words that name a cause of their own.
    return SyncFeedbackPolicy::classify(reply.failureKind, reply.status, reply.message) == SyncErrorKind::unknown;
}

QCoro::Task<bool> SyncPushKind::run(SyncPushKind kind, std::shared_ptr<SyncUtil> engine, WriterSession session)
{
    // Created once per run, outside the pass: budget, skipped rows and met conflicts must survive
    // from pass to pass. Fresh ones in each pass would offer refused rows again and settle the
    // same conflict repeatedly.
    const auto state = std::make_shared<RefusalState>();
    const auto handled = std::make_shared<PushKindHandledConflicts>();
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // the closure has to outlive every task it starts. `pass` and `pull` are locals of run, which
    // stays suspended until the pushing task is done.
    auto pass = [kind, engine, session, state, handled](int contentRetries) -> QCoro::Task<PushKindOutcome> {
        const qint64 userId = session.userId().value_or(0);
        // Runs again in every pass, so the hook must cope with rows it has already repaired.
        if (kind.beforePass) {
            QCoro::Task<bool> preparing = kind.beforePass(engine, session);
            const bool prepared = co_await preparing;
            session.check();
            if (!prepared) co_return PushKindOutcome::failed;
        }
        QList<core::Json> payloads;
        if (kind.readPayloads) {
            QCoro::Task<std::optional<PreparedPayloads>> preparing = kind.readPayloads(engine, session);
            const std::optional<PreparedPayloads> prepared = co_await preparing;
            // The hook has fired its error event already, so none is added here.
            if (!prepared) co_return PushKindOutcome::failed;
            skipUnreadableRows(*engine, *state, kind.dataType, prepared->unreadable);
            // The hook isn't told what was left behind and may return those rows again; without
            // this filter the next upload would meet the same refusal.
            for (const core::Json &payload : prepared->payloads)
                if (!state->skippedIds.contains(payloadId(payload))) payloads.append(payload);
        } else {
            // Read anew in each pass, so ids repaired, rows settled and content pulled since the
            // last pass are what goes up next.
            const QString select =
                QStringLiteral("SELECT * FROM %1 WHERE dirty=1 ORDER BY %2").arg(kind.table, kind.orderBy);
            const TBBase mapper(session);
            QCoro::Task<core::SqlRows> reading = mapper.rawQuery(select);
            const core::SqlRows rows = co_await reading;

            for (const core::SqlRow &row : rows) {
                const core::Json stored = row.toJson();
                // Taken from the stored row before the conversion, so that a row whose conversion
                // throws can still be named and skipped.
                const QString id = payloadId(stored);
                if (state->skippedIds.contains(id)) continue;
                // The try block surrounds a single row, so one that throws costs only itself and
                // the loop goes on.
                try {
                    core::Json payload = kind.toPayload(stored);
                    // The user id lives in memory only; the rows never store it.
                    payload["userId"] = userId;
                    payloads.append(std::move(payload));
                } catch (const std::exception &e) {
                    LogUtil::w(QStringLiteral("无法读取的待上传数据已跳过 kind=") + kind.dataType + QStringLiteral(", id=") +
                               id + QStringLiteral(", error=") + QString::fromUtf8(e.what()));
                    skipRow(*engine, *state, kind.dataType, id);
                }
            }
        }
        // Also the normal end when every remaining dirty row has been left behind: the push
        // succeeds without sending an empty array.
        if (payloads.isEmpty()) co_return PushKindOutcome::succeeded;
        if (kind.beforeUpload) {
            switch (kind.beforeUpload(payloads, engine, session)) {
            case UploadCheck::upload: break;
            case UploadCheck::failed: co_return PushKindOutcome::failed;
            case UploadCheck::leaveBehind:
                // Every payload of the pass is counted as skipped, yet the result is success, so
                // the later kinds still get their turn.
                for (const core::Json &payload : payloads) skipRow(*engine, *state, kind.dataType, payloadId(payload));
                co_return PushKindOutcome::succeeded;
            }
        }

        LogUtil::d(QStringLiteral("需要上传") + QString::number(payloads.size()) + kind.countSuffix());
        // A plain lambda rather than a coroutine: it hands copies of its captures to pushKindSend,
        // whose frame then owns them, so the task does not depend on the closure.
        SendRows send = [kind, engine, session, handled, state, contentRetries](QList<core::Json> rows) {
            return pushKindSend(kind, engine, std::move(rows), session, handled, state, contentRetries);
        };
        QCoro::Task<PushKindOutcome> sending =
            sendNarrowingRefusals(engine, kind.dataType, kind.pushFailurePrefix(), payloads, send, state, session);
        co_return co_await sending;
    };
    auto pull = [kind, engine, session]() -> QCoro::Task<bool> {
        QCoro::Task<bool> pulling = kind.pullAfterContentConflict(engine, session);
        // Calling an empty std::function would throw; pushKindSend reports a content-version
        // conflict only when this hook is set.
        co_return co_await pulling;
    };
    QCoro::Task<bool> pushing = SyncUtil::_pushWithContentVersionRetries(pass, pull);
    co_return co_await pushing;
}
