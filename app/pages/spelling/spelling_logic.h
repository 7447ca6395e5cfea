#pragma once

// The one controller of the writing rooms. It holds the room the user has joined on this
// device (`roomInfo`), the user's active room as the service last confirmed it on any
// device (`notOverRoomInfo`) and the chat of the joined room; it restores a joined room
// after every login of the room channel, joins rooms (through RoomJoinConfirmation),
// moves a running room to this device, follows the room through the channel's packets
// and decides whether the floating room entry shows. The word-count reporting lives in
// the same controller.
//
// `updateRoomInfo` is the only writer of `roomInfo`; every change raises
// `roomInfoVersion`, and a reply that arrives after a change is dropped. Every wait
// re-checks the account request guard: work of an ended session changes nothing.
//
// It is a logic: the screens it opens (the mid-join dialog, the room dialog, the result
// ranking, the floating entry, the bullet comments, the login dialog) are reached
// through hooks that start-up sets. Registered once, app-wide, at start-up. UI thread only.

#include "core/async.h"
#include "core/clock.h"
#include "data/account/account_request_guard.h"
#include "entity/room/room_entity.h"
#include "entity/room/room_message_entity.h"
#include "event/event_bus.h"
#include "pages/spelling/join/room_join_confirmation.h"
#include "pages/spelling/word_count/room_word_count_accumulator.h"
#include "pages/spelling/word_count/room_word_count_outbox_repository.h"
#include "widget/hud_util.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class API;
class ResponseEntity;
class Socket;

struct RoomEntryNoticeEntity;

// The lenient integer of a packet's or reply's field; none when `map` is no object or
// has no such field.
std::optional<qint64> spellingLenientInt(const core::Json &map, const char *key);

// A confirmation dialog the controller asks the dialog layer for.
struct SpellingAlert {
    QString title;
    QString content;
    QString confirmText;
    QString cancelText = QStringLiteral("取消");
    bool hideCancel = false;
    // Names the dialog (none: the one untagged alert).
    QString tag;
    std::function<void()> onConfirm;
    std::function<void()> onCancel;
};

// The payload of "/app/room/activeRoom/v2".
struct ActiveRoomV2Payload {
    bool hasActiveRoom = false;
    std::optional<core::Json> activeRoom; // a room reply form

    // None unless `data` is an object whose "hasActiveRoom" is a boolean and, when
    // true, whose "activeRoom" is an object.
    static std::optional<ActiveRoomV2Payload> tryParse(const core::Json &data);
};

class SpellingLogic : public std::enable_shared_from_this<SpellingLogic> {
public:
    enum class ActiveRoomSyncResult { active, none, failed };

    using MidJoinDialog = std::function<QCoro::Task<bool>(RoomJoinPreviewEntity preview, RoomJoinPreviewReload reload,
                                                          std::function<bool()> stillRelevant)>;

    // What the controller reaches outside its layer. Unset hooks do nothing (the
    // mid-join dialog: the join is not confirmed); start-up puts in the real screens.
    struct Hooks {
        std::function<void(const QString &message)> showToast; // unset: the dialog layer's toast
        std::function<void(const SpellingAlert &alert)> showAlert; // unset: CustomAlertDialog
        std::function<void()> showLogin;
        MidJoinDialog showMidJoinDialog;
        std::function<void()> openRoomDialog;
        std::function<void(qint64 roomId)> openRoomResult;
        std::function<void(bool visible)> setGlobalEntryVisible;
        // Starts the bullet comments once, when the controller starts.
        std::function<void()> startBulletComments;
        std::function<void()> refreshBulletComments;
        std::function<void(const RoomEntryNoticeEntity &notice)> handleEntryNotice;
        std::function<void()> clearBulletComments;
        // The join preview's loader; unset: the service's.
        RoomJoinConfirmation::PreviewLoader previewLoader;
        // Where the word-count outbox is kept; unset: the settings store. Read when the
        // controller is made.
        std::optional<RoomWordCountOutboxStore> outboxStore;
    };
    static Hooks &hooks();

    // The rooms' toast: the `showToast` hook when set, else the dialog layer's. An empty
    // message shows nothing.
    static void toast(const QString &message);
    // The rooms' confirmation: the `showAlert` hook when set, else a CustomAlertDialog
    // that the mask does not close.
    void showAlert(const SpellingAlert &alert) const;
    // A request of the rooms under the account session current when it starts.
    static QCoro::Task<ResponseEntity> accountRequest(API api, core::Json data);
    // The reply to the room info request for `roomId`; none when the account's session
    // changed on the way.
    static QCoro::Task<std::optional<ResponseEntity>> requestRoomInfo(qint64 roomId);
    // The room a reply carries; none, logged after `logPrefix`, when it cannot be read.
    static std::optional<RoomEntity> readRoomReply(const ResponseEntity &reply, const QString &logPrefix);

    struct JoinOptions {
        bool isJoinPage = true;
        std::optional<HUDLoadingController> loadingController;
        QString password;
        bool showLoading = true;
    };

