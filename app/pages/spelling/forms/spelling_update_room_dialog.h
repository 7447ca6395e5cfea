#pragma once

// "修改房间": the owner changes a room that has not started: the target (for a challenge
// room from the list, with the difficulty), name, remark, password and automatic start,
// which may be at most 60 minutes after the room was made. Mode, member limit, mid-join
// and invitations stay as they are. On success the opener's callback takes the room.

#include "pages/spelling/forms/spelling_room_form.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QWidget>

#include <functional>
#include <memory>

class DesktopDialogActionButton;
class DropdownField;
class QLineEdit;

class SpellingUpdateRoomDialog {
public:
    static constexpr int kWidth = 460;
    static constexpr int kSelectWidth = 250;

    RoomEntity room;
    std::function<void(const RoomEntity &updated)> onUpdated;

    DialogHandle show() const;
};

class SpellingUpdateRoomView : public QWidget {
public:
    SpellingUpdateRoomView(const RoomEntity &room, std::function<void(const RoomEntity &)> onUpdated,
                           std::function<void()> close, QWidget *parent = nullptr);
    ~SpellingUpdateRoomView() override;

    SpellingUpdateRoomForm &form() { return m_form; }
    bool isSaving() const { return m_saving; }
    // Sets the bound from the room's age (after the first frame).
    void measureBound();
    void updateRoom();
    void apply();
    void finishSaving();

    QLineEdit *targetField() const { return m_target; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *autoStartField() const { return m_autoStart; }
    DropdownField *challengeField() const { return m_challenge; }
    DesktopDialogActionButton *updateButton() const { return m_updateButton; }

private:
    SpellingUpdateRoomForm m_form;
    std::optional<QString> m_createdAt;
    std::function<void(const RoomEntity &)> m_onUpdated;
    std::function<void()> m_close;
    bool m_saving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QLineEdit *m_target = nullptr;
    DropdownField *m_challenge = nullptr;
    DropdownField *m_difficulty = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_remark = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_autoStart = nullptr;
    DesktopDialogActionButton *m_cancelButton = nullptr;
    DesktopDialogActionButton *m_updateButton = nullptr;
};
