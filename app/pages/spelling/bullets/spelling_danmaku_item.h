#pragma once

// One bullet comment: a chat line ("昵称：内容") or an entry notice sliding across the
// window, and the bubble it is drawn in.
//
// SpellingDanmakuItem is the moving part: its lane, its sender and text, when it started
// and how long its slide lasts (from the sender's bubble speed), and where it is at a
// given moment. SpellingDanmakuBubble draws it: a plain rounded box in the style's
// colours, or the style's picture stretched sideways between its two slice lines at the
// style's display height, with the plain box standing in while the picture loads or when
// it cannot be loaded. The bubble is drawn once into a pixmap and then only moved, so a
// hundred of them cost a hundred pixmap copies a frame.
//
// The picture's address comes from another user's decoration: only http(s) addresses are
// loaded, through the shared image cache; anything else keeps the plain box.

#include "entity/account/user_entity.h"
#include "pages/spelling/bullets/spelling_danmaku_style.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ImageLoad;
class QPainter;

class SpellingDanmakuBubble {
public:
    static constexpr double kMaxWidth = 400;
    static constexpr double kMaxWidthShare = 0.7;
    static constexpr int kTextPx = 13;
    static constexpr double kLineHeight = 1.1;
    static constexpr double kPadX = 15;
    static constexpr double kPadY = 8;

    // `windowWidth`: the logical width of the window the bubble floats over.
    SpellingDanmakuBubble(std::optional<UserEntity> sender, QString text, bool isEntry, SpellingDanmakuStyle style,
                          double windowWidth);
    ~SpellingDanmakuBubble();
    SpellingDanmakuBubble(const SpellingDanmakuBubble &) = delete;
    SpellingDanmakuBubble &operator=(const SpellingDanmakuBubble &) = delete;

    static double maxWidthFor(double windowWidth);

    const SpellingDanmakuStyle &style() const { return m_style; }
    QSize size() const { return m_size; }
    // The line as drawn (cut with an ellipsis when it does not fit).
    QString shownText() const { return m_shownText; }
    // The nickname's part of the shown line (empty for a notice or a sender without one).
    QString shownNick() const { return m_shownNick; }
    QColor nickColor() const { return m_nickColor; }
    // Whether the member colour is used for the nickname.
    bool usesMemberColor() const { return m_memberColor; }
    // The picture background is drawn (a nine-slice style whose picture has arrived).
    bool showsPicture() const { return !m_image.isNull(); }
    // A nine-slice style whose picture is loading now.
    bool isLoadingPicture() const { return bool(m_load); }

    // Starts loading the picture of a nine-slice style; `onChanged` runs when it arrives
    // (not when it fails: the plain box simply stays).
    void loadPicture(std::function<void()> onChanged);

    void paint(QPainter &painter, const QPointF &topLeft) const;
    // The bubble drawn once at `dpr`; drawn again after the picture arrived.
    const QPixmap &pixmap(qreal dpr);

    static QFont textFont();

private:
    void layout(double maxWidth);
    void paintPlain(QPainter &painter, const QRectF &box) const;
    void paintPicture(QPainter &painter, const QRectF &box) const;
    void paintText(QPainter &painter, const QRectF &box) const;

    std::optional<UserEntity> m_sender;
    QString m_text;
    bool m_isEntry = false;
    SpellingDanmakuStyle m_style;
    bool m_nineSlice = false;
    QSize m_size;
    QString m_shownText;
    QString m_shownNick;
    QColor m_nickColor;
    bool m_memberColor = false;
    QImage m_image;
    std::unique_ptr<ImageLoad> m_load;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPixmap m_pixmap;
    qreal m_pixmapDpr = 0;
};

struct SpellingDanmakuItem {
    int laneNumber = 0;
    std::optional<UserEntity> sender;
    QString text;
    bool isEntry = false;
    // Chosen once, when the item starts.
    SpellingDanmakuStyle style;
    qint64 startedAtMs = 0;
    qint64 durationMs = 0;
    std::function<void()> onFinished;
    std::unique_ptr<SpellingDanmakuBubble> bubble;

    // 0 at the start, 1 when the slide is over.
    double progress(qint64 nowMs) const;
    // Where the bubble's top-left corner is over an area of `area` (the whole window).
    QPointF position(QSizeF area, qint64 nowMs) const;
    // The part of the area the bubble covers at that moment.
    QRectF rect(QSizeF area, qint64 nowMs) const;
};
