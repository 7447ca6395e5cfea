#pragma once

// "创建房间": the form in which an author sets up a writing room (mode and target, the
// challenge difficulty, one or several members, member limit, automatic start, name,
// remark, password, mid-join and the friends to invite), checked in a fixed order and
// sent as one create request. On success the dialog closes and the opener's callback
// takes the room; the invitations the service sent are told 220 ms later. A refusal
// leaves every field as typed.
//
// The password goes only in the signed HTTPS body; the request log redacts it.

#include "pages/spelling/forms/spelling_room_form.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class DesktopDialogActionButton;
class DropdownField;
class QLabel;
class QLineEdit;
class CustomSwitch;
class SpellingFormPill;

class SpellingCreateRoomDialog {
public:
    static constexpr const char *kTag = "spellingCreateRoomDialog";
    static constexpr int kWidth = 820;
    static constexpr qint64 kInvitationToastDelayMs = 220;

    std::function<void(const RoomEntity &room)> onCreated;

    // Completes when the dialog has closed, whether a room was made or not.
    QCoro::Task<> show() const;
};

class SpellingCreateRoomView : public QWidget {
public:
    SpellingCreateRoomView(std::function<void(const RoomEntity &)> onCreated, std::function<void()> close,
                           QWidget *parent = nullptr);
    ~SpellingCreateRoomView() override;

    SpellingCreateRoomForm &form() { return m_form; }
    bool isCreating() const { return m_creating; }

    // The controls (tests and screens).
    void changeMode(int mode);
    void changeRoomType(int type);
    void selectInviteFriends();
    void createRoom();
    // Puts the form's values back into the fields.
    void apply();

    QLineEdit *targetField() const { return m_target; }
    QLineEdit *memberField() const { return m_members; }
    QLineEdit *autoStartField() const { return m_autoStart; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *remarkField() const { return m_remark; }
    QLineEdit *passwordField() const { return m_password; }
    DesktopDialogActionButton *createButton() const { return m_createButton; }

    // Tests answer the friend picker here: given the preselection and the limit, the
    // chosen list or none (cancelled).
    using FriendPicker = std::function<void(QList<CircleAuthorEntity> selected, int limit,
                                            std::function<void(std::optional<QList<CircleAuthorEntity>>)> done)>;
    static FriendPicker &friendPickerForTesting();

private:
    QWidget *buildSettingsColumn();
    QWidget *buildInfoColumn();
    void finishCreate(bool ok);

    SpellingCreateRoomForm m_form;
    std::function<void(const RoomEntity &)> m_onCreated;
    std::function<void()> m_close;
    bool m_creating = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QList<SpellingFormPill *> m_modePills;
    QList<SpellingFormPill *> m_typePills;
    QWidget *m_targetRow = nullptr;
    QLineEdit *m_target = nullptr;
    QWidget *m_challengeRow = nullptr;
    DropdownField *m_challengeTarget = nullptr;
    QWidget *m_difficultyRow = nullptr;
    DropdownField *m_difficulty = nullptr;
    QLineEdit *m_members = nullptr;
    QLineEdit *m_autoStart = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_remark = nullptr;
    QLineEdit *m_password = nullptr;
    QWidget *m_midJoinRow = nullptr;
    CustomSwitch *m_midJoin = nullptr;
    QWidget *m_inviteRow = nullptr;
    QLabel *m_inviteText = nullptr;
    DesktopDialogActionButton *m_cancelButton = nullptr;
    DesktopDialogActionButton *m_createButton = nullptr;
};
