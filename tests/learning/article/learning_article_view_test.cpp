// The article body view: its empty and plain-text fallbacks, parsing once per text, the
// picture layout, the blocks drawn for embed markers, copying, and the links it lets out.

#include "learning/learning_fixture.h"

#include "core/worker_task.h"

#include "pages/learning/article/learning_article_image_layout.h"
#include "pages/learning/article/learning_article_embed_blocks.h"
#include "pages/learning/article/learning_article_embed_builder.h"
#include "pages/learning/article/learning_article_rich_text.h"
#include "platform/external_url_opener.h"
#include "richtext/rich_text_controller.h"
#include "richtext/rich_text_view.h"
#include "widget/cached_image.h"
#include "widget/dialog_layer/app_hud.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMutex>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace learningtest {
namespace {

// Shows article bodies in a real window and checks what the view makes of them: the empty message,
// the plain-text fallback, or a rich-text viewer with block widgets laid over its embeds.
// Addresses that would leave the application are recorded in a list instead of opened, and
// openerAnswer decides whether opening seems to succeed. showArticle is the usual entry: it builds
// the view, paints once so the blocks exist, and returns it for inspection. Time moves only when a
// test advances or waits, so assertions about toasts, layout and workers follow such a call. The
// later tests cover reading on a worker, theme switches and layout in idle turns.
class LearningArticleViewTest : public LearningFixture {
protected:
    void SetUp() override
    {
        LearningFixture::SetUp();
        // The opener is a static hook shared by the whole process. The lambda holds this fixture's
        // address, so it has to be removed before the fixture goes away.
        ExternalUrlOpener::setOpener([this](const QUrl &url) {
            opened.append(url);
            return openerAnswer;
        });
    }

    void TearDown() override
    {
        // Both hooks are cleared before the base tears down, and also for tests that set no
        // converter, so that a replaced converter cannot reach the next test.
        ExternalUrlOpener::setOpener({});
        LearningArticleRichText::setConverterForTesting({});
        LearningFixture::TearDown();
    }

    // The article view alone in the window's page.
    LearningArticleRichText *showArticle(const QString &html, bool compact = false, LearningArticleVideoBuilder video = {})
    {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        // The builder is moved into the view. The default, empty builder means that there is no
        // player, and videos then fall back to cards.
        auto *view = new LearningArticleRichText(html, compact, std::move(video), holder);
        column->addWidget(view);
        showPage(holder);
        advance(50);
        // The view lays its block widgets over the embeds when it paints.
        window->grab();
        // Lets work queued by the paint run, so callers find the block widgets already in place.
        advance(0);
        return view;
    }

    QString lastToast()
    {
        // A toast may be raised through the event loop, so time has to pass before it is looked
        // up. With no toast showing the cast gives null and the result is an empty string.
        advance(50);
        auto *toast = dynamic_cast<AppHudToast *>(DialogLayer::currentToast().content());
        return toast ? toast->message() : QString();
    }

    QList<QUrl> opened;
    // What the recording opener reports back. Setting it to false plays a system that cannot open
    // the address; the address is recorded all the same.
    bool openerAnswer = true;
};

// A player stand-in: takes http(s) videos only.
LearningArticleVideoBuilder fakeVideoBuilder()
{
    // The three callbacks are the whole contract between the view and a player: whether it takes
    // an embed, how tall it is for a given width, and the widget itself.
    LearningArticleVideoBuilder video;
    // Both conditions are needed: a video whose address is not accepted as media must fall through
    // to the card, which can say that the address is unavailable.
    video.supports = [](const LearningArticleEmbedData &embed) {
        return embed.kind == LearningArticleEmbedKind::video && learning_article_blocks::safeMediaUrl(embed.url).size() > 0;
    };
    // A 16:9 picture with 20 pixels for controls, so a column 800 wide gives 450 + 20 = 470.
    video.height = [](double width, bool) { return std::round(width * 9 / 16) + 20; };
    // The label gets the given parent, which owns it under Qt's rules. The object name is what the
    // tests use to find it among the view's other labels.
    video.build = [](const LearningArticleEmbedData &embed, bool, QWidget *parent) -> QWidget * {
        auto *label = new QLabel(QStringLiteral("player:") + embed.url, parent);
        label->setObjectName(QStringLiteral("fakePlayer"));
        return label;
    };
    return video;
}

TEST_F(LearningArticleViewTest, ABodyWithNothingToShowSaysSo)
{
    // Three ways to have no content: a null string, whitespace alone, and a body whose elements
    // are all removed by the cleaning. The last shows that emptiness is decided after cleaning and
    // not on the raw string.
    for (const QString &html : {QString(), QStringLiteral("   \n "), QStringLiteral("<script>alert(1)</script><style>p{}</style>")}) {
        LearningArticleRichText *view = showArticle(html);
        EXPECT_EQ(view->viewer(), nullptr) << html.toStdString();
        EXPECT_TRUE(view->emptyLabel()->isVisible()) << html.toStdString();
        EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("暂无正文内容"));
    }
}

