// The nest around the pet on the colour-block pack: where each layer goes on a 240 stage,
// the paint order seen in a grab (shadow, back, pet, front), the dark appearance dimming
// the art to 204 of 255, the glow's pulse and when it may move, the paper nest standing
// in for an unknown code and an empty code drawing only the pet.

#include "await.h"
#include "pet_art_fixture.h"
#include "virtual_time.h"

#include "pages/pet/art/pet_nest_stage.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A solid widget of fixed size stands in for the pet, so any pixel of the grab shows whether the
// pet or a nest layer is on top.
class Block : public QWidget {
public:
    Block(QColor colour, int w, int h) : m_colour(colour) { setFixedSize(w, h); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

const QColor kChild(220, 30, 30);
// The ground is an opaque grey, so where the stage draws nothing this exact value remains, and a
// translucent shadow shows up as a difference from it.
const QColor kGround(40, 40, 40);

class PetNestStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vt = testenv::VirtualTime::install();
        MotionPreferences::overrideDisableAnimations(false);
        MotionPreferences::overrideAccessibleNavigation(false);
    }
    void TearDown() override
    {
        // The theme outlives a test and switchThemeMode() only toggles it, so the mode is checked
        // first. Each test thus leaves the light appearance behind.
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        MotionPreferences::overrideAccessibleNavigation(std::nullopt);
        vt->runPending();
    }
    static void setDark(bool dark)
    {
        // Toggling without this comparison would turn a wanted mode off when it is already on.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
    }
    // The stage on a dark ground, grabbed.
    QImage grabStage(const QString &code, bool animate = false)
    {
        // The window lives only for this call and deletes the stage with it. The returned image
        // holds its own pixels and stays valid.
        QWidget window;
        window.resize(240, 240);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kGround);
        window.setPalette(palette);
        // A child or plain widget paints the palette's window colour only when asked to fill its
        // background, and the tests compare bare pixels with kGround.
        window.setAutoFillBackground(true);
        auto *stage = new PetNestStage(code, 240, animate, new Block(kChild, 160, 200), &window);
        stage->move(0, 0);
        window.show();
        // RGB32 has no transparency, so every pixel reads as opaque and can be compared directly
        // with the colour constants.
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    std::shared_ptr<testenv::VirtualTime> vt;
};

} // namespace

