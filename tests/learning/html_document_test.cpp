// The HTML document kit: gumbo's fragment parse into our own tree, selectors, edits,
// the serialiser (escaping, void and raw-text elements, a stable round trip over real
// fixtures), the parser's limits with the depth pre-scan, the tag stripper, and the
// HTML-to-delta converter's default rules.

#include "richtext/html/html_document.h"
#include "richtext/html/html_to_delta.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The path is built by joining string literals, so SORV_SOURCE_DIR has to be defined by the build
// as a quoted string. The file is decoded as UTF-8, which the Chinese text in the tests relies on.
QString htmlFixture(const char *name)
{
    QFile f(QStringLiteral(SORV_SOURCE_DIR "/tests/fixtures/learning_html/") + QString::fromLatin1(name));
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void. If a fixture cannot be opened the test is marked failed with its name, but the caller
    // carries on with whatever the read returns.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

// Shared by the round-trip test and the pre-scan test. A fixture added here must stay within the
// parser's limits, serialise stably after one pass, and keep its estimated work below 100000.
const char *const kHtmlFixtures[] = {"article_basic.html", "article_media.html", "article_malformed.html", "article_hostile.html"};

QStringList htmlNodeNames(const QList<HtmlNode *> &nodes)
{
    QStringList out;
    for (const HtmlNode *n : nodes) out << n->localName();
    return out;
}

// A structural fingerprint: kinds, htmlNodeNames, attributes and data, in document order.
QString htmlTreeShape(const HtmlNode &node)
{
    QString out;
    // An explicit stack instead of recursion, so a deeply nested tree costs heap and not call
    // stack. It holds borrowed pointers, so the document that owns the nodes has to outlive the
    // call.
    std::vector<std::pair<const HtmlNode *, int>> stack{{&node, 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        // The indent makes nesting part of the fingerprint: a b inside a p and a b after a p would
        // otherwise give the same lines.
        out += QString(depth, u' ') + QString::number(int(n->kind())) + n->localName();
        for (const auto &a : n->attributes()) out += QLatin1Char(' ') + a.first + QLatin1Char('=') + a.second;
        out += QLatin1Char('|') + n->data() + QLatin1Char('\n');
        // Children are pushed last to first so that the first child is popped first. Without the
        // reversal siblings would come out backwards, and the result would not be in document
        // order.
        for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) stack.push_back({it->get(), depth + 1});
    }
    return out;
}

TEST(HtmlDocument, ParsesAFragmentInADivAndSelectsInDocumentOrder)
{
    HtmlDocument doc = HtmlDocument::parseFragment(
        u"<p class=a>一<b>二</b></p><div data-w-e-type=\"video\" title=t><audio></audio><video></video></div><td>x</td>");
    HtmlNode *root = doc.root();
    EXPECT_EQ(htmlNodeNames(root->select(u"video, audio")), (QStringList{"audio", "video"})) << "document order, not list order";
    EXPECT_EQ(htmlNodeNames(root->select(u"*")), (QStringList{"p", "b", "div", "audio", "video"}))
        << "a stray td is dropped in a div context";
    EXPECT_EQ(htmlNodeNames(root->select(u"div[data-w-e-type=\"video\"]")), QStringList{"div"});
    EXPECT_TRUE(root->select(u"div[data-w-e-type=\"audio\"]").isEmpty());
    EXPECT_EQ(htmlNodeNames(root->select(u"[title]")), QStringList{"div"});
    EXPECT_TRUE(root->select(u"p b").isEmpty()) << "combinators are not supported: no match, no guess";

    // ASSERT on the pointer, since the lines below dereference it and a failed lookup would crash
    // the whole test program instead of failing one test.
    HtmlNode *p = root->selectFirst(u"p");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->attribute(u"class"), QStringLiteral("a"));
    EXPECT_FALSE(p->attribute(u"id"));
    EXPECT_EQ(p->textContent(), QStringLiteral("一二"));
    EXPECT_EQ(htmlNodeNames(root->selectFirst(u"div")->childElements()), (QStringList{"audio", "video"}));
    // The x belongs to the dropped td: the parser ignores the cell's tags in this context but
    // keeps the text between them.
    EXPECT_EQ(root->textContent(), QStringLiteral("一二x"));
}

