/*
 * Builds the quillo pack once, on first call, and returns that same object.
 */
#include "pages/circle/emoji/circle_comment_emoji.h"

const CircleCommentEmojiPack &circleCommentQuilloPack()
{
    static const CircleCommentEmojiPack pack =
        CircleCommentEmojiPack::images(QStringLiteral("quillo"), circleCommentGreetingLabels(), QStringLiteral("奎洛"));
    return pack;
}
