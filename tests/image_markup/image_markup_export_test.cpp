// Completing the markup editor: the result file the opener receives, its encoding and
// size, one file for a double press, and an editor that stays open when saving fails.

#include "image_markup_ui_fixture.h"

#include <QImageReader>

#include <gtest/gtest.h>

using namespace markuptest;

namespace {

class ImageMarkupExportTest : public MarkupUiTest {
protected:
    // The answer's file, read back.
    QByteArray resultBytes() const
    {
        QFile f(*answer->value);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ImageMarkupExportTest, AnUnmarkedPictureIsStillReencodedAtFullSize)
{
    const QImage source = pattern(640, 360);
    CircleImageMarkupEditorView *view = openLoaded(source);
    ASSERT_TRUE(view);
    click(view->doneButton());
    EXPECT_EQ(view->doneButton()->text(), QStringLiteral("处理中"));
    EXPECT_FALSE(view->doneButton()->isEnabled());
    EXPECT_FALSE(view->cancelButton()->isEnabled());
    EXPECT_TRUE(view->exportSpinner()->isVisible());
    ASSERT_TRUE(until([&] { return answer->done; }));
    ASSERT_TRUE(answer->value);
    const QFileInfo info(*answer->value);
    EXPECT_TRUE(info.isAbsolute());
    EXPECT_EQ(info.dir().dirName(), QStringLiteral("image_markup"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^image_markup_[0-9a-f]{32}\\.jpg$")).match(info.fileName()).hasMatch());
    const QByteArray bytes = resultBytes();
    EXPECT_TRUE(bytes.startsWith("\xff\xd8")) << "JPEG";
    QBuffer buffer(const_cast<QByteArray *>(&bytes));
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.size(), QSize(640, 360));
    const QImage decoded = QImage::fromData(bytes);
    // Quality 84 keeps the picture close to its source.
    EXPECT_LT(std::abs(QColor(decoded.pixel(320, 180)).red() - QColor(source.pixel(320, 180)).red()), 24);
    advance(400);
    EXPECT_FALSE(editor()) << "the editor closes after handing the file over";
    EXPECT_EQ(resultFiles().size(), 1);
}

TEST_F(ImageMarkupExportTest, TheResultHasTheMarksAtTheCroppedOrTurnedSize)
{
    CircleImageMarkupEditorView *view = openLoaded(flat(400, 300, QColor(20, 20, 20)));
    ASSERT_TRUE(view);
    drag({at({50, 150}), at({150, 150}), at({350, 150})});
    click(view->rotateButton());
    ASSERT_TRUE(until([&] { return !state().processing; }));
    click(view->toolButton(ImageMarkupEditTool::crop));
    editor()->document()->editState().cropRect = QRectF(100, 50, 150, 250);
    click(canvas()->applyButton());
    ASSERT_TRUE(until([&] { return !state().processing; }));
    ASSERT_EQ(state().sourceImage.size(), QSize(150, 250));
    click(view->doneButton());
    ASSERT_TRUE(until([&] { return answer->done; }));
    ASSERT_TRUE(answer->value);
    const QImage result = QImage::fromData(resultBytes());
    EXPECT_EQ(result.size(), QSize(150, 250));
    // The white stroke, turned to run down x 150 of the turned picture, is x 50 after the crop.
    EXPECT_GT(QColor(result.pixel(50, 100)).lightness(), 200);
    EXPECT_LT(QColor(result.pixel(10, 100)).lightness(), 60);
}

TEST_F(ImageMarkupExportTest, ADoublePressWritesOneFile)
{
    CircleImageMarkupEditorView *view = openLoaded(pattern(300, 200));
    ASSERT_TRUE(view);
    view->complete();
    view->complete();
    click(view->doneButton());
    ASSERT_TRUE(until([&] { return answer->done; }));
    advance(400);
    EXPECT_EQ(resultFiles().size(), 1);
}

TEST_F(ImageMarkupExportTest, AFailedSaveKeepsTheEditorOpenAndUnchanged)
{
    CircleImageMarkupEditorView *view = openLoaded(pattern(300, 200));
    ASSERT_TRUE(view);
    drag({at({50, 50}), at({100, 80}), at({150, 90})});
    // A file where the result folder should be: the save cannot make its folder.
    QFile blocker(FileUtil::directoryPath(DirectoryType::temporary) + QStringLiteral("/image_markup"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    click(view->doneButton());
    ASSERT_TRUE(until([&] { return !state().exporting; }));
    EXPECT_EQ(currentToast(), QStringLiteral("图片生成失败"));
    advance(400);
    EXPECT_EQ(editor(), view);
    EXPECT_FALSE(answer->done);
    EXPECT_EQ(state().strokes.size(), 1);
    EXPECT_EQ(view->doneButton()->text(), QStringLiteral("完成"));
    EXPECT_TRUE(view->doneButton()->isEnabled());

    // Once the way is clear the author can try again.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    click(view->doneButton());
    ASSERT_TRUE(until([&] { return answer->done; }));
    EXPECT_TRUE(answer->value);
}

} // namespace
