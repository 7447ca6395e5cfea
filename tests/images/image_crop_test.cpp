// The crop dialogs: their geometry and colour rules, the rendered results, and the real
// dialogs on the offscreen platform.

#include "image_fixtures.h"
#include "image_ui_fixture.h"

#include "fake_service/fake_service.h"

#include "test_env.h"
#include "utils/image/image_compress_util.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"
#include "widget/image/change_colors.h"
#include "widget/image/image_crop_dialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

using namespace imagefixtures;
using imagetest::ImageUiTest;

namespace {

// Sends one opaque colour through a matrix and returns the channels as doubles, cut to 0–255 but
// not rounded, so fractions such as 72.5 can be compared.
std::array<double, 4> throughMatrix(const ColorMatrix &m, double r, double g, double b)
{
    return ColorFilterGenerator::apply(m, {r, g, b, 255});
}

// Drags a slider's thumb to `value` and lets go.
void dragSlider(ValueSlider *slider, double value)
{
    // The press has to land on the thumb, so it starts where the current value is drawn. Rounding
    // both points to whole pixels means the value reached may differ a little from the one asked
    // for, hence the tolerances in the tests.
    const QPoint from = slider->thumbCentre(slider->value()).toPoint();
    const QPoint to = slider->thumbCentre(value).toPoint();
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // A move names no button as its cause but reports the left one as held; the held button is
    // what makes it a drag and not a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), slider->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &move);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
}

// Four flat quarters: quick to encode at any size.
QByteArray quartersJpeg(int w, int h)
{
    // The fill is the top-left quarter, and the other three are painted over it. Widths of w - w /
    // 2 let odd sizes close without a gap: 5 splits into 2 and 3.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(220, 90, 60));
    QPainter p(&image);
    p.fillRect(QRect(w / 2, 0, w - w / 2, h / 2), QColor(60, 140, 220));
    p.fillRect(QRect(0, h / 2, w / 2, h - h / 2), QColor(240, 200, 80));
    p.fillRect(QRect(w / 2, h / 2, w - w / 2, h - h / 2), QColor(90, 180, 120));
    // The painter is ended before the image is encoded, so that nothing is still drawing on it.
    p.end();
    return encode(image, "jpeg", 90);
}

// Presses, moves once and releases, all in the widget's own coordinates. The whole distance
// arrives in a single move, so clamping sees the full jump at once.
void dragWidget(QWidget *w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

} // namespace

TEST(CropColors, MatricesOfTheEffects)
{
    // Brightness: +100·v above 0, +255·v below.
    EXPECT_EQ(throughMatrix(ColorFilterGenerator::brightness(0.5), 100, 100, 100), (std::array<double, 4>{150, 150, 150, 255}));
    // 200 − 127.5 is 72.5: the matrix result keeps its fraction, and rounding comes later, when a
    // real colour is made.
    EXPECT_EQ(throughMatrix(ColorFilterGenerator::brightness(-0.5), 200, 200, 200),
              (std::array<double, 4>{72.5, 72.5, 72.5, 255}));
    // Each channel is cut off by itself: 250 + 100 stops at 255, while 0 and 10 become 100 and
    // 110, so strong brightness can shift a hue.
    EXPECT_EQ(throughMatrix(ColorFilterGenerator::brightness(1), 250, 0, 10), (std::array<double, 4>{255, 100, 110, 255}));
    // Saturation: f = 4 at 1, f = 0 (grey) at −1, and below −1 as at −1.
    EXPECT_DOUBLE_EQ(ColorFilterGenerator::saturationFactor(1), 4);
    EXPECT_DOUBLE_EQ(ColorFilterGenerator::saturationFactor(-1), 0);
    EXPECT_DOUBLE_EQ(ColorFilterGenerator::saturationFactor(-3), 0);
    const auto grey = throughMatrix(ColorFilterGenerator::saturation(-1), 200, 40, 90);
    // Grey means three equal channels. Their value is the weighted sum 61.72 + 24.376 + 7.38 =
    // 93.476, and as the weights add up to 1, white stays white.
    EXPECT_NEAR(grey[0], grey[1], 1e-9);
    EXPECT_NEAR(grey[1], grey[2], 1e-9);
    EXPECT_NEAR(grey[0], 0.3086 * 200 + 0.6094 * 40 + 0.082 * 90, 1e-9);
    // Hue 1 rotates by π: cos −1, sin 0.
    const ColorMatrix h = ColorFilterGenerator::hue(1);
    EXPECT_NEAR(h[0], 0.213 - 0.787, 1e-9);
    EXPECT_NEAR(h[1], 0.715 + 0.715, 1e-9);
    EXPECT_NEAR(h[2], 0.072 + 0.072, 1e-9);
    EXPECT_NEAR(h[12], 0.072 - 0.928, 1e-9);
    // Exact equality on purpose: an effect at 0 must not disturb a colour even by a rounding
    // error.
    for (const ColorMatrix &m : {ColorFilterGenerator::hue(0), ColorFilterGenerator::saturation(0),
                                 ColorFilterGenerator::brightness(0)})
        EXPECT_EQ(m, ColorFilterGenerator::identity());

    // The stages run hue, then saturation, then brightness, each clamped.
    ChangeColors effects;
    // The two effects are chosen so that their order shows. Red becomes grey 78.693, then gains 50
    // and rounds to 129. Brightness first would give 255, 50, 50 and then grey 113.
    effects.brightness = 0.5;
    effects.saturation = -1;
    const QColor out = effects.apply(QColor(255, 0, 0));
    EXPECT_EQ(out.red(), out.green());
    EXPECT_EQ(out.red(), int(std::lround(0.3086 * 255 + 50)));

    // The picture is so small that a blur of 2 reaches past its borders. The colour stays exact
    // only if nothing from outside the picture is mixed in.
    QImage square(4, 4, QImage::Format_ARGB32);
    square.fill(QColor(10, 20, 30));
    gaussianBlur(square, 2);
    EXPECT_EQ(square.pixelColor(2, 2), QColor(10, 20, 30)); // a flat colour stays flat
}

TEST(CropGeometry, FreeCrop)
{
    // Each row gives the pixel size, where the picture lies in the 300 × 300 area, the result
    // pixels per area unit, and the result size for the whole picture.
    struct Case {
        QSize pixels;
        QRectF picture;
        double ratio;
        QSize whole;
    };
    // The picture is fitted into the area and the ratio is pixels per unit, at most 10. 4000 / 300
    // would be 13.3, so it is held at 10 and the whole picture gives 3000 × 2250 instead of its
    // full size. 1800 / 225 is 8 and loses nothing. A small picture has a ratio below 1 and is not
    // enlarged.
    const QList<Case> cases = {
        {{4000, 3000}, {0, 37.5, 300, 225}, 10, {3000, 2250}},
        {{1800, 2400}, {37.5, 0, 225, 300}, 8, {1800, 2400}},
        {{200, 100}, {0, 75, 300, 150}, 200.0 / 300, {200, 100}},
        {{3000, 3000}, {0, 0, 300, 300}, 10, {3000, 3000}},
    };
    for (const auto &c : cases) {
        FreeCropState s;
        s.setPicture(c.pixels);
        EXPECT_EQ(s.picture(), c.picture) << c.pixels.width();
        EXPECT_NEAR(s.captureRatio(), c.ratio, 1e-9);
        // A new picture starts with the crop over all of it.
        EXPECT_EQ(s.crop(), s.picture());
        EXPECT_EQ(s.resultSize(), c.whole) << c.pixels.width();
    }

    FreeCropState s;
    s.setPicture(QSize(1800, 2400));
    // 100 units at a ratio of 8 give 800 pixels. The decode size follows the whole picture and not
    // the crop, so moving the rectangle needs no second decode.
    s.setCrop(QRectF(100, 100, 100, 100));
    EXPECT_EQ(s.resultSize(), QSize(800, 800));
    EXPECT_EQ(s.decodeSize(), QSize(1800, 2400));

    // Moving: only a drag that starts strictly inside; the rectangle stays on the picture.
    s.beginDrag(QPointF(100, 150)); // on the edge: outside
    s.dragTo(QPointF(150, 150));
    s.endDrag();
    EXPECT_EQ(s.crop(), QRectF(100, 100, 100, 100));
    // The drag asks for (250, −200), which would put the corner at (350, −100). The picture spans
    // x 37.5 to 262.5, so x stops at 262.5 − 100 = 162.5 and y stops at 0; the size is unchanged.
    s.beginDrag(QPointF(150, 150));
    s.dragTo(QPointF(400, -50));
    s.endDrag();
    EXPECT_EQ(s.crop(), QRectF(162.5, 0, 100, 100));

    // Corners: inwards down to 50 × 50 with the opposite corner in place.
    s.setCrop(QRectF(100, 100, 100, 100));
    // Moving the corner by (80, 70) would leave 20 × 30. The minimum of 50 is kept by stopping the
    // moving corner at 150, while the right and bottom edges stay at 200.
    s.resizeBy(FreeCropState::Corner::topLeft, 80, 70);
    EXPECT_EQ(s.crop(), QRectF(150, 150, 50, 50));
    s.setCrop(QRectF(100, 100, 100, 100));
    s.resizeBy(FreeCropState::Corner::bottomRight, -500, -500);
    EXPECT_EQ(s.crop(), QRectF(100, 100, 50, 50));
    // The top-left corner beyond the picture's left edge: the right edge stays.
    s.setCrop(QRectF(50, 100, 100, 100));
    // The left edge would go to 10 but stops at the picture's 37.5, and the width grows to 150 −
    // 37.5 = 112.5. Shifting the whole rectangle instead would move its right edge.
    s.resizeBy(FreeCropState::Corner::topLeft, -40, 0);
    EXPECT_EQ(s.crop(), QRectF(37.5, 100, 112.5, 100));
    // Outwards past the right and bottom edges: cut back to the picture.
    s.setCrop(QRectF(200, 200, 50, 50));
    // The right edge is cut back from 450 to 262.5 and the bottom edge from 450 to 300, each on
    // its own axis.
    s.resizeBy(FreeCropState::Corner::bottomRight, 200, 200);
    EXPECT_EQ(s.crop(), QRectF(200, 200, 62.5, 100));
    s.setCrop(QRectF(200, 200, 50, 50));
    // This corner moves the right and top edges alone: right to 260, top to 180, with the left and
    // bottom edges staying where they were.
    s.resizeBy(FreeCropState::Corner::topRight, 10, -20);
    EXPECT_EQ(s.crop(), QRectF(200, 180, 60, 70));
    // Goes on from the previous rectangle without a reset: left moves to 190 and bottom to 260.
    s.resizeBy(FreeCropState::Corner::bottomLeft, -10, 10);
    EXPECT_EQ(s.crop(), QRectF(190, 180, 70, 80));

    // A panorama thinner than the minimum: the rectangle never outgrows the picture.
    FreeCropState thin;
    // 3000 × 60 is shown as 300 × 6, far lower than the 50-unit minimum, so here the picture's
    // bounds have to win over the minimum size.
    thin.setPicture(QSize(3000, 60));
    thin.resizeBy(FreeCropState::Corner::bottomRight, -400, -400);
    EXPECT_TRUE(thin.picture().contains(thin.crop()));
}

TEST(CropGeometry, ScaleCrop)
{
    // The frame is the largest one of its ratio in the 300 × 300 area. 0.74 is limited by the
    // height, 222 × 300 centred at x 39; 2 is limited by the width, 300 × 150 centred at y 75.
    ScaleCropState cover(0.74);
    EXPECT_EQ(cover.frame(), QRectF(39, 0, 222, 300));
    EXPECT_EQ(cover.resultSize(), QSize(222, 300));
    ScaleCropState wide(2);
    EXPECT_EQ(wide.frame(), QRectF(0, 75, 300, 150));
    ScaleCropState avatar(1);
    EXPECT_EQ(avatar.resultSize(), QSize(300, 300));
    EXPECT_TRUE(avatar.framePath().contains(QPointF(150, 150)));
    EXPECT_FALSE(avatar.framePath().contains(QPointF(5, 5))); // a circle

    // The shorter side is scaled up to the area's 300, so 2000 × 1000 shows as 600 × 300 and
    // overhangs sideways only.
    avatar.setPicture(QSize(2000, 1000));
    EXPECT_EQ(avatar.display(), QSizeF(600, 300));
    EXPECT_EQ(avatar.decodeSize(), QSize(2000, 1000)); // 1800 short side would enlarge
    ScaleCropState big(1);
    big.setPicture(QSize(6000, 4000));
    // The short side is decoded at 1800, which is the area's 300 at the greatest zoom of 6; a
    // bigger decode would add nothing visible.
    EXPECT_EQ(big.decodeSize(), QSize(2700, 1800));

    // Pan clamped so that the picture covers the area.
    avatar.beginDrag(QPointF(0, 0));
    // At scale 1 the offset may run from −300 to 0 across and has no play downwards, as the height
    // fits exactly. The 40 asked for on y is dropped while the −100 on x is kept.
    avatar.dragTo(QPointF(-100, 40));
    avatar.endDrag();
    EXPECT_EQ(avatar.offset(), QPointF(-100, 0));
    avatar.beginDrag(QPointF(0, 0));
    avatar.dragTo(QPointF(-900, 0));
    // Read before the drag ends: the clamp works on each move and not first on release.
    EXPECT_EQ(avatar.offset(), QPointF(-300, 0));
    avatar.setOffset(QPointF(-100, 0));
    // Zoom keeps the offset when the picture still covers the area.
    avatar.setScale(1.5);
    // At 1.5 the picture is 900 × 450, so x may go down to −600 and −100 is still allowed.
    EXPECT_EQ(avatar.offset(), QPointF(-100, 0));
    // Both ways of zooming stop at 6: a value set beyond it is cut back, and a further step
    // changes nothing.
    avatar.setScale(9);
    EXPECT_DOUBLE_EQ(avatar.scale(), 6);
    avatar.zoomIn();
    EXPECT_DOUBLE_EQ(avatar.scale(), 6);
    avatar.setScale(1);
    // A step is a tenth. Three lead from 1 to 1.3, and ten steps back stop at 1, below which the
    // picture would no longer cover the area.
    for (int k = 0; k < 3; ++k) avatar.zoomIn();
    EXPECT_DOUBLE_EQ(avatar.scale(), 1.3);
    for (int k = 0; k < 10; ++k) avatar.zoomOut();
    EXPECT_DOUBLE_EQ(avatar.scale(), 1);
}

TEST(CropRender, ResultsAreRenderedAtTheCaptureScale)
{
    // Brightness 0.5 on a flat grey: every pixel of the result gains 50.
    QImage grey(1800, 2400, QImage::Format_RGB32);
    grey.fill(QColor(100, 100, 100));
    FreeCropState s;
    s.setPicture(grey.size());
    s.setCrop(QRectF(100, 100, 100, 100));
    s.colors.brightness = 0.5;
    const QImage bright = croprender::freeCrop(grey, s, Qt::white);
    ASSERT_EQ(bright.size(), QSize(800, 800));
    // Opposite corners are sampled because an offset or a size off by one would let the white
    // background show at an edge.
    EXPECT_EQ(bright.pixelColor(0, 0), QColor(150, 150, 150));
    EXPECT_EQ(bright.pixelColor(799, 799), QColor(150, 150, 150));
    s.colors.brightness = -0.5;
    EXPECT_EQ(croprender::freeCrop(grey, s, Qt::white).pixelColor(400, 400), QColor(0, 0, 0)); // 100 − 127.5

    // The blur reaches as far as on the screen: a picture half black, half white,
    // blurred at the seam inside the rectangle, flat far from it.
    QImage halves(600, 600, QImage::Format_RGB32);
    // The seam lies at x 300 of 600. The picture fills the area at a ratio of 2, so a blur
    // measured in area units has to be scaled up for the result.
    halves.fill(Qt::white);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 300; ++x) halves.setPixelColor(x, y, Qt::black);
    FreeCropState b;
    b.setPicture(halves.size());
    b.blur = 2;
    const QImage blurred = croprender::freeCrop(halves, b, Qt::white);
    ASSERT_EQ(blurred.size(), QSize(600, 600));
    // 200 pixels from the seam the black must be untouched.
    EXPECT_EQ(blurred.pixelColor(100, 300), QColor(Qt::black));
    // At the seam some mixture of black and white is required, not an exact value, since that
    // depends on how the blur samples and rounds.
    const int seam = blurred.pixelColor(300, 300).red();
    EXPECT_GT(seam, 60);
    EXPECT_LT(seam, 200);

