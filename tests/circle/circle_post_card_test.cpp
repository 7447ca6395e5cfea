// The post card: what it derives from a post (images, cover, title and summary lines,
// first comment, tags and colours), the height it measures without widgets, where each
// click goes, and the five looks in both appearances:
// build/shots/circle_card_{ordinary,simple,special,promoted,status}_{light,dark}.png.

#include "circle_ui_fixture.h"

#include "pages/circle/kit/circle_overlay_menu.h"
#include "pages/circle/post_detail/circle_post_action_util.h"
#include "pages/circle/feed/circle_post_card_model.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_author_avatar.h"
#include "pages/circle/feed/circle_post_list_item.h"
#include "widget/cached_image.h"

#include <QContextMenuEvent>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace circletest {
namespace {

// The default of 800 by 600 is far from a long image; tests of the long cover pass their own size.
CirclePostImageEntity cardImage(const QString &key, qint64 w = 800, qint64 h = 600)
{
    CirclePostImageEntity image;
    image.qiniuKey = key;
    image.width = w;
    image.height = h;
    return image;
}

// A published post with author, topic and first comment filled in but no image, so a card made
// from it has a cover only when the test adds one. Tests start from it and take away or change the
// part they are about.
CirclePostEntity cardPost()
{
    CirclePostEntity post;
    post.id = 42;
    post.status = QStringLiteral("2");
    post.title = QStringLiteral("第一次签约后的更新节奏");
    post.summary = QStringLiteral("日更四千还是六千？说说我这三个月的体会。");
    post.content = QStringLiteral("正文");
    CircleAuthorEntity author;
    author.id = 9;
    author.nick = QStringLiteral("青山");
    post.author = author;
    CircleTopicEntity topic;
    topic.id = 5;
    topic.name = QStringLiteral("新人签约");
    post.topic = topic;
    CirclePostFirstCommentEntity comment;
    comment.authorNick = QStringLiteral("远山");
    comment.content = QStringLiteral("稳定更新最重要");
    post.firstComment = comment;
    post.viewCount = 1200;
    post.commentCount = 3;
    post.likeCount = 0;
    post.publishedAt = QStringLiteral("2020-05-01 08:05:00");
    return post;
}

TEST(CirclePostCardModelTest, TitleSummaryAndFirstCommentFollowTheRules)
{
    struct Case {
        const char *name;
        QString title, summary, content;
        QString shownTitle, shownSummary;
    };
    // The title falls back to the trimmed summary and then to a fixed text. With a title present,
    // a summary equal to it gives way to the content, and content equal to it as well leaves
    // nothing. When the summary has already become the title, the content is not brought in:
    // "summary only" has content and still shows no summary line.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}, QStringLiteral("无标题帖子"), {}},
        {"blanks", QStringLiteral("  "), QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("无标题帖子"), {}},
        {"summary only", {}, QStringLiteral(" 摘要 "), QStringLiteral("正文"), QStringLiteral("摘要"), {}},
        {"summary = title", QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("正文"), QStringLiteral("标题"),
         QStringLiteral("正文")},
        {"all the same", QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("标题"), QStringLiteral("标题"), {}},
        {"title and summary", QStringLiteral("标题"), QStringLiteral("摘要"), QStringLiteral("正文"), QStringLiteral("标题"),
         QStringLiteral("摘要")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CirclePostEntity post;
        // A null string leaves the field unset while a blank one is stored, so "nothing" and
        // "blanks" take different ways to the same result.
        if (!c.title.isNull()) post.title = c.title;
        if (!c.summary.isNull()) post.summary = c.summary;
        if (!c.content.isNull()) post.content = c.content;
        const CirclePostCardModel model(post);
        EXPECT_EQ(model._displayTitle(), c.shownTitle);
        EXPECT_EQ(model._displaySummary(), c.shownSummary);
    }
    CirclePostEntity post;
    CirclePostFirstCommentEntity comment;
    comment.content = QStringLiteral("  好  ");
    post.firstComment = comment;
    // Without a nick the line starts with the general word for a user. Nick and content are both
    // trimmed before they are joined.
    EXPECT_EQ(CirclePostCardModel(post)._firstCommentText(), QStringLiteral("用户：好"));
    post.firstComment->authorNick = QStringLiteral(" 远山 ");
    EXPECT_EQ(CirclePostCardModel(post)._firstCommentText(), QStringLiteral("远山：好"));
    // The content alone decides whether there is a line: blank content drops it although the nick
    // is still set.
    post.firstComment->content = QStringLiteral("   ");
    EXPECT_EQ(CirclePostCardModel(post)._firstCommentText(), QString());
}

TEST(CirclePostCardModelTest, ImagesCoverAndLongImages)
{
    CirclePostEntity post;
    post.coverImage = QStringLiteral("cover.png");
    post.imageList = {cardImage(QStringLiteral("a.png"))};
    CirclePostCardModel one(post);
    EXPECT_EQ(one._coverImage(), QStringLiteral("a.png")) << "the image list wins over the cover";
    EXPECT_EQ(one._displayImages().size(), 1);

    // An image without a key is dropped before the count, so one of the two remains and the cover
    // is taken from usable images.
    post.imageList = {cardImage(QString()), cardImage(QStringLiteral("b.png"))};
    EXPECT_EQ(CirclePostCardModel(post)._previewImages().size(), 1) << "images without key are left out";

    // With an empty list the cover string stands in as a single image. It is trimmed, and the
    // availability flag set here belongs to it.
    post.imageList.clear();
    post.coverImage = QStringLiteral("  cover.png ");
    post.coverImageAvailable = false;
    CirclePostCardModel cover(post);
    ASSERT_EQ(cover._displayImages().size(), 1);
    EXPECT_EQ(cover._coverImage(), QStringLiteral("cover.png"));
    EXPECT_FALSE(cover._coverImageAvailable());

    post.coverImage.reset();
    EXPECT_TRUE(CirclePostCardModel(post)._coverImage().isEmpty());

    // The limit is a height of four times the width: 300 x 4 = 1200 is long, 1199 is not. A width
    // of 0 has to be ruled out separately, because 1200 would pass any multiple of 0.
    post.imageList = {cardImage(QStringLiteral("long.png"), 300, 1200)};
    EXPECT_TRUE(CirclePostCardModel(post).isLongCover());
    post.imageList = {cardImage(QStringLiteral("long.png"), 300, 1199)};
    EXPECT_FALSE(CirclePostCardModel(post).isLongCover());
    post.imageList = {cardImage(QStringLiteral("x.png"), 0, 1200)};
    EXPECT_FALSE(CirclePostCardModel(post).isLongCover());
}

TEST(CirclePostCardModelTest, TagsInOrderWithTheirColours)
{
    // Sets each source of a tag at once, so that the single comparison below checks the order as
    // well as the texts. Two further tags come from the constructor's flags and not from the post.
    CirclePostEntity post;
    post.status = QStringLiteral("3");
    post.commentClosed = true;
    post.top = true;
    post.essence = true;
    post.poll = CirclePollEntity();
    post.poll->multipleChoice = true;
    post.redPacket = CircleRedPacketEntity();
    post.aiGenerated = true;
    QStringList texts;
    const auto tags = CirclePostCardModel(post, true, true)._tagList();
    for (const auto &tag : tags) texts << tag.text;
    EXPECT_EQ(texts, (QStringList{"推广", "主页置顶", "未通过", "评论已关闭", "社区置顶", "精华", "多选投票", "积分红包", "AI声明"}));
    // Index 2 is the status tag, since the two tags from the constructor's flags stand before it.
    // A new tag placed ahead of it would shift this index.
    EXPECT_EQ(tags[2].color, CirclePostCardModel::redAccent());
    EXPECT_EQ(CirclePostCardModel(post)._statusColor(), CirclePostCardModel::redAccent());

    CirclePostEntity published;
    published.status = QStringLiteral("2");
    EXPECT_TRUE(CirclePostCardModel(published)._tagList().isEmpty()) << "published has no tag";
    published.poll = CirclePollEntity();
    // A poll is single choice unless it says otherwise. Reading with value(0) gives an empty tag
    // on an empty list, so a missing tag fails the comparison and does not stop the run.
    EXPECT_EQ(CirclePostCardModel(published)._tagList().value(0).text, QStringLiteral("单选投票"));

    CirclePostEntity announcement;
    announcement.announcement = true;
    EXPECT_EQ(CirclePostCardModel(announcement)._specialColor(), CirclePostCardModel::redAccent());
    // The first flag is cleared before the next is set, so that each colour is checked for one
    // kind of special post alone.
    announcement.announcement = false;
    announcement.activity = true;
    EXPECT_EQ(CirclePostCardModel(announcement)._specialColor(), CirclePostCardModel::accentBlue());
    CircleAuthorEntity author;
    author.nick = QStringLiteral(" 编辑部 ");
    announcement.author = author;
    announcement.viewCount = 12345;
    // The nick is trimmed and the views are shortened to one decimal of ten thousand: 12345 /
    // 10000 = 1.2345, shown as 1.2万.
    EXPECT_EQ(CirclePostCardModel(announcement)._specialMetaText(), QStringLiteral("编辑部 · 1.2万浏览"));
}

class CirclePostCardTest : public CircleUiFixture {
protected:
    // Builds a card whose callbacks write a short word to calls, so a test can compare the whole
    // sequence of clicks with one list. The card is laid out at a width of 640 and shown, since
    // the clicks are aimed at the boxes of its finished layout.
    CirclePostListItem *card(const CirclePostEntity &post, bool simple = false, bool promoted = false)
    {
        // The card gets its own copy, so a test may go on changing its post without touching a
        // card already on the page.
        auto shared = std::make_shared<CirclePostEntity>(post);
        CirclePostListItemOptions options;
        options.post = shared;
        options.simpleMode = simple;
        options.promoted = promoted;
        options.onTap = [this] { calls << QStringLiteral("tap"); };
        options.onLike = [this] { calls << QStringLiteral("like"); };
        options.onComment = [this] { calls << QStringLiteral("comment"); };
        // Left unset for an author without id, which is how the card learns that its avatar leads
        // nowhere.
        if (post.author && post.author->id) options.onAuthorTap = [this] { calls << QStringLiteral("author"); };
        options.onImagePreview = [this](const QList<CirclePostImageEntity> &images, int index) {
            calls << QStringLiteral("preview:%1:%2").arg(images.size()).arg(index);
        };
        // Reads the id without a check, so the card must not call this for a topic that has none.
        if (withTopicTap) options.onTopicTap = [this](const CircleTopicEntity &t) { calls << QStringLiteral("topic:%1").arg(*t.id); };
        // The button passes itself as the anchor, while a right click passes none and relies on
        // the position. The two words keep these ways apart.
        options.onMore = [this](QWidget *anchor, QPoint) { calls << (anchor ? QStringLiteral("more:button") : QStringLiteral("more:menu")); };
        auto *item = new CirclePostListItem(std::move(options), page);
        // The height follows from the width, so it is asked for at the same 640 the card is given.
        item->resize(640, item->heightForWidth(640));
        item->show();
        advance(0);
        return item;
    }
    // The point is in the coordinates of the widget clicked, so a child widget such as the avatar
    // needs a point inside its own rectangle, not one in the card.
    void clickAt(QWidget *w, QPoint at)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
        advance(0);
    }
    QStringList calls;
    // Read while card() fills the options, so it has to be set before the card is made; a later
    // change does not reach an existing card.
    bool withTopicTap = true;
};

