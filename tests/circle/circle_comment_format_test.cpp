// The rich comment format from the writing side: a composer text with tokens and
// mentions as parts, the create-comment body, the reading rule seen from here, the
// display sequence that gives stickers their own lines; and the emoji catalogue: its
// packs, the supported codes read from the configuration, the packs kept for them, the
// fallback of a picture that cannot be drawn, and every asset of the 112 decoding.

#include "core/json/json.h"
#include "entity/circle/circle_comment_entity.h"
#include "pages/circle/emoji/circle_comment_emoji_catalog.h"
#include "pages/circle/comments/circle_comment_rich_content.h"
#include "pages/circle/emoji/circle_comment_emoji_image.h"
#include "widget/svg_asset_widget.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

namespace circletest {
namespace {

using core::Json;

// Checks how comment parts are built, serialised, read back and laid out, and that the emoji
// catalogue can back them with pictures. The format tests flatten a part list with shape() and
// compare whole lists, so a surplus or misplaced part fails as surely as a wrong text. Most of
// them take the smile token from the catalogue, while one catalogue test spells it out and so pins
// it. Request bodies are compared as dumped text, which makes key order count. The picture tests
// paint into images in memory and judge the returned flag or the pixels.
QString smile()
{
    return CircleCommentEmojiCatalog::_byCode(QStringLiteral("basic/smile"))->token();
}

// "type:text" per part, "emoji:code", "mention:userId:text", "\n" for a line break.
QStringList shape(const QList<CircleCommentPartEntity> &parts)
{
    // Unset optionals print as an empty string or 0, so a part without text and one with empty
    // text look alike here, and a part of any other type prints as text. In the mention line the
    // text goes in with the last arg(), so a percent sign in it is not taken for a placeholder.
    QStringList out;
    for (const CircleCommentPartEntity &p : parts) {
        const QString type = p.type.value_or(QString());
        if (type == QLatin1String("emoji")) out << QStringLiteral("emoji:") + p.code.value_or(QString());
        else if (type == QLatin1String("mention"))
            out << QStringLiteral("mention:%1:%2").arg(p.userId.value_or(0)).arg(p.text.value_or(QString()));
        else out << QStringLiteral("text:") + p.text.value_or(QString());
    }
    return out;
}

CircleCommentPartEntity part(const char *type, const QString &text = {}, const QString &code = {})
{
    // A null string leaves the optional unset, while an empty but non-null one sets it. That is
    // why an emoji part passes {} for its text, and why QString() gives a text part with no text
    // at all.
    CircleCommentPartEntity p;
    p.type = QString::fromLatin1(type);
    if (!text.isNull()) p.text = text;
    if (!code.isNull()) p.code = code;
    return p;
}

TEST(CircleCommentFormatTest, ATextBecomesPartsByTokensAndMentions)
{
    // The set decides which tokens may become emoji parts; the same input is run with the full set
    // and with an empty one.
    const QSet<QString> all = CircleCommentEmojiCatalog::allCodes();
    const QString text = QStringLiteral("好") + smile();
    EXPECT_EQ(shape(circleCommentDocument(text, {}, all).parts),
              (QStringList{QStringLiteral("text:好"), QStringLiteral("emoji:basic/smile")}));
    // The rejected token stays a text part of its own and is not merged with the text before it,
    // so two text parts in a row are a normal result.
    EXPECT_EQ(shape(circleCommentDocument(text, {}, {}).parts),
              (QStringList{QStringLiteral("text:好"), QStringLiteral("text:") + smile()}))
        << "an unsupported token is sent as text";
    EXPECT_TRUE(circleCommentDocument(QString(), {}, all).parts.isEmpty());
    EXPECT_EQ(circleCommentDocument(QString(), {}, all).version, 1);

    // "@甲 和 @乙": the second range overlaps the first, a third runs past the end.
    const QString mentions = QStringLiteral("@甲 和 @乙");
    // Each range is start, exclusive end, user id and covered text. The string has 7 characters:
    // the second range starts at 1, inside 0-2, although its text is accurate, and the third ends
    // at 9. Only the first becomes a mention, and characters 2 to 7 come out as one text part.
    const QList<CircleCommentMentionRange> ranges = {
        {0, 2, 11, QStringLiteral("@甲")},
        {1, 3, 12, QStringLiteral("甲 ")},
        {5, 9, 13, QStringLiteral("@乙xx")},
    };
    EXPECT_EQ(shape(circleCommentDocument(mentions, ranges, all).parts),
              (QStringList{QStringLiteral("mention:11:@甲"), QStringLiteral("text: 和 @乙")}))
        << "an overlapping range and one past the end give no mention; their characters stay text";
}

TEST(CircleCommentFormatTest, TheCreateBodyKeepsItsKeyOrder)
{
    CircleCommentCreateRequest plain;
    plain.postId = 12;
    // The outer spaces are there to be trimmed: the expected content starts with the character and
    // ends with the token's bracket.
    plain.content = QStringLiteral("  好" ) + smile() + QStringLiteral("  ");
    const Json body = circleCommentCreateBody(plain);
    // Comparing dumps rather than Json values makes the order of the keys part of the check. The
    // raw literal is split so that the token can be put inside the content string.
    EXPECT_EQ(body.dump(), Json::parse(R"({"postId":12,"parentId":0,"content":"好)" + smile().toStdString() + R"("})").dump())
        << "without rich comments only three keys; a comment on the post has parentId 0; content keeps the token";

    // The copy keeps the post id and the content, so the differences in the second body come from
    // the fields set below.
    CircleCommentCreateRequest rich = plain;
    rich.parentId = 7;
    rich.richEnabled = true;
    rich.clientRequestId = circleCommentClientRequestId();
    // The document holds less than the content does, with no smile in it. The body sends it as
    // given and does not rebuild it from the content.
    rich.richContent = circleCommentDocument(QStringLiteral("好"), {}, {});
    rich.uploadSessionId = QStringLiteral("s1");
    rich.images = {{QStringLiteral("k/1.jpg"), 640, 480}};
    const Json richBody = circleCommentCreateBody(rich);
    QStringList keys;
    for (const auto &[key, _] : richBody.items()) keys << QString::fromStdString(key);
    // This order is not alphabetical, so the test also relies on Json keeping keys in the order of
    // insertion.
    EXPECT_EQ(keys, (QStringList{"postId", "parentId", "content", "clientRequestId", "richContent", "uploadSessionId",
                                 "images"}));
    EXPECT_EQ(richBody["richContent"].dump(), R"({"version":1,"parts":[{"type":"text","text":"好"}]})")
        << "parts without null keys";
    EXPECT_EQ(richBody["images"].dump(), R"([{"qiniuKey":"k/1.jpg","width":640,"height":480}])");
    const QString id = rich.clientRequestId;
    // 32 hex digits and 4 hyphens make 36; braces around the id would make it 38, which fromString
    // would still accept, so the length has to be checked apart.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    EXPECT_NE(circleCommentClientRequestId(), id);
    // The two absences differ: an unset session id drops its key, while an empty image list is
    // still sent as an array as long as rich comments are enabled.
    rich.uploadSessionId.reset();
    rich.images.clear();
    const Json noImages = circleCommentCreateBody(rich);
    EXPECT_FALSE(noImages.contains("uploadSessionId"));
    EXPECT_EQ(noImages["images"].dump(), "[]");
}

TEST(CircleCommentFormatTest, TheReadingRuleSeenFromTheWritingSide)
{
    // The limit is inclusive: the same list is refused at 2001 parts and accepted once one is
    // erased, so nothing but the count can make the difference.
    Json parts = Json::array();
    for (int i = 0; i < 2001; ++i) parts.push_back({{"type", "text"}, {"text", "a"}});
    EXPECT_FALSE(CircleCommentEntity::readRichContent({{"version", 1}, {"parts", parts}})) << "2001 parts";
    parts.erase(parts.begin());
    EXPECT_TRUE(CircleCommentEntity::readRichContent({{"version", 1}, {"parts", parts}})) << "2000 parts";
    // The first part is valid on purpose: the reader gives up the whole document instead of
    // keeping the good part.
    const Json zeroUser = {{"version", 1},
                           {"parts", Json::array({{{"type", "text"}, {"text", "a"}},
                                                  {{"type", "mention"}, {"text", "@x"}, {"userId", 0}}})}};
    EXPECT_FALSE(CircleCommentEntity::readRichContent(zeroUser)) << "a mention of user 0 drops the document";
    const Json unknownCode = {{"version", 1}, {"parts", Json::array({{{"type", "emoji"}, {"code", "basic/nope"}}})}};
    const auto read = CircleCommentEntity::readRichContent(unknownCode);
    ASSERT_TRUE(read) << "an emoji code in no pack stays valid";
    // ... and counts as text: a sticker after it gets its own line.
    QList<CircleCommentPartEntity> shown = read->parts;
    // The sticker is added after reading, so the display step sees an unknown code directly before
    // a known sticker. The break it inserts is a text part of its own.
    shown.append(part("emoji", {}, QStringLiteral("tirven/hello")));
    EXPECT_EQ(shape(circleCommentDisplayParts(shown, false)),
              (QStringList{QStringLiteral("emoji:basic/nope"), QStringLiteral("text:\n"), QStringLiteral("emoji:tirven/hello")}));
}

TEST(CircleCommentFormatTest, StickersStandOnLinesOfTheirOwn)
{
    const QString hello = QStringLiteral("tirven/hello");
    const QString bye = QStringLiteral("quillo/bye");
    // `leading` tells the display step that something already stands on the line before the first
    // part, as a reply prefix does.
    struct Case {
        const char *name;
        QList<CircleCommentPartEntity> parts;
        bool leading;
        QStringList shown;
    };
    const QString br = QStringLiteral("text:\n");
    // A break is added where a sticker would share its line, unless a line feed is already there.
    // Two neighbouring stickers need one break between them, not one each. With `leading` true a
    // first sticker gets a break before it, but a first inline emoji does not. An empty text part
    // is kept and neither uses up nor cancels the pending break, which therefore lands after it,
    // right before the next sticker.
    const std::vector<Case> cases = {
        {"sticker, sticker", {part("emoji", {}, hello), part("emoji", {}, bye)}, false,
         {QStringLiteral("emoji:") + hello, br, QStringLiteral("emoji:") + bye}},
        {"text ending in LF, sticker", {part("text", QStringLiteral("好\n")), part("emoji", {}, hello)}, false,
         {QStringLiteral("text:好\n"), QStringLiteral("emoji:") + hello}},
        {"sticker, text", {part("emoji", {}, hello), part("text", QStringLiteral("好"))}, false,
         {QStringLiteral("emoji:") + hello, br, QStringLiteral("text:好")}},
        {"sticker, text starting with LF", {part("emoji", {}, hello), part("text", QStringLiteral("\n好"))}, false,
         {QStringLiteral("emoji:") + hello, QStringLiteral("text:\n好")}},
        {"first sticker", {part("emoji", {}, hello)}, false, {QStringLiteral("emoji:") + hello}},
        {"first sticker after a reply prefix", {part("emoji", {}, hello)}, true, {br, QStringLiteral("emoji:") + hello}},
        {"inline emoji, sticker", {part("emoji", {}, QStringLiteral("basic/smile")), part("emoji", {}, hello)}, true,
         {QStringLiteral("emoji:basic/smile"), br, QStringLiteral("emoji:") + hello}},
        {"empty text keeps the flags", {part("emoji", {}, hello), part("text", QString()), part("emoji", {}, bye)}, false,
         {QStringLiteral("emoji:") + hello, QStringLiteral("text:"), br, QStringLiteral("emoji:") + bye}},
    };
    for (const Case &c : cases) EXPECT_EQ(shape(circleCommentDisplayParts(c.parts, c.leading)), c.shown) << c.name;
}

TEST(CircleCommentEmojiCatalogTest, PacksLookupsAndTheTokenPattern)
{
    const auto &packs = CircleCommentEmojiCatalog::packs();
    QStringList ids;
    QList<qsizetype> sizes;
    // The comma operator keeps both appends in the loop body, so ids and sizes stay in step, pack
    // by pack.
    for (const auto &pack : packs) ids << pack.id(), sizes << pack.emojis().size();
    EXPECT_EQ(ids, (QStringList{"basic", "writer_dog", "editor_cat", "tirven", "quillo"}));
    EXPECT_EQ(sizes, (QList<qsizetype>{32, 24, 24, 16, 16}));
    EXPECT_EQ(CircleCommentEmojiCatalog::all().size(), 112);
    EXPECT_FALSE(packs[0].hasStickers());
    EXPECT_TRUE(packs[1].hasStickers());
    // The literal fixes the token's form: pack label, middle dot and emoji label in square
    // brackets. The other tests get this token through smile() and would not notice a change.
    EXPECT_EQ(smile(), QStringLiteral("[基础表情·微笑]"));
    const CircleCommentEmoji *hello = CircleCommentEmojiCatalog::byToken(QStringLiteral("[Tirven·你好]"));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->code(), QStringLiteral("tirven/hello"));
    EXPECT_EQ(hello->asset(), QStringLiteral("assets/comment-emojis/tirven/hello.webp"));
    EXPECT_EQ(CircleCommentEmojiCatalog::byToken(QStringLiteral("[奎洛·你好]"))->code(), QStringLiteral("quillo/hello"))
        << "the two packs share labels; codes and tokens name their own pack";
    EXPECT_FALSE(CircleCommentEmojiCatalog::byToken(QStringLiteral("[tirven·你好]"))) << "case-sensitive";

