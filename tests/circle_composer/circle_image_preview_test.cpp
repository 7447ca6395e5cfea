// The post image preview reached from the running community page: a card's cover opens
// the desktop preview on the post's pictures (no longer the unavailable toast), and an
// unavailable picture is refused with "图片不可显示".

#include "composer_view_fixture.h"

#include "pages/circle/circle_community_dialog_openers.h"
#include "pages/circle/circle_page.h"
#include "pages/circle/circle_page_logic.h"
#include "pages/circle/kit/circle_image_preview_dialog.h"
#include "pages/circle/feed/circle_post_list_item.h"
#include "widget/image/desktop_image_preview_dialog.h"

#include <QTest>

namespace composertest {
namespace {

// Reaches the post image preview by a click on a listed card's cover and by showing the dialog
// directly, then looks up the desktop preview by its tag to see whether it opened. The refusal
// case also checks the toast.
class CircleImagePreviewTest : public ComposerViewFixture {};

TEST_F(CircleImagePreviewTest, ACardsCoverOpensThePreview)
{
    auto post = fake::CircleWorld::post(1, QStringLiteral("有图的帖子"));
    post["imageList"] = fake::CircleWorld::Json::array({fake::CircleWorld::image(71, 1), fake::CircleWorld::image(72, 1)});
    world->addPost(post);
    auto *circle = new CirclePage(std::make_shared<CircleCommunityDialogOpeners>());
    layer->setPage(circle);
    advance(0);
    // The card can be looked for only once the refresh has ended and the post is listed.
    ASSERT_TRUE(until([&] { return !circle->logic().refreshing() && circle->listedPosts().size() == 1; }));
    settle();
    CirclePostListItem *card = nullptr;
    ASSERT_TRUE(until([&] {
        // Searches all widgets and picks cards by dynamic cast; hidden ones are skipped because
        // they cannot be clicked.
        for (QWidget *w : circle->findChildren<QWidget *>())
            if (auto *item = dynamic_cast<CirclePostListItem *>(w); item && item->isVisible()) card = item;
        return card != nullptr;
    }));
    // An empty box would put the click somewhere other than on the cover.
    ASSERT_FALSE(card->geometryBoxes().cover.isEmpty());
    QTest::mouseClick(card, Qt::LeftButton, {}, card->geometryBoxes().cover.center());
    advance(0);
    settle();
    EXPECT_TRUE(DialogLayer::find(QString::fromLatin1(DesktopImagePreviewDialog::kTag)).isOpen());
}

TEST_F(CircleImagePreviewTest, AnUnavailablePictureIsRefused)
{
    CirclePostImageEntity hidden;
    hidden.id = 5;
    hidden.qiniuKey = QStringLiteral("circle/hidden.png");
    hidden.imageAvailable = false;
    // The dialog object is a temporary, so the outcome is read from the dialog layer and the
    // toasts.
    CircleImagePreviewDialog({hidden}, 0).show();
    settle();
    EXPECT_FALSE(DialogLayer::find(QString::fromLatin1(DesktopImagePreviewDialog::kTag)).isOpen());
    EXPECT_TRUE(shownToasts().contains(QStringLiteral("图片不可显示")));
}

} // namespace
} // namespace composertest
