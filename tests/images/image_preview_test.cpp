// The picture preview: its geometry, its zoom and fit rules, paging, opening rules,
// saving, and the real dialog on the offscreen platform.

#include "image_fixtures.h"
#include "image_ui_fixture.h"

#include "test_env.h"
#include "utils/theme_util.h"
#include "widget/image/desktop_image_preview_content.h"
#include "widget/image/desktop_image_preview_dialog.h"

#include <QFileInfo>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace imagefixtures;
using imagetest::ImageUiTest;

namespace {

// Gives a key and a size but no local file. The geometry and state tests calculate from the
// announced size alone, so nothing has to be loaded.
DesktopImagePreviewItem item(int w, int h, const QString &key = QStringLiteral("https://cdn.example.com/p.jpg"))
{
    return {.key = key, .width = w, .height = h};
}

constexpr double kPreviewEps = 1e-6;

// A local picture announced as `w` × `h`, stored ten times smaller (same aspect ratio
// where the sides divide by ten).
DesktopImagePreviewItem localPicture(int w, int h)
{
    // The counter gives every picture a file name of its own, so a later call does not overwrite a
    // picture that an open preview may still be reading.
    static int counter = 0;
    const QString path = writeFile(testenv::testRoot() + QStringLiteral("/local/p%1.jpg").arg(++counter),
                                   jpeg(std::max(1, w / 10), std::max(1, h / 10)));
    // The size given is the announced one, ten times the stored one, and layout follows it while
    // the file stays small. For 10 × 10 the division gives 1 × 1; the lower bound of 1 covers
    // smaller sides, which would otherwise become 0.
    return {.key = QString(), .file = path, .width = w, .height = h};
}

} // namespace

TEST(ImagePreviewGeometry, DialogSizeAndDisplaySize)
{
    // Both sizes are for the same window: `ordinary` for a normal picture, `longOne` for a long
    // one, which may be taller.
    struct Case {
        QSize window;
        QSize ordinary;
        QSize longOne;
    };
    // The height is the window's less 96, at most 720 for an ordinary picture: 900 gives 804 for a
    // long one and 720 otherwise. The width stops at 980. In the 300 × 200 window the lower bounds
    // win, 280 × 220, and there the dialog is taller than the window.
    const QList<Case> cases = {
        {{1440, 900}, {980, 720}, {980, 804}},
        {{1150, 800}, {980, 704}, {980, 704}},
        {{800, 500}, {704, 404}, {704, 404}},
        {{420, 500}, {360, 404}, {360, 404}},
        {{330, 500}, {306, 404}, {306, 404}},
        {{300, 200}, {280, 220}, {280, 220}},
        {{1440, 1200}, {980, 720}, {980, 1104}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopImagePreviewDialog::dialogSizeFor(c.window, false), c.ordinary) << c.window.width();
        EXPECT_EQ(DesktopImagePreviewDialog::dialogSizeFor(c.window, true), c.longOne) << c.window.width();
    }

    EXPECT_TRUE(ImagePreviewState::isLong(item(1000, 5000), 0));
    EXPECT_FALSE(ImagePreviewState::isLong(item(1000, 5000), 1)); // turned: a panorama
    EXPECT_FALSE(ImagePreviewState::isLong(item(5000, 1000), 0));
    // The second argument counts quarter turns. An odd number swaps the sides, so 5000 × 1000
    // after three turns is judged as 1000 × 5000, a ratio of 5.
    EXPECT_TRUE(ImagePreviewState::isLong(item(5000, 1000), 3));
    EXPECT_TRUE(ImagePreviewState::isLong(item(500, 2000), 2)); // exactly 4.0
    EXPECT_FALSE(ImagePreviewState::isLong({.key = QStringLiteral("x")}, 0)); // size unknown
    EXPECT_EQ(ImagePreviewState::displaySize(item(10, 20), 1), QSizeF(20, 10));

    // Fit-to-width: the whole picture fitted first (enlarged when small), then widened.
    EXPECT_NEAR(ImagePreviewState::fitWidthScale(QSizeF(1000, 5000), QSizeF(980, 804)), 980 / (804 * 0.2), kPreviewEps);
    // A picture limited by its width already fills the page when fitted, so there is nothing left
    // to widen and the scale is 1. The same 1 stands for an unknown size.
    EXPECT_DOUBLE_EQ(ImagePreviewState::fitWidthScale(QSizeF(2000, 1000), QSizeF(980, 720)), 1.0);
    EXPECT_DOUBLE_EQ(ImagePreviewState::fitWidthScale(std::nullopt, QSizeF(980, 720)), 1.0);
    // Fitted to a height of 720 the picture is 0.72 wide, and filling 980 would take a scale of
    // about 1361. The result stops at 80, the same ceiling the wheel zoom meets.
    EXPECT_DOUBLE_EQ(ImagePreviewState::fitWidthScale(QSizeF(1, 1000), QSizeF(980, 720)), 80.0);
}

