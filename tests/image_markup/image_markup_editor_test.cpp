// The markup editor driven like an author drives it: real mouse gestures on the canvas,
// the toolbar's buttons, the label dialog's keys, and the answer the opener receives.

#include "image_markup_ui_fixture.h"

#include "core/worker_task.h"
#include "widget/image/effect_control_slider.h"

#include <QAccessible>
#include <QSemaphore>

#include <cstring>

#include <gtest/gtest.h>

using namespace markuptest;
using Tool = ImageMarkupEditTool;

namespace {

// Drives the markup editor through simulated input and checks what each gesture leaves in the
// document's state. Tests start with openLoaded(), or with open() where loading itself is under
// test. Gestures are given in image coordinates, which at() turns into canvas points, and the
// results are read back through state(). Loading, applying a crop, turning and undoing a turn
// finish later, so a test waits with until() for the loading or processing flag to clear before it
// reads the picture. Timed steps such as a dialog opening or closing are passed with advance().
class ImageMarkupEditorTest : public MarkupUiTest {};

TEST_F(ImageMarkupEditorTest, TheEditorFitsTheWindowAndIgnoresItsMask)
{
    // open() is used here instead of openLoaded() because the next checks need the moment before
    // the picture arrives, with Done disabled and the spinner showing.
    answer = open(pictureFile(pattern(600, 400)));
    CircleImageMarkupEditorView *view = editor();
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->doneButton()->isEnabled()) << "not until the picture has loaded";
    EXPECT_TRUE(view->canvas()->spinner()->isVisible());
    ASSERT_TRUE(until([&] { return !state().loading; }));
    advance(300);
    EXPECT_EQ(view->size(), QSize(920, 630));
    EXPECT_EQ(CircleImageMarkupEditorView::panelSize(QSize(1920, 1080)), QSize(980, 720));
    const DialogHandle handle = DialogLayer::find(QString::fromLatin1(CircleImageMarkupEditorDialog::kTag));
    EXPECT_EQ(handle.maskColor(), QColor(0, 0, 0, 138));
    // The point (10, 10) of the overlay lies outside the editor's panel, so the press lands on the
    // mask. The 400 that follows gives a closing dialog time to go, so finding the editor
    // afterwards means that it was not closed.
    QTest::mouseClick(handle.overlay(), Qt::LeftButton, {}, QPoint(10, 10));
    advance(400);
    EXPECT_TRUE(editor()) << "a click on the mask does nothing";
    EXPECT_TRUE(view->doneButton()->isEnabled());
    EXPECT_FALSE(view->undoButton()->isEnabled()) << "nothing to undo yet";
    EXPECT_EQ(view->toolButton(Tool::draw)->isActive(), true);
    EXPECT_TRUE(view->colorRow()->isVisible());
    EXPECT_TRUE(view->brushRow()->isVisible());
    EXPECT_FALSE(view->mosaicRow()->isVisible());

    // Escape is "取消": the opener gets nothing.
    QTest::keyClick(view, Qt::Key_Escape);
    advance(400);
    EXPECT_FALSE(editor());
    EXPECT_TRUE(answer->done);
    EXPECT_FALSE(answer->value);
}