TEST(HtmlDocument, EditsKeepEarlierSelectionsAlive)
{
    // The second table sits in a cell of the first, so one select returns both an ancestor and its
    // descendant. That is the case where an edit to the first result could invalidate the second.
    HtmlDocument doc = HtmlDocument::parseFragment(u"<table><tr><td><table><tr><td>内</td></tr></table></td></tr></table><p>尾</p>");
    const QList<HtmlNode *> tables = doc.root()->select(u"table");
    ASSERT_EQ(tables.size(), 2);
    // The outer table is replaced first and both old pointers are read afterwards, so replaceWith
    // must keep the detached subtree allocated and intact. Freeing it here would leave tables[0]
    // and tables[1] dangling.
    tables[0]->replaceWith(HtmlNode::createElement(QStringLiteral("img"), {{QStringLiteral("src"), QStringLiteral("m://0")}}));
    EXPECT_FALSE(tables[0]->parent()) << "the outer table left the tree";
    ASSERT_TRUE(tables[1]->parent()) << "the inner one still sits in a cell of the detached table";
    EXPECT_EQ(tables[1]->textContent(), QStringLiteral("内"));
    doc.root()->selectFirst(u"p")->remove();
    // The output holds only the replacement image, which also shows that the root container itself
    // is not written out.
    EXPECT_EQ(doc.serialize(), QStringLiteral("<img src=\"m://0\">"));

    HtmlNode *img = doc.root()->selectFirst(u"img");
    img->setAttribute(QStringLiteral("alt"), QStringLiteral("表格"));
    EXPECT_TRUE(img->removeAttribute(u"src"));
    // The second removal finds nothing and reports false, so the return value tells whether the
    // attribute was there.
    EXPECT_FALSE(img->removeAttribute(u"src"));
    EXPECT_EQ(img->attributeNames(), QStringList{"alt"});
}

TEST(HtmlDocument, SerialisesEscapedVoidAndRawText)
{
    HtmlDocument doc = HtmlDocument::parseFragment(
        u"<p title='a\"b&amp;c'>1 &lt; 2 &amp;&amp; 3 &gt; 2&nbsp;\"q\"</p><br><img src=x.png><script>if (a < b && c) {}</script>"
        u"<style>p > a {}</style><pre>\n\nx</pre>");
    // Entities are decoded on parsing and written again on output: the single-quoted title becomes
    // a"b&c in the tree and returns with &quot; and &amp; inside double quotes. Script and style
    // bodies stay unescaped, as entities are not decoded there. HTML parsing drops one newline
    // right after a pre tag, so the tree holds one newline before x and the serialiser has to
    // supply the other, or each round trip would lose a line.
    EXPECT_EQ(doc.serialize(),
              QStringLiteral("<p title=\"a&quot;b&amp;c\">1 &lt; 2 &amp;&amp; 3 &gt; 2&nbsp;\"q\"</p><br><img src=\"x.png\">"
                             "<script>if (a < b && c) {}</script><style>p > a {}</style><pre>\n\nx</pre>"));
    // The flag selects attribute escaping. A double quote would end an attribute value, so it is
    // escaped there, while in text it is left as it is.
    EXPECT_EQ(HtmlDocument::escape(u"&<>\"\u00A0", true), QStringLiteral("&amp;&lt;&gt;&quot;&nbsp;"));
    EXPECT_EQ(HtmlDocument::escape(u"&<>\"", false), QStringLiteral("&amp;&lt;&gt;\""));
}

TEST(HtmlDocument, ParseSerialiseParseKeepsTheTreeOfEveryFixture)
{
    for (const char *name : kHtmlFixtures) {
        const HtmlDocument first = HtmlDocument::parseFragment(htmlFixture(name));
        const QString once = first.serialize();
        const HtmlDocument second = HtmlDocument::parseFragment(once);
        // The comparison is between the first and second parse, not with the source file, because
        // a malformed fixture is repaired by the first parse. Equal trees show that serialising
        // lost nothing; equal text on the next line shows that the output is already a fixed
        // point.
        EXPECT_EQ(htmlTreeShape(*second.root()), htmlTreeShape(*first.root())) << name;
        EXPECT_EQ(second.serialize(), once) << name;
    }
}

