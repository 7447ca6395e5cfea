#pragma once

// "好友拼字邀请": one friend's invitation over any page (permanent, the mask and Escape
// do not close it), counting down to its expiry; "暂不加入" declines, "加入房间" joins
// through the join confirmation. A failed answer shows inside the dialog, which stays.
// The room invitation logic opens and closes it.

#include "entity/room/room_invitation_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DesktopDialogActionButton;
class QLabel;

class SpellingInvitationDialog {
public:
    static constexpr int kWidth = 410;

    using Answer = std::function<QCoro::Task<std::optional<QString>>()>;

    static DialogHandle show(const RoomInvitationEntity &invitation, Answer accept, Answer decline,
                             std::function<void()> expired);
    // "MM:SS" of the time left (minutes not wrapped into hours, never below zero).
    static QString countdownText(qint64 remainingMs);
};

class SpellingInvitationView : public QWidget {
public:
    SpellingInvitationView(RoomInvitationEntity invitation, SpellingInvitationDialog::Answer accept,
                           SpellingInvitationDialog::Answer decline, std::function<void()> expired,
                           QWidget *parent = nullptr);
    ~SpellingInvitationView() override;

    QLabel *countdown() const { return m_countdown; }
    QLabel *error() const { return m_error; }
    DesktopDialogActionButton *joinButton() const { return m_join; }
    bool isBusy() const { return m_busy; }
    void answer(bool accepting);
    // How long the invitation still holds (0 once it expired or its expiry is unreadable).
    qint64 remainingMs() const;
    // One tick of the countdown.
    void tick();

private:
    void apply();

    RoomInvitationEntity m_invitation;
    SpellingInvitationDialog::Answer m_accept;
    SpellingInvitationDialog::Answer m_decline;
    std::function<void()> m_expired;
    bool m_busy = false;
    QString m_errorText;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QLabel *m_countdown = nullptr;
    QLabel *m_error = nullptr;
    DesktopDialogActionButton *m_decline_button = nullptr;
    DesktopDialogActionButton *m_join = nullptr;
    struct Ticker;
    std::unique_ptr<Ticker> m_ticker;
};
