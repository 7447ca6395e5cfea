// The replay preview as a real widget: every frame reaches the shown text as an edit,
// the empty text, the drawn caret, and following the caret (to a third of the view,
// unless it sits 12 px or more inside both edges), dropped by any interaction until the
// next frame or size.

#include "uikit/ui_fixture.h"

#include "pages/book/editor/editor_text_field.h"
#include "pages/book/history/replay_preview.h"
#include "utils/string_util.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

namespace {

ReplayFrame previewFrame(const QString &text, qint64 caret, qint64 time)
{
    ReplayFrame frame;
    frame.title = QStringLiteral("第一章");
    frame.content = text;
    frame.caretOffset = caret;
    frame.wordCount = StringUtil::getTextContentCount(text);
    frame.time = time;
    return frame;
}

// 200 short paragraphs; the steps type one character each at the end of paragraph
// `typedIn`.
ReplayDocument typingDocument(int steps, int typedIn = 100, const QString &prefix = QString())
{
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << prefix + QStringLiteral("第%1段。").arg(i);
    QString text = lines.join(QLatin1Char('\n'));
    qsizetype at = 0;
    for (int i = 0; i <= typedIn; ++i) at += lines.at(i).size() + (i < typedIn ? 1 : 0);
    ReplayDocument document;
    document.baseline = previewFrame(text, at, 1000);
    ReplayFrame before = document.baseline;
    for (int i = 1; i <= steps; ++i) {
        text.insert(at, QChar(u'甲' + i));
        ++at;
        const ReplayFrame after = previewFrame(text, at, 1000 + i * 300);
        document.edits.append(ReplayEdit::between(before, after, i));
        before = after;
    }
    document.current = document.baseline;
    return document;
}

class ReplayPreviewTest : public uitest::UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        host->setGeometry(window->rect());
        preview = new ReplayPreview([this] { ++interactions; }, page);
        preview->setGeometry(0, 0, 600, 400);
        preview->show();
        // Painted for real: the window is on the (offscreen) screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::sendPostedEvents();
    }

    void TearDown() override
    {
        delete preview;
        UiFixture::TearDown();
    }

    // The frame is painted, then what waits for the next frame runs.
    void drawn()
    {
        QCoreApplication::processEvents();
        window->repaint();
        vt->runPending();
        QCoreApplication::sendPostedEvents();
    }

    EditorTextField *field() const { return preview->field(); }
    double viewportHeight() const { return field()->viewport()->height(); }
    QRectF caret() const { return *preview->caret()->caretRect(); }

    void show(ReplayDocument &document, int position, const QString &segment = QStringLiteral("s1"))
    {
        document.seek(position);
        preview->present(document, segment);
    }

    // Scrolls (as a program, not as the author) so that the caret's bottom edge lies
    // `gap` px above the view's bottom edge.
    void placeCaretAboveBottom(double gap)
    {
        field()->setScrollY(field()->scrollY() + caret().bottom() - (viewportHeight() - gap));
        drawn();
        ASSERT_NEAR(caret().bottom(), viewportHeight() - gap, 0.01);
    }

    void placeCaretBelowTop(double gap)
    {
        field()->setScrollY(field()->scrollY() + caret().top() - gap);
        drawn();
        ASSERT_NEAR(caret().top(), gap, 0.01);
    }

    void wheelOnText(int pixels)
    {
        const QPointF local(200, 200);
        QWheelEvent event(local, field()->viewport()->mapToGlobal(local), QPoint(0, pixels), QPoint(0, pixels),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(field()->viewport(), &event);
    }

    ReplayPreview *preview = nullptr;
    int interactions = 0;
};

TEST_F(ReplayPreviewTest, EveryFrameReachesTheShownTextAsAnEdit)
{
    ReplayDocument document = typingDocument(10);
    show(document, 0);
    EXPECT_EQ(preview->text(), document.baseline.content);
    EXPECT_EQ(preview->rangedFrames(), 1) << "from nothing: the text inserted";

    // One step either way: the recorded step applied to the shown text.
    for (const int position : {1, 2, 3, 2, 1}) {
        show(document, position);
        EXPECT_EQ(preview->text(), document.current.content) << position;
        EXPECT_EQ(preview->shownFrame(), document.current) << position;
        QString why;
        EXPECT_TRUE(field()->checkConsistency(&why)) << why.toStdString();
    }
    EXPECT_EQ(preview->steppedFrames(), 5);
    EXPECT_EQ(preview->rangedFrames(), 1);

    // A seek across several steps: the one range that differs.
    show(document, 9);
    EXPECT_EQ(preview->text(), document.current.content);
    EXPECT_EQ(preview->shownFrame().caretOffset, document.current.caretOffset);
    EXPECT_EQ(preview->rangedFrames(), 2);
    EXPECT_EQ(preview->steppedFrames(), 5);

    // The same frame again (another notification of the controller) changes nothing.
    const quint64 generation = preview->followGeneration();
    preview->present(document, QStringLiteral("s1"));
    EXPECT_EQ(preview->followGeneration(), generation);
    EXPECT_EQ(preview->rangedFrames() + preview->steppedFrames(), 7);

    // Another segment at its start: a range again, never a step of the other segment.
    ReplayDocument other = typingDocument(3, 20, QStringLiteral("又"));
    other.seek(1);
    preview->present(other, QStringLiteral("s2"));
    EXPECT_EQ(preview->text(), other.current.content);
    EXPECT_EQ(preview->rangedFrames(), 3);
    QString why;
    EXPECT_TRUE(field()->checkConsistency(&why)) << why.toStdString();
}

