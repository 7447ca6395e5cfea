#pragma once

// The one path of every room join: a preview of the room first; when the room is
// already running and the user is not yet a member, the user confirms a mid-join; only
// then the join itself, which tells the service whether the mid-join was confirmed. A
// join the service answers with 40901 (the room changed meanwhile) is tried once more
// with a fresh preview.
//
// A RoomJoinConfirmation lives for one join. Its three functions: the preview loader
// (by default a signed POST "/app/room/join-preview" {roomId}), the confirmation step
// (the mid-join dialog) and the still-relevant test (false abandons the join).

#include "entity/http/response_entity.h"
#include "entity/room/room_join_preview_entity.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

// A preview that cannot be used; its message is shown as it is.
class RoomJoinPreviewException : public std::runtime_error {
public:
    explicit RoomJoinPreviewException(QString message)
        : std::runtime_error(message.toStdString()), m_message(std::move(message))
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Loads a fresh preview of the same room; throws RoomJoinPreviewException.
using RoomJoinPreviewReload = std::function<QCoro::Task<RoomJoinPreviewEntity>()>;

class RoomJoinConfirmation {
public:
    using PreviewLoader = std::function<QCoro::Task<ResponseEntity>(qint64 roomId)>;
    using ConfirmStep = std::function<QCoro::Task<bool>(RoomJoinPreviewEntity preview, RoomJoinPreviewReload reload)>;
    using StillRelevant = std::function<bool()>;
    using JoinStep = std::function<QCoro::Task<ResponseEntity>(bool midJoinConfirmed)>;

    static constexpr int kRoomChangedStatus = 40901;
    static constexpr const char *kLoadFailed = "暂时无法读取房间信息，请稍后重试";
    static constexpr const char *kIncomplete = "房间信息不完整，请刷新后重试";
    static constexpr const char *kCannotConfirm = "暂时无法确认比赛进度和规则，请稍后重试";
    static constexpr const char *kReadFailed = "暂时无法读取房间信息，请检查网络后重试";
    static constexpr const char *kCannotJoin = "当前无法加入该房间";

    // An unset loader is the service's join preview.
    RoomJoinConfirmation(PreviewLoader loader, ConfirmStep confirm, StillRelevant stillRelevant);

    // The reply of the join, an envelope of status -1 with the reason a preview could
    // not be used or the room cannot be joined, or none when the join was abandoned.
    QCoro::Task<std::optional<ResponseEntity>> run(qint64 roomId, JoinStep join);

    // A usable preview of the room, or RoomJoinPreviewException.
    QCoro::Task<RoomJoinPreviewEntity> load(qint64 roomId);

    static QCoro::Task<ResponseEntity> defaultPreviewLoader(qint64 roomId);
    // The same with a given loader; what the reload function runs (it may outlive the
    // confirmation that handed it out).
    static QCoro::Task<RoomJoinPreviewEntity> loadWith(PreviewLoader loader, qint64 roomId);

private:
    PreviewLoader m_loader;
    ConfirmStep m_confirm;
    StillRelevant m_stillRelevant;
};