TEST_F(LearningArticleViewTest, AConversionThatThrowsShowsThePlainTextSelectable)
{
    // Replacing the converter is the way to reach the fallback, since ordinary markup like the
    // body below converts without throwing.
    LearningArticleRichText::setConverterForTesting([](const QString &) -> Delta {
        throw std::runtime_error("conversion failed");
    });
    LearningArticleRichText *view = showArticle(QStringLiteral("<p>第一段<b>加粗</b></p><p>第二段</p>"));
    EXPECT_EQ(view->viewer(), nullptr);
    ASSERT_TRUE(view->fallbackView()->isVisible());
    const QString plain = view->fallbackView()->toPlainText();
    // The bold run joins its paragraph without a gap: the fallback shows the text of the cleaned
    // document, which does not depend on the delta.
    EXPECT_TRUE(plain.contains(QStringLiteral("第一段加粗"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("第二段")));
    EXPECT_TRUE(view->fallbackView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(view->fallbackView()->isReadOnly());

    // Throwing on a body whose plain text is empty too: the empty message.
    view->setHtml(QStringLiteral("<p>  </p><img src=\"https://img.example.com/a.png\">"));
    EXPECT_TRUE(view->emptyLabel()->isVisible() || view->fallbackView()->isVisible());
}

TEST_F(LearningArticleViewTest, ANewBodyStartsAtTheTopAndTheSameBodyIsNotParsedAgain)
{
    QString longBody;
    // 120 paragraphs, enough to overflow the window; the scroll checks below mean nothing unless
    // the bar can move.
    for (int i = 0; i < 120; ++i) longBody += QStringLiteral("<p>第%1段：人物在冲突里做出选择。</p>").arg(i);
    LearningArticleRichText *view = showArticle(longBody);
    ASSERT_NE(view->viewer(), nullptr);
    EXPECT_EQ(view->parseCount(), 1);
    QScrollBar *bar = view->viewer()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // A position in the middle differs from both ends, so staying put and jumping to the top
    // cannot be mistaken for each other.
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();

    // Setting an equal text must be a no-op. A caller that rebuilds often may pass the same body
    // again, and a second parse would cost time and lose the reader's place.
    view->setHtml(longBody);
    advance(50);
    EXPECT_EQ(view->parseCount(), 1);
    EXPECT_EQ(bar->value(), kept);

    view->setHtml(longBody + QStringLiteral("<p>补记</p>"));
    advance(50);
    EXPECT_EQ(view->parseCount(), 2);
    // The scroll bar is fetched again through the view, because the earlier pointer belongs to the
    // viewer of the previous body.
    EXPECT_EQ(view->viewer()->verticalScrollBar()->value(), 0);
}

TEST_F(LearningArticleViewTest, PictureLayoutFollowsItsStyleAndTheLineAlignment)
{
    using Align = LearningArticleImageLayout::Alignment;
    // One row gives the line's alignment and the image's style, then the expected size in a column
    // of maxWidth. An empty height means that the style sets none and the picture's own
    // proportions decide.
    struct Case {
        const char *name;
        QString align;
        QString style;
        double maxWidth;
        double width;
        bool compact;
        std::optional<double> height;
        Align alignment;
    };
    const std::optional<double> none;
    // Widths are capped by the column: 50% of 800 is 400, and 1200px becomes 800. Heights are
    // capped at 680, or 420 when compact, so 900px gives those numbers. Zero, negative and
    // unusable values count as not given. Names and values ignore case and spaces, a repeated name
    // takes its last value, and an alignment on the line beats the one in the style.
    const QList<Case> cases = {
        {"half", {}, "width: 50%", 800, 400, false, none, Align::left},
        {"pixels above the column", {}, "width:1200px", 800, 800, false, none, Align::left},
        {"auto", {}, "width:auto", 800, 800, false, none, Align::left},
        {"no style", {}, {}, 800, 800, false, none, Align::left},
        {"height cap", {}, "height: 900px", 800, 800, false, 680, Align::left},
        {"height cap compact", {}, "height: 900px", 400, 400, true, 420, Align::left},
        {"percent height ignored", {}, "height:40%", 800, 800, false, none, Align::left},
        {"zero and negative ignored", {}, "width:0;height:-5px", 800, 800, false, none, Align::left},
        {"zero percent ignored", {}, "width:0%", 800, 800, false, none, Align::left},
        {"case and spaces", {}, "  WIDTH :  300PX ; Height: 200Px ", 800, 300, false, 200, Align::left},
        {"middle", {}, "alignment: middle", 800, 800, false, none, Align::center},
        {"center", {}, "alignment:CENTER", 800, 800, false, none, Align::center},
        {"end", {}, "alignment:end", 800, 800, false, none, Align::right},
        {"right", {}, "alignment:right", 800, 800, false, none, Align::right},
        {"other", {}, "alignment:justify", 800, 800, false, none, Align::left},
        {"the line wins", " Right ", "alignment:center", 800, 800, false, none, Align::right},
        {"a later name wins", {}, "width:100px;width:200px", 800, 200, false, none, Align::left},
    };
    for (const Case &c : cases) {
        const auto layout = LearningArticleImageLayout::fromDeltaStyle(c.align, c.style);
        // The style is parsed once and resolved afterwards, so one layout can serve any column
        // width without reading the style again.
        EXPECT_DOUBLE_EQ(layout.resolveWidth(c.maxWidth), c.width) << c.name;
        EXPECT_EQ(layout.resolveHeight(learning_article_blocks::imageMaxHeight(c.compact)), c.height) << c.name;
        EXPECT_EQ(layout.alignment, c.alignment) << c.name;
    }

    // Columns without room and unbounded ones.
    const auto fixed = LearningArticleImageLayout::fromDeltaStyle({}, QStringLiteral("width:300px;height:120px"));
    const double inf = std::numeric_limits<double>::infinity();
    // A column with no room gives 0 and not a negative width. An infinite or undefined column
    // cannot cap anything, so the style's own 300 is used.
    EXPECT_EQ(fixed.resolveWidth(0), 0);
    EXPECT_EQ(fixed.resolveWidth(-10), 0);
    EXPECT_EQ(fixed.resolveWidth(inf), 300);
    EXPECT_EQ(fixed.resolveWidth(std::numeric_limits<double>::quiet_NaN()), 300);
    // With neither a style nor a bounded column there is nothing to derive a width from, and 640
    // is the fallback.
    EXPECT_EQ(LearningArticleImageLayout().resolveWidth(inf), 640);
    // A cap of 0 yields a height of 0, which differs from the empty result that means no height
    // was given.
    EXPECT_EQ(fixed.resolveHeight(0), 0.0);
    EXPECT_EQ(fixed.resolveHeight(inf), 120.0);
    // A percentage is no length for this parser and gives the empty value, in line with the
    // ignored percent height above.
    EXPECT_EQ(LearningArticleImageLayout::_parseLength(QStringLiteral("50%")), LearningArticleImageLayout::Length{});
}

TEST_F(LearningArticleViewTest, MarkersBecomeThePlayerACardOrATable)
{
    // Five embeds, one for each outcome: a playable video, a page with an address, audio without
    // one, a table without cells and a table with cells. The paragraphs around them make sure that
    // text and blocks mix.
    const QString html = QStringLiteral(
        "<p>开头</p>"
        "<video src=\"https://cdn.example.com/a.mp4\" title=\"示范视频\"></video>"
        "<iframe src=\"https://pages.example.com/talk\" title=\"讲座页面\"></iframe>"
        "<audio title=\"无地址音频\"></audio>"
        "<table></table>"
        "<table><tr><th>人物</th><th>动机</th></tr><tr><td>林澈</td><td>查明父亲失踪的真相，哪怕要背叛师门、与旧友反目</td></tr></table>"
        "<p>结尾</p>");
    LearningArticleRichText *view = showArticle(html, false, fakeVideoBuilder());
    ASSERT_NE(view->viewer(), nullptr);
    ASSERT_EQ(view->document().embeds.size(), 5);

    auto *player = view->findChild<QLabel *>(QStringLiteral("fakePlayer"));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->text(), QStringLiteral("player:https://cdn.example.com/a.mp4"));

    const QList<LearningArticleMediaCard *> cards = view->findChildren<LearningArticleMediaCard *>();
    // The page, the audio and the empty table get cards. A table without rows has nothing to draw,
    // so it falls back to a card instead of an empty grid.
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards.at(0)->title(), QStringLiteral("讲座页面"));
    EXPECT_TRUE(cards.at(0)->isSafe());
    EXPECT_EQ(cards.at(0)->subtitle(), QStringLiteral("使用系统浏览器或播放器打开"));
    EXPECT_EQ(cards.at(1)->title(), QStringLiteral("无地址音频"));
    EXPECT_FALSE(cards.at(1)->isSafe());
    EXPECT_EQ(cards.at(1)->subtitle(), QStringLiteral("媒体地址不可用"));
    EXPECT_EQ(cards.at(2)->title(), QStringLiteral("表格"));
    EXPECT_EQ(cards.at(2)->subtitle(), QStringLiteral("媒体地址不可用"));

    // An unsafe card is inert; a safe one opens its address outside.
    QTest::mouseClick(cards.at(1), Qt::LeftButton, {}, cards.at(1)->rect().center());
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseClick(cards.at(0), Qt::LeftButton, {}, cards.at(0)->rect().center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://pages.example.com/talk")));
    // The card still tries to open its address; the toast comes from the opener's answer and not
    // from a check of the address.
    openerAnswer = false;
    QTest::mouseClick(cards.at(0), Qt::LeftButton, {}, cards.at(0)->rect().center());
    EXPECT_EQ(lastToast(), QStringLiteral("无法打开媒体内容"));

    const QList<LearningArticleTableBlock *> tables = view->findChildren<LearningArticleTableBlock *>();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables.first()->columnCount(), 2);
    // Cells are stored row by row, so with two columns cell 0 is in the header and cell 2 is the
    // first cell of the next row.
    EXPECT_EQ(tables.first()->cells().at(0)->font().weight(), QFont::Medium);
    EXPECT_EQ(tables.first()->cells().at(2)->font().weight(), QFont::Normal);

    // Without a player, the video shows its card.
    LearningArticleRichText *noPlayer = showArticle(html);
    EXPECT_FALSE(noPlayer->findChild<QLabel *>(QStringLiteral("fakePlayer")));
    // The three cards from before and one more for the video, since no builder is there to claim
    // it.
    EXPECT_EQ(noPlayer->findChildren<LearningArticleMediaCard *>().size(), 4);
}

