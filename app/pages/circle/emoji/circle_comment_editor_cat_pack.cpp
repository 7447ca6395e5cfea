/*
 * Builds one sticker pack of 24 entries, whose labels are short phrases an editor might say to
 * authors, and hands out the same instance on each call. The table holds name and label pairs, and
 * CircleCommentEmojiPack::images turns them into full entries with code, token and picture path.
 */
#include "pages/circle/emoji/circle_comment_emoji.h"

const CircleCommentEmojiPack &circleCommentEditorCatPack()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. A name
    // goes into both the code and the picture path, a label only into the visible text:
    // "update_now" gives the code "editor_cat/update_now", the token "[编辑喵·快更新]" and the file
    // "editor_cat/update_now.webp".
    static const CircleCommentEmojiPack pack = CircleCommentEmojiPack::images(
        QStringLiteral("editor_cat"),
        {
            {QStringLiteral("update_now"), QStringLiteral("快更新")},
            {QStringLiteral("recommendation_offer"), QStringLiteral("想要推荐位吗")},
            {QStringLiteral("royalty_paid"), QStringLiteral("发稿费咯")},
            {QStringLiteral("distribution_live"), QStringLiteral("上渠道咯")},
            {QStringLiteral("reviewing"), QStringLiteral("审稿勿扰")},
            {QStringLiteral("well_written"), QStringLiteral("写得好")},
            {QStringLiteral("money_no_problem"), QStringLiteral("钱不是问题")},
            {QStringLiteral("revise_opening"), QStringLiteral("改改开头")},
            {QStringLiteral("sign_revenue_share"), QStringLiteral("签分成")},
            {QStringLiteral("sign_buyout"), QStringLiteral("签买断")},
            {QStringLiteral("check_paragraphs"), QStringLiteral("注意分行分段")},
            {QStringLiteral("fix_punctuation"), QStringLiteral("修改标点")},
            {QStringLiteral("need_outline"), QStringLiteral("大纲呢")},
            {QStringLiteral("deserved_flop"), QStringLiteral("活该你扑街")},
            {QStringLiteral("deadline_ultimatum"), QStringLiteral("交稿最后通牒")},
            {QStringLiteral("submissions_open"), QStringLiteral("征稿啦")},
            {QStringLiteral("not_immersive"), QStringLiteral("没有代入感")},
            {QStringLiteral("needs_revision"), QStringLiteral("需要修改")},
            {QStringLiteral("featured"), QStringLiteral("上推荐咯")},
            {QStringLiteral("finish_story"), QStringLiteral("完本吧")},
            {QStringLiteral("drop_story"), QStringLiteral("割了吧")},
            {QStringLiteral("dear_authors"), QStringLiteral("作者宝贝们")},
            {QStringLiteral("outline_and_sample"), QStringLiteral("大纲加一万字正文")},
            {QStringLiteral("keep_writing"), QStringLiteral("大大们加油")},
        },
        QStringLiteral("编辑喵"));
    return pack;
}
