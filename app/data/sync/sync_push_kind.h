#pragma once

// The common push of one kind of record: read the kind's dirty rows, put the logged-in
// user's id into each payload (in memory only), send them as one JSON array, write the
// service's acknowledgement back (SyncUploadAck), and announce the ids as a `syncing`
// event. A refusal goes to the id repair first; a kind that can meet a content-version
// conflict pulls and pushes again, at most twice.
//
// One bad row never stops the sync of everything after it. A row that cannot be read
// into a payload, or that the service refuses on its own, is skipped with a warning and
// counted in the run's failure text; it keeps its dirty mark, so nothing is lost and the
// next run offers it again, while the other rows of the kind are still uploaded. A
// refusal is narrowed down to its rows by sending the batch again in halves, within a
// small budget of extra requests (sendNarrowingRefusals, which the chapter batches use
// too); a refusal that is not about rows (storage, login, device, network, server)
// stops the push as before.
//
// Some kinds answer in an envelope of their own, {conflict, usnMap, …}: the service may
// refuse the whole upload because one row clashes with what it holds. Such a kind
// settles the conflict by changing local rows and pushes again; each conflict id is
// settled at most once per push of the kind. A conflict the client cannot settle (one
// that comes back, one without an id, a settlement that could not be made) leaves its
// row behind like a refused row: kept dirty, counted in the run's ending, and the rest
// of the kind goes up while the push goes on to the later kinds. A conflict that names
// no row of the upload leaves the whole upload behind.

#include "data/http/api.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_upload_ack.h"
#include "data/sync/sync_util.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ResponseEntity;
enum class SyncDataCategory;

// A refusal of an upload because of a conflict, as the reply's data tells it.
struct SyncPushConflict {
    // The id of the local row in conflict, as text; empty when the reply names none.
    QString conflictId;
    QString conflictType;
    // The text to show when the conflict cannot be settled here; none when not sent.
    std::optional<QString> conflictReason;
    // The service's current row (the kind's cloud row key), when it still holds one.
    std::optional<core::Json> cloudRow;
    // Writing plans: the revision the service expects next, as sent (null when absent).
    core::Json nextRevision;

    static SyncPushConflict fromReply(const core::Json &data, const QString &cloudRowKey);
};

// How a kind that answers in the conflict envelope reads its replies.
struct SyncPushConflicts {
    QString cloudRowKey;   // "cloudForeshadow"
    QString conflictText;  // "伏笔同步冲突": a conflict that cannot be settled, without a reason
    QString malformedText; // an acknowledgement without a usnMap object
    QString ackFailedText; // the acknowledgement could not be written
    // Each conflict id is settled once per push of the kind; an empty id, or one met
    // again, leaves its row behind (its reason, else conflictText, is logged).
    bool settleEachIdOnce = true;
    // What a settlement came to: local rows changed so that the upload can go again;
    // failed after its one error event; left for a later run (nobody could decide: the
    // settlement noted the gap of the run) and the kind's rows stay dirty while the run
    // goes on; or not settled at all: the conflict's row is left behind (kept dirty,
    // counted) and the rest of the kind goes up without it.
    enum class Outcome { pushAgain, failed, leftOut, leftBehind };
    using Settle = std::function<QCoro::Task<Outcome>(std::shared_ptr<SyncUtil> engine, SyncPushConflict conflict,
                                                      WriterSession session)>;
    Settle settle;

    // The reason the reply gave, else conflictText.
    QString unsettledText(const SyncPushConflict &conflict) const;
};

struct SyncPushKind {
    // Extra requests one push may spend on finding the rows a refusal is about.
    static constexpr int kRefusalIsolationBudget = 32;
    static constexpr const char *kAckFailed = "事务操作失败";

