// The size arithmetic of comment images (single boxes, grids, decode sizes) and the
// removal of a deleted comment from a loaded list.

#include "pages/circle/comments/circle_comment_image_sizing.h"
#include "pages/circle/comments/circle_comment_removal.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks plain size arithmetic and one list operation, with no widget or service involved. The
// sizing tests are table-driven: a row holds the input and the numbers expected, and SCOPED_TRACE
// names the row that fails. Missing, zero, infinite and NaN inputs sit beside ordinary ones,
// because the sizing code must give a usable answer for them too. The removal test builds small
// comment trees and looks at both results of a removal: the ids returned and the list changed in
// place.
TEST(CircleCommentImageSizing, SingleBoxesFollowTheImageWithinTheirBounds)
{
    struct Case {
        const char *name;
        std::optional<qint64> width, height;
        double column;
        double boxWidth, boxHeight;
        bool isLong;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 1000 x 500 fits a 260 box as 260 x 130. In a column of 30 the proportional height would be
    // 15, but 40 is kept. A height of exactly four times the width already counts as long and gets
    // 180 x 260; a column of 50 scales that to 50 x 260 / 180 = 72.22.
    const QList<Case> cases{
        {"wide in 600", 1000, 500, 600, 260, 130, false},
        {"wide in 30", 1000, 500, 30, 30, 40, false},
        {"long", 100, 1000, 600, 180, 260, true},
        {"long in 50", 100, 1000, 50, 50, 72.2222, true},
        {"no size", std::nullopt, std::nullopt, 600, 260, 260, false},
        {"zero height", 400, 0, 600, 260, 260, false},
        {"small scaled up", 20, 10, 600, 260, 130, false},
        {"unbounded column", 1000, 500, inf, 260, 130, false},
        {"exactly four times", 100, 400, 600, 180, 260, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CircleCommentImageSizing sizing(c.width, c.height);
        EXPECT_EQ(sizing.isLongImage(), c.isLong);
        const QSizeF box = sizing.singleBox(c.column);
        EXPECT_NEAR(box.width(), c.boxWidth, 0.01);
        EXPECT_NEAR(box.height(), c.boxHeight, 0.01);
    }
    EXPECT_TRUE(CircleCommentImageSizing(100, 100).singleBox(-5).isEmpty()) << "a negative width shows nothing";
    EXPECT_TRUE(CircleCommentImageSizing(100, 100).singleBox(0).isEmpty());
}

TEST(CircleCommentImageSizing, GridsTakeTwoColumnsForFourAndAtMostThreeOtherwise)
{
    struct Case {
        int count;
        double column;
        int columns;
        double tile, width;
    };
    // Tiles stop at 112 with gaps of 8, so two columns take 2 x 112 + 8 = 232 and three take 352.
    // In a column of 100 three tiles would shrink to 28, so two of 46 fill it instead.
    const QList<Case> cases{
        {4, 400, 2, 112, 232}, {5, 400, 3, 112, 352}, {3, 100, 2, 46, 100}, {2, 400, 2, 112, 232},
        {9, 30, 1, 30, 30},    {9, 1000, 3, 112, 352}, {6, std::numeric_limits<double>::quiet_NaN(), 3, 112, 352},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.column);
        const auto grid = CircleCommentImageSizing::grid(c.count, c.column);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_NEAR(grid.tile, c.tile, 0.01);
        EXPECT_NEAR(grid.width, c.width, 0.01);
    }
}

TEST(CircleCommentImageSizing, DecodeSizesAreBoundedByTheBoxTheImageAndAMegapixel)
{
    struct Case {
        const char *name;
        std::optional<qint64> width, height;
        QSizeF box;
        bool cover;
        double ratio;
        QSize decoded;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Cover scales by the shorter side: 2000 x 1000 over a 112 square needs 224 x 112. Containing
    // the strip gives a height of 1.3, decoded as 1. A 2048 square holds four megapixels, so both
    // sides are halved.
    const QList<Case> cases{
        {"large square at 2x", 4000, 4000, {260, 260}, true, 2, {520, 520}},
        {"thin strip contained", 20000, 100, {260, 260}, false, 1, {260, 1}},
        {"small image never upscaled", 100, 50, {260, 260}, true, 2, {100, 50}},
        {"cover of a wide image", 2000, 1000, {112, 112}, true, 1, {224, 112}},
        {"no dimensions", std::nullopt, std::nullopt, {260, 130}, false, 1, {260, 130}},
        {"odd ratio counts as 1", 4000, 4000, {260, 260}, true, nan, {260, 260}},
        {"unbounded box", std::nullopt, std::nullopt, {std::numeric_limits<double>::infinity(), 100}, true, 1, {1, 100}},
        {"a megapixel at most", 10000, 10000, {2048, 2048}, true, 1, {1024, 1024}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QSize decoded = CircleCommentImageSizing(c.width, c.height).decodeSize(c.box, c.cover, c.ratio);
        EXPECT_EQ(decoded, c.decoded);
        EXPECT_LE(decoded.width(), 4096);
        // The extra 4096 leaves room for rounding: one more pixel on one side adds at most the
        // length of the other.
        EXPECT_LE(double(decoded.width()) * decoded.height(), 1048576.0 + 4096);
    }
    const QSizeF fitted = CircleCommentImageSizing(std::nullopt, 10).fitWithin(QSizeF(300, 200));
    EXPECT_EQ(fitted, QSizeF(200, 200)) << "without dimensions: the square of the smaller side";
}

CircleCommentEntity removalComment(qint64 id, QList<qint64> replies = {})
{
    CircleCommentEntity comment;
    comment.id = id;
    for (const qint64 r : replies) {
        CircleCommentEntity reply;
        // A 0 in the list leaves the id unset and so makes a reply without id.
        if (r) reply.id = r;
        reply.parentId = id;
        reply.rootId = id;
        comment.replies.append(reply);
    }
    return comment;
}

TEST(CircleCommentRemoval, ARootGoesWithItsRepliesAReplyAloneAndAnUnknownIdChangesNothing)
{
    QList<CircleCommentEntity> list{removalComment(1, {7, 8, 0}), removalComment(2, {9})};
    EXPECT_EQ(removeCircleComment(list, 1), (QSet<qint64>{1, 7, 8})) << "a reply without id is skipped";
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().id, 2);

    // Removing a reply must leave its root and its sibling 7 in place.
    list = {removalComment(1, {7, 8})};
    EXPECT_EQ(removeCircleComment(list, 8), (QSet<qint64>{8}));
    ASSERT_EQ(list.size(), 1);
    ASSERT_EQ(list.first().replies.size(), 1);
    EXPECT_EQ(list.first().replies.first().id, 7);

    EXPECT_TRUE(removeCircleComment(list, 42).isEmpty());
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().replies.size(), 1) << "nothing changed";
}

} // namespace
