#pragma once

// The members of the room dialog: five cells a row (width : height 0.8), each with the
// avatar and the nickname, the state tag at the avatar's top-left corner, and empty
// invitation slots ("邀请") after the members. Rows beyond the grid's height scroll
// inside it.

#include "entity/room/room_entity.h"

#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;

class SpellingRoomMemberCell : public QWidget {
public:
    // A member's cell, or an empty slot without a member.
    SpellingRoomMemberCell(const RoomEntity &room, const RoomUserEntity *member, bool running, QSize size,
                           QWidget *parent = nullptr);

    bool isInviteSlot() const { return !m_member; }
    const RoomUserEntity *member() const { return m_member ? &*m_member : nullptr; }
    QString tagText() const { return m_tag; }
    std::function<void()> onClicked;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect avatarBox() const;

    std::optional<RoomUserEntity> m_member;
    QString m_tag;
    QColor m_tagColor;
    bool m_clickable = true;
};

class SpellingRoomMemberGrid : public QWidget {
public:
    explicit SpellingRoomMemberGrid(QWidget *parent = nullptr);

    // Builds the cells again: the members first, then empty slots up to `slotCount`.
    void setSlots(const RoomEntity &room, const QList<RoomUserEntity> &members, int slotCount, bool running,
                  double rowHeight);
    QList<SpellingRoomMemberCell *> cells() const { return m_cells; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Collapsed, the one row shown does not scroll.
    void setScrollable(bool scrollable);

    std::function<void(const RoomUserEntity &member)> onMember;
    std::function<void()> onInvite;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_inner = nullptr;
    QList<SpellingRoomMemberCell *> m_cells;
};