// A stroke begins with a recognised drag, not with the press, which is why the plain click must
// leave both the stroke list and the history empty. Leaving the image and coming back within one
// drag continues the same stroke.
TEST_F(ImageMarkupEditorTest, PenStrokesNeedADragAndJoinAcrossTheEdge)
{
    CircleImageMarkupEditorView *view = openLoaded(pattern(600, 400));
    ASSERT_TRUE(view);
    const QPoint p = at({300, 200});
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, p);
    advance(16);
    EXPECT_TRUE(state().strokes.isEmpty()) << "a press and release draws nothing";
    EXPECT_TRUE(state().history.isEmpty());
    EXPECT_FALSE(view->undoButton()->isEnabled());

    // Out past the top edge into the black margin and back in.
    const QRect r = canvas()->imageRect().toRect();
    // Six positions go in and two of them lie above the image, so four points remain. Points 0 and
    // 1 come from before the exit, and point 2 is the re-entry at (200, 60), joined straight to
    // point 1.
    drag({at({100, 100}), at({100, 50}), QPoint(at({100, 0}).x(), r.top() - 20), QPoint(at({200, 0}).x(), r.top() - 30),
          at({200, 60}), at({220, 80})});
    ASSERT_EQ(state().strokes.size(), 1);
    const auto &points = state().strokes.first().points;
    for (const QPointF &q : points) EXPECT_GE(q.y(), 0) << "nothing off the image";
    EXPECT_EQ(points.size(), 4) << "the start where the drag was recognised, then the points inside";
    EXPECT_NEAR(points[2].x(), 200, 2) << "the first point after re-entry follows the last one inside";
    EXPECT_EQ(state().strokes.first().width, 7);
    EXPECT_EQ(state().strokes.first().color, QColor(Qt::white));
    EXPECT_TRUE(view->undoButton()->isEnabled());

    // Another colour and width for the next stroke.
    click(view->swatches()[3]);
    EXPECT_EQ(state().color, QColor(0xE8, 0x4D, 0x5B));
    EXPECT_TRUE(view->swatches()[3]->isActive());
    ValueSlider *slider = view->brushSlider();
    // The pointer is released 30 pixels beyond the thumb's place for 22 and the width still reads
    // 22. The first stroke keeps its own width of 7, because each stroke carries the colour and
    // width it was drawn with.
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->thumbCentre(3).toPoint());
    QTest::mouseMove(slider, slider->thumbCentre(22).toPoint() + QPoint(30, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->thumbCentre(22).toPoint() + QPoint(30, 0));
    EXPECT_EQ(state().brushWidth, 22);
    drag({at({300, 300}), at({350, 320}), at({400, 330})});
    ASSERT_EQ(state().strokes.size(), 2);
    EXPECT_EQ(state().strokes[1].width, 22);
    EXPECT_EQ(state().strokes[1].color, QColor(0xE8, 0x4D, 0x5B));

    click(view->undoButton());
    EXPECT_EQ(state().strokes.size(), 1);
}

// Mosaic strokes go into a list of their own with their own width, 26 here against 7 for a fresh
// pen. The history entry carries the mosaic type, which tells the step apart from a pen stroke.
TEST_F(ImageMarkupEditorTest, MosaicBrushesRecordTheirOwnSteps)
{
    CircleImageMarkupEditorView *view = openLoaded(pattern(600, 400));
    ASSERT_TRUE(view);
    click(view->toolButton(Tool::mosaic));
    EXPECT_EQ(state().tool, Tool::mosaic);
    EXPECT_FALSE(view->colorRow()->isVisible());
    EXPECT_TRUE(view->mosaicRow()->isVisible());
    EXPECT_FALSE(view->brushRow()->isVisible());
    EXPECT_EQ(canvas()->cursor().shape(), Qt::CrossCursor);
    drag({at({100, 100}), at({200, 120}), at({300, 150})});
    ASSERT_EQ(state().mosaicStrokes.size(), 1);
    EXPECT_EQ(state().mosaicStrokes.first().width, 26);
    EXPECT_TRUE(state().strokes.isEmpty());
    EXPECT_EQ(state().history.last()->type, ImageMarkupEditHistoryType::mosaic);
}

