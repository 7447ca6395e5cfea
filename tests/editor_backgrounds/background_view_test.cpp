// The view behind the editor, on the offscreen platform, and the screens for a person
// to look at (build/shots/editor_backgrounds_*.png).

#include "backgrounds_test_support.h"

#include "pages/book/appearance/editor_background_widget.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"

#include <QDir>
#include <QPainter>

using namespace bgtest;
using testenv::await;

namespace {

// Sets what is read but announces nothing. A test with a live view has to emit themeChanged itself
// afterwards, or the view is not told of the switch.
void setViewAppearance(bool dark)
{
    ThemeUtil::setAppearanceStore([dark] { return dark; }, [](bool) -> QCoro::Task<> { co_return; });
}

// Waits for the decoding worker (a real thread) to hand its picture back.
void settleView(EditorBackgroundWidget &view)
{
    // An ASSERT in a helper returns from the helper alone; after a timeout the calling test
    // carries on with its own checks.
    ASSERT_TRUE(testenv::waitUntil([&] { return !view.isDecoding(); }));
    // Runs what the worker's result may have queued, so the view is rendered with the new picture.
    QCoreApplication::processEvents();
}

// The view with its children over nothing (no window background).
QImage renderView(QWidget &w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent and the window background is left out of the render. A pixel
    // the view did not paint therefore keeps alpha 0, which is how the tests tell "painted
    // nothing" from a painted colour.
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QRgb centrePixel(QWidget &w)
{
    // Converted to plain ARGB so that the pixel can be compared with colours that are not
    // multiplied by their alpha.
    const QImage image = renderView(w).convertToFormat(QImage::Format_ARGB32);
    return image.pixel(image.width() / 2, image.height() / 2);
}

// The editor area as the author sees it: the background, a chrome bar on top and a
// side panel in the palette colours, and a page of text.
QImage editorAreaShot(EditorConfigLogic &logic, EditorBackgroundWidget &view)
{
    // The background is rendered first and the chrome is painted over it, so translucent palette
    // colours mix with the real background as they would on screen.
    const QImage back = renderView(view);
    QImage image(back.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawImage(0, 0, back);
    const EditorThemePalette &pal = logic.editorThemePalette();
    p.fillRect(QRect(0, 0, image.width(), 44), pal.surfaceColor());
    p.fillRect(QRect(0, 44, image.width(), 1), pal.dividerColor());
    p.setFont(ThemeUtil::uiFont(14, QFont::Medium));
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRect(16, 0, 200, 44), Qt::AlignVCenter, QStringLiteral("第一章 雨夜"));
    p.setPen(pal.secondaryTextColor());
    p.setFont(ThemeUtil::uiFont(12));
    p.drawText(QRect(0, 0, image.width() - 16, 44), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("今日 2,318 字"));
    // The panel keeps 12 pixels of space on its open sides. For a 640 by 360 view it starts at x
    // 490 and y 56 and is 138 by 292, ending at 628 and 348.
    const QRect side(image.width() - 150, 56, 138, image.height() - 68);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(pal.surfaceColor());
    p.setPen(pal.controlOutlineColor());
    p.drawRoundedRect(side, 8, 8);
    p.fillRect(QRect(side.left() + 8, side.top() + 12, side.width() - 16, 28), pal.selectedColor());
    p.setPen(pal.brandTextColor());
    p.drawText(QRect(side.left() + 16, side.top() + 12, side.width() - 24, 28), Qt::AlignVCenter, QStringLiteral("背景设置"));
    p.setPen(pal.brandSecondaryTextColor());
    p.drawText(QRect(side.left() + 16, side.top() + 46, side.width() - 24, 24), Qt::AlignVCenter, QStringLiteral("清晰融合"));
    p.fillRect(QRect(side.left() + 16, side.top() + 84, side.width() - 32, 4), pal.inactiveTrackColor());
    // Half of the track is filled, 53 of 106 pixels, to show the active and inactive colours side
    // by side.
    p.fillRect(QRect(side.left() + 16, side.top() + 84, (side.width() - 32) / 2, 4), pal.brandTextColor());
    p.setPen(logic.currentFontColor());
    p.setFont(ThemeUtil::uiFont(16));
    // The text width leaves room for the side panel: at 640 pixels it runs from 40 to 460, and the
    // panel begins at 490.
    p.drawText(QRect(40, 70, image.width() - 220, image.height() - 80), Qt::TextWordWrap,
               QStringLiteral("　　雨下了一夜。她推开窗，檐下的灯笼还亮着，像是谁忘了把它熄灭。\n　　远处传来更鼓声，三更了。"));
    return image;
}

void saveShot(const QImage &image, const QString &name)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    // Creates missing parent folders too and does no harm when the folder exists; the save below
    // would fail without it.
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QStringLiteral("/editor_backgrounds_%1.png").arg(name))) << name.toStdString();
}

} // namespace

class BackgroundViewTest : public BackgroundsTest {
protected:
    // Runs even when an ASSERT has ended the test early, so no test passes its appearance on to
    // the next.
    void TearDown() override { ThemeUtil::setAppearanceStore(nullptr, nullptr); }
};

