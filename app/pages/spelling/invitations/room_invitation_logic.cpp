/*
 * Carries room invitations from web-socket packets to a dialog, one at a time, and sends the
 * user's answer back to the server. handlePacket hands a new invitation to enqueue, which filters
 * and queues it; tryShowNext then moves the front entry into m_current and opens it. Accepting,
 * declining, expiry and withdrawal meet in finish, which frees m_current and lets the next one
 * follow after a pause. While isBlocked holds, a repeating timer watches the queue instead. The
 * object must be owned by a shared_ptr before onInit runs, because the callbacks are built from
 * weak_from_this.
 */
#include "pages/spelling/invitations/room_invitation_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "core/singletons.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "event/app_events.h"
#include "pages/main/logics/main_page_logic.h"
#include "pages/spelling/join/room_join_confirmation.h"
#include "pages/spelling/kit/room_hooks.h"
#include "pages/spelling/spelling_logic.h"
#include "platform/window_state_source.h"
#include "utils/device_util.h"
#include "utils/log_util.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QObject>

namespace {

const bool kInvitationHooksReset = registerRoomHooksReset<RoomInvitationLogic::Hooks>();

// Looked up at each use instead of being stored, so a controller registered later is still found.
// Callers have to handle null.
std::shared_ptr<SpellingLogic> invitationController()
{
    return Get::isRegistered<SpellingLogic>() ? Get::find<SpellingLogic>() : nullptr;
}

qint64 invitationNow()
{
    return core::Clock::instance().nowMs();
}

} // namespace

RoomInvitationLogic::Hooks &RoomInvitationLogic::hooks()
{
    return roomHooks<RoomInvitationLogic::Hooks>();
}

// Defined here because the header only forward-declares QObject, and deleting m_context needs the
// complete type.
RoomInvitationLogic::RoomInvitationLogic() = default;
RoomInvitationLogic::~RoomInvitationLogic() = default;

// A second call returns the existing instance and skips onInit, which would otherwise subscribe
// twice. onInit cannot move into the constructor: weak_from_this yields nothing until a shared_ptr
// owns the object.
std::shared_ptr<RoomInvitationLogic> RoomInvitationLogic::registerGlobal()
{
    if (Get::isRegistered<RoomInvitationLogic>()) return Get::find<RoomInvitationLogic>();
    auto logic = Get::put(std::make_shared<RoomInvitationLogic>());
    logic->onInit();
    return logic;
}

void RoomInvitationLogic::onInit()
{
    std::weak_ptr<RoomInvitationLogic> weak = weak_from_this();
    // The handlers hold weak pointers, so a subscription does not keep the logic alive and an
    // event after its end does nothing.
    m_subscriptions.push_back(eventBus.on<WebSocketReceivedDataEvent>([weak](const WebSocketReceivedDataEvent &event) {
        if (const auto self = weak.lock()) self->handlePacket(event.command, event.data);
    }));
    m_subscriptions.push_back(eventBus.on<LogoutSuccessEvent>([weak](const LogoutSuccessEvent &) {
        if (const auto self = weak.lock()) self->clear();
    }));
    // Back in front: the next invitation at once.
    m_context = std::make_unique<QObject>();
    // The starting state is the base for spotting a return to the front. If it cannot be read the
    // app counts as inactive, so the first report of an active app is taken as a resume.
    try {
        m_wasActive = WindowStateSource::app().read().appActive;
    } catch (...) {
        m_wasActive = false;
    }
    // This class is no QObject, so m_context stands in as the receiver; destroying it in onClose
    // cuts the connection.
    QObject::connect(&WindowStateSource::app(), &WindowStateSource::changed, m_context.get(), [weak] {
        const auto self = weak.lock();
        if (!self) return;
        bool active = false;
        try {
            active = WindowStateSource::app().read().appActive;
        } catch (...) {
            active = false;
        }
        // Just the step from inactive to active counts. Two active reports in a row do nothing the
        // second time.
        const bool resumed = active && !self->m_wasActive;
        self->m_wasActive = active;
        if (resumed) self->didChangeAppLifecycleState(true);
    });
}

void RoomInvitationLogic::onClose()
{
    // Set first and not lowered again: from here on handlePacket and tryShowNext return at once,
    // whatever still calls them.
    m_closed = true;
    m_context.reset();
    m_subscriptions.clear();
    m_check.cancel();
    clear();
}

void RoomInvitationLogic::clear()
{
    m_queue.clear();
    m_check.cancel();
    m_next.cancel();
    // With the seen numbers gone, an invitation handled before a logout can be queued again if it
    // is delivered after the next login.
    m_seen.clear();
    m_current.reset();
    m_showing = false;
    closeDialog();
}

