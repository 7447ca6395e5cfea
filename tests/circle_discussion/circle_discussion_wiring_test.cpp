// How the running program reaches a post's menu and the report: a right click on a card
// of the community page opens the card's more menu with the application's dialogs, and
// its "投诉帖子" sends the report to the service.

#include "circle_discussion_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page.h"
#include "pages/circle/kit/circle_overlay_menu.h"
#include "pages/circle/feed/circle_post_list_item.h"
#include "pages/circle/moderation/circle_report_dialog.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QTest>

namespace circletest {
namespace {

class CircleDiscussionWiringTest : public CircleDiscussionFixture {
protected:
    CirclePostListItem *cardOf(CirclePage *page, qint64 postId) const
    {
        for (QWidget *w : page->findChildren<QWidget *>())
            if (auto *card = dynamic_cast<CirclePostListItem *>(w); card && card->isVisible() && card->options().post && card->options().post->id == postId)
                return card;
        return nullptr;
    }
    // The row of the open overlay menu that shows `text`.
    QWidget *menuRow(const QString &text) const
    {
        QWidget *menu = DialogLayer::find(CircleOverlayUtil::currentTag()).content();
        if (!menu) return nullptr;
        for (QLabel *label : menu->findChildren<QLabel *>())
            // The label sits in the row's content, which the clickable row holds.
            if (label->text() == text && label->isVisible() && label->parentWidget())
                return label->parentWidget()->parentWidget();
        return nullptr;
    }
};

TEST_F(CircleDiscussionWiringTest, ARightClickOnACardOpensItsMenuAndItsReportReachesTheService)
{
    addDiscussedPost(42, 0);
    auto *page = new CirclePage(std::make_shared<CircleCommunityDialogOpeners>());
    layer->setPage(page);
    ASSERT_TRUE(until([&] { return cardOf(page, 42) != nullptr; }));
    settle();
    CirclePostListItem *card = cardOf(page, 42);
    const QPoint at = card->rect().center();
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, card->mapToGlobal(at));
    QApplication::sendEvent(card, &right);
    advance(300);
    ASSERT_FALSE(CircleOverlayUtil::currentTag().isEmpty()) << "the menu opens";
    QWidget *report = menuRow(QStringLiteral("投诉帖子"));
    ASSERT_TRUE(report);
    QTest::mouseClick(report, Qt::LeftButton);
    advance(300);
    auto *dialog = dynamic_cast<CircleReportDialogContent *>(DialogLayer::find(QString::fromLatin1(CircleReportDialog::kListTag)).content());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->options().targetId, 42);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !interactions->actionBodies.isEmpty(); }));
    EXPECT_EQ(interactions->actionBodies.last().first, QStringLiteral("report"));
    EXPECT_EQ(interactions->actionBodies.last().second["targetType"], "post");
    EXPECT_EQ(interactions->actionBodies.last().second["targetId"], 42);
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("投诉已提交")));
}

} // namespace
} // namespace circletest