TEST(ImagePreviewGeometry, SaveNames)
{
    struct Case {
        DesktopImagePreviewItem item;
        QString extension;
    };
    // A local file decides before the key does. The query is cut off first, so `x=1.gif` has no
    // say, and the suffix is put into lower case. Suffixes outside the accepted ones, such as
    // `bmp` and `tiff`, and a missing suffix become `.jpg`.
    const QList<Case> cases = {
        {{.key = QStringLiteral("https://cdn.example.com/a/b.bmp")}, QStringLiteral(".jpg")},
        {{.key = QStringLiteral("https://cdn.example.com/a/b.PNG?x=1.gif")}, QStringLiteral(".png")},
        {{.key = QStringLiteral("memo/2024/pic.webp")}, QStringLiteral(".webp")},
        {{.key = QStringLiteral("https://cdn.example.com/noext")}, QStringLiteral(".jpg")},
        {{.key = QStringLiteral("x.gif"), .file = QStringLiteral("/home/me/Pictures/cat.JPEG")}, QStringLiteral(".jpeg")},
        {{.key = QString(), .file = QStringLiteral("/tmp/a.tiff")}, QStringLiteral(".jpg")},
    };
    for (const auto &c : cases) EXPECT_EQ(DesktopImagePreviewDialog::saveExtension(c.item), c.extension);

    EXPECT_EQ(DesktopImagePreviewDialog::suggestedFileName(QStringLiteral("memo-image"),
                                                           {.key = QStringLiteral("https://cdn.example.com/a.bmp")},
                                                           1767574800123),
              QStringLiteral("memo-image-1767574800123.jpg"));
    // A given name is trimmed and takes the place of the time stamp, so the last argument leaves
    // no trace in the result.
    EXPECT_EQ(DesktopImagePreviewDialog::suggestedFileName(QStringLiteral("circle-image"),
                                                           {.key = QStringLiteral("p.png"), .name = QStringLiteral(" 封面 ")},
                                                           1),
              QStringLiteral("circle-image-封面.png"));
}

