/*
 * Runs one exchange of hidden flags with the service. `_run` builds a `VisibilitySyncRun`, which
 * uploads if asked, then downloads, then finishes; a stage answers false when the session has gone
 * and throws for other failures. Requests leave through `send` with the run's one cancel token,
 * and writes go through `inTransaction`. The outcome is kept in one shared state stamped with the
 * session generation, and `error` and `hasBlockedChanges` compare that stamp with the current
 * session before they answer. Public callers enter through `run`, which hands over to the
 * scheduler, and the scheduler calls back into `_run`.
 */
#include "data/sync/content_visibility_sync.h"

#include "core/async.h"
#include "core/singletons.h"
#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/http/http.h"
#include "data/local/content_visibility_preferences.h"
#include "data/local/mapper/tb_content_visibility.h"
#include "data/local/writer_db.h"
#include "data/sync/content_visibility_sync_scheduler.h"
#include "data/sync/sync_util.h"
#include "event/app_events.h"
#include "utils/log_util.h"

#include <limits>
#include <stdexcept>

namespace {

// Outcome of the latest run, overwritten by the next one. `runSession` has no value until a first
// run starts, and it tells the readers whether `error` and `blocked` still concern the current
// session.
struct VisibilitySyncState {
    std::optional<qint64> runSession;
    QString error;
    bool blocked = false;
};

VisibilitySyncState &visibilitySyncState()
{
    static VisibilitySyncState state;
    return state;
}

// Assigning a fresh value also clears `runSession`, so after a reset the readers find no matching
// run and answer with an empty text and false.
const bool kVisibilitySyncStateReset = core::registerSingletonReset([] { visibilitySyncState() = {}; });

// A failure the Part names; its text is what the log line carries.
class VisibilitySyncFailure : public std::runtime_error {
public:
    explicit VisibilitySyncFailure(const char *text) : std::runtime_error(text) {}
};

// The answers that count as a valid receipt. "conflict" or "forbidden" therefore does not fail the
// upload; it is passed on to `acknowledgePage` with its item. Only a word outside this list fails
// the page.
const QStringList &visibilityAckStatuses()
{
    static const QStringList statuses = {QStringLiteral("ok"), QStringLiteral("conflict"), QStringLiteral("forbidden"),
                                         QStringLiteral("missing"), QStringLiteral("deleted")};
    return statuses;
}

// An integer of a reply that must be one (a cursor value); none otherwise.
std::optional<qint64> visibilityReplyInteger(const core::Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_number_integer()) return std::nullopt;
    // The integer test also accepts unsigned values, which can exceed the signed range:
    // 9223372036854775808 would turn negative in the conversion below, so it is refused here.
    if (it->is_number_unsigned() && it->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return it->get<qint64>();
}

// Whether `key` is present with a value that reads as an integer; `required` refuses
// a missing or null one. A value that does not convert would otherwise read as 0 and
// quietly show what the author hid.
bool visibilityItemIntegerReadable(const core::Json &item, const char *key, bool required)
{
    const auto it = item.find(key);
    if (it == item.end() || it->is_null()) return !required;
    return core::JsonConvert::convert<qint64>(*it).has_value();
}

// A downloaded setting, or none when it is not a valid one for a page between
// `cursor` (exclusive) and `nextUsn`.
std::optional<ContentVisibilityEntity> visibilityCloudItem(const core::Json &item, qint64 cursor, qint64 nextUsn)
{
    // These checks run before `fromJson` because the entity no longer shows whether a field was
    // missing or unreadable. `expunged` may be absent or null, while `hidden` and `usn` may not.
    if (!item.is_object()) return std::nullopt;
    if (!visibilityItemIntegerReadable(item, "hidden", true) || !visibilityItemIntegerReadable(item, "usn", true)
        || !visibilityItemIntegerReadable(item, "expunged", false))
        return std::nullopt;
    const ContentVisibilityEntity e = ContentVisibilityEntity::fromJson(item);
    if (!TBContentVisibility::isTargetType(e.targetType) || e.targetId.isEmpty()) return std::nullopt;
    if ((e.hidden != 0 && e.hidden != 1) || (e.expunged != 0 && e.expunged != 1)) return std::nullopt;
    // With a cursor of 40 and a `nextUsn` of 60, usn 41 to 60 pass, while 40 and 61 are refused. A
    // setting above `nextUsn` would lie beyond the cursor that is saved with its page.
    if (e.usn <= cursor || e.usn > nextUsn) return std::nullopt;
    return e;
}

// One run: the session it belongs to, its requests' cancellation, and what it
// downloaded so far.
class VisibilitySyncRun : public std::enable_shared_from_this<VisibilitySyncRun> {
public:
    VisibilitySyncRun(std::shared_ptr<SyncEngineNeighbours> neighbours, qint64 generation)
        : neighbours(std::move(neighbours)), generation(generation), session(WriterSession::capture()),
          cancel(CancelToken::create())
    {
    }

