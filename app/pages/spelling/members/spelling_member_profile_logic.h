#pragma once

// A room member's profile as the room dialog opens it: loaded for the current room and
// account session (a reply after a close, an account switch or a room change is
// dropped), the follow toggle, and removal by the owner: checked before and after the
// confirmation, refused silently when the room changed or started meanwhile.

#include "entity/circle/circle_author_entity.h"
#include "entity/room/room_entity.h"
#include "entity/room/room_pk_record_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SpellingMemberProfileLogic : public std::enable_shared_from_this<SpellingMemberProfileLogic> {
public:
    // Asks the owner (name, member ready, room running): the forbid-rejoin answer, or
    // none when cancelled.
    using ConfirmKick = std::function<QCoro::Task<std::optional<bool>>(QString name, bool memberReady, bool roomRunning)>;

    explicit SpellingMemberProfileLogic(RoomUserEntity member);
    ~SpellingMemberProfileLogic();

    static QString statusText(const std::optional<QString> &roomUserStatus);

    const RoomUserEntity &member() const { return m_member; }
    const std::optional<RoomMemberProfileEntity> &profile() const { return m_profile; }
    std::optional<CircleAuthorEntity> user() const;
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &errorMessage() const { return m_error; }
    // "互关好友", "关注了你" or "房间成员".
    QString relationText() const;
    QString displayName() const;
    bool canKick() const;

    QCoro::Task<> load();
    QCoro::Task<> toggleFollow();
    QCoro::Task<> confirmKick(ConfirmKick confirm);

    // The dialog went.
    void close() { m_closed = true; onChanged = nullptr; }
    bool isClosed() const { return m_closed; }
    std::function<void()> onChanged;
    // Closes the profile dialog after a removal.
    std::function<QCoro::Task<>()> closeDialog;

private:
    bool runningKickCandidate() const;
    bool accessAllowed() const;
    QCoro::Task<> kick(bool forbidRejoin, bool running);
    void changed() const;

    RoomUserEntity m_member;
    std::optional<RoomMemberProfileEntity> m_profile;
    std::optional<qint64> m_loadedRoomId;
    std::optional<qint64> m_loadedSession;
    bool m_loading = true;
    bool m_busy = false;
    bool m_closed = false;
    std::optional<QString> m_error;
};
