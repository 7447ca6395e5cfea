/*
 * Holds the asynchronous state behind the two dialogs and reports changes through onChanged. In
 * the ranking, read() awaits the loader, stores the room with its derived texts and notifies the
 * view; a guard in it then plans the next read, so reads follow one another and do not overlap.
 * The record logic replaces its list or sets an error with each refresh(). Both coroutines hold a
 * shared pointer to their object while suspended and look at m_closed after the await, because the
 * dialog may have gone meanwhile.
 */
#include "pages/spelling/rank/spelling_rank_logic.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/account/account.h"
#include "data/http/api.h"
#include "data/http/http.h"
#include "data/local/writer_database_exceptions.h"
#include "data/local/writer_session.h"
#include "pages/spelling/rank/room_result_presentation.h"
#include "pages/spelling/spelling_logic.h"
#include "utils/log_util.h"
#include "utils/time_util.h"

#include <algorithm>

// ---- ranking ------------------------------------------------------------------------------

std::shared_ptr<SpellingRankLogic> SpellingRankLogic::create(qint64 roomId, Loader loader)
{
    if (!loader) {
        loader = [](qint64 id) -> QCoro::Task<std::optional<RoomEntity>> {
            // Without a registered controller the result is "no room", which read() treats like
            // any read that brought nothing: the labels stay and the next read is still planned.
            if (!Get::isRegistered<SpellingLogic>()) co_return std::nullopt;
            const auto controller = Get::find<SpellingLogic>();
            QCoro::Task<std::optional<RoomEntity>> reading = controller->getRoomInfo(id);
            std::optional<RoomEntity> room = co_await std::move(reading);
            co_return room;
        };
    }
    // The constructor is private, so std::make_shared cannot be used here. Shared ownership is
    // required, as read() calls shared_from_this().
    return std::shared_ptr<SpellingRankLogic>(new SpellingRankLogic(roomId, std::move(loader)));
}

SpellingRankLogic::SpellingRankLogic(qint64 roomId, Loader loader) : m_roomId(roomId), m_loader(std::move(loader)) {}

void SpellingRankLogic::start()
{
    // A second start would set off a second chain of re-reads, while m_timer can hold only one of
    // them for cancelling.
    if (m_started || m_closed) return;
    m_started = true;
    core::spawnDetached(read(), QStringLiteral("SpellingRank.read"));
}

void SpellingRankLogic::close()
{
    // The flag stops a read that is already under way from publishing, the cancelled timer stops
    // the one still waiting, and clearing the callback releases what the view captured.
    m_closed = true;
    m_timer.cancel();
    onChanged = nullptr;
}

