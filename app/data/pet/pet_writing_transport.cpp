/*
 * Sends a user's stored writing events by giving PetWritingSync its concrete operations: outbox
 * reads and deletions, dating and the HTTP upload. One shared DrainContext, filled when the drain
 * starts, carries the session, clock, cancel token and current-account check through the
 * coroutines, so later steps keep the session the drain began with. Only a drain that ends with
 * true goes on to prune stored calibrations. The closing path runs the same drain under a time
 * limit, then ends it through both the check and the token.
 */
#include "data/pet/pet_writing_transport.h"

#include "core/worker_task.h"
#include "data/http/api.h"
#include "data/http/cancel_token.h"
#include "data/http/http.h"
#include "data/local/mapper/tb_pet_outbox.h"
#include "data/local/writer_session.h"
#include "data/pet/pet_async.h"
#include "data/pet/pet_clock.h"
#include "data/pet/pet_writing_sync.h"
#include "entity/http/response_entity.h"
#include "utils/hive_util.h"
#include "utils/log_util.h"
#include "utils/state_error.h"

#include <cmath>

namespace {

// Callers use this as the whole body of a guard; [[noreturn]] tells the compiler that no value has
// to follow it.
[[noreturn]] void failTransport(const char *text)
{
    throw StateError(QString::fromUtf8(text));
}

// An event counts as undated while its anchorId is empty. calibrateEvents asks this before each
// pass to see whether further work is needed.
bool anyUndated(const PetWritingSync::Events &events)
{
    for (const PetWritingEventEntity &e : events)
        if (e.anchorId.isEmpty()) return true;
    return false;
}

// Reads a JSON number as qint64 and cuts a fraction toward zero: 1700.9 gives 1700, -1.5 gives -1.
// A missing key, a null or a text throws kCalibrationPending.
qint64 integerOf(const core::Json &data, const char *key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_number()) failTransport(PetWritingTransport::kCalibrationPending);
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // Converting a double outside the qint64 range (about 9.223e18) is undefined, so the bound
        // stays just inside it. NaN would pass the comparison, because every ordering test on it
        // is false; isfinite catches it.
        if (!std::isfinite(value) || std::abs(value) >= 9.2e18) failTransport(PetWritingTransport::kCalibrationPending);
        return qint64(std::trunc(value));
    }
    return it->get<qint64>();
}

// Shared because the lambdas and coroutines of a drain each hold it across waits. The context is
// const, but the clock behind its pointer is not: calibrateEvents anchors it. `deviceId` names the
// device that `clock` belongs to.
struct DrainContext {
    std::shared_ptr<CancelToken> cancelToken;
    std::shared_ptr<PetClock> clock;
    std::function<bool()> isCurrent;
    QString deviceId;
    qint64 userId = 0;
    bool notifyTokenInvalid = true;
    WriterSession session;
};

// The worker's name for the encoding of an upload's body.
const char kEncodeWork[] = "PetWritingTransport.encode";

// The upload's body, built and encoded on a worker thread: only the hand-over and
// the request itself stay on the UI thread.
HttpEncodedBody encodeUpload(const API &api, const QString &deviceId, const PetWritingSync::Events &events)
{
    // The array keeps the order of `events`. The device id is written once beside it, so a batch
    // must hold events of a single device.
    core::Json list = core::Json::array();
    for (const PetWritingEventEntity &e : events) list.push_back(e.toRequestJson());
    core::Json data = core::Json::object();
    data["deviceId"] = deviceId.toStdString();
    data["events"] = std::move(list);
    return Http::encodeAhead(api, data);
}

QCoro::Task<core::Json> sendEvents(std::shared_ptr<const DrainContext> context, QString deviceId,
                                   PetWritingSync::Events events)
{
    const API api = API::petWriting();
    // The closure owns its events and device id, since it runs on a worker thread while this
    // coroutine is suspended.
    std::function<std::shared_ptr<const HttpEncodedBody>()> encode = [api, deviceId, events = std::move(events)] {
        return std::make_shared<const HttpEncodedBody>(encodeUpload(api, deviceId, events));
    };
    QCoro::Task<std::shared_ptr<const HttpEncodedBody>> encoding =
        core::computeInWorker(std::move(encode), kEncodeWork);
    std::shared_ptr<const HttpEncodedBody> body = co_await encoding;
    // Signed out (or switched) while the body was encoded: nothing of that account goes
    // out, and the drain stops at its own check before it reads this empty reply.
    if (!context->isCurrent()) co_return core::Json();
    // Uses the session captured at the start of the drain; capturing again here could pick up an
    // account signed in since.
    HttpRequest request{context->session};
    request.encoded = std::move(body);
    request.cancelToken = context->cancelToken;
    request.notifyTokenInvalid = context->notifyTokenInvalid;
    QCoro::Task<ResponseEntity> sending = Http::instance().request(api, std::move(request));
    const ResponseEntity reply = co_await sending;
    // Only the outer shape is checked here; whether the reply acknowledges the right events is
    // judged by PetWritingSync::replyIsTrustworthy. Throwing leaves the batch in the outbox.
    if (reply.status != 200 || !reply.data.is_object()) failTransport(PetWritingTransport::kUploadUnconfirmed);
    co_return reply.data;
}