TEST_F(CirclePostCardTest, EachPlaceReachesItsCallback)
{
    CirclePostEntity post = cardPost();
    post.imageList = {cardImage(QStringLiteral("a.png")), cardImage(QStringLiteral("b.png"))};
    post.redPacket = CircleRedPacketEntity();
    post.redPacket->totalGold = 100;
    CirclePostListItem *item = card(post);
    // A reference into the card, valid only as long as the card lives.
    const CirclePostCardGeometry &g = item->geometryBoxes();
    // Eleven places are used and nine words are expected. The view count and the red packet add
    // nothing to the list, which is why "author" follows directly after "like"; the first comment
    // box and the comment counter both give "comment".
    clickAt(item, g.title.center().toPoint());
    clickAt(item, g.cover.center());
    clickAt(item, g.topicChip.center());
    clickAt(item, g.firstCommentBox.center());
    clickAt(item, g.comment.center());
    clickAt(item, g.like.center());
    clickAt(item, g.views.center());
    clickAt(item, g.redPacket.center());
    ASSERT_TRUE(item->authorAvatar());
    clickAt(item->authorAvatar(), item->authorAvatar()->rect().center());
    clickAt(item->moreButton(), item->moreButton()->rect().center());
    // A simulated right button press does not bring a context menu event by itself, so the event
    // is built and sent to the card directly.
    QContextMenuEvent right(QContextMenuEvent::Mouse, g.title.center().toPoint(), item->mapToGlobal(g.title.center().toPoint()));
    QApplication::sendEvent(item, &right);
    EXPECT_EQ(calls, (QStringList{"tap", "preview:2:0", "topic:5", "comment", "comment", "like", "author", "more:button",
                                  "more:menu"}));
    EXPECT_EQ(item->moreButton()->accessibleName(), QStringLiteral("更多操作"));
}

