/*
 * Supplies the writer_dog pack: a single const object, made from a literal list of key and label
 * pairs on the first call and shared by all callers after that.
 */
#include "pages/circle/emoji/circle_comment_emoji.h"

const CircleCommentEmojiPack &circleCommentWriterDogPack()
{
    // The static is initialised once even if two threads make the first call together, and the
    // list is needed only for that initialisation. An entry is a key and its label, such as
    // writers_block with 卡文了; the last argument, after the list, is the pack's own name, 码字汪.
    static const CircleCommentEmojiPack pack = CircleCommentEmojiPack::images(
        QStringLiteral("writer_dog"),
        {
            {QStringLiteral("royalty_pending"), QStringLiteral("稿费还没发")},
            {QStringLiteral("fake_writer"), QStringLiteral("假写手")},
            {QStringLiteral("monthly_update"), QStringLiteral("一月一更")},
            {QStringLiteral("happy_writing"), QStringLiteral("码字快乐")},
            {QStringLiteral("offer_pen"), QStringLiteral("给大佬递笔")},
            {QStringLiteral("dear_editor"), QStringLiteral("编辑大大")},
            {QStringLiteral("fearless_writer"), QStringLiteral("扑街无所畏惧")},
            {QStringLiteral("no_writing"), QStringLiteral("不想码字")},
            {QStringLiteral("please_vote"), QStringLiteral("求月票")},
            {QStringLiteral("please_tip"), QStringLiteral("求打赏")},
            {QStringLiteral("book_flopped"), QStringLiteral("书扑街了")},
            {QStringLiteral("cry_if_rushed"), QStringLiteral("催稿就哭")},
            {QStringLiteral("please_subscribe"), QStringLiteral("求订阅")},
            {QStringLiteral("book_launched"), QStringLiteral("上架啦")},
            {QStringLiteral("please_recommend"), QStringLiteral("求推荐位")},
            {QStringLiteral("writers_block"), QStringLiteral("卡文了")},
            {QStringLiteral("buyout"), QStringLiteral("买断")},
            {QStringLiteral("revenue_share"), QStringLiteral("分成")},
            {QStringLiteral("need_guidance"), QStringLiteral("求指点")},
            {QStringLiteral("abandoned_story"), QStringLiteral("太监了")},
            {QStringLiteral("done_writing"), QStringLiteral("更新完出门浪")},
            {QStringLiteral("what_outline"), QStringLiteral("大纲是什么")},
            {QStringLiteral("cannot_write"), QStringLiteral("写不出来")},
            {QStringLiteral("deadline_again"), QStringLiteral("又来催稿")},
        },
        QStringLiteral("码字汪"));
    // A reference to a static outlives the call, so the 24 entries are not rebuilt or copied here.
    return pack;
}
