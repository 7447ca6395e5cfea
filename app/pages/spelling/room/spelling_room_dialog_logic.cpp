/*
 * Turns the controller's room into what the room dialog shows, and carries out its actions as
 * coroutines. The display functions compute their values afresh from the room at each call, and
 * the room itself stays with the controller. Each request follows one path: hold the logic alive,
 * note the room id, take a check from the account guard, send, and drop the reply if that check
 * fails. Busy flags are set before the first wait and cleared by a local destructor, so no exit
 * path leaves them set. After close() the view's callbacks are gone and late replies can no longer
 * reach it.
 */
#include "pages/spelling/room/spelling_room_dialog_logic.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/json/json_convert.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/http/http_settings.h"
#include "data/local/writer_database_exceptions.h"
#include "pages/spelling/rank/room_result_presentation.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/device_util.h"
#include "utils/time_util.h"
#include "widget/hud_util.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

// Status "2" counts as running; a missing room or a missing status does not.
bool roomIsRunning(const std::optional<RoomEntity> &room)
{
    return room && room->status == QLatin1String("2");
}

// The map of a challenge room's stage text; none for an empty text, text that is not
// JSON, or JSON that is not an object.
std::optional<core::Json> roomChallengeConfig(const RoomEntity &room)
{
    const QString text = room.challengeConfig.value_or(QString());
    if (text.trimmed().isEmpty()) return std::nullopt;
    core::Json map;
    // The text comes from the room data and may be malformed, in which case the parser throws;
    // callers then treat it like a room without a configuration.
    try {
        map = core::Json::parse(text.toStdString());
    } catch (...) {
        return std::nullopt;
    }
    if (!map.is_object()) return std::nullopt;
    return map;
}

// A missing key and a JSON null both give an empty text; other values, numbers included, are
// turned into text.
QString roomConfigText(const core::Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return QString();
    return core::JsonConvert::textForm(*it);
}

// A request about the room from this device (its room and device, then `fields`); none
// when the account changed meanwhile.
QCoro::Task<std::optional<ResponseEntity>> sendForThisDevice(API api, qint64 roomId, core::Json fields = core::Json::object())
{
    core::Json body{{"roomId", roomId}, {"deviceUuid", DeviceUtil::instance().deviceUuid().toStdString()}};
    // The extra fields are laid over the base body, so a field named roomId or deviceUuid would
    // replace the value set above.
    for (auto it = fields.begin(); it != fields.end(); ++it) body[it.key()] = it.value();
    // Only the change of account is turned into an empty result, which callers take as a silent
    // end. Other exceptions pass on to whoever awaits this task.
    try {
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(std::move(api), std::move(body));
        ResponseEntity reply = co_await std::move(sending);
        co_return reply;
    } catch (const WriterDatabaseSessionChangedException &) {
        co_return std::nullopt;
    }
}

} // namespace

// The coroutines below call shared_from_this(), which works only on an object that a shared_ptr
// already owns, so instances must be made here.
std::shared_ptr<SpellingRoomDialogLogic> SpellingRoomDialogLogic::create(std::shared_ptr<SpellingLogic> controller,
                                                                         Screens screens)
{
    return std::shared_ptr<SpellingRoomDialogLogic>(new SpellingRoomDialogLogic(std::move(controller), std::move(screens)));
}

SpellingRoomDialogLogic::SpellingRoomDialogLogic(std::shared_ptr<SpellingLogic> controller, Screens screens)
    : m_controller(std::move(controller)), m_screens(std::move(screens)),
      m_guard(std::make_unique<AccountRequestGuard>())
{
}

// Defined in this file because destroying the unique_ptr needs the complete AccountRequestGuard
// type.
SpellingRoomDialogLogic::~SpellingRoomDialogLogic() = default;

// Called from the view's shutdown(). A coroutine that is still waiting keeps this object alive, so
// the callbacks, which capture the view, have to be dropped here and not left to the destructor.
void SpellingRoomDialogLogic::close()
{
    m_closed = true;
    onChanged = nullptr;
    closeDialog = nullptr;
    m_guard->dispose();
}

void SpellingRoomDialogLogic::changed()
{
    // Does nothing after close(), so the cleanup code of a late coroutine may call it without
    // knowing whether the dialog still exists.
    if (!m_closed && onChanged) onChanged();
}