// Dates events in at most two passes: first with the clock at hand and the stored calibrations,
// then, if some stay undated, with an anchor fetched from the service. A batch already dated
// returns without touching table or network.
QCoro::Task<PetWritingSync::Events> calibrateEvents(std::shared_ptr<const DrainContext> context, QString deviceId,
                                                    PetWritingSync::Events events)
{
    if (!anyUndated(events)) co_return events;
    // The shared clock describes the running device only. Events captured under another device id
    // get a temporary clock, so an anchor fetched for that device does not land on the shared one.
    const std::shared_ptr<PetClock> clock =
        deviceId == context->deviceId ? context->clock : std::make_shared<PetClock>();
    const qint64 userId = context->userId;
    const TBPetOutbox outbox(context->session);
    const TBPetOutbox::CalibrationReader reader = [userId](const QString &device, const QString &clockId) {
        return PetClockStore::read(userId, device, clockId);
    };
    QCoro::Task<PetWritingSync::Events> dating = outbox.calibrate(userId, events, *clock, reader);
    PetWritingSync::Events result = co_await dating;
    // A lost session returns normally here instead of throwing, because the drain checks again
    // after this wait. A fully dated batch needs no request.
    if (!context->isCurrent() || !anyUndated(result)) co_return result;

    HttpRequest request{context->session};
    request.queryParameters = core::Json::object();
    request.queryParameters["deviceId"] = deviceId.toStdString();
    request.cancelToken = context->cancelToken;
    request.notifyTokenInvalid = context->notifyTokenInvalid;
    QCoro::Task<ResponseEntity> asking = Http::instance().request(API::petClock(), std::move(request));
    const ResponseEntity reply = co_await asking;
    // Checked before the anchor is applied, so a reply arriving after a switch cannot alter the
    // clock.
    if (!context->isCurrent() || reply.status != 200 || !reply.data.is_object())
        failTransport(PetWritingTransport::kCalibrationPending);
    PetWritingTransport::anchor(*clock, reply.data);
    if (!context->isCurrent()) failTransport(PetWritingTransport::kAccountSwitched);
    // The anchor is stored before the second pass, whose reader looks into the same store. The
    // check just above keeps a calibration from being written once the account has changed.
    QCoro::Task<> remembering = PetClockStore::remember(userId, deviceId, *clock);
    co_await remembering;
    if (!context->isCurrent()) failTransport(PetWritingTransport::kAccountSwitched);
    // Starts from `result`, so dates found in the first pass are kept. There is no third attempt:
    // events still undated are returned as they are.
    QCoro::Task<PetWritingSync::Events> again = outbox.calibrate(userId, result, *clock, reader);
    co_return co_await again;
}

QCoro::Task<bool> runDrain(std::shared_ptr<const DrainContext> context, std::function<void(QString)> notice)
{
    const TBPetOutbox outbox(context->session);
    PetWritingSync::Parts parts;
    parts.ownerId = context->userId;
    parts.isCurrent = context->isCurrent;
    // The lambdas hold the outbox by value and the context by shared pointer, so none refers to a
    // local of this coroutine.
    parts.pending = [outbox](qint64 owner, QSet<QString> excluding) { return outbox.pending(owner, std::move(excluding)); };
    parts.acknowledge = [outbox](qint64 owner, QStringList ids) { return outbox.acknowledge(owner, std::move(ids)); };
    parts.calibrate = [context](QString device, PetWritingSync::Events events) {
        return calibrateEvents(context, std::move(device), std::move(events));
    };
    parts.send = [context](QString device, PetWritingSync::Events events) {
        return sendEvents(context, std::move(device), std::move(events));
    };
    parts.notice = std::move(notice);
    PetWritingSync sync(std::move(parts));
    QCoro::Task<bool> draining = sync.drain();
    const bool drained = co_await draining;
    // A stopped or failed drain skips the pruning, since rows left in the outbox may still need
    // their calibrations.
    if (!drained) co_return false;
    if (!context->isCurrent()) co_return false;
    // Read after the drain, so events it deleted no longer count as references. The live clock's
    // id is passed to prune along with them.
    QCoro::Task<QSet<QString>> reading = outbox.calibrationReferences(context->userId);
    const QSet<QString> references = co_await reading;
    if (!context->isCurrent()) co_return false;
    QCoro::Task<> pruning = PetClockStore::prune(context->userId, context->clock->clockId(), references);
    co_await pruning;
    co_return context->isCurrent();
}