TEST_F(ImageMarkupEditorTest, CropShowsItsBarAndAppliesBackToThePen)
{
    CircleImageMarkupEditorView *view = openLoaded(pattern(600, 400));
    ASSERT_TRUE(view);
    click(view->toolButton(Tool::crop));
    ASSERT_TRUE(state().cropRect);
    // With no ratio chosen the frame is 0.82 of the image, centred. That leaves 0.09 on each side:
    // 600 × 0.09 = 54 and 400 × 0.09 = 36, so the far corner is at (546, 364).
    EXPECT_EQ(*state().cropRect, QRectF(QPointF(54, 36), QPointF(546, 364)));
    EXPECT_TRUE(canvas()->cropBar()->isVisible());
    EXPECT_FALSE(view->colorRow()->isVisible());
    ASSERT_EQ(canvas()->ratioChips().size(), 5);
    EXPECT_TRUE(canvas()->ratioChips()[0]->isActive()) << "free by default";
    QAccessibleInterface *apply = QAccessible::queryAccessibleInterface(canvas()->applyButton());
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(QAccessible::Name), QStringLiteral("应用裁剪"));
    EXPECT_EQ(apply->role(), QAccessible::Button);

    // A drag outside the frame and away from its corners does nothing.
    const QRectF before = *state().cropRect;
    // The press at x 20 is 34 pixels left of the frame, whose left edge is at 54, and it is 164
    // pixels in height from either left corner. It therefore grabs neither the frame nor a corner.
    drag({at({20, 200}), at({10, 150}), at({5, 100})});
    EXPECT_EQ(*state().cropRect, before);
    EXPECT_TRUE(state().history.isEmpty());

    // The bottom-right corner inwards, then 1:1.
    drag({at({546, 364}), at({500, 330}), at({446, 314})});
    EXPECT_NEAR(state().cropRect->right(), 446, 2);
    EXPECT_NEAR(state().cropRect->bottom(), 314, 2);
    click(canvas()->ratioChips()[1]);
    EXPECT_TRUE(canvas()->ratioChips()[1]->isActive());
    EXPECT_NEAR(state().cropRect->width(), state().cropRect->height(), 1e-9);

    click(canvas()->applyButton());
    // Applying the crop finishes later, so the picture, the tool and the crop bar are read once
    // processing has cleared.
    ASSERT_TRUE(until([&] { return !state().processing; }));
    EXPECT_EQ(state().tool, Tool::draw);
    EXPECT_FALSE(canvas()->cropBar()->isVisible());
    EXPECT_EQ(state().sourceImage.width(), state().sourceImage.height());
    EXPECT_TRUE(view->undoButton()->isEnabled());
    EXPECT_EQ(state().cropRatio, 1.0) << "the ratio stays for the editor's life";

    // A turn swaps the sides; undo brings the crop's result back.
    const QSize cropped = state().sourceImage.size();
    click(view->toolButton(Tool::draw));
    // This stroke is recorded before the turn. The single undo at the end must take back the turn
    // and leave the stroke in place.
    drag({at({10, 10}), at({40, 30}), at({60, 50})});
    // The turn's worker waits until the controls have been looked at.
    auto gate = std::make_shared<QSemaphore>();
    core::setWorkerProbe([gate](const char *what) {
        // The name is compared by its characters because the probe receives a plain C string. Work
        // with another name passes through without waiting.
        if (std::strcmp(what, "image_markup.rotate") == 0) gate->acquire();
    });
    click(view->rotateButton());
    EXPECT_FALSE(view->rotateButton()->isEnabled()) << "while the turn runs";
    EXPECT_FALSE(view->doneButton()->isEnabled());
    EXPECT_FALSE(view->cancelButton()->isEnabled());
    EXPECT_FALSE(view->undoButton()->isEnabled());
    EXPECT_FALSE(canvas()->applyButton()->isEnabled());
    EXPECT_EQ(canvas()->cursor().shape(), Qt::ArrowCursor);
    view->close();
    EXPECT_TRUE(editor()) << "closing is refused while the picture turns";
    // The release has to come before the wait for processing, since the turn cannot finish while
    // its worker is blocked.
    gate->release();
    ASSERT_TRUE(until([&] { return !state().processing; }));
    // The one permit has been used, so with the probe still set another task of the same name
    // would block. It is removed before the undo, which is waited for in the same way.
    core::setWorkerProbe(nullptr);
    EXPECT_EQ(state().sourceImage.size(), cropped.transposed());
    click(view->undoButton());
    ASSERT_TRUE(until([&] { return !state().processing; }));
    EXPECT_EQ(state().sourceImage.size(), cropped);
    EXPECT_EQ(state().strokes.size(), 1);
}