TEST(HtmlDocument, InputOverTheLimitsNeverReachesTheParser)
{
    struct Case {
        const char *what;
        QString html;
        bool parses;
    };
    // The rows probe separate limits. Depth: 500 nested divs pass and 600 do not, so rows meant to
    // fail on depth repeat at least 600 times. Size: one character over 4 MiB fails although it
    // has no tags. Work: the last row stays near 500 levels, but each of its 200000 stray end tags
    // looks through the open elements, roughly 100 million steps.
    const QList<Case> cases{
        {"600 nested divs", QString(QStringLiteral("<div>")).repeated(600), false},
        {"100k nested divs", QString(QStringLiteral("<div>")).repeated(100000) + QStringLiteral("底"), false},
        {"500 nested divs", QString(QStringLiteral("<div>")).repeated(500), true},
        {"a closed chain is flat", QString(QStringLiteral("<div>x</div>")).repeated(5000), true},
        {"unclosed paragraphs close each other", QString(QStringLiteral("<p>段落")).repeated(5000), true},
        {"unclosed list items too", QStringLiteral("<ul>") + QString(QStringLiteral("<li>项")).repeated(5000), true},
        {"1 MB of unclosed spans", QString(QStringLiteral("<span>")).repeated(1024 * 1024 / 6), false},
        {"over 4 MiB of text", QString(4 * 1024 * 1024 + 1, u'a'), false},
        {"a quoted > inside a tag", QStringLiteral("<div title=\"<div><div>\">") + QString(QStringLiteral("<i>x</i>")).repeated(3), true},
        {"script text is not counted", QStringLiteral("<script>") + QString(QStringLiteral("<div>")).repeated(2000) + QStringLiteral("</script>"), true},
        // Implied closes stop where the parser's scopes do: a list item, a definition or
        // a cell inside a list or table of its own nests.
        {"320 KB of list items in lists", QString(QStringLiteral("<li><ul>")).repeated(40000), false},
        {"definitions in definition lists", QString(QStringLiteral("<dd><dl>")).repeated(2000), false},
        {"cells in tables", QString(QStringLiteral("<table><tr><td>")).repeated(2000), false},
        {"noscript content is markup", QStringLiteral("<noscript>") + QString(QStringLiteral("<div>")).repeated(600), false},
        {"a quote inside an attribute name", QStringLiteral("<div a\"b>") + QString(QStringLiteral("<div>")).repeated(600), false},
        {"an empty comment", QStringLiteral("<!-->") + QString(QStringLiteral("<div>")).repeated(600) + QStringLiteral("-->"), false},
        {"a script's end tag inside its escaped text", QString(QStringLiteral("<div><script><!--<script></script></div></script>")).repeated(600), false},
        {"a look-alike end tag in a text area", QString(QStringLiteral("<div><textarea></textareax></div></textarea>")).repeated(600), false},
        {"an end tag does not close across a block", QString(QStringLiteral("<span><div></span>")).repeated(600), false},
        {"formatting reopened in every paragraph", [] {
             QString html;
             // The distinct id keeps the b elements from counting as identical, so the parser's
             // cap of three does not apply. Each b is left unclosed by its paragraph and reopened
             // in the next one: the first paragraph holds one b, the second two, the last 600
             // nested.
             for (int k = 0; k < 600; ++k) html += QStringLiteral("<p><b id=%1>字</p>").arg(k);
             return html;
         }(), false},
        {"identical formatting is reopened three times at most", QString(QStringLiteral("<p><b>字</p>")).repeated(5000), true},
        {"shallow but searched deep", QString(QStringLiteral("<div>")).repeated(500) + QString(QStringLiteral("</p>")).repeated(200000), false},
    };
    for (const Case &c : cases) {
        // Both entry points are checked on the same input, so the yes-or-no answer and the
        // exception cannot drift apart.
        EXPECT_EQ(HtmlDocument::withinLimits(c.html), c.parses) << c.what;
        if (c.parses) {
            EXPECT_NO_THROW(HtmlDocument::parseFragment(c.html)) << c.what;
        } else {
            EXPECT_THROW(HtmlDocument::parseFragment(c.html), HtmlParseLimitError) << c.what;
        }
    }
    // The second p closes the first, so both sit at level 2 under the div. br and img are void and
    // open nothing, and the slash in the last div is ignored for an HTML element, which opens it
    // at level 1. The maximum stays 2.
    EXPECT_EQ(HtmlDocument::estimateDepth(u"<div><p>a<p>b</div><br><img><div/>"), 2);
}

