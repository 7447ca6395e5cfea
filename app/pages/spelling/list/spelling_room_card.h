#pragma once

// One room on the rooms tab, 230 px high: the mode badge and the status pill, the name
// with its lock and the owner's organizer badge, the remark, the room-number and target
// chips, and under a divider either the participant footer (avatars, count line, join
// button) or, for the user's own unfinished room, where it is online and the way back in.
// The mode icon lies large and faint behind it all. Text is painted; only the avatars,
// the organizer badge and the button are child widgets.

#include "entity/room/room_entity.h"
#include "pages/spelling/list/room_card_presentation.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AvatarWithFrame;
class SpellingOrganizerBadge;

// The tinted button of a card ("加入", "中途加入", "进入房间", "切换至当前设备"): its
// colour as text and outline, filled with it while the pointer is over it.
class SpellingCardButton : public QAbstractButton {
public:
    SpellingCardButton(const QString &text, const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QColor m_color;
    bool m_hovered = false;
};

class SpellingRoomCard : public QWidget {
public:
    static constexpr int kHeight = 230;
    static constexpr int kMaxJoinedWidth = 520;
    static constexpr int kAvatarSize = 28;
    static constexpr int kMaxAvatars = 6;

    struct Options {
        bool isJoined = false;
        bool useCompactShadow = false;
        // The signed-in user and this device (for the joined-room footer).
        std::optional<qint64> userId{};
        QString deviceUuid{};
        std::function<void(const RoomEntity &room)> onJoin{};
        std::function<void()> onEnter{};
    };

    SpellingRoomCard(RoomEntity room, Options options, QWidget *parent = nullptr);

    const RoomEntity &room() const { return m_room; }
    // Null when the card offers no button.
    SpellingCardButton *button() const { return m_button; }
    // The avatar widgets; made the first time the card is painted (a long list pays
    // only for the cards on screen), or here when asked first.
    const QList<AvatarWithFrame *> &avatars();
    int avatarCount() const { return int(m_avatarMembers.size()); }
    SpellingOrganizerBadge *organizerBadge() const { return m_badge; }
    // What the footer line reads: the count line, or "在线: 本机" / "在线: <device>".
    QString footerText() const { return m_footerText; }
    // The footer text as painted at the card's width: one line when it fits; else the
    // words and the "(N/M)" count on two lines, each cut with an ellipsis if need be.
    QStringList footerLines() const;
    bool showsJoinedFooter() const { return m_joinedFooter; }
    bool showsGroupIcon() const { return m_joinedFooter ? false : m_avatarMembers.isEmpty(); }
    QString remarkText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    void ensureAvatars();
    // Where the footer text goes: between the avatars (or icon) and the button.
    QRect footerTextBox() const;

    RoomEntity m_room;
    Options m_options;
    RoomModePresentation m_mode;
    RoomStatusPresentation m_status;
    QString m_target;
    QString m_footerText;
    bool m_joinedFooter = false;
    QList<RoomUserEntity> m_avatarMembers; // the first 6 shown members
    QList<AvatarWithFrame *> m_avatars;
    bool m_avatarsBuilt = false;
    bool m_avatarsPlanned = false;
    SpellingOrganizerBadge *m_badge = nullptr;
    SpellingCardButton *m_button = nullptr;
};
