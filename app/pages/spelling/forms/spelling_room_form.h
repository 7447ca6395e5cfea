#pragma once

// The forms behind the create-room and update-room dialogs: what each field holds, the
// checks in their fixed order (the first failure is the toast), and the request body.
// The dialogs only bind fields to these; every rule lives here.
//
// Modes: "1" words (1000-20000), "2" minutes (30-1440), "3" a challenge whose target is
// one of 500, 1000, 2000, 3000, 5000, 8000, 10000 words. SpellingRoomTargetDraft keeps
// each mode's target apart, so switching modes loses nothing typed.

#include "core/json/json.h"
#include "entity/circle/circle_author_entity.h"
#include "entity/room/room_entity.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace spelling_room_form {

inline constexpr int kChallengeTargets[] = {500, 1000, 2000, 3000, 5000, 8000, 10000};
inline constexpr int kDefaultChallengeTarget = 3000;
inline constexpr int kMaxMembers = 100;
inline constexpr const char *kRemarkPhrases[] = {"书山有路勤为径", "一寸光阴一寸金", "天生我材必有用", "妙笔生花",
                                                "任尔东西南北风"};

bool isChallengeTarget(qint64 target);
// "500、1000、…、10000".
QString challengeTargetList();
// The texts of the challenge target select ("500字" …).
QStringList challengeTargetItems();
// The difficulty select's names, codes 1 to 4.
QStringList difficultyItems();
// The decimal integer of a trimmed text; 0 when it is not one.
qint64 parseInt(const QString &text);
// Only the digits of `text`, at most `maxLength` of them (what a number field keeps).
QString digitsOnly(const QString &text, int maxLength);
// The hint of a mode's target field ("1000-20000字", "30-1440分钟").
QString targetHint(int mode);

// The preview alert's text: the summary line (parts joined by `separatorStyle`: true for
// "共N关 · T字 · 限时M分钟", false for "共N关，T字，限时M分钟"), then the first 8 stages.
QString challengePreviewText(const core::Json &data, bool dotted);
// The toast after a create that asked for invitations; none without one.
std::optional<QString> invitationToast(const core::Json &data);

} // namespace spelling_room_form

class SpellingRoomTargetDraft {
public:
    // The typed target of mode 1 or 2 (what its field edits); any other mode is an
    // argument error named "mode".
    QString &textControllerForMode(int mode);
    QString textForMode(int mode) const;
    qint64 targetForMode(int mode) const { return spelling_room_form::parseInt(textForMode(mode)); }

    int challengeTarget = spelling_room_form::kDefaultChallengeTarget;

private:
    QString m_words;
    QString m_minutes;
};

struct SpellingCreateRoomForm {
    int mode = 1;
    int roomType = 2; // 1 single, 2 several members
    int difficulty = 2;
    bool allowMidJoin = false;
    SpellingRoomTargetDraft draft;
    QString maxUserCount;
    QString name;
    QString remark;
    QString password;
    QString autoStart;
    QList<CircleAuthorEntity> invited;

    void changeRoomType(int type);
    // The member count the room is for (1 for a single room; the typed limit otherwise).
    qint64 memberCount() const;
    // "1人" or "2-100人".
    QString memberHint() const;
    // The first failing check's toast; none when the form may be sent.
    std::optional<QString> validate() const;
    core::Json body(const QString &deviceUuid) const;
};

struct SpellingUpdateRoomForm {
    qint64 roomId = 0;
    QString mode;
    QString target;
    QString name;
    QString remark;
    QString password;
    QString autoStart;
    int difficulty = 2;
    // Automatic start may be at most this many minutes (60 less the room's age).
    qint64 bound = 60;

    static SpellingUpdateRoomForm fromRoom(const RoomEntity &room);
    // 60 less the whole minutes since `createdAt` ("yyyy-MM-dd HH:mm:ss"); 60 when unreadable.
    static qint64 boundFor(const std::optional<QString> &createdAt, qint64 nowMs);
    // The challenge select's value: the target when it is a challenge target, else 3000.
    int selectedChallengeTarget() const;
    QString autoStartHint() const;
    std::optional<QString> validate() const;
    core::Json body(const QString &deviceUuid) const;
};
