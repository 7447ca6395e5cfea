#pragma once

// What a room card on the rooms tab shows, decided from the room record alone: the grid's
// columns for a width, the mode badge and the status pill, the target text, the members
// of the participant footer with their count line, and whether the card offers a join.
// Codes are compared exactly as texts; anything unknown gets its own neutral form.

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

struct RoomEntity;
struct RoomUserEntity;

// Columns of the room grid: `count` cards of `cardWidth` with `kGap` between them.
struct RoomGridColumns {
    static constexpr double kGap = 18;
    static constexpr double kCardHeight = 230;
    static constexpr double kPreferredSpan = 518; // a card of about 500 with its gap
    static constexpr double kWidest = 560;
    static constexpr double kNarrowest = 360;
    static constexpr int kMaxColumns = 5;

    int count = 1;
    double cardWidth = 0;

    // Starts at the count nearest a 500 px card, then widens while the cards are wider
    // than 560 px and narrows while they are narrower than 360 px.
    static RoomGridColumns forWidth(double width);
    // The lighter shadow when the cards are few and wide.
    bool useCompactShadow() const { return count <= 2; }
};

enum class RoomModeIcon { numbers, clock, flag };
enum class RoomStatusIcon { playCircle, logIn, hourglass, block, question };

struct RoomModePresentation {
    QString text; // "字数模式", "时长模式", "闯关模式"
    RoomModeIcon icon = RoomModeIcon::flag;
};

struct RoomStatusPresentation {
    QString text;
    RoomStatusIcon icon = RoomStatusIcon::question;
    QColor accent;
    double contentOpacity = 1.0;
};

struct RoomParticipantFooter {
    QList<RoomUserEntity> members; // shown, by join order
    QString countLine;
};

class RoomCardPresentation {
public:
    static RoomModePresentation mode(const RoomEntity &room);
    static RoomStatusPresentation status(const RoomEntity &room);
    // "3000字", "60分钟", "3000字 · 困难".
    static QString targetText(const RoomEntity &room);
    static RoomParticipantFooter participantFooter(const RoomEntity &room);
    // A waiting room, or a running one that takes latecomers; never compared with the
    // member limit (the join request decides whether a full room takes one more).
    static bool canJoin(const RoomEntity &room);
    static QString joinButtonText(const RoomEntity &room); // "中途加入" or "加入"
    static QColor joinButtonColor(const RoomEntity &room);
    // The owner's organizer level is at least 1 and the room has not ended.
    static bool showsOwnerOrganizerBadge(const RoomEntity &room);
    // The signed-in user's own member row, if the user is in the room.
    static std::optional<RoomUserEntity> memberOf(const RoomEntity &room, std::optional<qint64> userId);
};
