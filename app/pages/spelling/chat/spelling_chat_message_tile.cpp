/*
 * Turns one message into sizes, rectangles and pixels for a given row. The constructor settles the
 * kind and whether the message is the user's own, and the later geometry and painting branch on
 * these two. Measuring and painting share the text widths and wrap flags, so a painted text fits
 * the height reported for it. SpellingChatLineEstimate gives a cheaper height and keeps its caches
 * between calls, so one instance per font should serve many tiles. A tile only refers to its
 * message and must not outlive it.
 */
#include "pages/spelling/chat/spelling_chat_message_tile.h"

#include "core/json/json_convert.h"
#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"
#include "widget/user/vip_nickname_state.h"
#include "widget/user/vip_nickname_util.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

const QColor kChatAccent(0x00, 0x99, 0xFF);

// Gives nullopt when there is no vip value, when it is not a JSON object or when it lacks "level".
std::optional<qint64> chatVipLevel(const UserEntity &user)
{
    if (!user.vip || !user.vip->is_object()) return std::nullopt;
    const auto it = user.vip->find("level");
    if (it == user.vip->end()) return std::nullopt;
    return core::JsonConvert::asInt(*it);
}

// A rounded rectangle with one sharp corner (top-left or top-right).
QPainterPath chatBubblePath(const QRectF &r, double radius, bool sharpTopRight)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    QPainterPath corner;
    corner.addRect(sharpTopRight ? QRectF(r.right() - radius, r.top(), radius, radius)
                                 : QRectF(r.left(), r.top(), radius, radius));
    // The square fills the gap the arc leaves at that corner. Uniting the two shapes gives one
    // outline, so the half-transparent fill of own bubbles is not laid on twice where they
    // overlap.
    return path.united(corner);
}

} // namespace

SpellingChatMessageTile::SpellingChatMessageTile(const RoomMessageEntity &message, std::optional<qint64> currentUserId)
    : m_message(message)
{
    // A missing type becomes an empty string and so ends up as a notice.
    const QString type = message.type.value_or(QString());
    m_kind = type == QLatin1String("1") ? Kind::chat : type == QLatin1String("2") ? Kind::room : Kind::notice;
    // Both ids must be present: without a current user no message is own. A room line with a
    // sender can be own too.
    m_own = m_kind != Kind::notice && message.fromUser && message.fromUser->userId && currentUserId
            && *message.fromUser->userId == *currentUserId;
}

QString SpellingChatMessageTile::content() const
{
    return m_message.content.value_or(QString());
}

QString SpellingChatMessageTile::nickname() const
{
    if (m_kind == Kind::notice) return QString();
    // The room's name stands in only when there is no sender at all; a sender without a nick gives
    // an empty line.
    if (!m_message.fromUser) return QString::fromUtf8(kRoomSender);
    return m_message.fromUser->nick.value_or(QString());
}

bool SpellingChatMessageTile::memberStyle() const
{
    // Lines of the room never take the member colour.
    if (m_kind != Kind::chat || !m_message.fromUser) return false;
    const UserEntity &user = *m_message.fromUser;
    if (!VipNicknameState::instance().isActive(m_own, user.userId, user.vipActive, user.vipEndAt, chatVipLevel(user)))
        return false;
    // An active member still gets the ordinary colour when the member colour is not readable on
    // the current background.
    return VipNicknameStyle::readableOn(ThemeUtil::containerColor(), ThemeUtil::isDarkMode());
}

int SpellingChatMessageTile::bubbleTextWidth(int width) const
{
    // A row of 360 leaves 360 - 24 - 32 - 8 - 20 - 40 = 236 for text. The last 40 stay free on the
    // far side, and the floor of 40 keeps very narrow rows from reaching zero or less.
    return std::max(40, width - 2 * kMargin - kAvatar - kGap - 2 * kBubblePadX - 40);
}

