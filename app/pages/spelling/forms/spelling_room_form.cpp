/*
 * Holds the rules of the create-room and update-room forms: field text becomes numbers through
 * parseInt(), validate() returns the first refusal, and body() builds the request JSON from the
 * same fields. Text that is no number becomes 0, which lies outside the ranges checked, so it
 * needs no error path of its own. body() does not call validate(), so a caller has to run that
 * first. Other helpers turn service replies into preview and toast text, reading missing values as
 * empty or 0 instead of failing.
 */
#include "pages/spelling/forms/spelling_room_form.h"

#include "utils/lenient_int.h"
#include "utils/time_util.h"

#include <algorithm>
#include <stdexcept>

namespace spelling_room_form {

bool isChallengeTarget(qint64 target)
{
    for (const int t : kChallengeTargets)
        if (t == target) return true;
    return false;
}

QString challengeTargetList()
{
    QStringList parts;
    for (const int t : kChallengeTargets) parts << QString::number(t);
    return parts.join(QStringLiteral("、"));
}

// The order follows kChallengeTargets, so a chosen index leads straight back to its target: index
// 3 is "3000字" and kChallengeTargets[3] is 3000.
QStringList challengeTargetItems()
{
    QStringList items;
    for (const int t : kChallengeTargets) items << QString::number(t) + QStringLiteral("字");
    return items;
}

// Index 0 holds code 1 and index 3 holds code 4; difficultySelect() relies on this offset of one.
QStringList difficultyItems()
{
    QStringList items;
    for (qint64 code = 1; code <= 4; ++code) items << roomChallengeDifficultyName(code);
    return items;
}

// Zero stands for a typed 0 as well as for a failure, such as blank text or a number too large for
// qint64. A sign is accepted, so "-5" gives -5 and it is the range checks in validate() that
// refuse it.
qint64 parseInt(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

// The limit counts the digits kept, not the characters read: "1a2b3" with maxLength 2 gives "12".
// Full-width digits are dropped just like letters, since only ASCII 0 to 9 pass.
QString digitsOnly(const QString &text, int maxLength)
{
    QString digits;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
        if (digits.size() >= maxLength) break;
        digits += c;
    }
    return digits;
}

QString targetHint(int mode)
{
    return mode == 2 ? QStringLiteral("30-1440分钟") : QStringLiteral("1000-20000字");
}

namespace {

// A string comes back without quotes, any other value as its JSON text, so the number 3 gives "3".
// Null, a missing key or a non-object gives an empty string, which leaves a gap in the preview
// line instead of throwing.
QString jsonText(const core::Json &data, const char *key)
{
    if (!data.is_object()) return {};
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// A value that lenientInt() cannot read counts as 0, the same as a missing key.
qint64 jsonInt(const core::Json &data, const char *key)
{
    if (!data.is_object()) return 0;
    const auto it = data.find(key);
    if (it == data.end()) return 0;
    return lenientInt(*it).value_or(0);
}

} // namespace

QString challengePreviewText(const core::Json &data, bool dotted)
{
    const QString count = jsonText(data, "stageCount");
    const QString target = jsonText(data, "target");
    const QString minutes = jsonText(data, "totalMinutes");
    QStringList lines;
    // arg() with three strings fills all places in one pass, so a "%1" inside a value from the
    // service is not expanded again.
    lines << (dotted ? QStringLiteral("共%1关 · %2字 · 限时%3分钟") : QStringLiteral("共%1关，%2字，限时%3分钟"))
                 .arg(count, target, minutes);
    if (data.is_object()) {
        const auto stages = data.find("stages");
        if (stages != data.end() && stages->is_array()) {
            int shown = 0;
            for (const auto &stage : *stages) {
                // The counter is compared before it grows: the first eight stages see 0 to 7 and
                // are written, the ninth sees 8 and ends the loop.
                if (shown++ >= 8) break;
                lines << QStringLiteral("第%1关：%2字 / %3分钟")
                             .arg(jsonText(stage, "stageNo"), jsonText(stage, "targetWords"), jsonText(stage, "limitMinutes"));
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Example: requestedCount 5 with invitedCount 3 reports 3 invitations sent and 2 friends who
// cannot be invited now, while 5 and 5 give the short text. A missing or unreadable requestedCount
// is 0 and gives no toast.
std::optional<QString> invitationToast(const core::Json &data)
{
    if (!data.is_object()) return std::nullopt;
    const auto it = data.find("invitationResult");
    if (it == data.end() || !it->is_object()) return std::nullopt;
    const qint64 requested = jsonInt(*it, "requestedCount");
    const qint64 invited = jsonInt(*it, "invitedCount");
    if (requested <= 0) return std::nullopt;
    if (requested == invited) return QStringLiteral("已向%1位好友发送邀请").arg(invited);
    return QStringLiteral("已发送%1个邀请，%2位好友当前不可邀请").arg(invited).arg(requested - invited);
}

} // namespace spelling_room_form

using namespace spelling_room_form;

// ---- the target draft ------------------------------------------------------------------------

QString &SpellingRoomTargetDraft::textControllerForMode(int mode)
{
    // The returned reference points into this draft and must not outlive it. Mode 3 has no text to
    // edit, because its target is the number in challengeTarget.
    if (mode == 1) return m_words;
    if (mode == 2) return m_minutes;
    throw std::invalid_argument("mode: 仅字数模式和时长模式使用文本输入");
}

QString SpellingRoomTargetDraft::textForMode(int mode) const
{
    // An unknown mode falls back to the words text here, whereas textControllerForMode() throws
    // for it.
    if (mode == 3) return QString::number(challengeTarget);
    return mode == 2 ? m_minutes : m_words;
}

// ---- create ----------------------------------------------------------------------------------

void SpellingCreateRoomForm::changeRoomType(int type)
{
    // Choosing the current type again must not wipe the typed limit or the invited friends.
    if (type == roomType) return;
    roomType = type;
    if (type == 1) {
        // The limit is filled in because validate() refuses an empty one for either type. Going
        // back to several members clears it, as 1 is below that type's minimum of 2.
        maxUserCount = QStringLiteral("1");
        invited.clear();
    } else {
        maxUserCount.clear();
    }
}

qint64 SpellingCreateRoomForm::memberCount() const
{
    return roomType == 1 ? 1 : parseInt(maxUserCount);
}

QString SpellingCreateRoomForm::memberHint() const
{
    return roomType == 1 ? QStringLiteral("1人") : QStringLiteral("2-%1人").arg(kMaxMembers);
}

std::optional<QString> SpellingCreateRoomForm::validate() const
{
    // The blank checks come before the range checks, so an empty field is reported as missing and
    // not as out of range.
    if (draft.textForMode(mode).trimmed().isEmpty()) return QStringLiteral("请输入拼字目标");
    if (maxUserCount.trimmed().isEmpty()) return QStringLiteral("请输入最大人数");
    if (name.trimmed().isEmpty()) return QStringLiteral("房间名称不能为空");
    const qint64 target = draft.targetForMode(mode);
    if (mode == 1 && (target < 1000 || target > 20000)) return QStringLiteral("拼字目标1000-20000字");
    if (mode == 2 && (target < 30 || target > 1440)) return QStringLiteral("拼字目标30-1440分钟");
    if (mode == 3 && !isChallengeTarget(target)) return QStringLiteral("闯关模式目标可选%1字").arg(challengeTargetList());
    const qint64 m = memberCount();
    const qint64 minimum = roomType == 1 ? 1 : 2;
    if (m < minimum || m > kMaxMembers) return QStringLiteral("最大人数") + memberHint();
    // One place of the limit is not open to invitations, so a limit of 5 allows 4 friends. A
    // single room allows 0, which holds because changeRoomType() empties the list.
    if (invited.size() > m - 1) return QStringLiteral("当前人数上限最多可邀请%1位好友").arg(m - 1);
    if (!autoStart.isEmpty()) {
        const qint64 a = parseInt(autoStart);
        if (a < 5 || a > 60) return QStringLiteral("自动开始5-60分钟");
    }
    // Only the length is checked here; that the characters are digits is left to the number field.
    if (!password.isEmpty() && password.size() != 6) return QStringLiteral("房间密码为6位数字");
    return std::nullopt;
}

core::Json SpellingCreateRoomForm::body(const QString &deviceUuid) const
{
    core::Json body{{"name", name.toStdString()},
                    {"remark", remark.toStdString()},
                    {"maxUserCount", memberCount()},
                    {"mode", mode},
                    {"target", draft.targetForMode(mode)},
                    {"allowMidJoin", mode == 3 ? false : allowMidJoin},
                    {"deviceUuid", deviceUuid.toStdString()}};
    // Friends without an id are passed over, and the key is added only when at least one id is
    // left.
    core::Json ids = core::Json::array();
    if (roomType != 1)
        for (const CircleAuthorEntity &friendUser : invited)
            if (friendUser.id) ids.push_back(*friendUser.id);
    if (!ids.empty()) body["inviteUserIds"] = ids;
    if (mode == 3) body["challengeDifficulty"] = difficulty;
    if (!password.isEmpty()) body["password"] = password.toStdString();
    // An automatic start outside 5 to 60 is left out, so even a body built without validate() does
    // not carry one.
    const qint64 a = parseInt(autoStart);
    if (!autoStart.isEmpty() && a >= 5 && a <= 60) body["autoStart"] = a;
    return body;
}

// ---- update ----------------------------------------------------------------------------------

SpellingUpdateRoomForm SpellingUpdateRoomForm::fromRoom(const RoomEntity &room)
{
    // Parts the room lacks get a value the form can show. A missing target becomes "0", which
    // validate() refuses in modes "1", "2" and "3", so one has to be entered before saving.
    SpellingUpdateRoomForm form;
    form.roomId = room.id.value_or(0);
    form.mode = room.mode.value_or(QStringLiteral("1"));
    form.target = QString::number(room.target.value_or(0));
    form.name = room.name.value_or(QString());
    form.remark = room.remark.value_or(QString());
    form.password = room.password.value_or(QString());
    // Zero or less leaves the field empty, because validate() skips an empty automatic start but
    // would refuse "0".
    if (room.autoStart.value_or(0) > 0) form.autoStart = QString::number(*room.autoStart);
    const qint64 difficulty = room.challengeDifficulty.value_or(2);
    form.difficulty = difficulty >= 1 && difficulty <= 4 ? int(difficulty) : 2;
    // A challenge room's stored target that is not one of the list stays in the form
    // (the select shows 3000): saving is refused until a target is chosen.
    return form;
}

// Example: a room created 12 minutes 30 seconds ago is 750 seconds old, which is 12 whole minutes,
// so the bound is 48. From 56 whole minutes on the bound is under 5, and validate() then refuses
// any filled automatic start.
qint64 SpellingUpdateRoomForm::boundFor(const std::optional<QString> &createdAt, qint64 nowMs)
{
    if (!createdAt || createdAt->trimmed().isEmpty()) return 60;
    const qint64 created = TimeUtil::getFormattedTimeMilliseconds(*createdAt);
    if (created <= 0) return 60;
    // A creation time ahead of this clock never lifts the bound past 60.
    return std::min<qint64>(60, 60 - (nowMs - created) / 1000 / 60);
}

// The fallback does not touch `target`: with a stored 700 this returns 3000 while `target` keeps
// "700".
int SpellingUpdateRoomForm::selectedChallengeTarget() const
{
    const qint64 t = parseInt(target);
    return isChallengeTarget(t) ? int(t) : kDefaultChallengeTarget;
}

QString SpellingUpdateRoomForm::autoStartHint() const
{
    return QStringLiteral("5-%1分钟后(可选)").arg(bound);
}

// Checks in the order of the create form, without the member checks, and measures the automatic
// start against `bound` instead of a fixed 60: with a bound of 48, 50 is refused.
std::optional<QString> SpellingUpdateRoomForm::validate() const
{
    const qint64 t = parseInt(target);
    if (target.trimmed().isEmpty()) return QStringLiteral("请输入拼字目标");
    if (name.trimmed().isEmpty()) return QStringLiteral("房间名称不能为空");
    if (mode == QLatin1String("1") && (t < 1000 || t > 20000)) return QStringLiteral("拼字目标1000-20000字");
    if (mode == QLatin1String("2") && (t < 30 || t > 1440)) return QStringLiteral("拼字目标30-1440分钟");
    if (mode == QLatin1String("3") && !isChallengeTarget(t))
        return QStringLiteral("闯关模式目标可选%1字").arg(challengeTargetList());
    if (!autoStart.isEmpty()) {
        const qint64 a = parseInt(autoStart);
        if (a < 5 || a > bound) return QStringLiteral("自动开始5-%1分钟").arg(bound);
    }
    if (!password.isEmpty() && password.size() != 6) return QStringLiteral("房间密码为6位数字");
    return std::nullopt;
}

core::Json SpellingUpdateRoomForm::body(const QString &deviceUuid) const
{
    // The mode is not sent; it only decides whether the difficulty goes along.
    core::Json body{{"roomId", roomId},
                    {"name", name.toStdString()},
                    {"remark", remark.toStdString()},
                    {"target", parseInt(target)},
                    {"deviceUuid", deviceUuid.toStdString()}};
    if (mode == QLatin1String("3")) body["challengeDifficulty"] = difficulty;
    if (!password.isEmpty()) body["password"] = password.toStdString();
    const qint64 a = parseInt(autoStart);
    if (!autoStart.isEmpty() && a >= 5 && a <= bound) body["autoStart"] = a;
    return body;
}