void RoomInvitationLogic::closeDialog()
{
    if (const auto &close = hooks().closeDialog) {
        close();
        return;
    }
    // Without a dialog host there is nothing to dismiss. The dismissal runs detached because this
    // function is not a coroutine and cannot await it.
    if (DialogLayer::host())
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(kDialogTag), true), QStringLiteral("RoomInvitation.close"));
}

void RoomInvitationLogic::didChangeAppLifecycleState(bool resumed)
{
    if (resumed) tryShowNext();
}

void RoomInvitationLogic::handlePacket(int command, const core::Json &body)
{
    if (m_closed) return;
    if (command == 2007) {
        enqueue(body);
    } else if (command == 2008) {
        // inviteNo may come as text or as a number; 4711 and "4711" both give "4711". With
        // anything else the number stays unset and closeByInviteNo ignores the packet.
        std::optional<QString> number;
        if (body.is_object()) {
            const auto it = body.find("inviteNo");
            if (it != body.end() && it->is_string()) number = QString::fromStdString(it->get<std::string>());
            else if (it != body.end() && it->is_number()) number = QString::fromStdString(it->dump());
        }
        closeByInviteNo(number);
    }
}

// An invitation without an expiry, or with one that cannot be read, counts as expired. One that
// ends exactly at nowMs is over as well.
bool RoomInvitationLogic::isLive(const RoomInvitationEntity &invitation, qint64 nowMs)
{
    try {
        const auto expiry = invitation.expiration();
        return expiry && expiry->toMSecsSinceEpoch() > nowMs;
    } catch (const RoomInvitationExpiryError &) {
        return false;
    }
}

void RoomInvitationLogic::enqueue(const core::Json &body)
{
    if (!Account::instance().isLogin()) return;
    try {
        const RoomInvitationEntity invitation = RoomInvitationEntity::fromJson(body);
        const QString number = invitation.inviteNo.value_or(QString());
        // The number identifies the invitation and the token is needed to answer it, so both must
        // be present. A number already in m_seen is a repeat and is dropped, even if its dialog
        // has long been closed.
        if (number.isEmpty() || invitation.inviteToken.value_or(QString()).isEmpty() || m_seen.contains(number)) return;
        const auto expiry = invitation.expiration();
        if (!expiry || expiry->toMSecsSinceEpoch() <= invitationNow()) return;
        m_seen.insert(number);
        m_queue.append(invitation);
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("解析拼字好友邀请失败: ") + QString::fromUtf8(e.what()));
        return;
    }
    tryShowNext();
}

// The app lock is asked first and blocks on its own. Without a room controller no room can stand
// in the way, so the answer is then no.
bool RoomInvitationLogic::isBlocked() const
{
    const auto &lock = hooks().isAppLockPending;
    if (lock ? lock() : MainPageLogic::isAppLockPending()) return true;
    const auto controller = invitationController();
    if (!controller) return false;
    return controller->isJoining() || controller->isJoinedCurrentDeviceActiveRoom() || controller->notOverRoomInfo().has_value();
}

// Each pass either returns or throws away one expired entry, so the loop ends at the latest when
// the queue is empty. The blocked test comes before takeFirst, which keeps a held invitation in
// its place.
void RoomInvitationLogic::tryShowNext()
{
    while (true) {
        if (m_closed || m_showing || m_current || m_queue.isEmpty() || !Account::instance().isLogin()) return;
        if (isBlocked()) {
            scheduleDeferredCheck();
            return;
        }
        const RoomInvitationEntity next = m_queue.takeFirst();
        if (!isLive(next, invitationNow())) continue;
        // Both marks are set before the dialog opens, so a call arriving from within the hook
        // finds the place taken.
        m_current = next;
        m_showing = true;
        if (const auto &open = hooks().openDialog) open(next);
        return;
    }
}

void RoomInvitationLogic::scheduleDeferredCheck()
{
    // One timer is enough for the whole queue; a further invitation arriving while blocked joins
    // the running check.
    if (m_check.isActive()) return;
    std::weak_ptr<RoomInvitationLogic> weak = weak_from_this();
    m_check = core::Scheduler::instance().every(kCheckMs, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        const qint64 now = invitationNow();
        self->m_queue.removeIf([now](const RoomInvitationEntity &i) { return !isLive(i, now); });
        if (self->m_queue.isEmpty() || self->m_showing) {
            self->m_check.cancel();
            return;
        }
        if (self->isBlocked()) return;
        // Cancel before trying: if tryShowNext finds itself blocked again it starts a new check,
        // which a later cancel would stop.
        self->m_check.cancel();
        self->tryShowNext();
    });
}