QRect SpellingChatMessageTile::textBounds(int maxWidth) const
{
    const QFont font = ThemeUtil::uiFont(m_kind == Kind::notice ? kNoticePx : kTextPx);
    // The height of 100000 is just room enough for the text to grow; only the width limits it. The
    // flags must match those paint() draws with, or lines would break elsewhere.
    return QFontMetrics(font).boundingRect(QRect(0, 0, maxWidth, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                           content());
}

int SpellingChatMessageTile::noticeTextWidth(int width) const
{
    return std::max(40, width - 2 * kMargin - 24);
}

int SpellingChatMessageTile::heightAround(int textHeight, int fontHeight) const
{
    // 12 for the padding inside the strip and 12 outside it, 6 above and 6 below, as paint()
    // places it.
    if (m_kind == Kind::notice) return textHeight + 12 + 12;
    // An empty message still gets a bubble one line high.
    const int bubble = std::max(textHeight, fontHeight) + 2 * kBubblePadY;
    // The 6, the nickname and the 2 are the same offsets bubbleRect() uses, with 8 left below. A
    // text of height 19 gives a bubble of 33 and a row of 6 + 18 + 2 + 33 + 8 = 67.
    return std::max(kAvatar + 12, 6 + kNickHeight + 2 + bubble + 8);
}

int SpellingChatMessageTile::heightFor(int width) const
{
    const int textWidth = m_kind == Kind::notice ? noticeTextWidth(width) : bubbleTextWidth(width);
    const int fontHeight = m_kind == Kind::notice ? 0 : QFontMetrics(ThemeUtil::uiFont(kTextPx)).height();
    return heightAround(textBounds(textWidth).height(), fontHeight);
}

std::optional<int> SpellingChatMessageTile::estimatedHeightFor(int width, SpellingChatLineEstimate &text,
                                                               SpellingChatLineEstimate &notice) const
{
    const std::optional<int> textHeight = m_kind == Kind::notice ? notice.height(content(), noticeTextWidth(width))
                                                                 : text.height(content(), bubbleTextWidth(width));
    if (!textHeight) return std::nullopt;
    // Notices pass the message font's height as well, but heightAround() ignores it for them.
    return heightAround(*textHeight, text.fontHeight());
}

// ---- the estimate ---------------------------------------------------------------------------

SpellingChatLineEstimate::SpellingChatLineEstimate(const QFont &font)
    : m_font(font), m_fontHeight(QFontMetrics(font).height())
{
}

qreal SpellingChatLineEstimate::advance(QChar c)
{
    // The high byte picks the block and the low byte the slot: 字 (U+5B57) is slot 0x57 of block
    // 0x5B.
    auto &block = m_advances[c.unicode() >> 8];
    if (!block) {
        block = std::make_unique<std::array<qreal, 256>>();
        // Zero is a possible advance, so a negative number marks the empty slots.
        block->fill(-1);
    }
    qreal &slot = (*block)[c.unicode() & 0xFF];
    if (slot < 0) slot = QFontMetricsF(m_font).horizontalAdvance(c);
    return slot;
}

std::optional<int> SpellingChatLineEstimate::height(const QString &text, int maxWidth)
{
    const std::optional<int> count = lines(text, maxWidth);
    if (!count) return std::nullopt;
    return heightOfLines(*count);
}

std::optional<int> SpellingChatLineEstimate::lines(const QString &text, int maxWidth)
{
    // An empty text is left to the exact measure.
    if (text.isEmpty()) return std::nullopt;
    int count = 1;
    qreal used = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            // A break at the very end counts too: "a\n" gives two lines.
            ++count;
            used = 0;
            continue;
        }
        // Printable Latin and the common CJK blocks need no look-up; anything else is checked.
        const bool plain = (u >= 0x20 && u < 0x7F) || (u >= 0x3000 && u < 0x3040) || (u >= 0x4E00 && u < 0xA000)
                           || (u >= 0xFF01 && u < 0xFF61);
        // One such character gives up the whole text, since its width may depend on its
        // neighbours. A tab is among them, being a control character.
        if (!plain
            && (c.isSurrogate() || c.isMark() || c.category() == QChar::Other_Control
                || c.category() == QChar::Other_Format || (u >= 0x0590 && u < 0x1100) || u == 0x7F))
            return std::nullopt;
        const qreal width = advance(c);
        // Spaces hang past the line's end instead of breaking it.
        if (u == u' ' || (!plain && c.isSpace())) {
            // This may push the sum past maxWidth; the next visible character then starts the new
            // line.
            used += width;
            continue;
        }
        // The check for used > 0 keeps a character wider than the line from leaving an empty line
        // before it. At 14 per character and a width of 236, sixteen fit (224) and the seventeenth
        // begins line two.
        if (used > 0 && used + width > maxWidth) {
            ++count;
            used = width;
        } else {
            used += width;
        }
    }
    return count;
}

int SpellingChatLineEstimate::heightOfLines(int lines)
{
    // Very long texts are multiplied out, so the loop below never builds samples of more than 1000
    // lines.
    if (lines > 1000) return lines * heightOfLines(1);
    // Fills the gaps in order, so entry n - 1 holds the height of n lines. Callers pass at least
    // 1, which lines() guarantees by starting its count there.
    while (int(m_lineHeights.size()) < lines) {
        const int n = int(m_lineHeights.size()) + 1;
        QString sample = QStringLiteral("字A");
        for (int i = 1; i < n; ++i) sample += QStringLiteral("\n字A");
        m_lineHeights.push_back(QFontMetrics(m_font)
                                    .boundingRect(QRect(0, 0, 100000, 1000000), Qt::TextWordWrap | Qt::TextWrapAnywhere, sample)
                                    .height());
    }
    return m_lineHeights[size_t(lines - 1)];
}

