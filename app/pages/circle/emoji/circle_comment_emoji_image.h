#pragma once

// One emoji or sticker of the comment catalogue in a square: the SVG of an inline
// emoji, or the WebP of a sticker decoded at the square's side × the device ratio and
// fitted without cropping. A missing or broken picture shows the edit token instead, at
// 12 px in the title colour (centred for a sticker, scaled down to fit for an emoji).
// The comment display's inline embeds draw through `paint` as well.

#include "pages/circle/emoji/circle_comment_emoji.h"

#include <QWidget>

class QPainter;

class CircleCommentEmojiImage : public QWidget {
public:
    CircleCommentEmojiImage(const CircleCommentEmoji &emoji, int size, QWidget *parent = nullptr);

    const CircleCommentEmoji &emoji() const { return m_emoji; }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

    // Draws `emoji` in the square `box`; returns false when the fallback text was drawn.
    static bool paint(QPainter &p, const QRectF &box, const CircleCommentEmoji &emoji, double devicePixelRatio);
    // The font size the fallback token is drawn at in a square of `side` (12, or less
    // for an inline emoji whose token would not fit).
    static double fallbackFontSize(const CircleCommentEmoji &emoji, double side);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CircleCommentEmoji m_emoji;
    int m_size;
};
