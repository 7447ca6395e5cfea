// An article body on its way to the article view: resource addresses, the attribute
// sanitiser, the embed table and its markers, the plain text, the delta of the cleaned
// HTML, and hostile or mangled bodies that must neither crash nor leak markup.

#include "pages/learning/article/learning_article_delta_converter.h"
#include "pages/learning/article/learning_article_html_parser.h"
#include "pages/learning/article/learning_html_util.h"
#include "pages/learning/kit/learning_links.h"

#include "richtext/html/html_document.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

namespace {

// Runs article bodies through two stages: prepareLearningArticleNativeDocument turns raw HTML into
// cleaned HTML, an embed table and plain text, and convertLearningArticleHtmlToDelta turns cleaned
// HTML into the delta that the view shows. Most tests feed a fixture file or a short table of
// literals to one stage and compare the result exactly; the later ones chain both stages. The
// embed table and the cleaned HTML belong together, because a marker address in the HTML is an
// index into that table. The last test leaves the fixtures' fixed expectations and checks only
// rules that must hold for mutated input.
QString articleFixture(const char *name)
{
    QFile f(QStringLiteral(SORV_SOURCE_DIR "/tests/fixtures/learning_html/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

using Kind = LearningArticleEmbedKind;

TEST(LearningArticleHtml, ResourceAddressesTable)
{
    // The spaces around the base and its trailing slash are deliberate: the expected addresses
    // have neither, and exactly one slash before "system", so the base has to be trimmed before
    // joining.
    const QString base = QStringLiteral(" https://learn.example.com/ ");
    struct Case {
        const char *html;
        const char *expected;
    };
    // Two rewrites are expected: a value starting with "//" gains "https:", and one starting with
    // "system/" or "/system/" gains the base. Quoted values of src, href, poster and data-href are
    // touched, while an unquoted value and data-src stay as they are. The last row shows that the
    // rewrite works on text rather than on parsed elements, since a quoted src= inside a
    // paragraph's words changes too. Letter case, quote style and spacing around "=" survive.
    const Case cases[] = {
        {R"(<img src="//cdn.x.com/a.png">)", R"(<img src="https://cdn.x.com/a.png">)"},
        {R"(<img src="system/a.png">)", R"(<img src="https://learn.example.com/system/a.png">)"},
        {R"(<img src="/system/a.png">)", R"(<img src="https://learn.example.com/system/a.png">)"},
        {R"(<img src="/img/a.png">)", R"(<img src="/img/a.png">)"},
        {R"(<img src="img/a.png">)", R"(<img src="img/a.png">)"},
        {R"(<img src="https://x.com/system/a.png">)", R"(<img src="https://x.com/system/a.png">)"},
        {R"(<IMG SRC='//cdn.x.com/a.png'>)", R"(<IMG SRC='https://cdn.x.com/a.png'>)"},
        {R"(<a HREF = "system/b">b</a>)", R"(<a HREF = "https://learn.example.com/system/b">b</a>)"},
        {R"(<video poster="//p.jpg" data-href="/system/c">)", R"(<video poster="https://p.jpg" data-href="https://learn.example.com/system/c">)"},
        {R"(<img src=//cdn.x.com/a.png>)", R"(<img src=//cdn.x.com/a.png>)"},
        {R"(<img src="">)", R"(<img src="">)"},
        {R"(<img data-src="//a">)", R"(<img data-src="//a">)"},
        {R"(<p>写 src="//cdn.x.com/t" 进正文</p>)", R"(<p>写 src="https://cdn.x.com/t" 进正文</p>)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeLearningArticleHtml(QString::fromUtf8(c.html), base), QString::fromUtf8(c.expected)) << c.html;
    EXPECT_EQ(normalizeLearningArticleHtml(QStringLiteral("<img src=\"system/a\">"), QStringLiteral("https://b.com")),
              QStringLiteral("<img src=\"https://b.com/system/a\">"));
}

TEST(LearningArticleHtml, TheSanitiserKeepsOnlyWebAndMailAddressesAndNoHandlers)
{
    const LearningArticleNativeDocument doc = prepareLearningArticleNativeDocument(articleFixture("article_hostile.html"));
    // The cleaned HTML is parsed again, so the checks below see the elements and attributes a
    // later reader of it would see, not just the absence of certain substrings.
    const HtmlDocument parsed = HtmlDocument::parseFragment(doc.html);
    const HtmlNode *root = parsed.root();
    for (const HtmlNode *e : root->select(u"*")) {
        for (const QString &name : e->attributeNames()) {
            // The prefix test covers the whole family of event handlers, so a handler name that is
            // new to the fixture is caught without listing it here.
            EXPECT_FALSE(name.toLower().startsWith(QStringLiteral("on"))) << name.toStdString();
            EXPECT_NE(name, QStringLiteral("srcdoc"));
            const QString value = e->attributeOr(name).trimmed().toLower();
            if (name == u"href" || name == u"data-href") {
                EXPECT_TRUE(value.startsWith(QStringLiteral("http")) || value.startsWith(QStringLiteral("mailto:"))) << value.toStdString();
            }
            // The marker scheme is allowed here and not for links, because an embed is replaced by
            // an img whose src is its marker.
            if (name == u"src" || name == u"poster" || name == u"data") {
                EXPECT_TRUE(value.startsWith(QStringLiteral("http")) || value.startsWith(QStringLiteral("vrek-learning-embed://")))
                    << value.toStdString();
            }
        }
    }
    const HtmlNode *p = root->selectFirst(u"p");
    ASSERT_TRUE(p);
    // The list comparison is sensitive to order as well as content, so the sanitiser must keep the
    // surviving attributes in their source order.
    EXPECT_EQ(p->attributeNames(), (QStringList{"class", "title", "width", "style"})) << "harmless attributes stay";
    EXPECT_TRUE(root->select(u"script, style, link, meta, base, noscript, input, button, textarea, select").isEmpty());
    EXPECT_FALSE(doc.plainText.contains(QStringLiteral("alert")));
    EXPECT_FALSE(doc.plainText.contains(QStringLiteral("无脚本"))) << "noscript content is removed";

    using learning_article_html::isSafeLink;
    for (const auto &[link, safe] : QList<std::pair<QString, bool>>{{"https://a.com", true}, {"HTTP://a.com", true},
                                                                   {"mailto:x@y.com", true}, {"javascript:alert(1)", false},
                                                                   {"/relative", false}, {"", false}, {"data:text/html,x", false},
                                                                   {"ftp://a.com/x", false}})
        EXPECT_EQ(isSafeLink(link), safe) << link.toStdString();

    const LearningArticleNativeDocument basic = prepareLearningArticleNativeDocument(articleFixture("article_basic.html"));
    EXPECT_TRUE(basic.html.contains(QStringLiteral("href=\"mailto:editor@example.com\"")));
    // Only the attribute goes: the anchor and its words stay, so the reader loses the link but no
    // text.
    EXPECT_TRUE(basic.html.contains(QStringLiteral("<a>点我</a>"))) << "javascript: href removed";
    EXPECT_TRUE(basic.html.contains(QStringLiteral("<a>相对</a>"))) << "relative href removed";
    EXPECT_FALSE(basic.html.contains(QStringLiteral("data:image")));
    EXPECT_FALSE(basic.html.contains(QStringLiteral("onclick")));
}

TEST(LearningArticleHtml, EmbedsAreNumberedBlocksThenMediaThenTables)
{
    // The entry numbers matter beyond this test, since the markers carry them. Media take 0 to 7
    // and tables 8 to 13, so one more media element in the fixture would shift the table indices
    // used further down.
    const LearningArticleNativeDocument doc = prepareLearningArticleNativeDocument(articleFixture("article_media.html"));
    struct Expected {
        Kind kind;
        QString title;
        QString url;
    };
    // An address ending in .mp4 makes a video, while the .M3U8 stream and the player page are
    // external. An embed without a usable address keeps its entry with an empty url; dropping it
    // would renumber the ones after it.
    const QList<Expected> expected{
        {Kind::video, QStringLiteral("开篇示范"), QStringLiteral("https://cdn.example.com/v/intro.mp4")},
        {Kind::video, QStringLiteral("视频"), QStringLiteral("https://cdn.example.com/v/second.mp4")},
        {Kind::external, QStringLiteral("视频"), QStringLiteral("https://player.bilibili.com/player.html?bvid=BV1xx")},
        {Kind::external, QStringLiteral("视频"), QStringLiteral("https://cdn.example.com/live/stream.M3U8")},
        {Kind::external, QStringLiteral("课程页面"), QStringLiteral("https://www.example.com/page.html")},
        {Kind::audio, QStringLiteral("音频"), QStringLiteral("https://cdn.example.com/a.mp3")},
        {Kind::external, QStringLiteral("嵌入内容"), QStringLiteral("https://cdn.example.com/flash.swf")},
        {Kind::external, QStringLiteral("嵌入内容"), QString()},
        {Kind::table, QStringLiteral("表格"), QString()},
        {Kind::table, QStringLiteral("表格"), QString()},
        {Kind::table, QStringLiteral("表格"), QString()},
        {Kind::table, QStringLiteral("表格"), QString()},
        {Kind::table, QStringLiteral("表格"), QString()},
        {Kind::table, QStringLiteral("表格"), QString()},
    };
    // Fatal on a mismatch, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(doc.embeds.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(doc.embeds[i].kind, expected[i].kind) << i;
        EXPECT_EQ(doc.embeds[i].title, expected[i].title) << i;
        EXPECT_EQ(doc.embeds[i].url, expected[i].url) << i;
    }
    // Markers: img with exactly src and alt, numbered in order; the inner table of the
    // last one has an entry no marker points to.
    const HtmlDocument parsed = HtmlDocument::parseFragment(doc.html);
    const QList<HtmlNode *> markers = parsed.root()->select(u"img");
    // There are 14 entries and 13 markers. Entry 13 is the table nested in entry 12, and the outer
    // table's marker stands for both, so indices 0 to 12 still line up with the markers one to
    // one.
    ASSERT_EQ(markers.size(), 13);
    for (int i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i]->attributeNames(), (QStringList{"src", "alt"}));
        EXPECT_EQ(markers[i]->attributeOr(u"src"), QStringLiteral("vrek-learning-embed://%1").arg(i));
        EXPECT_EQ(markers[i]->attributeOr(u"alt"), doc.embeds[i].title);
    }
    // Replaced elements must be gone entirely; one left beside its marker would show the same
    // content twice or reach the converter as raw markup.
    EXPECT_TRUE(parsed.root()->select(u"video, audio, iframe, object, embed, table, source").isEmpty());

    const LearningArticleEmbedData &table = doc.embeds[8];
    EXPECT_TRUE(table.hasHeader);
    // The rows hold 2, 3 and 1 cells. They are not padded here, so code that reads this table must
    // not assume that a row is as long as the header.
    EXPECT_EQ(table.rows, (QList<QStringList>{{"要素", "说明"}, {"欲望", "想要的东西", "附注"}, {"阻碍"}})) << "rows keep their lengths";
    EXPECT_FALSE(doc.embeds[9].hasHeader) << "a header row that comes second does not count";
    EXPECT_EQ(doc.embeds[10].rows, (QList<QStringList>{{"只有文字的表格"}}));
    EXPECT_TRUE(doc.embeds[11].rows.isEmpty()) << "an empty table";
    // The outer cell's text includes the inner table's text, giving "外层内层", and the inner row is
    // then counted again as a second outer row. Entry 13 holds that same inner row by itself.
    EXPECT_EQ(doc.embeds[12].rows, (QList<QStringList>{{"外层内层"}, {"内层"}})) << "nested rows are the outer table's too";
    EXPECT_EQ(doc.embeds[13].rows, (QList<QStringList>{{"内层"}}));

    using learning_article_html::looksLikeVideoEmbedUrl;
    // Surrounding spaces and letter case are ignored, and the extension has to end the path:
    // ".mp4" in the middle of "a.mp4/page" does not count.
    EXPECT_TRUE(looksLikeVideoEmbedUrl(QStringLiteral(" https://x.com/a/b.WebM ")));
    EXPECT_FALSE(looksLikeVideoEmbedUrl(QStringLiteral("https://x.com/a.mp4/page")));
}

TEST(LearningArticleHtml, PlainTextCollapsesBlankLinesAndNeverHoldsScripts)
{
    struct Case {
        const char *html;
        const char *plain;
    };
    // Line breaks come from the source text and not from the elements: four newlines between
    // paragraphs collapse to one, while two paragraphs with nothing between them run together as
    // "甲乙". Runs of spaces and tabs become one space and the ends are trimmed. Text inside a table
    // or a video is kept here although the cleaned HTML replaces those elements with markers.
    const Case cases[] = {
        {"<p>甲</p>\n\n\n\n<p>乙</p>", "甲\n乙"},
        {"<p>甲</p><p>乙</p>", "甲乙"},
        {"<p>  多个   空格\t与制表 </p>", "多个 空格 与制表"},
        {"<script>var a = 1;</script><style>p{}</style><p>正文</p>", "正文"},
        {"<table><tr><td>格</td></tr></table><video>不支持</video>", "格不支持"},
    };
    for (const Case &c : cases) {
        const LearningArticleNativeDocument doc = prepareLearningArticleNativeDocument(QString::fromUtf8(c.html));
        EXPECT_EQ(doc.plainText, QString::fromUtf8(c.plain)) << c.html;
        EXPECT_FALSE(doc.html.contains(QStringLiteral("<script"))) << c.html;
        EXPECT_FALSE(doc.html.contains(QStringLiteral("<style"))) << c.html;
    }
}

TEST(LearningArticleHtml, ConverterTable)
{
    struct Case {
        const char *what;
        const char *html;
        const char *json;
    };
    // A delta line is ended by its newline, and block attributes sit on that newline, so the
    // centred paragraph splits into its text and an attributed "\n". The br case gives "甲\n\n乙\n":
    // one newline from the br and one from the paragraph's end. An image keeps width from its
    // style, loses color, and has its align added as "alignment:center", but only when it has a
    // style at all; without one the align is dropped.
    const Case cases[] = {
        {"one paragraph", "<p>一段</p>", R"([{"insert":"一段\n"}])"},
        {"two paragraphs", "<p>甲</p><p>乙</p>", R"([{"insert":"甲\n乙\n"}])"},
        {"an aligned last paragraph", "<p>甲</p><p style=\"text-align:center\">乙</p>",
         R"([{"insert":"甲\n乙"},{"insert":"\n","attributes":{"align":"center"}}])"},
        {"a last line of one embed", "<p><img src=\"vrek-learning-embed://0\" alt=\"视频\"></p>",
         R"([{"insert":{"image":"vrek-learning-embed://0"}},{"insert":"\n"}])"},
        {"a trailing br", "<p>甲<br></p><p>乙</p>", R"([{"insert":"甲\n\n乙\n"}])"},
        {"a form", "<form><p>表单</p><input></form><p>外</p>", R"([{"insert":"外\n"}])"},
        {"a marker in a line", "<p>前<img src=\"vrek-learning-embed://3\" alt=\"表格\">后</p>",
         R"([{"insert":"前"},{"insert":{"image":"vrek-learning-embed://3"}},{"insert":"后\n"}])"},
        {"an image with a style", "<p><img src=\"https://x.com/a.png\" style=\"width:50%; color:red\" align=\"center\"></p>",
         R"([{"insert":{"image":"https://x.com/a.png"},"attributes":{"style":"width:50%;alignment:center"}},{"insert":"\n"}])"},
        {"an image without a style", "<p><img src=\"https://x.com/a.png\" align=\"center\"></p>",
         R"([{"insert":{"image":"https://x.com/a.png"}},{"insert":"\n"}])"},
    };
    for (const Case &c : cases) {
        const Delta delta = convertLearningArticleHtmlToDelta(QString::fromUtf8(c.html));
        EXPECT_EQ(delta.toJsonString(), QString::fromUtf8(c.json)) << c.what;
        // The JSON must survive a round trip. Parsing can yield nothing, so the optional is
        // asserted before it is dereferenced.
        const std::optional<Delta> again = Delta::parse(delta.toJson());
        ASSERT_TRUE(again) << c.what;
        EXPECT_EQ(*again, delta) << c.what << ": the output re-parses to itself";
    }

    using learning_article_delta::hasDuplicateTerminalNewline;
    using learning_article_delta::removeRedundantTerminalNewline;
    // Builds a bare text op, so the helper functions can be tested on op lists the converter
    // itself might not produce.
    auto text = [](const QString &t) {
        DeltaOp op;
        op.text = t;
        return op;
    };
    DeltaOp embed;
    embed.embed = DeltaEmbed{QStringLiteral("image"), "x"};
    // The doubled newline may be split over two ops or sit within one; both count. A newline after
    // an embed does not, because it is the only thing ending that embed's line, and neither do two
    // newlines with text between them.
    EXPECT_TRUE(hasDuplicateTerminalNewline({text("a\n"), text("\n")}));
    EXPECT_TRUE(hasDuplicateTerminalNewline({text("a\n\n")}));
    EXPECT_FALSE(hasDuplicateTerminalNewline({embed, text("\n")}));
    EXPECT_FALSE(hasDuplicateTerminalNewline({text("a\nb\n")}));
    EXPECT_FALSE(hasDuplicateTerminalNewline({}));
    Delta lone;
    lone.push(embed);
    lone.push(text("\n"));
    // The newline after a lone embed has to stay: without it the delta would end in a line with no
    // terminator.
    EXPECT_EQ(removeRedundantTerminalNewline(lone), lone);
}

TEST(LearningArticleHtml, RealFixturesConvertWithoutMarkupLeaking)
{
    for (const char *name : {"article_basic.html", "article_media.html", "article_malformed.html", "article_hostile.html"}) {
        const LearningArticleNativeDocument doc = prepareLearningArticleNativeDocument(articleFixture(name));
        // These fixtures must take the normal path. On the plain path the assertions below would
        // pass without testing the conversion of any markup.
        EXPECT_FALSE(doc.plainOnly) << name;
        // The cleaned HTML goes in, not the fixture itself, since the converter is meant to run
        // after the sanitiser.
        const Delta delta = convertLearningArticleHtmlToDelta(doc.html);
        const QString plain = delta.plainText();
        EXPECT_FALSE(plain.contains(QStringLiteral("alert"))) << name;
        EXPECT_FALSE(plain.contains(QStringLiteral("<script"))) << name;
        EXPECT_FALSE(plain.contains(QStringLiteral("color:red"))) << name;
        for (const DeltaOp &op : delta.ops()) {
            // Text ops carry no embed value, so op.embed may be read only past this line.
            if (!op.isEmbed()) continue;
            EXPECT_EQ(op.embed->type, QStringLiteral("image")) << name;
            const QString src = op.embed->valueText();
            EXPECT_TRUE(src.startsWith(QStringLiteral("https://")) || src.startsWith(QStringLiteral("vrek-learning-embed://")))
                << name << ": " << src.toStdString();
        }
    }
    const Delta basic = convertLearningArticleHtmlToDelta(prepareLearningArticleNativeDocument(articleFixture("article_basic.html")).html);
    const QString plain = basic.plainText();
    // Literal angle brackets in the plain text are correct here: they come from entities in the
    // body and are words, not tags. The no-break space has to survive as itself and not turn into
    // an ordinary space.
    EXPECT_TRUE(plain.contains(QStringLiteral("<欲望> & 阻碍\u00A0缺一不可"))) << "entities decoded as text";
    EXPECT_TRUE(plain.contains(QStringLiteral("开篇 → 钩子\n中段 → 升级\n")));
    const QString json = basic.toJsonString();
    // The list attributes stand on the newline after the item's text, and indent 1 marks an item
    // one level below the top of its list.
    EXPECT_TRUE(json.contains(QStringLiteral(R"({"insert":"可量化"},{"insert":"\n","attributes":{"list":"bullet","indent":1}})")));
    EXPECT_TRUE(json.contains(QStringLiteral(R"("attributes":{"header":2,"align":"center"})")));
    EXPECT_TRUE(json.contains(QStringLiteral(R"({"insert":"人物小传模板","attributes":{"link":"https://learn.example.com/a/12"}})")));
    // The style keeps width and margin in their source order, and the alignment is appended as the
    // last declaration.
    EXPECT_TRUE(json.contains(QStringLiteral(R"({"insert":{"image":"https://cdn.example.com/fig1.png"},"attributes":{"style":"width:50%;margin:0 auto;alignment:center"}})")));

    const Delta malformed = convertLearningArticleHtmlToDelta(prepareLearningArticleNativeDocument(articleFixture("article_malformed.html")).html);
    // Entities are decoded once. Text written as "&amp;lt;" becomes "&lt;" and stops there; a
    // second pass would turn it into a real "<".
    EXPECT_TRUE(malformed.plainText().contains(QStringLiteral("&lt;不是标签&gt; 中文"))) << "double-escaped text stays text";
    EXPECT_FALSE(malformed.plainText().contains(QStringLiteral("文本域"))) << "form controls are removed";
}

TEST(LearningArticleHtml, HostileBodiesTakeThePlainPathOrConvertWithoutFault)
{
    // The nesting of 100000 elements would exhaust the stack of a recursive walk. The body also
    // ends in a script, to show that the plain path drops script text too and leaves just "深处".
    const QString deep = QString(QStringLiteral("<div>")).repeated(100000) + QStringLiteral("<script>x()</script>深处");
    const LearningArticleNativeDocument deepDoc = prepareLearningArticleNativeDocument(deep);
    EXPECT_TRUE(deepDoc.plainOnly);
    EXPECT_TRUE(deepDoc.embeds.isEmpty());
    EXPECT_EQ(deepDoc.plainText, QStringLiteral("深处"));
    // The html of a plain-only document must still be convertible, giving the same text with the
    // closing newline added.
    EXPECT_EQ(convertLearningArticleHtmlToDelta(deepDoc.html).plainText(), QStringLiteral("深处\n"));

    // The unit is 19 characters long and is repeated 52428 times, which makes just under a million
    // characters and about 210000 tags that are never closed.
    const QString unclosed = QString(QStringLiteral("<b><i><span><font>字")).repeated(1024 * 1024 / 20);
    const LearningArticleNativeDocument unclosedDoc = prepareLearningArticleNativeDocument(unclosed);
    EXPECT_TRUE(unclosedDoc.plainOnly);
    EXPECT_TRUE(unclosedDoc.plainText.startsWith(QStringLiteral("字字")));
    // Handed the raw body, the converter reports the limit by throwing instead of returning a
    // partial delta, so a caller has to be ready to catch it.
    EXPECT_THROW(convertLearningArticleHtmlToDelta(unclosed), HtmlParseLimitError) << "the caller falls back to the plain text";

    // A seeded mutation loop over the fixtures: truncated, spliced and re-tagged bodies.
    std::mt19937 random(20261218);
    // The pieces aim at places where a parser changes state: unclosed comments, raw-text elements,
    // foreign content, stray quotes and brackets, and elements that become embeds.
    QStringList pieces{"<div>", "</div>", "<table>", "<tr><td>", "</td>", "<video>", "<iframe src=\"//x.mp4\">",
                             "<p>", "</p>", "<ul><li>", "<svg>", "<math>", "<!--", "-->", "<script>", "</script>",
                             "&amp;", "&#0;", "\"", "'", ">", "<", "<img src=\"//a\">", "<pre>", "<form>", "<a href=x>",
                             "<div data-w-e-type=\"video\">", "<source src=\"https://s\">", "<b>", "</i>"};
    // A null character and an unpaired high surrogate, neither of which occurs in ordinary text,
    // so code that stops at a null or expects valid UTF-16 is exercised.
    pieces << QString(QChar(0)) << QString(QChar(0xD800));
    const QStringList bodies{articleFixture("article_basic.html"), articleFixture("article_media.html"), articleFixture("article_malformed.html"),
                             articleFixture("article_hostile.html")};
    // The generator has a fixed seed and is used directly with a modulo, so a failing round number
    // can be reproduced on another run.
    for (int round = 0; round < 400; ++round) {
        QString body = bodies[random() % bodies.size()];
        const int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position runs from 0 to the size inclusive, which allows an insertion at the
            // very end. The added 1 also keeps the modulo from dividing by zero once a truncation
            // has emptied the body.
            const qsizetype at = qsizetype(random() % quint32(body.size() + 1));
            switch (random() % 4) {
            case 0: body.truncate(at); break;
            case 1: body.insert(at, pieces[random() % pieces.size()]); break;
            case 2: body.remove(at, qsizetype(random() % 40)); break;
            // Copies up to 60 characters from elsewhere in the body, which duplicates half-open
            // tags. mid returns its own string, so inserting it into the body it came from is
            // fine.
            case 3: body.insert(at, body.mid(qsizetype(random() % quint32(body.size() + 1)), 60)); break;
            }
        }
        const LearningArticleNativeDocument doc = prepareLearningArticleNativeDocument(body);
        // A body over the limits is skipped here because the parse on the next line stands outside
        // the try block below.
        if (!HtmlDocument::withinLimits(doc.html)) continue;
        const HtmlDocument shown = HtmlDocument::parseFragment(doc.html);
        for (const HtmlNode *img : shown.root()->select(u"img")) {
            const QString src = img->attributeOr(u"src");
            if (!src.startsWith(QString::fromLatin1(kLearningEmbedScheme))) continue;
            bool ok = false;
            const int index = src.mid(22).toInt(&ok);
            ASSERT_TRUE(ok && index >= 0 && index < doc.embeds.size()) << "round " << round << ": " << src.toStdString();
        }
        // Markup that survives only as a comment's or a raw-text element's text never runs.
        EXPECT_TRUE(shown.root()->select(u"script, style, base, meta, link").isEmpty()) << "round " << round;
        // Hitting the parser's limit is an accepted outcome for a mangled body. Any other
        // exception escapes and fails the test.
        try {
            const Delta delta = convertLearningArticleHtmlToDelta(doc.html);
            EXPECT_TRUE(delta.plainText().endsWith(u'\n')) << "round " << round;
        } catch (const HtmlParseLimitError &) {
        }
    }
}

} // namespace