TEST(ImagePreviewState, ZoomFitAndDoubleClick)
{
    // Buttons: 1.18 then 1.3924; out from 1.1 clamps to 1, which is the identity.
    ImagePreviewState state({item(800, 600), item(1000, 5000), item(1361, 1200)}, 0);
    // The viewport has to be known before zooming with the buttons, since they zoom around its
    // centre: (490, 360) for 980 × 720.
    state.setViewport(QSizeF(980, 720));
    state.zoomCurrentBy(ImagePreviewState::kZoomInFactor);
    EXPECT_NEAR(state.currentScale(), 1.18, kPreviewEps);
    state.zoomCurrentBy(ImagePreviewState::kZoomInFactor);
    EXPECT_NEAR(state.currentScale(), 1.3924, kPreviewEps);
    EXPECT_TRUE(state.isZoomed());
    // The viewport's centre stays put.
    EXPECT_EQ(state.currentState().matrix.map(QPointF(490, 360)), QPointF(490, 360));
    state.zoomCurrentTo(1.1, QPointF(490, 360));
    state.zoomCurrentBy(ImagePreviewState::kZoomOutFactor);
    // Reaching scale 1 must also drop the shift left over from zooming around a point, or the
    // picture would sit off centre at its normal size. Hence the check for the identity and not
    // just for the scale.
    EXPECT_TRUE(state.currentState().matrix.isIdentity());
    EXPECT_FALSE(state.isZoomed());
    // The matrix looks untouched again, but the user has zoomed by hand, so the automatic fit
    // stays off for this page.
    EXPECT_TRUE(state.currentState().autoFitDisabled);

    // Wheel: a turn away from the user zooms in around the pointer, which stays put.
    state.zoomWithScroll(-120, QPointF(100, 200));
    EXPECT_NEAR(state.currentScale(), 1.12, kPreviewEps);
    EXPECT_EQ(state.currentState().matrix.map(QPointF(100, 200)), QPointF(100, 200));
    // A delta of 0 is treated as a turn towards the user: 1.12 × 0.88 = 0.9856, which falls below
    // the lower bound.
    state.zoomWithScroll(0, QPointF(100, 200)); // 0.9856: clamped to 1, the identity
    EXPECT_TRUE(state.currentState().matrix.isIdentity());
    // Forty steps of 1.12 already pass 80, so eighty of them prove that the scale stops at the
    // ceiling instead of growing on.
    for (int k = 0; k < 80; ++k) state.zoomWithScroll(-120, QPointF(1, 1));
    EXPECT_DOUBLE_EQ(state.currentScale(), 80.0);

    // An ordinary picture whose fit scale is 1.2: a double click zooms to 1.8 at the
    // click, a second one returns to the identity.
    state.setPage(2);
    EXPECT_TRUE(state.itemState(0).matrix.isIdentity()); // the page left was reset
    // The height limits the fit: 720 / 1200 = 0.6 gives a width of 816.6, and 980 / 816.6 is
    // 1.2001. This explains the coarser tolerance.
    EXPECT_NEAR(state.fitWidthScale(2), 1.2, 1e-3);
    // The press records where the zoom will be centred and `doubleClick` itself takes no position,
    // so the two calls belong in this order.
    state.doubleTapDown(QPointF(300, 400));
    state.doubleClick();
    EXPECT_NEAR(state.currentScale(), 1.8, kPreviewEps);
    EXPECT_EQ(state.currentState().matrix.map(QPointF(300, 400)), QPointF(300, 400));
    state.doubleClick();
    EXPECT_TRUE(state.currentState().matrix.isIdentity());

    // A long picture: fitted to the width from the top; a double click zooms to 1.8 times
    // the fit, the next returns to the fit.
    state.setPage(1);
    // A long picture gets a taller dialog, 804 instead of 720. The fit depends on that height, so
    // the new viewport is set before the fit is asked for.
    state.setViewport(QSizeF(980, 804));
    ASSERT_TRUE(state.autoFitIfDue());
    // The 1 : 5 picture fitted to a height of 804 is 160.8 wide, so filling 980 takes a scale of
    // about 6.09.
    const double fit = 980 / (804 * 0.2);
    EXPECT_NEAR(state.currentScale(), fit, kPreviewEps);
    EXPECT_TRUE(state.currentState().fitWidthMode);
    // This is where the picture lies in the unzoomed page: 160.8 wide and centred. Mapping it
    // through the matrix shows that the fit moves its left and top edges to 0 and does not merely
    // enlarge it.
    const QRectF pictureInPage((980 - 160.8) / 2, 0, 160.8, 804);
    const QRectF shown = state.currentState().matrix.mapRect(pictureInPage);
    EXPECT_NEAR(shown.left(), 0, 1e-6);
    EXPECT_NEAR(shown.top(), 0, 1e-6);
    EXPECT_NEAR(shown.width(), 980, 1e-6);
    EXPECT_FALSE(state.autoFitIfDue()); // already fitted for this viewport
    EXPECT_EQ(state.fitTooltip(), QStringLiteral("还原"));
    state.doubleClick();
    EXPECT_NEAR(state.currentScale(), fit * 1.8, kPreviewEps);
    // While the picture is zoomed beyond the fit, the automatic fit is off so that it cannot undo
    // the user's zoom. Going back to the fit switches it on again.
    EXPECT_TRUE(state.currentState().autoFitDisabled);
    state.doubleClick();
    EXPECT_NEAR(state.currentScale(), fit, kPreviewEps);
    EXPECT_FALSE(state.currentState().autoFitDisabled);
    // The fit button in fit mode restores the identity and stops the automatic fit.
    state.toggleFitWidth();
    EXPECT_TRUE(state.currentState().matrix.isIdentity());
    // The user chose the unfitted view, so asking again for an automatic fit must change nothing,
    // though the picture is still a long one.
    EXPECT_FALSE(state.autoFitIfDue());
    EXPECT_EQ(state.fitTooltip(), QStringLiteral("自适应"));
    state.toggleFitWidth();
    EXPECT_NEAR(state.currentScale(), fit, kPreviewEps);

    // Turning resets the matrix and re-enables the automatic fit; the turned long
    // picture is a panorama now.
    state.rotate(1);
    EXPECT_TRUE(state.currentState().matrix.isIdentity());
    EXPECT_EQ(state.currentState().rotationTurns, 1);
    // After one turn the sides are 5000 × 1000, a height to width ratio of 0.2. Such a picture
    // fills the width once fitted, so the button has nothing to offer and says so.
    EXPECT_FALSE(state.isCurrentLong());
    EXPECT_EQ(state.fitTooltip(), QStringLiteral("已适应"));
    state.rotate(-2);
    // The count is kept between 0 and 3: one turn less two is -1, which is stored as 3.
    EXPECT_EQ(state.currentState().rotationTurns, 3);

    // Panning stays inside the zoomed page; in fit mode only up and down.
    state.setPage(0);
    // At scale 2 around the origin the page measures 1960 × 1608 in a viewport of 980 × 804. The
    // shift can therefore run from 0 to -980 across and from 0 to -804 down; the two pans below go
    // past either end.
    state.zoomCurrentTo(2, QPointF(0, 0));
    state.panBy(QPointF(50, 50));
    EXPECT_EQ(state.currentState().matrix.dx(), 0);
    EXPECT_EQ(state.currentState().matrix.dy(), 0);
    state.panBy(QPointF(-5000, -5000));
    EXPECT_EQ(state.currentState().matrix.dx(), -980);
    EXPECT_EQ(state.currentState().matrix.dy(), -804);
}