    SyncDataCategory category;
    QString dataType; // "volume", as the service and the id repair name it
    QString word;     // "分卷", for the log lines
    API endpoint;
    QString table;
    // A stored row as its payload (the record's JSON form); throws for a row that
    // cannot be read.
    SyncUploadAck::ToPayload toPayload;
    SyncUploadAck::Options ackOptions = {};
    // Set for the kinds the service may refuse with a content-version conflict: the
    // data type of that conflict and the pull (from 0, not full) that answers it.
    std::optional<QString> contentVersionDataType = {};
    std::function<QCoro::Task<bool>(std::shared_ptr<SyncUtil> engine, WriterSession session)> pullAfterContentConflict =
        {};
    // Set for kinds that prepare their payloads themselves (books upload their covers
    // first and carry the counts their list query adds): the payloads of every pass,
    // the user id included, and the ids of dirty rows that could not be read into one
    // (each left behind and counted once, as for every kind); none when the kind could
    // not prepare them and has fired its error event. Without it the kind's dirty rows
    // are read from `table`.
    struct PreparedPayloads {
        PreparedPayloads() = default;
        PreparedPayloads(QList<core::Json> payloads) : payloads(std::move(payloads)) {}
        QList<core::Json> payloads;
        QStringList unreadable;
    };
    using ReadPayloads =
        std::function<QCoro::Task<std::optional<PreparedPayloads>>(std::shared_ptr<SyncUtil> engine, WriterSession)>;
    ReadPayloads readPayloads = {};
    // Set for kinds acknowledged row by row through their own mapper: true when every
    // payload was acknowledged in one committed transaction (a reply that misses a
    // payload gives false). Without it SyncUploadAck::apply does it.
    using Acknowledge =
        std::function<QCoro::Task<bool>(QList<core::Json> payloads, core::Json usnById, WriterSession session)>;
    Acknowledge acknowledge = {};
    // The order the dirty rows are read and uploaded in (an ORDER BY of the engine's own,
    // never outside input).
    QString orderBy = QStringLiteral("rowid");
    // Set for the kinds that answer in the conflict envelope.
    std::optional<SyncPushConflicts> conflicts = {};
    // Run at the start of every pass, before the rows are read (a repair of the rows);
    // false after its error event.
    using BeforePass = std::function<QCoro::Task<bool>(std::shared_ptr<SyncUtil> engine, WriterSession session)>;
    BeforePass beforePass = {};
    // Asked with the payloads before each pass uploads them: upload them; fail the push
    // (after its error event); or leave them all behind for a later run (kept dirty,
    // counted) while the push goes on.
    enum class UploadCheck { upload, failed, leaveBehind };
    using BeforeUpload = std::function<UploadCheck(const QList<core::Json> &payloads, std::shared_ptr<SyncUtil> engine,
                                                   WriterSession session)>;
    BeforeUpload beforeUpload = {};
    // Told the payloads of every acknowledged upload (the kind's further events).
    using AfterAck = std::function<void(const QList<core::Json> &payloads)>;
    AfterAck afterAck = {};

    // "条分卷数据", "上传分卷数据成功，更新本地数据事务操作失败", "上传分卷失败:"
    QString countSuffix() const;
    QString ackFailureText() const;
    QString pushFailurePrefix() const;

    // The plain kinds of the book tree.
    static SyncPushKind volume();
    static SyncPushKind statistic();

    // One push of the kind's dirty rows. False after exactly one error event.
    static QCoro::Task<bool> run(SyncPushKind kind, std::shared_ptr<SyncUtil> engine, WriterSession session);

    // A refusal the service gave because of the rows themselves (as opposed to the
    // account, the device, the storage, the network or the server).
    static bool isRowRefusal(const ResponseEntity &reply);

    // ---- narrowing a refusal down to its rows (every kind, chapters included) ----------
    // What one request of a push came to: its outcome (after its own events), or a
    // refusal about the rows themselves, with the reply's status and message.
    struct Attempt {
        SyncUtil::PushPassOutcome outcome = SyncUtil::PushPassOutcome::succeeded;
        bool rowsRefused = false;
        int status = 0;
        QString message;
    };
    using SendRows = std::function<QCoro::Task<Attempt>(QList<core::Json> payloads)>;
    // Shared by every request of one push of a kind (all its passes): the extra requests
    // it may still spend, and the rows it left behind.
    struct RefusalState {
        int budget = kRefusalIsolationBudget;
        QSet<QString> skippedIds;
    };
    // Leaves the row behind: kept dirty, counted once in the run's failure text (once per
    // run, also when a later step of the run leaves it behind again).
    static void skipRow(SyncUtil &engine, RefusalState &state, const QString &dataType, const QString &id);
    // Rows that could not be read into payloads: each left behind (logged once).
    static void skipUnreadableRows(SyncUtil &engine, RefusalState &state, const QString &dataType,
                                   const QStringList &ids);
    // A conflict the client cannot settle: its row is left behind when it is one of
    // `sentIds`, else every row sent (logged once with `reason`).
    static void skipUnsettledConflict(SyncUtil &engine, RefusalState &state, const QString &dataType,
                                      const QString &conflictId, const QStringList &sentIds, const QString &reason);
    // Drops the rows this push left behind already: a later pass does not offer them again.
    static void dropSkippedRows(core::SqlRows &rows, const RefusalState &state);
    // Sends `payloads` through `send`. A refusal about the rows is narrowed down by
    // sending each half again, within the state's budget, until a refused row stands
    // alone; that row is left behind and the rest go up. Past the budget the refusal
    // fails the push with its message (logged after `failurePrefix`).
    static QCoro::Task<SyncUtil::PushPassOutcome> sendNarrowingRefusals(std::shared_ptr<SyncUtil> engine,
                                                                        QString dataType, QString failurePrefix,
                                                                        QList<core::Json> payloads, SendRows send,
                                                                        std::shared_ptr<RefusalState> state,
                                                                        WriterSession session);
    // The "id" of a payload (its JSON text when it is not a text).
    static QString payloadId(const core::Json &payload);

    // Fires `text` as the push's error event.
    static void report(const std::shared_ptr<SyncUtil> &engine, const QString &text, const WriterSession &session);
};
