#pragma once

// Friends' invitations into writing rooms, as the room channel delivers them (2007; 2008
// withdraws one). They wait in a queue and show one at a time over any page; while the
// user cannot answer (the start-up app lock is not passed, a join runs, the user is in an
// active room) they are held and looked at again every second. An expired, withdrawn or
// answered invitation closes; the next follows 120 ms later. Accepting goes through the
// join confirmation (a running room asks to join mid-way first); the joined room goes to
// the room controller. Logging out forgets everything.
//
// Registered once, after SpellingLogic. The dialog is reached through hooks that start-up
// sets. UI thread only.

#include "core/clock.h"
#include "core/json/json.h"
#include "entity/room/room_invitation_entity.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

class RoomInvitationLogic : public std::enable_shared_from_this<RoomInvitationLogic> {
public:
    static constexpr const char *kDialogTag = "globalRoomInvitationDialog";
    static constexpr qint64 kNextDelayMs = 120;
    static constexpr qint64 kCheckMs = 1000;
    static constexpr const char *kIncomplete = "邀请中的房间信息不完整";

    struct Hooks {
        // Opens the dialog for the current invitation; unset: nothing shows.
        std::function<void(const RoomInvitationEntity &invitation)> openDialog;
        // Closes it (forced); unset: the dialog layer's tag.
        std::function<void()> closeDialog;
        // The start-up app lock is not passed yet; unset: the main page's answer.
        std::function<bool()> isAppLockPending;
    };
    static Hooks &hooks();

    RoomInvitationLogic();
    ~RoomInvitationLogic();

    static std::shared_ptr<RoomInvitationLogic> registerGlobal();
    void onInit();
    void onClose();
    // Forgets everything and closes the dialog (logout).
    void clear();
    void didChangeAppLifecycleState(bool resumed);
    void handlePacket(int command, const core::Json &body);

    // The dialog's answers for the current invitation: an error text to show, or none.
    QCoro::Task<std::optional<QString>> accept(RoomInvitationEntity invitation);
    QCoro::Task<std::optional<QString>> decline(RoomInvitationEntity invitation);
    void expired(const RoomInvitationEntity &invitation) { finish(invitation); }

    // ---- for checks ---------------------------------------------------------------------
    const QList<RoomInvitationEntity> &queue() const { return m_queue; }
    const std::optional<RoomInvitationEntity> &current() const { return m_current; }
    bool isShowing() const { return m_showing; }
    bool isCheckRunning() const { return m_check.isActive(); }
    bool isBlocked() const;

private:
    void enqueue(const core::Json &body);
    void tryShowNext();
    void scheduleDeferredCheck();
    void closeByInviteNo(const std::optional<QString> &inviteNo);
    void finish(const RoomInvitationEntity &invitation);
    void closeDialog();
    static bool isLive(const RoomInvitationEntity &invitation, qint64 nowMs);

    QList<RoomInvitationEntity> m_queue;
    QSet<QString> m_seen;
    std::optional<RoomInvitationEntity> m_current;
    bool m_showing = false;
    bool m_closed = false;
    std::vector<EventSubscription> m_subscriptions;
    std::unique_ptr<QObject> m_context;
    bool m_wasActive = true;
    core::TimerHandle m_check;
    core::TimerHandle m_next;
};
