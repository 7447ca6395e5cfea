// Comment images against a loopback storage: the thumbnail states (shown, refused,
// missing, no key, withheld), bounded decoding, the "长图" badge, clicks and the preview
// of every image.

#include "../circle/circle_ui_fixture.h"

#include "test_env.h"

#include "fake_service/fake_service.h"
#include "fake_service/fake_storage_host.h"

#include "pages/circle/comments/circle_comment_image_sizing.h"
#include "pages/circle/comments/circle_comment_images.h"
#include "widget/cached_image.h"
#include "widget/image/desktop_image_preview_dialog.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace circletest {
namespace {

// Encodes a plain one-colour JPEG in memory, so the loopback storage serves a real decodable
// picture of a known pixel size. The buffer writes straight into bytes, which therefore holds the
// finished file once save returns.
QByteArray imagesJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(80, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

class CircleCommentImagesTest : public CircleUiFixture {
protected:
    void SetUp() override
    {
        CircleUiFixture::SetUp();
        storageService = std::make_unique<fake::Service>();
        storage = std::make_unique<fake::StorageHost>(*storageService);
        storageService->route("GET", "/shown.jpg", fake::Reply::bytes(200, imagesJpeg(1600, 1200), "image/jpeg"));
        storageService->route("GET", "/refused.jpg", fake::Reply::bytes(403, QByteArray("no"), "text/plain"));
    }
    void TearDown() override
    {
        CircleUiFixture::TearDown();
        // The fixture is torn down first, while the storage can still answer, and the host goes
        // before the service it was built from in SetUp. Swapping these two resets would leave the
        // host with a dangling reference.
        storage.reset();
        storageService.reset();
    }
    // The path picks one of three key states: a null QString leaves the key as the entity made it,
    // an empty one sets an empty key, and any other is appended to the loopback base URL. The
    // width and height are only what the entity claims and need not match the served file.
    CircleCommentImageEntity image(qint64 id, const QString &path, std::optional<bool> available = std::nullopt,
                                   qint64 width = 1600, qint64 height = 1200)
    {
        CircleCommentImageEntity image;
        image.id = id;
        if (!path.isNull()) image.qiniuKey = path.isEmpty() ? QString() : storageService->baseUrl() + path;
        image.width = width;
        image.height = height;
        image.imageAvailable = available;
        return image;
    }
    CircleCommentImages *show(QList<CircleCommentImageEntity> images, int width = 400)
    {
        auto *view = new CircleCommentImages(std::move(images), page);
        // The view is given the height it asks for at this width, as a layout would, so geometry
        // checks on the view and its tiles see real positions. The page owns the view.
        view->setGeometry(10, 10, width, view->heightForWidth(width));
        view->show();
        advance(0);
        return view;
    }
    bool settled(CircleCommentImages *view)
    {
        // Any state but loading counts as settled, failures included, so callers still have to
        // check which state was reached. Each poll advances the fixture a little to let the loads
        // move on.
        return testenv::waitUntil([&] {
            advance(10);
            for (auto *thumb : view->thumbnails())
                if (thumb->image()->state() == CachedImage::State::loading) return false;
            return true;
        });
    }
    std::unique_ptr<fake::Service> storageService;
    std::unique_ptr<fake::StorageHost> storage;
};

TEST_F(CircleCommentImagesTest, EachThumbnailShowsItsStateAndDecodesNoLargerThanItsBox)
{
    // The order matters: the tile at index i is compared with row i of the expected table below.
    auto *view = show({image(1, QStringLiteral("/shown.jpg")), image(2, QStringLiteral("/refused.jpg")),
                       image(3, fake::StorageHost::objectPath(QStringLiteral("nowhere.jpg"))), image(4, QString()),
                       image(5, QStringLiteral("/shown.jpg"), false)});
    ASSERT_EQ(view->thumbnails().size(), 5);
    ASSERT_TRUE(settled(view));
    struct Expected {
        CachedImage::State state;
        QString text;
    };
    const QList<Expected> expected{{CachedImage::State::loaded, {}},
                                   {CachedImage::State::accessDenied, QStringLiteral("图片不可访问")},
                                   {CachedImage::State::error, QStringLiteral("图片无法访问")},
                                   {CachedImage::State::empty, QStringLiteral("暂无图片")},
                                   {CachedImage::State::unavailable, QStringLiteral("图片不可显示")}};
    const double ratio = view->devicePixelRatioF();
    for (int i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        CircleCommentThumbnail *thumb = view->thumbnails()[i];
        EXPECT_EQ(thumb->image()->state(), expected[i].state);
        EXPECT_EQ(thumb->image()->shownText(), expected[i].text);
        EXPECT_EQ(thumb->image()->params().resizePolicy, ImageResizePolicy::fit);
        // The decode size comes from the claimed 1600 x 1200, not from the file. Covering a tile
        // 112 high takes a width of 1600 * 112 / 1200 = 149.3, hence the bound of 150 further
        // down; at a pixel ratio of 1.5 the bounds become 225 and 168.
        const QSize decode = CircleCommentImageSizing(1600, 1200).decodeSize(thumb->box(), true, ratio);
        // Both cache sizes are dereferenced for all five tiles, so even a tile without a key or
        // with a withheld image must carry a decode size.
        EXPECT_EQ(QSize(*thumb->image()->params().cacheWidth, *thumb->image()->params().cacheHeight), decode);
        EXPECT_LE(decode.height(), int(std::ceil(112 * ratio))) << "just enough to cover the tile";
    }
    // The loop checked the size that was asked for; this checks the pixels that were really kept.
    const QImage &decoded = view->thumbnails()[0]->image()->image();
    EXPECT_LE(decoded.width(), int(std::ceil(150 * ratio))) << "never the stored 1600 px";
    EXPECT_LE(decoded.height(), int(std::ceil(112 * ratio)));
    EXPECT_EQ(view->thumbnails()[4]->accessibleName(), QStringLiteral("图片不可显示"));
    EXPECT_EQ(view->thumbnails()[0]->accessibleName(), QStringLiteral("查看评论图片1"));
}

TEST_F(CircleCommentImagesTest, AWithheldImageTakesNoClickButStillReachesThePreview)
{
    auto *view = show({image(1, QStringLiteral("/shown.jpg")), image(2, QStringLiteral("/shown.jpg"), false)});
    ASSERT_TRUE(settled(view));
    CircleCommentThumbnail *withheld = view->thumbnails()[1];
    EXPECT_EQ(withheld->cursor().shape(), Qt::ArrowCursor);
    // The withheld tile is clicked first, since once the other click has opened the preview a
    // check that nothing is showing would prove nothing. The wait equals the one after the second
    // click, so a late dialog is not missed.
    QTest::mouseClick(withheld, Qt::LeftButton);
    advance(300);
    EXPECT_FALSE(DialogLayer::isShowing(QString::fromLatin1(DesktopImagePreviewDialog::kTag)));

    CircleCommentThumbnail *shown = view->thumbnails()[0];
    EXPECT_EQ(shown->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(shown, Qt::LeftButton);
    advance(300);
    EXPECT_TRUE(DialogLayer::isShowing(QString::fromLatin1(DesktopImagePreviewDialog::kTag)));
}

TEST_F(CircleCommentImagesTest, ALongImageIsTopAlignedCoveredAndBadgedWhenThereIsRoom)
{
    // The served file is still 1600 x 1200, so the long treatment can only come from the entity's
    // 100 x 1000. Scaled whole into a height of 260 it would be a strip 26 wide; the box is 180
    // wide instead and the picture covers it from the top.
    auto *wide = show({image(1, QStringLiteral("/shown.jpg"), std::nullopt, 100, 1000)}, 600);
    ASSERT_EQ(wide->thumbnails().size(), 1);
    CircleCommentThumbnail *thumb = wide->thumbnails().first();
    EXPECT_EQ(thumb->box(), QSizeF(180, 260));
    EXPECT_TRUE(thumb->showsLongBadge());
    EXPECT_EQ(thumb->image()->params().fit, ImageFit::cover);
    EXPECT_EQ(thumb->image()->params().alignment, Qt::AlignTop | Qt::AlignHCenter);
    EXPECT_EQ(thumb->accessibleName(), QStringLiteral("查看评论长图1"));

    auto *narrow = show({image(1, QStringLiteral("/shown.jpg"), std::nullopt, 100, 1000)}, 50);
    EXPECT_FALSE(narrow->thumbnails().first()->showsLongBadge()) << "narrower than 64 px";
    // The column is as wide as in the first case, so only the withheld flag can remove the badge.
    auto *withheld = show({image(1, QStringLiteral("/shown.jpg"), false, 100, 1000)}, 600);
    EXPECT_FALSE(withheld->thumbnails().first()->showsLongBadge());

    auto *grid = show({image(1, {}), image(2, {}), image(3, {}), image(4, {})}, 400);
    // Four images make two columns of two, although three tiles would fit in 400 (3 * 112 + 2 * 8
    // = 352). The fourth tile therefore starts at 112 + 8 = 120 both across and down.
    EXPECT_EQ(grid->height(), 112 * 2 + 8);
    EXPECT_EQ(grid->thumbnails()[3]->geometry(), QRect(120, 120, 112, 112));
    auto *none = show({}, 400);
    EXPECT_EQ(none->heightForWidth(400), 0);
}

} // namespace
} // namespace circletest
