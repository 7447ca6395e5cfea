// The readers of content inside replies fed mutated real content: the room channel's
// packets, a comment's rich content document, article HTML on its way to the article
// view and to rich text, and rich-text documents (deltas). Each reads or refuses; none
// crashes, hangs or takes memory out of proportion; what the HTML pre-scan lets through
// never parses deeper than it expected.

#include "fuzz_replies_support.h"

#include "data/socket/codec.h"
#include "data/socket/packet.h"
#include "entity/circle/circle_comment_entity.h"
#include "pages/circle/comments/circle_comment_rich_content.h"
#include "pages/learning/article/learning_article_delta_converter.h"
#include "pages/learning/article/learning_article_html_parser.h"
#include "richtext/delta.h"
#include "richtext/html/html_document.h"
#include "richtext/html/html_to_delta.h"

#include <QFile>
#include <QSet>

namespace fuzzreplies {
namespace {

QList<Packet> fuzzRoomPackets()
{
    const Json room{{"roomId", 3301}, {"name", "今晚万字"}, {"status", 1}, {"ownerId", 11}, {"targetWords", 10000},
                    {"startTime", 1765958400000}, {"members", Json::array({Json{{"userId", 11}, {"nick", "青柳"}, {"words", 1200}},
                                                                        Json{{"userId", 12}, {"nick", "白露"}, {"words", 800}}})}};
    return {Packet::createPacket(Json{{"code", 200}, {"message", "ok"}, {"room", room}}, SocketCommand::loginReply),
            Packet::createPacket(Json{{"room", room}}, SocketCommand::roomChanged),
            Packet::createPacket(Json{{"userId", 12}, {"nick", "白露"}, {"content", "加油！"}, {"sendTime", 1765958400123}},
                                 SocketCommand::chatMessageReceived),
            Packet::createPacket(Json{{"code", 200}, {"count", 42}, {"total", 1242}}, SocketCommand::wordCountCumulativeReply),
            Packet::createPacket(Json{{"invitationId", 77}, {"roomId", 3301}, {"inviter", Json{{"userId", 11}, {"nick", "青柳"}}}},
                                 SocketCommand::roomInvitation),
            Packet::createPacket(Json::object(), SocketCommand::heartbeatReply)};
}

TEST(FuzzReplies, RoomPacketCodec)
{
    QList<QByteArray> seeds;
    for (const Packet &p : fuzzRoomPackets()) seeds << CodeC::encode(p);
    for (const QByteArray &s : seeds) EXPECT_NO_THROW(CodeC::decode(s));
    FuzzMutator mutator(kFuzzSeed);
    runFuzzReader("room packets", 6000, [&](int i) {
        const QByteArray bytes = mutator.mutateBytes(seeds.at(i % seeds.size()), seeds);
        try {
            const Packet packet = CodeC::decode(bytes);
            const QByteArray again = CodeC::encode(packet);
            EXPECT_EQ(CodeC::decode(again).command, packet.command) << "case " << i;
        } catch (const PacketDecodeError &) {
        } catch (const PacketEncodeError &) {
        }
    });
}

TEST(FuzzReplies, CommentRichContent)
{
    const Json seed{{"version", 1},
                    {"parts", Json::array({Json{{"type", "text"}, {"text", "第一段\n"}}, Json{{"type", "emoji"}, {"code", "classic/smile"}},
                                           Json{{"type", "mention"}, {"userId", 9}, {"text", "@青柳"}},
                                           Json{{"type", "emoji"}, {"code", "sticker/cat_wave"}}, Json{{"type", "text"}, {"text", "完"}}})}};
    const Json images = Json::array({Json{{"qiniuKey", "circle/c/1.jpg"}, {"width", 800}, {"height", 600}, {"sizeBytes", 51200}}});
    QList<std::string> keys;
    fuzzCollectKeys(seed, keys);
    fuzzCollectKeys(images, keys);
    // The emoji catalogue is built on its first use (once, whatever the replies).
    ASSERT_TRUE(CircleCommentEntity::readRichContent(seed).has_value());
    Q_UNUSED(circleCommentDisplayParts(CircleCommentEntity::readRichContent(seed)->parts, false));
    FuzzMutator mutator(kFuzzSeed);
    runFuzzReader("comment rich content", 3000, [&](int i) {
        const Json value = mutator.mutate(i % 5 == 0 ? images : seed, {seed, images}, keys);
        try {
            if (const auto document = CircleCommentEntity::readRichContent(value)) {
                EXPECT_LE(document->parts.size(), CircleCommentRichContentEntity::kMaxParts) << "case " << i;
                const QList<CircleCommentPartEntity> shown = circleCommentDisplayParts(document->parts, i % 2 == 0);
                EXPECT_GE(shown.size(), document->parts.size()) << "case " << i;
                Q_UNUSED(circleCommentRequestContent(*document));
            }
            EXPECT_LE(CircleCommentEntity::readImages(value).size(), CircleCommentEntity::kMaxImages) << "case " << i;
        } catch (const std::exception &) {
        }
    });
}

QString fuzzArticleFixture(const char *name)
{
    QFile f(QStringLiteral(SORV_SOURCE_DIR "/tests/fixtures/learning_html/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

// The levels of open elements the parser went through: element levels, a void element
// (never open) not counted.
int fuzzTreeDepth(const HtmlNode &root)
{
    static const QSet<QString> voids{"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                                     "image", "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
    int deepest = 0;
    std::vector<std::pair<const HtmlNode *, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto &child : n->children())
            if (child->isElement() && !voids.contains(child->localName())) stack.push_back({child.get(), depth + 1});
    }
    return deepest;
}

// An article body changed by cuts, splices and inserted pieces of hostile markup.
QString fuzzMutatedArticle(FuzzMutator &m, const QStringList &bodies)
{
    static const QStringList pieces{
        "<div>", "</div>", "<table>", "<tr><td>", "</td>", "<li><ul>", "<dd><dl>", "<noscript>", "<p><b id=1>", "</p>",
        "<span><div></span>", "<svg>", "<math><mi>", "<foreignObject>", "<!-->", "<!--", "-->", "--!>", "<script><!--<script>",
        "</script>", "<textarea>", "</textareax>", "<div a\"b>", "<a href=x>", "<a>", "</a>", "<b><i><u>", "</b>", "<select>",
        "<option>", "<template>", "<![CDATA[", "]]>", "<plaintext>", "<xmp>", "<style>", "</style>", "<img src=//a>", "&amp;",
        "&#0;", "&#x110000;", "<", ">", "\"", "'", "/>", "<br/>", "<h1>", "<h2>", "<pre>\n", "<form>", "<button>", "<object>"};
    QString body = bodies.at(m.below(int(bodies.size())));
    const int edits = 1 + m.below(10);
    for (int e = 0; e < edits; ++e) {
        const qsizetype at = qsizetype(m.next() % quint32(body.size() + 1));
        switch (m.below(6)) {
        case 0: body.truncate(at); break;
        case 1: body.insert(at, pieces.at(m.below(int(pieces.size())))); break;
        case 2: body.remove(at, m.below(60)); break;
        case 3: body.insert(at, body.mid(qsizetype(m.next() % quint32(body.size() + 1)), 80)); break;
        case 4: body.insert(at, pieces.at(m.below(int(pieces.size()))).repeated(1 + m.below(600))); break;
        default: body.insert(at, QString(QChar(char16_t(m.next())))); break;
        }
    }
    return body;
}

TEST(FuzzReplies, ArticleHtml)
{
    const QStringList bodies{fuzzArticleFixture("article_basic.html"), fuzzArticleFixture("article_media.html"),
                             fuzzArticleFixture("article_malformed.html"), fuzzArticleFixture("article_hostile.html")};
    FuzzMutator mutator(kFuzzSeed);
    runFuzzReader("article html", 800, [&](int i) {
        const QString body = fuzzMutatedArticle(mutator, bodies);
        const HtmlScanEstimate scan = HtmlDocument::estimate(body);
        if (HtmlDocument::withinLimits(body)) {
            const HtmlDocument parsed = HtmlDocument::parseFragment(body);
            ASSERT_LE(fuzzTreeDepth(*parsed.root()), scan.depth)
                << "case " << i << ": the pre-scan expected less of " << body.left(3000).toStdString();
        }
        const LearningArticleNativeDocument doc = prepareLearningArticleNativeDocument(body);
        try {
            const Delta delta = convertLearningArticleHtmlToDelta(doc.html);
            EXPECT_TRUE(delta.plainText().endsWith(u'\n')) << "case " << i;
        } catch (const HtmlParseLimitError &) {
            EXPECT_TRUE(doc.plainOnly) << "case " << i;
        }
        if (i % 4 == 0) Q_UNUSED(HtmlDocument::stripTags(body));
    });
}

TEST(FuzzReplies, DeltaDocuments)
{
    const Delta seedDelta = HtmlToDelta().convert(fuzzArticleFixture("article_basic.html"));
    const QByteArray seed = seedDelta.toJsonString().toUtf8();
    const QByteArray small = QByteArrayLiteral(
        R"([{"insert":"标题"},{"insert":"\n","attributes":{"header":2}},{"insert":"粗","attributes":{"bold":true,"link":"https://e.com/"}},)"
        R"({"insert":{"image":"https://cdn.example.com/a.png"}},{"insert":"\n","attributes":{"list":"bullet","indent":1}}])");
    FuzzMutator mutator(kFuzzSeed);
    runFuzzReader("delta documents", 3000, [&](int i) {
        const QByteArray bytes = mutator.mutateBytes(i % 3 == 0 ? seed : small, {seed, small});
        DeltaParseError error;
        if (const std::optional<Delta> delta = Delta::parse(bytes, &error)) {
            const QString again = delta->toJsonString();
            const std::optional<Delta> reread = Delta::parse(again);
            ASSERT_TRUE(reread.has_value()) << "case " << i << ": a written document reads again";
            EXPECT_EQ(reread->toJsonString(), again) << "case " << i;
            Q_UNUSED(delta->plainText());
        }
        if (const std::optional<Delta> fragment = Delta::parseFragment(QString::fromUtf8(bytes))) Q_UNUSED(fragment->plainText());
    });
}

} // namespace
} // namespace fuzzreplies
