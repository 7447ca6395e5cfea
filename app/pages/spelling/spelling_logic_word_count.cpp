// SpellingLogic: reporting the words typed in a running room, exactly once across lost
// connections and restarts.
//
// Protocol 1 sends differences (1008) one at a time and, after a lost reply, first reads
// the member's count from the service and sends only the excess. Protocol 2 sends the
// member's total (1010) in a report session, numbered; the outbox with the report in
// flight is on disk before the report leaves, so a lost reply or a restart sends the
// same report again, which the service counts once.

#include "pages/spelling/spelling_logic.h"

#include "core/json/json_convert.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "data/socket/packet.h"
#include "data/socket/socket.h"
#include "event/app_events.h"
#include "utils/device_util.h"
#include "utils/lenient_int.h"
#include "utils/log_util.h"

namespace {

// True only for a JSON boolean true. The string "true", the number 1, a missing key or a reply
// that is not an object give false, so a malformed reply can't pass for a success.
bool wordCountExactlyTrue(const core::Json &fields, const char *key)
{
    if (!fields.is_object()) return false;
    const auto it = fields.find(key);
    return it != fields.end() && it->is_boolean() && it->get<bool>();
}

// A missing key, a null or a non-object gives an empty string, so callers can compare error codes
// or test isEmpty() without looking at the JSON first.
QString wordCountText(const core::Json &fields, const char *key)
{
    if (!fields.is_object()) return QString();
    const auto it = fields.find(key);
    if (it == fields.end() || it->is_null()) return QString();
    return core::JsonConvert::textForm(*it);
}

QString wordCountError(std::exception_ptr error)
{
    return core::describeException(error);
}

} // namespace

// ---- typed words ---------------------------------------------------------------------------

bool SpellingLogic::canReportWordCount() const
{
    // Gate for both protocols: room and member must have the expected status, and the member must
    // be joined from this device. The send code reads it again after its waits, because the room
    // can change while a task is suspended.
    if (!m_roomInfo || m_roomInfo->status != QLatin1String("2")) return false;
    const RoomUserEntity *me = findMyRoomUser(*m_roomInfo);
    if (!me || me->status != QLatin1String("3") || !me->deviceUuid) return false;
    const QString &device = DeviceUtil::instance().deviceUuid();
    if (device.isEmpty() || *me->deviceUuid != device) return false;
    // A finished challenge stops the reports even while the room and the member still show the
    // statuses tested above. finishPersonalChallenge sets this id.
    return !(m_finishedChallengeRoomId && m_finishedChallengeRoomId == m_roomInfo->id);
}

// Entry point for typed text. The change goes into the accumulator, the new total into the outbox,
// and a save is started before any send. When the channel is down it only connects;
// onSocketLoggedIn later sends what has gathered.
void SpellingLogic::syncChangedLength(qint64 count)
{
    if (m_closed || !canReportWordCount()) return;
    if (m_wordCountAccumulator.addChange(count) == 0) return;
    if (!ensureWordCountOutbox()) return;
    m_wordCountOutbox->targetWordCount = m_wordCountAccumulator.cumulativeWordCount();
    persistWordCountOutbox();
    Socket &socket = Socket::instance();
    if (socket.isReady()) flushWordCountForCurrentProtocol();
    else socket.connectSocket();
}

// Makes sure the outbox belongs to this user, room and device. A matching one is kept with its
// session and report in flight; otherwise a new one replaces it, starting from the accumulator's
// total. False means that nothing may be reported now.
bool SpellingLogic::ensureWordCountOutbox()
{
    if (!canReportWordCount()) return false;
    const std::optional<qint64> userId = Account::instance().userId();
    const QString &device = DeviceUtil::instance().deviceUuid();
    if (!userId || !m_roomInfo || !m_roomInfo->id || device.isEmpty()) return false;
    if (m_wordCountOutbox && m_wordCountOutbox->matches(device, *m_roomInfo->id, *userId)) return true;
    m_wordCountOutbox = RoomWordCountOutbox::create(*userId, *m_roomInfo->id, device,
                                                    m_wordCountAccumulator.cumulativeWordCount());
    // A new serial marks this as another outbox. Tasks suspended over a disk write or a request
    // compare the serial they remembered and drop their result when it differs.
    ++m_wordCountOutboxSerial;
    return true;
}