// Empty both when there is no room and when the room has no id; the requests below stop in either
// case.
std::optional<qint64> SpellingRoomDialogLogic::roomId() const
{
    const auto &room = m_controller->roomInfo();
    return room ? room->id : std::nullopt;
}

void SpellingRoomDialogLogic::toggleExpanded()
{
    m_expanded = !m_expanded;
    changed();
}

// ---- what the dialog shows ----------------------------------------------------------------

SpellingRoomDialogLogic::MemberSlots SpellingRoomDialogLogic::memberSlots() const
{
    MemberSlots memberSlotsNow;
    const auto &room = m_controller->roomInfo();
    // No room gives no members, no slots and an empty count text.
    if (!room) return memberSlotsNow;
    const bool running = roomIsRunning(room);
    for (const RoomUserEntity &member : room->roomUserList) {
        const QString status = member.status.value_or(QString());
        // Which members appear depends on the phase: status "1" or "2" before the start, "3" or
        // "6" while running. Others, including members without a status, are left out.
        const bool shown = running ? (status == QLatin1String("3") || status == QLatin1String("6"))
                                   : (status == QLatin1String("1") || status == QLatin1String("2"));
        if (shown) memberSlotsNow.members.append(member);
    }
    // A missing join index counts as 0. The sort is stable, so members with equal indexes keep
    // their order from the room list and tiles do not swap places between rebuilds.
    std::stable_sort(memberSlotsNow.members.begin(), memberSlotsNow.members.end(), [](const RoomUserEntity &a, const RoomUserEntity &b) {
        return a.joinIndex.value_or(0) < b.joinIndex.value_or(0);
    });
    if (running) {
        // While running, the second number counts only those who took part: with 3 writing and 1
        // who gave up the text is "3/4人". There are no empty slots then.
        const int writing = m_controller->runningUserCount();
        memberSlotsNow.slotCount = int(memberSlotsNow.members.size());
        memberSlotsNow.countText = QStringLiteral("%1/%2人").arg(writing).arg(writing + m_controller->abstainUserCount());
    } else {
        memberSlotsNow.slotCount = int(std::max<qint64>(0, room->maxUserCount.value_or(0)));
        // Before the start the free places are slots too: 4 members in a room for 6 give 6 slots.
        // If the list holds more members than the maximum, the slots grow with it so that nobody
        // is cut off.
        memberSlotsNow.slotCount = std::max(memberSlotsNow.slotCount, int(memberSlotsNow.members.size()));
        // Uses the room's own maximum and not the slot count, so the text keeps the configured
        // limit even where the slots had to grow.
        memberSlotsNow.countText = QStringLiteral("%1/%2人")
                              .arg(m_controller->unReadyCount() + m_controller->readyUserCount())
                              .arg(room->maxUserCount.value_or(0));
    }
    return memberSlotsNow;
}

SpellingRoomDialogLogic::GridGeometry SpellingRoomDialogLogic::gridGeometry(int slotCount, double width, double height,
                                                                            bool expanded)
{
    // Starts with height 0 and no toggle, which is what the early return below hands back when the
    // grid has no place.
    GridGeometry g;
    g.rowHeight = (width - 2 * kGridInset) / kColumns / kCellAspect;
    // Rounds up to full rows: with five columns, 7 slots give (7 + 4) / 5 = 2. A negative count is
    // treated as 0.
    g.rows = (std::max(0, slotCount) + kColumns - 1) / kColumns;
    // The share of the body the grid may use at most: a height of 600 leaves 330 - 41 = 289, and a
    // very low body gives 0 instead of a negative number.
    const double available = std::max(0.0, 0.55 * height - 41);
    // Written as a negated comparison so that a row height that is not a number is refused as well
    // as zero or a negative one. The grid is left out when not even one whole row fits.
    if (!(g.rowHeight > 0) || available < g.rowHeight) return g;
    // Expanded, the grid shows up to three and a half rows. With rows of 80 and 289 available, 5
    // rows would need 400, so the height is 280; with 2 rows it is 160. Collapsed, it is one row,
    // 80.
    g.height = expanded ? std::min(available, std::min(g.rows * g.rowHeight, 3.5 * g.rowHeight))
                        : std::min(available, g.rowHeight);
    // A single row has nothing to unfold, so the toggle appears only from the second row on.
    g.showToggle = g.rows > 1 && g.height > 0;
    return g;
}

