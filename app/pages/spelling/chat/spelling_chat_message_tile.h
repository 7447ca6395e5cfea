#pragma once

// One line of the room chat as the chat list draws it. A member's message ("1") and a
// line of the room ("2", the logo as its avatar and "房间管理员" without a sender) show
// the avatar, the nickname and a bubble, the user's own on the right in the rooms'
// blue at 40 % with the sharp corner at the top right, others on the left in the page
// colour with it at the top left; any other type is a centred grey strip.
//
// A value: the list's delegate measures and paints it, so no widget exists per message.
// The avatars themselves are widgets the list lays over the visible rows (avatarRect).

#include "entity/room/room_message_entity.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// A text's wrapped height without laying it out: the lines are counted from cached
// per-character advances, breaking anywhere as the tile's text does, and n lines take the
// height a layout of n lines measures. Characters that need shaping (surrogate pairs,
// combining marks, controls other than a line break) give no estimate. The chat uses it
// to size the rows nobody sees yet; a row is measured exactly when it is painted.
class SpellingChatLineEstimate {
public:
    explicit SpellingChatLineEstimate(const QFont &font);
    std::optional<int> height(const QString &text, int maxWidth);
    // QFontMetrics::height of the font.
    int fontHeight() const { return m_fontHeight; }

private:
    std::optional<int> lines(const QString &text, int maxWidth);
    int heightOfLines(int lines);
    qreal advance(QChar c);

    QFont m_font;
    int m_fontHeight = 0;
    // Advances by code unit, in blocks of 256 made as they are met (negative: not yet measured).
    std::array<std::unique_ptr<std::array<qreal, 256>>, 256> m_advances;
    std::vector<int> m_lineHeights;
};

class SpellingChatMessageTile {
public:
    enum class Kind { chat, room, notice };

    static constexpr int kMargin = 12;
    static constexpr int kAvatar = 32;
    static constexpr int kGap = 8;
    static constexpr int kNickHeight = 18;
    static constexpr int kBubblePadX = 10;
    static constexpr int kBubblePadY = 7;
    static constexpr int kTextPx = 14;
    static constexpr int kNickPx = 12;
    static constexpr int kNoticePx = 12;
    static constexpr const char *kLogoAsset = "assets/svgs/app_logo.svg";
    static constexpr const char *kRoomSender = "房间管理员";

    SpellingChatMessageTile(const RoomMessageEntity &message, std::optional<qint64> currentUserId);

    Kind kind() const { return m_kind; }
    bool isOwn() const { return m_own; }
    QString content() const;
    // The nickname line ("" for a notice).
    QString nickname() const;
    // Whether the nickname is drawn in the member colour.
    bool memberStyle() const;

    int heightFor(int width) const;
    // heightFor from estimated text heights (`text` in the message font, `notice` in the
    // notice font); nullopt where the text cannot be estimated.
    std::optional<int> estimatedHeightFor(int width, SpellingChatLineEstimate &text,
                                          SpellingChatLineEstimate &notice) const;
    // Where the avatar goes in a row of `row` (empty for a notice).
    QRect avatarRect(const QRect &row) const;
    QRect bubbleRect(const QRect &row) const;
    void paint(QPainter &p, const QRect &row) const;

private:
    int bubbleTextWidth(int width) const;
    int noticeTextWidth(int width) const;
    int heightAround(int textHeight, int fontHeight) const;
    QRect textBounds(int maxWidth) const;

    const RoomMessageEntity &m_message;
    Kind m_kind;
    bool m_own = false;
};
