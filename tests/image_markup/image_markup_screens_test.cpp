// The markup editor's screens in both appearances: every tool state, the crop bar and
// the label dialog: build/shots/image_markup_<state>_{light,dark}.png.

#include "image_markup_ui_fixture.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace markuptest;
using Tool = ImageMarkupEditTool;

namespace {

// Something like a photo: a sky, a hill and a sun.
QImage scene(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(230, 200, 160));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(250, 220, 90));
    p.setPen(Qt::NoPen);
    // For 1200 × 800 the sun sits at (900, 240) with a radius of 96.
    p.drawEllipse(QPointF(width * 0.75, height * 0.3), height * 0.12, height * 0.12);
    p.setBrush(QColor(60, 120, 70));
    // The centre lies below the picture, so only the top of the ellipse shows: at height 800 it is
    // centred on 880 with a radius of 400 and rises to 480.
    p.drawEllipse(QPointF(width * 0.3, height * 1.1), width * 0.7, height * 0.5);
    p.end();
    return image;
}

class ImageMarkupScreensTest : public MarkupUiTest {};

// The states build on one another within a pass: the pen stroke, the mosaic and the label stay on
// the picture for the later shots. Each pass opens and closes its own editor.
TEST_F(ImageMarkupScreensTest, EveryToolState)
{
    for (const bool dark : {false, true}) {
        setDark(dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        CircleImageMarkupEditorView *view = openLoaded(scene(1200, 800));
        ASSERT_TRUE(view);
        // openLoaded waits only for `loading` to clear. The copy scaled to the canvas can arrive
        // later, and the shots should show it.
        ASSERT_TRUE(until([&] {
            canvas()->repaint();
            return !editor()->document()->displayImage(canvas()->imageRect().size().toSize()).isNull();
        }));

        drag({at({150, 650}), at({300, 560}), at({450, 600}), at({600, 520})});
        shoot(QStringLiteral("image_markup_draw_") + theme);

        click(view->toolButton(Tool::mosaic));
        // The width is set straight in the state, past the controls, so refresh() is needed for
        // the view to take it up. It must come before the drag that is meant to use it.
        view->document()->editState().mosaicWidth = 56;
        view->refresh();
        drag({at({620, 330}), at({800, 280}), at({950, 200}), at({1100, 150})});
        shoot(QStringLiteral("image_markup_mosaic_") + theme);

        click(view->toolButton(Tool::text));
        shoot(QStringLiteral("image_markup_text_hint_") + theme);

        // With the text tool chosen, a click on the picture opens the label dialog; the time
        // advanced lets it finish appearing before the field is looked up.
        click(canvas(), at({180, 120}));
        advance(300);
        ASSERT_TRUE(textField());
        textField()->insert(QStringLiteral("今天的晚霞真好看 🌅"));
        shoot(QStringLiteral("image_markup_label_dialog_") + theme);
        QTest::keyClick(textField(), Qt::Key_Return);
        advance(400);
        shoot(QStringLiteral("image_markup_text_") + theme);

        click(view->toolButton(Tool::crop));
        click(canvas()->ratioChips()[4]);
        shoot(QStringLiteral("image_markup_crop_") + theme);

        // The flag is set by hand and no export runs, so the busy look holds still for the shot.
        // It is cleared again before the editor is closed.
        view->document()->editState().exporting = true;
        view->refresh();
        shoot(QStringLiteral("image_markup_exporting_") + theme);
        view->document()->editState().exporting = false;
        view->close();
        advance(400);
        // The editor is found by its tag, so one left open here could be mistaken for the next
        // pass's.
        ASSERT_FALSE(editor());
    }
}

} // namespace
