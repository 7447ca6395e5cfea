// The four sticker packs of the comment emoji panel: their asset folder, names and labels.

#include "pages/circle/emoji/circle_comment_emoji.h"

// Returns one shared pack: the function-local static is built on the first call, and every later
// call gives the same object. The const reference stays valid until the static is destroyed at
// program exit, so callers can keep or copy the pack but not change it.
const CircleCommentEmojiPack &circleCommentWriterDogPack()
{
    // Each pair joins an ASCII key to a Chinese label. The two are separate strings, so rewording
    // a label such as 求月票 leaves its key, please_vote, as it is. The pairs reach images() in the
    // order written here.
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
    return pack;
}

// Works as circleCommentWriterDogPack() does, but over its own static, so calling one does not
// build the other.
const CircleCommentEmojiPack &circleCommentEditorCatPack()
{
    // Some subjects occur in both this pack and writer_dog, under different keys: 签买断 is
    // sign_buyout here, while 买断 is buyout there. No key of this list repeats one of that list.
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

// Carries no list of its own: the pairs come from circleCommentGreetingLabels(), called once, when
// the static is built.
const CircleCommentEmojiPack &circleCommentTirvenPack()
{
    // The same call supplies the quillo pack, so an edit to the greeting labels changes both
    // packs; only the first and last arguments tell them apart.
    static const CircleCommentEmojiPack pack =
        CircleCommentEmojiPack::images(QStringLiteral("tirven"), circleCommentGreetingLabels(), QStringLiteral("Tirven"));
    return pack;
}

// Matches the tirven pack in keys and labels yet is a separate object, so a key alone cannot say
// which of the two packs an entry came from.
const CircleCommentEmojiPack &circleCommentQuilloPack()
{
    static const CircleCommentEmojiPack pack =
        CircleCommentEmojiPack::images(QStringLiteral("quillo"), circleCommentGreetingLabels(), QStringLiteral("奎洛"));
    return pack;
}