// The element levels of a parsed tree.
int htmlElementDepth(const HtmlNode &root)
{
    // The root counts as level 0 and text nodes are skipped, so a p in a div gives 2, the same
    // scale as estimateDepth.
    int deepest = 0;
    std::vector<std::pair<const HtmlNode *, int>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (const auto &child : n->children())
            if (child->isElement()) stack.push_back({child.get(), depth + 1});
    }
    return deepest;
}

TEST(HtmlDocument, ThePreScanNeverExpectsLessThanTheParserBuilds)
{
    // Each shape a hundred times: the parser nests it (so more of it would pass the
    // limit) and the pre-scan expects at least that depth.
    struct Case {
        const char *what;
        QString unit;
        // Includes elements the parser inserts by itself. A table, tr and td unit gives 4 because
        // a tbody is added; a table and th unit gives 4 through an added tbody and tr.
        int nests; // levels the parser adds for each unit, at least
    };
    // Built separately because its units differ by title, which a plain repeat cannot do.
    // Paragraph k, counted from 0, carries k + 1 nested i elements, so the last one reaches 100.
    // The row with an empty unit stands for this string.
    QString reopened;
    for (int k = 0; k < 100; ++k) reopened += QStringLiteral("<p><i title=t%1>字</p>").arg(k);
    const QList<Case> cases{
        {"list items in lists", QStringLiteral("<li><ul>"), 2},
        {"ordered lists too", QStringLiteral("<ol><li>"), 2},
        {"definitions", QStringLiteral("<dt><dl>"), 2},
        {"cells in tables", QStringLiteral("<table><tr><td>"), 4},
        {"header cells", QStringLiteral("<table><th>"), 4},
        {"noscript", QStringLiteral("<noscript><div>"), 2},
        {"a quote in an attribute name", QStringLiteral("<div a\"b>"), 1},
        {"an empty comment", QStringLiteral("<!--><div>"), 1},
        {"a dashed empty comment", QStringLiteral("<!---><div>"), 1},
        {"a comment ended by --!>", QStringLiteral("<!-- x --!><div>"), 1},
        {"an escaped script", QStringLiteral("<div><script><!--<script></script></div></script>"), 1},
        {"a look-alike end tag", QStringLiteral("<div><textarea></textareax></div></textarea>"), 1},
        {"an end tag across a block", QStringLiteral("<span><div></span>"), 2},
        {"an end tag across a cell", QStringLiteral("<div><table><td></div>"), 5},
        {"svg inside svg", QStringLiteral("<svg><g>"), 2},
        {"an island of HTML in svg", QStringLiteral("<svg><foreignObject><div>"), 3},
        {"reopened formatting", QString(), 0},
        // Found by the reply fuzz: shapes the scan once expected too little of.
        {"an empty paragraph from a stray end tag", QStringLiteral("<span></p>"), 1},
        {"rows and cells outside a table are dropped", QStringLiteral("<span><tr><td><tr>"), 1},
        {"tags inside svg stay foreign in a fragment", QStringLiteral("<svg><h2>"), 2},
    };
    for (const Case &c : cases) {
        const QString html = c.unit.isEmpty() ? reopened : c.unit.repeated(100);
        // ASSERT, because parseFragment throws on input over the limits. A hundred repeats leave
        // room for this: the deepest row adds 5 levels a unit, which makes 500.
        ASSERT_TRUE(HtmlDocument::withinLimits(html)) << c.what;
        // The temporary document lives until the end of the full expression, so its root is valid
        // during the call. Storing the root pointer and using it on a later line would leave it
        // dangling.
        const int parsed = htmlElementDepth(*HtmlDocument::parseFragment(html).root());
        // Shows that the shape really nests in the parser. Without this lower bound the next check
        // could pass on a row that had gone flat and proved nothing.
        EXPECT_GE(parsed, c.unit.isEmpty() ? 100 : 100 * c.nests) << c.what;
        // Only an estimate that is too low matters here, as it would let a tree past the depth
        // limit; one that is too high merely rejects more input.
        EXPECT_GE(HtmlDocument::estimateDepth(html), parsed) << c.what;
    }
    // A form's end tag takes the form off the stack but leaves it the tree's ancestor of
    // what stays open in it; a tag name may run into its attributes.
    for (const char *html : {"<p><a><form>提</form><p>", "<p=\"x()\" titl<span><div></span>e=\"t\">正文</p>"}) {
        const QString text = QString::fromUtf8(html);
        EXPECT_GE(HtmlDocument::estimateDepth(text), htmlElementDepth(*HtmlDocument::parseFragment(text).root())) << html;
    }
    for (const char *name : kHtmlFixtures) {
        const QString html = htmlFixture(name);
        EXPECT_GE(HtmlDocument::estimateDepth(html), htmlElementDepth(*HtmlDocument::parseFragment(html).root())) << name;
        // Bounds the estimated cost of ordinary articles, so a change to the work formula that
        // made normal content look expensive shows up here.
        EXPECT_LT(HtmlDocument::estimate(html).work, 100000) << name;
    }
}

