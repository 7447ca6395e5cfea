// Screens of a pane with its writing aids, for a person to look at
// (build/shots/editor_decorations_*.png): each focus mode with dialogue colouring, both
// current-line bands, and the four grid patterns at both alignments, light and dark.

#include "decorations_fixture.h"

#include "utils/theme_util.h"

#include <QDir>

using namespace decorationstest;

namespace {

// Five paragraphs, each opening with two ideographic spaces. Speech appears both in “ ” and in 「
// 」, so dialogue colouring meets both kinds of quotes. The fourth paragraph holds several
// sentences, so paragraph focus and sentence focus cover different ranges there.
const QString kScreensChapter = QStringLiteral(
    "\u3000\u3000夜色沉沉，李四推开客栈的木门，只见柜台后坐着一个瘦削的老人。\n"
    "\u3000\u3000“掌柜的，还有空房吗？”李四问道。\n"
    "\u3000\u3000老人抬起头，目光落在他腰间那块青色玉佩上，半晌才开口：“有，只剩一间。”\n"
    "\u3000\u3000王五从楼梯上探出身来，压低声音说：「小心，这里不太平。」李四点了点头，把玉佩往衣襟里塞了塞。窗外的雨越下越大，远处传来几声犬吠。他想起三年前那个同样下雨的夜晚，想起师父临终前的嘱托。\n"
    "\u3000\u3000这一夜，注定无眠。");

class DecorationScreens : public DecorationsTest {
protected:
    // The theme is reached through static calls and outlives the fixture, so a test that ends in
    // dark mode switches back to light before the base class takes the pane down.
    void TearDown() override
    {
        if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
        DecorationsTest::TearDown();
    }

    // Needs the window, so showPane() has to run first. switchThemeMode() is a toggle, hence the
    // comparison: calling it when the mode already matches would turn the wrong theme on.
    void dressFor(bool dark)
    {
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        ThemeUtil::applyTheme();
        // The palette's Window colour is the backdrop of the grabbed picture; both values are
        // fully opaque.
        window->setAutoFillBackground(true);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF1F2024 : 0xFFF7F4EC));
        window->setPalette(palette);
        frame();
    }

    // Draws a frame first, so callers may change settings and call this directly, as the grid loop
    // does. The name and theme make the file name: "focus_line" in dark mode gives
    // editor_decorations_focus_line_dark.png. Only the saving is checked, not the picture.
    void shot(const QString &name)
    {
        frame();
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        const QImage image = window->grab().toImage();
        EXPECT_TRUE(image.save(dir + QStringLiteral("/editor_decorations_%1_%2.png").arg(name, suffix)))
            << name.toStdString();
    }

    // Turns the four aids off between groups of shots. Grid pattern, alignment and weight keep
    // their last values, which is harmless because the grid loop sets all three before each shot.
    void reset()
    {
        config->setEditorFocusMode(EditorFocusMode::off);
        config->setEditorLineHighlightMode(EditorLineHighlightMode::off);
        config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::off);
        config->setGridLineEnabled(false);
    }
};

// Takes 14 pictures per theme: three focus modes, two bands, eight grids and one with everything
// on.
TEST_F(DecorationScreens, EveryDecorationInBothThemes)
{
    // The caret lands inside 压低声音, in the long fourth paragraph and just before its 「 」 quote.
    const int caret = int(kScreensChapter.indexOf(u"低声音"_qs));
    setBody(kScreensChapter, caret);
    showPane(QSize(760, 460));
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        dressFor(dark);
        setBody(kScreensChapter, caret);

        reset();
        config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::content);
        for (const auto &[mode, name] : {std::pair{EditorFocusMode::paragraph, "focus_paragraph"},
                                         std::pair{EditorFocusMode::visualLine, "focus_line"},
                                         std::pair{EditorFocusMode::sentence, "focus_sentence"}}) {
            config->setEditorFocusMode(mode);
            frame();
            // Guards the picture: without a shown focus range the shot would look like plain text
            // and still save.
            EXPECT_TRUE(highlight->isFocusShown()) << name;
            shot(QString::fromLatin1(name));
        }

        reset();
        config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::contentAndSymbols);
        for (const auto &[mode, name] : {std::pair{EditorLineHighlightMode::editorWidth, "band_editor_width"},
                                         std::pair{EditorLineHighlightMode::textLine, "band_text_line"}}) {
            config->setEditorLineHighlightMode(mode);
            frame();
            EXPECT_TRUE(view->decorations()->band().has_value()) << name;
            shot(QString::fromLatin1(name));
        }

        reset();
        config->setGridLineEnabled(true);
        for (const auto &[pattern, name] : {std::pair{GridLinePattern::solid, "solid"},
                                            std::pair{GridLinePattern::longDash, "long_dash"},
                                            std::pair{GridLinePattern::shortDash, "short_dash"},
                                            std::pair{GridLinePattern::dotted, "dotted"}}) {
            for (const auto &[alignment, where] : {std::pair{GridLineAlignment::rowBottom, "row"},
                                                   std::pair{GridLineAlignment::textBottom, "text"}}) {
                config->setGridLinePattern(pattern);
                config->setGridLineAlignment(alignment);
                // Only the dotted pattern is shot bold; the other three show the normal weight.
                config->setGridLineBold(pattern == GridLinePattern::dotted);
                shot(QStringLiteral("grid_%1_%2").arg(QLatin1String(name), QLatin1String(where)));
            }
        }
        // Everything at once: the band under bold grid lines, focus and dialogue.
        config->setEditorLineHighlightMode(EditorLineHighlightMode::editorWidth);
        config->setEditorFocusMode(EditorFocusMode::sentence);
        config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::content);
        // The grid is still as the loop left it: dotted, text bottom, bold.
        shot(QStringLiteral("all"));
    }
}

} // namespace