TEST_F(CirclePostCardTest, PlainPartsDoNothingAndSpecialCardsHaveNoMenu)
{
    CirclePostEntity post = cardPost();
    post.author->id.reset(); // an author without id cannot be opened
    post.topic->id.reset();  // nor a topic without id
    CirclePostListItem *item = card(post);
    ASSERT_TRUE(item->authorAvatar());
    EXPECT_FALSE(item->authorAvatar()->tappable());
    clickAt(item->authorAvatar(), item->authorAvatar()->rect().center());
    clickAt(item, item->geometryBoxes().topicChip.center());
    EXPECT_EQ(calls, QStringList{QStringLiteral("tap")}) << "the avatar's click is the card's; the chip does nothing";

    calls.clear();
    // Switched off before the next card is made. Its topic has an id again, so the missing
    // callback is the only reason left for the chip to stay silent.
    withTopicTap = false;
    post = cardPost();
    CirclePostListItem *plainTopic = card(post);
    clickAt(plainTopic, plainTopic->geometryBoxes().topicChip.center());
    EXPECT_TRUE(calls.isEmpty()) << "without a topic callback the chip is plain";

    CirclePostEntity special = cardPost();
    special.announcement = true;
    CirclePostListItem *notice = card(special);
    EXPECT_FALSE(notice->moreButton());
    EXPECT_FALSE(notice->authorAvatar());
    // The special card has no button, so the right click would be the remaining way to a menu; the
    // same point is then clicked with the left button to show that the card itself still reacts.
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(20, 20), notice->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(notice, &right);
    EXPECT_TRUE(calls.isEmpty()) << "no menu on a special card";
    clickAt(notice, QPoint(20, 20));
    EXPECT_EQ(calls, QStringList{QStringLiteral("tap")});
}