    // The session test: the account may still sync and it is still the run's session.
    bool holds() const
    {
        // Covers the account's right to sync, the generation given at construction and the
        // captured writer session. Awaits give other code the chance to change any of these, so
        // the stages ask again after a wait.
        return neighbours->canSyncAccountData() && neighbours->sessionGeneration() == generation
            && session.isCurrent();
    }
    // The throwing form, for `inTransaction`, which has no result to report a lost session with.
    // `_run` catches the exception, finds that `holds` is false and ends without an error text.
    void checkHolds() const
    {
        if (!holds()) throw WriterDatabaseSessionChangedException();
    }

    QCoro::Task<bool> upload();
    QCoro::Task<bool> download();
    QCoro::Task<bool> finish();

    const std::shared_ptr<SyncEngineNeighbours> neighbours;
    const qint64 generation;
    const WriterSession session;
    // Shared by all requests of the run, so a single `cancel` call reaches whichever one is still
    // out.
    const std::shared_ptr<CancelToken> cancel;
    // Set once a downloaded page with items is committed, and never taken back. A run that fails
    // on a later page can still tell the lists that something changed.
    bool displayChanged = false;

private:
    // `body(mapper)` in one transaction of the logged-in user's database; an error
    // rolls it back and reaches the caller. The session is tested before it starts,
    // at every statement and before it commits.
    template<typename F>
    QCoro::Task<void> inTransaction(F body);
    // Straight through the client: no sync retries. (A plain function: the task it
    // gives is awaited by the caller.)
    QCoro::Task<ResponseEntity> send(const API &api, core::Json data, core::Json query) const;
};

template<typename F>
QCoro::Task<void> VisibilitySyncRun::inTransaction(F body)
{
    // Keeps the run alive while this coroutine is suspended, whatever the caller does with its own
    // pointer. The other stages do the same.
    auto self = shared_from_this();
    self->checkHolds();
    const WriterSession scope = self->session;
    // The nested coroutines refer to `body` and `scope` in this frame, which is sound because this
    // function awaits the whole chain before it returns.
    auto inDatabase = [&body, &scope](WriterDB::Handle db) -> QCoro::Task<void> {
        auto scoped = [&body, &scope](std::shared_ptr<core::SqliteTransaction> txn) -> QCoro::Task<void> {
            const TBContentVisibility mapper(WriterTransaction{std::move(txn), scope});
            QCoro::Task<void> work = body(mapper);
            co_await work;
            scope.check(); // work of an ended session commits nothing
        };
        QCoro::Task<void> transaction = db->transaction(scoped);
        co_await transaction;
    };
    QCoro::Task<void> running = WriterDB::instance().useOnlineDatabase(inDatabase, scope);
    co_await running;
}

// Data and query are moved into the request, so each call needs freshly built ones. The request
// carries the run's session as well as its token.
QCoro::Task<ResponseEntity> VisibilitySyncRun::send(const API &api, core::Json data, core::Json query) const
{
    HttpRequest request{session};
    request.data = std::move(data);
    request.queryParameters = std::move(query);
    request.cancelToken = cancel;
    return Http::instance().request(api, std::move(request));
}

QCoro::Task<bool> VisibilitySyncRun::upload()
{
    auto self = shared_from_this();
    QList<ContentVisibilityEntity> pendingRows;
    // Discarding comes first and in the same transaction, so the list read next already reflects
    // it. The rows are copied out, and no transaction stays open while the network is used.
    auto reading = [&pendingRows](TBContentVisibility mapper) -> QCoro::Task<void> {
        QCoro::Task<void> discarding = mapper.discardDeletedLocalTargets();
        co_await discarding;
        QCoro::Task<QList<ContentVisibilityEntity>> listing = mapper.pending(false);
        pendingRows = co_await listing;
    };
    QCoro::Task<void> read = self->inTransaction(reading);
    co_await read;

    // The list is fixed before the first request, so rows that become pending later are not part
    // of this upload. With 250 rows the pages start at 0, 100 and 200, and `mid` gives the last
    // one just 50.
    for (qsizetype start = 0; start < pendingRows.size(); start += ContentVisibilitySync::kPageSize) {
        if (!self->holds()) co_return false;
        const QList<ContentVisibilityEntity> page = pendingRows.mid(start, ContentVisibilitySync::kPageSize);
        core::Json items = core::Json::array();
        for (const ContentVisibilityEntity &row : page) {
            core::Json item = core::Json::object();
            item["targetType"] = row.targetType.toStdString();
            item["targetId"] = row.targetId.toStdString();
            item["hidden"] = row.hidden == 1 ? 1 : 0;
            // The usn held locally goes along as the base of the change, and the reply's status
            // and state are judged against this same row.
            item["baseUsn"] = row.usn;
            items.push_back(std::move(item));
        }
        // Held in a local because `send` takes it by reference, and the task it returns is still
        // running after that call.
        const API pushApi = API::pushContentVisibility();
        QCoro::Task<ResponseEntity> sending = self->send(pushApi, std::move(items), core::Json());
        const ResponseEntity reply = co_await sending;
        if (!self->holds()) co_return false;
        if (reply.status != 200 || !reply.data.is_array()) throw VisibilitySyncFailure(ContentVisibilitySync::kUploadFailed);
        // Answers are matched to rows by position, so a reply of 99 entries for 100 rows cannot be
        // assigned and none of it is used.
        if (qsizetype(reply.data.size()) != page.size())
            throw VisibilitySyncFailure(ContentVisibilitySync::kReceiptIncomplete);

        // Every answer must belong to its item before any of them is written.
        QList<ContentVisibilityReceipt> receipts;
        receipts.reserve(page.size());
        for (qsizetype i = 0; i < page.size(); ++i) {
            const core::Json &entry = reply.data[size_t(i)];
            ContentVisibilityReceipt receipt{page[i], {}, {}};
            // An entry that is not an object, or has no text status, leaves the status empty. The
            // empty word is not in the accepted list, so such an entry fails the check below.
            if (entry.is_object()) {
                const auto word = entry.find("status");
                if (word != entry.end() && word->is_string()) receipt.status = QString::fromStdString(word->get<std::string>());
                const auto found = entry.find("state");
                if (found != entry.end()) receipt.state = ContentVisibilityEntity::fromJson(*found);
            }
            // The echoed type and id prove that position i really answers row i. One mismatch
            // fails the whole page, while pages committed earlier stay acknowledged.
            if (receipt.state.targetType != receipt.sent.targetType || receipt.state.targetId != receipt.sent.targetId
                || !visibilityAckStatuses().contains(receipt.status))
                throw VisibilitySyncFailure(ContentVisibilitySync::kReceiptMismatch);
            receipts.append(std::move(receipt));
        }
        auto acknowledging = [&receipts](TBContentVisibility mapper) -> QCoro::Task<void> {
            QCoro::Task<void> acknowledged = mapper.acknowledgePage(receipts);
            co_await acknowledged;
            QCoro::Task<void> advanced = mapper.advanceContentSyncUsn();
            co_await advanced;
        };
        QCoro::Task<void> acknowledgingPage = self->inTransaction(acknowledging);
        co_await acknowledgingPage;
    }
    co_return true;
}

QCoro::Task<bool> VisibilitySyncRun::download()
{
    auto self = shared_from_this();
    const TBContentVisibility reader(self->session);
    QCoro::Task<qint64> readingCursor = reader.cursor();
    qint64 cursor = co_await readingCursor;
    // The upper bound of this download, empty until the first page has been applied. Later
    // requests repeat it, so changes made meanwhile do not move the end of the download.
    std::optional<qint64> until;
    while (true) {
        if (!self->holds()) co_return false;
        core::Json query = core::Json::object();
        query["afterUsn"] = cursor;
        query["count"] = ContentVisibilitySync::kPageSize;
        if (until) query["untilUsn"] = *until;
        const API pullApi = API::pullContentVisibility();
        QCoro::Task<ResponseEntity> asking = self->send(pullApi, core::Json(), std::move(query));
        const ResponseEntity reply = co_await asking;
        if (!self->holds()) co_return false;
        if (reply.status != 200 || !reply.data.is_object())
            throw VisibilitySyncFailure(ContentVisibilitySync::kDownloadFailed);

        const core::Json &data = reply.data;
        const std::optional<qint64> nextUsn = visibilityReplyInteger(data, "nextUsn");
        // The service names the bound only once; from the second page on, any `untilUsn` in a
        // reply is ignored. For example, the first reply gives 90 with `nextUsn` 60, and the next
        // request asks for 60 to 90.
        const std::optional<qint64> pageUntil = until ? until : visibilityReplyInteger(data, "untilUsn");
        const auto more = data.find("hasMore");
        const bool hasMore = more != data.end() && more->is_boolean() && more->get<bool>();
        // The cursor may not go back or pass the bound. Standing still is allowed on the last
        // page, as when nothing is new, but together with `hasMore` it would request the same page
        // forever.
        if (!nextUsn || !pageUntil || *nextUsn < cursor || *nextUsn > *pageUntil || (hasMore && *nextUsn == cursor))
            throw VisibilitySyncFailure(ContentVisibilitySync::kCursorInvalid);

        QList<ContentVisibilityEntity> items;
        const auto listed = data.find("items");
        // A missing or null list counts as an empty page: nothing is applied, yet the cursor is
        // still saved. Any other value that is not an array is an error.
        if (listed != data.end() && !listed->is_null()) {
            if (!listed->is_array()) throw VisibilitySyncFailure(ContentVisibilitySync::kDataInvalid);
            for (const core::Json &item : *listed) {
                std::optional<ContentVisibilityEntity> setting = visibilityCloudItem(item, cursor, *nextUsn);
                // One bad setting refuses the whole page before anything is written. Skipping it
                // would move the cursor past a change that was never applied.
                if (!setting) throw VisibilitySyncFailure(ContentVisibilitySync::kDataInvalid);
                items.append(std::move(*setting));
            }
        }
        if (!items.isEmpty()) {
            // What the editors hold lands before the cloud's flags change what lists show.
            QCoro::Task<void> flushing = self->neighbours->flushPendingSaves();
            co_await flushing;
            if (!self->holds()) co_return false;
        }

        const qint64 reached = *nextUsn;
        // Settings and cursor are committed together. If the cursor were saved alone, a failure
        // would lose the page; as it is, a rollback leaves the old cursor and the next run asks
        // again. The flag given to `saveCursor` is true only for the last page.
        auto applying = [&items, reached, hasMore](TBContentVisibility mapper) -> QCoro::Task<void> {
            QCoro::Task<void> applied = mapper.applyCloudPage(items);
            co_await applied;
            QCoro::Task<void> saved = mapper.saveCursor(reached, !hasMore);
            co_await saved;
            QCoro::Task<void> advanced = mapper.advanceContentSyncUsn();
            co_await advanced;
        };
        QCoro::Task<void> applyingPage = self->inTransaction(applying);
        co_await applyingPage;

        self->displayChanged = self->displayChanged || !items.isEmpty();
        cursor = reached;
        if (!hasMore) break;
        until = pageUntil;
    }
    co_return true;
}

// Reached only after a complete download. It recomputes `blocked` from the rows that are still
// pending, so a block that has been resolved disappears here.
QCoro::Task<bool> VisibilitySyncRun::finish()
{
    auto self = shared_from_this();
    if (!self->holds()) co_return false;
    const TBContentVisibility reader(self->session);
    QCoro::Task<QList<ContentVisibilityEntity>> listing = reader.pending(true);
    const QList<ContentVisibilityEntity> rows = co_await listing;
    if (!self->holds()) co_return false;
    bool blocked = false;
    for (const ContentVisibilityEntity &row : rows) blocked = blocked || row.dirty == 2;
    VisibilitySyncState &state = visibilitySyncState();
    state.blocked = blocked;
    if (blocked) state.error = QString::fromUtf8(ContentVisibilitySync::kBlockedPending);
    ContentVisibilityPreferences::notify(self->displayChanged);
    // `_run` cleared the text at the start, so it is empty here unless blocked rows have just set
    // it. A run can thus exchange everything and still answer false.
    co_return state.error.isEmpty();
}

} // namespace