TEST_F(LearningArticleViewTest, AWideTableScrollsSidewaysAndShortRowsAreCompleted)
{
    LearningArticleEmbedData table;
    table.kind = LearningArticleEmbedKind::table;
    table.title = QStringLiteral("表格");
    table.hasHeader = true;
    // Four header cells and a second row with one long cell, so the block has to fill up three
    // cells and wrap the long one.
    table.rows = {{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四")},
                  {QStringLiteral("很长的单元格内容会在单元格宽度里折行显示，而不是把整张表撑开")}};
    auto *holder = new QWidget;
    auto *block = new LearningArticleTableBlock(table, true, holder);
    // No layout manages the block, so the geometry is set by hand, with the height taken from the
    // same static function that tells how much room a table needs.
    block->setGeometry(0, 0, 300, int(LearningArticleTableBlock::blockHeight(table, true)));
    showPage(holder);
    EXPECT_EQ(block->cells().size(), 8); // the short row holds empty cells
    // Two rows of four make eight cells. Cell 4 holds the long text and cell 5 is the first one
    // filled in.
    EXPECT_TRUE(block->cells().at(5)->text().isEmpty());
    // A cell's width is capped, which forces long text to wrap; without the cap one long cell
    // would stretch its whole column.
    EXPECT_LE(block->cells().at(4)->width(), 220);
    // The four columns need more than the 300 pixels given, so the overflow is reached by
    // scrolling and not by squeezing the columns.
    EXPECT_GT(block->scrollArea()->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(block->cells().at(4)->textInteractionFlags() & Qt::TextSelectableByMouse);

    // In a wide block the columns widen evenly and nothing scrolls.
    block->setGeometry(0, 0, 1400, block->height());
    // The scroll range is updated by a layout pass, so the event loop has to turn before it is
    // read.
    advance(0);
    EXPECT_EQ(block->scrollArea()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(LearningArticleViewTest, CopiedTextNamesMarkersAndPictures)
{
    LearningArticleRichText *view = showArticle(QStringLiteral(
        "<p>前文</p><video src=\"https://cdn.example.com/a.mp4\" title=\"标题\"></video>"
        "<p><img src=\"https://img.example.com/a.png\"></p><p>后文</p>"));
    ASSERT_NE(view->viewer(), nullptr);
    // Embeds are single placeholder characters in the document. Copying has to replace them with
    // words, or the pasted text would hold invisible characters where the video and the picture
    // stood.
    view->viewer()->selectAll();
    view->viewer()->copy();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("[标题]"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("[图片]"))) << copied.toStdString();

    // An out-of-range marker is an ordinary picture address.
    LearningArticleEmbedBuilder builder(std::make_shared<const QList<LearningArticleEmbedData>>(), false, {}, {});
    // The embed list is empty, so even index 0 is out of range. A negative index and one that is
    // not a number are turned away as well, and each of them yields no embed instead of reading
    // past the list.
    EXPECT_FALSE(builder.embedFromValue(QStringLiteral("vrek-learning-embed://0")));
    EXPECT_FALSE(builder.embedFromValue(QStringLiteral("vrek-learning-embed://-1")));
    EXPECT_FALSE(builder.embedFromValue(QStringLiteral("vrek-learning-embed://x")));
    // With no embed to go by the builder answers with the picture block, which is how an unmatched
    // marker ends up treated as an image.
    EXPECT_EQ(builder.blockFor(nullptr), LearningArticleEmbedBuilder::Block::image);
}

TEST_F(LearningArticleViewTest, APictureOpensItsPreviewAndAnEmptyOneIsInert)
{
    LearningArticleRichText *view = showArticle(QStringLiteral("<p><img src=\"https://img.example.com/a.png\" style=\"width:50%\"></p>"));
    const QList<LearningArticleImageBlock *> blocks = view->findChildren<LearningArticleImageBlock *>();
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_TRUE(blocks.first()->isActive());
    EXPECT_EQ(blocks.first()->accessibleName(), QStringLiteral("查看文章图片"));
    // The block spans the column and the picture inside it takes the 50% of its style. One pixel
    // of tolerance absorbs the rounding.
    EXPECT_NEAR(blocks.first()->image()->width(), blocks.first()->width() / 2.0, 1.0);
    // The click aims at the centre of the picture. The centre of the block would fall on the
    // picture's right edge, because a left-aligned picture fills only the left half.
    QTest::mouseClick(blocks.first(), Qt::LeftButton, {}, blocks.first()->image()->geometry().center());
    // The dialog comes up over time, so it is looked for only after the clock has moved.
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(QStringLiteral("desktop_image_preview_dialog")));

    LearningArticleImageBlock empty({.url = QString()});
    EXPECT_FALSE(empty.isActive());
    EXPECT_EQ(empty.accessibleName(), QStringLiteral("文章图片暂不可用"));
}

TEST_F(LearningArticleViewTest, OnlyWebAndMailLinksLeaveTheApplication)
{
    using learning_article_links::Outcome;
    struct Case {
        QString url;
        bool answer;
        Outcome outcome;
        QString toast;
    };
    const QList<Case> cases = {
        {QStringLiteral("javascript:alert(1)"), true, Outcome::refused, QStringLiteral("链接地址不可用")},
        {QStringLiteral("file:///etc/passwd"), true, Outcome::refused, QStringLiteral("链接地址不可用")},
        {QStringLiteral("vrek://open"), true, Outcome::refused, QStringLiteral("链接地址不可用")},
        {QStringLiteral(" mailto:editor@example.com "), true, Outcome::opened, QString()},
        {QStringLiteral("https://example.com/a"), true, Outcome::opened, QString()},
        {QStringLiteral("http://example.com/b"), false, Outcome::failed, QStringLiteral("无法打开链接")},
    };
    for (const Case &c : cases) {
        // The list is cleared for each row, so the count below speaks of this address alone.
        opened.clear();
        openerAnswer = c.answer;
        EXPECT_EQ(learning_article_links::launchSafeLink(c.url), c.outcome) << c.url.toStdString();
        // A refused address must not reach the opener at all, while a failed one does: the count
        // tells the two apart even where the toasts look similar.
        EXPECT_EQ(opened.size(), c.outcome == Outcome::refused ? 0 : 1) << c.url.toStdString();
        if (!c.toast.isEmpty()) EXPECT_EQ(lastToast(), c.toast) << c.url.toStdString();
        // Time passes between the rows so that a toast from one is not read as the answer of the
        // next.
        advance(3000);
    }
}

} // namespace
} // namespace learningtest