TEST_F(ImageMarkupEditorTest, LabelsAreAddedSelectedMovedAndWidened)
{
    // The 1200 × 800 picture gives round label sizes: a font of 40, a minimum width of 180 and a
    // default width of up to 696.
    CircleImageMarkupEditorView *view = openLoaded(pattern(1200, 800));
    ASSERT_TRUE(view);
    click(view->toolButton(Tool::text));
    EXPECT_TRUE(canvas()->hint()->isVisible());
    EXPECT_EQ(canvas()->hint()->text(), QStringLiteral("点击图片添加文字"));
    EXPECT_EQ(canvas()->cursor().shape(), Qt::IBeamCursor);

    // Cancelled, closed by the mask, or only spaces: nothing is added.
    click(canvas(), at({100, 100}));
    advance(300);
    ASSERT_TRUE(textField());
    click(DialogLayer::find(QString::fromLatin1(ImageMarkupTextInputDialog::kTag))
              .content()
              ->findChild<QWidget *>(QStringLiteral("imageMarkupTextCancel")));
    advance(400);
    EXPECT_FALSE(textField());
    click(canvas(), at({100, 100}));
    advance(300);
    ASSERT_TRUE(textField());
    QTest::mouseClick(DialogLayer::find(QString::fromLatin1(ImageMarkupTextInputDialog::kTag)).overlay(),
                      Qt::LeftButton, {}, QPoint(5, 5));
    advance(400);
    EXPECT_FALSE(textField());
    click(canvas(), at({100, 100}));
    advance(300);
    ASSERT_TRUE(textField());
    textField()->setFocus();
    QTest::keyClicks(textField(), QStringLiteral("   "));
    QTest::keyClick(textField(), Qt::Key_Return);
    EXPECT_EQ(currentToast(), QStringLiteral("请输入文字"));
    ASSERT_TRUE(textField()) << "a blank text keeps the dialog open";
    // The refused text left the dialog open, so Escape has to close it before the canvas can be
    // clicked again.
    QTest::keyClick(textField(), Qt::Key_Escape);
    advance(400);
    EXPECT_TRUE(state().textLayers.isEmpty());
    EXPECT_TRUE(state().history.isEmpty());

    // A label at x 1000 of a 1200 × 800 image: font 40, width 200, kept at x 1000.
    click(canvas(), at({1000, 300}));
    advance(300);
    ASSERT_TRUE(textField());
    // The spaces around the word are there to be trimmed, as the stored text shows. The width is
    // the room left to the right of the click: 1200 − 1000 = 200.
    textField()->insert(QStringLiteral("  右边  "));
    QTest::keyClick(textField(), Qt::Key_Return);
    advance(400);
    ASSERT_EQ(state().textLayers.size(), 1);
    const ImageMarkupTextLayer label = state().textLayers.first();
    EXPECT_EQ(label.text, QStringLiteral("右边"));
    EXPECT_EQ(label.fontSize, 40);
    EXPECT_EQ(label.width, 200);
    EXPECT_NEAR(label.offset.x(), 1000, 2);
    EXPECT_EQ(state().selectedTextIndex, 0);
    EXPECT_FALSE(canvas()->hint()->isVisible());

    // A second label overlapping it; a tap where both lie selects the topmost.
    click(canvas(), at({300, 300}));
    advance(300);
    textField()->insert(QStringLiteral("左边"));
    QTest::keyClick(textField(), Qt::Key_Return);
    advance(400);
    ASSERT_EQ(state().textLayers.size(), 2);
    // From x 300 the default width of 696 ends at 996, about 4 pixels short of the first label at
    // 1000. The boxes do not meet, but the 10 pixel margins used for tapping do.
    EXPECT_EQ(state().textLayers[1].width, 696);
    click(canvas(), at({1100, 305}));
    advance(300);
    EXPECT_FALSE(textField()) << "a tap on a label selects it without the dialog";
    EXPECT_EQ(state().selectedTextIndex, 0);
    click(canvas(), at({650, 292}));
    advance(300);
    EXPECT_FALSE(textField()) << "within 10 pixels of the box";
    EXPECT_EQ(state().selectedTextIndex, 1);
    // Label 0 is selected again first, so that finding index 1 afterwards is the work of the next
    // tap and not left over from the earlier one. The point at x 998 is about 2 pixels from both
    // boxes, and the later label in the list wins.
    click(canvas(), at({1100, 305}));
    click(canvas(), at({998, 305}));
    advance(300);
    EXPECT_EQ(state().selectedTextIndex, 1) << "where the labels' margins overlap the topmost wins";

    // Moving stops at the edges; widening stops at the minimum and the right edge.
    const qsizetype historyBefore = state().history.size();
    // The pointer moves by (−350, −305), which would put the label from (300, 300) at about (−50,
    // −5). Both coordinates are held at 0.
    drag({at({400, 310}), at({200, 200}), at({50, 5})});
    EXPECT_EQ(state().textLayers[1].offset, QPointF(0, 0));
    // The right limit is 1200 − 696 = 504, so the whole width stays on the image. The lower limit
    // of 780 keeps 20 pixels of height below the label's top.
    drag({at({100, 5}), at({600, 400}), at({1199, 799})});
    EXPECT_EQ(state().textLayers[1].offset, QPointF(504, 780));
    // From 790 up to 400 is 390 pixels, so the label goes from 780 to about 390.
    drag({at({600, 790}), at({600, 600}), at({600, 400})});
    EXPECT_NEAR(state().textLayers[1].offset.y(), 390, 8) << "moved by the pointer since the drag was recognised";
    const QRectF box = editor()->document()->textLayerRect(state().textLayers[1]);
    // The label now ends at 504 + 696 = 1200, and a press 10 pixels inside that edge at mid-height
    // changes the width instead of moving the label. Pulling 890 pixels left would make the width
    // negative, so it stops at 180.
    drag({at({1190, box.center().y()}), at({600, box.center().y()}), at({300, box.center().y()})});
    EXPECT_EQ(state().textLayers[1].width, 180);
    const QRectF narrow = editor()->document()->textLayerRect(state().textLayers[1]);
    // The box is read again because its right edge is now at 684. Pulling from 674 to 1199 asks
    // for 180 + 525 = 705, and the image's edge allows 1200 − 504 = 696.
    drag({at({narrow.right() - 10, narrow.center().y()}), at({900, narrow.center().y()}),
          at({1199, narrow.center().y()})});
    EXPECT_EQ(state().textLayers[1].width, 1200 - state().textLayers[1].offset.x());
    EXPECT_EQ(state().history.size(), historyBefore) << "moving and widening record nothing";

    // As moves and width changes leave no history, the newest entry is still the adding of the
    // second label. One undo removes that label with its changes and clears the selection.
    click(view->undoButton());
    EXPECT_EQ(state().textLayers.size(), 1) << "undo removes the newest label";
    EXPECT_FALSE(state().selectedTextIndex);
}