QCoro::Task<bool> ContentVisibilitySync::run(bool push)
{
    const std::shared_ptr<ContentVisibilitySyncScheduler> scheduler = ContentVisibilitySyncScheduler::instance();
    QCoro::Task<bool> running = scheduler->run(push);
    co_return co_await running;
}

QCoro::Task<> ContentVisibilitySync::runPullOnly()
{
    QCoro::Task<bool> running = run(false);
    co_await running;
}

QString ContentVisibilitySync::error()
{
    const auto neighbours = SyncUtil::currentNeighbours();
    const VisibilitySyncState &state = visibilitySyncState();
    // A `runSession` without a value never equals a generation, so the answer is also empty before
    // the first run.
    if (!neighbours->isLogin() || state.runSession != neighbours->sessionGeneration()) return {};
    return state.error;
}

bool ContentVisibilitySync::hasBlockedChanges()
{
    const auto neighbours = SyncUtil::currentNeighbours();
    const VisibilitySyncState &state = visibilitySyncState();
    if (!neighbours->isLogin() || state.runSession != neighbours->sessionGeneration()) return false;
    return state.blocked;
}

std::optional<qint64> ContentVisibilitySync::runSession()
{
    // Returned without the login and session tests that `error` applies, so it may name a session
    // that has already ended.
    return visibilitySyncState().runSession;
}

