#pragma once

// The invitation dialog's state and requests: the home record (code, link, counts,
// inviter, reward stages), the paged invitees, binding an inviter's code and claiming a
// stage. One run of each at a time; a reply that comes after the dialog closed or after
// the account changed is dropped without a trace.

#include "entity/invite/invite_entities.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class InviteLogic : public std::enable_shared_from_this<InviteLogic> {
public:
    static constexpr int kPageSize = 20;

    struct Screens {
        std::function<void(QString)> toast;
        std::function<void(QString)> showLoading;
        std::function<void()> dismissLoading;
    };

    static std::shared_ptr<InviteLogic> create(Screens screens = {});

    std::function<void()> onChanged;

    void close();
    bool isClosed() const { return m_closed; }

    const std::optional<InviteHomeEntity> &home() const { return m_home; }
    const QList<InviteUserEntity> &invitees() const { return m_invitees; }
    int currentPage() const { return m_currentPage; }
    int totalPages() const { return m_totalPages; }
    bool hasMore() const { return m_currentPage < m_totalPages; }
    bool isHomeLoading() const { return m_homeLoading; }
    bool isInviteesLoading() const { return m_inviteesLoading; }
    bool isBinding() const { return m_binding; }
    bool isClaiming() const { return m_claiming; }

    QCoro::Task<> loadHome();
    QCoro::Task<> loadInvitees(bool refresh = false);
    QCoro::Task<> refreshAll();
    // True when the code was bound (the field is then emptied by the dialog).
    QCoro::Task<bool> bindInviteCode(QString code);
    QCoro::Task<> claimReward(InviteRewardStageEntity stage);

private:
    explicit InviteLogic(Screens screens);
    void changed();
    void toast(const QString &message) const;
    // Still shown and still the account the request started for.
    bool stillCurrent(qint64 generation) const;

    Screens m_screens;
    std::optional<InviteHomeEntity> m_home;
    QList<InviteUserEntity> m_invitees;
    int m_currentPage = 1;
    int m_totalPages = 1;
    bool m_homeLoading = false;
    bool m_inviteesLoading = false;
    bool m_binding = false;
    bool m_claiming = false;
    bool m_closed = false;
};