TEST_F(ImageMarkupEditorTest, TheLabelFieldCountsVisibleCharacters)
{
    CircleImageMarkupEditorView *view = openLoaded(pattern(600, 400));
    ASSERT_TRUE(view);
    click(view->toolButton(Tool::text));
    click(canvas(), at({100, 100}));
    advance(300);
    QLineEdit *field = textField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("输入文字或 emoji"));
    // Three emoji joined by two zero-width joiners take eight UTF-16 units but show as one
    // character. After 39 letters it is the 40th and fits, although the string then holds 47
    // units, so a limit counted in units would refuse it.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    field->insert(QString(39, QLatin1Char('a')));
    field->insert(family);
    EXPECT_EQ(field->text(), QString(39, QLatin1Char('a')) + family) << "a ZWJ emoji is one character";
    field->insert(QStringLiteral("b"));
    EXPECT_EQ(field->text(), QString(39, QLatin1Char('a')) + family) << "a 41st character is refused";
    QTest::keyClick(field, Qt::Key_Return);
    advance(400);
    ASSERT_EQ(state().textLayers.size(), 1);
    EXPECT_TRUE(state().textLayers.first().text.endsWith(family));
}

TEST_F(ImageMarkupEditorTest, AnUnloadablePictureClosesTheEditorWithNothing)
{
    // There are no picture bytes and the other argument is blank, so loading has nothing to show.
    // The editor closes without any input, and the opener gets a finished answer with no value,
    // just as after Escape.
    answer = open(std::nullopt, QStringLiteral("  "));
    ASSERT_TRUE(until([&] { return answer->done; }));
    EXPECT_FALSE(answer->value);
    EXPECT_EQ(currentToast(), QStringLiteral("图片加载失败"));
    advance(400);
    EXPECT_FALSE(editor());
}

} // namespace
