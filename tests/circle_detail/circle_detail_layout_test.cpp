// What the post detail shows: tag labels and status notices per status, the author's
// "重新编辑", the image grid (columns, long images, the cover, blank keys), the topic
// chip, and the bottom bar for closed comments, a manager on a hidden post and the
// first load.

#include "circle_detail_fixture.h"

#include "pages/circle/post_detail/circle_post_detail_rules.h"

#include <QTest>

namespace circletest {
namespace {

using fake::CircleWorld;
using Json = CircleWorld::Json;
using Rules = CirclePostDetailRules;

// QStringList equality compares length and order as well as wording, so a test that goes through
// this helper also pins the display order of the tags.
QStringList tagTexts(const QList<CirclePostCardTag> &tags)
{
    QStringList texts;
    for (const auto &t : tags) texts << t.text;
    return texts;
}

// Sets just the id, the status and the pending-edit flag; the other fields keep the entity's
// defaults. A test that needs a flag such as commentClosed has to set it on the returned post.
CirclePostEntity detailPost(const std::optional<QString> &status, bool pendingEdit = false)
{
    CirclePostEntity post;
    post.id = 1;
    post.status = status;
    post.pendingEdit = pendingEdit;
    return post;
}

// Runs one table through tagList, shouldShowStatusNotice and statusNotice so that the three stay
// in agreement for a given post, then checks the full tag order and the bottom bar's wording.
TEST(CircleDetailRulesTest, TagsAndNoticesFollowTheStatus)
{
    struct Case {
        std::optional<QString> status;
        bool pendingEdit;
        QString reason;
        QStringList tags;
        QString notice; // "" = none
        QString icon;
    };
    const QString pending = QStringLiteral("这篇帖子已有修改内容在审核中，审核通过后会更新展示；审核完成前暂不能再次编辑。");
    const QString reviewing = QStringLiteral("帖子正在审核中，暂不可评论、点赞、收藏、投票或支持作者。");
    const QString rejected = QStringLiteral("帖子审核未通过，暂不可评论、点赞、收藏、投票或支持作者");
    // A pending edit changes the outcome just for status "2", which then gains a notice but still
    // no tag; status "1" reads the same with or without it. The unknown "9" and a missing status
    // share one fallback notice and carry no tag. A rejection reason is trimmed before it is
    // appended, so "  含有广告  " ends as "。原因：含有广告", while a reason of spaces leaves just the full
    // stop.
    const std::vector<Case> cases = {
        {QStringLiteral("2"), false, {}, {}, {}, {}},
        {QStringLiteral("2"), true, {}, {}, pending, QStringLiteral("pending")},
        {QStringLiteral("1"), true, {}, {QStringLiteral("待审核")}, reviewing, QStringLiteral("hourglass")},
        {QStringLiteral("1"), false, {}, {QStringLiteral("待审核")}, reviewing, QStringLiteral("hourglass")},
        {QStringLiteral("3"), false, QStringLiteral("  含有广告  "), {QStringLiteral("未通过")},
         rejected + QStringLiteral("。原因：含有广告"), QStringLiteral("error")},
        {QStringLiteral("3"), false, QStringLiteral("   "), {QStringLiteral("未通过")}, rejected + QStringLiteral("。"),
         QStringLiteral("error")},
        {QStringLiteral("4"), false, {}, {QStringLiteral("已隐藏")}, QStringLiteral("帖子已隐藏，普通用户暂不可见，也不能继续互动。"),
         QStringLiteral("hidden")},
        {QStringLiteral("5"), true, {}, {QStringLiteral("已删除")}, QStringLiteral("帖子已删除，不能继续查看或互动。"),
         QStringLiteral("delete")},
        {QStringLiteral("9"), false, {}, {}, QStringLiteral("当前帖子暂不可互动。"), QStringLiteral("info")},
        {std::nullopt, false, {}, {}, QStringLiteral("当前帖子暂不可互动。"), QStringLiteral("info")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("status %1, pending %2").arg(c.status.value_or(QStringLiteral("none"))).arg(c.pendingEdit).toStdString());
        CirclePostEntity post = detailPost(c.status, c.pendingEdit);
        post.reviewReason = c.reason;
        EXPECT_EQ(tagTexts(Rules::tagList(post)), c.tags);
        EXPECT_EQ(Rules::shouldShowStatusNotice(post), !c.notice.isEmpty());
        // The first row expects no notice, so there is no text or icon to compare and statusNotice
        // is not called for it.
        if (c.notice.isEmpty()) continue;
        const CirclePostDetailNotice notice = Rules::statusNotice(post);
        EXPECT_EQ(notice.text, c.notice);
        // Matches a fragment of the asset path, so the folder or file extension may change without
        // touching the table.
        EXPECT_TRUE(notice.iconAsset.contains(c.icon)) << notice.iconAsset.toStdString();
    }

    // Every flag, in display order.
    CirclePostEntity flagged = detailPost(QStringLiteral("4"));
    flagged.commentClosed = flagged.top = flagged.announcement = flagged.activity = flagged.essence = true;
    // bottom and feedSelfOnly are switched on but have no entry in the list expected below: they
    // must not produce a tag. The status tag leads the list and the AI tag ends it.
    flagged.aiGenerated = flagged.bottom = flagged.feedSelfOnly = true;
    flagged.poll = CirclePollEntity();
    flagged.poll->multipleChoice = true;
    flagged.redPacket = CircleRedPacketEntity();
    EXPECT_EQ(tagTexts(Rules::tagList(flagged)),
              (QStringList{QStringLiteral("已隐藏"), QStringLiteral("评论已关闭"), QStringLiteral("社区置顶"), QStringLiteral("公告"),
                           QStringLiteral("活动"), QStringLiteral("精华"), QStringLiteral("多选投票"), QStringLiteral("积分红包"),
                           QStringLiteral("AI声明")}));
    // A poll whose multipleChoice is absent counts as single choice, so the tag changes from
    // "多选投票" to "单选投票" instead of vanishing.
    flagged.poll->multipleChoice.reset();
    EXPECT_TRUE(tagTexts(Rules::tagList(flagged)).contains(QStringLiteral("单选投票")));

    // The bottom bar's notice.
    EXPECT_EQ(Rules::bottomNoticeText(std::nullopt), QStringLiteral("帖子暂不可互动"));
    // These texts are shorter than the header notices for the same statuses. "7" stands for a
    // status without wording of its own and gets the generic text.
    const std::vector<std::pair<QString, QString>> bottoms = {
        {QStringLiteral("1"), QStringLiteral("审核中，暂不可互动")}, {QStringLiteral("3"), QStringLiteral("未通过，暂不可互动")},
        {QStringLiteral("4"), QStringLiteral("已隐藏，暂不可互动")}, {QStringLiteral("5"), QStringLiteral("已删除，暂不可互动")},
        {QStringLiteral("7"), QStringLiteral("当前帖子暂不可互动")},
    };
    for (const auto &[status, text] : bottoms) EXPECT_EQ(Rules::bottomNoticeText(detailPost(status)), text);
    // Status "4" alone would give "已隐藏，暂不可互动"; with comments closed as well, the order of the
    // checks decides which text wins.
    CirclePostEntity closed = detailPost(QStringLiteral("4"));
    closed.commentClosed = true;
    EXPECT_EQ(Rules::bottomNoticeText(closed), QStringLiteral("评论已关闭")) << "closed comments come first";
}

TEST(CircleDetailRulesTest, TheGridTakesKeyedImagesOrTheCoverAndCutsAt720)
{
    // The limit is inclusive: a grid exactly 720 wide still has two columns, and one pixel more
    // gives three.
    EXPECT_EQ(Rules::gridColumns(720), 2);
    EXPECT_EQ(Rules::gridColumns(721), 3);
    // Gaps of 10 come off before the width is divided. Two columns at 720 give (720 - 10) / 2 =
    // 355, and three columns at 730 give (730 - 20) / 3, about 236.7. The height is 0.72 of the
    // tile's width.
    EXPECT_DOUBLE_EQ(Rules::tileSize(720).width(), 355);
    EXPECT_DOUBLE_EQ(Rules::tileSize(720).height(), 355 * 0.72);
    EXPECT_DOUBLE_EQ(Rules::tileSize(730).width(), 710.0 / 3);
    // Four images in two columns make two rows of 255.6 with one gap of 10 between them, 521.2 in
    // total. With no images the height is 0, with no gap counted.
    EXPECT_DOUBLE_EQ(Rules::gridHeight(4, 720), 2 * 355 * 0.72 + 10);
    EXPECT_DOUBLE_EQ(Rules::gridHeight(0, 720), 0);

    // Gives a valid key by default, so the size checks depend on width and height alone and the
    // key tests below can blank or remove it.
    const auto image = [](std::optional<qint64> w, std::optional<qint64> h) {
        CirclePostImageEntity i;
        i.qiniuKey = QStringLiteral("k");
        i.width = w;
        i.height = h;
        return i;
    };
    // An image is long from a height of four times its width: 100x400 qualifies, 100x399 does not.
    // A width of 0 has to be ruled out separately, because 400 >= 4 * 0 would hold; a missing
    // width is not long either.
    EXPECT_TRUE(Rules::isLongImage(image(100, 400)));
    EXPECT_FALSE(Rules::isLongImage(image(100, 399)));
    EXPECT_FALSE(Rules::isLongImage(image(0, 400)));
    EXPECT_FALSE(Rules::isLongImage(image(std::nullopt, 400)));

    CirclePostEntity post;
    CirclePostImageEntity blank = image(10, 10);
    blank.qiniuKey = QStringLiteral("   ");
    CirclePostImageEntity keyless = image(10, 10);
    keyless.qiniuKey.reset();
    post.imageList = {blank, image(1, 1), keyless};
    post.coverImage = QStringLiteral("cover.jpg");
    EXPECT_EQ(Rules::gridImages(post).size(), 1) << "blank and missing keys are skipped; the cover is not added";

    // Once the list has no usable key left, the cover takes its place as a single image. It also
    // carries over the post's coverImageAvailable, so an unavailable cover stays marked as such in
    // the grid.
    post.imageList = {blank};
    post.coverImageAvailable = false;
    const auto cover = Rules::gridImages(post);
    ASSERT_EQ(cover.size(), 1);
    EXPECT_EQ(cover[0].qiniuKey, QStringLiteral("cover.jpg"));
    EXPECT_EQ(cover[0].imageAvailable, false);

    // A cover of spaces is treated like a blank key, which leaves the grid with nothing to show.
    post.coverImage = QStringLiteral("  ");
    EXPECT_TRUE(Rules::gridImages(post).isEmpty());
}

class CircleDetailLayoutTest : public CircleDetailFixture {};

TEST_F(CircleDetailLayoutTest, OnlyTheAuthorOfARejectedPostSeesReEdit)
{
    struct Case {
        const char *name;
        qint64 author;
        QString status;
        std::optional<QString> role;
        bool reEdit;
    };
    // The three rows vary one condition at a time: the author's own rejected post, someone else's
    // rejected post seen by a manager, and the author's own post still under review. Neither the
    // role nor authorship alone is enough.
    const std::vector<Case> cases = {
        {"the author, rejected", 7, QStringLiteral("3"), std::nullopt, true},
        {"a manager, rejected", 1, QStringLiteral("3"), QStringLiteral("1"), false},
        {"the author, under review", 7, QStringLiteral("1"), std::nullopt, false},
    };
    qint64 id = 200;
    // Every round uses a new post id, starting at 201, so a dialog or request from an earlier case
    // cannot be mistaken for the current one. The role is set before the dialog opens.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setRole(c.role);
        addPost(++id, [&](Json &p) {
            p["status"] = c.status.toStdString();
            p["author"] = CircleWorld::author(c.author, QStringLiteral("作者"));
            p["reviewReason"] = "标题党";
        });
        CirclePostDetailDialogContent *detail = open(id);
        ASSERT_TRUE(loaded(detail));
        QWidget *notice = detail->header()->findChild<QWidget *>(QStringLiteral("circleDetailStatusNotice"));
        // The notice must exist in all three cases; otherwise a missing button could simply mean a
        // missing notice.
        ASSERT_NE(notice, nullptr);
        bool found = false;
        for (auto *b : all<QAbstractButton>(notice)) found |= b->text() == QStringLiteral("重新编辑");
        EXPECT_EQ(found, c.reEdit);
        // Closes the dialog before the next round changes the role and opens another post.
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

TEST_F(CircleDetailLayoutTest, TheGridShowsKeyedImagesWithLongLabelsAndOpensThePreview)
{
    // Five entries, one with a blank key, leave four tiles. Tiles 0 to 3 therefore show images 1,
    // 3, 4 and 5, and the 100x400 image sits at index 1. The cover is set as well but must not add
    // a fifth tile.
    addPost(300, [](Json &p) {
        Json images = Json::array();
        images.push_back(CircleWorld::image(1, 300));
        Json blank = CircleWorld::image(2, 300);
        blank["qiniuKey"] = "  ";
        images.push_back(blank);
        images.push_back(CircleWorld::image(3, 300, 100, 400));
        images.push_back(CircleWorld::image(4, 300, 100, 399));
        images.push_back(CircleWorld::image(5, 300));
        p["imageList"] = images;
        p["coverImage"] = "https://img.example.invalid/cover.jpg";
    });
    CirclePostDetailDialogContent *detail = open(300);
    ASSERT_TRUE(loaded(detail));
    const auto grids = all<CircleDetailImageGrid>(detail->header());
    ASSERT_EQ(grids.size(), 1);
    CircleDetailImageGrid *grid = grids.first();
    ASSERT_EQ(grid->tiles().size(), 4);
    // A precondition for the rest: above 720 the grid has three columns, and the wrap position
    // checked below relies on that.
    EXPECT_GT(grid->width(), 720);
    EXPECT_EQ(grid->columns(), 3);
    QList<bool> longs;
    for (QWidget *tile : grid->tiles()) longs << dynamic_cast<CircleDetailImageTile *>(tile)->isLong();
    EXPECT_EQ(longs, (QList<bool>{false, true, false, false}));
    const QSizeF tile = Rules::tileSize(grid->width());
    // Index 3 is the first tile of the second row, so x is 0 and y is one tile height plus the gap
    // of 10. toPoint rounds the fractional height to match the widget's integer geometry.
    EXPECT_EQ(grid->tiles()[3]->geometry().topLeft(), QPointF(0, tile.height() + 10).toPoint()) << "the fourth wraps";
    // The recorded "preview:4@1" means four images opened at index 1: both numbers count the tiles
    // shown, not the five entries of the post.
    QTest::mouseClick(grid->tiles()[1], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dialogs->opened, QStringList{QStringLiteral("preview:4@1")});
}

TEST_F(CircleDetailLayoutTest, TheTopicChipIsTappableOnlyWithAHandler)
{
    // The returned lambda outlives this call, so it copies the pointer; the string literals passed
    // in live for the whole program.
    const auto withTopic = [](const char *name) {
        return [name](Json &p) { p["topic"] = CircleWorld::topic(5, QString::fromUtf8(name)); };
    };
    addPost(400, withTopic("开书"));
    addPost(401, withTopic("开书"));
    addPost(402, withTopic(""));
    QList<qint64> chosen;
    CirclePostDetailOptions options;
    options.postId = 400;
    options.onTopicSelected = [&](const CircleTopicEntity &t) { chosen << t.id.value_or(0); };
    CirclePostDetailDialogContent *detail = open(options);
    ASSERT_TRUE(loaded(detail));
    QWidget *chip = detail->header()->findChild<QWidget *>(QStringLiteral("circleDetailTopicChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->accessibleName(), QStringLiteral("#开书"));
    EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(chip, Qt::LeftButton);
    advance(400);
    EXPECT_EQ(chosen, QList<qint64>{5});
    EXPECT_FALSE(DialogLayer::find(QStringLiteral("circle_post_detail_dialog_400")).isOpen()) << "the detail closes";

    CirclePostDetailDialogContent *plain = open(401);
    ASSERT_TRUE(loaded(plain));
    // The earlier pointer belonged to the first dialog, which has closed, so the chip is looked up
    // again in the new one.
    chip = plain->header()->findChild<QWidget *>(QStringLiteral("circleDetailTopicChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(chip, Qt::LeftButton);
    advance(400);
    EXPECT_TRUE(DialogLayer::find(QStringLiteral("circle_post_detail_dialog_401")).isOpen());

    // A topic with an id but an empty name gets no chip at all, rather than a bare "#".
    CirclePostDetailDialogContent *nameless = open(402);
    ASSERT_TRUE(loaded(nameless));
    EXPECT_EQ(nameless->header()->findChild<QWidget *>(QStringLiteral("circleDetailTopicChip")), nullptr);
}

TEST_F(CircleDetailLayoutTest, TheBottomBarFollowsCommentsStatusAndRole)
{
    struct Case {
        const char *name;
        QString status;
        bool commentClosed;
        std::optional<QString> role;
        QString notice;
        bool interact;
    };
    // Closed comments put up a notice but leave favorite and like usable; a hidden post disables
    // both, even for a manager. The comment button stays enabled in all three cases.
    const std::vector<Case> cases = {
        {"published, comments open", QStringLiteral("2"), false, std::nullopt, QString(), true},
        {"published, comments closed", QStringLiteral("2"), true, std::nullopt, QStringLiteral("评论已关闭"), true},
        {"hidden, seen by a manager", QStringLiteral("4"), false, QStringLiteral("1"), QStringLiteral("已隐藏，暂不可互动"), false},
    };
    qint64 id = 500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setRole(c.role);
        addPost(++id, [&](Json &p) {
            p["status"] = c.status.toStdString();
            p["commentClosed"] = c.commentClosed;
            p["commentCount"] = 12345;
        });
        CirclePostDetailDialogContent *detail = open(id);
        ASSERT_TRUE(loaded(detail));
        EXPECT_EQ(detail->bottomNoticeText(), c.notice);
        EXPECT_EQ(detail->favoriteButton()->isEnabled(), c.interact);
        EXPECT_EQ(detail->likeButton()->isEnabled(), c.interact);
        EXPECT_TRUE(detail->commentButton()->isEnabled());
        // 12345 is shown in units of ten thousand with one decimal: 1.2345 becomes "1.2万".
        EXPECT_EQ(detail->commentButton()->text(), QStringLiteral("1.2万"));
        EXPECT_EQ(detail->manageButton()->isVisibleTo(detail), c.role.has_value());
        testenv::await(DialogLayer::dismissAll(false));
        advance(0);
    }
}

} // namespace
} // namespace circletest