QString SpellingRoomDialogLogic::targetText(const RoomEntity &room)
{
    const QString target = QString::number(room.target.value_or(0));
    // The target is a number of minutes in mode "2" and a number of words in the others; a missing
    // target reads as 0.
    return room.mode == QLatin1String("2") ? target + QStringLiteral("分钟") : target + QStringLiteral("字");
}

QString SpellingRoomDialogLogic::modeText(const RoomEntity &room)
{
    if (room.mode == QLatin1String("1")) return QStringLiteral("字数赛");
    if (room.mode == QLatin1String("2")) return QStringLiteral("时间赛");
    // The fallback for each mode that is neither "1" nor "2", so a room without a mode gets this
    // name too.
    return QStringLiteral("闯关模式");
}

QString SpellingRoomDialogLogic::latestStartTime(const RoomEntity &room, qint64 nowMs)
{
    qint64 elapsedMinutes = 0;
    try {
        // An unreadable or missing time can throw here; elapsedMinutes then stays 0 and the result
        // is one hour from now.
        const qint64 created = TimeUtil::getFormattedTimeMilliseconds(room.createdAt.value_or(QString()));
        // Only whole minutes count, and a creation time ahead of this device's clock counts as no
        // time passed.
        elapsedMinutes = std::max<qint64>(0, (nowMs - created) / 60'000);
    } catch (...) {
        // A creation time that cannot be read counts as now.
    }
    // Goes back to the creation by the elapsed minutes and adds one hour. Created at 10:00:00 and
    // asked at 10:20:30, the elapsed time is 20 minutes, which leads to 10:00:30 and then to
    // "11:00".
    return TimeUtil::format(nowMs - elapsedMinutes * 60'000 + 3'600'000, QStringLiteral("HH:mm"));
}

QString SpellingRoomDialogLogic::summaryLine(qint64 nowMs) const
{
    const auto &room = m_controller->roomInfo();
    if (!room) return QString();
    // For a room with 3 of 6 places taken and a target of 1000 words this gives "3/6人·1000字";
    // before the start the latest start time follows, as in "·最晚11:00开始".
    QString line = memberSlots().countText + QStringLiteral("·") + targetText(*room);
    if (!roomIsRunning(room)) line += QStringLiteral("·最晚") + latestStartTime(*room, nowMs) + QStringLiteral("开始");
    return line;
}

SpellingRoomDialogLogic::ActionBar SpellingRoomDialogLogic::actionBar() const
{
    ActionBar bar;
    const SpellingLogic &c = *m_controller;
    // No room or a running one leaves the defaults, and the view hides the bar.
    if (!c.roomInfo() || c.isRunning()) return bar;
    bar.visible = true;
    // The order decides the text: readiness of all comes first, then too few people, and the
    // number of those not ready is shown only when there are enough.
    if (c.isPreparedAll()) bar.status = QStringLiteral("所有人均已准备，等待房主开启拼字");
    else if (c.waitingStartUserCount() < c.requiredStartUserCount()) bar.status = QStringLiteral("当前房间人数不足");
    else bar.status = QStringLiteral("有%1人未准备").arg(c.unReadyCount());
    const bool owner = c.isRoomOwnerSelf();
    // Owner and guests see different buttons. A guest always has the ready button and can urge the
    // owner only once all are ready; the owner has the start button, which works only then.
    bar.showUrge = !owner && c.isPreparedAll();
    bar.showPrepare = !owner;
    bar.prepareText = c.isPreparedSelf() ? QStringLiteral("取消") : QStringLiteral("准备");
    bar.showStart = owner;
    bar.startEnabled = owner && c.isPreparedAll();
    return bar;
}

SpellingRoomDialogLogic::TagKind SpellingRoomDialogLogic::memberTagKind(const RoomEntity &room,
                                                                        const RoomUserEntity &member)
{
    // Nobody who is not ready wears a tag, the owner included.
    if (member.status == QLatin1String("1")) return TagKind::none;
    // The check that userId is set matters: two empty optionals compare equal, so without it a
    // member without an id would pass for the owner of a room without an owner id. Standing before
    // the other statuses, it also gives a ready or writing owner the owner's tag.
    if (member.userId && member.userId == room.ownerUserId) return TagKind::owner;
    if (member.status == QLatin1String("2")) return TagKind::ready;
    if (member.status == QLatin1String("3")) return TagKind::writing;
    if (member.status == QLatin1String("6")) return TagKind::abstained;
    return TagKind::none;
}

QString SpellingRoomDialogLogic::memberTagText(TagKind kind)
{
    switch (kind) {
    case TagKind::owner: return QStringLiteral("房主");
    case TagKind::ready: return QStringLiteral("已准备");
    case TagKind::writing: return QStringLiteral("拼字中");
    case TagKind::abstained: return QStringLiteral("已弃权");
    case TagKind::none: break;
    }
    return QString();
}

bool SpellingRoomDialogLogic::canInvite() const
{
    const auto &room = m_controller->roomInfo();
    if (!room) return false;
    // allowMidJoin is optional, and comparing it with true makes an unset value count as not
    // allowed. Before the start the flag plays no part.
    return !roomIsRunning(room) || room->allowMidJoin == true;
}

QList<SpellingRoomDialogLogic::MoreItem> SpellingRoomDialogLogic::moreItems() const
{
    // The order of appending is the order in the menu. Information, report and exit are there in
    // each state; the update entry is for the owner before the start, the invitation for rooms
    // that can still be joined.
    QList<MoreItem> items{{MoreItem::Kind::info, QStringLiteral("房间信息")}};
    if (m_controller->isRoomOwnerSelf() && !m_controller->isRunning())
        items.append({MoreItem::Kind::update, QStringLiteral("修改房间")});
    if (canInvite()) items.append({MoreItem::Kind::invite, QStringLiteral("邀请好友")});
    items.append({MoreItem::Kind::report, QStringLiteral("举报房间")});
    items.append({MoreItem::Kind::exit, QStringLiteral("退出房间")});
    return items;
}

QString SpellingRoomDialogLogic::safeText(const std::optional<QString> &text, const QString &fallback)
{
    // Text made only of spaces counts as missing and gets the fallback.
    const QString trimmed = text.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString SpellingRoomDialogLogic::challengeDifficultyName(const RoomEntity &room)
{
    // A name inside the stage configuration wins; an absent configuration or an empty name falls
    // back to the room's difficulty field.
    if (const auto map = roomChallengeConfig(room)) {
        const QString name = roomConfigText(*map, "difficultyName");
        if (!name.isEmpty()) return name;
    }
    return roomChallengeDifficultyName(room.challengeDifficulty);
}

QString SpellingRoomDialogLogic::challengeStageText(const RoomEntity &room)
{
    const auto map = roomChallengeConfig(room);
    if (!map) return QString::fromUtf8(kNoStages);
    QStringList lines;
    // Both values are passed to one arg() call, which replaces them in a single pass, so a percent
    // sign inside a value is not taken for a placeholder. The line needs both keys: 3 stages and
    // 30 minutes read "共3关 · 限时30分钟".
    if (map->contains("stageCount") && map->contains("totalMinutes"))
        lines << QStringLiteral("共%1关 · 限时%2分钟").arg(roomConfigText(*map, "stageCount"), roomConfigText(*map, "totalMinutes"));
    const auto stages = map->find("stages");
    if (stages != map->end() && stages->is_array()) {
        for (const core::Json &stage : *stages) {
            // Entries that are not objects are skipped and the rest still shown; missing values of
            // a stage leave their place in the line empty.
            if (!stage.is_object()) continue;
            lines << QStringLiteral("第%1关：%2字 / %3分钟")
                         .arg(roomConfigText(stage, "stageNo"), roomConfigText(stage, "targetWords"),
                              roomConfigText(stage, "limitMinutes"));
        }
    }
    // A readable configuration without a total and without stages gives the same text as none at
    // all.
    return lines.isEmpty() ? QString::fromUtf8(kNoStages) : lines.join(QLatin1Char('\n'));
}

QList<QPair<QString, QString>> SpellingRoomDialogLogic::roomInfoRows(const RoomEntity &room)
{
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("房间号"), room.id ? QString::number(*room.id) : QStringLiteral("-")});
    rows.append({QStringLiteral("房间名称"), safeText(room.name, QStringLiteral("-"))});
    // Rooms whose owner has no level, or level 0, have no such row; the condition also guarantees
    // that the level can be read directly in it.
    if (room.ownerOrganizerLevel.value_or(0) > 0)
        rows.append({QStringLiteral("房主等级"), QStringLiteral("Lv.%1 %2").arg(*room.ownerOrganizerLevel).arg(room.ownerOrganizerLevelName.value_or(QString()))});
    rows.append({QStringLiteral("拼字模式"), modeText(room)});
    // Only a maximum of exactly 1 makes a single room; a missing maximum falls on the other side.
    rows.append({QStringLiteral("房间类型"), room.maxUserCount == 1 ? QStringLiteral("单人房间") : QStringLiteral("多人房间")});
    rows.append({QStringLiteral("拼字目标"), targetText(room)});
    rows.append({QStringLiteral("最大人数"), QStringLiteral("%1人").arg(room.maxUserCount.value_or(0))});
    QString midJoin;
    // Mode "3" is tested before the flag, so whatever allowMidJoin holds is ignored there.
    if (room.mode == QLatin1String("3")) midJoin = QStringLiteral("不支持");
    else midJoin = room.allowMidJoin == true ? QStringLiteral("允许") : QStringLiteral("不允许");
    rows.append({QStringLiteral("中途加入"), midJoin});
    // Missing, 0 and negative values all read as not set, so the value is dereferenced only when
    // it is at least 1.
    rows.append({QStringLiteral("自动开始"), room.autoStart.value_or(0) < 1 ? QStringLiteral("未设置")
                                                                         : QStringLiteral("%1分钟后").arg(*room.autoStart)});
    // Tells only whether there is a password; the password itself does not go into the rows.
    rows.append({QStringLiteral("房间密码"),
                 room.password.value_or(QString()).trimmed().isEmpty() ? QStringLiteral("未设置") : QStringLiteral("已设置")});
    rows.append({QStringLiteral("房间备注"), safeText(room.remark, QStringLiteral("-"))});
    if (room.mode == QLatin1String("3")) {
        rows.append({QStringLiteral("闯关难度"), challengeDifficultyName(room)});
        rows.append({QStringLiteral("关卡配置"), challengeStageText(room)});
    }
    rows.append({QStringLiteral("创建时间"), safeText(room.createdAt, QStringLiteral("-"))});
    // Appears only once the room has a start time.
    if (!room.startedAt.value_or(QString()).trimmed().isEmpty()) rows.append({QStringLiteral("开赛时间"), *room.startedAt});
    return rows;
}

QString SpellingRoomDialogLogic::shareUrl() const
{
    // Slashes at the end of the base are removed first, however many there are, so that the path
    // added below does not begin with a double slash.
    QString base = HttpSettings::apiBaseUrl();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    const auto id = roomId();
    return base + QStringLiteral("/s/") + (id ? QString::number(*id) : QString());
}

QString SpellingRoomDialogLogic::shareText() const
{
    const auto &room = m_controller->roomInfo();
    if (!room) return QString();
    const auto &user = Account::instance().user();
    const QString nick = user ? user->nick.value_or(QString()) : QString();
    // Joined with + and not with arg(), so a nickname that contains "%1" stays ordinary text. A
    // missing nickname leaves its brackets empty.
    return QStringLiteral("【") + nick + QStringLiteral("】邀请您来【Sorvantine】拼字，参与【") + modeText(*room)
           + QStringLiteral("】，目标【") + targetText(*room) + QStringLiteral("】，房间号【")
           + (room->id ? QString::number(*room->id) : QString()) + QStringLiteral("】 ") + shareUrl();
}

// ---- what the dialog does -----------------------------------------------------------------

void SpellingRoomDialogLogic::copyShareLink()
{
    // Without a room nothing is copied, and no message claims that it was.
    if (!m_controller->roomInfo()) return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(shareText());
    SpellingLogic::toast(QString::fromUtf8(kCopiedToast));
}

void SpellingRoomDialogLogic::openMemberProfile(const RoomUserEntity &member)
{
    if (m_screens.openMemberProfile) m_screens.openMemberProfile(member);
}

void SpellingRoomDialogLogic::openReport()
{
    const auto id = roomId();
    if (!id) return;
    // The room dialog puts the report dialog here when it opens.
    if (m_screens.openReport) m_screens.openReport(*id);
}

QCoro::Task<> SpellingRoomDialogLogic::switchPrepareStatus(bool isPrepared)
{
    // Keeps the logic alive across the waits below, even if the view and its reference go in the
    // meantime.
    auto self = shared_from_this();
    const auto id = self->roomId();
    // While one change is under way further presses are ignored, so two opposite requests cannot
    // overtake each other.
    if (self->m_preparing || self->m_closed || !id) co_return;
    self->m_preparing = true;
    self->changed();
    // Clears the flag however the coroutine ends, by an early return, a failure or an exception,
    // so the button cannot stay blocked.
    struct Finally {
        std::shared_ptr<SpellingRoomDialogLogic> logic;
        ~Finally()
        {
            logic->m_preparing = false;
            logic->changed();
        }
    } finally{self};
    // Taken before the request and asked after it: a reply for which the check no longer holds is
    // dropped without a message.
    const AccountRequestGuard::Check check = self->m_guard->start();
    core::Json prepared{{"isPrepared", isPrepared}};
    QCoro::Task<std::optional<ResponseEntity>> sending =
        sendForThisDevice(API::roomUserPrepare(), *id, std::move(prepared));
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check()) co_return;
    if (reply->status != 200) {
        SpellingLogic::toast(reply->message);
        co_return;
    }
    // The reply is not used for the new state; the room is read again, and the dialog then shows
    // what the controller holds.
    QCoro::Task<> refreshing = self->m_controller->refreshJoinedRoomInfo();
    co_await std::move(refreshing);
}

