#pragma once

// What the room dialog shows and does, apart from its widgets: the member slots and the
// grid's height, the summary line, the action bar's texts and buttons, the more menu's
// items, the room information rows and the invitation text, and the four requests of
// the dialog (getting ready, urging the owner, starting, leaving) with their busy flags.
//
// The room and its members are the room controller's (SpellingLogic): this logic keeps
// no copy. Every request re-checks the account request guard and the dialog's own
// closed flag after its wait. UI thread only.

#include "entity/room/room_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AccountRequestGuard;
class SpellingLogic;

class SpellingRoomDialogLogic : public std::enable_shared_from_this<SpellingRoomDialogLogic> {
public:
    // The dialogs of other room screens the room dialog opens.
    struct Screens {
        std::function<void(const RoomEntity &room, std::function<void(const RoomEntity &updated)> onUpdated)>
            openUpdateRoom;
        std::function<void(const RoomUserEntity &member)> openMemberProfile;
        std::function<void(qint64 roomId)> openReport;
    };

    static constexpr const char *kExitFailedToast = "未能确认房间状态，请稍后重试";
    static constexpr const char *kExitingText = "正在退出房间";
    static constexpr qint64 kExitLoadingMs = 60'000;
    static constexpr const char *kUrgedToast = "已催促房主开始拼字";
    static constexpr const char *kCopiedToast = "已拷贝邀请链接";
    static constexpr const char *kNoStages = "暂无关卡配置";

    static std::shared_ptr<SpellingRoomDialogLogic> create(std::shared_ptr<SpellingLogic> controller, Screens screens);
    ~SpellingRoomDialogLogic();

    SpellingLogic &controller() const { return *m_controller; }
    // The dialog has gone: later replies change nothing of it.
    void close();
    bool isClosed() const { return m_closed; }
    // Runs when a busy flag or the grid's expansion changes.
    std::function<void()> onChanged;
    // Closes the dialog (a successful exit).
    std::function<void()> closeDialog;

    bool isPreparing() const { return m_preparing; }
    bool isExiting() const { return m_exiting; }
    bool isLoadingExitInfo() const { return m_loadingExitInfo; }
    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();

    // ---- what the dialog shows ---------------------------------------------------------
    struct MemberSlots {
        QList<RoomUserEntity> members; // by joinIndex
        int slotCount = 0;              // members plus empty invitation slots
        QString countText;              // "2/8人"
    };
    MemberSlots memberSlots() const;

    struct GridGeometry {
        double rowHeight = 0;
        int rows = 0;
        double height = 0; // 0: the grid is hidden
        bool showToggle = false;
    };
    static constexpr int kColumns = 5;
    static constexpr double kCellAspect = 0.8;
    static constexpr double kGridInset = 10;
    // `width` and `height`: the space of the member area and the chat together.
    static GridGeometry gridGeometry(int slotCount, double width, double height, bool expanded);

    // "3/8人·3000字·最晚21:40开始" (no start time while running).
    QString summaryLine(qint64 nowMs) const;
    static QString latestStartTime(const RoomEntity &room, qint64 nowMs);

    struct ActionBar {
        bool visible = false;
        QString status;
        bool showUrge = false;
        bool showPrepare = false;
        QString prepareText;
        bool showStart = false;
        bool startEnabled = false;
    };
    ActionBar actionBar() const;

    // The state tag of a member ("" for none) and its colour kind.
    enum class TagKind { owner, ready, writing, abstained, none };
    static TagKind memberTagKind(const RoomEntity &room, const RoomUserEntity &member);
    static QString memberTagText(TagKind kind);

    struct MoreItem {
        enum class Kind { info, update, invite, report, exit };
        Kind kind;
        QString title;
    };
    QList<MoreItem> moreItems() const;
    bool canInvite() const;

    static QString targetText(const RoomEntity &room);
    static QString modeText(const RoomEntity &room);
    static QString safeText(const std::optional<QString> &text, const QString &fallback = {});
    static QString challengeDifficultyName(const RoomEntity &room);
    static QString challengeStageText(const RoomEntity &room);
    static QList<QPair<QString, QString>> roomInfoRows(const RoomEntity &room);

    QString shareUrl() const;
    QString shareText() const;

    // ---- what the dialog does ----------------------------------------------------------
    QCoro::Task<> switchPrepareStatus(bool isPrepared);
    QCoro::Task<> urgingRoomOwner();
    QCoro::Task<> startPk();
    // The fresh read, then the confirmation whose "确定" leaves the room.
    QCoro::Task<> showExitRoomDialog();
    QCoro::Task<> exitRoom();
    QCoro::Task<> showUpdateRoomDialog();
    void copyShareLink();
    void openMemberProfile(const RoomUserEntity &member);
    void openReport();

private:
    SpellingRoomDialogLogic(std::shared_ptr<SpellingLogic> controller, Screens screens);
    void changed();
    std::optional<qint64> roomId() const;

    std::shared_ptr<SpellingLogic> m_controller;
    Screens m_screens;
    std::unique_ptr<AccountRequestGuard> m_guard;
    bool m_closed = false;
    bool m_preparing = false;
    bool m_exiting = false;
    bool m_loadingExitInfo = false;
    bool m_expanded = false;
};