namespace learningtest {
namespace {

TEST_F(LearningArticleViewTest, ACardBeforeAPlayerKeepsItsOwnHeight)
{
    // The card comes first on purpose: card and player have different heights, and a height taken
    // from the wrong embed would show in the first block or push the second out of place.
    LearningArticleRichText *view = showArticle(
        QStringLiteral("<iframe src=\"https://pages.example.com/talk\" title=\"讲座页面\"></iframe>"
                       "<video src=\"https://cdn.example.com/a.mp4\" title=\"示范视频\"></video><p>尾</p>"),
        true, fakeVideoBuilder());
    const QList<LearningArticleMediaCard *> cards = view->findChildren<LearningArticleMediaCard *>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_NEAR(cards.first()->height(), LearningArticleMediaCard::blockHeight(true), 1.0);
    auto *player = view->findChild<QLabel *>(QStringLiteral("fakePlayer"));
    ASSERT_TRUE(player);
    // Strictly below, so the two widgets do not overlap, which they would if the card's line were
    // laid out shorter than the card.
    EXPECT_GT(player->geometry().top(), cards.first()->geometry().bottom());
    // Each marker stands on its own line.
    QStringList ops;
    for (const DeltaOp &op : view->controller()->delta().ops()) ops << (op.isEmbed() ? QStringLiteral("[embed]") : op.text);
    // Each embed is followed by its own newline. The second newline and the closing paragraph
    // carry the same attributes and therefore merge into the single text op "\n尾\n".
    EXPECT_EQ(ops.join(QLatin1Char('|')), QStringLiteral("[embed]|\n|[embed]|\n尾\n"));
}

TEST_F(LearningArticleViewTest, ALongBodyIsReadOnAWorkerWhileTheViewSaysItIsOnItsWay)
{
    QString html;
    // Paragraphs are added until the body is past the threshold by a margin, so the test follows
    // the constant if it is changed.
    for (int i = 0; html.size() < LearningArticleRichText::kWorkerReadChars + 1000; ++i)
        html += QStringLiteral("<p>第%1段：作者在写一个很长很长的故事。</p>").arg(i);
    // The probe may be called from the worker and from the interface thread, so the list it fills
    // needs a lock.
    QMutex mutex;
    QStringList offThread;
    QThread *const ui = QThread::currentThread();
    // The probe captures local variables by reference. It must be reset before this function ends,
    // and it is reset as soon as the long read is over.
    core::setWorkerProbe([&](const char *what) {
        const QMutexLocker lock(&mutex);
        // Only steps that run away from the interface thread are noted, so finding the name in the
        // list proves that the read was moved and not just that it happened.
        if (QThread::currentThread() != ui) offThread << QString::fromLatin1(what ? what : "");
    });
    // A short body first, so the view already has a viewer when the long one arrives and has to
    // switch to its reading message.
    LearningArticleRichText *view = showArticle(QStringLiteral("<p>短</p>"));
    ASSERT_NE(view->viewer(), nullptr) << "a short body is shown at once";
    view->setHtml(html);
    // Checked without advancing: the state has to change within setHtml itself, or the old body
    // would stay on show as if it were the new one.
    EXPECT_TRUE(view->isReading());
    EXPECT_EQ(view->emptyLabel()->text(), QString::fromUtf8(LearningArticleRichText::kReadingText));
    // The worker runs in real time, so this waits on the real clock with a generous limit, while
    // advance(0) lets the result be delivered to this thread.
    ASSERT_TRUE(testenv::waitUntil([&] {
        advance(0);
        return !view->isReading();
    }, 30000));
    core::setWorkerProbe(nullptr);
    EXPECT_TRUE(offThread.contains(QStringLiteral("LearningArticle.read")));
    ASSERT_NE(view->viewer(), nullptr);
    EXPECT_TRUE(view->controller()->plainText().contains(QStringLiteral("第0段"))) << "the body it read is shown";

    // A newer body given while a long one is read wins, whatever finishes first.
    view->setHtml(html + QStringLiteral("<p>旧的</p>"));
    // The short body is read at once on this thread, so reading is already over while the long
    // read may still be running.
    view->setHtml(QStringLiteral("<p>新的正文</p>"));
    EXPECT_FALSE(view->isReading());
    // The condition is never true, so this spends the full 300 milliseconds. That gives the
    // outdated read a chance to finish and deliver; without the wait the checks below could pass
    // before it had tried.
    testenv::waitUntil([&] {
        advance(0);
        return false;
    }, 300);
    ASSERT_NE(view->viewer(), nullptr);
    EXPECT_TRUE(view->controller()->plainText().contains(QStringLiteral("新的正文")));
    EXPECT_FALSE(view->controller()->plainText().contains(QStringLiteral("旧的")));
}

} // namespace
} // namespace learningtest