TEST_F(CirclePostCardTest, TheRightClickMenuOpensAtThePointer)
{
    // A window away from the screen's corner, a card away from the page's: screen, window
    // and card coordinates all differ.
    window->move(260, 180);
    advance(0);
    ASSERT_NE(window->mapToGlobal(QPoint(0, 0)), QPoint(0, 0));
    auto shared = std::make_shared<CirclePostEntity>(cardPost());
    // Filled by hand, because card() would only record the request and would leave the card at the
    // page's origin, where card and page coordinates agree and a mix-up would not show.
    CirclePostListItemOptions options;
    options.post = shared;
    options.onMore = [shared](QWidget *anchor, QPoint position) {
        CirclePostActionUtil::showPostMoreMenu(nullptr, anchor, position, shared, {}, {});
    };
    auto *item = new CirclePostListItem(std::move(options), page);
    // An offset that differs in x and y, so swapped or forgotten coordinates move the menu
    // visibly.
    item->setGeometry(120, 90, 640, item->heightForWidth(640));
    item->show();
    advance(0);

    const QPoint at = item->geometryBoxes().title.center().toPoint();
    // The event carries the same point twice, in card and in screen coordinates. The menu has to
    // end up there whichever of the two is passed on.
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, item->mapToGlobal(at));
    QApplication::sendEvent(item, &right);
    advance(0);
    const DialogHandle menu = DialogLayer::find(CircleOverlayUtil::currentTag());
    // The content is looked into only when there is one, so a menu that did not open ends in the
    // assertion and not in a null access.
    QWidget *card = menu.content() ? menu.content()->findChild<QWidget *>(QStringLiteral("circleSmartMenu")) : nullptr;
    ASSERT_TRUE(card);
    // Both corners are mapped to the host, because positions taken from different parents cannot
    // be compared directly.
    EXPECT_EQ(card->mapTo(host, QPoint(0, 0)), item->mapTo(host, at)) << "the menu's corner is where the pointer is";
}