    // Scale crop: the frame's bounding box of what the area shows.
    QImage wide(2000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 1000; ++y)
        for (int x = 1000; x < 2000; ++x) wide.setPixelColor(x, y, Qt::blue);
    ScaleCropState cover(0.74);
    cover.setPicture(wide.size());
    // Shown at 600 × 300, the picture has its seam at 300, and the offset brings it to 100. The
    // frame begins at 39, so the seam is at column 61 of the result, between the two columns
    // sampled.
    cover.setOffset(QPointF(-200, 0)); // the seam at x 100 of the area
    const QImage cut = croprender::scaleCrop(wide, cover);
    ASSERT_EQ(cut.size(), QSize(222, 300));
    EXPECT_EQ(cut.pixelColor(10, 150), QColor(Qt::red));
    EXPECT_EQ(cut.pixelColor(215, 150), QColor(Qt::blue));
    ScaleCropState avatar(1);
    avatar.setPicture(wide.size());
    // An offset of −300 shows the right half alone, so the whole square, corners outside the
    // circle included, has to be blue.
    avatar.setOffset(QPointF(-300, 0));
    const QImage square = croprender::scaleCrop(wide, avatar);
    ASSERT_EQ(square.size(), QSize(300, 300));
    EXPECT_EQ(square.pixelColor(0, 0), QColor(Qt::blue)); // the circle is a guide only
}