TEST_F(PetNestStageTest, GeometryAt240)
{
    struct Case {
        const char *code;
        bool nest;
        QRectF shadow, back, front;
    };
    // The shadow is the same for all nests and centred: (240 - 220.8) / 2 = 9.6.
    const QRectF shadow(9.6, 211.50857142857143, 220.8, 25.44);
    // Pieces of different heights share a bottom line. The backs end at 141.72 + 85.94 and 117.34
    // + 110.31, both about 227.66, and the fronts both end near 226.97, so a taller piece grows
    // upwards. The unknown code repeats the numbers of paper-nest.
    const Case cases[] = {
        {"paper-nest", true, shadow, QRectF(0, 141.71964285714286, 240, 85.9375),
         QRectF(7.2, 193.24892857142857, 225.6, 33.7225)},
        {"lamplit-book", true, shadow, QRectF(0, 117.34464285714286, 240, 110.3125),
         QRectF(15.6, 200.9366785714286, 208.8, 26.03475)},
        {"no-such-nest", true, shadow, QRectF(0, 141.71964285714286, 240, 85.9375),
         QRectF(7.2, 193.24892857142857, 225.6, 33.7225)},
        {"", false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        const PetNestStage::Geometry g = PetNestStage::geometry(c.code, 240);
        EXPECT_EQ(g.hasNest, c.nest) << c.code;
        // Without a nest the three rectangles mean nothing, so only the flag is checked.
        if (!c.nest) continue;
        const std::pair<QRectF, QRectF> pairs[] = {{g.shadow, c.shadow}, {g.back, c.back}, {g.front, c.front}};
        for (const auto &[got, want] : pairs) {
            EXPECT_NEAR(got.x(), want.x(), 1e-6) << c.code;
            EXPECT_NEAR(got.y(), want.y(), 1e-6) << c.code;
            EXPECT_NEAR(got.width(), want.width(), 1e-6) << c.code;
            EXPECT_NEAR(got.height(), want.height(), 1e-6) << c.code;
        }
    }
}

TEST_F(PetNestStageTest, PaintOrderAndTheDarkTint)
{
    petart::ColourPack pack;
    setDark(false);
    const QImage light = grabStage("paper-nest");
    // The pet (x 40..200, y 20..220) stands over the back (y 142..227) and under the front (y 193..227).
    EXPECT_EQ(light.pixelColor(120, 160), kChild) << "the pet over the back";
    EXPECT_EQ(light.pixelColor(20, 160), petart::kNestBack) << "the back beside the pet";
    EXPECT_EQ(light.pixelColor(120, 210).rgb(), petart::kNestFront.rgb()) << "the front over the pet";
    EXPECT_EQ(light.pixelColor(120, 100), kChild) << "above the nest only the pet";
    EXPECT_EQ(light.pixelColor(20, 100), kGround);
    EXPECT_NE(light.pixelColor(120, 233), kGround) << "the shadow under the nest";

    setDark(true);
    const QImage dark = grabStage("paper-nest");
    // The back's red channel is at its full 255 in light mode, so the dark value read at the same
    // pixel is the dimming itself: 204 / 255 = 0.8.
    EXPECT_EQ(light.pixelColor(20, 160).red(), 255);
    EXPECT_EQ(dark.pixelColor(20, 160).red(), 204) << "dark art is dimmed";
    // The pet is passed in as a widget and is not part of the nest art, so its colour must come
    // through unchanged in the dark.
    EXPECT_EQ(dark.pixelColor(120, 160), kChild) << "the pet is not dimmed";
}

TEST_F(PetNestStageTest, UnknownAndEmptyCodes)
{
    petart::ColourPack pack;
    // The whole images are compared, so shadow, back and front must all match those of paper-nest.
    EXPECT_EQ(grabStage("no-such-nest"), grabStage("paper-nest"));
    const QImage empty = grabStage("");
    // Every third pixel in both directions is enough to find a stray layer. The pet covers x 40 to
    // 199 and y 20 to 219, and the ground must be untouched elsewhere, which also rules out a
    // shadow.
    for (int y = 0; y < empty.height(); y += 3) {
        for (int x = 0; x < empty.width(); x += 3) {
            const bool inChild = x >= 40 && x < 200 && y >= 20 && y < 220;
            ASSERT_EQ(empty.pixelColor(x, y), inChild ? kChild : kGround) << x << "," << y;
        }
    }
}

TEST_F(PetNestStageTest, GlowPulseAndWhenItMoves)
{
    for (const char *code : {"lamplit-book", "star-letter"}) {
        // Paints the glow alone on a transparent canvas and adds up the alpha of all pixels, so
        // one number tells how strong it is at position `t` of its cycle.
        const auto alphaAt = [code](double t) {
            QImage canvas(240, 240, QImage::Format_ARGB32_Premultiplied);
            canvas.fill(Qt::transparent);
            QPainter p(&canvas);
            NestGlow::paint(p, canvas.size(), code, false, t);
            p.end();
            int sum = 0;
            for (int y = 0; y < 240; ++y) {
                for (int x = 0; x < 240; ++x) sum += qAlpha(canvas.pixel(x, y));
            }
            return sum;
        };
        EXPECT_GT(alphaAt(0.25), alphaAt(0.75)) << code << ": the pulse peaks at a quarter";
        // At its weakest point the glow is dimmed but does not vanish.
        EXPECT_GT(alphaAt(0.75), 0) << code;
    }

    petart::ColourPack pack;
    struct Case {
        const char *code;
        bool animate;
        bool reduced;
        bool moves;
    };
    // The glow moves only when three things hold together: the nest has one, the stage may animate
    // and motion is not reduced. Each row that stays still breaks just one of them.
    const Case cases[] = {{"lamplit-book", true, false, true},  {"star-letter", true, false, true},
                          {"lamplit-book", false, false, false}, {"star-letter", true, true, false},
                          {"paper-nest", true, false, false}};
    for (const Case &c : cases) {
        // Set before the stage is built, so that the stage starts under the wanted preference.
        MotionPreferences::overrideDisableAnimations(c.reduced);
        QWidget window;
        auto *stage = new PetNestStage(c.code, 240, c.animate, new Block(kChild, 160, 200), &window);
        window.show();
        const double before = stage->glowValue();
        vt->advance(1500);
        EXPECT_EQ(stage->glowRunning(), c.moves) << c.code;
        EXPECT_EQ(stage->glowValue() != before, c.moves) << c.code;
        if (c.moves) {
            // The value starts at 0 and reaches 0.25 after 1500 ms, so a full cycle takes 6000 ms.
            EXPECT_NEAR(stage->glowValue(), 0.25, 0.01) << c.code;
            // Stopping freezes the value where it is instead of sending it back to 0, so the light
            // does not jump. The exact comparison holds because a stopped glow is not
            // recalculated.
            stage->setAnimate(false);
            const double stopped = stage->glowValue();
            vt->advance(1500);
            EXPECT_EQ(stage->glowValue(), stopped) << c.code << ": stays where it stopped";
        }
    }
}
