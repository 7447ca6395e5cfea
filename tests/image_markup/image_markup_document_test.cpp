// The markup document's history and source steps: limits, undo of each kind, crops and
// turns on real rasters (the work runs in the worker pool and is awaited).

#include "image_markup_fixture.h"

#include "pages/circle/image_markup/image_markup_geometry.h"

#include "core/worker_task.h"

#include <gtest/gtest.h>

#include <QSemaphore>

#include <cstring>

using namespace markuptest;
using HistoryType = ImageMarkupEditHistoryType;

namespace {

ImageMarkupDrawStroke stroke(QList<QPointF> points, double width = 7)
{
    return ImageMarkupDrawStroke{std::move(points), QColor(232, 77, 91), width};
}

// Oldest entry first, as the history is stored; undo takes from the end of this list.
QList<HistoryType> types(const ImageMarkupState &s)
{
    QList<HistoryType> out;
    for (const auto &e : s.history) out << e->type;
    return out;
}

class ImageMarkupDocumentTest : public ::testing::Test {
protected:
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ImageMarkupDocumentTest, HistoryKeepsThirtyEntriesAndTheLastThreeSources)
{
    auto doc = documentWith(pattern(60, 40), recorder);
    // One text entry and 30 draws make 31, one over the limit. The text entry is the oldest, so a
    // draw in first place shows that it was the one dropped.
    doc->addHistory(ImageMarkupEditHistoryEntry::shared(HistoryType::text));
    for (int i = 0; i < 30; ++i) doc->addHistory(ImageMarkupEditHistoryEntry::shared(HistoryType::draw));
    ASSERT_EQ(doc->state().history.size(), 30);
    EXPECT_EQ(doc->state().history.first()->type, HistoryType::draw) << "the 31st entry dropped the oldest";
    // Compares the two pointers, not the contents.
    EXPECT_EQ(doc->state().history.first(), doc->state().history.last()) << "one shared entry per type";

    auto &s = doc->editState();
    s.history.clear();
    doc->addHistory(ImageMarkupEditHistoryEntry::shared(HistoryType::mosaic));
    // Each round adds a source entry and a draw entry, with the round's number in the bytes and in
    // the first point. Nine entries would result, but round 0's source entry goes, which leaves
    // eight: index 2 holds bytes "1" and index 6 the stroke starting at (3, 0).
    for (int i = 0; i < 4; ++i) {
        s.sourceBytes = QByteArray::number(i);
        s.strokes = {stroke({{double(i), 0}, {1, 1}})};
        doc->pushSourceHistory();
        doc->addHistory(ImageMarkupEditHistoryEntry::shared(HistoryType::draw));
    }
    EXPECT_EQ(types(s), (QList<HistoryType>{HistoryType::mosaic, HistoryType::draw, HistoryType::source,
                                            HistoryType::draw, HistoryType::source, HistoryType::draw,
                                            HistoryType::source, HistoryType::draw}))
        << "the fourth source step dropped the oldest source entry only";
    EXPECT_EQ(*s.history[2]->sourceBytes, QByteArray("1"));
    EXPECT_EQ(s.history[6]->strokes.first().points.first(), QPointF(3, 0));
    s.strokes.first().points.first() = QPointF(99, 99);
    EXPECT_EQ(s.history[6]->strokes.first().points.first(), QPointF(3, 0)) << "entries hold their own copies";

    s.sourceBytes.reset();
    doc->pushSourceHistory();
    EXPECT_EQ(s.history.size(), 8) << "nothing to record without source bytes";
}

TEST_F(ImageMarkupDocumentTest, UndoChangesNothingWhenEmptyOrBusy)
{
    auto doc = documentWith(pattern(60, 40), recorder);
    auto &s = doc->editState();
    s.strokes = {stroke({{1, 1}, {5, 5}})};
    // The stroke was set without a history entry. Undo goes by the history, so with an empty one
    // it must leave the stroke alone.
    testenv::await(doc->undo());
    EXPECT_EQ(s.strokes.size(), 1);
    doc->addHistory(ImageMarkupEditHistoryEntry::shared(HistoryType::draw));
    // While work is running, undo must neither remove the stroke nor use up the entry; the same
    // call succeeds once the flag is cleared.
    s.processing = true;
    testenv::await(doc->undo());
    EXPECT_EQ(s.strokes.size(), 1);
    EXPECT_EQ(s.history.size(), 1);
    s.processing = false;
    testenv::await(doc->undo());
    EXPECT_TRUE(s.strokes.isEmpty());
    EXPECT_TRUE(s.history.isEmpty());
    EXPECT_TRUE(recorder->toasts.isEmpty());
}

TEST_F(ImageMarkupDocumentTest, UndoingASourceStepRestoresTheImageAndLayersExactly)
{
    const QImage original = pattern(120, 80);
    auto doc = documentWith(original, recorder);
    auto &s = doc->editState();
    s.strokes = {stroke({{10, 10}, {50, 20}})};
    s.mosaicStrokes = {stroke({{30, 30}, {60, 60}}, 26)};
    s.textLayers = {{QStringLiteral("标签"), {20, 30}, Qt::white, 28, 120}};
    for (auto t : {HistoryType::draw, HistoryType::mosaic, HistoryType::text})
        doc->addHistory(ImageMarkupEditHistoryEntry::shared(t));
    // Copies, since s refers to the live state and the turn moves the points in place of the old
    // ones.
    const auto strokes = s.strokes;
    const auto mosaic = s.mosaicStrokes;
    const auto labels = s.textLayers;

    testenv::await(doc->rotateRight());
    ASSERT_EQ(s.sourceImage.size(), QSize(80, 120));
    // A right turn maps (x, y) to (height - y, x). With a height of 80, (10, 10) becomes (70, 10).
    EXPECT_EQ(s.strokes[0].points[0], QPointF(70, 10));
    EXPECT_FALSE(s.processing);

    // Choices that undo keeps.
    s.tool = ImageMarkupEditTool::crop;
    doc->ensureCropRect();
    s.color = QColor(52, 199, 89);
    s.brushWidth = 12;
    s.mosaicWidth = 40;
    s.cropRatio = 0.75;
    s.selectedTextIndex = 0;

    testenv::await(doc->undo());
    EXPECT_EQ(pixels(s.sourceImage), pixels(original));
    EXPECT_EQ(s.strokes, strokes);
    EXPECT_EQ(s.mosaicStrokes, mosaic);
    EXPECT_EQ(s.textLayers, labels);
    EXPECT_FALSE(s.cropRect) << "the frame belongs to the image it was made on";
    EXPECT_FALSE(s.selectedTextIndex);
    EXPECT_EQ(s.tool, ImageMarkupEditTool::crop);
    EXPECT_EQ(s.color, QColor(52, 199, 89));
    EXPECT_EQ(s.brushWidth, 12);
    EXPECT_EQ(s.mosaicWidth, 40);
    EXPECT_EQ(s.cropRatio, 0.75);
    EXPECT_FALSE(s.processing);
    // The mosaic copy has to be rebuilt with the image: 120 / 24 is 5, and 80 / 24 is rounded down
    // to 3.
    EXPECT_EQ(s.mosaicImage.size(), QSize(5, 3));

    testenv::await(doc->undo());
    EXPECT_TRUE(s.textLayers.isEmpty()) << "further undos continue past the source step";
    EXPECT_EQ(types(s), (QList<HistoryType>{HistoryType::draw, HistoryType::mosaic}));
}

TEST_F(ImageMarkupDocumentTest, OnlyTheLastThreeSourceStepsUndoAndOlderDrawStepsTakeWhatIsLeft)
{
    const QImage original = pattern(300, 200);
    auto doc = documentWith(original, recorder);
    auto &s = doc->editState();
    // Two strokes, then a crop that removes the newer one.
    s.strokes = {stroke({{20, 20}, {80, 80}}), stroke({{250, 150}, {290, 190}})};
    doc->addHistory(ImageMarkupEditHistoryEntry::shared(HistoryType::draw));
    doc->addHistory(ImageMarkupEditHistoryEntry::shared(HistoryType::draw));
    s.cropRect = QRectF(0, 0, 200, 120);
    testenv::await(doc->applyCrop());
    ASSERT_EQ(s.sourceImage.size(), QSize(200, 120));
    ASSERT_EQ(s.strokes.size(), 1);
    const QImage cropped = s.sourceImage;
    // The crop and four turns push five source entries, of which three are kept. The crop's and
    // the first turn's are gone, so undo can no longer get back behind the first turn.
    for (int i = 0; i < 4; ++i) testenv::await(doc->rotateRight());
    EXPECT_EQ(pixels(s.sourceImage), pixels(cropped)) << "four turns bring the image back";
    EXPECT_EQ(s.strokes.first().points, (QList<QPointF>{{20, 20}, {80, 80}}));
    EXPECT_EQ(types(s), (QList<HistoryType>{HistoryType::draw, HistoryType::draw, HistoryType::source,
                                            HistoryType::source, HistoryType::source}))
        << "the crop's source entry made room for the turns";

    for (int i = 0; i < 3; ++i) testenv::await(doc->undo());
    // The 200 by 120 crop turned once is 120 by 200.
    EXPECT_EQ(s.sourceImage.size(), QSize(120, 200)) << "three turns undone, one remains";
    testenv::await(doc->undo());
    EXPECT_TRUE(s.strokes.isEmpty()) << "the draw entry of the cropped-away stroke takes the newest remaining one";
    // The second draw entry finds no stroke left. It must still be taken off the history without
    // an error.
    testenv::await(doc->undo());
    EXPECT_TRUE(s.strokes.isEmpty());
    EXPECT_TRUE(s.history.isEmpty());
}

TEST_F(ImageMarkupDocumentTest, ACropTakesWholePixelsAndReturnsToThePen)
{
    const QImage original = pattern(200, 100);
    auto doc = documentWith(original, recorder);
    auto &s = doc->editState();
    doc->selectTool(ImageMarkupEditTool::crop);
    ASSERT_TRUE(s.cropRect);
    // The first frame is inset by 9 percent on each side: 18 of 200 across and 9 of 100 down.
    EXPECT_EQ(*s.cropRect, QRectF(QPointF(18, 9), QPointF(182, 91)));
    // Position and size are rounded separately: 10.5 becomes 11, 20.4 becomes 20, and the size of
    // 100 by 60.2 becomes 100 by 60. Rounding the edges instead would put the lower one at 81 and
    // make the crop 61 high.
    s.cropRect = QRectF(QPointF(10.5, 20.4), QPointF(110.5, 80.6));
    testenv::await(doc->applyCrop());
    EXPECT_EQ(pixels(s.sourceImage), pixels(original.copy(11, 20, 100, 60)));
    // Blocks are counted by rounding down: 60 / 24 is 2.5 and gives 2.
    EXPECT_EQ(s.mosaicImage.size(), QSize(4, 2));
    EXPECT_EQ(s.tool, ImageMarkupEditTool::draw);
    EXPECT_FALSE(s.cropRect);
    EXPECT_EQ(QImage::fromData(*s.sourceBytes).size(), QSize(100, 60)) << "the new source is kept as PNG";
    EXPECT_EQ(types(s), QList<HistoryType>{HistoryType::source});
}

TEST_F(ImageMarkupDocumentTest, MosaicCopiesAreOnePixelPerBlock)
{
    // Each side is divided by 24 and rounded down, but never below 1: 10 gives 1 instead of 0, 500
    // gives 20, and 4000 by 6000 gives 166 by 250.
    EXPECT_EQ(ImageMarkupDocument::buildMosaicImage(pattern(30, 30)).size(), QSize(1, 1));
    EXPECT_EQ(ImageMarkupDocument::buildMosaicImage(pattern(10, 500)).size(), QSize(1, 20));
    EXPECT_EQ(ImageMarkupDocument::buildMosaicImage(pattern(4000, 6000)).size(), QSize(166, 250));
    const QImage block = ImageMarkupDocument::buildMosaicImage(flat(48, 24, QColor(10, 200, 30)));
    EXPECT_EQ(block.size(), QSize(2, 1));
    EXPECT_EQ(QColor(block.pixel(1, 0)), QColor(10, 200, 30));
}

TEST_F(ImageMarkupDocumentTest, AClosedEditorDropsWhatItsWorkProduced)
{
    auto doc = documentWith(pattern(120, 80), recorder);
    // The turn's worker waits until the editor has closed.
    auto gate = std::make_shared<QSemaphore>();
    core::setWorkerProbe([gate](const char *what) {
        if (std::strcmp(what, "image_markup.rotate") == 0) gate->acquire();
    });
    // The call runs up to its first wait before it returns, so processing is already set on the
    // next line.
    auto pending = doc->rotateRight();
    EXPECT_TRUE(doc->state().processing);
    // The order is the point of the test: dispose comes while the worker is still held, so its
    // result arrives at a closed document. The gate must be released before the await, or the
    // await would never end.
    doc->dispose();
    gate->release();
    testenv::await(std::move(pending));
    core::setWorkerProbe(nullptr);
    EXPECT_TRUE(doc->state().sourceImage.isNull());
    EXPECT_TRUE(doc->state().history.isEmpty());
    EXPECT_TRUE(recorder->toasts.isEmpty());
}

TEST_F(ImageMarkupDocumentTest, AFailedSourceUndoReportsAndFreesTheEditor)
{
    auto doc = documentWith(pattern(60, 40), recorder);
    auto entry = std::make_shared<ImageMarkupEditHistoryEntry>();
    entry->type = HistoryType::source;
    // These bytes cannot be decoded as an image, so the undo fails while restoring. The entry is
    // used up all the same, and the current image stays.
    entry->sourceBytes = QByteArray("not a picture");
    doc->addHistory(entry);
    testenv::await(doc->undo());
    EXPECT_EQ(recorder->toasts, QStringList{QStringLiteral("撤销失败")});
    EXPECT_FALSE(doc->state().processing);
    EXPECT_TRUE(doc->state().history.isEmpty());
    EXPECT_EQ(doc->state().sourceImage.size(), QSize(60, 40));
}

TEST_F(ImageMarkupDocumentTest, AFailedCropOrTurnLeavesTheDocumentAsItWas)
{
    const QImage original = pattern(120, 80);
    auto doc = documentWith(original, recorder);
    auto &s = doc->editState();
    s.strokes = {stroke({{10, 10}, {50, 20}})};
    doc->addHistory(ImageMarkupEditHistoryEntry::shared(HistoryType::draw));
    doc->selectTool(ImageMarkupEditTool::crop);
    // Kept as a copy to compare with later, because a successful crop would clear the frame.
    const QRectF frame = *s.cropRect;
    // The worker fails before it produces anything.
    core::setWorkerProbe([](const char *what) {
        if (std::strcmp(what, "image_markup.crop") == 0 || std::strcmp(what, "image_markup.rotate") == 0)
            throw std::runtime_error("内存不足");
    });
    // Both run on the same document, so the second toast also shows that the failed crop did not
    // block the turn after it.
    testenv::await(doc->applyCrop());
    testenv::await(doc->rotateRight());
    // The probe applies to all worker tasks, so it is removed before anything else runs.
    core::setWorkerProbe(nullptr);
    EXPECT_EQ(recorder->toasts, (QStringList{QStringLiteral("图片裁剪失败"), QStringLiteral("图片旋转失败")}));
    EXPECT_EQ(pixels(s.sourceImage), pixels(original));
    EXPECT_EQ(s.strokes.size(), 1);
    // No source entry may remain after a failure, or the next undo would restore an image that was
    // never replaced.
    EXPECT_EQ(types(s), QList<HistoryType>{HistoryType::draw});
    EXPECT_EQ(s.tool, ImageMarkupEditTool::crop) << "a failed crop stays with the crop tool";
    EXPECT_EQ(s.cropRect, frame);
    EXPECT_FALSE(s.processing);
}

} // namespace
