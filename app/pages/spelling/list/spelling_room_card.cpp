/*
 * Builds and paints one room card, along with the small rounded button it uses. The constructor
 * derives the texts, icons and colours once from its own copy of the room and creates the badge
 * and button as child widgets; paintEvent draws the rest by hand around them. place() positions
 * the children, and the painting code reads back the badge's width and the button's x, so both
 * must agree on the same offsets. Avatars are created late: the first paint draws placeholders and
 * posts ensureAvatars, unless avatars() has already built them.
 */
#include "pages/spelling/list/spelling_room_card.h"

#include "pages/spelling/organizer/spelling_organizer_level_mark.h"
#include "pages/spelling/kit/spelling_room_icons.h"
#include "utils/theme_util.h"
#include "core/clock.h"
#include "widget/avatar_with_frame.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>

namespace {

// Vertical positions are pixels from the widget's top, not from the inset card. place() and
// paintEvent share them, so moving a row moves the child widgets and the painted parts together.
constexpr int kRoomCardPadding = 18;
constexpr int kRoomCardInset = 3; // room for the shadow
constexpr int kRoomCardBadgeTop = 16;
constexpr int kRoomCardNameTop = 50;
constexpr int kRoomCardRemarkTop = 82;
constexpr int kRoomCardChipTop = 124;
constexpr int kRoomCardDividerTop = 166;
constexpr int kRoomCardFooterCenter = 197;
constexpr int kRoomCardFooterLine = 20;

// Measuring in footerLines and drawing in paintEvent must use this same font, or a line judged to
// fit could be cut.
QFont roomCardFooterFont()
{
    return ThemeUtil::uiFont(13);
}

// The flag case leaves the switch and shares the final return, which also covers a value outside
// the enum.
SpellingIcon roomCardModeIcon(RoomModeIcon icon)
{
    switch (icon) {
    case RoomModeIcon::numbers: return SpellingIcon::numbers;
    case RoomModeIcon::clock: return SpellingIcon::clock;
    case RoomModeIcon::flag: break;
    }
    return SpellingIcon::flag;
}

SpellingIcon roomCardStatusIcon(RoomStatusIcon icon)
{
    switch (icon) {
    case RoomStatusIcon::playCircle: return SpellingIcon::playCircle;
    case RoomStatusIcon::logIn: return SpellingIcon::logIn;
    case RoomStatusIcon::hourglass: return SpellingIcon::hourglass;
    case RoomStatusIcon::block: return SpellingIcon::block;
    case RoomStatusIcon::question: break;
    }
    return SpellingIcon::question;
}

// Takes the colour by value, so the caller's colour is unchanged, and replaces its alpha instead
// of scaling it.
QColor roomCardAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// At most `lines` lines of `text` in `width`, the last one cut with an ellipsis.
QStringList roomCardLines(const QString &text, const QFont &font, int width, int lines)
{
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int start = 0;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width decides where the line ends, so it must be set before textLength is read and
        // before the next line is created.
        line.setLineWidth(width);
        if (out.size() == lines - 1) {
            // The last permitted line takes all the remaining text, not just its own part, so the
            // ellipsis appears whenever something is left over. simplified() turns line breaks and
            // runs of spaces into single spaces first.
            out << QFontMetrics(font).elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength());
        start = line.textStart() + line.textLength();
    }
    layout.endLayout();
    Q_UNUSED(start);
    return out;
}

// A rounded tinted label: icon then text.
int roomCardPillWidth(const QString &text, const QFont &font)
{
    // Left margin, icon, gap, text and right margin; roomCardPaintPill repeats these offsets. A
    // text 48 wide gives a pill of 87, and the text box there is 87 - 29 - 8 = 50, two pixels more
    // than the text needs.
    return 10 + 14 + 5 + QFontMetrics(font).horizontalAdvance(text) + 10;
}

// Leaves its own pen, brush and font set on the painter, so the caller sets these again before
// drawing anything else.
void roomCardPaintPill(QPainter &p, const QRectF &box, SpellingIcon icon, const QString &text, const QColor &accent,
                       const QFont &font)
{
    p.setPen(Qt::NoPen);
    p.setBrush(roomCardAlpha(accent, 0.12));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    spelling_icons::paint(p, QRectF(box.left() + 10, box.center().y() - 7, 14, 14), icon, accent);
    p.setPen(accent);
    p.setFont(font);
    p.drawText(QRectF(box.left() + 29, box.top(), box.width() - 29 - 8, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               text);
}

} // namespace

