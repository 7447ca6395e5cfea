/*
 * Gathers the five packs into one index and answers lookups, token searches and filtering from it.
 * The first call that needs the index builds it: the packs are flattened into a single list, and
 * hashes map each code and token to a position in that list. The service's configuration is
 * reduced by `supportedCodes` to a set of known codes, which `availablePacks` then uses to cut the
 * packs down to what may be offered.
 */
#include "pages/circle/emoji/circle_comment_emoji_catalog.h"

#include "core/json/json.h"

#include <QRegularExpression>

namespace {

// The hashes store positions in `all`, not copies or pointers, so `all` may grow while the index
// is being built. Afterwards nothing may be inserted, removed or reordered, or the positions would
// point at other emoji.
struct CircleCommentEmojiIndex {
    QList<CircleCommentEmojiPack> packs;
    QList<CircleCommentEmoji> all;
    QHash<QString, qsizetype> byCode;
    QHash<QString, qsizetype> byToken;
    QSet<QString> codes;
    QRegularExpression pattern;

    CircleCommentEmojiIndex()
    {
        // The order here is the order of `all`, of the pattern's alternatives and of the packs
        // offered. basicPack() must not use the index itself, since this constructor runs while
        // the index's static is still being initialised.
        packs = {CircleCommentEmojiCatalog::basicPack(), circleCommentWriterDogPack(), circleCommentEditorCatPack(),
                 circleCommentTirvenPack(), circleCommentQuilloPack()};
        QStringList alternatives;
        for (const CircleCommentEmojiPack &pack : packs)
            for (const CircleCommentEmoji &emoji : pack.emojis()) {
                // The size before the append is the position this emoji is about to get: the first
                // gets 0, and the first one after the 32 basic emoji gets 32. The append therefore
                // has to stay last in the loop.
                byCode.insert(emoji.code(), all.size());
                byToken.insert(emoji.token(), all.size());
                codes.insert(emoji.code());
                // Tokens begin with "[" and end with "]", which unescaped would be read as a
                // character class matching one single character.
                alternatives << QRegularExpression::escape(emoji.token());
                all.append(emoji);
            }
        pattern = QRegularExpression(alternatives.join(QLatin1Char('|')));
        // Compiles the pattern now, so that the first search does not have to pay for it.
        pattern.optimize();
    }
};

const CircleCommentEmojiIndex &circleCommentEmojiIndex()
{
    // Allocated once and never deleted, so no destructor runs at exit and references or pointers
    // handed out earlier stay valid even during shutdown.
    static const CircleCommentEmojiIndex *index = new CircleCommentEmojiIndex;
    return *index;
}

} // namespace

const CircleCommentEmojiPack &CircleCommentEmojiCatalog::basicPack()
{
    // The lambda runs once, on the first call. It does the same work as
    // CircleCommentEmojiPack::images, but with SVG files and inline presentation, so "smile"
    // becomes "basic/smile" with the picture "assets/comment-emojis/basic/smile.svg".
    static const CircleCommentEmojiPack pack = [] {
        const CircleCommentEmojiLabels labels = {
            {QStringLiteral("smile"), QStringLiteral("微笑")},      {QStringLiteral("laugh"), QStringLiteral("大笑")},
            {QStringLiteral("wink"), QStringLiteral("眨眼")},       {QStringLiteral("love"), QStringLiteral("喜欢")},
            {QStringLiteral("cool"), QStringLiteral("酷")},         {QStringLiteral("think"), QStringLiteral("思考")},
            {QStringLiteral("surprise"), QStringLiteral("惊讶")},   {QStringLiteral("cry"), QStringLiteral("哭泣")},
            {QStringLiteral("angry"), QStringLiteral("生气")},      {QStringLiteral("shy"), QStringLiteral("害羞")},
            {QStringLiteral("sleep"), QStringLiteral("困了")},      {QStringLiteral("cheer"), QStringLiteral("加油")},
            {QStringLiteral("sad"), QStringLiteral("难过")},        {QStringLiteral("tongue"), QStringLiteral("吐舌")},
            {QStringLiteral("sweat"), QStringLiteral("流汗")},      {QStringLiteral("thanks"), QStringLiteral("感谢")},
            {QStringLiteral("thumbs_up"), QStringLiteral("点赞")},  {QStringLiteral("clap"), QStringLiteral("鼓掌")},
            {QStringLiteral("question"), QStringLiteral("疑问")},   {QStringLiteral("speechless"), QStringLiteral("无语")},
            {QStringLiteral("facepalm"), QStringLiteral("捂脸")},   {QStringLiteral("hug"), QStringLiteral("抱抱")},
            {QStringLiteral("melon"), QStringLiteral("吃瓜")},      {QStringLiteral("sigh"), QStringLiteral("叹气")},
            {QStringLiteral("chuckle"), QStringLiteral("偷笑")},    {QStringLiteral("expect"), QStringLiteral("期待")},
            {QStringLiteral("ok"), QStringLiteral("好的")},         {QStringLiteral("wave"), QStringLiteral("再见")},
            {QStringLiteral("update"), QStringLiteral("催更")},     {QStringLiteral("stuck"), QStringLiteral("卡文")},
            {QStringLiteral("idea"), QStringLiteral("灵感")},       {QStringLiteral("writing"), QStringLiteral("码字")},
        };
        const QString id = QString::fromLatin1(kBasicPackId);
        const QString packLabel = QString::fromUtf8(kBasicPackLabel);
        QList<CircleCommentEmoji> emojis;
        for (const auto &[name, label] : labels)
            emojis.append(CircleCommentEmoji(name, label, id, packLabel,
                                             QStringLiteral("assets/comment-emojis/basic/") + name + QStringLiteral(".svg"),
                                             CircleCommentEmojiFormat::svg, CircleCommentEmojiPresentation::inline_));
        return CircleCommentEmojiPack(id, packLabel, std::move(emojis));
    }();
    return pack;
}

