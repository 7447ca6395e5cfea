// The description view of youth contents and venues: what the cleaning removes (and the
// one-pass removal of blocked elements against the expression it stands for), the plain
// text, safe links and pictures without a usable address.

#include "youth/youth_fixture.h"

#include "pages/youth/kit/youth_format.h"
#include "pages/youth/kit/youth_rich_text.h"
#include "platform/external_url_opener.h"
#include "richtext/rich_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <QRandomGenerator>
#include <QRegularExpression>

using youthtest::YouthFixture;

namespace {

// The reference for stripBlockedElements. The back reference pairs an opening tag with a closing
// tag of the same name, and the lazy middle stops at the first one. Without a closing tag nothing
// matches and the text stays. No word boundary follows the name, so "<buttonx>a</button>" is
// removed as well.
QString youthRegexRuleOne(const QString &html)
{
    static const QRegularExpression blocked(
        QStringLiteral("<(script|style|iframe|object|embed|video|audio|form|button)[^>]*>[\\s\\S]*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    // remove() changes the string in place, so it works on a copy of the caller's text.
    QString copy = html;
    return copy.remove(blocked);
}

class YouthRichTextTest : public YouthFixture {
protected:
    void TearDown() override
    {
        // The link test installs an opener that refers to its own local variables, so it must not
        // outlive that test.
        ExternalUrlOpener::setOpener({});
        YouthFixture::TearDown();
    }
};

} // namespace

TEST(YouthRichTextClean, TheFourCleanUpsInOrder)
{
    struct Case {
        QString html;
        QString clean;
    };
    // An unclosed script stays, because an element is removed only together with its closing tag.
    // An event attribute goes with the space before it, whatever its case or quotes. A script or
    // data address is emptied, but the link and its text remain. The form takes the button inside
    // it along.
    const std::vector<Case> cases{
        {QStringLiteral("<script>alert(1)</script>"), QString()},
        {QStringLiteral("<p>a</p><SCRIPT type=x>b</script ><p>c</p>"), QStringLiteral("<p>a</p><p>c</p>")},
        {QStringLiteral("<style>p{}</style><iframe src=x></iframe>文"), QStringLiteral("文")},
        {QStringLiteral("<script>never closed<p>kept</p>"), QStringLiteral("<script>never closed<p>kept</p>")},
        {QStringLiteral("<input value=1><meta charset=x><link rel=a>字"), QStringLiteral("字")},
        {QStringLiteral("<a href=\"https://a.cn\" onclick=\"steal()\">看</a>"), QStringLiteral("<a href=\"https://a.cn\">看</a>")},
        {QStringLiteral("<img src=x ONERROR='x()'>"), QStringLiteral("<img src=x>")},
        {QStringLiteral("<a href=\"javascript:alert(1)\">链接</a>"), QStringLiteral("<a href=\"\">链接</a>")},
        {QStringLiteral("<a href = ' data:text/html,x'>d</a>"), QStringLiteral("<a href=\"\">d</a>")},
        {QStringLiteral("<form><button>b</button></form>后"), QStringLiteral("后")},
    };
    for (const Case &c : cases) EXPECT_EQ(youth_rich_text::sanitize(c.html), c.clean) << c.html.toStdString();
}

TEST(YouthRichTextClean, OnePassRemovalEqualsTheExpression)
{
    // Fragments that make near misses likely: names in both cases, unclosed tags, closing
    // tags with spaces, tags without ">", other names.
    const QStringList pieces{QStringLiteral("<script>"), QStringLiteral("</script>"), QStringLiteral("</SCRIPT  >"),
                             QStringLiteral("<Style a=1>"), QStringLiteral("</style>"), QStringLiteral("<form"),
                             QStringLiteral("</form\n>"), QStringLiteral("<video>"), QStringLiteral("</video"),
                             QStringLiteral(">"), QStringLiteral("<"), QStringLiteral("</"), QStringLiteral("文字"),
                             QStringLiteral("<p>"), QStringLiteral("</p>"), QStringLiteral("<buttonx>"),
                             QStringLiteral("</button>"), QStringLiteral("<embed/>"), QStringLiteral("</embed >"),
                             QStringLiteral("\n"), QStringLiteral("<scr"), QStringLiteral("ipt>"), QStringLiteral("<iframe>"),
                             QStringLiteral("</IFRAME>")};
    // A fixed seed gives the same inputs on every run, so a failure can be repeated.
    QRandomGenerator random(20260518);
    for (int i = 0; i < 1000; ++i) {
        QString html;
        // The upper bound is exclusive: 1 to 23 pieces.
        const int count = int(random.bounded(1, 24));
        // Pieces are joined without a separator, so "<scr" followed by "ipt>" can form a tag that
        // is in no single piece.
        for (int k = 0; k < count; ++k) html += pieces.at(int(random.bounded(pieces.size())));
        // Stops at the first difference and prints the input that caused it.
        ASSERT_EQ(youth_rich_text::stripBlockedElements(html), youthRegexRuleOne(html)) << html.toStdString();
    }
}

TEST(YouthRichTextClean, PlainTextFromHtml)
{
    struct Case {
        QString html;
        QString text;
    };
    // The entity case shows the order of decoding: "&amp;lt;" first becomes "&lt;" and then "<".
    // Tags are gone by that time, so a decoded "<" cannot start one.
    const std::vector<Case> cases{
        {QStringLiteral("<p>第一段</p><p>第二段<br/>换行</p>"), QStringLiteral("第一段\n第二段\n换行")},
        {QStringLiteral("a<BR >b"), QStringLiteral("a\nb")},
        {QStringLiteral("a\n\n\n\nb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("&amp;lt;"), QStringLiteral("<")},
        {QStringLiteral("x&nbsp;y &gt; z"), QStringLiteral("x y > z")},
        {QStringLiteral("  <b>粗</b>  "), QStringLiteral("粗")},
        {QStringLiteral("1 < 2 and <>"), QStringLiteral("1")}, // "< 2 and <>" reads as a tag
        {QStringLiteral("a <> b"), QStringLiteral("a <> b")},
        {QStringLiteral("x <y"), QStringLiteral("x <y")},
    };
    for (const Case &c : cases) EXPECT_EQ(youthPlainTextFromHtml(c.html), c.text) << c.html.toStdString();

    // The same as the expressions it stands for, on generated inputs.
    const auto byExpressions = [](QString text) {
        // Line breaks and paragraph ends must be turned into newlines first; the general tag
        // removal below would swallow them without a trace.
        text.replace(QRegularExpression(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption),
                     QStringLiteral("\n"));
        text.replace(QRegularExpression(QStringLiteral("</p\\s*>"), QRegularExpression::CaseInsensitiveOption),
                     QStringLiteral("\n"));
        // Needs at least one character between the brackets, so "<>" alone stays. In "1 < 2 and
        // <>" the match runs from the first "<" to the ">" and leaves "1 ", which the trim makes
        // "1".
        text.remove(QRegularExpression(QStringLiteral("<[^>]+>")));
        text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        // Before the two replacements below, so an entity escaped twice is decoded all the way.
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        // At most one empty line is left between paragraphs: four newlines become two.
        text.replace(QRegularExpression(QStringLiteral("\n{3,}")), QStringLiteral("\n\n"));
        // Last, so the newline from a closing paragraph tag at the end goes too.
        return text.trimmed();
    };
    // Built around the order of the steps: "&amp;" followed by "lt;" makes an entity escaped
    // twice, and "<br" or "</P" becomes a tag only if a later piece closes it.
    const QStringList pieces{QStringLiteral("<br>"), QStringLiteral("<BR />"), QStringLiteral("</p >"), QStringLiteral("<p>"),
                             QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\n"), QStringLiteral("&amp;"),
                             QStringLiteral("lt;"), QStringLiteral("&nbsp;"), QStringLiteral("字"), QStringLiteral(" "),
                             QStringLiteral("<br"), QStringLiteral("/"), QStringLiteral("</P"), QStringLiteral("&gt;")};
    QRandomGenerator random(518);
    for (int i = 0; i < 1000; ++i) {
        QString html;
        // 1 to 19 pieces, as the upper bound is exclusive.
        const int count = int(random.bounded(1, 20));
        for (int k = 0; k < count; ++k) html += pieces.at(int(random.bounded(pieces.size())));
        ASSERT_EQ(youthPlainTextFromHtml(html), byExpressions(html)) << html.toStdString();
    }
}

TEST_F(YouthRichTextTest, LinksOpenOnlyAsWebOrMail)
{
    QList<QUrl> opened;
    bool accept = true;
    // Stands in for the system's opener, so no browser starts. It records each address and answers
    // with accept, which the end of the test turns to false.
    ExternalUrlOpener::setOpener([&](const QUrl &url) {
        opened.append(url);
        return accept;
    });
    struct Case {
        QString url;
        bool opens;
        QString toast;
    };
    // Capital letters in the scheme and spaces around the address are accepted; another scheme or
    // an address without one is turned down before the opener is asked.
    const std::vector<Case> cases{
        {QStringLiteral("HTTPS://example.cn/a"), true, QString()},
        {QStringLiteral(" mailto:a@b.cn "), true, QString()},
        {QStringLiteral("ftp://example.cn"), false, QStringLiteral("链接地址不可用")},
        {QStringLiteral("/relative/path"), false, QStringLiteral("链接地址不可用")},
        {QStringLiteral("javascript:alert(1)"), false, QStringLiteral("链接地址不可用")},
    };
    for (const Case &c : cases) {
        opened.clear();
        EXPECT_EQ(youth_rich_text::launchSafeUrl(c.url), c.opens) << c.url.toStdString();
        // Checks the opener as well as the return value: a rejected address must not reach it at
        // all.
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        if (!c.toast.isEmpty()) {
            // Gives the toast a turn to appear before it is read.
            advance(0);
            EXPECT_EQ(toast(), c.toast);
        }
        // Puts time between the cases, since three in a row expect the same toast text.
        advance(3000);
    }
    // Now the address is fine but the opener says no, which has a message of its own, different
    // from that of an unusable address.
    accept = false;
    EXPECT_FALSE(youth_rich_text::launchSafeUrl(QStringLiteral("https://example.cn")));
    advance(0);
    EXPECT_EQ(toast(), QStringLiteral("无法打开链接"));
}

TEST_F(YouthRichTextTest, ViewerFallbackAndEmpty)
{
    auto *onlyScript = new YouthRichText(QStringLiteral("<script>x()</script>"), page);
    // The cleaning leaves nothing of this input, so the widget counts as empty and hides instead
    // of taking up room.
    EXPECT_TRUE(onlyScript->isEmpty());
    // isVisibleTo asks whether the widget would show if the page did, so the check does not depend
    // on the page being on screen.
    EXPECT_FALSE(onlyScript->isVisibleTo(page));

    auto *rich = new YouthRichText(QStringLiteral("<h2>标题</h2><p>正文<a href=\"https://a.cn\">链接</a></p>"), page);
    ASSERT_NE(rich->viewer(), nullptr);
    EXPECT_TRUE(rich->controller()->delta().plainText().contains(QStringLiteral("正文链接")));
    // Setting the same text again must not parse it a second time; the count before and after
    // shows it.
    const int parses = rich->parseCount();
    rich->setHtml(rich->html());
    EXPECT_EQ(rich->parseCount(), parses);

    // Makes the conversion fail for the next widget. The hook is static, so it is taken back right
    // after that widget is built, which is when the parsing happens.
    YouthRichText::setConverterForTesting([](const QString &) -> Delta { throw std::runtime_error("bad"); });
    auto *fallback = new YouthRichText(QStringLiteral("<p>甲</p><p>乙&amp;丙</p>"), page);
    YouthRichText::setConverterForTesting({});
    // With a failed conversion there is no viewer, and the plain text takes its place: paragraphs
    // become lines and entities are decoded.
    EXPECT_EQ(fallback->viewer(), nullptr);
    ASSERT_NE(fallback->fallbackView(), nullptr);
    EXPECT_EQ(fallback->fallbackView()->text(), QStringLiteral("甲\n乙&丙"));
}

TEST_F(YouthRichTextTest, TheViewerTakesTheHeightOfItsTextAtTheWidthItShowsAt)
{
    QString html;
    // Long enough to be far taller than the 200 of the holder below, so a viewer that merely took
    // the space on offer would fail.
    for (int i = 0; i < 40; ++i) html += QStringLiteral("<p>面向青年开放的学习、交流与活动空间，提供自习座位与图书借阅，周末另有读书分享。</p>");
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto *rich = new YouthRichText(html);
    column->addWidget(rich);
    // The stretch takes up spare height, so the height measured is the one the view asks for
    // itself.
    column->addStretch(1);
    holder->resize(700, 200);
    showPage(holder);
    ASSERT_NE(rich->viewer(), nullptr);
    // Rounded up, because a height cut to whole pixels would leave the last line short and bring
    // back scrolling. Measured anew at each call, since width and text change during the test.
    const auto documentHeight = [&] {
        return int(std::ceil(rich->viewer()->document()->documentLayout()->documentSize().height()));
    };
    advance(0);
    // The text must be laid out at the width really shown; a height worked out for another width
    // would not fit.
    EXPECT_EQ(rich->viewer()->document()->textWidth(), rich->viewer()->viewport()->width());
    // Most of the holder's 700, which rules out a measurement made before the layout had given the
    // view its width.
    EXPECT_GT(rich->viewer()->viewport()->width(), 600);
    EXPECT_EQ(rich->viewer()->height(), documentHeight()) << "its whole text, no inner scrolling";
    // Equal limits mean a fixed height, so the layout can neither squeeze nor stretch the viewer.
    EXPECT_EQ(rich->viewer()->minimumHeight(), rich->viewer()->maximumHeight());
    EXPECT_FALSE(rich->viewer()->verticalScrollBar()->isVisible());

    // Narrower: more lines, a taller viewer.
    const int wide = rich->viewer()->height();
    // Only the holder changes; the viewer has to follow by measuring its text again.
    holder->resize(320, 200);
    advance(0);
    EXPECT_GT(rich->viewer()->height(), wide);
    EXPECT_EQ(rich->viewer()->height(), documentHeight());

    // A new text while shown takes its height at once.
    rich->setHtml(QStringLiteral("<p>短</p>"));
    advance(0);
    EXPECT_EQ(rich->viewer()->height(), documentHeight());
    // The height has to shrink as well as grow, or a short text would leave a large gap below it.
    EXPECT_LT(rich->viewer()->height(), wide);
}

TEST_F(YouthRichTextTest, PicturesWithoutAUsableAddressAreInert)
{
    // Missing, blank, local file and bundled resource addresses all give an empty result, which
    // the builder treats as no picture.
    for (const QString &value : {QString(), QStringLiteral("  "), QStringLiteral("file:///etc/passwd"),
                                 QStringLiteral("qrc:/assets/a.png")}) {
        RichTextEmbedContext context;
        context.embed = DeltaEmbed{QStringLiteral("image"), value.toStdString()};
        EXPECT_TRUE(YouthRemoteImageEmbedBuilder::addressOf(context).isEmpty()) << value.toStdString();
    }
    RichTextEmbedContext web;
    // The spaces around the address are cut, not taken as a reason to reject it.
    web.embed = DeltaEmbed{QStringLiteral("image"), std::string(" https://img.example.cn/a.png ")};
    EXPECT_EQ(YouthRemoteImageEmbedBuilder::addressOf(web), QStringLiteral("https://img.example.cn/a.png"));

    int previews = 0;
    YouthRemoteImageEmbedBuilder builder([&](const QString &) { ++previews; });
    EXPECT_EQ(builder.copyText(web), QStringLiteral("[图片]"));
    RichTextEmbedContext empty;
    empty.embed = DeltaEmbed{QStringLiteral("image"), std::string("file:///etc/passwd")};
    // The page becomes the parent of the widget, so nothing here has to delete it.
    QWidget *holder = builder.createWidget(empty, page);
    auto *action = holder->findChild<YouthDesktopAction *>();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->accessibleLabel(), QStringLiteral("详情图片暂不可用"));
    EXPECT_FALSE(action->isActionEnabled());
    // Activated directly although disabled: a picture without an address must not open a preview
    // by this way either.
    action->activate();
    EXPECT_EQ(previews, 0);
    QWidget *shown = builder.createWidget(web, page);
    auto *clickable = shown->findChild<YouthDesktopAction *>();
    ASSERT_NE(clickable, nullptr);
    // A usable address gives the action the label that offers the preview.
    EXPECT_EQ(clickable->accessibleLabel(), QStringLiteral("查看详情图片"));
}