// ---- the button ---------------------------------------------------------------------------

SpellingCardButton::SpellingCardButton(const QString &text, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), m_color(color)
{
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with the Tab key, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setFont(ThemeUtil::uiFont(13, QFont::Medium));
    // sizeHint reads the text and the font, so both have to be set before this.
    resize(sizeHint());
}

QSize SpellingCardButton::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 28, 30};
}

void SpellingCardButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void SpellingCardButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void SpellingCardButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the edges by half a pixel centres the one-pixel outline on the pixels, which keeps it
    // sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(m_color, 1));
    // isDown() is tested as well as hovering, so a press from the keyboard also shows the filled
    // look.
    p.setBrush(m_hovered || isDown() ? m_color : roomCardAlpha(m_color, 0.10));
    p.drawRoundedRect(box, 15, 15);
    p.setPen(m_hovered || isDown() ? QColor(Qt::white) : m_color);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- the card -----------------------------------------------------------------------------

SpellingRoomCard::SpellingRoomCard(RoomEntity room, Options options, QWidget *parent)
    : QWidget(parent), m_room(std::move(room)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("spellingRoomCard"));
    setFixedHeight(kHeight);
    // From here on everything reads m_room, because the parameter has been moved from. These
    // values are computed once, so a changed room needs a new card.
    m_mode = RoomCardPresentation::mode(m_room);
    m_status = RoomCardPresentation::status(m_room);
    m_target = RoomCardPresentation::targetText(m_room);

    if (RoomCardPresentation::showsOwnerOrganizerBadge(m_room)) {
        m_badge = new SpellingOrganizerBadge(m_room.ownerOrganizerLevel.value_or(0),
                                             m_room.ownerOrganizerLevelName.value_or(QString()), this);
    }

    // Being marked as joined is not enough: if the user has no row in the member list, `me` stays
    // empty and the card falls back to the ordinary footer and join button.
    const std::optional<RoomUserEntity> me = m_options.isJoined
                                                 ? RoomCardPresentation::memberOf(m_room, m_options.userId)
                                                 : std::nullopt;
    if (me) {
        m_joinedFooter = true;
        // An empty own device id never counts as this device, even if the member row holds an
        // empty id too.
        const bool here = !m_options.deviceUuid.isEmpty() && me->deviceUuid == m_options.deviceUuid;
        m_footerText = QStringLiteral("在线: ") + (here ? QStringLiteral("本机") : me->deviceName.value_or(QString()));
        m_button = new SpellingCardButton(here ? QStringLiteral("进入房间") : QStringLiteral("切换至当前设备"),
                                          here ? QColor(0x2F, 0x6F, 0xDB) : QColor(0xF5, 0x9E, 0x0B), this);
        m_button->setObjectName(QStringLiteral("spellingRoomEnter"));
        // Entering and switching devices call the same callback; only the button's text and colour
        // differ.
        QObject::connect(m_button, &QAbstractButton::clicked, this, [this] {
            if (m_options.onEnter) m_options.onEnter();
        });
    } else {
        const RoomParticipantFooter footer = RoomCardPresentation::participantFooter(m_room);
        m_footerText = footer.countLine;
        // Only the avatars are capped. The count line was made from the full list, so it can name
        // more members than are pictured.
        m_avatarMembers = footer.members.mid(0, kMaxAvatars);
        if (RoomCardPresentation::canJoin(m_room)) {
            m_button = new SpellingCardButton(RoomCardPresentation::joinButtonText(m_room),
                                              RoomCardPresentation::joinButtonColor(m_room), this);
            m_button->setObjectName(QStringLiteral("spellingRoomJoin"));
            QObject::connect(m_button, &QAbstractButton::clicked, this, [this] {
                if (m_options.onJoin) m_options.onJoin(m_room);
            });
        }
    }
    setAccessibleName(m_room.name.value_or(QString()));
    // Comes last because it positions the badge and button created above.
    place();
}

// Builds the avatars at once if no paint has led to it yet, so the result is complete even for a
// card that was never shown.
const QList<AvatarWithFrame *> &SpellingRoomCard::avatars()
{
    ensureAvatars();
    return m_avatars;
}

