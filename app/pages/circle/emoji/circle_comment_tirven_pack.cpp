/*
 * Builds the tirven pack on the first call and hands out that one object.
 */
#include "pages/circle/emoji/circle_comment_emoji.h"

const CircleCommentEmojiPack &circleCommentTirvenPack()
{
    static const CircleCommentEmojiPack pack =
        CircleCommentEmojiPack::images(QStringLiteral("tirven"), circleCommentGreetingLabels(), QStringLiteral("Tirven"));
    return pack;
}
