// The decorations of a real pane view on the offscreen platform: the current-line band
// in both modes, when it goes away, the visual-line focus after a resize, the title's
// opacity and the grid rows' offsets.

#include "decorations_fixture.h"

#include <QFontMetricsF>

using namespace decorationstest;

namespace {

// Offsets used below: 0 and 1 are the indent, 2 is 夜, 17 ends the first paragraph, 18 is the empty
// line between the two newlines, and 19 opens the quote.
const QString kWidgetChapter = u"\u3000\u3000夜色沉沉，李四推开客栈的木门。\n\n“掌柜的，还有空房吗？”李四问道。"_qs;

class DecorationWidgets : public DecorationsTest {
protected:
    // Both accessors go through `view`, which is null until showPane() has run.
    EditorTextField *field() { return view->bodyField(); }
    EditorHighlightUnderlay *decorations() { return view->decorations(); }
    // Keeps the text and collapses the selection at `offset`, then runs a frame, because the band
    // is measured with the frame and not inside setValue.
    void caretAt(int offset)
    {
        setBody(body().text(), offset);
        frame();
    }
};

TEST_F(DecorationWidgets, BandFollowsTheCaretInBothModes)
{
    setBody(kWidgetChapter, 3);
    config->setEditorLineHighlightMode(EditorLineHighlightMode::editorWidth);
    showPane();
    const QRectF surface = decorations()->surface();
    const qreal h = field()->textLayout().lineHeight();

    struct Case {
        const char *name;
        EditorLineHighlightMode mode;
        int caret;
        bool fullWidth; // otherwise under the line's text, or at least 2 at the caret
    };
    const QList<Case> cases = {
        {"editor width on the first line", EditorLineHighlightMode::editorWidth, 3, true},
        {"editor width on an empty line", EditorLineHighlightMode::editorWidth, 18, true},
        {"text line", EditorLineHighlightMode::textLine, 3, false},
        {"text line on an empty line", EditorLineHighlightMode::textLine, 18, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config->setEditorLineHighlightMode(c.mode);
        caretAt(c.caret);
        const auto band = decorations()->band();
        // An assertion that stops the test, since the optional is dereferenced right below.
        ASSERT_TRUE(band.has_value());
        const QRectF caret = field()->caretRect();
        // Centres are compared instead of tops, so the check holds even where the caret is not as
        // tall as the row.
        EXPECT_NEAR(band->center().y(), caret.center().y(), 0.01);
        EXPECT_NEAR(band->height(), h, 0.01);
        if (c.fullWidth) {
            EXPECT_NEAR(band->left(), surface.left(), 0.01);
            EXPECT_NEAR(band->width(), surface.width(), 0.01);
        } else if (c.caret == 18) {
            // An empty line has no text to span, so the band starts at the caret and keeps a
            // minimum width to stay visible.
            EXPECT_NEAR(band->left(), caret.left(), 0.01);
            EXPECT_GE(band->width(), 2);
        } else {
            const auto line = field()->caretVisualLine();
            // spanX gives the two ends relative to the text's left edge; adding surface.left()
            // brings them into the band's coordinates.
            const auto [a, b] = field()->textLayout().spanX(line, line.start, line.end);
            EXPECT_NEAR(band->left(), surface.left() + a, 0.01);
            EXPECT_NEAR(band->right(), surface.left() + b, 0.01);
            // Tells this mode apart from the full-width one: the first paragraph is too short to
            // fill the surface.
            EXPECT_LT(band->width(), surface.width());
        }
    }
    // A larger font: the band follows the new line height after the next frame.
    const qreal before = decorations()->band()->height();
    config->setFontSizeIndex(config->fontSizeIndex() + 6);
    frame();
    // Shows that the font change really made the rows taller; otherwise the height comparison
    // after it would prove nothing.
    EXPECT_GT(field()->textLayout().lineHeight(), before);
    EXPECT_NEAR(decorations()->band()->height(), field()->textLayout().lineHeight(), 0.01);
    EXPECT_NEAR(decorations()->band()->center().y(), field()->caretRect().center().y(), 0.01);
}

// The cases run in order on one pane, each starting from the state the one before left. Every
// hiding step except the last is followed by one that brings the band back, so a band that stays
// hidden is caught.
TEST_F(DecorationWidgets, BandGoesAwayForTitleFocusSelectionAndOff)
{
    setBody(kWidgetChapter, 3);
    config->setEditorLineHighlightMode(EditorLineHighlightMode::editorWidth);
    showPane();
    // The band must be there at the start, or its absence in the first case would mean nothing.
    ASSERT_TRUE(decorations()->band().has_value());
    struct Case {
        const char *name;
        std::function<void()> change;
        bool shown;
    };
    const QList<Case> cases = {
        {"title focused", [&] { view->titleField()->setFocus(); }, false},
        {"body focused again", [&] { field()->setFocus(); }, true},
        {"a selection", [&] { setBody(kWidgetChapter, 2, 8); }, false},
        {"collapsed again", [&] { setBody(kWidgetChapter, 8); }, true},
        {"mode off", [&] { config->setEditorLineHighlightMode(EditorLineHighlightMode::off); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        frame();
        EXPECT_EQ(decorations()->band().has_value(), c.shown);
    }
}

TEST_F(DecorationWidgets, BandIsMeasuredOncePerFrameAndKeptWhileScrolling)
{
    QString text;
    // Paragraphs 0 to 9 take 12 characters each, newline included, so paragraph 3 starts at 36 and
    // paragraph 5 at 60. Eighty of them leave room to scroll.
    for (int i = 0; i < 80; ++i) text += u"\u3000\u3000第%1段，雨一直下。\n"_qs.arg(i);
    setBody(text, 0);
    config->setEditorLineHighlightMode(EditorLineHighlightMode::editorWidth);
    showPane();
    // showPane() has already measured, so the checks below count from this value and not from
    // zero.
    const int before = decorations()->repaintsFromMeasurement();
    // Many changes in one frame: one measurement, one repaint.
    setBody(text, 40);
    setBody(text, 41);
    setBody(text, 60);
    // Changing the value only marks the measurement as due. This has to be read before frame(),
    // which carries it out.
    EXPECT_TRUE(decorations()->isMeasurementPending());
    frame();
    EXPECT_EQ(decorations()->repaintsFromMeasurement(), before + 1);
    // A move along the same line keeps the band: nothing to repaint.
    setBody(text, 61);
    frame();
    EXPECT_EQ(decorations()->repaintsFromMeasurement(), before + 1);
    // Scrolling moves the band with its line.
    const QRectF atTop = *decorations()->band();
    // No frame() follows: the band has to move together with the scroll position, without waiting
    // for a new measurement.
    field()->setScrollY(90);
    EXPECT_NEAR(decorations()->band()->top(), atTop.top() - 90, 0.01);
    EXPECT_NEAR(decorations()->band()->center().y(), field()->caretRect().center().y(), 0.01);
}

// Where a visual line begins and ends depends on the wrapping width, so the same caret needs a new
// focus range after the width changes, though the text has not changed.
TEST_F(DecorationWidgets, VisualLineFocusIsMeasuredAgainAfterAResize)
{
    QString paragraph;
    // 12 times 18 characters gives one paragraph of 216 without a newline, so any line break in it
    // comes from wrapping. The caret at 100 is near the middle.
    for (int i = 0; i < 12; ++i) paragraph += u"窗外的雨越下越大，远处传来几声犬吠。"_qs;
    setBody(paragraph, 100);
    config->setEditorFocusMode(EditorFocusMode::visualLine);
    showPane(QSize(900, 620));
    ASSERT_TRUE(highlight->isFocusShown());
    const TextRange wide = body().focusRange();
    EXPECT_LE(wide.start, 100);
    EXPECT_GE(wide.end, 100);
    EXPECT_LT(wide.end - wide.start, paragraph.size()); // a wrapped line, not the paragraph
    const auto line = field()->caretVisualLine();
    EXPECT_EQ(wide, (TextRange{line.start, line.end}));

    window->resize(500, 620);
    // The window has no layout, so the view does not follow its size and is resized by hand.
    view->setGeometry(0, 0, 500, 620);
    // Only the events are processed here. frame() would also run the virtual timers and with them
    // the refresh, and the pending state could not be seen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(highlight->isVisualLineRefreshPending());
    frame();
    const TextRange narrow = body().focusRange();
    const auto narrowLine = field()->caretVisualLine();
    EXPECT_EQ(narrow, (TextRange{narrowLine.start, narrowLine.end}));
    // A narrower pane fits fewer characters on the caret's line.
    EXPECT_LT(narrow.end - narrow.start, wide.end - wide.start);
}

TEST_F(DecorationWidgets, TitleFadesWithTheFocusRange)
{
    setBody(kWidgetChapter, 3);
    showPane();
    // Read before a focus mode is set, as the reference for the faded and restored values.
    const int fullAlpha = view->titleField()->palette().color(QPalette::Text).alpha();
    config->setEditorFocusMode(EditorFocusMode::paragraph);
    frame();
    // The title keeps 32% of its own alpha: a full 255 gives 81.6, rounded to 82.
    EXPECT_EQ(view->titleField()->palette().color(QPalette::Text).alpha(), qRound(fullAlpha * 0.32));
    // Focusing the title removes the range and brings the title back.
    view->titleField()->setFocus();
    frame();
    EXPECT_FALSE(highlight->isFocusShown());
    EXPECT_EQ(view->titleField()->palette().color(QPalette::Text).alpha(), fullAlpha);
    field()->setFocus();
    frame();
    // The range must be back before the body is emptied, so that its absence below is due to the
    // empty text and not to the title's focus.
    EXPECT_TRUE(highlight->isFocusShown());
    // An empty body: no fading, the title at full strength.
    setBody(QString(), 0);
    frame();
    EXPECT_FALSE(highlight->isFocusShown());
    EXPECT_EQ(view->titleField()->palette().color(QPalette::Text).alpha(), fullAlpha);
}

TEST_F(DecorationWidgets, GridRowsSitAtRowBottomsOrUnderTheGlyphs)
{
    config->setGridLineEnabled(true);
    struct Case {
        const char *name;
        QString text;
        GridLineAlignment alignment;
        const char *expected; // "row", "glyph" or "fallback"
    };
    const QList<Case> cases = {
        {"row bottoms", kWidgetChapter, GridLineAlignment::rowBottom, "row"},
        {"empty body, row bottoms", QString(), GridLineAlignment::rowBottom, "row"},
        {"text bottom of the first glyph after blanks", kWidgetChapter, GridLineAlignment::textBottom, "glyph"},
        {"empty body, text bottom", QString(), GridLineAlignment::textBottom, "fallback"},
        {"blank body, text bottom", u"\u3000\u3000 \n\n"_qs, GridLineAlignment::textBottom, "fallback"},
    };
    showPane();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config->setGridLineAlignment(c.alignment);
        setBody(c.text, 0);
        frame();
        // lineOffset is the distance from a row's top to its grid line, so a value equal to the
        // row height puts the line on the row's bottom edge.
        const GridLineRows rows = decorations()->gridRows();
        EditorTextLayout &layout = field()->textLayout();
        const qreal h = layout.lineHeight();
        EXPECT_TRUE(rows.enabled);
        EXPECT_DOUBLE_EQ(rows.rowHeight, h);
        const QFontMetricsF metrics(layout.font());
        // Distance from the row's top to the baseline. The glyph rectangles below are relative to
        // the baseline with y growing downwards, so a positive bottom() reaches below it.
        const qreal baseline = layout.textBoxOffset() + layout.ascent();
        const QString expected = QString::fromLatin1(c.expected);
        if (expected == u"row") {
            EXPECT_DOUBLE_EQ(rows.lineOffset, h);
        } else if (expected == u"glyph") {
            // 夜 is the first character after the indent; blanks have no ink to measure and are
            // passed over.
            EXPECT_NEAR(rows.lineOffset, baseline + metrics.tightBoundingRect(u"夜"_qs).bottom(), 0.001);
            EXPECT_GE(rows.lineOffset, h / 2);
            EXPECT_LE(rows.lineOffset, h);
        } else {
            // With no glyph in the body, the sample 行高 is measured instead. The limit to the row
            // height comes before the 3 is added: with a height of 30, a bottom at 26 gives 29,
            // while one at 31 gives 33, just below the row.
            EXPECT_NEAR(rows.lineOffset, std::min(baseline + metrics.tightBoundingRect(u"行高"_qs).bottom(), h) + 3,
                        0.001);
        }
    }
    // Bold lines and a stored colour reach the painter as they are.
    config->setGridLineBold(true);
    config->setGridLineColorValue(QStringLiteral("0x66D6A3A5"));
    // This is the logical width as configured; rounding to device pixels is left to the painter.
    EXPECT_DOUBLE_EQ(decorations()->gridRows().strokeWidth, 1.75);
    // The stored text reads as alpha, red, green, blue, so the alpha 0x66 (102 of 255) has to
    // survive along with the colour.
    EXPECT_EQ(decorations()->gridRows().color.rgba(), 0x66D6A3A5u);
}

} // namespace