    // Tokens found in order, literally, without overlaps.
    const QString text = QStringLiteral("a[基础表情·微笑][基础表情·微笑b[码字汪·求月票]]");
    QStringList found;
    auto it = CircleCommentEmojiCatalog::tokenPattern().globalMatch(text);
    while (it.hasNext()) found << it.next().captured();
    EXPECT_EQ(found, (QStringList{QStringLiteral("[基础表情·微笑]"), QStringLiteral("[码字汪·求月票]")}));
}

TEST(CircleCommentEmojiCatalogTest, SupportedCodesAndAvailablePacks)
{
    const auto parse = [](const char *text) { return CircleCommentEmojiCatalog::supportedCodes(Json::parse(text)); };
    // The code exists, but in the basic pack; an entry can vouch only for codes of the pack it
    // names.
    EXPECT_TRUE(parse(R"([{"id":"quillo","codes":["basic/smile"]}])").isEmpty()) << "a code of another pack";
    // A malformed entry costs only itself. In the second entry the number, the null and the code
    // missing from the catalogue are dropped one by one, and the valid code survives.
    EXPECT_EQ(parse(R"([{"id":"basic","codes":"basic/smile"},{"id":"tirven","codes":["tirven/hello",3,null,"tirven/none"]}])"),
              (QSet<QString>{QStringLiteral("tirven/hello")}))
        << "a codes text is skipped, later entries count, other elements are ignored";
    // Wrong shapes give an empty set instead of an exception: an object at the top, null, entries
    // that are no objects, and an id that is no string.
    EXPECT_TRUE(parse(R"({"id":"basic"})").isEmpty());
    EXPECT_TRUE(parse("null").isEmpty());
    EXPECT_TRUE(parse(R"([1,"x",{"id":2,"codes":["basic/smile"]}])").isEmpty());

    // Packs with no supported code are left out, and a kept pack holds just its supported emojis:
    // one of tirven's 16 here.
    const auto packs = CircleCommentEmojiCatalog::availablePacks({QStringLiteral("tirven/hello")});
    ASSERT_EQ(packs.size(), 1);
    EXPECT_EQ(packs[0].id(), QStringLiteral("tirven"));
    ASSERT_EQ(packs[0].emojis().size(), 1);
    EXPECT_TRUE(packs[0].emojis()[0].isSticker());
    EXPECT_TRUE(CircleCommentEmojiCatalog::availablePacks({}).isEmpty());
    // A QSet has no order of its own, so the order of the result has to come from the catalogue,
    // whatever order the codes are listed in.
    const auto kept = CircleCommentEmojiCatalog::availablePacks({QStringLiteral("basic/wave"), QStringLiteral("basic/smile")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].emojis()[0].name(), QStringLiteral("smile")) << "the pack's order";
}

// Whether the picture of `emoji` exists in the resources and decodes.
bool circleEmojiPictureDecodes(const CircleCommentEmoji &emoji)
{
    // The resource prefix is for QImageReader; the SVG check takes the bare asset path.
    const QString resource = QStringLiteral(":/") + emoji.asset();
    if (emoji.format() == CircleCommentEmojiFormat::svg) return SvgAssetWidget::isValidAsset(emoji.asset());
    QImageReader reader(resource);
    // canRead() looks at the format, not at the whole picture, so a damaged file can pass it.
    // Reading the image as well catches that.
    return reader.canRead() && !reader.read().isNull();
}

TEST(CircleCommentEmojiCatalogTest, EveryPictureExistsAndDecodesAndAMissingOneShowsItsToken)
{
    // The count keeps the loop from passing on an empty or shortened catalogue.
    int checked = 0;
    for (const CircleCommentEmoji &emoji : CircleCommentEmojiCatalog::all()) {
        EXPECT_TRUE(circleEmojiPictureDecodes(emoji)) << emoji.asset().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 112);

    // Built by hand because the catalogue has no emoji without a picture. The pair covers a raster
    // sticker and an inline SVG, which differ in how large their token is drawn.
    const CircleCommentEmoji brokenSticker(QStringLiteral("gone"), QStringLiteral("不见了"), QStringLiteral("tirven"),
                                           QStringLiteral("Tirven"), QStringLiteral("assets/comment-emojis/tirven/gone.webp"),
                                           CircleCommentEmojiFormat::image, CircleCommentEmojiPresentation::sticker);
    const CircleCommentEmoji brokenInline(QStringLiteral("gone"), QStringLiteral("不见了"), QStringLiteral("basic"),
                                          QStringLiteral("基础表情"), QStringLiteral("assets/comment-emojis/basic/gone.svg"),
                                          CircleCommentEmojiFormat::svg, CircleCommentEmojiPresentation::inline_);
    QImage canvas(96, 96, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    // The false result is how a caller learns that the picture was not drawn; a real sticker on
    // the same canvas shows that the painter itself works.
    EXPECT_FALSE(CircleCommentEmojiImage::paint(p, QRectF(0, 0, 96, 96), brokenSticker, 1.0));
    EXPECT_TRUE(CircleCommentEmojiImage::paint(p, QRectF(0, 0, 96, 96), *CircleCommentEmojiCatalog::_byCode(QStringLiteral("tirven/hello")), 1.0));
    p.end();
    EXPECT_EQ(CircleCommentEmojiImage::fallbackFontSize(brokenSticker, 96), 12.0) << "a sticker centres its token at 12";
    // The token has 10 characters and the box is 20 wide, so it cannot fit at 12.
    EXPECT_LT(CircleCommentEmojiImage::fallbackFontSize(brokenInline, 20), 12.0) << "an inline token is scaled down";
    CircleCommentEmojiImage view(brokenSticker, 96);
    // The accessible name is the bare label, without pack or brackets, even when the picture is
    // missing.
    EXPECT_EQ(view.accessibleName(), QStringLiteral("不见了"));
}

TEST(CircleCommentEmojiCatalogTest, EveryInlineFaceIsTheSameWarmYellow)
{
    // The colour most of each face is drawn in, as the comment views draw it.
    const auto faceColour = [](const CircleCommentEmoji &emoji) {
        QImage canvas(64, 64, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        CircleCommentEmojiImage::paint(p, QRectF(0, 0, 64, 64), emoji, 1.0);
        p.end();
        // Counting fully opaque pixels alone leaves out the background and the soft outer edge.
        // The large fill of the face then outnumbers eyes, mouth and blended pixels.
        QHash<QRgb, int> counts;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                if (qAlpha(canvas.pixel(x, y)) == 255) ++counts[canvas.pixel(x, y)];
        // 0 is a fully transparent colour and so no key in the table; its count reads as 0 and the
        // first entry replaces it. value() does not insert a missing key, which operator[] would
        // do in the middle of the iteration.
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(most)) most = it.key();
        return QColor::fromRgba(most);
    };
    QSet<QRgb> colours;
    int faces = 0;
    for (const CircleCommentEmoji &emoji : CircleCommentEmojiCatalog::basicPack().emojis()) {
        if (emoji.format() != CircleCommentEmojiFormat::svg) continue;
        const QColor face = faceColour(emoji);
        // Qt gives hue -1 for black, white and grey, so a face that was not painted at all fails
        // this bound too.
        EXPECT_GE(face.hsvHue(), 35) << emoji.code().toStdString() << " " << face.name().toStdString();
        EXPECT_LE(face.hsvHue(), 55) << emoji.code().toStdString() << " " << face.name().toStdString();
        colours.insert(face.rgb());
        ++faces;
    }
    // This equals the size of the basic pack, so the format check above skipped none of its
    // emojis.
    EXPECT_EQ(faces, 32);
    // The hue range alone would let faces differ slightly; a set of size one demands the same RGB
    // value throughout.
    EXPECT_EQ(colours.size(), 1) << "no face drifts towards another colour";
}

} // namespace
} // namespace circletest