TEST(CirclePostCardLayoutTest, MeasuringCountsTheSameLinesAsTheFullLayout)
{
    // The measuring pass skips what cannot change the height and never cuts a line; its
    // height must still be the full layout's at every width and for every look.
    const QString longText = QStringLiteral("日更四千还是六千？说说我这三个月的体会，以及签约之后编辑的建议和读者的反馈，").repeated(4);
    // Each look is a change applied to a fresh cardPost(), so the looks stay independent of one
    // another and of their order.
    struct Look {
        const char *name;
        std::function<void(CirclePostEntity &)> shape;
    };
    // The shapes cover what adds or removes height: wrapped and explicit lines, missing parts, a
    // full row of tags, a cover, and the special card with and without one. Some capture the long
    // text by reference, so the list must not outlive it.
    const std::vector<Look> looks = {
        {"plain", [](CirclePostEntity &) {}},
        {"long", [&](CirclePostEntity &p) {
             p.title = longText;
             p.summary = longText;
             p.firstComment->content = longText;
         }},
        {"lines", [](CirclePostEntity &p) { p.summary = QStringLiteral("一\n二\n三\n四\n五"); }},
        {"empty", [](CirclePostEntity &p) {
             p.title.reset();
             p.summary.reset();
             p.content.reset();
             p.firstComment.reset();
         }},
        {"tags", [](CirclePostEntity &p) {
             p.status = QStringLiteral("1");
             p.top = p.essence = p.commentClosed = p.aiGenerated = true;
             p.poll = CirclePollEntity();
             p.redPacket = CircleRedPacketEntity();
         }},
        {"cover", [](CirclePostEntity &p) { p.imageList = {cardImage(QStringLiteral("a.png"))}; }},
        {"special", [&](CirclePostEntity &p) {
             p.activity = true;
             p.summary = longText;
         }},
        {"special cover", [&](CirclePostEntity &p) {
             p.announcement = true;
             p.summary = longText;
             p.coverImage = QStringLiteral("c.png");
         }},
    };
    for (const Look &look : looks) {
        CirclePostEntity post = cardPost();
        look.shape(post);
        // Eight looks at four widths in two modes make 64 comparisons. Narrow widths force
        // wrapping and wide ones leave lines short, so a line counted differently by the two
        // passes shows up as a different height.
        for (const int width : {260, 420, 640, 980})
            for (const bool simple : {false, true})
                EXPECT_EQ(CirclePostCardLayout::measure(post, width, simple),
                          CirclePostCardLayout::compute(post, width, simple).height)
                    << look.name << " at " << width << (simple ? " simple" : "");
    }
}

