#pragma once

// The app-wide events of the bus. Each is an immutable plain struct: ids, numbers,
// flags and small records, never screen objects. Events belonging to one subsystem
// only are declared with that subsystem.

#include "event/event_bus.h"

#include <QString>
#include <QStringList>

#include "core/json/json.h"

#include <memory>
#include <optional>

// Records owned by the writing rooms and the community; the events carry them whole.
struct RoomMessageEntity;
struct RoomEntity;
struct CircleCheckInStatusEntity;

// ---- Account -------------------------------------------------------------------

struct LoginSuccessEvent : BusEvent {};
struct LogoutSuccessEvent : BusEvent {};
struct UserInfoUpdatedEvent : BusEvent {};

struct AccountSessionChangedEvent : BusEvent {
    explicit AccountSessionChangedEvent(qint64 generation) : generation(generation) {}
    const qint64 generation;
};

struct AccountSessionReadyEvent : BusEvent {
    explicit AccountSessionReadyEvent(qint64 generation) : generation(generation) {}
    const qint64 generation;
};

struct AccountSessionRestoredEvent : BusEvent {
    AccountSessionRestoredEvent(qint64 generation, qint64 userId) : generation(generation), userId(userId) {}
    const qint64 generation;
    const qint64 userId; // 0 for a guest
};

// ---- Cloud sync ----------------------------------------------------------------

enum class SyncStatus { started, syncing, finished, error };
enum class SyncDataDirection { push, pull };
enum class SyncDataCategory {
    group,
    book,
    volume,
    chapter,
    statistic,
    codeWordPlan,
    memoGroup,
    memoNote,
    memoAsset,
    characterGroup,
    character,
    characterRelation,
    foreshadow,
    mindMap,
};
enum class SyncTriggerSource { manual, automatic, login, retry, recovery, beforeExit };
enum class SyncErrorKind { none, network, authentication, device, server, storage, conflict, localData, security, unknown };

// The value names ("error", "beforeExit", ...), as log lines write them.
QString enumName(SyncStatus value);
QString enumName(SyncDataDirection value);
QString enumName(SyncDataCategory value);
QString enumName(SyncTriggerSource value);
QString enumName(SyncErrorKind value);

// The optional fields of a sync state update, with their defaults.
struct SyncStateUpdateDetails {
    std::optional<SyncDataDirection> syncDataDirection;
    std::optional<SyncDataCategory> syncDataCategory;
    std::optional<QStringList> syncDataIdList;
    std::optional<qint64> syncProgressCurrent;
    std::optional<qint64> syncProgressTotal;
    std::optional<QString> syncProgressStage;
    std::optional<bool> isFullPull;
    SyncTriggerSource triggerSource = SyncTriggerSource::manual;
    SyncErrorKind errorKind = SyncErrorKind::none;
    bool canRetry = false;
    bool requiresInteraction = false;
};

struct SyncStateUpdateEvent : BusEvent {
    SyncStateUpdateEvent(QString message, SyncStatus status, SyncStateUpdateDetails more = {})
        : message(std::move(message)), status(status), syncDataDirection(more.syncDataDirection),
          syncDataCategory(more.syncDataCategory), syncDataIdList(std::move(more.syncDataIdList)),
          syncProgressCurrent(more.syncProgressCurrent), syncProgressTotal(more.syncProgressTotal),
          syncProgressStage(std::move(more.syncProgressStage)), isFullPull(more.isFullPull),
          triggerSource(more.triggerSource), errorKind(more.errorKind), canRetry(more.canRetry),
          requiresInteraction(more.requiresInteraction)
    {
    }

    const QString message;
    const SyncStatus status;
    const std::optional<SyncDataDirection> syncDataDirection;
    const std::optional<SyncDataCategory> syncDataCategory;
    const std::optional<QStringList> syncDataIdList;
    const std::optional<qint64> syncProgressCurrent;
    const std::optional<qint64> syncProgressTotal;
    const std::optional<QString> syncProgressStage;
    const std::optional<bool> isFullPull;
    const SyncTriggerSource triggerSource;
    const SyncErrorKind errorKind;
    const bool canRetry;
    const bool requiresInteraction;
};

