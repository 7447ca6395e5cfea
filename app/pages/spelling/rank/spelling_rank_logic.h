#pragma once

// The states behind the ranking and record dialogs.
//
// SpellingRankLogic reads one room (through the controller) when its dialog opens and
// again 5 s after the end of every read, whatever the read gave, until a read returned
// the room ended; at most one re-read is pending, and closing cancels it. Between reads
// the labels keep the values of the last room read.
//
// SpellingRecordLogic reads the first page (10) of the user's past rooms once.

#include "core/clock.h"
#include "entity/room/room_entity.h"
#include "entity/room/room_pk_record_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SpellingRankLogic : public std::enable_shared_from_this<SpellingRankLogic> {
public:
    static constexpr qint64 kRereadMs = 5'000;
    static constexpr qint64 kWritingNowMs = 5'000;

    using Loader = std::function<QCoro::Task<std::optional<RoomEntity>>(qint64 roomId)>;

    // `loader` unset: the controller's room read.
    static std::shared_ptr<SpellingRankLogic> create(qint64 roomId, Loader loader = {});

    void start();
    void close();
    bool isClosed() const { return m_closed; }

    std::function<void()> onChanged;

    qint64 roomId() const { return m_roomId; }
    const QList<RoomUserEntity> &members() const { return m_members; }
    const std::optional<RoomEntity> &room() const { return m_room; }
    const QString &targetText() const { return m_targetText; }
    const QString &elapsedText() const { return m_elapsedText; }
    const QString &mode() const { return m_mode; }
    qint64 target() const { return m_target; }
    // "目标3000字·已用时12分钟"; before the room has a start time, the target alone.
    QString bottomLine() const;
    bool isRereadPending() const { return m_timer.isActive(); }
    int readCount() const { return m_reads; }

    // The row texts before and after a room was read.
    QString rankLabel(const RoomUserEntity &member, int index) const;
    QString scoreLabel(const RoomUserEntity &member) const;
    // 0..1 of the target, for word and challenge races with a target.
    double progress(const RoomUserEntity &member) const;
    // The member wrote less than 5 s ago in a room that has not ended.
    bool isWritingNow(const RoomUserEntity &member) const;
    bool isSelf(const RoomUserEntity &member) const;

private:
    SpellingRankLogic(qint64 roomId, Loader loader);
    QCoro::Task<> read();
    void scheduleReread();

    qint64 m_roomId;
    Loader m_loader;
    bool m_closed = false;
    bool m_started = false;
    QList<RoomUserEntity> m_members;
    std::optional<RoomEntity> m_room;
    QString m_targetText;
    QString m_elapsedText;
    QString m_mode = QStringLiteral("1");
    qint64 m_target = 0;
    core::TimerHandle m_timer;
    int m_reads = 0;
};

class SpellingRecordLogic : public std::enable_shared_from_this<SpellingRecordLogic> {
public:
    static constexpr int kPageSize = 10;
    static constexpr const char *kRecordsBrokenText = "拼字记录数据异常，请稍后重试";

    // `showToast` unset: the dialog layer's toast.
    static std::shared_ptr<SpellingRecordLogic> create(std::function<void(const QString &)> showToast = {});

    QCoro::Task<> refresh();
    void close() { m_closed = true; onChanged = nullptr; }

    std::function<void()> onChanged;
    const QList<RoomPkRecordEntity> &records() const { return m_records; }
    int page() const { return m_page; }
    // Why the last refresh failed (the records stay as they were); none after one that worked.
    const std::optional<QString> &loadError() const { return m_loadError; }

    // "字数模式 - 完成" and whether the result is the accent one (status "1").
    static QString titleOf(const RoomPkRecordEntity &record);
    static bool isAccented(const RoomPkRecordEntity &record);

private:
    explicit SpellingRecordLogic(std::function<void(const QString &)> showToast) : m_showToast(std::move(showToast)) {}

    std::function<void(const QString &)> m_showToast;
    bool m_closed = false;
    int m_page = 1;
    QList<RoomPkRecordEntity> m_records;
    std::optional<QString> m_loadError;
};
