#pragma once

// "成员资料": a room member's profile from the room dialog's member tiles (relation,
// state in the room, region, introduction), the follow button, and for the owner
// "移出房间" through "移出成员" (SpellingKickMemberDialog).

#include "entity/room/room_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;
class SpellingMemberProfileLogic;

class SpellingMemberProfileDialog {
public:
    static constexpr const char *kTag = "spellingMemberProfileDialog";
    static DialogHandle show(const RoomUserEntity &member);
};

class SpellingMemberProfileView : public QWidget {
public:
    explicit SpellingMemberProfileView(std::shared_ptr<SpellingMemberProfileLogic> logic, QWidget *parent = nullptr);
    ~SpellingMemberProfileView() override;
    SpellingMemberProfileLogic &logic() const { return *m_logic; }
    void apply();

private:
    std::shared_ptr<SpellingMemberProfileLogic> m_logic;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
};

class SpellingKickMemberDialog {
public:
    static constexpr const char *kTag = "spellingKickMemberDialog";
    // The forbid-rejoin answer when confirmed; none when closed any other way.
    static QCoro::Task<std::optional<bool>> show(QString name, bool memberReady, bool roomRunning);
    static QString message(const QString &name, bool memberReady, bool roomRunning);
};