    static constexpr const char *kJoiningText = "正在加入房间";
    static constexpr qint64 kJoinLoadingMs = 60'000;
    static constexpr qint64 kCountdownLeadMs = 250;
    static constexpr qint64 kExitNoticeDelayMs = 250;
    static constexpr const char *kRoomFormBroken = "房间数据异常，请刷新后重试";
    static constexpr const char *kConnectingToast = "正在连接房间，请稍后再试";

    SpellingLogic();
    ~SpellingLogic();
    SpellingLogic(const SpellingLogic &) = delete;
    SpellingLogic &operator=(const SpellingLogic &) = delete;

    // The app-wide instance in the locator (registering runs onInit).
    static std::shared_ptr<SpellingLogic> registerGlobal();
    void onInit();
    void onClose();
    bool isClosed() const { return m_closed; }

    // ---- state ----------------------------------------------------------------------
    const std::optional<RoomEntity> &roomInfo() const { return m_roomInfo; }
    const std::optional<RoomEntity> &notOverRoomInfo() const { return m_notOverRoomInfo; }
    bool isRoomDialogOpen() const { return m_isRoomDialogOpen; }
    void setRoomDialogOpen(bool open);
    const QList<RoomMessageEntity> &roomMessageList() const { return m_roomMessageList; }
    qint64 roomInfoVersion() const { return m_roomInfoVersion; }
    std::optional<qint64> joiningRoomId() const { return m_joiningRoomId; }
    bool isJoining() const { return m_join.has_value(); }
    std::optional<qint64> finishedChallengeRoomId() const { return m_finishedChallengeRoomId; }
    std::optional<QString> finishedChallengeStatus() const { return m_finishedChallengeStatus; }
    std::optional<qint64> finishedChallengeWordCount() const { return m_finishedChallengeWordCount; }
    // What updateSpellingGlobalEntry last decided about the floating entry.
    bool wantsGlobalEntry() const { return m_wantsGlobalEntry; }

    // ---- queries --------------------------------------------------------------------
    bool isRunning() const;
    std::optional<RoomUserEntity> myRoomUser() const { return getMyRoomUser(m_roomInfo); }
    static std::optional<RoomUserEntity> getMyRoomUser(const std::optional<RoomEntity> &room);
    static bool isCurrentDeviceRoom(const std::optional<RoomEntity> &room);
    static bool isRoomActiveForCurrentUser(const std::optional<RoomEntity> &room);
    bool isJoinedCurrentDeviceRoom() const;
    bool isJoinedCurrentDeviceActiveRoom() const;
    bool isRoomOwnerSelf() const;
    int readyUserCount() const { return countMembers(QStringLiteral("2")); }
    int unReadyCount() const { return countMembers(QStringLiteral("1")); }
    int runningUserCount() const { return countMembers(QStringLiteral("3")); }
    int abstainUserCount() const { return countMembers(QStringLiteral("6")); }
    int requiredStartUserCount() const;
    int waitingStartUserCount() const { return readyUserCount() + unReadyCount(); }
    bool isPreparedAll() const;
    bool isPreparedSelf() const;
    std::optional<QString> personalChallengeStatus() const;

    // ---- rooms ----------------------------------------------------------------------
    QCoro::Task<std::optional<RoomEntity>> getRoomInfo(qint64 roomId);
    QCoro::Task<> refreshJoinedRoomInfo();
    QCoro::Task<ActiveRoomSyncResult> getNotOverRoom();
    void restoreJoinedRoom(RoomEntity room, bool isJoinPage = true);
    QCoro::Task<bool> joinRoom(qint64 roomId, JoinOptions options);
    QCoro::Task<bool> joinRoom(qint64 roomId) { return joinRoom(roomId, JoinOptions{}); }
    QCoro::Task<> activateJoinedRoomOnCurrentDevice(bool isJoinPage = true, std::function<void()> onActivated = {});
    void updateRoomInfo(std::optional<RoomEntity> room);
    void clearRoomInfo();
    void clearNotOverRoomInfo() { m_notOverRoomInfo.reset(); }
    void clearJoinedRoomAll();
    void updateSpellingGlobalEntry();

    // ---- chat -----------------------------------------------------------------------
    QCoro::Task<> getRoomMessages(std::optional<qint64> roomId = std::nullopt);
    void replaceRoomMessages(QList<RoomMessageEntity> list);
    void clearRoomMessage();
    // Appends unless a message with the same content, type, time and sender is there.
    void addRoomMessage(const RoomMessageEntity &message);
    bool sendRoomMessage(const QString &text);
    bool sendQuickRoomMessage(const QString &text) { return sendRoomMessage(text); }

    // ---- the channel ----------------------------------------------------------------
    // One packet of the room channel (what the controller's listener receives); `room`
    // is a room update's room as the decoder read it, its member lists then not in
    // `fields`.
    void handlePacket(int command, const core::Json &fields, const std::shared_ptr<const RoomEntity> &room = nullptr);