// Returns a task but is not a coroutine itself: save() is called at once, with the outbox as it
// stands now. Without an outbox the task does nothing, so callers can await it without a test.
QCoro::Task<> SpellingLogic::saveWordCountOutbox()
{
    if (!m_wordCountOutbox) return []() -> QCoro::Task<> { co_return; }();
    return m_wordCountOutboxRepository->save(*m_wordCountOutbox);
}

void SpellingLogic::persistWordCountOutbox()
{
    if (!m_wordCountOutbox) return;
    // The task is passed as a parameter because a coroutine keeps its parameters in its own frame.
    // A capture would live in the lambda object, which is gone once this method returns.
    auto logged = [](QCoro::Task<> saving) -> QCoro::Task<> {
        try {
            co_await std::move(saving);
        } catch (...) {
            LogUtil::e(QStringLiteral("保存拼字房字数补报缓存失败: ") + wordCountError(std::current_exception()),
                       QStringLiteral("SpellingLogic._persistWordCountOutbox"));
        }
    };
    core::spawnDetached(logged(saveWordCountOutbox()), QStringLiteral("SpellingLogic.persistWordCountOutbox"));
}

QCoro::Task<> SpellingLogic::flushWordCountOutbox()
{
    auto repository = m_wordCountOutboxRepository;
    QCoro::Task<> flushing = repository->flush();
    co_await std::move(flushing);
}

void SpellingLogic::syncOutboxTargetFromAccumulator()
{
    if (!ensureWordCountOutbox()) return;
    m_wordCountOutbox->targetWordCount = m_wordCountAccumulator.cumulativeWordCount();
    persistWordCountOutbox();
}

void SpellingLogic::flushWordCountForCurrentProtocol()
{
    if (Socket::instance().supportsWordCountV2())
        core::spawnDetached(flushWordCountV2(), QStringLiteral("SpellingLogic.flushWordCountV2"));
    else
        core::spawnDetached(flushPendingWordCount(), QStringLiteral("SpellingLogic.flushPendingWordCount"));
}

// ---- protocol 1 ------------------------------------------------------------------------------

QCoro::Task<> SpellingLogic::flushPendingWordCount()
{
    auto self = shared_from_this();
    // Evaluated before and after the disk wait. An uncertain difference blocks sending, since it
    // may have been counted already; reconcileWordCountAndFlush has to settle that first.
    const auto blocked = [self] {
        const Socket &socket = Socket::instance();
        return self->m_closed || self->m_isReconciling || self->m_wordCountAccumulator.inFlightUncertain()
               || !self->canReportWordCount() || !socket.isReady() || socket.supportsWordCountV2();
    };
    if (self->m_isLegacyFlushing || blocked()) co_return;
    self->m_isLegacyFlushing = true;
    const AccountRequestGuard::Check check = self->m_guard.start();
    // The saved target already covers the words about to be sent.
    QCoro::Task<> flushing = self->m_wordCountOutboxRepository->flush();
    co_await std::move(flushing);
    if (!check() || blocked()) {
        self->m_isLegacyFlushing = false;
        co_return;
    }
    // Taken after the wait, so words typed while the disk was busy go in the same packet.
    const std::optional<qint64> delta = self->m_wordCountAccumulator.takePendingForSend();
    if (delta) {
        core::Json fields = core::Json::object();
        fields["roomId"] = *self->m_roomInfo->id;
        fields["userId"] = Account::instance().userId().value_or(0);
        fields["changeValue"] = *delta;
        fields["deviceUuid"] = DeviceUtil::instance().deviceUuid().toStdString();
        // A packet the channel refused did not leave, so its words go back to be sent later. An
        // accepted one stays in flight until handleWordCountResponse settles it or a disconnect
        // puts it in doubt.
        if (!Socket::instance().sendPacket(Packet::createPacket(std::move(fields), SocketCommand::wordCountChange)))
            self->m_wordCountAccumulator.restoreInFlight();
    }
    self->m_isLegacyFlushing = false;
}