TEST_F(ReplayPreviewTest, AnEmptyTextSaysSoAndDrawsNoCaret)
{
    ReplayDocument document;
    document.baseline = previewFrame(QString(), 0, 1000);
    document.edits.append(ReplayEdit::between(document.baseline, previewFrame(QStringLiteral("开"), 1, 1300), 1));
    document.current = document.baseline;
    show(document, 0);
    EXPECT_TRUE(preview->showsEmptyText());
    EXPECT_FALSE(field()->isVisible());
    auto *empty = preview->findChild<QLabel *>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("此时正文为空"));
    EXPECT_TRUE(empty->isVisible());
    const int paints = preview->caret()->measuredPaints();
    drawn();
    EXPECT_EQ(preview->caret()->measuredPaints(), paints) << "no caret is drawn";

    show(document, 1);
    EXPECT_FALSE(preview->showsEmptyText());
    EXPECT_EQ(preview->text(), QStringLiteral("开"));
    drawn();
    EXPECT_GT(preview->caret()->measuredPaints(), paints);
}

TEST_F(ReplayPreviewTest, TheCaretAtOrBeyondTheEndIsDrawnAfterTheLastCharacter)
{
    ReplayDocument document;
    document.baseline = previewFrame(QStringLiteral("夜色渐深，城南的灯火亮了。"), 13, 1000);
    document.current = document.baseline;
    show(document, 0);
    drawn();
    const QRectF atEnd = caret();
    EXPECT_EQ(atEnd, field()->caretRectFor(13));
    EXPECT_DOUBLE_EQ(atEnd.width(), 1.5);
    EXPECT_GT(atEnd.left(), field()->caretRectFor(12).left());
    preview->caret()->setCaretOffset(40);
    EXPECT_EQ(caret(), atEnd);
    EXPECT_EQ(preview->caret()->color(), QColor::fromRgb(0xFF0099FF));
    // Painted: the caret's pixels carry its colour.
    const QImage image = field()->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(atEnd.center().toPoint()), QColor::fromRgb(0xFF0099FF));
}

TEST_F(ReplayPreviewTest, TheViewFollowsTheCaretToAThirdUnlessItLies12PxInside)
{
    ReplayDocument document = typingDocument(6);
    show(document, 0);
    drawn();
    // Paragraph 100 of 200 is far below: the view jumps so that a third of the height,
    // less the caret, lies above it.
    EXPECT_GT(field()->scrollY(), 0);
    EXPECT_NEAR(caret().top(), viewportHeight() / 3 - caret().height(), 1);

    // 11 px above the bottom edge: the next step brings it back to a third.
    placeCaretAboveBottom(11);
    show(document, 1);
    drawn();
    EXPECT_NEAR(caret().top(), viewportHeight() / 3 - caret().height(), 1);

    // 12 px or more inside both edges: the view stays.
    placeCaretAboveBottom(12);
    const qreal kept = field()->scrollY();
    show(document, 2);
    drawn();
    EXPECT_DOUBLE_EQ(field()->scrollY(), kept);
    placeCaretBelowTop(12);
    const qreal keptTop = field()->scrollY();
    show(document, 3);
    drawn();
    EXPECT_DOUBLE_EQ(field()->scrollY(), keptTop);

    // 11 px below the top edge: it moves.
    placeCaretBelowTop(11);
    show(document, 4);
    drawn();
    EXPECT_NEAR(caret().top(), viewportHeight() / 3 - caret().height(), 1);
    EXPECT_EQ(interactions, 0) << "programmatic scrolling is no interaction";
}

TEST_F(ReplayPreviewTest, AnInteractionDropsTheFollowUntilTheNextFrameOrSize)
{
    ReplayDocument document = typingDocument(6);
    show(document, 0);
    drawn();
    const qreal followed = field()->scrollY();

    // A new frame painted, its follow waiting for the next frame: the wheel comes first.
    show(document, 1);
    field()->setScrollY(0);
    QCoreApplication::sendPostedEvents();
    window->repaint();
    wheelOnText(-120);
    EXPECT_GE(interactions, 1) << "the playback pauses";
    EXPECT_FALSE(preview->isFollowPending());
    const qreal byWheel = field()->scrollY();
    EXPECT_GT(byWheel, 0) << "the wheel scrolled the text";
    drawn();
    EXPECT_DOUBLE_EQ(field()->scrollY(), byWheel) << "the view stays where the author put it";

    // Presses, keys and selections count too.
    QTest::mousePress(field()->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(field()->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_GE(interactions, 2);
    const int beforeKey = interactions;
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_GT(interactions, beforeKey);
    EXPECT_NE(field()->controller()->value().selectionBase, field()->controller()->value().selectionExtent);
    drawn();
    EXPECT_DOUBLE_EQ(field()->scrollY(), byWheel);

    // The next frame follows again.
    show(document, 2);
    drawn();
    EXPECT_NEAR(field()->scrollY(), followed, 20);
    EXPECT_NEAR(caret().top(), viewportHeight() / 3 - caret().height(), 1);

    // So does a new size.
    const int before = interactions;
    wheelOnText(-240);
    const qreal scrolled = field()->scrollY();
    preview->resize(600, 300);
    drawn();
    EXPECT_NE(field()->scrollY(), scrolled);
    EXPECT_NEAR(caret().top(), viewportHeight() / 3 - caret().height(), 1);
    EXPECT_GT(interactions, before) << "only the wheel was an interaction";
}

} // namespace