namespace learningtest {
namespace {

// A theme switch restyles the body in the new colours but keeps its blocks: the player
// (which may be playing), the pictures and the cards are the same widgets, still over
// their embeds, and the text is the same.
TEST_F(LearningArticleViewTest, AThemeSwitchKeepsThePlayerAndTheBlocksOverTheirEmbeds)
{
    // Starts from a known theme, so the first step of the loop is a real change and not a switch
    // to the same colours.
    setDark(false);
    const QString html = QStringLiteral(
        "<p>开头</p>"
        "<video src=\"https://cdn.example.com/a.mp4\" title=\"示范视频\"></video>"
        "<p><img src=\"https://cdn.example.com/p.png\"></p>"
        "<iframe src=\"https://pages.example.com/talk\" title=\"讲座页面\"></iframe>"
        "<p>结尾</p>");
    LearningArticleRichText *view = showArticle(html, false, fakeVideoBuilder());
    ASSERT_NE(view->viewer(), nullptr);
    // A QPointer turns null when its widget is deleted. Comparing raw pointers would miss a
    // rebuild that happened to reuse the same address.
    const QPointer<QLabel> player(view->findChild<QLabel *>(QStringLiteral("fakePlayer")));
    ASSERT_FALSE(player.isNull());
    QList<QPointer<QWidget>> blocks;
    for (QWidget *w : view->findChildren<LearningArticleImageBlock *>()) blocks << w;
    for (QWidget *w : view->findChildren<LearningArticleMediaCard *>()) blocks << w;
    // One picture and one card. The player is tracked on its own above.
    ASSERT_EQ(blocks.size(), 2);
    const QString text = view->viewer()->toPlainText();
    // Both directions are run on the same view, so what a first switch leaves behind is carried
    // into the second.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "to dark" : "to light");
        setDark(dark);
        advance(50);
        window->grab();
        advance(0);
        // Widgets released with deleteLater die only when their deferred event is handled. Forcing
        // those events here makes a discarded widget vanish now, so the pointer checks cannot pass
        // too early.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(player.isNull()) << "the player goes on";
        for (const QPointer<QWidget> &block : blocks) EXPECT_FALSE(block.isNull()) << "no block was made again";
        // Survival alone is not enough: a second player built beside the first would leave the
        // pointer valid, so the count is checked too.
        EXPECT_EQ(view->findChildren<QLabel *>(QStringLiteral("fakePlayer")).size(), 1);
        EXPECT_EQ(view->viewer()->toPlainText(), text);
        if (player) EXPECT_TRUE(player->isVisible());
    }
}

} // namespace
} // namespace learningtest