void SpellingLogic::handleWordCountResponse(const core::Json &fields)
{
    if (!canReportWordCount()) return;
    if (wordCountExactlyTrue(fields, "success")) {
        // Read before confirmInFlight() settles the difference. With 1200 confirmed and 35 in
        // flight the new confirmed count is 1235, held between 0 and kMaxConfirmedWordCount.
        const qint64 delta = m_wordCountAccumulator.inFlightDelta().value_or(0);
        m_wordCountAccumulator.confirmInFlight();
        m_confirmedWordCount = qBound<qint64>(0, m_confirmedWordCount + delta, kMaxConfirmedWordCount);
        syncOutboxTargetFromAccumulator();
        core::spawnDetached(flushPendingWordCount(), QStringLiteral("SpellingLogic.flushPendingWordCount"));
        return;
    }
    m_wordCountAccumulator.rejectInFlight();
    syncOutboxTargetFromAccumulator();
    toast(wordCountText(fields, "failMessage"));
}

// Settles a difference whose reply was lost. The member's count at the service is taken as the
// truth, the accumulator is fitted to it and only the rest is sent: a local total of 150 against
// 130 there leaves 20.
QCoro::Task<> SpellingLogic::reconcileWordCountAndFlush()
{
    auto self = shared_from_this();
    if (self->m_closed || self->m_isReconciling || !self->m_wordCountAccumulator.inFlightUncertain()
        || !self->canReportWordCount() || !Socket::instance().isReady() || !self->m_roomInfo || !self->m_roomInfo->id)
        co_return;
    // While this is set flushPendingWordCount returns at once, so no difference leaves between
    // asking for the count and applying it. It must be cleared before the flush at the end, which
    // would otherwise send nothing.
    self->m_isReconciling = true;
    const qint64 roomId = *self->m_roomInfo->id;
    const AccountRequestGuard::Check check = self->m_guard.start();
    std::optional<ResponseEntity> reply;
    try {
        QCoro::Task<std::optional<ResponseEntity>> asking = requestRoomInfo(roomId);
        reply = co_await std::move(asking);
    } catch (...) {
        self->m_isReconciling = false;
        throw;
    }
    // The answer counts only for the room that was asked about. If the room or the connection
    // changed meanwhile it is dropped without a timer; the next login on the channel decides
    // afresh whether to reconcile.
    if (!reply || !check() || self->m_closed || !self->m_roomInfo || self->m_roomInfo->id != roomId
        || !Socket::instance().isReady()) {
        self->m_isReconciling = false;
        co_return;
    }
    std::optional<RoomEntity> room;
    if (reply->status == 200) room = readRoomReply(*reply, QStringLiteral("解析拼字房间信息失败: "));
    if (!room) {
        self->scheduleWordCountReconciliation();
        self->m_isReconciling = false;
        co_return;
    }
    const RoomUserEntity *me = findMyRoomUser(*room);
    const qint64 server = me ? me->wordCount.value_or(0) : 0;
    self->m_confirmedWordCount = server;
    self->m_wordCountAccumulator.reconcile(server);
    self->updateRoomInfo(*room);
    self->m_reconcileTimer.cancel();
    self->m_isReconciling = false;
    self->syncOutboxTargetFromAccumulator();
    QCoro::Task<> sending = self->flushPendingWordCount();
    co_await std::move(sending);
}

// Timer shared by both protocols: after the delay it runs step, provided socketAllows holds at
// that moment and the logic still exists and is open. Otherwise nothing is rescheduled;
// onSocketLoggedIn starts the sending again after the next login.
core::TimerHandle SpellingLogic::retryLater(qint64 delayMs, bool (Socket::*socketAllows)() const,
                                            QCoro::Task<> (SpellingLogic::*step)(), const QString &where)
{
    std::weak_ptr<SpellingLogic> weak = weak_from_this();
    return core::Scheduler::instance().after(delayMs, [weak, socketAllows, step, where] {
        const auto self = weak.lock();
        if (!self || self->m_closed || !(Socket::instance().*socketAllows)()) return;
        core::spawnDetached(((*self).*step)(), where);
    });
}

void SpellingLogic::scheduleWordCountReconciliation()
{
    m_reconcileTimer = retryLater(kReconcileRetryMs, &Socket::isReady, &SpellingLogic::reconcileWordCountAndFlush,
                                  QStringLiteral("SpellingLogic.reconcile"));
}

// ---- protocol 2 ------------------------------------------------------------------------------

