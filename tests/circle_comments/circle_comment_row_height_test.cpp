// A comment row's height measured from its texts and metrics, without building the row,
// against the same row built, bound and laid out offscreen: over a table of comments
// (short, long wrapped Chinese text, emoji and stickers, replies folded and unfolded,
// images, tags, deleted, what the viewer may do) in a narrow, a middle and a wide column.

#include "../circle/circle_ui_fixture.h"

#include "pages/circle/comments/circle_comment_content.h"
#include "pages/circle/comments/circle_comment_item.h"

#include <QWidgetItem>

#include <functional>

namespace circletest {
namespace {

CircleCommentPartEntity rowHeightPart(const QString &type, std::optional<QString> text, std::optional<QString> code = {},
                                      std::optional<qint64> user = {})
{
    CircleCommentPartEntity part;
    part.type = type;
    part.text = std::move(text);
    part.code = std::move(code);
    part.userId = user;
    return part;
}

// One id serves as both parent and root: 0 for a root comment, the root's id for a reply.
// rowHeightWithReplies changes the parent afterwards for replies that answer a reply.
CircleCommentEntity rowHeightComment(qint64 id, qint64 authorId, const QString &text, qint64 rootId = 0)
{
    CircleCommentEntity comment;
    comment.id = id;
    comment.parentId = rootId;
    comment.rootId = rootId;
    comment.floorNo = id;
    comment.content = text;
    CircleCommentRichContentEntity rich;
    rich.version = 1;
    rich.parts = {rowHeightPart(QStringLiteral("text"), text)};
    comment.richContent = rich;
    CircleAuthorEntity author;
    author.id = authorId;
    author.nick = QStringLiteral("读者%1").arg(authorId);
    comment.author = author;
    comment.supportCount = 12;
    comment.opposeCount = 1;
    comment.createdAt = QStringLiteral("2026-01-05 08:55:00");
    return comment;
}

// This text is also passed through arg() as part of a reply template, so it must not contain a
// place marker such as %1 of its own.
const QString kLongChinese = QStringLiteral(
    "这一章的转折写得很妙，人物的动机也交代清楚了。不过第三段的节奏稍微有点拖，主角从城门走到客栈用了整整两页，"
    "读者的耐心会被消磨。建议把路上的景物描写压缩一半，把省下来的篇幅留给客栈里那场对峙，那才是本章真正的看点。"
    "另外，反派的台词可以再狠一点，现在读起来像是在讲道理，少了压迫感。期待下一章！");

// The text is a template whose %1 becomes the reply's number. Reply ids are root id * 100 + i, so
// root 9 gets 901 and 902; they stay distinct between roots while a root has fewer than 100
// replies.
CircleCommentEntity rowHeightWithReplies(CircleCommentEntity root, int count, const QString &text)
{
    for (int i = 1; i <= count; ++i) {
        CircleCommentEntity reply = rowHeightComment(*root.id * 100 + i, 30 + i, text.arg(i), *root.id);
        // With root 9, reply 901 answers the root, 902 answers 901, and 903 would answer the root
        // again.
        reply.parentId = i % 2 ? *root.id : *root.id * 100 + i - 1; // every other reply answers a reply
        CircleAuthorEntity target;
        // Each reply names the author before it as its target: reply 2, by user 32, addresses user
        // 31. The first has a target too, user 30, although it answers the root.
        target.id = 30 + i - 1;
        target.nick = QStringLiteral("读者%1").arg(30 + i - 1);
        reply.replyToUser = target;
        root.replies.append(reply);
    }
    return root;
}

CircleCommentImageEntity rowHeightImage(qint64 id, qint64 width, qint64 height)
{
    CircleCommentImageEntity image;
    image.id = id;
    image.width = width;
    image.height = height;
    return image;
}

// A named change to the common viewer's params. It has to set the comment and otherwise touches
// only what makes the case special; the name appears in the failure message.
struct RowHeightCase {
    const char *name;
    std::function<void(CircleCommentItemParams &)> make;
};

// The viewer is user 7 and the post author user 9, while most cases are written by user 8. A
// comment is therefore neither the viewer's own nor the post author's unless a case picks those
// ids.
CircleCommentItemParams rowHeightViewer()
{
    CircleCommentItemParams params;
    params.currentUserId = 7;
    params.postAuthorId = 9;
    params.canCreateComment = true;
    params.canInteract = true;
    return params;
}

const std::vector<RowHeightCase> &rowHeightCases()
{
    // Built on the first call and shared by both tests that walk it. The lambdas run again for
    // every width, so no row sees params changed for an earlier one.
    static const std::vector<RowHeightCase> cases = {
        {"short", [](auto &p) { p.comment = rowHeightComment(1, 8, QStringLiteral("写得真好")); }},
        {"long wrapped Chinese", [](auto &p) { p.comment = rowHeightComment(2, 8, kLongChinese); }},
        {"several paragraphs",
         [](auto &p) { p.comment = rowHeightComment(3, 8, QStringLiteral("第一段\n\n第二段，") + kLongChinese + QStringLiteral("\n结尾")); }},
        {"emoji, mention and sticker",
         [](auto &p) {
             p.comment = rowHeightComment(4, 8, QString());
             p.comment.richContent->parts = {
                 rowHeightPart(QStringLiteral("text"), QStringLiteral("这一章的转折写得很妙，人物的动机也交代清楚了")),
                 rowHeightPart(QStringLiteral("emoji"), QStringLiteral("[基础表情·微笑]"), QStringLiteral("basic/smile")),
                 rowHeightPart(QStringLiteral("mention"), QStringLiteral("@远山"), {}, 9),
                 rowHeightPart(QStringLiteral("emoji"), QStringLiteral("[贴纸]"), QStringLiteral("editor_cat/dear_authors"))};
         }},
        {"emoji only",
         [](auto &p) {
             p.comment = rowHeightComment(5, 8, QString());
             p.comment.richContent->parts = {
                 rowHeightPart(QStringLiteral("emoji"), QStringLiteral("[基础表情·微笑]"), QStringLiteral("basic/smile"))};
         }},
        {"one image", [](auto &p) {
             p.comment = rowHeightComment(6, 8, QStringLiteral("配图"));
             p.comment.images = {rowHeightImage(61, 1200, 900)};
         }},
        {"a long image without text", [](auto &p) {
             p.comment = rowHeightComment(7, 8, QString());
             p.comment.content = QString();
             // The plain content and the parts are both emptied, so the height comes from the
             // image without any line of text.
             p.comment.richContent->parts.clear();
             p.comment.images = {rowHeightImage(71, 400, 3000)};
         }},
        {"five images", [](auto &p) {
             p.comment = rowHeightComment(8, 8, kLongChinese);
             for (int i = 0; i < 5; ++i) p.comment.images.append(rowHeightImage(80 + i, 800, 800));
         }},
        {"two replies", [](auto &p) {
             p.comment = rowHeightWithReplies(rowHeightComment(9, 8, QStringLiteral("根评论")), 2, QStringLiteral("第%1条回复"));
         }},
        {"six replies folded", [](auto &p) {
             // Only three of the six replies show while folded. Each one is long, so counting a
             // hidden reply would throw the height off by several lines, not by a few pixels.
             p.comment = rowHeightWithReplies(rowHeightComment(10, 8, QStringLiteral("根评论")), 6,
                                              QStringLiteral("第%1条回复：") + kLongChinese);
         }},
        {"six replies unfolded", [](auto &p) {
             p.comment = rowHeightWithReplies(rowHeightComment(11, 8, kLongChinese), 6, QStringLiteral("第%1条回复"));
             p.repliesExpanded = true;
         }},
        {"the post author's pinned comment with a red packet", [](auto &p) {
             p.comment = rowHeightComment(12, 9, QStringLiteral("作者来了"));
             p.comment.top = true;
             p.comment.redPacketClaimed = true;
             p.comment.redPacketGold = 20;
             p.isCommunityManager = true;
         }},
        {"a red packet without gold, a reply by the post author", [](auto &p) {
             p.comment = rowHeightWithReplies(rowHeightComment(13, 8, QStringLiteral("抢到了")), 1, QStringLiteral("回复%1"));
             p.comment.redPacketClaimed = true;
             // The reply's author becomes the post author. The root's packet has no gold and shows
             // its icon alone, while the reply's carries an amount, so both forms are measured in
             // one row.
             p.comment.replies[0].author->id = 9;
             p.comment.replies[0].redPacketClaimed = true;
             p.comment.replies[0].redPacketGold = 5;
         }},
        {"deleted with a deleted reply", [](auto &p) {
             p.comment = rowHeightWithReplies(rowHeightComment(14, 8, QStringLiteral("已删")), 2, QStringLiteral("回复%1"));
             // The root and its second reply are deleted, while the first reply stays, so deleted
             // and ordinary contents are added up together.
             p.comment.deleted = true;
             p.comment.replies[1].deleted = true;
         }},
        {"own comment, reacting and deleting", [](auto &p) {
             // User 7 is the viewer, so this row offers delete; its reaction and its deletion are
             // both marked as running.
             p.comment = rowHeightComment(15, 7, QStringLiteral("我自己的评论"));
             p.comment.myReaction = 1;
             p.reactingCommentIds = {15};
             p.deletingCommentIds = {15};
         }},
        {"a reader who may not comment nor react", [](auto &p) {
             p.comment = rowHeightWithReplies(rowHeightComment(16, 8, kLongChinese), 2, QStringLiteral("回复%1"));
             // Without the right to interact the row has no reaction buttons, and clearing the
             // viewer makes it a logged-out reader's row.
             p.canCreateComment = false;
             p.canInteract = false;
             p.currentUserId.reset();
         }},
        {"no floor nor time, no author", [](auto &p) {
             p.comment = rowHeightComment(17, 8, QStringLiteral("匿名"));
             // With neither floor nor time the meta text is empty, and there is no author to name
             // either, so the author line is measured at its barest.
             p.comment.floorNo.reset();
             p.comment.createdAt.reset();
             p.comment.author.reset();
         }},
    };
    return cases;
}

class CircleCommentRowHeightTest : public CircleUiFixture {};

TEST_F(CircleCommentRowHeightTest, TheMeasuredHeightIsTheBoundRowsHeight)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        for (const RowHeightCase &c : rowHeightCases()) {
            for (const int width : {240, 520, 900}) {
                CircleCommentItemParams params = rowHeightViewer();
                c.make(params);
                // Measured from the params alone, before any row exists, so nothing laid out can
                // influence the number.
                const int measured = CircleCommentItem::measureHeight(params, width);
                // Bound the way the list binds a pooled row: made once, given its params, placed
                // at the measured height and shown.
                auto *item = new CircleCommentItem(CircleCommentItemParams{}, page);
                item->setParams(params);
                item->setGeometry(0, 0, width, measured);
                item->show();
                advance(0);
                // The comparison is exact: a list that places rows by the measured height would
                // cut a row or leave a gap if the two differed by even a pixel.
                EXPECT_EQ(measured, item->heightForWidth(width))
                    << c.name << " at " << width << (dark ? " (dark)" : "");
                delete item;
            }
        }
    }
    setDark(false);
}