QCoro::Task<> SpellingRoomDialogLogic::urgingRoomOwner()
{
    auto self = shared_from_this();
    const auto id = self->roomId();
    // There is no busy flag here, so each press with a known room sends its own request.
    if (!id) co_return;
    const AccountRequestGuard::Check check = self->m_guard->start();
    QCoro::Task<std::optional<ResponseEntity>> sending = sendForThisDevice(API::urgingRoomOwner(), *id);
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check()) co_return;
    SpellingLogic::toast(reply->status == 200 ? QString::fromUtf8(kUrgedToast) : reply->message);
}

QCoro::Task<> SpellingRoomDialogLogic::startPk()
{
    auto self = shared_from_this();
    const auto id = self->roomId();
    // Readiness is checked again at the press, because somebody may have withdrawn after the
    // button was last given its handler.
    if (!id || !self->m_controller->isPreparedAll()) co_return;
    const AccountRequestGuard::Check check = self->m_guard->start();
    QCoro::Task<std::optional<ResponseEntity>> sending = sendForThisDevice(API::roomStartPk(), *id);
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply) co_return;
    // The start itself arrives over the room channel.
    if (check() && reply->status != 200) SpellingLogic::toast(reply->message);
}

QCoro::Task<> SpellingRoomDialogLogic::showExitRoomDialog()
{
    auto self = shared_from_this();
    const auto id = self->roomId();
    // The flags block a second question while the first is being prepared and while the exit
    // itself runs.
    if (self->m_loadingExitInfo || self->m_exiting || self->m_closed || !id) co_return;
    self->m_loadingExitInfo = true;
    self->changed();
    // The fresh read may take until the request times out: the busy indicator shows at
    // once, over the dialog, until the question (or the failure) is there.
    core::spawnDetached(HUDUtil::showLoading(), QStringLiteral("SpellingRoomDialog.exitInfoLoading"));
    // Runs on each way out, so the indicator disappears after a failure, a stale reply or a closed
    // dialog as well. On success that happens after showAlert() was called.
    struct Finally {
        std::shared_ptr<SpellingRoomDialogLogic> logic;
        ~Finally()
        {
            core::spawnDetached(HUDUtil::dismiss(), QStringLiteral("SpellingRoomDialog.exitInfoLoading"));
            logic->m_loadingExitInfo = false;
            logic->changed();
        }
    } finally{self};
    const AccountRequestGuard::Check check = self->m_guard->start();
    QCoro::Task<std::optional<RoomEntity>> reading = self->m_controller->getRoomInfo(*id);
    const std::optional<RoomEntity> fresh = co_await std::move(reading);
    // Nothing is asked of a dialog that closed, or about a room that is no longer the one.
    if (!check() || self->m_closed || self->roomId() != id) co_return;
    if (!fresh) {
        SpellingLogic::toast(QString::fromUtf8(kExitFailedToast));
        co_return;
    }
    // The controller takes over the fresh room before the message is built, so the dialog and the
    // question describe the same state.
    self->m_controller->updateRoomInfo(*fresh);
    const QString message = RoomResultPresentation::exitMessage(*fresh, self->m_controller->personalChallengeStatus());
    // The alert can outlive the dialog. Holding the logic weakly, a late confirmation does nothing
    // once the logic has gone.
    std::weak_ptr<SpellingRoomDialogLogic> weak = self;
    SpellingAlert alert;
    alert.title = QStringLiteral("退出房间");
    alert.content = message;
    alert.cancelText = QStringLiteral("取消");
    alert.confirmText = QStringLiteral("确定");
    // The tag carries the room id, so questions about different rooms are kept apart; room 42
    // gives "spelling-exit-42".
    alert.tag = QStringLiteral("spelling-exit-") + QString::number(*id);
    alert.onConfirm = [weak] {
        if (const auto logic = weak.lock()) core::spawnDetached(logic->exitRoom(), QStringLiteral("SpellingRoomDialog.exit"));
    };
    self->m_controller->showAlert(alert);
}