QCoro::Task<> SpellingLogic::flushWordCountV2()
{
    auto self = shared_from_this();
    const auto available = [self] {
        return !self->m_closed && Socket::instance().supportsWordCountV2() && self->canReportWordCount();
    };
    if (self->m_isV2Flushing || self->m_isOpeningSession || !available() || !self->ensureWordCountOutbox()) co_return;
    const AccountRequestGuard::Check check = self->m_guard.start();
    // Without a session one is opened first, unless the target equals the confirmed count and no
    // report is in flight. Then there is nothing to tell the service.
    if (!self->m_wordCountOutbox->reportSessionId) {
        if (self->m_wordCountOutbox->targetWordCount == self->m_confirmedWordCount && !self->m_wordCountOutbox->inFlightSequence)
            co_return;
        QCoro::Task<> opening = self->openWordCountSession();
        co_await std::move(opening);
        // Opening can fail, finish the challenge or let another flush start, so the conditions
        // from the top are tested again.
        if (!check() || !self->m_wordCountOutbox || !self->m_wordCountOutbox->reportSessionId) co_return;
        if (self->m_isV2Flushing || self->m_isOpeningSession || !available()) co_return;
    }
    self->m_isV2Flushing = true;
    const quint64 serial = self->m_wordCountOutboxSerial;
    // This reference is used only up to the save. After that wait the outbox may have been
    // replaced, so m_wordCountOutbox is read afresh.
    RoomWordCountOutbox &outbox = *self->m_wordCountOutbox;
    // An unanswered report keeps its number and total, however often it is sent. With confirmed
    // 500, target 520 and last number 7, the report is number 8 with 520. Typing on to 540 leaves
    // 8 at 520, and the other 20 words go out under number 9.
    if (!outbox.inFlightSequence || !outbox.inFlightTargetWordCount) {
        if (outbox.targetWordCount == self->m_confirmedWordCount) {
            self->m_isV2Flushing = false;
            co_return;
        }
        outbox.lastIssuedSequence += 1;
        outbox.inFlightSequence = outbox.lastIssuedSequence;
        outbox.inFlightTargetWordCount = outbox.targetWordCount;
    }
    // What is being stored: a reply or an expired session while it is written changes
    // the report in flight, and only the report that was stored may leave.
    const std::optional<QString> storedSessionId = outbox.reportSessionId;
    const std::optional<qint64> storedSequence = outbox.inFlightSequence;
    const std::optional<qint64> storedTarget = outbox.inFlightTargetWordCount;
    bool flushAgain = false;
    try {
        // The report in flight is on disk before it leaves.
        QCoro::Task<> saving = self->saveWordCountOutbox();
        co_await std::move(saving);
        const bool current = check() && available() && serial == self->m_wordCountOutboxSerial && self->m_wordCountOutbox;
        if (current) {
            const RoomWordCountOutbox &now = *self->m_wordCountOutbox;
            flushAgain = now.reportSessionId != storedSessionId || now.inFlightSequence != storedSequence
                         || now.inFlightTargetWordCount != storedTarget;
        }
        if (current && !flushAgain) {
            const RoomWordCountOutbox &sent = *self->m_wordCountOutbox;
            core::Json fields = core::Json::object();
            fields["roomId"] = sent.roomId;
            fields["userId"] = sent.userId;
            fields["deviceUuid"] = sent.deviceUuid.toStdString();
            fields["reportSessionId"] = sent.reportSessionId.value_or(QString()).toStdString();
            fields["sequence"] = sent.inFlightSequence.value_or(0);
            fields["targetWordCount"] = sent.inFlightTargetWordCount.value_or(0);
            // Not taken by the channel: the report stays in flight for the next send.
            if (Socket::instance().sendPacket(Packet::createPacket(std::move(fields), SocketCommand::wordCountCumulative)))
                self->scheduleWordCountV2AckRetry();
        }
    } catch (...) {
        LogUtil::e(QStringLiteral("发送拼字房幂等字数失败: ") + wordCountError(std::current_exception()),
                   QStringLiteral("SpellingLogic._flushWordCountV2"));
        // A failed save skips the send as well, since a report that is not on disk must not leave.
        // The timer tries both again.
        self->scheduleWordCountV2AckRetry();
    }
    self->m_isV2Flushing = false;
    // The report changed while it was stored: what is current now goes out instead.
    if (flushAgain)
        core::spawnDetached(self->flushWordCountV2(), QStringLiteral("SpellingLogic.flushWordCountV2"));
}