QCoro::Task<> runClosing(std::shared_ptr<PetClock> clock, QString deviceId, qint64 userId,
                         std::function<bool()> stillEnding)
{
    if (!stillEnding()) co_return;
    const std::shared_ptr<CancelToken> token = CancelToken::create();
    // On the heap because the drain can outlast this coroutine's wait. `check` joins it with
    // stillEnding, so either one stops the drain.
    const auto active = std::make_shared<bool>(true);
    std::function<bool()> check = [active, stillEnding] { return *active && stillEnding(); };
    const QString key = PetWritingTransport::noticeKey(userId);
    // The notice goes to the settings under the user's key, in a detached write that the drain
    // does not wait for.
    std::function<void(QString)> notice = [key](QString text) {
        core::spawnDetached(HiveUtil().setString(key, text), QStringLiteral("PetWritingTransport.closing.notice"));
    };
    // Started behind a Completer so that the wait can give up after kClosingLimitMs while the
    // drain still exists; awaiting the drain itself would have no bound. The final false turns
    // notifyTokenInvalid off for these requests.
    core::Completer<bool> running = petasync::start(
        PetWritingTransport::drain(token, clock, check, deviceId, userId, notice, false),
        QStringLiteral("PetWritingTransport.closing"));
    QCoro::Task<bool> waiting = petasync::waitAtMost(running, PetWritingTransport::kClosingLimitMs);
    co_await waiting;
    // Whatever happened: a drain still running stops at its next check and its
    // requests end now.
    *active = false;
    token->cancel(QString::fromUtf8(PetWritingTransport::kClosingCancelled));
}

} // namespace

QString PetWritingTransport::noticeKey(qint64 userId)
{
    return QStringLiteral("pet.notice.%1").arg(userId);
}

// All three fields are read before attach is called, so a reply with one bad field throws and
// leaves the clock unchanged.
void PetWritingTransport::anchor(PetClock &clock, const core::Json &data)
{
    const auto anchorId = data.find("anchorId");
    if (anchorId == data.end() || !anchorId->is_string()) failTransport(kCalibrationPending);
    const qint64 anchorTime = integerOf(data, "anchorTime");
    const qint64 serverTime = integerOf(data, "serverTime");
    clock.attach(anchorTime, QString::fromStdString(anchorId->get<std::string>()), serverTime);
}

QCoro::Task<bool> PetWritingTransport::requestCalibration(std::shared_ptr<PetClock> clock, QString deviceId,
                                                          std::shared_ptr<CancelToken> cancelToken,
                                                          bool notifyTokenInvalid, std::function<bool()> isCurrent)
{
    HttpRequest request{WriterSession::capture()};
    request.queryParameters = core::Json::object();
    request.queryParameters["deviceId"] = deviceId.toStdString();
    request.cancelToken = std::move(cancelToken);
    request.notifyTokenInvalid = notifyTokenInvalid;
    QCoro::Task<ResponseEntity> asking = Http::instance().request(API::petClock(), std::move(request));
    const ResponseEntity reply = co_await asking;
    // These cases give false with the clock untouched, whereas a malformed object throws from
    // anchor.
    if (!isCurrent() || reply.status != 200 || !reply.data.is_object()) co_return false;
    anchor(*clock, reply.data);
    co_return true;
}

QCoro::Task<bool> PetWritingTransport::drain(std::shared_ptr<CancelToken> cancelToken, std::shared_ptr<PetClock> clock,
                                             std::function<bool()> isCurrent, QString deviceId, qint64 userId,
                                             std::function<void(QString)> notice, bool notifyTokenInvalid)
{
    // The initializers follow the field order of DrainContext, so the two must change together.
    // QCoro tasks start at once, so the session is captured during the call itself.
    auto context = std::make_shared<DrainContext>(DrainContext{std::move(cancelToken), std::move(clock),
                                                               std::move(isCurrent), std::move(deviceId), userId,
                                                               notifyTokenInvalid, WriterSession::capture()});
    QCoro::Task<bool> running = runDrain(context, std::move(notice));
    co_return co_await running;
}

SessionEndStep PetWritingTransport::closing(std::shared_ptr<PetClock> clock, QString deviceId,
                                            std::optional<qint64> userId)
{
    // The step only forwards to runClosing, whose parameters are copied into its own coroutine
    // frame. Were this lambda a coroutine, its captures would live in the lambda object and could
    // vanish during a wait.
    return [clock, deviceId, userId](std::function<bool()> stillEnding) -> QCoro::Task<> {
        if (!userId) return []() -> QCoro::Task<> { co_return; }();
        return runClosing(clock, deviceId, *userId, std::move(stillEnding));
    };
}