QCoro::Task<bool> ContentVisibilitySync::_run(bool push)
{
    const std::shared_ptr<SyncEngineNeighbours> neighbours = SyncUtil::currentNeighbours();
    const qint64 generation = neighbours->sessionGeneration();
    {
        VisibilitySyncState &state = visibilitySyncState();
        // Within one session the old `blocked` value stays until `finish` recomputes it, so it
        // also survives a failed run. The error text is cleared at once in any case.
        if (state.runSession != generation) state.blocked = false;
        state.runSession = generation;
        state.error.clear();
    }
    // Must be owned by a shared pointer, since each stage calls `shared_from_this`.
    const auto run = std::make_shared<VisibilitySyncRun>(neighbours, generation);
    // A request still out when the session changes would otherwise wait for a reply
    // that no longer belongs to anyone.
    const std::shared_ptr<CancelToken> cancel = run->cancel;
    // The subscription is a local of this coroutine and so lasts as long as the run. The handler
    // captures the token and the generation, not the run itself.
    const EventSubscription cancelOnSwitch =
        eventBus.on<AccountSessionChangedEvent>([cancel, generation](const AccountSessionChangedEvent &event) {
            if (event.generation != generation) cancel->cancel(QString::fromUtf8(SyncUtil::kSessionChangedReason));
        });

    std::exception_ptr failure;
    try {
        if (push) {
            QCoro::Task<bool> uploading = run->upload();
            // False means the session was lost, so the run leaves without an error text or a
            // notification. Real failures arrive as exceptions.
            if (!co_await uploading) co_return false;
        }
        QCoro::Task<bool> downloading = run->download();
        if (!co_await downloading) co_return false;
        QCoro::Task<bool> finishing = run->finish();
        co_return co_await finishing;
    } catch (...) {
        failure = std::current_exception();
    }
    // A changed session ends the run silently, whatever its last step said.
    if (run->holds()) {
        // The user sees the general text, while the exact cause goes to the log. Pages already
        // committed are kept, and the notification reports whether any of them changed what is
        // shown.
        visibilitySyncState().error = QString::fromUtf8(kNotSynced);
        LogUtil::e(QString::fromUtf8(kFailureLogPrefix) + core::describeException(failure),
                   QStringLiteral("ContentVisibilitySync._run"), false);
        ContentVisibilityPreferences::notify(run->displayChanged);
    }
    co_return false;
}
