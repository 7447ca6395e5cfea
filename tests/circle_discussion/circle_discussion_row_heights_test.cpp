// The detail's comment rows take their heights from the comments, not from row widgets:
// no row is built to be measured, widgets exist only around the visible rows, and each
// bound row stands in exactly the height the list gave it, also after unfolding replies
// and scrolling to the end.

#include "circle_discussion_fixture.h"

namespace circletest {
namespace {

class CircleDiscussionRowHeightsTest : public CircleDiscussionFixture {
protected:
    // Row widgets held by the list itself rather than its viewport (a row kept to measure with).
    static int measuringRows(CirclePostDetailScrollView *scroll)
    {
        int rows = 0;
        for (QObject *child : scroll->children()) rows += dynamic_cast<CircleCommentItem *>(child) ? 1 : 0;
        return rows;
    }

    // Every bound row of the detail is as high as the list placed it.
    static void expectBoundRowsFit(CirclePostDetailDialogContent *detail, const char *when)
    {
        CirclePostDetailScrollView *scroll = detail->scrollView();
        int bound = 0;
        for (int row = 0; row < detail->commentRows()->rowCount(); ++row) {
            QWidget *widget = scroll->rowWidget(row);
            if (!widget) continue;
            ++bound;
            EXPECT_EQ(scroll->rowRect(row).height(), widget->heightForWidth(widget->width())) << when << ", row " << row;
        }
        EXPECT_GT(bound, 0) << when;
    }
};

TEST_F(CircleDiscussionRowHeightsTest, RowsAreMeasuredWithoutWidgetsAndBoundOnlyNearTheView)
{
    addDiscussedPost(61, 20, {}, 20);
    for (Json &comment : world->commentsOf(61)) {
        // Four replies each, so the rows fold and unfold.
        for (int r = 2; r <= 4; ++r) {
            Json reply = comment["replies"][0];
            reply["id"] = reply["id"].get<qint64>() * 10 + r;
            reply["content"] = "又一条回复，写得长一些好让它在窄的列里折成两行还多一点点";
            reply["richContent"]["parts"][0]["text"] = reply["content"];
            comment["replies"].push_back(reply);
        }
    }
    CirclePostDetailDialogContent *detail = open(61);
    ASSERT_TRUE(commentsSettled(detail));
    ASSERT_EQ(detail->commentRows()->rowCount(), 20);
    CirclePostDetailScrollView *scroll = detail->scrollView();

    // A row measured through a widget would have left a hidden row beside the viewport.
    EXPECT_EQ(measuringRows(scroll), 0);
    EXPECT_LT(scroll->liveRowWidgetCount(), 20);
    expectBoundRowsFit(detail, "opened");

    detail->logic().toggleReplies(detail->logic().state().comments.first());
    advance(0);
    expectBoundRowsFit(detail, "unfolded");

    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    advance(0);
    expectBoundRowsFit(detail, "at the end");
    EXPECT_EQ(measuringRows(scroll), 0);
}

} // namespace
} // namespace circletest
