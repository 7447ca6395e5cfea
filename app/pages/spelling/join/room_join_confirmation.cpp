/*
 * Takes a join through preview, optional mid-join confirmation and the join itself, with at most
 * two rounds. run() drives the steps; load() and loadWith() fetch a preview and turn whatever
 * makes it unusable into a RoomJoinPreviewException, which run() hands back as a reply of status
 * -1. The object must outlive the task run() returns, since that task uses its members after each
 * wait.
 */
#include "pages/spelling/join/room_join_confirmation.h"

#include "data/http/account_request.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_session.h"

namespace {

QString roomJoinText(const char *text)
{
    return QString::fromUtf8(text);
}

bool isRoomStatusCode(const std::optional<QString> &status)
{
    return status == QLatin1String("1") || status == QLatin1String("2") || status == QLatin1String("3");
}

// The reason a preview cannot be used; empty when it can.
QString roomPreviewProblem(const RoomJoinPreviewEntity &preview, qint64 roomId)
{
    // Tests only that canJoin and alreadyJoined are present. A canJoin of false passes here, so
    // that run() can give the room's own reason.
    if (preview.roomId != roomId || !isRoomStatusCode(preview.status) || !preview.canJoin || !preview.alreadyJoined
        || !preview.serverTimeEpochMillis)
        return roomJoinText(RoomJoinConfirmation::kIncomplete);
    // These fields matter only when the user is about to confirm, so a preview without them is
    // still usable otherwise. The end must lie strictly after the start: 1000 to 1000 is refused.
    if (preview.requiresConfirmation() && preview.canJoin == true) {
        const bool raceMode = preview.mode == QLatin1String("1") || preview.mode == QLatin1String("2");
        const bool timed = preview.startedAtEpochMillis && preview.endsAtEpochMillis
                           && *preview.endsAtEpochMillis > *preview.startedAtEpochMillis;
        if (!raceMode || preview.target.value_or(0) <= 0 || !timed || !preview.notices || preview.notices->isEmpty())
            return roomJoinText(RoomJoinConfirmation::kCannotConfirm);
    }
    return QString();
}

} // namespace

RoomJoinConfirmation::RoomJoinConfirmation(PreviewLoader loader, ConfirmStep confirm, StillRelevant stillRelevant)
    : m_loader(loader ? std::move(loader) : PreviewLoader(defaultPreviewLoader)), m_confirm(std::move(confirm)),
      m_stillRelevant(std::move(stillRelevant))
{
}

QCoro::Task<ResponseEntity> RoomJoinConfirmation::defaultPreviewLoader(qint64 roomId)
{
    QCoro::Task<ResponseEntity> sending = accountRequest(API::previewRoomJoin(), {.data = core::Json{{"roomId", roomId}}});
    ResponseEntity reply = co_await std::move(sending);
    co_return reply;
}

QCoro::Task<RoomJoinPreviewEntity> RoomJoinConfirmation::load(qint64 roomId)
{
    QCoro::Task<RoomJoinPreviewEntity> loading = loadWith(m_loader, roomId);
    RoomJoinPreviewEntity preview = co_await std::move(loading);
    co_return preview;
}

// Static and with its own copy of the loader, so it touches no RoomJoinConfirmation after a wait.
QCoro::Task<RoomJoinPreviewEntity> RoomJoinConfirmation::loadWith(PreviewLoader loader, qint64 roomId)
{
    ResponseEntity reply;
    RoomJoinPreviewEntity preview;
    try {
        QCoro::Task<ResponseEntity> loading = loader(roomId);
        reply = co_await std::move(loading);
        if (reply.status == 200) {
            if (!reply.data.is_object()) throw std::runtime_error("preview data is not an object");
            preview = RoomJoinPreviewEntity::fromJson(reply.data);
        }
    } catch (...) {
        // Any failure to send, read or parse ends in this one message. The status is tested after
        // the try block, because an exception thrown inside it would be caught here and lose the
        // service's message.
        throw RoomJoinPreviewException(roomJoinText(kReadFailed));
    }
    if (reply.status != 200)
        throw RoomJoinPreviewException(reply.message.isEmpty() ? roomJoinText(kLoadFailed) : reply.message);
    const QString problem = roomPreviewProblem(preview, roomId);
    if (!problem.isEmpty()) throw RoomJoinPreviewException(problem);
    co_return preview;
}

QCoro::Task<std::optional<ResponseEntity>> RoomJoinConfirmation::run(qint64 roomId, JoinStep join)
{
    // Asked again after the preview and the confirmation, because the user may have moved on
    // during either wait; an unset test counts as still relevant.
    const auto stillRelevant = [this] { return !m_stillRelevant || m_stillRelevant(); };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (!stillRelevant()) co_return std::nullopt;
        RoomJoinPreviewEntity preview;
        std::optional<QString> failure;
        try {
            QCoro::Task<RoomJoinPreviewEntity> loading = load(roomId);
            preview = co_await std::move(loading);
        } catch (const RoomJoinPreviewException &e) {
            failure = e.message();
        }
        if (failure) co_return ResponseEntity(-1, *failure, nullptr, HttpFailureKind::none);
        if (!stillRelevant()) co_return std::nullopt;
        // An absent or empty reason falls back to kCannotJoin, so the caller has a text to show.
        if (preview.canJoin != true) {
            const QString reason = preview.unavailableReason.value_or(QString());
            co_return ResponseEntity(-1, reason.isEmpty() ? roomJoinText(kCannotJoin) : reason, nullptr,
                                     HttpFailureKind::none);
        }
        bool midJoinConfirmed = false;
        if (preview.status == QLatin1String("2") && preview.alreadyJoined != true) {
            // Captures the loader and the id rather than this, so the dialog may keep the
            // function.
            RoomJoinPreviewReload reload = [loader = m_loader, roomId]() { return loadWith(loader, roomId); };
            bool confirmed = false;
            // Without a confirmation step the answer stays false, and a mid-join is abandoned
            // rather than sent unconfirmed.
            if (m_confirm) {
                QCoro::Task<bool> confirming = m_confirm(preview, reload);
                confirmed = co_await std::move(confirming);
            }
            if (!confirmed) co_return std::nullopt;
            midJoinConfirmed = true;
        }
        if (!stillRelevant()) co_return std::nullopt;
        QCoro::Task<ResponseEntity> joining = join(midJoinConfirmed);
        ResponseEntity reply = co_await std::move(joining);
        // The second round repeats everything, the confirmation included, because an earlier
        // consent was given for the old state of the room. A second 40901 goes to the caller as
        // the reply.
        if (reply.status == kRoomChangedStatus && attempt == 1) continue;
        co_return reply;
    }
    co_return std::nullopt;
}
