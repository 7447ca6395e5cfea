/*
 * Derives the code and edit token of an emoji when it is constructed, and builds whole sticker
 * packs from a table of names and labels. Pack tables go through `images`, which calls the emoji
 * constructor once per row, so the spelling of codes and tokens is decided in that constructor
 * alone.
 */
#include "pages/circle/emoji/circle_comment_emoji.h"

#include <algorithm>

CircleCommentEmoji::CircleCommentEmoji(QString name, QString label, QString packId, QString packLabel, QString asset,
                                       CircleCommentEmojiFormat format, CircleCommentEmojiPresentation presentation)
    : m_name(std::move(name))
    , m_label(std::move(label))
    , m_packId(std::move(packId))
    , m_packLabel(std::move(packLabel))
    , m_asset(std::move(asset))
    , m_format(format)
    , m_presentation(presentation)
{
    // Built from the members, because the parameters have already been moved from. Equality
    // compares m_code alone, and the catalogue finds emoji by both strings, so changing either
    // format changes lookups and existing texts.
    m_code = m_packId + QLatin1Char('/') + m_name;
    m_token = QLatin1Char('[') + m_packLabel + QChar(0x00B7) + m_label + QLatin1Char(']');
}

CircleCommentEmojiPack::CircleCommentEmojiPack(QString id, QString label, QList<CircleCommentEmoji> emojis)
    : m_id(std::move(id))
    , m_label(std::move(label))
    , m_emojis(std::move(emojis))
{
}

CircleCommentEmojiPack CircleCommentEmojiPack::images(const QString &id, const CircleCommentEmojiLabels &labels,
                                                      const QString &packLabel)
{
    QList<CircleCommentEmoji> emojis;
    emojis.reserve(labels.size());
    // The order of the rows becomes the order of the emoji. For the id "editor_cat" and the name
    // "featured" the path is "assets/comment-emojis/editor_cat/featured.webp".
    for (const auto &[name, label] : labels)
        emojis.append(CircleCommentEmoji(name, label, id, packLabel,
                                         QStringLiteral("assets/comment-emojis/") + id + QLatin1Char('/') + name
                                             + QStringLiteral(".webp"),
                                         CircleCommentEmojiFormat::image, CircleCommentEmojiPresentation::sticker));
    return CircleCommentEmojiPack(id, packLabel, std::move(emojis));
}

// True as soon as one emoji is a sticker; an empty pack gives false.
bool CircleCommentEmojiPack::hasStickers() const
{
    return std::any_of(m_emojis.begin(), m_emojis.end(), [](const CircleCommentEmoji &e) { return e.isSticker(); });
}

const CircleCommentEmojiLabels &circleCommentGreetingLabels()
{
    // These rows carry no pack id, so packs can share them without clashing: "hello" becomes
    // "<pack id>/hello" in each.
    static const CircleCommentEmojiLabels labels = {
        {QStringLiteral("hello"), QStringLiteral("你好")},      {QStringLiteral("laugh"), QStringLiteral("哈哈")},
        {QStringLiteral("thanks"), QStringLiteral("谢谢")},     {QStringLiteral("ok"), QStringLiteral("好的")},
        {QStringLiteral("received"), QStringLiteral("收到")},   {QStringLiteral("cheer"), QStringLiteral("加油")},
        {QStringLiteral("thumbs_up"), QStringLiteral("赞")},    {QStringLiteral("love"), QStringLiteral("爱你")},
        {QStringLiteral("good_night"), QStringLiteral("晚安")}, {QStringLiteral("cry"), QStringLiteral("呜呜")},
        {QStringLiteral("angry"), QStringLiteral("生气")},      {QStringLiteral("surprise"), QStringLiteral("惊讶")},
        {QStringLiteral("shy"), QStringLiteral("害羞")},        {QStringLiteral("speechless"), QStringLiteral("无语")},
        {QStringLiteral("bye"), QStringLiteral("拜拜")},        {QStringLiteral("melon"), QStringLiteral("吃瓜")},
    };
    return labels;
}