void SpellingLogic::scheduleWordCountV2AckRetry()
{
    m_ackRetryTimer = retryLater(kAckRetryMs, &Socket::supportsWordCountV2, &SpellingLogic::flushWordCountV2,
                                 QStringLiteral("SpellingLogic.flushWordCountV2"));
}

// Asks the service for a new report session and takes over its numbering and count. Unreported
// words survive in targetWordCount. After a failure the timer runs flushWordCountV2, which comes
// back here while there is no session.
QCoro::Task<> SpellingLogic::openWordCountSession()
{
    auto self = shared_from_this();
    if (self->m_closed || self->m_isOpeningSession || !Socket::instance().supportsWordCountV2()
        || !self->canReportWordCount() || !self->ensureWordCountOutbox())
        co_return;
    self->m_isOpeningSession = true;
    const quint64 serial = self->m_wordCountOutboxSerial;
    const AccountRequestGuard::Check check = self->m_guard.start();
    try {
        core::Json body = core::Json::object();
        body["roomId"] = self->m_wordCountOutbox->roomId;
        body["deviceUuid"] = self->m_wordCountOutbox->deviceUuid.toStdString();
        body["forceNew"] = true;
        QCoro::Task<ResponseEntity> sending = accountRequest(API::openRoomWordCountSession(), std::move(body));
        const ResponseEntity reply = co_await std::move(sending);
        // The session belongs to the outbox that asked for it. A different serial means that
        // another one took its place, and the session must not be attached to that.
        const bool current = check() && !self->m_closed && serial == self->m_wordCountOutboxSerial && self->m_wordCountOutbox
                             && self->canReportWordCount();
        if (!current) {
            // The outbox changed meanwhile: this session is not its.
        } else if (reply.status == 200 && reply.data.is_object()) {
            if (wordCountExactlyTrue(reply.data, "participantFinished")) {
                self->finishPersonalChallenge(reply.data);
            } else {
                const QString sessionId = wordCountText(reply.data, "reportSessionId");
                if (sessionId.isEmpty()) {
                    LogUtil::w(QStringLiteral("创建拼字房字数上报会话失败: 服务端未返回会话"));
                    self->scheduleWordCountV2AckRetry();
                } else {
                    const qint64 server = spellingLenientInt(reply.data, "serverWordCount").value_or(0);
                    const qint64 accepted = spellingLenientInt(reply.data, "lastAcceptedSequence").value_or(0);
                    RoomWordCountOutbox &outbox = *self->m_wordCountOutbox;
                    outbox.reportSessionId = sessionId;
                    outbox.lastAckedSequence = accepted;
                    outbox.lastIssuedSequence = accepted;
                    // The old report belonged to the former session, so it is dropped, and before
                    // the rebase, which looks at inFlightSequence. With that empty, the words
                    // beyond the service's count become pending again: target 540 and server 500
                    // give 40.
                    outbox.inFlightSequence.reset();
                    outbox.inFlightTargetWordCount.reset();
                    self->m_confirmedWordCount = server;
                    self->rebaseAccumulatorPreservingTarget(outbox.targetWordCount, server);
                    QCoro::Task<> saving = self->saveWordCountOutbox();
                    co_await std::move(saving);
                }
            }
        } else {
            LogUtil::w(QStringLiteral("创建拼字房字数上报会话失败: ") + reply.message);
            self->scheduleWordCountV2AckRetry();
        }
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account changed: nothing of this session is kept.
    } catch (...) {
        LogUtil::e(QStringLiteral("创建拼字房字数上报会话异常: ") + wordCountError(std::current_exception()),
                   QStringLiteral("SpellingLogic._openWordCountSession"));
        self->scheduleWordCountV2AckRetry();
    }
    // The branches and both catches lead here instead of returning, because the flag left set
    // would stop later flushes and sessions.
    self->m_isOpeningSession = false;
}

QCoro::Task<> SpellingLogic::reopenWordCountSessionAndFlush()
{
    auto self = shared_from_this();
    QCoro::Task<> opening = self->openWordCountSession();
    co_await std::move(opening);
    QCoro::Task<> sending = self->flushWordCountV2();
    co_await std::move(sending);
}