TEST(HtmlDocument, TheTagStripperKeepsTextAndDropsScripts)
{
    // Each p tag turns into a line break and so does br, while the p tags quoted inside the script
    // vanish with it. Entities are decoded after the markup is recognised, so &lt;b&gt; ends up as
    // the literal text <b> and is not stripped as a tag.
    EXPECT_EQ(HtmlDocument::stripTags(u"<p>一&amp;二</p><script>alert('<p>x</p>')</script><style>p{}</style>三<br>四&#x4E2D;&lt;b&gt;<!-- c -->"),
              QStringLiteral("\n一&二\n三\n四中<b>"));
    // The same nesting that the parser refuses in the limits test: the stripper has to cope with
    // it and still deliver the text at the bottom.
    const QString deep = QString(QStringLiteral("<div>")).repeated(100000) + QStringLiteral("深处的字");
    EXPECT_TRUE(HtmlDocument::stripTags(deep).endsWith(QStringLiteral("深处的字")));
}

QString htmlDeltaJson(const HtmlToDelta &converter, const QString &html)
{
    // The tests compare exact JSON text, so the order of attributes and the merging of
    // neighbouring inserts are part of what they check.
    return converter.convert(html).toJsonString();
}

TEST(HtmlToDelta, DefaultRulesTable)
{
    const HtmlToDelta c;
    struct Case {
        const char *html;
        const char *json;
    };
    // Line formats sit on the newline that ends a line, not on its text. A further plain newline
    // closes the document: after an unformatted paragraph it merges into "\n\n", after a heading,
    // list item or code line it stays an insert of its own. Hence empty input still gives one
    // newline. In the nested list, 甲 has its line ended before 乙 begins at indent 1, and 丙 returns
    // to no indent.
    const Case cases[] = {
        {"<p>  一   段\n文字 </p>", R"([{"insert":"一 段 文字\n\n"}])"},
        {"<h2>标题</h2><p>正文</p>", R"([{"insert":"标题"},{"insert":"\n","attributes":{"header":2}},{"insert":"正文\n\n"}])"},
        {"<ul><li>甲<ul><li>乙</li></ul></li><li>丙</li></ul>",
         R"([{"insert":"甲"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"乙"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},{"insert":"丙"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"\n"}])"},
        {"<ol><li>一</li></ol>", R"([{"insert":"一"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"\n"}])"},
        {"<blockquote><p>引</p></blockquote>", R"([{"insert":"引"},{"insert":"\n","attributes":{"blockquote":true}},{"insert":"\n"}])"},
        {"<pre><code>a  b\nc</code></pre>",
         R"([{"insert":"a  b"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"c"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"\n"}])"},
        {"<p><b>粗</b><i>斜</i><u>下</u><s>删</s>H<sub>2</sub>x<sup>2</sup><code>c</code></p>",
         R"([{"insert":"粗","attributes":{"bold":true}},{"insert":"斜","attributes":{"italic":true}},{"insert":"下","attributes":{"underline":true}},{"insert":"删","attributes":{"strike":true}},{"insert":"H"},{"insert":"2","attributes":{"script":"sub"}},{"insert":"x"},{"insert":"2","attributes":{"script":"super"}},{"insert":"c","attributes":{"code":true}},{"insert":"\n\n"}])"},
        {"<p><a href=\"https://e.com/\"><b>链</b>接</a></p>",
         R"([{"insert":"链","attributes":{"link":"https://e.com/","bold":true}},{"insert":"接","attributes":{"link":"https://e.com/"}},{"insert":"\n\n"}])"},
        {"<p>一<br>二</p>", R"([{"insert":"一\n二\n\n"}])"},
        {"<div align=\"right\">右</div><p style=\"text-align: center\">中</p>",
         R"([{"insert":"右"},{"insert":"\n","attributes":{"align":"right"}},{"insert":"中"},{"insert":"\n","attributes":{"align":"center"}},{"insert":"\n"}])"},
        {"<p><img src=\"\"><img></p>", R"([{"insert":"\n\n"}])"},
        {"文字<script>x</script><style>y</style>", R"([{"insert":"文字\n\n"}])"},
        {"", R"([{"insert":"\n"}])"},
    };
    for (const Case &k : cases) EXPECT_EQ(htmlDeltaJson(c, QString::fromUtf8(k.html)), QString::fromUtf8(k.json)) << k.html;
}

TEST(HtmlToDelta, RulesAndTheSkipListAreReplaceable)
{
    HtmlToDelta c;
    // The upper-case FORM has to match the parsed form element, so tag names given here are
    // compared without regard to case.
    c.setSkipTags({QStringLiteral("FORM"), QStringLiteral("aside")});
    // The current rule is copied out before it is replaced, and the lambda captures that copy.
    // Looking the rule up inside the lambda would find the lambda itself and recurse without end.
    const HtmlToDelta::Rule bold = c.rule(QStringLiteral("b"));
    c.setRule(QStringLiteral("b"), [bold](const HtmlToDelta &self, const HtmlNode &e, const HtmlToDelta::Context &ctx) {
        HtmlToDelta::Ops ops = bold(self, e, ctx);
        // The colour is added to the operations the earlier rule returned, so bold is kept and
        // comes first in the expected JSON.
        for (DeltaOp &op : ops) op.attributes.set(QStringLiteral("color"), "#ff0000");
        return ops;
    });
    EXPECT_EQ(htmlDeltaJson(c, QStringLiteral("<form><p>表</p></form><aside>旁</aside><p><b>红</b></p>")),
              QStringLiteral(R"([{"insert":"红","attributes":{"bold":true,"color":"#ff0000"}},{"insert":"\n\n"}])"));
}

TEST(HtmlToDelta, DeepTreesConvertWithoutRecursingWithoutBound)
{
    // 500 levels pass the parser; the converter reads below its own depth as text.
    QString html = QString(QStringLiteral("<span>")).repeated(500) + QStringLiteral("深") + QString(QStringLiteral("</span>")).repeated(500);
    // What matters is that the character at the bottom survives: past its depth bound the
    // converter may drop formatting, but not text.
    const Delta d = HtmlToDelta().convert(html);
    EXPECT_EQ(d.plainText(), QStringLiteral("深\n\n")) << "the line and the closing line break";
}

} // namespace