TEST_F(BackgroundViewTest, PaintsWhatTheBackgroundTypeSays)
{
    start();
    const QString red = saveOwnPicture(QStringLiteral("background_1.png"), 0xFFD03020);
    logic->addDiyBgImage(red);
    // No file is saved under this path. The list takes it all the same, which gives the row for a
    // missing file its index 1.
    logic->addDiyBgImage(QStringLiteral("vrek_images/background_gone.png"));
    EditorBackgroundWidget view(logic);
    view.resize(320, 200);

    struct Case {
        const char *name;
        bool dark;
        int type;
        int index;
        EditorBackgroundWidget::Shown shown;
        std::optional<QRgb> centre; // nothing: only checked to be painted over nothing
    };
    using S = EditorBackgroundWidget::Shown;
    // One view goes through the rows in order, so a row also shows that the picture before it is
    // gone: the missing file follows the red picture and must leave alpha 0, not red. A colour
    // index past the table paints nothing here, although the base colour calculated for such an
    // index is 0xFFF6F6F6.
    const Case cases[] = {
        {"colour 3", false, 0, 3, S::color, 0xFFCDDDEE},
        {"colour past the table", false, 0, 40, S::color, 0x00000000},
        {"dark mode hides any picture", true, 2, 0, S::pageColor, 0xFF22252B},
        {"own picture covers", false, 2, 0, S::ownPicture, 0xFFD03020},
        {"own picture whose file is gone", false, 2, 1, S::ownPicture, 0x00000000},
        {"built-in picture", false, 1, 2, S::builtInPicture, std::nullopt},
        {"cloud picture of nobody", false, 3, 0, S::cloudPicture, 0x00000000},
        {"unknown type", false, 9, 0, S::nothing, 0x00000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setViewAppearance(c.dark);
        // Sent by hand because replacing the store does not signal the view.
        emit ThemeUtil::notifier()->themeChanged(c.dark);
        logic->setBgType(c.type);
        logic->setBgIndex(c.index);
        settleView(view);
        EXPECT_EQ(view.shown(), c.shown);
        const QRgb centre = centrePixel(view);
        if (c.centre) {
            // Compared as text so that a failure prints readable colours such as #ffcdddee.
            EXPECT_EQ(QColor::fromRgba(centre).name(QColor::HexArgb), QColor::fromRgba(*c.centre).name(QColor::HexArgb));
        } else {
            // The built-in picture has no single known colour at its centre, so it has to be
            // opaque and really loaded, nothing more.
            EXPECT_EQ(qAlpha(centre), 255);
            EXPECT_FALSE(view.picture().isNull());
        }
        if (c.type != 3) {
            // The cloud image may not have been created yet, hence the null check. isHidden() asks
            // for the widget's own state; isVisible() would be false here anyway, since the view
            // is never shown.
            EXPECT_TRUE(!view.cloudImage() || view.cloudImage()->isHidden());
        }
    }
}

TEST_F(BackgroundViewTest, CloudPictureShowsTheCachedImageOnlyForTheOwner)
{
    start();
    // Signing in comes before the list, because the list belongs to the account that is signed in
    // when it arrives.
    neighbours->signIn(5);
    EditorBackgroundListEntity list;
    EditorBackgroundItemEntity item;
    item.id = QStringLiteral("x");
    item.qiniuKey = QStringLiteral("editor-bg/x.jpg");
    list.items = {item};
    logic->updateCloudBgList(list);
    logic->selectCloudBg(0);
    // Built after the selection, so the view has to pick up the cloud picture from the existing
    // state, without a change signal.
    EditorBackgroundWidget view(logic);
    view.resize(300, 200);
    view.show();
    ASSERT_NE(view.cloudImage(), nullptr);
    EXPECT_FALSE(view.cloudImage()->isHidden());
    EXPECT_EQ(view.cloudImage()->params().url, QStringLiteral("editor-bg/x.jpg"));
    EXPECT_EQ(view.cloudImage()->params().fit, ImageFit::cover);
    EXPECT_EQ(view.cloudImage()->geometry(), view.rect());
    // Loading or failing paints nothing.
    EXPECT_EQ(qAlpha(centrePixel(view)), 0);

    neighbours->signIn(6);
    // The view reacts to this signal, so it is emitted after the account change. The selection is
    // still type 3, and the image must hide because the list belongs to account 5.
    emit logic->changed();
    EXPECT_TRUE(view.cloudImage()->isHidden());
}

TEST_F(BackgroundViewTest, ScreensOfEveryBackgroundInBothAppearances)
{
    start();
    const QString own = saveOwnPicture(QStringLiteral("background_2.png"), 0xFF8FA9C8);
    logic->addDiyBgImage(own);
    // The colour is cached up front, so the palette of the own picture is drawn from its real
    // colour and not from the placeholder.
    await(logic->cacheBackgroundBaseColor(2, encodedPicture(0xFF8FA9C8), own));
    EditorBackgroundWidget view(logic);
    view.resize(640, 360);
    struct Shot {
        const char *name;
        int type;
        int index;
        EditorChromeMode mode;
    };
    // The built-in names count from one while the index counts from zero: builtin3 is index 2. The
    // last shot has nobody signed in, so it shows the chrome over a cloud background without a
    // picture.
    const Shot shots[] = {
        {"colour0", 0, 0, EditorChromeMode::adaptive},
        {"colour5", 0, 5, EditorChromeMode::adaptive},
        {"builtin3", 1, 2, EditorChromeMode::adaptive},
        {"builtin7_transparent", 1, 6, EditorChromeMode::transparent},
        {"own", 2, 0, EditorChromeMode::adaptive},
        {"cloud_unloaded", 3, 0, EditorChromeMode::adaptive},
    };
    for (bool dark : {false, true}) {
        setViewAppearance(dark);
        emit ThemeUtil::notifier()->themeChanged(dark);
        for (const Shot &s : shots) {
            logic->setEditorChromeMode(s.mode);
            logic->setBgType(s.type);
            logic->setBgIndex(s.index);
            // Both waits are needed before a shot: this one for the colour the palette is based
            // on, the next for the picture itself.
            await(logic->refreshCurrentBackgroundBaseColor());
            settleView(view);
            saveShot(editorAreaShot(*logic, view),
                     QString::fromLatin1(s.name) + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
        }
    }
}

TEST_F(BackgroundViewTest, PaletteStripsPerCase)
{
    start();
    struct Strip {
        const char *name;
        bool dark;
        int type;
        int index;
        EditorChromeMode mode;
        double clarity;
        double reveal;
    };
    // Every row gives all six settings, so no row depends on what the one before it left behind.
    const Strip strips[] = {
        {"A: white, adaptive", false, 0, 0, EditorChromeMode::adaptive, 0.5, 0.5},
        {"B: grey f0f1f3, clarity 0.5", false, 0, 1, EditorChromeMode::adaptive, 0.5, 0.5},
        {"B: grey, clarity 0", false, 0, 1, EditorChromeMode::adaptive, 0.0, 0.5},
        {"B: grey, clarity 1", false, 0, 1, EditorChromeMode::adaptive, 1.0, 0.5},
        {"B: built-in blue", false, 1, 2, EditorChromeMode::adaptive, 0.5, 0.5},
        {"B: built-in ochre", false, 1, 6, EditorChromeMode::adaptive, 0.5, 0.5},
        {"transparent, reveal 0.5", false, 0, 0, EditorChromeMode::transparent, 0.5, 0.5},
        {"transparent, reveal 1", false, 0, 0, EditorChromeMode::transparent, 0.5, 1.0},
        {"transparent, reveal 0", false, 0, 0, EditorChromeMode::transparent, 0.5, 0.0},
        {"dark, adaptive", true, 0, 0, EditorChromeMode::adaptive, 0.5, 0.5},
        {"dark, transparent", true, 1, 2, EditorChromeMode::transparent, 0.5, 0.5},
    };
    const int cell = 44;
    const int labelWidth = 230;
    // Eleven rows make an image of 670 by 484. A new QImage holds undefined pixels, so the
    // checkerboard has to cover all of it; its squares are cut off at the right and bottom edges.
    QImage image(labelWidth + cell * 10, cell * int(std::size(strips)), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    // A checkerboard shows the translucent colours as translucent.
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8) p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? 0xFFDDDDDD : 0xFFFFFFFF);
    p.setFont(ThemeUtil::uiFont(12));
    int row = 0;
    for (const Strip &s : strips) {
        // No themeChanged is needed here, as there is no view and the colours are read from the
        // controller directly.
        setViewAppearance(s.dark);
        logic->setBgType(s.type);
        logic->setBgIndex(s.index);
        logic->setEditorChromeMode(s.mode);
        logic->setEditorChromeClarity(s.clarity);
        logic->setEditorBackgroundReveal(s.reveal);
        const int y = row * cell;
        // The label lies on the base colour of the row, next to the chrome colours that go with
        // it.
        p.fillRect(0, y, labelWidth, cell, logic->currentBackgroundBaseColor());
        p.setPen(s.dark ? Qt::white : Qt::black);
        p.drawText(QRect(8, y, labelWidth - 8, cell), Qt::AlignVCenter, QString::fromUtf8(s.name));
        // Ten colours, matching the loop bound below and the ten cells in the image width; all
        // three have to change together.
        const QColor colors[] = {logic->chromeSurfaceColor(), logic->chromeControlSurfaceColor(),
                                 logic->chromeDividerColor(), logic->chromeHoverColor(),
                                 logic->chromeSelectedColor(), logic->chromeControlOutlineColor(),
                                 logic->chromeInactiveTrackColor(), logic->chromeSecondaryTextColor(),
                                 logic->chromeBrandTextColor(), logic->chromeBrandSecondaryTextColor()};
        // Two pixels are left free on each side, so the checkerboard shows as a frame around a 40
        // pixel square.
        for (int i = 0; i < 10; ++i) p.fillRect(labelWidth + i * cell + 2, y + 2, cell - 4, cell - 4, colors[i]);
        ++row;
    }
    // Painting is ended before the image is saved, so that no painter is still active on it.
    p.end();
    saveShot(image, QStringLiteral("palette_strips"));
}