TEST_F(CircleCommentRowHeightTest, ARowNeverPlacedAnswersItsHeightAtTheAskedWidth)
{
    // What a list that measures through a bound widget reads: the row made and given its
    // params, never placed nor shown. Its contents must not keep the minimum heights of
    // their text wrapped at Qt's first width of 100 px.
    for (const RowHeightCase &c : rowHeightCases()) {
        for (const int width : {240, 520, 900}) {
            CircleCommentItemParams params = rowHeightViewer();
            c.make(params);
            auto *item = new CircleCommentItem(CircleCommentItemParams{}, page);
            item->setParams(params);
            // Unlike in the test above, the row has no geometry when it is asked, so its answer
            // must depend on the width passed in and not on its current size.
            EXPECT_EQ(item->heightForWidth(width), CircleCommentItem::measureHeight(params, width))
                << c.name << " at " << width;
            delete item;
        }
    }
    // A cut content as the profile's comment rows show it.
    CircleCommentEntity comment = rowHeightComment(21, 8, QStringLiteral("这一章的转折写得很妙，人物的动机也交代清楚了"));
    // The content needs a parent: a layout item takes a parentless widget for a window, treats it
    // as empty and gives no height for a width.
    QWidget row; // not shown yet, as a measured row
    auto *content = new CircleCommentContent(comment, {.fontSize = 13.5, .lineHeight = 1.5}, {}, false, 4, &row);
    // QWidgetItem is what a layout asks, and it raises the answer to the widget's minimum height.
    // A minimum left over from a narrower wrapping would make it larger than the content's own
    // answer at 600, which the last check would catch.
    QWidgetItem asLaidOut(content);
    ASSERT_TRUE(asLaidOut.hasHeightForWidth());
    EXPECT_EQ(asLaidOut.heightForWidth(600), content->heightForWidth(600));
}

TEST_F(CircleCommentRowHeightTest, AContentMeasuresAsItsLaidOutTextAndImages)
{
    // The content measure alone, at widths where its text wraps to different line counts.
    CircleCommentEntity comment = rowHeightComment(20, 8, kLongChinese);
    // One landscape and one portrait image, so the grid's height is added to the wrapped text at
    // each width.
    comment.images = {rowHeightImage(201, 1200, 900), rowHeightImage(202, 900, 1200)};
    CircleCommentTextStyle style;
    style.fontSize = 13.5;
    style.lineHeight = 1.55;
    for (const int width : {160, 360, 700}) {
        // The content lives on the stack although the page is its parent. It is destroyed at the
        // end of each round and leaves the page then, so the page never deletes it.
        CircleCommentContent content(comment, style, {}, false, std::nullopt, page);
        // The height of 100 is a placeholder; only the width bears on the comparison.
        content.setGeometry(0, 0, width, 100);
        content.show();
        advance(0);
        EXPECT_EQ(CircleCommentContent::measureHeight(comment, style, false, width), content.heightForWidth(width))
            << "at " << width;
    }
}

} // namespace
} // namespace circletest