void SpellingRoomCard::ensureAvatars()
{
    // Both the posted call and avatars() can get here, and the flag makes the second one do
    // nothing. Without it the avatars would be created twice.
    if (m_avatarsBuilt) return;
    m_avatarsBuilt = true;
    // The first member lies on top: made last.
    for (qsizetype i = m_avatarMembers.size() - 1; i >= 0; --i) {
        const RoomUserEntity &member = m_avatarMembers[i];
        auto *avatar = new AvatarWithFrame({.avatarUrl = member.userAvatar.value_or(QString()),
                                            .avatarAvailable = member.userAvatarAvailable != false,
                                            .avatarFrame = member.avatarFrame(),
                                            .size = kAvatarSize},
                                           this);
        // Mouse events over an avatar go to the card beneath it.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Widgets are made from last to first, and prepending turns the list back into join order,
        // which place() relies on for the positions.
        m_avatars.prepend(avatar);
    }
    // Positions come before show(), so no avatar appears at its default place. The explicit show()
    // is needed because children added to a visible parent start hidden.
    place();
    for (AvatarWithFrame *avatar : std::as_const(m_avatars)) avatar->show();
}

// Gives the whole remark, or the same fallback text that paintEvent draws, without wrapping or
// cutting.
QString SpellingRoomCard::remarkText() const
{
    const QString remark = m_room.remark.value_or(QString());
    return remark.isEmpty() ? QStringLiteral("没有备注") : remark;
}

QSize SpellingRoomCard::sizeHint() const
{
    // Follows the isJoined option, not m_joinedFooter, so a card marked as joined keeps the joined
    // width even when the user's row was not found.
    return {m_options.isJoined ? kMaxJoinedWidth : 500, kHeight};
}

void SpellingRoomCard::resizeEvent(QResizeEvent *)
{
    place();
}

// Runs from the constructor, on each resize and after the avatars are built; the button, badge and
// avatars may each be absent.
void SpellingRoomCard::place()
{
    const int right = width() - kRoomCardPadding;
    if (m_button) {
        const QSize hint = m_button->sizeHint();
        m_button->setGeometry(right - hint.width(), kRoomCardFooterCenter - hint.height() / 2, hint.width(), hint.height());
    }
    int x = kRoomCardPadding;
    for (AvatarWithFrame *avatar : std::as_const(m_avatars)) {
        const int side = avatar->outerSide();
        // An avatar's widget can be larger than its picture, so it is moved back by half the extra
        // size. With 8 extra pixels it starts at x - 4, and the picture itself stays at x.
        avatar->setGeometry(x - (side - kAvatarSize) / 2, kRoomCardFooterCenter - side / 2, side, side);
        // Neighbouring avatars overlap by 8 pixels. The placeholders in paintEvent and the text
        // start in footerTextBox use the same step.
        x += kAvatarSize - 8;
    }
    if (m_badge) {
        // After the name and the lock; the name gives way when the room is short.
        const QFont nameFont = ThemeUtil::uiFont(17, QFont::Medium);
        const int lock = m_room.password.value_or(QString()).isEmpty() ? 0 : 22;
        const QSize badge = m_badge->sizeHint();
        // The name keeps at least 40 pixels. On a card 500 wide with a lock and a badge of 60,
        // right is 482 and the name may take 482 - 18 - 22 - 60 - 8 = 374. A name of 120 then puts
        // the badge at 18 + 120 + 22 + 8 = 168.
        const int nameRoom = std::max(40, right - kRoomCardPadding - lock - badge.width() - 8);
        const int nameWidth = std::min(nameRoom, QFontMetrics(nameFont).horizontalAdvance(m_room.name.value_or(QString())));
        // On a very narrow card the badge is cut at the right padding, down to a width of 0 and
        // never negative.
        m_badge->setGeometry(kRoomCardPadding + nameWidth + lock + 8, kRoomCardNameTop + (26 - badge.height()) / 2,
                             std::min(badge.width(), std::max(0, right - (kRoomCardPadding + nameWidth + lock + 8))),
                             badge.height());
    }
}

void SpellingRoomCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kRoomCardInset, kRoomCardInset, -kRoomCardInset, -kRoomCardInset);
    const QColor accent = m_status.accent;
    const double opacity = m_status.contentOpacity;

    // Shadow: a few widening outlines, lighter for the compact variant.
    const QColor shadow = ThemeUtil::containerShadowColor();
    const int rings = m_options.useCompactShadow ? 2 : 3;
    // Rings go from the outermost inwards, each fainter the further out it lies: with three rings
    // the theme's shadow alpha is scaled by 0.26 / 3, 0.26 / 2 and 0.26. The card body is painted
    // afterwards and covers whatever falls inside it.
    for (int i = rings; i >= 1; --i) {
        QColor c = shadow;
        c.setAlphaF(shadow.alphaF() * (m_options.useCompactShadow ? 0.18 : 0.26) / i);
        p.setPen(QPen(c, 1.0 * i));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(-i * 0.8, -i * 0.8 + 1, i * 0.8, i * 0.8 + 1), 14, 14);
    }
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    p.setBrush(ThemeUtil::containerColor());
    p.drawRoundedRect(card, 14, 14);

    // The watermark.
    p.save();
    // save() and restore() enclose this so the clip ends with the watermark.
    p.setClipRect(card);
    spelling_icons::paint(p, QRectF(card.right() - 128, card.top() + 40, 120, 120), roomCardModeIcon(m_mode.icon),
                          roomCardAlpha(accent, ThemeUtil::isDarkMode() ? 0.10 : 0.07));
    p.restore();

    const int left = kRoomCardPadding;
    const int right = width() - kRoomCardPadding;
    const QFont pillFont = ThemeUtil::uiFont(12, QFont::Medium);

    // Mode badge (with the content opacity) and status pill.
    p.setOpacity(opacity);
    roomCardPaintPill(p, QRectF(left, kRoomCardBadgeTop, roomCardPillWidth(m_mode.text, pillFont), 24),
                      roomCardModeIcon(m_mode.icon), m_mode.text, accent, pillFont);
    p.setOpacity(1.0);
    const int pillWidth = roomCardPillWidth(m_status.text, pillFont);
    roomCardPaintPill(p, QRectF(right - pillWidth, kRoomCardBadgeTop, pillWidth, 24), roomCardStatusIcon(m_status.icon),
                      m_status.text, accent, pillFont);

    // Name, lock.
    p.setOpacity(opacity);
    const QFont nameFont = ThemeUtil::uiFont(17, QFont::Medium);
    const int lock = m_room.password.value_or(QString()).isEmpty() ? 0 : 22;
    // Uses the width that place() gave the badge, so the name is cut before it would run into it.
    const int badgeWidth = m_badge ? m_badge->width() + 8 : 0;
    const int nameRoom = std::max(40, right - left - lock - badgeWidth);
    const QString name = QFontMetrics(nameFont).elidedText(m_room.name.value_or(QString()), Qt::ElideRight, nameRoom);
    p.setFont(nameFont);
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(left, kRoomCardNameTop, nameRoom, 26), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (lock) {
        // Measures the text after cutting, so the lock follows what is really drawn. Its 5-pixel
        // gap and 16-pixel icon fit within the 22 reserved.
        const int nameWidth = QFontMetrics(nameFont).horizontalAdvance(name);
        spelling_icons::paint(p, QRectF(left + nameWidth + 5, kRoomCardNameTop + 5, 16, 16), SpellingIcon::lock,
                              ThemeUtil::subtitleColor());
    }

    // Remark.
    const QFont remarkFont = ThemeUtil::uiFont(13);
    const QString remark = m_room.remark.value_or(QString());
    p.setFont(remarkFont);
    if (remark.isEmpty()) {
        // The fallback text is fainter still: in a closed room 0.58 * 0.62 gives about 0.36. The
        // content opacity has to be set again afterwards for the chips.
        p.setOpacity(opacity * 0.62);
        p.setPen(ThemeUtil::subtitleColor());
        p.drawText(QRect(left, kRoomCardRemarkTop, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("没有备注"));
        p.setOpacity(opacity);
    } else {
        p.setPen(ThemeUtil::subtitleColor());
        // Two lines end at 82 + 19 + 20 = 121, just above the chips at 124, so a third line would
        // not fit.
        const QStringList lines = roomCardLines(remark, remarkFont, right - left, 2);
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRect(left, kRoomCardRemarkTop + i * 19, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       lines[i]);
    }

    // Chips.
    const int chipWidth = (right - left - 10) / 2;
    const QFont chipFont = ThemeUtil::uiFont(13);
    const auto chip = [&](int x, SpellingIcon icon, const QString &text) {
        const QRectF box(x, kRoomCardChipTop, chipWidth, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::isDarkMode() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 9));
        p.drawRoundedRect(box, 8, 8);
        spelling_icons::paint(p, QRectF(box.left() + 10, box.center().y() - 7, 14, 14), icon, accent);
        p.setPen(ThemeUtil::titleColor());
        p.setFont(chipFont);
        const QRect textBox(int(box.left()) + 30, int(box.top()), chipWidth - 38, 30);
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(chipFont).elidedText(text, Qt::ElideRight, textBox.width()));
    };
    chip(left, SpellingIcon::tag, QStringLiteral("房间号 ") + QString::number(m_room.id.value_or(0)));
    chip(left + chipWidth + 10, roomCardModeIcon(m_mode.icon), m_target);

    // Divider and footer.
    p.setOpacity(1.0);
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    // The half pixel centres the one-pixel line on a pixel row, which keeps it sharp.
    p.drawLine(QPointF(left, kRoomCardDividerTop + 0.5), QPointF(right, kRoomCardDividerTop + 0.5));
    p.setOpacity(opacity);
    if (m_joinedFooter) {
        spelling_icons::paint(p, QRectF(left, kRoomCardFooterCenter - 9, 18, 18), SpellingIcon::devices,
                              ThemeUtil::subtitleColor());
    } else if (m_avatarMembers.isEmpty()) {
        spelling_icons::paint(p, QRectF(left, kRoomCardFooterCenter - 11, 22, 22), SpellingIcon::group,
                              ThemeUtil::mutedTextColor());
    } else {
        if (!m_avatarsBuilt) {
            // Until the avatars come (next turn): their places, faintly.
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(ThemeUtil::imagePlaceholderColor());
            // Drawn from last to first, like the avatars are stacked, so the first place lies on
            // top and nothing shifts when the real ones arrive.
            for (qsizetype i = m_avatarMembers.size() - 1; i >= 0; --i)
                p.drawEllipse(QRectF(left + i * (kAvatarSize - 8), kRoomCardFooterCenter - kAvatarSize / 2.0, kAvatarSize,
                                     kAvatarSize));
            p.restore();
            // A card may be painted again before the posted call runs; the flag keeps it to one
            // request.
            if (!m_avatarsPlanned) {
                m_avatarsPlanned = true;
                // Avatars are child widgets, so they are created after this paint and not during
                // it. The guarded pointer turns null if the card is deleted first, and the call
                // then does nothing.
                QPointer<SpellingRoomCard> self = this;
                core::Scheduler::instance().post([self] {
                    if (self) self->ensureAvatars();
                }, this);
            }
        }
    }
    const QRect box = footerTextBox();
    p.setFont(roomCardFooterFont());
    p.setPen(ThemeUtil::subtitleColor());
    const QStringList lines = footerLines();
    // Centres the block on the footer line: one line starts at 197 - 10 = 187, two lines start at
    // 177.
    const int top = kRoomCardFooterCenter - int(lines.size()) * kRoomCardFooterLine / 2;
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(box.left(), top + i * kRoomCardFooterLine, box.width(), kRoomCardFooterLine),
                   Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
}

