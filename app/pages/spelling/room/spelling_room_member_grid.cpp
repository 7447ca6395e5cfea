/*
 * Lays out room members and empty invitation slots as a scrolling grid of fixed-size cells. The
 * grid throws away its cells and builds new ones on each setSlots call, so a cell never has to
 * change its member or its state. A member cell is made of child widgets for avatar, nickname and
 * tag, while an empty slot paints itself. Clicks travel from the cell's onClicked to the grid's
 * onMember or onInvite, which are looked up at the time of the click and may be set after the
 * cells are built.
 */
#include "pages/spelling/room/spelling_room_member_grid.h"

#include "pages/spelling/room/spelling_room_dialog_logic.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/user/user_nickname.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

const QColor kMemberAccent(0x00, 0x99, 0xFF);

// The state tag, above the avatar.
class SpellingMemberTag : public QWidget {
public:
    SpellingMemberTag(const QString &text, const QColor &color, QWidget *parent) : QWidget(parent), m_text(text), m_color(color)
    {
        // The tag covers part of the cell, and a click on it has to reach the cell below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QFont font = ThemeUtil::uiFont(10, QFont::Medium);
        // The 10 extra pixels leave 5 on each side of the text. The font here must stay the same
        // as in paintEvent, or the text no longer fits its pill.
        setFixedSize(QFontMetrics(font).horizontalAdvance(text) + 10, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        // Lighter in the light appearance.
        fill.setAlphaF(ThemeUtil::isDarkMode() ? 0.9 : 0.75);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setFont(ThemeUtil::uiFont(10, QFont::Medium));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_color;
};

// Owner and writing share the accent colour, so only their text tells them apart. The kind without
// a tag leaves the switch and gets the muted colour.
QColor memberTagColor(SpellingRoomDialogLogic::TagKind kind)
{
    switch (kind) {
    case SpellingRoomDialogLogic::TagKind::owner:
    case SpellingRoomDialogLogic::TagKind::writing: return kMemberAccent;
    case SpellingRoomDialogLogic::TagKind::ready: return ThemeUtil::successColor();
    case SpellingRoomDialogLogic::TagKind::abstained: return ThemeUtil::errorColor();
    case SpellingRoomDialogLogic::TagKind::none: break;
    }
    return ThemeUtil::mutedTextColor();
}

int memberAvatarSide(QSize cell)
{
    // The avatar takes 58 % of the cell's width within limits: 80 gives 46, 40 gives 23 and is
    // raised to 28, 120 gives 69 and is cut to 56.
    return std::clamp(int(cell.width() * 0.58), 28, 56);
}

} // namespace

SpellingRoomMemberCell::SpellingRoomMemberCell(const RoomEntity &room, const RoomUserEntity *member, bool running,
                                               QSize size, QWidget *parent)
    : QWidget(parent)
{
    // Must come before avatarBox(), which reads the widget's current size.
    setFixedSize(size);
    const int side = memberAvatarSide(size);
    if (member) {
        m_member = *member;
        setObjectName(QStringLiteral("spellingRoomMemberCell"));
        const auto kind = SpellingRoomDialogLogic::memberTagKind(room, *member);
        m_tag = SpellingRoomDialogLogic::memberTagText(kind);
        m_tagColor = memberTagColor(kind);
        auto *avatar = new AvatarWithFrame({.avatarUrl = member->userAvatar.value_or(QString()),
                                            .avatarAvailable = member->userAvatarAvailable != false,
                                            .avatarFrame = member->avatarFrame(),
                                            .size = double(side)},
                                           this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QRect box = avatarBox();
        const int outer = avatar->outerSide();
        // The framed avatar may be larger than the box, so it is centred on it. QRect::center()
        // rounds down, and the 1 makes up for that: a box from 10 with side 46 has centre 32, so
        // an outer side of 60 starts at 3 and its middle is 33, the true middle of the box.
        avatar->setGeometry(box.center().x() - outer / 2 + 1, box.center().y() - outer / 2 + 1, outer, outer);
        auto *nick = new UserNickname({.text = member->userNick.value_or(QString()),
                                       .userId = member->userId,
                                       .vipActive = member->vipActive,
                                       .font = ThemeUtil::uiFont(12),
                                       .alignment = Qt::AlignCenter},
                                      this);
        nick->setAttribute(Qt::WA_TransparentForMouseEvents);
        // bottom() is the last pixel row inside the box, so 5 pixels stay free between avatar and
        // name. The caption of an empty slot uses the same offset and height, which keeps both
        // kinds of cell aligned.
        nick->setGeometry(2, box.bottom() + 6, width() - 4, 18);
        setAccessibleName(member->userNick.value_or(QString()) + (m_tag.isEmpty() ? QString() : QLatin1Char(' ') + m_tag));
        if (!m_tag.isEmpty()) {
            auto *tag = new SpellingMemberTag(m_tag, m_tagColor, this);
            // The tag overhangs the avatar's corner by 6 pixels. The lower bound of 0 keeps it
            // inside the cell, which would clip it.
            tag->move(std::max(0, box.left() - 6), std::max(0, box.top() - 6));
            tag->raise();
        }
    } else {
        setObjectName(QStringLiteral("spellingRoomInviteSlot"));
        setAccessibleName(QStringLiteral("邀请"));
        // While the room runs an empty slot does nothing.
        m_clickable = !running;
    }
    // Member cells keep the default and stay clickable while the room runs.
    setCursor(m_clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Centres the avatar together with 24 pixels kept for the text line below, and never nearer than 8
// pixels to the top. A cell of 80 by 100 has side 46, top (100 - 46 - 24) / 2 = 15 and left 17.
// The constructor and paintEvent both rely on it, so children and painted slots line up.
QRect SpellingRoomMemberCell::avatarBox() const
{
    const int side = memberAvatarSide(size());
    const int top = std::max(8, (height() - side - 24) / 2);
    return QRect((width() - side) / 2, top, side, side);
}

void SpellingRoomMemberCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = avatarBox();
    // Only empty slots are painted here; a member's cell is drawn by its child widgets.
    if (!m_member) {
        const QColor line = ThemeUtil::mutedTextColor();
        p.setPen(QPen(line, 1.2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // Drawn 1 pixel inside the box, so the pen's width does not spill over its edge.
        p.drawEllipse(QRectF(box).adjusted(1, 1, -1, -1));
        p.setPen(QPen(line, 1.6));
        const QPointF c = QRectF(box).center();
        const double arm = box.width() * 0.18;
        p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
        p.setFont(ThemeUtil::uiFont(12));
        p.setPen(ThemeUtil::subtitleColor());
        p.drawText(QRect(0, box.bottom() + 6, width(), 18), Qt::AlignCenter, QStringLiteral("邀请"));
        return;
    }
}

void SpellingRoomMemberCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the cell cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (m_clickable && onClicked) onClicked();
}

SpellingRoomMemberGrid::SpellingRoomMemberGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spellingRoomMemberGrid"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setSlots sizes the inner widget itself, and a resizable scroll area would override that
    // size.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_inner = new QWidget;
    m_inner->setAutoFillBackground(false);
    m_scroll->setWidget(m_inner);
}

void SpellingRoomMemberGrid::setScrollable(bool scrollable)
{
    m_scroll->setVerticalScrollBarPolicy(scrollable ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Without this, a grid collapsed after scrolling would stay on a later row with no scroll bar
    // to go back.
    if (!scrollable) m_scroll->verticalScrollBar()->setValue(0);
}

void SpellingRoomMemberGrid::resizeEvent(QResizeEvent *)
{
    // The scroll area is in no layout, so it has to be resized by hand.
    m_scroll->setGeometry(rect());
}

void SpellingRoomMemberGrid::setSlots(const RoomEntity &room, const QList<RoomUserEntity> &members, int slotCount,
                                      bool running, double rowHeight)
{
    for (SpellingRoomMemberCell *cell : std::as_const(m_cells)) {
        cell->hide();
        // Deletion waits for the event loop because this call may come from a cell's own click
        // callback, which must not be destroyed while it runs. Hiding the cell first keeps old and
        // new cells from showing together.
        cell->deleteLater();
    }
    m_cells.clear();
    const int columns = SpellingRoomDialogLogic::kColumns;
    const double inset = SpellingRoomDialogLogic::kGridInset;
    const double cellWidth = rowHeight * SpellingRoomDialogLogic::kCellAspect;
    // Rounded down so that neighbours do not overlap: a row height of 101 gives a width of 80.8,
    // cells of 80 and left edges at 10, 90 and 171. The minimum of 1 keeps the size valid for a
    // row height of 0.
    const QSize cellSize(std::max(1, int(std::floor(cellWidth))), std::max(1, int(std::floor(rowHeight))));
    // Rounds up to whole rows: 7 slots give (7 + 4) / 5 = 2. With a row height of 100 the inner
    // widget is then 420 by 200, and slot 6 sits at x 90, y 100.
    const int rows = (slotCount + columns - 1) / columns;
    m_inner->resize(std::max(1, int(2 * inset + columns * cellWidth)), std::max(1, int(std::ceil(rows * rowHeight))));
    for (int i = 0; i < slotCount; ++i) {
        // Slots past the end of the list become invitations. Members beyond slotCount get no cell.
        const RoomUserEntity *member = i < members.size() ? &members.at(i) : nullptr;
        auto *cell = new SpellingRoomMemberCell(room, member, running, cellSize, m_inner);
        cell->move(int(inset + (i % columns) * cellWidth), int((i / columns) * rowHeight));
        if (member) {
            // The callback outlives the caller's list, so it needs its own copy of the member.
            const RoomUserEntity copy = *member;
            cell->onClicked = [this, copy] {
                if (onMember) onMember(copy);
            };
        } else {
            cell->onClicked = [this] {
                if (onInvite) onInvite();
            };
        }
        // Qt does not show a child by itself when it is added to a parent that is already visible.
        cell->show();
        m_cells.append(cell);
    }
}
