// The stored caret choices reach every open pane: its text field takes the new colour,
// width, height and ends and draws them at once.

#include "decorations_fixture.h"

#include "utils/motion_preferences.h"

#include <QImage>

using namespace decorationstest;

namespace {

// Changes the stored caret choices while a pane is open and checks that they reach the pane's text
// settings, its caret rectangle and the drawn pixels. Values go in through `config`, and frame()
// runs before the geometry and the grabbed image are examined. The motion override and the caret
// choices outlast a test body, so TearDown puts both back.
class CaretSettings : public DecorationsTest {
protected:
    void TearDown() override
    {
        MotionPreferences::overrideDisableAnimations(std::nullopt);
        // Reset the choices before the base class takes its fixture down, while `config` is still
        // usable.
        config->resetEditorCursorConfig();
        DecorationsTest::TearDown();
    }
};

// Counts pixels whose three channels each lie within 39 of the wanted colour, which allows for
// blended edges. An area outside the image clips to an empty rectangle and gives 0.
int pixelsNear(const QImage &image, const QRect &area, QColor wanted)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - wanted.red()) < 40 && std::abs(c.green() - wanted.green()) < 40
                && std::abs(c.blue() - wanted.blue()) < 40)
                ++count;
        }
    return count;
}

TEST_F(CaretSettings, AnOpenPaneRepaintsWithTheStoredCaret)
{
    showPane();
    setBody(QStringLiteral("雨夜客栈，灯火未熄。"), 3);
    frame();
    EditorTextField *field = view->bodyField();
    EXPECT_EQ(field->settings().caret, EditorCaretSettings{});
    const qreal fullHeight = field->caretRect().height();

    config->setEditorCursorCustomColor(QColor(255, 0, 0));
    config->setEditorCursorStroke(EditorCursorStroke::bold);
    config->setEditorCursorHeightScale(EditorCursorHeightScale::half);
    config->setEditorCursorCorner(EditorCursorCorner::rounded);
    frame();

    const EditorCaretSettings &caret = field->settings().caret;
    EXPECT_EQ(caret.color, QColor(255, 0, 0));
    EXPECT_EQ(caret.width, 3.0);
    EXPECT_EQ(caret.heightScale, 0.5);
    // The rounded ends use half the stroke width: 3.0 / 2 = 1.5.
    EXPECT_EQ(caret.radius, 1.5);
    const QRectF rect = field->caretRect();
    EXPECT_LT(rect.height(), fullHeight * 0.75);

    const QImage shot = field->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect area = rect.toAlignedRect().adjusted(-1, -1, 1, 1);
    const qreal dpr = shot.devicePixelRatio();
    // The caret rectangle is in logical units but the image is in device pixels; at a ratio of 2,
    // left 10 becomes column 20.
    const QRect scaled(QPoint(int(area.left() * dpr), int(area.top() * dpr)), area.size() * dpr);
    EXPECT_GT(pixelsNear(shot, scaled, QColor(255, 0, 0)), 0) << "the caret is drawn in the custom colour";

    // Back to the defaults: the field's own caret again.
    config->resetEditorCursorConfig();
    frame();
    EXPECT_EQ(field->settings().caret, EditorCaretSettings{});
}

TEST_F(CaretSettings, BlinkFollowsTheChoiceAndReducedMotion)
{
    // Reduced motion only sets disableAnimations; the blink choice itself stays fade.
    const struct {
        EditorCursorBlink blink;
        bool reduceMotion;
        EditorCaretSettings::Blink wanted;
        bool disableAnimations;
    } cases[] = {
        {EditorCursorBlink::fade, false, EditorCaretSettings::Blink::fade, false},
        {EditorCursorBlink::fade, true, EditorCaretSettings::Blink::fade, true},
        {EditorCursorBlink::step, false, EditorCaretSettings::Blink::step, false},
        {EditorCursorBlink::system, false, EditorCaretSettings::Blink::system, false},
    };
    for (const auto &c : cases) {
        MotionPreferences::overrideDisableAnimations(c.reduceMotion);
        // Another value is set first, so that the wanted one is a real change even where it is
        // already stored.
        config->setEditorCursorBlink(c.blink == EditorCursorBlink::system ? EditorCursorBlink::step
                                                                          : EditorCursorBlink::system);
        config->setEditorCursorBlink(c.blink);
        const EditorTextSettings &settings = tab->settings();
        EXPECT_EQ(settings.caret.blink, c.wanted);
        EXPECT_EQ(settings.disableAnimations, c.disableAnimations);
    }
}

} // namespace