    // ---- word counts ----------------------------------------------------------------
    static constexpr qint64 kAckRetryMs = 15'000;
    static constexpr qint64 kReconcileRetryMs = 10'000;
    static constexpr qint64 kMaxConfirmedWordCount = 2'147'483'648LL; // 2^31

    // The editor's entry point: `count` counted words of a small typed fragment.
    void syncChangedLength(qint64 count);
    // The joined room is running on this device, the user is writing in it and the
    // user's personal challenge there is not over.
    bool canReportWordCount() const;
    const RoomWordCountAccumulator &wordCountAccumulator() const { return m_wordCountAccumulator; }
    const std::optional<RoomWordCountOutbox> &wordCountOutbox() const { return m_wordCountOutbox; }
    qint64 confirmedWordCount() const { return m_confirmedWordCount; }
    // Completes when every outbox write queued so far has finished.
    QCoro::Task<> flushWordCountOutbox();

private:
    int countMembers(const QString &status) const;
    void showLogin() const;
    QCoro::Task<ActiveRoomSyncResult> syncActiveRoom(bool retryOnStateChange);
    void applyActiveRoom(const RoomEntity &room);
    void clearJoinedRoomAfterServerConfirmation();
    QCoro::Task<bool> runJoin(qint64 roomId, JoinOptions options);
    void onRoomPacket(int command, const core::Json &fields, const std::shared_ptr<const RoomEntity> &decodedRoom);
    QCoro::Task<> delayRoomStartPk();
    void showRoomExitDialog(const QString &reason);
    void onAccountSessionChanged();
    static QString messageKey(const RoomMessageEntity &message);
    static RoomMessageEntity createRoomMessage(const QString &content, const QString &type);

    // Word counts (spelling_logic_word_count*.cpp).
    static const RoomUserEntity *findMyRoomUser(const RoomEntity &room);
    bool ensureWordCountOutbox();
    void persistWordCountOutbox();
    QCoro::Task<> saveWordCountOutbox();
    void syncOutboxTargetFromAccumulator();
    void flushWordCountForCurrentProtocol();
    QCoro::Task<> flushPendingWordCount();
    QCoro::Task<> reconcileWordCountAndFlush();
    // Runs `step` after `delayMs` unless the controller has gone or closed, or the socket
    // no longer allows it by then.
    core::TimerHandle retryLater(qint64 delayMs, bool (Socket::*socketAllows)() const,
                                 QCoro::Task<> (SpellingLogic::*step)(), const QString &where);
    void scheduleWordCountReconciliation();
    QCoro::Task<> flushWordCountV2();
    void scheduleWordCountV2AckRetry();
    QCoro::Task<> openWordCountSession();
    QCoro::Task<> reopenWordCountSessionAndFlush();
    void rebaseAccumulatorPreservingTarget(qint64 target, qint64 server);
    void finishPersonalChallenge(const core::Json &fields);
    void prepareLegacyWordCountFallback();
    void reconcileLegacyAfterV2Fallback();
    void restoreWordCountOutbox(qint64 server);
    void syncWordCountAccumulator(std::optional<qint64> previousRoomId);
    void onSocketLoggedIn();
    void onSocketDisconnected();
    void handleWordCountResponse(const core::Json &fields);
    void handleWordCountV2Response(const core::Json &fields);
    // The account session changed: the joined room of the ending account is left here.
    void leaveAccountRooms();

    bool m_closed = false;
    std::optional<RoomEntity> m_roomInfo;
    std::optional<RoomEntity> m_notOverRoomInfo;
    bool m_isRoomDialogOpen = false;
    QList<RoomMessageEntity> m_roomMessageList;
    QSet<QString> m_roomMessageKeys;
    qint64 m_roomInfoVersion = 0;
    core::SharedOperation<ActiveRoomSyncResult> m_activeRoomSync;
    std::optional<core::Completer<bool>> m_join;
    std::optional<qint64> m_joiningRoomId;
    quint64 m_joinSerial = 0;
    std::optional<qint64> m_finishedChallengeRoomId;
    std::optional<QString> m_finishedChallengeStatus;
    std::optional<qint64> m_finishedChallengeWordCount;
    bool m_wantsGlobalEntry = false;
    AccountRequestGuard m_guard;
    std::vector<EventSubscription> m_subscriptions;

    RoomWordCountAccumulator m_wordCountAccumulator;
    std::shared_ptr<RoomWordCountOutboxRepository> m_wordCountOutboxRepository;
    std::optional<RoomWordCountOutbox> m_wordCountOutbox;
    // Changes whenever another outbox (or none) becomes the current one.
    quint64 m_wordCountOutboxSerial = 0;
    qint64 m_confirmedWordCount = 0;
    core::TimerHandle m_ackRetryTimer;
    core::TimerHandle m_reconcileTimer;
    bool m_isLegacyFlushing = false;
    bool m_isV2Flushing = false;
    bool m_isOpeningSession = false;
    bool m_isReconciling = false;
};