struct DirtyDataUpdateEvent : BusEvent {};
struct ConflictDataUpdateEvent : BusEvent {};
struct CodeWordPlanUpdatedEvent : BusEvent {};

// Hidden flags or the show-hidden preference changed; lists reload when
// `displayChanged` (what they show may have changed).
struct ContentVisibilityChangedEvent : BusEvent {
    explicit ContentVisibilityChangedEvent(bool displayChanged = true) : displayChanged(displayChanged) {}
    const bool displayChanged;
};

// ---- Trash and writing data ----------------------------------------------------

struct AutoCleanBookTrashEvent : BusEvent {};
struct AutoCleanChapterTrashEvent : BusEvent {};
struct AutoCleanMemoTrashEvent : BusEvent {};

struct CharacterDataChangedEvent : BusEvent {
    explicit CharacterDataChangedEvent(QString bookId) : bookId(std::move(bookId)) {}
    const QString bookId;
};

struct ForeshadowDataChangedEvent : BusEvent {
    explicit ForeshadowDataChangedEvent(QString bookId) : bookId(std::move(bookId)) {}
    const QString bookId;
};

struct MindMapDataChangedEvent : BusEvent {
    explicit MindMapDataChangedEvent(QString bookId) : bookId(std::move(bookId)) {}
    const QString bookId;
};

struct MemoDataChangedEvent : BusEvent {};

struct EditorDeleteChapterEvent : BusEvent {
    explicit EditorDeleteChapterEvent(QString chapterId) : chapterId(std::move(chapterId)) {}
    const QString chapterId;
};

// ---- Settings and screens ------------------------------------------------------

struct HotKeyChangedEvent : BusEvent {};
struct BookshelfCreateEntryChangedEvent : BusEvent {};
struct BookshelfHomeRequestedEvent : BusEvent {};

// ---- Real-time channel and writing rooms ---------------------------------------

struct WebSocketReceivedDataEvent : BusEvent {
    WebSocketReceivedDataEvent(int command, nlohmann::ordered_json data, std::shared_ptr<const RoomEntity> room = nullptr)
        : command(command), data(std::move(data)), room(std::move(room))
    {
    }
    const int command;              // the packet's command code
    const nlohmann::ordered_json data; // the packet's decoded body (an object)
    // A room update's room as the decoder read it (Packet::room), its member lists then
    // not in `data`; none otherwise.
    const std::shared_ptr<const RoomEntity> room;
};

struct WebSocketDisconnectedEvent : BusEvent {};

enum class RoomEventType { roomExit, updateMessageList, updateRoomInfo, roomStartPkCountdownStart, roomStartPkCountdownEnd };
QString enumName(RoomEventType value);

struct RoomEvent : BusEvent {
    explicit RoomEvent(RoomEventType type) : type(type) {}
    const RoomEventType type;
};

struct RoomListNeedUpdateEvent : BusEvent {};

struct RoomMessageReceivedEvent : BusEvent {
    explicit RoomMessageReceivedEvent(std::shared_ptr<const RoomMessageEntity> message)
        : message(std::move(message))
    {
    }
    const std::shared_ptr<const RoomMessageEntity> message;
};

// ---- Community and youth home --------------------------------------------------

// The user asked for the community messages (from the user panel); the community page
// opens its messages dialog while `generation` is still the account's session.
struct CircleMessagesRequestedEvent : BusEvent {
    explicit CircleMessagesRequestedEvent(qint64 generation) : generation(generation) {}
    const qint64 generation;
};

struct CircleCheckInChangedEvent : BusEvent {
    CircleCheckInChangedEvent(std::shared_ptr<const CircleCheckInStatusEntity> status, qint64 generation)
        : status(std::move(status)), generation(generation)
    {
    }
    const std::shared_ptr<const CircleCheckInStatusEntity> status;
    const qint64 generation; // the account session generation at submission
};

struct CirclePromotionChangedEvent : BusEvent {
    explicit CirclePromotionChangedEvent(qint64 generation) : generation(generation) {}
    const qint64 generation; // the account session generation when the purchase started
};

struct YouthContentChangedEvent : BusEvent {};