void RoomInvitationLogic::closeByInviteNo(const std::optional<QString> &inviteNo)
{
    if (!inviteNo || inviteNo->isEmpty()) return;
    // Remembering the number also covers a withdrawal that overtakes its invitation: enqueue then
    // drops the late arrival.
    m_seen.insert(*inviteNo);
    m_queue.removeIf([&](const RoomInvitationEntity &i) { return i.inviteNo == inviteNo; });
    if (m_current && m_current->inviteNo == inviteNo) finish(*m_current);
}

void RoomInvitationLogic::finish(const RoomInvitationEntity &invitation)
{
    // A late answer to an earlier invitation does not match m_current and must not close the one
    // now showing. The argument can be m_current itself, as from closeByInviteNo, so it must not
    // be read after the reset below.
    if (!m_current || m_current->inviteNo != invitation.inviteNo) return;
    m_current.reset();
    m_showing = false;
    closeDialog();
    std::weak_ptr<RoomInvitationLogic> weak = weak_from_this();
    m_next = core::Scheduler::instance().after(kNextDelayMs, [weak] {
        if (const auto self = weak.lock()) self->tryShowNext();
    });
}

// Returns a text for the dialog to show, or nothing. self keeps the logic alive across the awaits,
// during which the invitation may be withdrawn or the user logged out.
QCoro::Task<std::optional<QString>> RoomInvitationLogic::accept(RoomInvitationEntity invitation)
{
    auto self = shared_from_this();
    if (!invitation.roomId) co_return QString::fromUtf8(kIncomplete);
    const QString number = invitation.inviteNo.value_or(QString());
    const QString token = invitation.inviteToken.value_or(QString());
    std::weak_ptr<RoomInvitationLogic> weak = self;
    // Asked again during the join: it turns false once the logic is gone, the user is logged out
    // or another invitation has become current.
    const auto stillRelevant = [weak, number] {
        const auto logic = weak.lock();
        return logic && Account::instance().isLogin() && logic->m_current && logic->m_current->inviteNo == number;
    };
    RoomJoinConfirmation::ConfirmStep confirm = [stillRelevant](RoomJoinPreviewEntity preview,
                                                                RoomJoinPreviewReload reload) -> QCoro::Task<bool> {
        const SpellingLogic::MidJoinDialog show = SpellingLogic::hooks().showMidJoinDialog;
        // Nobody can be asked without the dialog hook, so a mid-way join counts as refused.
        if (!show) co_return false;
        QCoro::Task<bool> asking = show(std::move(preview), std::move(reload), stillRelevant);
        const bool confirmed = co_await std::move(asking);
        co_return confirmed;
    };
    RoomJoinConfirmation::JoinStep join = [token](bool midJoinConfirmed) -> QCoro::Task<ResponseEntity> {
        // The token answers the invitation like a credential: only in the signed body.
        core::Json body{{"inviteToken", token.toStdString()},
                        {"deviceUuid", DeviceUtil::instance().deviceUuid().toStdString()},
                        {"midJoinConfirmed", midJoinConfirmed}};
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(API::acceptRoomInvitation(), std::move(body));
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    };
    RoomJoinConfirmation confirmation(SpellingLogic::hooks().previewLoader, confirm, stillRelevant);
    std::optional<ResponseEntity> reply;
    try {
        QCoro::Task<std::optional<ResponseEntity>> running = confirmation.run(*invitation.roomId, join);
        reply = co_await std::move(running);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
    if (!reply) co_return std::nullopt;
    // A refused join leaves the invitation current, so the dialog can show the text and stay open
    // for another try.
    if (reply->status != 200) co_return reply->message;
    try {
        // The room is parsed before finish: if the data is broken, the invitation stays current
        // and the dialog gets an error text. The controller is looked up after the awaits, since
        // it may have changed meanwhile.
        RoomEntity room = RoomEntity::fromResponseData(reply->data);
        self->finish(invitation);
        if (const auto controller = invitationController()) controller->restoreJoinedRoom(std::move(room));
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("处理拼字邀请加入结果失败: ") + QString::fromUtf8(e.what()));
        co_return QString::fromUtf8(SpellingLogic::kRoomFormBroken);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> RoomInvitationLogic::decline(RoomInvitationEntity invitation)
{
    auto self = shared_from_this();
    ResponseEntity reply;
    try {
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(
            API::declineRoomInvitation(), core::Json{{"inviteToken", invitation.inviteToken.value_or(QString()).toStdString()}});
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
    if (reply.status != 200) co_return reply.message;
    // Reached on status 200 alone; any other status returns its message and leaves the invitation
    // current.
    self->finish(invitation);
    co_return std::nullopt;
}