TEST(ImagePreviewState, PagesWrapAround)
{
    ImagePreviewState state({item(1, 1), item(1, 1), item(1, 1), item(1, 1)}, 3);
    EXPECT_EQ(state.nextIndex(), 0);
    state.setPage(0);
    EXPECT_EQ(state.previousIndex(), 3);
    // A start index beyond the list is pulled back to the last page, which is 0 for a single item.
    ImagePreviewState clamped({item(1, 1)}, 9);
    EXPECT_EQ(clamped.index(), 0);
}

TEST_F(ImageUiTest, OpeningRules)
{
    // The first item has no source, the second cannot be displayed: opened at index 2,
    // one picture shows, without counter or paging buttons.
    DesktopImagePreviewDialog{.items = {{.key = QStringLiteral("  ")},
                                        {.key = QStringLiteral("https://cdn.example.com/hidden.jpg"), .canDisplay = false},
                                        localPicture(400, 300)},
                              .initialIndex = 2}
        .show();
    advance(300);
    auto *content = topContent<DesktopImagePreviewContent>();
    ASSERT_NE(content, nullptr);
    // Items that cannot be shown are dropped before the pages are built, so the requested index 2
    // must be translated to 0 in the shorter list.
    EXPECT_EQ(content->state().count(), 1);
    EXPECT_EQ(content->state().index(), 0);
    EXPECT_TRUE(content->statusRow()->isHidden());
    EXPECT_TRUE(child(content, QStringLiteral("previewNext"))->isHidden());
    EXPECT_EQ(DialogLayer::dialogs().last().tag(), QStringLiteral("desktop_image_preview_dialog"));
    // The dialog has to be gone before the next attempts, since they check that no dialog is open
    // at all.
    settle(DialogLayer::dismiss());

    // Opened at a picture that cannot be displayed: only the toast.
    DesktopImagePreviewDialog{.items = {localPicture(40, 40), {.key = QStringLiteral("k"), .canDisplay = false}},
                              .initialIndex = 1}
        .show();
    EXPECT_EQ(currentToast(), QStringLiteral("图片不可显示"));
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    // Lets the toast run out, so the next text read is known to come from the next attempt.
    advance(3000);

    // Without a key or a file there is no picture at all, which has a message of its own,
    // different from a picture that exists but cannot be displayed.
    DesktopImagePreviewDialog{.items = {{.key = QString()}}}.show();
    EXPECT_EQ(currentToast(), QStringLiteral("暂无可预览图片"));
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
}