// The left edge depends on what paintEvent draws there: a device icon of 18 plus 8, a group icon
// of 22 plus 10, or the overlapping avatars plus 10. Avatars are counted from m_avatarMembers, so
// the text does not move once they are built.
QRect SpellingRoomCard::footerTextBox() const
{
    const int left = kRoomCardPadding;
    int textLeft = left;
    if (m_joinedFooter) textLeft = left + 26;
    else if (m_avatarMembers.isEmpty()) textLeft = left + 32;
    else textLeft = left + int(m_avatarMembers.size() - 1) * (kAvatarSize - 8) + kAvatarSize + 10;
    // Reads the button's position, so place() must have run for the current width. If nothing is
    // left, the width is 0.
    const int textRight = m_button ? m_button->x() - 10 : width() - kRoomCardPadding;
    return QRect(textLeft, kRoomCardFooterCenter - kRoomCardFooterLine / 2, std::max(0, textRight - textLeft),
                 kRoomCardFooterLine);
}

QStringList SpellingRoomCard::footerLines() const
{
    const QFontMetrics metrics(roomCardFooterFont());
    const int width = footerTextBox().width();
    if (metrics.horizontalAdvance(m_footerText) <= width) return {m_footerText};
    // "7位作家正在拼字 (7/8)": the count goes under the words rather than being cut away.
    const qsizetype split = m_footerText.lastIndexOf(QStringLiteral(" ("));
    // Without a bracket to split at, as with most device names, the text stays on one line and is
    // cut at the end.
    if (split <= 0) return {metrics.elidedText(m_footerText, Qt::ElideRight, width)};
    return {metrics.elidedText(m_footerText.left(split), Qt::ElideRight, width),
            metrics.elidedText(m_footerText.mid(split + 1), Qt::ElideRight, width)};
}