TEST_F(CirclePostCardTest, TheMeasuredHeightIsTheCardsAndSimpleModeDropsCoverAndComment)
{
    CirclePostEntity post = cardPost();
    post.imageList = {cardImage(QStringLiteral("a.png"))};
    for (const bool simple : {false, true}) {
        SCOPED_TRACE(simple);
        CirclePostListItem *item = card(post, simple);
        // The card got its height from heightForWidth(640), so this ties the widget to the
        // measuring a list can do before any card exists.
        EXPECT_EQ(item->height(), CirclePostCardLayout::measure(post, 640, simple));
        EXPECT_EQ(item->geometryBoxes().showCover, !simple);
        // In simple mode the cover widget is not made at all, so there is no hidden one to find.
        EXPECT_EQ(item->coverImage() != nullptr, !simple);
        EXPECT_EQ(item->geometryBoxes().firstCommentBox.isEmpty(), simple);
        EXPECT_FALSE(item->geometryBoxes().summary.isEmpty()) << "the summary stays";
        if (!simple) {
            EXPECT_EQ(item->coverImage()->params().cacheWidth, 384);
        }
    }
    // Counters: 0 likes read "赞", 12345 the short count; no comments read "评论".
    post.likeCount = 0;
    // Zero is shown as the word for the action and not as a number; a count above zero goes
    // through the same formatter as elsewhere in the pages.
    post.commentCount = 0;
    EXPECT_EQ(CirclePostCardLayout::likeText(post), QStringLiteral("赞"));
    EXPECT_EQ(CirclePostCardLayout::commentText(post), QStringLiteral("评论"));
    post.likeCount = 12345;
    EXPECT_EQ(CirclePostCardLayout::likeText(post), CircleStyle::formatCount(12345));
    // An unavailable cover says so.
    CirclePostEntity hidden = cardPost();
    hidden.coverImage = QStringLiteral("c.png");
    // The cover keeps its place and its widget when it is unavailable; only the text takes the
    // place of the picture.
    hidden.coverImageAvailable = false;
    CirclePostListItem *item = card(hidden);
    ASSERT_TRUE(item->coverImage());
    EXPECT_EQ(item->coverImage()->shownText(), QStringLiteral("图片不可显示"));
}

TEST_F(CirclePostCardTest, Screens)
{
    // Takes pictures and compares nothing, so it fails only where building or drawing a card does.
    // The appearance is set before the cards of a round are made.
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");
        struct Look {
            const char *name;
            std::function<void(CirclePostEntity &)> shape;
            // The defaults let most looks leave the two modes out. "promoted" has to spell out
            // false for the first to reach the second.
            bool simple = false;
            bool promoted = false;
        };
        const std::vector<Look> looks = {
            {"ordinary",
             [](CirclePostEntity &p) {
                 // The first image has 300 by 1200, just enough to count as long, so this shot
                 // shows the long cover together with several images.
                 p.imageList = {cardImage(QStringLiteral("a.png"), 300, 1200), cardImage(QStringLiteral("b.png")),
                                cardImage(QStringLiteral("c.png"))};
                 p.redPacket = CircleRedPacketEntity();
                 p.redPacket->totalGold = 15000;
                 p.liked = true;
                 p.likeCount = 12345;
                 p.essence = true;
             }},
            {"simple", [](CirclePostEntity &p) { p.imageList = {cardImage(QStringLiteral("a.png"))}; }, true},
            {"special",
             [](CirclePostEntity &p) {
                 p.announcement = true;
                 p.coverImage = QStringLiteral("cover.png");
             }},
            {"promoted", [](CirclePostEntity &p) { p.poll = CirclePollEntity(); }, false, true},
            {"status",
             [](CirclePostEntity &p) {
                 p.status = QStringLiteral("3");
                 p.commentClosed = true;
                 p.aiGenerated = true;
                 // A nick written like markup, so the shot shows whether it is drawn as plain
                 // text.
                 p.author->nick = QStringLiteral("<b>x</b>");
             }},
        };
        for (const Look &look : looks) {
            // Clears the card of the previous look. Only direct children may be listed: deleting a
            // card deletes its own children too, and a recursive list would then hold pointers to
            // widgets already gone.
            for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) delete child;
            CirclePostEntity post = cardPost();
            look.shape(post);
            CirclePostListItem *item = card(post, look.simple, look.promoted);
            item->move(24, 24);
            // Look and appearance together make the name, so the five looks give ten pictures and
            // none overwrites another.
            shoot(QStringLiteral("circle_card_") + QString::fromLatin1(look.name) + suffix);
        }
    }
}

} // namespace
} // namespace circletest