// Accepts an answer only for the report in flight, matched by session id and number. A late second
// answer finds the number cleared or moved on and is ignored, so it can't change the count twice.
void SpellingLogic::handleWordCountV2Response(const core::Json &fields)
{
    if (!m_wordCountOutbox || !m_wordCountOutbox->reportSessionId) return;
    if (wordCountText(fields, "reportSessionId") != *m_wordCountOutbox->reportSessionId) return;
    const std::optional<qint64> sequence = spellingLenientInt(fields, "sequence");
    if (!sequence || sequence != m_wordCountOutbox->inFlightSequence) return;
    // Cancelled only after the match; a stale answer must not stop the retry of the current
    // report.
    m_ackRetryTimer.cancel();

    const QString errorCode = wordCountText(fields, "errorCode");
    if (wordCountExactlyTrue(fields, "participantFinished") || errorCode == QLatin1String("PARTICIPANT_FINISHED")) {
        finishPersonalChallenge(fields);
        return;
    }
    if (wordCountExactlyTrue(fields, "success")) {
        RoomWordCountOutbox &outbox = *m_wordCountOutbox;
        const qint64 server = spellingLenientInt(fields, "serverWordCount").value_or(0);
        const qint64 accepted = spellingLenientInt(fields, "acceptedSequence").value_or(0);
        // With 520 reported, 540 typed by now and a service count of 520, the new target is 520 +
        // 20 = 540. If the service counts 510 it becomes 530. A target below the reported total
        // adds nothing.
        const qint64 reported = outbox.inFlightTargetWordCount.value_or(outbox.targetWordCount);
        // Words typed after this report was issued stay on top of the service's count.
        outbox.targetWordCount = qMax<qint64>(server, 0) + qMax<qint64>(outbox.targetWordCount - reported, 0);
        outbox.lastAckedSequence = accepted;
        outbox.lastIssuedSequence = qMax(outbox.lastIssuedSequence, accepted);
        // Cleared before the rebase, which then makes the extra words pending instead of treating
        // the whole target as handed over.
        outbox.inFlightSequence.reset();
        outbox.inFlightTargetWordCount.reset();
        m_confirmedWordCount = server;
        rebaseAccumulatorPreservingTarget(outbox.targetWordCount, server);
        persistWordCountOutbox();
        core::spawnDetached(flushWordCountV2(), QStringLiteral("SpellingLogic.flushWordCountV2"));
        return;
    }
    if (errorCode == QLatin1String("SESSION_EXPIRED")) {
        m_wordCountOutbox->forgetSession();
        persistWordCountOutbox();
        core::spawnDetached(reopenWordCountSessionAndFlush(), QStringLiteral("SpellingLogic.reopenSession"));
        return;
    }
    if (errorCode == QLatin1String("NOT_ENABLED")) {
        // The order matters: flushPendingWordCount refuses to run while the connection supports
        // protocol 2, so that is switched off first. Then the outbox is converted, and last the
        // protocol 1 send or count check begins.
        Socket::instance().disableWordCountV2ForCurrentConnection();
        prepareLegacyWordCountFallback();
        reconcileLegacyAfterV2Fallback();
        return;
    }
    toast(wordCountText(fields, "failMessage"));
    if (errorCode == QLatin1String("DEVICE_MISMATCH") || errorCode == QLatin1String("ROOM_NOT_RUNNING")
        || errorCode == QLatin1String("ROOM_USER_NOT_RUNNING")) {
        core::spawnDetached(refreshJoinedRoomInfo(), QStringLiteral("SpellingLogic.refreshJoinedRoomInfo"));
        return;
    }
    // Other refusals are repeated only when the service marks them retryable. Otherwise the report
    // waits in flight for the next event that starts a flush.
    if (wordCountExactlyTrue(fields, "retryable")) scheduleWordCountV2AckRetry();
}

// Splits the target into a delivered part and a part still to send. Without a report in flight,
// target 540 and server 500 give a base of 500 with 40 pending. With target 480 the higher service
// count wins: nothing is pending and the outbox target rises to 500.
void SpellingLogic::rebaseAccumulatorPreservingTarget(qint64 target, qint64 server)
{
    if (m_wordCountOutbox && m_wordCountOutbox->inFlightSequence) {
        // The whole target counts as handed over.
        m_wordCountAccumulator.reset(target);
    } else {
        const qint64 top = qMax(target, server);
        m_wordCountAccumulator.reset(server);
        m_wordCountAccumulator.addChange(top - qMax<qint64>(server, 0));
    }
    if (m_wordCountOutbox) m_wordCountOutbox->targetWordCount = m_wordCountAccumulator.cumulativeWordCount();
}