TEST_F(ImageUiTest, FreeCropDialog)
{
    const QByteArray picture = quartersJpeg(4000, 3000);
    std::optional<QByteArray> result;
    // Counted apart from the stored bytes, because a callback that ran twice would leave the same
    // result behind.
    int calls = 0;
    ImageFreeCropDialog{.bytes = picture, .onResult = [&](const QByteArray &b) {
                            result = b;
                            ++calls;
                        }}
        .show();
    // Runs the opening animation to its end in virtual time before the view is looked up and
    // measured.
    advance(300);
    auto *view = topContent<ImageFreeCropView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->height() - 2 * DialogCard::shadowMargin(), 600); // 0.75 of 800
    // Decoding runs in real time off the virtual clock, and 4000 × 3000 takes a while, hence the
    // longer limit of 20 seconds.
    ASSERT_TRUE(testenv::waitUntil([&] { return !view->decoded().isNull(); }, 20000));
    EXPECT_EQ(view->decoded().size(), QSize(3000, 2250)); // decoded at the size it needs
    EXPECT_EQ(view->state().picture(), QRectF(0, 37.5, 300, 225));

    // The brightness applies when the slider is let go, not while it moves.
    ASSERT_EQ(view->sliders().size(), 4);
    QStringList labels;
    for (auto *s : view->sliders()) labels << s->label();
    EXPECT_EQ(labels, QStringList({QStringLiteral("模　糊"), QStringLiteral("亮　度"), QStringLiteral("饱和度"),
                                   QStringLiteral("灰　度")}));
    ValueSlider *brightness = view->sliders()[1]->slider();
    // The drag is written out step by step instead of using the helper, so that the state can be
    // looked at between the move and the release.
    QTest::mousePress(brightness, Qt::LeftButton, {}, brightness->thumbCentre(0).toPoint());
    QMouseEvent move(QEvent::MouseMove, brightness->thumbCentre(0.5), brightness->mapToGlobal(brightness->thumbCentre(0.5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(brightness, &move);
    EXPECT_NEAR(brightness->value(), 0.5, 0.02);
    // The slider already shows about 0.5 while the crop state is still at 0.
    EXPECT_EQ(view->state().colors.brightness, 0);
    QTest::mouseRelease(brightness, Qt::LeftButton, {}, brightness->thumbCentre(0.5).toPoint());
    EXPECT_NEAR(view->state().colors.brightness, 0.5, 0.02);
    dragSlider(view->sliders()[0]->slider(), 1);
    EXPECT_NEAR(view->state().blur, 1, 0.02);

    // "重置": the effects at once, the sliders after the next frame.
    QTest::mouseClick(view->resetButton(), Qt::LeftButton);
    EXPECT_EQ(view->state().colors.brightness, 0);
    EXPECT_EQ(view->state().blur, 0);
    // The slider still shows the old value here, so a check of the reset has to look at the state
    // first and at the slider one frame (16 ms) later.
    EXPECT_NEAR(brightness->value(), 0.5, 0.02);
    advance(16);
    EXPECT_EQ(brightness->value(), 0);

    // A drag outside the rectangle does nothing; a corner goes inwards to 50 × 50.
    auto *area = view->area();
    // The rectangle is set directly and then dragged through the widget: the area's pixels and the
    // crop's units coincide, so mouse positions can be read off the rectangle.
    view->state().setCrop(QRectF(100, 100, 100, 100));
    dragWidget(area, QPoint(20, 20), QPoint(60, 60));
    EXPECT_EQ(view->state().crop(), QRectF(100, 100, 100, 100));
    dragWidget(area, QPoint(150, 150), QPoint(160, 150));
    EXPECT_EQ(view->state().crop(), QRectF(110, 100, 100, 100));
    // (210, 200) is the bottom-right corner left by the drag before. Pulled back by (−110, −100)
    // it stops at the 50 × 50 minimum, with the top-left corner in place.
    dragWidget(area, QPoint(210, 200), QPoint(100, 100));
    EXPECT_EQ(view->state().crop(), QRectF(110, 100, 50, 50));
    // Back to the whole picture, so that the result below is 3000 × 2250.
    view->state().setCrop(view->state().picture());

    // "确定": the loading indicator, 100 ms, then the result after the dialog closed.
    QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
    // Half of the 100 ms delay: the indicator must be up before the rendering begins.
    advance(50);
    EXPECT_TRUE(DialogLayer::loading().isOpen());
    ASSERT_TRUE(testenv::waitUntil([&] {
        // The wait has to move virtual time itself: the delay and the closing animation run on the
        // clock, while rendering and encoding need real time.
        advance(16);
        return result.has_value();
    }, 30000));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    // Reads format and size from the encoded bytes handed to the caller, not from the dialog's
    // state.
    const auto meta = ImageCompressUtil::readImageMetadata(*result);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->format, ImageFileFormat::jpeg);
    EXPECT_EQ(meta->size(), (ImagePixelSize{3000, 2250}));
}

TEST_F(ImageUiTest, FreeCropFailuresAndCancel)
{
    int calls = 0;
    ImageFreeCropDialog{.bytes = QByteArray("not a picture"), .onResult = [&](const QByteArray &) { ++calls; }}.show();
    advance(300);
    auto *view = topContent<ImageFreeCropView>();
    ASSERT_NE(view, nullptr);
    // Waits for the decode to have failed before confirming, so that the click meets a settled
    // failure rather than a picture still being decoded.
    testenv::waitUntil([&] { return view->area()->property("decodeFailed").toBool(); });
    QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(testenv::waitUntil([&] {
        advance(16);
        return currentToast() == QStringLiteral("图片裁剪失败");
    }));
    EXPECT_EQ(DialogLayer::dialogs().size(), 1); // stays open
    // The cropping flag has to be cleared after a failure too, or the dialog would remain busy.
    EXPECT_FALSE(view->isCropping());
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    advance(300);
    EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
    // Covers both ways out: neither the failed crop nor the cancel called back.
    EXPECT_EQ(calls, 0);
}

TEST_F(ImageUiTest, ScaleCropDialog)
{
    struct Case {
        double ratio;
        QSize result;
    };
    // The same steps for a cover and for the square avatar. Result and dialog belong to one round,
    // so the second starts from nothing.
    for (const Case &c : {Case{0.74, {222, 300}}, Case{1, {300, 300}}}) {
        std::optional<QByteArray> result;
        ImageCropScaleDialog{.bytes = jpeg(1200, 800, 85, 4), .ratio = c.ratio, .onResult = [&](const QByteArray &b) {
                                 result = b;
                             }}
            .show();
        advance(300);
        auto *view = topContent<ImageCropScaleView>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(16);
            return !view->decoded().isNull();
        }));
        // 1200 × 800 with its short side at 300 is shown as 450 × 300, whatever the frame's ratio.
        EXPECT_EQ(view->state().display(), QSizeF(450, 300));
        // The zoom row: the icons step by a tenth, the slider sets the scale.
        QTest::mouseClick(view->zoomInButton(), Qt::LeftButton);
        QTest::mouseClick(view->zoomInButton(), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(view->state().scale(), 1.2);
        QTest::mouseClick(view->zoomOutButton(), Qt::LeftButton);
        EXPECT_DOUBLE_EQ(view->state().scale(), 1.1);
        // The link works both ways: the icons move the slider, and the slider sets the scale.
        EXPECT_NEAR(view->zoomSlider()->value(), 1.1, 1e-9);
        dragSlider(view->zoomSlider(), 6);
        EXPECT_DOUBLE_EQ(view->state().scale(), 6);
        // Dragging the picture, clamped to cover the area.
        dragWidget(view->area(), QPoint(150, 150), QPoint(1000, 1000));
        // The pull of +850 on both axes would uncover the left and top edges, so the offset ends
        // at (0, 0). That also gives the next drag a known start, whatever the zoom did to the
        // offset.
        EXPECT_EQ(view->state().offset(), QPointF(0, 0));
        dragWidget(view->area(), QPoint(150, 150), QPoint(100, 120));
        // At scale 6 the picture is 2700 × 1800 and has room on both axes, so the drag of (−50,
        // −30) is taken over as it is.
        EXPECT_EQ(view->state().offset(), QPointF(-50, -30));

        QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(16);
            return result.has_value();
        }));
        EXPECT_TRUE(DialogLayer::dialogs().isEmpty());
        EXPECT_FALSE(DialogLayer::loading().isOpen());
        // The result has the frame's size although the zoom is at 6: zooming changes what is
        // inside, not how many pixels come out.
        EXPECT_EQ(ImageCompressUtil::readImageMetadata(*result)->size(),
                  (ImagePixelSize{c.result.width(), c.result.height()}));
    }
}