QCoro::Task<> SpellingRankLogic::read()
{
    // Keeps the object alive across the await, even if the dialog drops its own references.
    auto self = shared_from_this();
    // The next read is planned in every outcome, an exception included (which goes on).
    struct Next {
        std::shared_ptr<SpellingRankLogic> logic;
        // Runs as the coroutine body is left, after m_room has been stored, so scheduleReread()
        // judges by the status just read. Loader errors are caught below; one thrown further down
        // still passes through here on its way out.
        ~Next() { logic->scheduleReread(); }
    } next{self};
    std::optional<RoomEntity> room;
    try {
        QCoro::Task<std::optional<RoomEntity>> loading = self->m_loader(self->m_roomId);
        room = co_await std::move(loading);
    } catch (...) {
        // A failed read shows nothing new; the next one is 5 s away as always.
        LogUtil::e(QStringLiteral("读取拼字排行失败: ") + core::describeException(std::current_exception()));
    }
    // Counts finished attempts, including failed ones and those that end after closing.
    ++self->m_reads;
    // Closing can happen during the await, so the flag is tested after it. No room means the
    // previous values stay.
    if (!room || self->m_closed) co_return;
    self->m_mode = room->mode.value_or(QStringLiteral("1"));
    // A missing target becomes 0, for which progress() gives 0.
    self->m_target = room->target.value_or(0);
    self->m_targetText = RoomResultPresentation::targetLabel(*room);
    const QString startedAt = room->startedAt.value_or(QString()).trimmed();
    if (!startedAt.isEmpty()) {
        try {
            const qint64 started = TimeUtil::getFormattedTimeMilliseconds(startedAt);
            // Whole minutes, rounded down: 779,000 ms (12 min 59 s) gives 12. A start time ahead
            // of the local clock gives 0 instead of a negative number. The text moves on only with
            // a read, not by itself.
            const qint64 minutes = std::max<qint64>(0, (core::Clock::instance().nowMs() - started) / 60'000);
            self->m_elapsedText = QStringLiteral("已用时") + QString::number(minutes) + QStringLiteral("分钟");
        } catch (...) {
            // An unreadable start time leaves the elapsed text as it was.
        }
    }
    self->m_members = RoomResultPresentation::rankedMembers(*room);
    self->m_room = room;
    // Called last, since the view rebuilds its rows at once from the members, room, target and
    // mode set above.
    if (self->onChanged) self->onChanged();
}

void SpellingRankLogic::scheduleReread()
{
    if (m_closed) return;
    // m_room is the last room that was read, so a failed read does not end the chain, while a room
    // with status "3" does.
    if (m_room && m_room->status == QLatin1String("3")) return;
    // The waiting timer holds only a weak pointer, so it does not keep an abandoned logic alive
    // for the delay.
    std::weak_ptr<SpellingRankLogic> weak = weak_from_this();
    m_timer = core::Scheduler::instance().after(kRereadMs, [weak] {
        const auto self = weak.lock();
        if (!self || self->m_closed) return;
        core::spawnDetached(self->read(), QStringLiteral("SpellingRank.reread"));
    });
}

QString SpellingRankLogic::bottomLine() const
{
    QStringList parts;
    // Empty parts are left out, so no separator stands alone; before the first room the line is
    // empty.
    for (const QString &part : {m_targetText, m_elapsedText})
        if (!part.isEmpty()) parts << part;
    return parts.join(QStringLiteral("·"));
}

QString SpellingRankLogic::rankLabel(const RoomUserEntity &member, int index) const
{
    if (!m_room) return QStringLiteral("—");
    return RoomResultPresentation::rankLabel(*m_room, member, index);
}

QString SpellingRankLogic::scoreLabel(const RoomUserEntity &member) const
{
    if (!m_room) return QString::number(member.wordCount.value_or(0)) + QStringLiteral("字");
    return RoomResultPresentation::scoreLabel(*m_room, member);
}

double SpellingRankLogic::progress(const RoomUserEntity &member) const
{
    // Other modes show an empty bar. The test for a target below 1 also keeps the division from
    // meeting zero.
    if ((m_mode != QLatin1String("1") && m_mode != QLatin1String("3")) || m_target < 1) return 0;
    // 1500 of 3000 words gives 0.5; 3600 of 3000 would be 1.2 and is held at 1.0, so the bar
    // cannot outgrow its track.
    return std::clamp(double(member.wordCount.value_or(0)) / double(m_target), 0.0, 1.0);
}

bool SpellingRankLogic::isWritingNow(const RoomUserEntity &member) const
{
    if (!m_room || m_room->status == QLatin1String("3")) return false;
    const QString last = member.lastWriteAt.value_or(QString()).trimmed();
    if (last.isEmpty()) return false;
    try {
        const qint64 at = TimeUtil::getFormattedTimeMilliseconds(last);
        const qint64 ago = core::Clock::instance().nowMs() - at;
        // A last write 4,999 ms ago counts, one 5,000 ms ago does not. The answer holds for the
        // moment of the call; rows ask once, when built.
        return ago < kWritingNowMs;
    } catch (...) {
        return false;
    }
}

bool SpellingRankLogic::isSelf(const RoomUserEntity &member) const
{
    const std::optional<qint64> me = Account::instance().userId();
    // With no user id on the account, no row is marked as one's own.
    return me && member.userId == me;
}

// ---- records ------------------------------------------------------------------------------

std::shared_ptr<SpellingRecordLogic> SpellingRecordLogic::create(std::function<void(const QString &)> showToast)
{
    if (!showToast) showToast = &SpellingLogic::toast;
    return std::shared_ptr<SpellingRecordLogic>(new SpellingRecordLogic(std::move(showToast)));
}

QCoro::Task<> SpellingRecordLogic::refresh()
{
    auto self = shared_from_this();
    self->m_page = 1;
    const std::optional<qint64> userId = Account::instance().userId();
    ResponseEntity reply;
    try {
        // Without an account id the query carries an explicit JSON null for userId.
        core::Json query{{"page", self->m_page},
                         {"userId", userId ? core::Json(*userId) : core::Json(nullptr)},
                         {"pageSize", kPageSize},
                         {"descField", "created_at"}};
        QCoro::Task<ResponseEntity> sending = SpellingLogic::accountRequest(API::getRoomHistory(), std::move(query));
        reply = co_await std::move(sending);
    } catch (const WriterDatabaseSessionChangedException &) {
        // The account session changed during the request, so its outcome is dropped silently: no
        // toast, no error, and the records stay. Other exceptions leave the task.
        co_return;
    }
    if (self->m_closed) co_return;
    // A reply without its page is malformed, not a history without records.
    if (reply.status != 200 || !reply.data.is_object() || reply.data.empty()) {
        const QString message = reply.status == 200 ? QString::fromUtf8(kRecordsBrokenText) : reply.message;
        if (reply.status == 200)
            LogUtil::e(QStringLiteral("拼字记录响应格式异常: ") + QString::fromUtf8(reply.data.type_name()));
        self->m_loadError = message;
        self->m_showToast(message);
        if (self->onChanged) self->onChanged();
        co_return;
    }
    // Clears an earlier failure, so the view stops offering the reload.
    self->m_loadError.reset();
    QList<RoomPkRecordEntity> records;
    if (reply.data.is_object()) {
        const auto list = reply.data.find("list");
        if (list != reply.data.end() && list->is_array()) {
            for (const core::Json &item : *list)
                if (item.is_object()) records.append(RoomPkRecordEntity::fromJson(item));
        }
    }
    // Replaces the list as a whole, so repeated refreshes do not pile up duplicates.
    self->m_records = records;
    if (self->onChanged) self->onChanged();
}

QString SpellingRecordLogic::titleOf(const RoomPkRecordEntity &record)
{
    const QString mode = record.roomMode.value_or(QString());
    QString name = QStringLiteral("拼字模式");
    if (mode == QLatin1String("1")) name = QStringLiteral("字数模式");
    else if (mode == QLatin1String("2")) name = QStringLiteral("时长模式");
    else if (mode == QLatin1String("3")) name = QStringLiteral("闯关模式");
    // SpellingRecordRow splits the title at this " - ", so the separator must stay the same in
    // both places and must not occur in a mode name.
    return name + QStringLiteral(" - ") + RoomResultPresentation::recordStatus(record.status, record.roomMode);
}

bool SpellingRecordLogic::isAccented(const RoomPkRecordEntity &record)
{
    // A record without a status compares unequal and is not accented.
    return record.status == QLatin1String("1");
}
