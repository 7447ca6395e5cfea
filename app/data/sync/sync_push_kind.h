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
    // the user id included; none when the kind could not prepare them and has fired
    // its error event. Without it the kind's dirty rows are read from `table`.
    using ReadPayloads =
        std::function<QCoro::Task<std::optional<QList<core::Json>>>(std::shared_ptr<SyncUtil> engine, WriterSession)>;
    ReadPayloads readPayloads = {};
    // Set for kinds acknowledged row by row through their own mapper: true when every
    // payload was acknowledged in one committed transaction (a reply that misses a
    // payload gives false). Without it SyncUploadAck::apply does it.
    using Acknowledge =
        std::function<QCoro::Task<bool>(QList<core::Json> payloads, core::Json usnById, WriterSession session)>;
    Acknowledge acknowledge = {};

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
    // Leaves the row behind: kept dirty, counted once in the run's failure text.
    static void skipRow(SyncUtil &engine, RefusalState &state, const QString &id);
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
};