TEST_F(ImageUiTest, CropAndPlaceholderScreens)
{
    const QByteArray photo = jpeg(1600, 1200, 85, 21);
    // Network pictures for the loading, refused and shown states.
    fake::Service service;
    service.route("GET", "/shown.jpg", fake::Reply::bytes(200, jpeg(320, 320, 85, 5), "image/jpeg"));
    service.route("GET", "/refused.jpg", fake::Reply::bytes(403, QByteArray("no"), "text/plain"));
    service.route("GET", "/held.jpg", fake::Reply::hold());
    for (const bool dark : {false, true}) {
        // Replaces the stored appearance with one that reports this round's theme and ignores
        // writes. It must be in place before applyTheme reads it.
        ThemeUtil::setAppearanceStore([dark] { return dark; }, [](bool) -> QCoro::Task<> { co_return; });
        ThemeUtil::applyTheme();
        const QString suffix = dark ? QStringLiteral("_dark") : QStringLiteral("_light");

        ImageFreeCropDialog{.bytes = photo}.show();
        advance(300);
        auto *free = topContent<ImageFreeCropView>();
        ASSERT_NE(free, nullptr);
        ASSERT_TRUE(testenv::waitUntil([&] { return !free->decoded().isNull(); }));
        free->state().setCrop(QRectF(60, 60, 170, 130));
        free->state().colors.saturation = 0.4;
        free->state().blur = 0.6;
        // The state was changed directly, past the sliders, so the view has to be told before the
        // picture is taken.
        free->effectsChanged();
        shoot(QStringLiteral("images_free_crop") + suffix);
        // Waits for the dismissal to finish, so that the next dialog is the top one when its view
        // is looked up.
        settle(DialogLayer::dismiss());

        ImageCropScaleDialog{.bytes = photo, .ratio = 0.74}.show();
        advance(300);
        auto *scale = topContent<ImageCropScaleView>();
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(16);
            return !scale->decoded().isNull();
        }));
        scale->setScale(1.4);
        shoot(QStringLiteral("images_scale_crop") + suffix);
        settle(DialogLayer::dismiss());

        ImageCropScaleDialog{.bytes = photo, .ratio = 1}.show();
        advance(300);
        // Looked up again, because the earlier pointer belongs to the dialog just dismissed.
        scale = topContent<ImageCropScaleView>();
        ASSERT_TRUE(testenv::waitUntil([&] {
            advance(16);
            return !scale->decoded().isNull();
        }));
        shoot(QStringLiteral("images_avatar_crop") + suffix);
        settle(DialogLayer::dismiss());

        // The cached image's placeholders in their sizes and states.
        auto *board = new QWidget(page);
        board->setGeometry(page->rect());
        board->setAutoFillBackground(true);
        QPalette pal = board->palette();
        // Taken after the theme was applied, so the board has this round's background; a plain
        // child widget paints its palette only with autoFillBackground set.
        pal.setColor(QPalette::Window, ThemeUtil::pageBgColor());
        board->setPalette(pal);
        auto *grid = new QGridLayout(board);
        grid->setContentsMargins(40, 40, 40, 40);
        grid->setSpacing(24);
        int column = 0;
        // One column for each size, and one row for each state: no address, not displayable,
        // refused local address, and no address with a text of its own. The smaller sizes show
        // where the text gives way to the icon alone.
        for (const double side : {160.0, 100.0, 60.0, 40.0}) {
            grid->addWidget(new CachedImage({.url = QString(), .width = side, .height = side}), 0, column);
            grid->addWidget(new CachedImage({.url = QStringLiteral("https://cdn.example.com/x.jpg"), .width = side,
                                             .height = side, .canDisplay = false}),
                            1, column);
            grid->addWidget(new CachedImage({.url = QStringLiteral("file:///nope.png"), .width = side, .height = side}), 2,
                            column);
            auto *avatar = new CachedImage({.url = QString(), .width = side, .height = side, .emptyText = QStringLiteral("暂无头像")});
            grid->addWidget(avatar, 3, column);
            ++column;
        }
        board->show();
        advance(16);
        shoot(QStringLiteral("images_placeholders") + suffix);
        // Deleting the board deletes its elements with it, so they are gone before the next board
        // is filled.
        delete board;

        // Loading (a reply that is held), refused (403) and shown.
        board = new QWidget(page);
        board->setGeometry(page->rect());
        board->setAutoFillBackground(true);
        board->setPalette(pal);
        grid = new QGridLayout(board);
        grid->setContentsMargins(40, 40, 40, 40);
        grid->setSpacing(24);
        QList<CachedImage *> held;
        QList<CachedImage *> answered;
        column = 0;
        for (const double side : {160.0, 100.0, 60.0, 40.0}) {
            int row = 0;
            // The order of the paths is the order of the rows: row 0 is the held one and is
            // collected apart from the two that get an answer.
            for (const char *path : {"/held.jpg", "/refused.jpg", "/shown.jpg"}) {
                auto *image = new CachedImage({.url = service.baseUrl() + QString::fromLatin1(path), .width = side,
                                               .height = side, .cacheWidth = 320});
                grid->addWidget(image, row, column);
                (row == 0 ? held : answered) << image;
                ++row;
            }
            ++column;
        }
        board->show();
        // Waits for the answered elements alone, and without advancing the clock: moving it far
        // enough would let the held ones time out and lose their loading state.
        ASSERT_TRUE(testenv::waitUntil([&] {
            return std::none_of(answered.begin(), answered.end(),
                                [](CachedImage *image) { return image->state() == CachedImage::State::loading; });
        }));
        for (CachedImage *image : std::as_const(held)) EXPECT_EQ(image->state(), CachedImage::State::loading);
        // Elements were added column by column, refused before shown, so even indexes are refused
        // and odd ones loaded.
        for (int k = 0; k < answered.size(); ++k)
            EXPECT_EQ(answered[k]->state(), k % 2 ? CachedImage::State::loaded : CachedImage::State::accessDenied);
        advance(16);
        shoot(QStringLiteral("images_placeholder_states") + suffix);
        delete board;
        // The hidden elements of the first board started an eviction for this address. It is
        // waited out so that it does not run on into the next theme or past the end of the test.
        ASSERT_TRUE(testenv::waitUntil(
            [] { return !CachedImage::isEvictionRunning(QStringLiteral("https://cdn.example.com/x.jpg")); }));
    }
}