void SpellingLogic::finishPersonalChallenge(const core::Json &fields)
{
    if (!m_roomInfo || !m_roomInfo->isChallengeMode()) return;
    const std::optional<qint64> server = spellingLenientInt(fields, "serverWordCount");
    // Set before updateRoomInfo, because canReportWordCount and syncWordCountAccumulator recognise
    // the finished room by this id.
    m_finishedChallengeRoomId = m_roomInfo->id;
    const QString status = wordCountText(fields, "challengeStatus");
    m_finishedChallengeStatus = status.isEmpty() ? std::nullopt : std::optional<QString>(status);
    m_finishedChallengeWordCount = server.value_or(0);
    RoomEntity room = *m_roomInfo;
    room.settlementRuleVersion = 2;
    const std::optional<qint64> userId = Account::instance().userId();
    for (RoomUserEntity &user : room.roomUserList)
        if (userId && user.userId == userId) user.wordCount = server;
    // The same room again: reporting stops there and its outbox goes.
    updateRoomInfo(std::move(room));
}

void SpellingLogic::prepareLegacyWordCountFallback()
{
    m_ackRetryTimer.cancel();
    if (!m_wordCountOutbox) return;
    m_wordCountOutbox->forgetSession();
    // An uncertain difference leaves the accumulator untouched, as the count check still needs it.
    // Otherwise the target is split against the confirmed count, so that 540 against 500 becomes a
    // protocol 1 difference of 40.
    if (!m_wordCountAccumulator.inFlightUncertain())
        rebaseAccumulatorPreservingTarget(m_wordCountOutbox->targetWordCount, m_confirmedWordCount);
    persistWordCountOutbox();
}

void SpellingLogic::reconcileLegacyAfterV2Fallback()
{
    // The switch is handled like a lost connection. If a difference is left uncertain the count is
    // read first; otherwise the pending words can go at once.
    m_wordCountAccumulator.markDisconnected();
    if (m_wordCountAccumulator.inFlightUncertain())
        core::spawnDetached(reconcileWordCountAndFlush(), QStringLiteral("SpellingLogic.reconcile"));
    else
        core::spawnDetached(flushPendingWordCount(), QStringLiteral("SpellingLogic.flushPendingWordCount"));
}

// ---- the channel and the room ------------------------------------------------------------------

void SpellingLogic::onSocketLoggedIn()
{
    core::spawnDetached(getNotOverRoom(), QStringLiteral("SpellingLogic.loggedIn"));
    // The new connection may speak another protocol than the last. For protocol 2 a report in
    // flight is simply repeated; for protocol 1 the outbox is converted first, since it may still
    // carry a session.
    if (Socket::instance().supportsWordCountV2()) {
        core::spawnDetached(flushWordCountV2(), QStringLiteral("SpellingLogic.flushWordCountV2"));
        return;
    }
    prepareLegacyWordCountFallback();
    if (m_wordCountAccumulator.inFlightUncertain())
        core::spawnDetached(reconcileWordCountAndFlush(), QStringLiteral("SpellingLogic.reconcile"));
    else
        core::spawnDetached(flushPendingWordCount(), QStringLiteral("SpellingLogic.flushPendingWordCount"));
}

void SpellingLogic::onSocketDisconnected()
{
    m_wordCountAccumulator.markDisconnected();
}

void SpellingLogic::leaveAccountRooms()
{
    // The ending account's unreported words stay stored for its next login here; only
    // the room on screen is left.
    m_ackRetryTimer.cancel();
    m_reconcileTimer.cancel();
    // Only the copy in memory goes. It is emptied before the room is cleared, because
    // syncWordCountAccumulator deletes the stored outbox of one that is still held here.
    m_wordCountOutbox.reset();
    ++m_wordCountOutboxSerial;
    const bool hadRoom = m_roomInfo.has_value();
    m_finishedChallengeRoomId.reset();
    clearJoinedRoomAll();
    if (!hadRoom) return;
    eventBus.fire(RoomEvent(RoomEventType::roomExit));
    eventBus.fire(RoomListNeedUpdateEvent());
}