TEST_F(ImageUiTest, LongPicturesOpenFittedAndFollowTheWindow)
{
    // The size of the window fixes every number below: 900 less 96 gives the long dialog its
    // height of 804.
    resizeWindow(QSize(1440, 900));
    DesktopImagePreviewDialog{.items = {localPicture(1000, 5000), localPicture(800, 600), localPicture(10, 10), localPicture(10, 10)},
                              .initialIndex = 0}
        .show();
    advance(300);
    auto *content = topContent<DesktopImagePreviewContent>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->size(), QSize(980, 804));
    EXPECT_EQ(content->statusRow()->chips(), QStringList({QStringLiteral("1 / 4"), QStringLiteral("长图")}));
    EXPECT_NEAR(content->pictureRect(0).width(), 980, 1e-6);
    EXPECT_NEAR(content->pictureRect(0).top(), 0, 1e-6);
    EXPECT_EQ(content->fitButton()->label(), QStringLiteral("还原"));

    // A smaller window: fitted again.
    resizeWindow(QSize(1200, 700));
    advance(50);
    // The height follows the window, 700 less 96, and the fit is computed anew for it: the picture
    // is still 980 wide though the page became lower.
    EXPECT_EQ(content->size(), QSize(980, 604));
    EXPECT_NEAR(content->pictureRect(0).width(), 980, 1e-6);

    // After a wheel zoom it stays as the user left it, also when the window changes.
    QWheelEvent wheel(QPointF(490, 300), content->mapToGlobal(QPointF(490, 300)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle delta of +120 is a turn away from the user. The state counts scrolling the other
    // way round, as -120, so this also checks that the sign is reversed on the way.
    QApplication::sendEvent(content, &wheel);
    const double zoomed = content->state().currentScale();
    // The fit at a height of 604 is 980 / 120.8, about 8.11, and one wheel step multiplies it by
    // 1.12.
    EXPECT_NEAR(zoomed, 980 / (604 * 0.2) * 1.12, 1e-6);
    resizeWindow(QSize(1300, 760));
    advance(50);
    EXPECT_NEAR(content->state().currentScale(), zoomed, 1e-9);

    // Pages: next from a long picture resets it; the ordinary picture is 980 × 720.
    QTest::mouseClick(child(content, QStringLiteral("previewNext")), Qt::LeftButton);
    // Lets the page animation finish; the position is expected to be exactly 1.0 and the animation
    // flag to be off.
    advance(200);
    EXPECT_EQ(content->state().index(), 1);
    EXPECT_FALSE(content->isPagingAnimated());
    EXPECT_DOUBLE_EQ(content->pagePosition(), 1.0);
    EXPECT_TRUE(content->state().itemState(0).matrix.isIdentity());
    EXPECT_EQ(content->statusRow()->chips(), QStringList({QStringLiteral("2 / 4")}));
    EXPECT_EQ(content->size(), QSize(980, 664)); // not long: at most 720, here 760 less 96
    // Still centred in the window after its height changed.
    const QRect placed(content->mapTo(window.get(), QPoint(0, 0)), content->size());
    EXPECT_EQ(placed.center(), QRect(QPoint(0, 0), window->size()).center());
    // Previous twice wraps to the last.
    QTest::mouseClick(child(content, QStringLiteral("previewPrevious")), Qt::LeftButton);
    // The first click leads from page 1 to page 0, the second wraps from 0 to 3. The pause after
    // each click lets one page change end before the next begins.
    advance(200);
    QTest::mouseClick(child(content, QStringLiteral("previewPrevious")), Qt::LeftButton);
    advance(200);
    EXPECT_EQ(content->state().index(), 3);
    QTest::mouseClick(child(content, QStringLiteral("previewNext")), Qt::LeftButton);
    advance(200);
    EXPECT_EQ(content->state().index(), 0);
}

TEST_F(ImageUiTest, ToolbarPinchAndDoubleClicks)
{
    DesktopImagePreviewDialog{.items = {localPicture(1361, 1200)}}.show();
    advance(300);
    auto *content = topContent<DesktopImagePreviewContent>();
    ASSERT_NE(content, nullptr);
    // The labels are compared as a list next, so their order counts as well as their number.
    ASSERT_EQ(content->tools().size(), 6);
    QStringList labels;
    for (auto *b : content->tools()) labels << b->label();
    EXPECT_EQ(labels, QStringList({QStringLiteral("缩小"), QStringLiteral("放大"), QStringLiteral("自适应"),
                                   QStringLiteral("左旋转"), QStringLiteral("右旋转"), QStringLiteral("下载")}));
    EXPECT_EQ(content->toolbarButtonSize(), QSize(36, 36));

    // The tooltip appears after the pointer rested 800 ms.
    auto *zoomIn = child<PreviewToolbarButton>(content, QStringLiteral("previewZoomIn"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(zoomIn, &enter);
    // One millisecond before the delay nothing may show; the single millisecond after it brings
    // the text. Together they pin the delay at exactly 800.
    advance(799);
    EXPECT_EQ(zoomIn->shownTooltip(), QString());
    advance(1);
    EXPECT_EQ(zoomIn->shownTooltip(), QStringLiteral("放大"));

    QTest::mouseClick(zoomIn, Qt::LeftButton);
    QTest::mouseClick(zoomIn, Qt::LeftButton);
    EXPECT_NEAR(content->state().currentScale(), 1.3924, 1e-9);
    // Two steps gave 1.3924, above the fit of about 1.2, and the button then goes to the fit and
    // not to the identity.
    QTest::mouseClick(child(content, QStringLiteral("previewFit")), Qt::LeftButton); // beyond the fit: back to the fit
    EXPECT_NEAR(content->state().currentScale(), content->state().fitWidthScale(0), 1e-9);

    // A pinch where the system delivers one.
    content->state().resetZoom(0);
    const QPointF at = content->mapToGlobal(QPointF(200, 200));
    // The begin and end events carry no zoom of their own; they bracket the interaction, which
    // must be over afterwards. The value 0.5 is an increment, so the scale becomes 1 × (1 + 0.5) =
    // 1.5.
    for (auto [type, value] : {std::pair{Qt::BeginNativeGesture, 0.0}, std::pair{Qt::ZoomNativeGesture, 0.5},
                               std::pair{Qt::EndNativeGesture, 0.0}}) {
        QNativeGestureEvent gesture(type, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 200), QPointF(200, 200),
                                    at, value, QPointF());
        QApplication::sendEvent(content, &gesture);
    }
    EXPECT_NEAR(content->state().currentScale(), 1.5, 1e-9);
    EXPECT_FALSE(content->state().isInteracting());

    // Double clicks: to the identity (above the base), then to 1.8 at the click.
    QTest::mouseDClick(content, Qt::LeftButton, {}, QPoint(300, 300));
    // The scale of 1.5 left by the pinch counts as zoomed, so the first double click resets it.
    // Only the second, starting from the identity, zooms in at the click.
    EXPECT_TRUE(content->state().currentState().matrix.isIdentity());
    QTest::mouseDClick(content, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_NEAR(content->state().currentScale(), 1.8, 1e-9);
    EXPECT_EQ(content->state().currentState().matrix.map(QPointF(300, 300)), QPointF(300, 300));

    // A narrow window: the compact toolbar.
    resizeWindow(QSize(420, 500));
    advance(50);
    EXPECT_EQ(content->width(), 360);
    EXPECT_EQ(content->toolbarButtonSize(), QSize(36, 36));
    resizeWindow(QSize(330, 500));
    advance(50);
    EXPECT_EQ(content->width(), 306);
    // The buttons shrink between dialog widths of 360 and 306: the first still has the full 36
    // pixels, the second has 30.
    EXPECT_EQ(content->toolbarButtonSize(), QSize(30, 30));
}

TEST_F(ImageUiTest, SavesTheCurrentPicture)
{
    const QByteArray bytes = png(40, 30);
    const QString local = writeFile(testenv::testRoot() + QStringLiteral("/pictures/cover.png"), bytes);
    const QString empty = writeFile(testenv::testRoot() + QStringLiteral("/pictures/empty.png"), QByteArray());
    // The second picture is a local file without any bytes. It can be opened and paged to, and its
    // trouble shows only on saving.
    DesktopImagePreviewDialog{.items = {{.key = QString(), .file = local, .width = 40, .height = 30},
                                        {.key = QString(), .file = empty}},
                              .saveNamePrefix = QStringLiteral("memo-image")}
        .show();
    advance(300);
    auto *content = topContent<DesktopImagePreviewContent>();
    ASSERT_NE(content, nullptr);
    auto *download = child<PreviewToolbarButton>(content, QStringLiteral("previewDownload"));

    // Cancelled: nothing happens.
    QTest::mouseClick(download, Qt::LeftButton);
    advance(10);
    // No answer has been set yet, so the file dialog counts as cancelled. The name and the filter
    // it was asked with are recorded all the same and can be checked.
    ASSERT_EQ(files->suggestedNames.size(), 1);
    EXPECT_TRUE(files->suggestedNames[0].startsWith(QStringLiteral("memo-image-")));
    EXPECT_TRUE(files->suggestedNames[0].endsWith(QStringLiteral(".png")));
    EXPECT_EQ(files->groups[0].first().label, QStringLiteral("PNG"));
    EXPECT_EQ(files->groups[0].first().extensions, QStringList({QStringLiteral("png")}));
    // A cancelled save is not a failure, so no toast may appear.
    EXPECT_EQ(currentToast(), QString());

    // Chosen: written, "保存成功"; the button is busy meanwhile.
    const QString target = testenv::testRoot() + QStringLiteral("/out/saved.png");
    QDir().mkpath(QFileInfo(target).absolutePath());
    files->answer = target;
    QTest::mouseClick(download, Qt::LeftButton);
    // A single millisecond lets the save begin but not end, so the busy state can be seen. A
    // disabled button also keeps a second click from starting another save.
    advance(1);
    EXPECT_TRUE(content->state().isSaving());
    EXPECT_EQ(download->label(), QStringLiteral("保存中"));
    EXPECT_FALSE(download->isEnabled());
    // The save does not finish at a fixed moment, so the loop keeps moving the test clock on by 16
    // ms until the state reports the end.
    ASSERT_TRUE(testenv::waitUntil([&] {
        advance(16);
        return !content->state().isSaving();
    }));
    // The picture is saved as the bytes of its file, not encoded anew.
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_EQ(currentToast(), QStringLiteral("保存成功"));
    EXPECT_EQ(download->label(), QStringLiteral("下载"));
    // The success toast has to be gone, because the wait below takes any visible toast as the sign
    // that the next save has ended.
    advance(3000);

    // An empty local file cannot be saved.
    content->goTo(1);
    advance(200);
    QTest::mouseClick(download, Qt::LeftButton);
    // `isSaving` is false before a save starts as well as after it ends, so the toast is needed to
    // tell the two apart.
    ASSERT_TRUE(testenv::waitUntil([&] {
        advance(16);
        return !content->state().isSaving() && !currentToast().isEmpty();
    }));
    EXPECT_EQ(currentToast(), QStringLiteral("图片保存失败，请检查网络或保存位置"));
}

TEST_F(ImageUiTest, PreviewScreens)
{
    const QString tall = writeFile(testenv::testRoot() + QStringLiteral("/p/tall.jpg"), jpeg(400, 2000, 85, 3));
    const QString wide = writeFile(testenv::testRoot() + QStringLiteral("/p/wide.png"), png(640, 400, 5));
    for (const bool dark : {false, true}) {
        // Replaces the stored appearance with the flag of this round. The setter does nothing, so
        // a round cannot write a theme anywhere; `applyTheme` has to follow for the new value to
        // take effect.
        ThemeUtil::setAppearanceStore([dark] { return dark; }, [](bool) -> QCoro::Task<> { co_return; });
        ThemeUtil::applyTheme();
        resizeWindow(QSize(1280, 860));
        // The first two items are local files, one wide and one long. The third carries a `file:`
        // address as its key, which the preview is expected to turn into its error page.
        DesktopImagePreviewDialog{.items = {{.key = QString(), .file = wide, .width = 640, .height = 400},
                                            {.key = QString(), .file = tall, .width = 400, .height = 2000},
                                            {.key = QStringLiteral("file:///not/allowed.png")}},
                                  .initialIndex = 0}
            .show();
        advance(300);
        auto *content = topContent<DesktopImagePreviewContent>();
        ASSERT_NE(content, nullptr);
        // The local pictures decode in workers.
        ASSERT_TRUE(testenv::waitUntil([&] { return content->isPictureSettled(0) && content->isPictureSettled(1); }));
        // One more frame after the decoding, so that the finished pictures are painted before the
        // screen is captured.
        advance(16);
        shoot(dark ? QStringLiteral("images_preview_dark") : QStringLiteral("images_preview_light"));
        content->goTo(1);
        advance(300);
        shoot(dark ? QStringLiteral("images_preview_long_dark") : QStringLiteral("images_preview_long_light"));
        content->goTo(2);
        advance(300);
        // A picture counts as settled when it has failed too, so this wait also ends for the page
        // that shows an error.
        ASSERT_TRUE(testenv::waitUntil([&] { return content->isPictureSettled(2); }));
        shoot(dark ? QStringLiteral("images_preview_error_dark") : QStringLiteral("images_preview_error_light"));
        // The next round opens a new dialog under the other theme, so the present one is closed
        // first.
        settle(DialogLayer::dismiss());
    }
}