namespace learningtest {
namespace {

// A long article (read here, not on a worker): sections of paragraphs and lists, a table
// every third section and a media card every fifth.
QString layeredArticleHtml()
{
    QString html;
    // 36 sections give 36 headings, 144 paragraphs and 72 list items, 252 lines before the embeds.
    // Tables fall on 12 sections and cards on 7, so there are 19 embeds, and the last of them is
    // the table of section 36.
    for (int section = 1; section <= 36; ++section) {
        html += QStringLiteral("<h2>第%1节：冲突与选择</h2>").arg(section);
        for (int p = 0; p < 4; ++p)
            html += QStringLiteral("<p>第%1段：好的冲突让人物<b>不得不选择</b>，而选择要付出<i>代价</i>，"
                                   "<a href=\"https://example.com/%1\">延伸阅读</a>里有更多例子。</p>")
                        .arg(section * 10 + p);
        html += QStringLiteral("<ul><li>外部冲突：环境与对手</li><li>内部冲突：欲望与恐惧</li></ul>");
        if (section % 3 == 0)
            html += QStringLiteral("<table><tr><th>类型</th><th>例子</th></tr><tr><td>第%1节</td><td>追兵逼近城门</td></tr></table>")
                        .arg(section);
        if (section % 5 == 0)
            html += QStringLiteral("<iframe src=\"https://pages.example.com/talk%1\" title=\"讲座%1\"></iframe>").arg(section);
    }
    return html;
}

// Where the layout has put each line of the document: its place and size, empty for a
// line it has not reached. Read without laying anything out.
QList<QRectF> laidOutLines(const RichTextViewer *viewer)
{
    QList<QRectF> places;
    // Each text block adds exactly one entry, laid out or not, so two lists from the same article
    // can be compared index by index.
    for (QTextBlock b = viewer->document()->begin(); b.isValid(); b = b.next()) {
        const QTextLayout *layout = b.layout();
        // A block that has no lines yet gives a null rectangle, which the tests use as the sign
        // that layout has not reached it.
        places.append(layout && layout->lineCount() > 0 ? QRectF(layout->position(), layout->boundingRect().size())
                                                        : QRectF());
    }
    return places;
}

// The viewport rectangles of the document's embeds, in document order.
QList<QRect> embedRects(const RichTextViewer *viewer)
{
    QList<QRect> rects;
    // In the raw text an embed is one object replacement character, and its index equals its
    // position in the document, which embedRect takes.
    const QString text = viewer->document()->toRawText();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == QChar(QChar::ObjectReplacementCharacter)) rects.append(viewer->embedRect(int(i)).toAlignedRect());
    return rects;
}

// The block widgets laid over the embeds, in document order.
QList<QRect> blockWidgetRects(const LearningArticleRichText *view)
{
    // Tables and cards are the only blocks that layeredArticleHtml produces. A picture or a player
    // in that article would have to be added here, or the comparison with the embeds would fail.
    QList<QRect> rects;
    for (QWidget *w : view->findChildren<LearningArticleTableBlock *>()) rects.append(w->geometry());
    for (QWidget *w : view->findChildren<LearningArticleMediaCard *>()) rects.append(w->geometry());
    // The search returns the widgets grouped by type. Blocks stand on lines of their own, so
    // sorting by the top edge restores document order.
    std::sort(rects.begin(), rects.end(), [](const QRect &a, const QRect &b) { return a.top() < b.top(); });
    return rects;
}

// Adds a reference layout and the waiting that goes with it. A test first lays the article out
// completely in one view, then opens it again in a new view and checks that the layout done in
// steps arrives at the same lines. Both must happen at the same window size, since the lines
// depend on the width.
class LearningArticleLayoutTest : public LearningArticleViewTest {
protected:
    // The article laid out all at once at the window's current size: its lines and the
    // number of its embeds.
    QList<QRectF> layoutAllAtOnce(const QString &html)
    {
        LearningArticleRichText *view = showArticle(html);
        EXPECT_NE(view->viewer(), nullptr);
        // A fatal assertion cannot be used in a function that returns a value, so a missing viewer
        // is reported above and an empty list is returned here.
        if (!view->viewer()) return {};
        // Asking Qt's document layout for the total size makes it lay out everything up to the
        // end; the value itself is not needed.
        view->viewer()->document()->documentLayout()->documentSize();
        return laidOutLines(view->viewer());
    }

