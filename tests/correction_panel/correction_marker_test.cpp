// The blue insertion bar in the pane's text: where it stands, that scrolling cuts and
// restores it, what removes it, and that a click at its place still reaches the text.

#include "correction_panel_fixture.h"

#include "pages/book/correction/correction_insertion_marker.h"

#include <QImage>

using namespace correctionpanel;

namespace {

class CorrectionMarkerTest : public CorrectionPanelTest {
protected:
    void markInsertion(int offset, bool insertion = true, bool shown = true)
    {
        RichTextAnnotation a;
        a.type = AnnotationType::correction;
        a.range = insertion ? TextRange{offset, offset} : TextRange{offset - 1, offset};
        a.index = 0;
        tab()->bodyController().changeCorrectionAnnotations(shown ? 0 : -1, shown ? QList<RichTextAnnotation>{a}
                                                                                  : QList<RichTextAnnotation>{},
                                                             shown);
        pump();
    }
    // Pixels of the bar's blue in the viewport as painted now.
    int bluePixels()
    {
        // Without the focus no caret is drawn (it is blue too).
        paneView()->unfocusFields();
        pump();
        QWidget *viewport = paneView()->bodyField()->viewport();
        QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        viewport->render(&image);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 90 && c.green() > 110 && c.green() < 190) ++n;
            }
        return n;
    }
    CorrectionInsertionMarker *marker() const { return paneView()->correctionMarker(); }
};

TEST_F(CorrectionMarkerTest, TheBarStandsAtTheInsertionAndScrollsWithTheText)
{
    openEditor();
    EditorTextField *field = paneView()->bodyField();
    ASSERT_NE(marker(), nullptr);
    EXPECT_EQ(bluePixels(), 0) << "nothing without an insertion";

    // At the very end of the text: after its last character.
    const int end = int(tab()->bodyController().text().size());
    field->setScrollY(1e9);
    pump();
    markInsertion(end);
    EXPECT_EQ(marker()->offset(), end);
    ASSERT_TRUE(marker()->barRect().has_value());
    EXPECT_EQ(*marker()->barRect(), field->caretRectFor(end));
    EXPECT_GT(bluePixels(), 10);

    // Scrolled out of view it is cut away; back in view it shows again.
    field->setScrollY(0);
    pump();
    EXPECT_EQ(bluePixels(), 0);
    field->setScrollY(1e9);
    pump();
    EXPECT_GT(bluePixels(), 10);

    // A click at the bar reaches the text: the caret goes there.
    const QPointF bar = marker()->barRect()->center();
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, bar.toPoint());
    pump();
    EXPECT_NEAR(tab()->bodyController().value().selectionExtent, end, 1);

    // A replacement in its place, or the layer closed: no bar.
    markInsertion(end, false);
    EXPECT_FALSE(marker()->offset().has_value());
    EXPECT_EQ(bluePixels(), 0);
    markInsertion(end);
    EXPECT_GT(bluePixels(), 10);
    markInsertion(end, true, false);
    EXPECT_EQ(bluePixels(), 0);
}

} // namespace
