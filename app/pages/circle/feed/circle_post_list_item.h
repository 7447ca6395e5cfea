#pragma once

// One post as a card of a list (the community feed, search results, a profile's posts):
// the ordinary card (author row, tags, title, summary, first comment, meta row, cover on
// the right) or the special card of an announcement or activity (badge, title, summary,
// one meta line, cover on the left). It draws the post it is given and reports taps
// through the options' callbacks; the owner rebinds it after a change of the post.
//
// CirclePostCardLayout computes every box of a card from the post and a width, without
// widgets, so that a list knows row heights before it makes a card.

#include "pages/circle/kit/circle_hover.h"

#include "entity/circle/circle_post_entity.h"
#include "widget/text_block.h"

#include <QList>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AvatarWithFrame;
class CachedImage;
class CircleAuthorAvatar;
class CircleAuthorBadgeIcon;
class CirclePostCardModel;
class UserNickname;

struct CirclePostListItemOptions {
    std::shared_ptr<CirclePostEntity> post;
    bool simpleMode = false;
    bool promoted = false;
    bool profilePinned = false;
    std::function<void()> onTap;
    std::function<void()> onLike;
    std::function<void()> onComment;
    // None: the avatar takes no click.
    std::function<void()> onAuthorTap;
    std::function<void(const QList<CirclePostImageEntity> &images, int index)> onImagePreview;
    // None: the topic chip is plain.
    std::function<void(const CircleTopicEntity &topic)> onTopicTap;
    // The more button (anchor) or a right click (no anchor), with the pointer's position in the
    // dialog layer's coordinates (where the overlay menu is placed).
    std::function<void(QWidget *anchor, QPoint position)> onMore;
};

// The boxes of one card in its own coordinates.
struct CirclePostCardGeometry {
    int height = 0;
    QRect card;
    bool special = false;
    bool showCover = false;
    QRect cover;
    // Ordinary card.
    QRect avatar;
    QRect nickname;
    QRect badges;
    QRect time;
    QRect more;
    QList<QRect> tags;
    QRectF title;
    TextBlock titleBlock;
    QRectF summary;
    TextBlock summaryBlock;
    QRect firstCommentBox;
    QRectF firstComment;
    TextBlock firstCommentBlock;
    QRect metaRow;
    QRect topicChip;
    QString topicText;
    QRect redPacket;
    QRect views;
    QRect comment;
    QRect like;
    // Special card.
    QRect badge;
    QRect chevron;
    QRectF specialMeta;
    TextBlock specialMetaBlock;
};

class CirclePostCardLayout {
public:
    static constexpr int kPadding = 16;
    static constexpr int kGapBelow = 12; // space below the card, before the next one
    static constexpr int kCoverWidth = 124;
    static constexpr int kCoverHeight = 102;
    static constexpr int kSpecialCoverHeight = 86;
    static constexpr int kAvatarSize = 30;
    static constexpr int kBadgeSize = 15;

    // The row height of a card (gap below included) at `width`.
    static int measure(const CirclePostEntity &post, int width, bool simpleMode, bool promoted = false,
                       bool profilePinned = false);
    static CirclePostCardGeometry compute(const CirclePostEntity &post, int width, bool simpleMode, bool promoted = false,
                                          bool profilePinned = false, int badgesWidth = -1);
    // The texts of the meta row's counters.
    static QString viewText(const CirclePostEntity &post);
    static QString commentText(const CirclePostEntity &post);
    static QString likeText(const CirclePostEntity &post);
    static QString redPacketText(const CirclePostEntity &post);

private:
    static CirclePostCardGeometry layout(const CirclePostEntity &post, int width, bool simpleMode, bool promoted,
                                         bool profilePinned, int badgesWidth, bool heightOnly);
    static void layoutAuthorRow(CirclePostCardGeometry &g, const CirclePostEntity &post, const CirclePostCardModel &model,
                                int x, int y, int column, int badgesWidth);
    static void layoutMetaRow(CirclePostCardGeometry &g, const CirclePostEntity &post, int x, int y, int column);
};

class CirclePostListItem : public CircleHoverWidget {
public:
    explicit CirclePostListItem(CirclePostListItemOptions options = {}, QWidget *parent = nullptr);
    ~CirclePostListItem() override;

    // Shows another post (or the same one after a change) with new options.
    void setOptions(CirclePostListItemOptions options);
    const CirclePostListItemOptions &options() const { return m_options; }
    const CirclePostCardGeometry &geometryBoxes() const { return m_geometry; }
    // The key owners give the card: the post id, or the post object's address.
    static QString keyOf(const CirclePostEntity *post);

    QWidget *moreButton() const { return m_more; }
    CircleAuthorAvatar *authorAvatar() const { return m_avatar; }
    CachedImage *coverImage() const { return m_cover; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void rebuildChildren();
    void relayout();
    void paintOrdinary(QPainter &p);
    void paintSpecial(QPainter &p);
    void paintCoverOverlays(QPainter &p);
    void handleClick(const QPoint &pos);

    CirclePostListItemOptions m_options;
    CirclePostCardGeometry m_geometry;
    CircleAuthorAvatar *m_avatar = nullptr;
    UserNickname *m_nickname = nullptr;
    CircleAuthorBadgeIcon *m_badges = nullptr;
    CachedImage *m_cover = nullptr;
    QWidget *m_coverOverlay = nullptr;
    QWidget *m_more = nullptr;
    bool m_pressed = false;
};