QCoro::Task<> SpellingRoomDialogLogic::exitRoom()
{
    auto self = shared_from_this();
    const auto id = self->roomId();
    // A second confirmation during a running exit ends here, so the room is not left twice.
    if (self->m_exiting || !id) co_return;
    self->m_exiting = true;
    self->changed();
    auto loading = std::make_shared<HUDLoadingController>(HUDUtil::showDelayedLoading(QString::fromUtf8(kExitingText),
                                                                                      kExitLoadingMs));
    // Holds the logic and the loading indicator by shared ownership and releases both states on
    // each way out, a failed request included.
    struct Finally {
        std::shared_ptr<SpellingRoomDialogLogic> logic;
        std::shared_ptr<HUDLoadingController> loading;
        ~Finally()
        {
            core::spawnDetached(loading->dismiss(), QStringLiteral("SpellingRoomDialog.exitLoading"));
            logic->m_exiting = false;
            logic->changed();
        }
    } finally{self, loading};
    const AccountRequestGuard::Check check = self->m_guard->start();
    QCoro::Task<std::optional<ResponseEntity>> sending = sendForThisDevice(API::exitRoom(), *id);
    const std::optional<ResponseEntity> reply = co_await std::move(sending);
    if (!reply || !check()) co_return;
    if (reply->status != 200) {
        SpellingLogic::toast(reply->message);
        co_return;
    }
    // The controller may have moved on to another room meanwhile: only this one is left.
    if (self->roomId() == id) self->m_controller->clearJoinedRoomAll();
    // Asked only after the room was cleared, because that step may already have led to the
    // dialog's closing and to the callback being dropped.
    if (!self->m_closed && self->closeDialog) {
        // Works on a copy: closing leads through shutdown() to this object's close(), which sets
        // closeDialog to null, and a function must not be destroyed while it is running.
        const auto close = self->closeDialog;
        close();
    }
}

QCoro::Task<> SpellingRoomDialogLogic::showUpdateRoomDialog()
{
    auto self = shared_from_this();
    const auto id = self->roomId();
    if (!id) co_return;
    const AccountRequestGuard::Check check = self->m_guard->start();
    // The form starts from a room read just now, not from the one held by the controller, which
    // may be behind.
    QCoro::Task<std::optional<RoomEntity>> reading = self->m_controller->getRoomInfo(*id);
    const std::optional<RoomEntity> fresh = co_await std::move(reading);
    // A failed read ends here without a message, as does a dialog that was closed while waiting.
    if (!check() || self->m_closed || !fresh) co_return;
    // The update goes straight to the controller and not through this logic, so it still arrives
    // after the room dialog has closed; being weak, it does not keep the controller alive.
    std::weak_ptr<SpellingLogic> controller = self->m_controller;
    if (const auto &open = self->m_screens.openUpdateRoom) {
        open(*fresh, [controller](const RoomEntity &updated) {
            if (const auto c = controller.lock()) c->updateRoomInfo(updated);
        });
    }
}
