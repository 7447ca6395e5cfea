// Adding own pictures through the file dialog and the crop dialog, in a real window.

#include "images/image_ui_fixture.h"

#include "backgrounds_test_support.h"

#include "core/async.h"
#include "pages/book/appearance/editor_background_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/file_util.h"
#include "widget/image/image_crop_dialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

namespace {

// One colour throughout and a lossless format, so that sampling can be checked for the exact value
// instead of a near one.
QByteArray ownPictureBytes(QRgb color)
{
    QImage image(60, 40, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns names only. Comparing two such lists shows added or removed files, not changed contents.
QStringList ownPictureFiles()
{
    return QDir(FileUtil::absolutePathFromSandBox(QStringLiteral("vrek_images"))).entryList(QDir::Files);
}


} // namespace

// The neighbours keep their defaults, so nobody is signed in during these tests: own pictures have
// to work without an account.
class OwnPicturesTest : public imagetest::ImageUiTest {
protected:
    void SetUp() override
    {
        ImageUiTest::SetUp();
        testenv::await(HiveUtil::init());
        config = std::make_shared<EditorConfigLogic>(std::make_shared<bgtest::BgNeighbours>());
        config->onInit();
        logic = std::make_shared<EditorBackgroundLogic>(config);
    }

    // Uses EXPECT because ASSERT returns without a value and cannot stand in a function with a
    // result. The file is closed when `f` goes out of scope at the return, so the bytes are on
    // disk before the caller uses the path.
    QString writePick(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(testenv::testRoot()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    std::shared_ptr<EditorConfigLogic> config;
    std::shared_ptr<EditorBackgroundLogic> logic;
};

TEST_F(OwnPicturesTest, ChosenPictureIsCroppedSavedSampledAndSelected)
{
    files->answer = writePick(QStringLiteral("pick.png"), ownPictureBytes(0xFF2050A0));
    runToEnd(logic->selectDiyBgImage());
    ASSERT_EQ(files->groups.size(), 1);
    EXPECT_EQ(files->groups.at(0).at(0).label, QStringLiteral("image"));
    // Compared as a list, so the order of the extensions counts too.
    EXPECT_EQ(files->groups.at(0).at(0).extensions, (QStringList{"png", "jpeg", "jpg"}));
    advance(500);
    auto *crop = topContent<ImageFreeCropView>();
    ASSERT_NE(crop, nullptr);

    // The crop view is only looked for, not operated. The test plays its part by handing over the
    // finished bytes, so the second half starts from addCroppedDiyBgImage().
    const QByteArray cropped = ownPictureBytes(0xFF2050A0);
    runToEnd(logic->addCroppedDiyBgImage(cropped));
    ASSERT_EQ(config->diyBgImageNameList().size(), 1);
    const QString saved = config->diyBgImageNameList().at(0);
    EXPECT_TRUE(saved.startsWith(QStringLiteral("vrek_images/background_")));
    EXPECT_TRUE(saved.endsWith(QStringLiteral(".png")));
    // Type 2 is an own picture, and index 0 is the one just added, so adding also selects.
    EXPECT_EQ(config->bgType(), 2);
    EXPECT_EQ(config->bgIndex(), 0);
    // Sampled before it was shown: the palette has its colour at once.
    EXPECT_EQ(config->currentBackgroundBaseColor().rgba(), 0xFF2050A0u);
}

// Three own pictures are the limit. It is checked at two points: before the file dialog opens and
// again when cropped bytes arrive, since the list may have filled up in between.
TEST_F(OwnPicturesTest, FourthPictureIsRefusedWithoutDialogOrFile)
{
    // The loop variable changes the lowest blue bits, giving 0xFF000000, 0xFF000001 and
    // 0xFF000002, so the three pictures differ.
    for (int i = 0; i < 3; ++i) runToEnd(logic->addCroppedDiyBgImage(ownPictureBytes(0xFF000000 + i)));
    ASSERT_EQ(config->diyBgImageNameList().size(), 3);
    const QStringList before = ownPictureFiles();
    files->answer = writePick(QStringLiteral("pick.png"), ownPictureBytes(0xFFFF0000));

    runToEnd(logic->selectDiyBgImage());
    EXPECT_TRUE(files->groups.isEmpty());
    EXPECT_EQ(currentToast(), QStringLiteral("本地背景图片达到上限"));

    // A crop that finishes after the limit was reached meanwhile leaves no file either.
    runToEnd(logic->addCroppedDiyBgImage(ownPictureBytes(0xFFFF0000)));
    // The folder listing must match by name, so a new file is ruled out even if the list of names
    // was left alone.
    EXPECT_EQ(ownPictureFiles(), before);
    EXPECT_EQ(config->diyBgImageNameList().size(), 3);
}

// The name ends in .png and would pass the dialog's filter, so only a look at the contents can
// refuse it.
TEST_F(OwnPicturesTest, FileThatIsNoPictureNeverReachesTheCropDialog)
{
    files->answer = writePick(QStringLiteral("notes.png"), QByteArray("chapter notes, not a picture"));
    runToEnd(logic->selectDiyBgImage());
    advance(500);
    EXPECT_EQ(topContent<ImageFreeCropView>(), nullptr);
    EXPECT_EQ(currentToast(), QStringLiteral("无法识别图片格式，请重新选择"));
    EXPECT_TRUE(config->diyBgImageNameList().isEmpty());

    files->answer.reset(); // cancelled
    runToEnd(logic->selectDiyBgImage());
    // A cancelled dialog ends the action without opening the crop view.
    EXPECT_EQ(topContent<ImageFreeCropView>(), nullptr);
}