QRect SpellingChatMessageTile::avatarRect(const QRect &row) const
{
    if (m_kind == Kind::notice) return QRect();
    // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 359 an own avatar
    // starts at 359 - 12 - 32 + 1 = 316 and ends at 347, leaving a margin of 12.
    const int x = m_own ? row.right() - kMargin - kAvatar + 1 : row.left() + kMargin;
    return QRect(x, row.top() + 6, kAvatar, kAvatar);
}

QRect SpellingChatMessageTile::bubbleRect(const QRect &row) const
{
    if (m_kind == Kind::notice) return QRect();
    const QRect text = textBounds(bubbleTextWidth(row.width()));
    const int w = std::max(text.width(), 8) + 2 * kBubblePadX;
    // The same one-line minimum as in heightAround(), so the bubble stays within its row.
    const int h = std::max(text.height(), QFontMetrics(ThemeUtil::uiFont(kTextPx)).height()) + 2 * kBubblePadY;
    const int top = row.top() + 6 + kNickHeight + 2;
    // An own bubble grows leftwards from the avatar: at width 100 in a row of 360 it covers 208 to
    // 307, 8 before the avatar at 316.
    const int x = m_own ? row.right() - kMargin - kAvatar - kGap - w + 1 : row.left() + kMargin + kAvatar + kGap;
    return QRect(x, top, w, h);
}

void SpellingChatMessageTile::paint(QPainter &p, const QRect &row) const
{
    // The painter is shared with the other rows, so font, pen and hints are put back on both ways
    // out.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (m_kind == Kind::notice) {
        const QFont font = ThemeUtil::uiFont(kNoticePx);
        const QRect text = textBounds(std::max(40, row.width() - 2 * kMargin - 24));
        // For a text 100 wide in a row of 360 the strip starts at 130 - 12 = 118 and is 124 wide,
        // leaving 118 on either side.
        const QRect strip(row.left() + (row.width() - text.width()) / 2 - 12, row.top() + 6, text.width() + 24,
                          text.height() + 12);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::containerSeparatorColor());
        p.drawRoundedRect(QRectF(strip), 4, 4);
        p.setFont(font);
        p.setPen(ThemeUtil::subtitleColor());
        p.drawText(strip.adjusted(12, 6, -12, -6), Qt::AlignCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere, content());
        p.restore();
        return;
    }
    if (m_kind == Kind::room) {
        const QRect avatar = avatarRect(row);
        // Only room lines draw a picture here; a chat row leaves the space for the widget the list
        // puts there.
        SvgAssetWidget::paint(p, QRectF(avatar), QString::fromLatin1(kLogoAsset), kAvatar, QColor());
    }
    // The nickname, on the avatar's side.
    const QFont nickFont = ThemeUtil::uiFont(kNickPx);
    p.setFont(nickFont);
    p.setPen(memberStyle() ? VipNicknameStyle::color(ThemeUtil::isDarkMode()) : ThemeUtil::subtitleColor());
    // Keeps an avatar's space free on both sides: a row of 360 leaves 360 - 2 * 52 = 256, and
    // longer names are elided.
    const int nickWidth = std::max(20, row.width() - 2 * (kMargin + kAvatar + kGap));
    const QRect nick(m_own ? row.right() - kMargin - kAvatar - kGap - nickWidth + 1 : row.left() + kMargin + kAvatar + kGap,
                     row.top() + 4, nickWidth, kNickHeight);
    p.drawText(nick, (m_own ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               QFontMetrics(nickFont).elidedText(nickname(), Qt::ElideRight, nickWidth));
    // The bubble.
    const QRect bubble = bubbleRect(row);
    QColor fill = ThemeUtil::pageBgColor();
    if (m_own) {
        fill = kChatAccent;
        fill.setAlphaF(0.4);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(chatBubblePath(QRectF(bubble), 8, m_own));
    p.setFont(ThemeUtil::uiFont(kTextPx));
    p.setPen(ThemeUtil::titleColor());
    // Taking the padding off again yields the measured text area, so the lines wrap as they did in
    // textBounds().
    p.drawText(bubble.adjusted(kBubblePadX, kBubblePadY, -kBubblePadX, -kBubblePadY),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere, content());
    p.restore();
}