    // Lets the idle turns run until the layout is `expected`, then paints once.
    bool finishesAs(LearningArticleRichText *view, const QList<QRectF> &expected)
    {
        // The rectangles are compared exactly. The wait ends when the layouts match, and if they
        // never do the result is false, so the caller has to check it.
        const bool same = until([&] { return laidOutLines(view->viewer()) == expected; });
        // The last blocks get their widgets when the view paints, so one paint follows once the
        // lines are in place.
        window->grab();
        advance(0);
        return same;
    }

    // Every embed has its block over its rectangle.
    void expectBlocksOverEmbeds(LearningArticleRichText *view)
    {
        // Count, order and position are compared together, so a missing block, a surplus one or
        // one a pixel off all fail here.
        EXPECT_EQ(blockWidgetRects(view), embedRects(view->viewer()));
    }
};

// The first frame shows the first screen laid out; the rest is laid out in idle turns
// into the same lines as a layout of the whole article at once, each embed with its block.
TEST_F(LearningArticleLayoutTest, ALongArticleShowsItsFirstScreenFirstAndEndsLaidOutAsAllAtOnce)
{
    const QString html = layeredArticleHtml();
    const QList<QRectF> atOnce = layoutAllAtOnce(html);
    // Makes sure that the article is far longer than one screen, without which there would be
    // nothing left for the idle turns.
    ASSERT_GT(atOnce.size(), 200);

    LearningArticleRichText *view = showArticle(html);
    ASSERT_NE(view->viewer(), nullptr);
    // Taken right after the first paint, before the idle turns can go further; waiting here would
    // defeat the two checks on the first and the last line.
    const QList<QRectF> first = laidOutLines(view->viewer());
    ASSERT_EQ(first.size(), atOnce.size());
    EXPECT_FALSE(first.first().isNull()) << "the first screen is laid out";
    EXPECT_TRUE(first.last().isNull()) << "the end waits for idle turns";
    // embedRects gives one rectangle for each embed, reached or not, so it serves as the full
    // count.
    EXPECT_LT(blockWidgetRects(view).size(), embedRects(view->viewer()).size()) << "blocks below wait for their lines";
    for (qsizetype i = 0; i < first.size(); ++i) {
        if (!first.at(i).isNull()) {
            // Lines laid out early must already be at their final place, otherwise the text would
            // jump under the reader while the rest is added.
            EXPECT_EQ(first.at(i), atOnce.at(i)) << "line " << i;
        }
    }

    EXPECT_TRUE(finishesAs(view, atOnce));
    expectBlocksOverEmbeds(view);
    // Scrolling to the end shows the last blocks where their embeds stand.
    QScrollBar *bar = view->viewer()->verticalScrollBar();
    // The range of the bar is complete only now that the layout is finished, so its maximum is the
    // true end of the article.
    bar->setValue(bar->maximum());
    window->grab();
    advance(0);
    expectBlocksOverEmbeds(view);
    EXPECT_EQ(laidOutLines(view->viewer()), atOnce) << "scrolling lays nothing out again";
}

// A jump to the last embed before the layout has reached it lands on it: the embed is in
// view with its block over it.
TEST_F(LearningArticleLayoutTest, AJumpToTheEndBeforeItIsLaidOutLandsOnIt)
{
    const QString html = layeredArticleHtml();
    const QList<QRectF> atOnce = layoutAllAtOnce(html);
    LearningArticleRichText *view = showArticle(html);
    ASSERT_NE(view->viewer(), nullptr);
    RichTextViewer *viewer = view->viewer();
    // The jump proves something only while the end is not laid out yet, so this is a condition for
    // going on.
    ASSERT_TRUE(laidOutLines(viewer).last().isNull());

    const QString text = viewer->document()->toRawText();
    const int lastEmbed = int(text.lastIndexOf(QChar(QChar::ObjectReplacementCharacter)));
    // Guards the fixture: an embed near the start might already be laid out by the first paint.
    ASSERT_GT(lastEmbed, text.size() / 2);
    QTextCursor cursor(viewer->document());
    cursor.setPosition(lastEmbed);
    viewer->setTextCursor(cursor);
    // Bringing the cursor into view needs the position of its line, so the layout has to be
    // carried on as far as that line before the scroll position can be right.
    viewer->ensureCursorVisible();
    window->grab();
    advance(0);

    const QRect target = viewer->embedRect(lastEmbed).toAlignedRect();
    EXPECT_TRUE(viewer->viewport()->rect().intersects(target)) << "the embed is in view";
    // The exact rectangle has to be among the block widgets, so a block left at a place guessed
    // before the layout arrived does not count.
    EXPECT_TRUE(blockWidgetRects(view).contains(target)) << "its block stands over it";
    // The jump must not disturb what follows: the remaining idle turns still end in the same lines
    // as the reference.
    EXPECT_TRUE(finishesAs(view, atOnce));
    expectBlocksOverEmbeds(view);
}

// A resize while the rest is still being laid out ends as a layout at the new width.
TEST_F(LearningArticleLayoutTest, AResizeMidwayEndsLaidOutAtTheNewWidth)
{
    const QString html = layeredArticleHtml();
    const QSize original = window->size();
    const QSize narrower(original.width() - 220, original.height());
    window->resize(narrower);
    advance(0);
    // The reference for the narrow width is made before the real run, with the window actually at
    // that width.
    const QList<QRectF> narrowAtOnce = layoutAllAtOnce(html);
    window->resize(original);
    advance(0);
    const QList<QRectF> wideAtOnce = layoutAllAtOnce(html);
    // If both widths broke the lines alike, the final comparison could not tell a new layout from
    // a stale one.
    ASSERT_NE(narrowAtOnce, wideAtOnce);

    LearningArticleRichText *view = showArticle(html);
    ASSERT_NE(view->viewer(), nullptr);
    // Confirms that the resize below really comes midway, with lines both laid out and still
    // waiting.
    ASSERT_TRUE(laidOutLines(view->viewer()).last().isNull());
    window->resize(narrower);
    advance(0);
    window->grab();
    advance(0);
    // Lines already placed at the old width have to be laid out again as well; continuing from
    // where the layout stood would leave the top of the article at the wide measure.
    EXPECT_TRUE(finishesAs(view, narrowAtOnce));
    expectBlocksOverEmbeds(view);
}

} // namespace
} // namespace learningtest