// Fits the count to a changed room. The same room, still reporting, keeps its outbox. In other
// cases the outbox is removed and counting starts from the service's figure; a room that can
// report then gets back what was stored for it.
void SpellingLogic::syncWordCountAccumulator(std::optional<qint64> previousRoomId)
{
    const bool finishedRoom = m_roomInfo && m_finishedChallengeRoomId && m_finishedChallengeRoomId == m_roomInfo->id;
    const std::optional<qint64> userId = Account::instance().userId();
    RoomUserEntity *me = nullptr;
    if (m_roomInfo && userId) {
        for (RoomUserEntity &user : m_roomInfo->roomUserList)
            if (user.userId == userId) me = &user;
    }
    const qint64 server = finishedRoom && m_finishedChallengeWordCount ? *m_finishedChallengeWordCount
                                                                      : (me ? me->wordCount.value_or(0) : 0);
    if (finishedRoom) {
        if (me) me->wordCount = server;
        m_roomInfo->settlementRuleVersion = 2;
    }
    const bool sameRoom = m_roomInfo && m_roomInfo->id && m_roomInfo->id == previousRoomId;
    if (sameRoom && canReportWordCount()) {
        // Protocol 2 keeps its own count.
        if (m_wordCountOutbox && m_wordCountOutbox->reportSessionId) return;
        m_confirmedWordCount = server;
        m_wordCountAccumulator.syncServerSnapshotIfIdle(server);
        // Unsettled words must not be overwritten: the target takes the service's count only when
        // nothing is pending, in flight or uncertain.
        if (m_wordCountAccumulator.pendingDelta() > 0 || m_wordCountAccumulator.inFlightDelta()
            || m_wordCountAccumulator.inFlightUncertain())
            return;
        if (m_wordCountOutbox) {
            m_wordCountOutbox->targetWordCount = server;
            persistWordCountOutbox();
        }
        return;
    }
    m_reconcileTimer.cancel();
    m_ackRetryTimer.cancel();
    if (m_wordCountOutbox) {
        core::spawnDetached(m_wordCountOutboxRepository->remove(m_wordCountOutbox->userId),
                            QStringLiteral("SpellingLogic.deleteWordCountOutbox"));
    } else if (finishedRoom && userId) {
        // After a restart no outbox is in memory, yet one for the finished room may still be on
        // disk. It is removed only if it names this room.
        const std::optional<RoomWordCountOutbox> stored = m_wordCountOutboxRepository->load(*userId);
        if (stored && stored->roomId == m_roomInfo->id)
            core::spawnDetached(m_wordCountOutboxRepository->remove(*userId),
                                QStringLiteral("SpellingLogic.deleteWordCountOutbox"));
    }
    m_wordCountOutbox.reset();
    ++m_wordCountOutboxSerial;
    m_confirmedWordCount = server;
    m_wordCountAccumulator.reset(server);
    if (m_roomInfo && canReportWordCount()) restoreWordCountOutbox(server);
}

void SpellingLogic::restoreWordCountOutbox(qint64 server)
{
    const std::optional<qint64> userId = Account::instance().userId();
    const QString &device = DeviceUtil::instance().deviceUuid();
    if (!userId || !m_roomInfo || !m_roomInfo->id || device.isEmpty()) return;
    std::optional<RoomWordCountOutbox> stored = m_wordCountOutboxRepository->load(*userId);
    if (!stored) return;
    if (!stored->matches(device, *m_roomInfo->id, *userId)) {
        core::spawnDetached(m_wordCountOutboxRepository->remove(*userId), QStringLiteral("SpellingLogic.deleteWordCountOutbox"));
        return;
    }
    stored->migrateToCumulativeInput(server);
    m_wordCountOutbox = std::move(stored);
    ++m_wordCountOutboxSerial;
    // A stored report in flight makes the whole target count as handed over and is sent again
    // under its number. Without one, the words above the service's count become pending.
    rebaseAccumulatorPreservingTarget(m_wordCountOutbox->targetWordCount, server);
    persistWordCountOutbox();
    if (Socket::instance().isReady()) flushWordCountForCurrentProtocol();
}
