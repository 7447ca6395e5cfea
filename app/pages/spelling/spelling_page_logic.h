#pragma once

// The state of the rooms tab: the rooms loaded so far (20 a page), the page number, and
// the flags of a running create or join. It decides what the tab shows and which flow a
// tap starts; the user's active room, joining, restoring and moving a room to this
// device belong to the writing-room controller (SpellingLogic), which it finds in the
// locator.
//
// The screens it opens are reached through `Screens` (the page puts in the real
// dialogs; tests record). UI thread only; a reply that arrives after `close` changes
// nothing.

#include "core/async.h"
#include "entity/room/room_entity.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SpellingLogic;

class SpellingPageLogic : public std::enable_shared_from_this<SpellingPageLogic> {
public:
    static constexpr int kPageSize = 20;
    static constexpr const char *kInRoomToast = "您已在拼字房间内";
    static constexpr const char *kNoMoreToast = "没有更多数据了";
    static constexpr const char *kRefreshedToast = "刷新房间列表成功";
    static constexpr const char *kLoadedMoreToast = "加载更多房间列表成功";
    static constexpr const char *kRunningToast = "正在拼字中";
    static constexpr const char *kEndedToast = "已结束拼字";
    static constexpr const char *kNoBrowserToast = "无法打开浏览器";

    static constexpr const char *kListBrokenText = "房间列表数据异常，请稍后重试";
    static constexpr const char *kListFailedStatus = "房间列表加载失败";
    static constexpr const char *kReloadText = "重新加载";

    // What the page shows in its content area: `failed` when the last load of the list
    // failed and no room is loaded (its message and "重新加载").
    enum class Content { loggedOut, activeRoom, failed, empty, grid };

    // The screens a flow opens. Unset entries do nothing, except `showToast` (the dialog
    // layer's toast) and the loading indicator (the dialog layer's).
    struct Screens {
        std::function<void(const QString &message)> showToast;
        std::function<void(const QString &message)> showLoading;
        std::function<void()> dismissLoading;
        std::function<void()> showLogin;
        // The room's password ("房间密码"); the entered digits go to `onEntered`.
        std::function<void(std::function<void(const QString &password)> onEntered)> askPassword;
        // The room number ("搜索房间").
        std::function<void(std::function<void(const QString &number)> onEntered)> askRoomNumber;
        // The room type of a random match: 0 word race, 1 time race, 2 challenge.
        std::function<void(std::function<void(int index)> onPicked)> askRandomMode;
        // Opens the create-room dialog; completes when it has closed. `onCreated` gets the
        // new room.
        std::function<QCoro::Task<>(std::function<void(const RoomEntity &room)> onCreated)> openCreateRoom;
        std::function<void()> openRoomDialog;
        std::function<void(const core::Json &info)> openOrganizerInfo;
        std::function<void()> openRecords;
        std::function<void()> openSettings;
        // Opens the rules page in the browser; false when no browser took it.
        std::function<bool()> openRules;
    };

    static std::shared_ptr<SpellingPageLogic> create(Screens screens);
    ~SpellingPageLogic();

    // Subscribes to the events that reload the list. Idempotent.
    void attach();
    // Stops every flow from changing anything; cancels the subscriptions.
    void close();
    bool isClosed() const { return m_closed; }

    // Called after every change of what the page shows.
    std::function<void()> onChanged;

    // The tab became the shown one (or was shown again); reloads.
    void activated();

    // ---- state ----
    const QList<RoomEntity> &rooms() const { return m_rooms; }
    int pageNumber() const { return m_pageNumber; }
    bool isCreating() const { return m_creating; }
    bool isJoining() const { return m_joining; }
    Content content() const;
    // The active room whose card shows alone (Content::activeRoom).
    std::optional<RoomEntity> activeRoom() const;
    // "单机模式", "当前已加入房间", "房间列表加载失败", "N 个房间".
    QString statusLine() const;
    // Why the last load of the list failed; none after a load that worked.
    const std::optional<QString> &loadError() const { return m_loadError; }
    bool isLoggedIn() const;
    // An active or a current room holds the user.
    bool isInRoom() const;

    // ---- loading ----
    QCoro::Task<> refresh(bool showTip = false, bool syncActiveRoom = true);
    QCoro::Task<> loadData(bool showTip = false, bool syncActiveRoom = true);
    QCoro::Task<> refreshWithTip();
    QCoro::Task<> loadMoreWithTip();

    // ---- flows ----
    QCoro::Task<> tryJoinRoom(RoomEntity room);
    QCoro::Task<> tryJoinRoomById(qint64 roomId);
    void searchRoom();
    void randomMatch();
    QCoro::Task<> randomSearchRoom(int mode);
    QCoro::Task<> createRoom();
    QCoro::Task<> openOrganizerLevel();
    // "进入房间" / "切换至当前设备" on the active room's card.
    void enterActiveRoom();
    void openRecords();
    void openSettings();
    void openRules();

    // Reads one page of rooms: items the room reader refuses are skipped (and logged).
    static QList<RoomEntity> readRoomList(const core::Json &data);
    // Whether a list reply's data is a page at all: missing, empty or not an object is
    // a malformed reply, not an empty list.
    static bool isRoomListPage(const core::Json &data);

private:
    explicit SpellingPageLogic(Screens screens);
    QCoro::Task<> loadRoomList(bool showTip);
    // Reads the user's active room first; false (with the in-room toast) while the user
    // is in a room, or once the page is closed.
    QCoro::Task<bool> syncedOutsideRoom();
    // The same, then the loading `tip` shows: true when the list may be read.
    QCoro::Task<bool> startListing(QString tip);
    void changed();
    void toast(const QString &message) const;
    void showLoading(const QString &message) const;
    void dismissLoading() const;
    bool requireLogin() const;
    // Logged in (else the login shows) and in no room (else "您已在拼字房间内"): a room may
    // be looked for, matched or created.
    bool mayEnterRoom() const;
    SpellingLogic *controller() const;

    Screens m_screens;
    bool m_closed = false;
    bool m_attached = false;
    QList<RoomEntity> m_rooms;
    std::optional<QString> m_loadError;
    int m_pageNumber = 1;
    bool m_creating = false;
    bool m_joining = false;
    int m_refreshesRunning = 0;
    std::vector<EventSubscription> m_subscriptions;
};