const QList<CircleCommentEmojiPack> &CircleCommentEmojiCatalog::packs()
{
    return circleCommentEmojiIndex().packs;
}

const QList<CircleCommentEmoji> &CircleCommentEmojiCatalog::all()
{
    return circleCommentEmojiIndex().all;
}

// Gives null for an unknown code. A found pointer refers to an element of the index's own list, so
// callers may keep it but must not delete it.
const CircleCommentEmoji *CircleCommentEmojiCatalog::_byCode(const QString &code)
{
    const auto &index = circleCommentEmojiIndex();
    const auto found = index.byCode.constFind(code);
    return found == index.byCode.constEnd() ? nullptr : &index.all[*found];
}

const CircleCommentEmoji *CircleCommentEmojiCatalog::byToken(const QString &token)
{
    const auto &index = circleCommentEmojiIndex();
    const auto found = index.byToken.constFind(token);
    return found == index.byToken.constEnd() ? nullptr : &index.all[*found];
}

const QRegularExpression &CircleCommentEmojiCatalog::tokenPattern()
{
    return circleCommentEmojiIndex().pattern;
}

const QSet<QString> &CircleCommentEmojiCatalog::allCodes()
{
    return circleCommentEmojiIndex().codes;
}

// Skips bad entries one by one, so a malformed pack does not cost the others their codes. With the
// id "basic" and the codes "basic/smile", "editor_cat/featured" and 5, only "basic/smile" is kept:
// the second belongs to another pack and the third is no string. Repeated codes collapse in the
// set.
QSet<QString> CircleCommentEmojiCatalog::supportedCodes(const core::Json &emojiPacks)
{
    QSet<QString> codes;
    if (!emojiPacks.is_array()) return codes;
    for (const core::Json &entry : emojiPacks) {
        if (!entry.is_object()) continue;
        const auto id = entry.find("id");
        const auto list = entry.find("codes");
        // The end checks come before the iterators are dereferenced, and the type checks before
        // get<std::string>(), which throws on another type.
        if (id == entry.end() || !id->is_string() || list == entry.end() || !list->is_array()) continue;
        const QString packId = QString::fromStdString(id->get<std::string>());
        for (const core::Json &code : *list) {
            if (!code.is_string()) continue;
            const CircleCommentEmoji *emoji = _byCode(QString::fromStdString(code.get<std::string>()));
            if (emoji && emoji->packId() == packId) codes.insert(emoji->code());
        }
    }
    return codes;
}

// Walks the catalogue rather than the set, so the result has catalogue order and unknown codes in
// `supported` have no effect. An empty set gives an empty list.
QList<CircleCommentEmojiPack> CircleCommentEmojiCatalog::availablePacks(const QSet<QString> &supported)
{
    QList<CircleCommentEmojiPack> result;
    for (const CircleCommentEmojiPack &pack : packs()) {
        QList<CircleCommentEmoji> kept;
        for (const CircleCommentEmoji &emoji : pack.emojis())
            if (supported.contains(emoji.code())) kept.append(emoji);
        if (!kept.isEmpty()) result.append(CircleCommentEmojiPack(pack.id(), pack.label(), std::move(kept)));
    }
    return result;
}
