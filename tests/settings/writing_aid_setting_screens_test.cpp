// Screens for a person to look at: the writing-aid dialog, the grid-line block of the
// settings panel and the pickers with their previews, over a colour and a picture
// background in both appearances (build/shots/writing_aid_*.png).

#include "settings_fixture.h"

#include "pages/book/settings/editor_highlight_dialog.h"
#include "pages/book/settings/grid_line_setting_widget.h"

#include <QScrollBar>

using namespace settingstest;

namespace {

// Saves pictures of the whole window, since the dialogs and pickers lie over the page. Nothing is
// compared with stored pictures.
class WritingAidScreens : public SettingsPanelTest {
protected:
    // The caller passes the background and the appearance, which end up in names such as
    // writing_aid_highlight_image_dark.png. Nothing here waits, so the caller must pump and move
    // time on first.
    void shoot(const QString &what, const QString &background, bool dark)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString file = dir
                             + QStringLiteral("/writing_aid_%1_%2_%3.png")
                                   .arg(what, background, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        ASSERT_TRUE(window->grab().save(file));
    }
    // Moves time on after closing, so that the dialog does not appear in the next picture.
    void closeTagged(const char *tag)
    {
        DialogLayer::find(QString::fromLatin1(tag)).close();
        advance(400);
    }
};

TEST_F(WritingAidScreens, DialogsAndTheGridBlockOverColourAndPicture)
{
    // Two appearances, two backgrounds and five pictures for each pair give twenty files.
    for (const bool dark : {false, true}) {
        switchAppearanceClosingPage(dark);
        openEditor();
        config->setEditorLineHighlightMode(EditorLineHighlightMode::editorWidth);
        config->setEditorDialogueHighlightMode(EditorDialogueHighlightMode::content);
        // The fourth number is the alpha value, so the colour is partly see-through and the
        // background shows behind the highlight. The grid line colour below is chosen the same
        // way.
        config->addDiyEditorLineHighlightColor(QColor(0xE0, 0x60, 0x40, 0x60));
        config->setEditorFocusMode(EditorFocusMode::paragraph);
        config->setGridLineEnabled(true);
        config->addDiyGridLineColor(QColor(0x30, 0x90, 0xC0, 0x90));
        config->setGridLinePattern(GridLinePattern::longDash);
        const std::pair<int, QString> backgrounds[] = {{0, QStringLiteral("colour")}, {1, QStringLiteral("image")}};
        for (const auto &[type, name] : backgrounds) {
            config->setBgType(type);
            config->setBgIndex(type == 0 ? 2 : 3);

            EditorHighlightDialog().show();
            pump();
            advance(400);
            shoot(QStringLiteral("highlight"), name, dark);
            // The panel is reached through the tag because the dialog object above was a
            // temporary. The pointer is used for both pickers, so the dialog itself is closed
            // last.
            auto *panel = dynamic_cast<EditorHighlightPanel *>(
                DialogLayer::find(QString::fromLatin1(EditorHighlightDialog::kTag)).content());
            ASSERT_NE(panel, nullptr);
            panel->addLineColor();
            pump();
            advance(400);
            shoot(QStringLiteral("highlight_line_picker"), name, dark);
            closeTagged(EditorHighlightDialog::kLinePickerTag);
            panel->addDialogueColor();
            pump();
            advance(400);
            shoot(QStringLiteral("highlight_dialogue_picker"), name, dark);
            closeTagged(EditorHighlightDialog::kDialoguePickerTag);
            closeTagged(EditorHighlightDialog::kTag);

            // On the second background the settings panel can still be open from the first. It is
            // then used as it is, without opening the section again.
            EditorSettingWidget *settings = settingsPanel() ? settingsPanel() : openPanel(EditorTopBarWidget::more);
            ASSERT_NE(settings, nullptr);
            advance(400);
            // The grid-line block is the last row of the section, so scrolling to the end brings
            // it into view.
            settings->scrollArea()->verticalScrollBar()->setValue(settings->scrollArea()->verticalScrollBar()->maximum());
            pump();
            shoot(QStringLiteral("grid_block"), name, dark);
            GridLineSettingWidget *block = nullptr;
            for (QWidget *w : settings->rows())
                if (auto *b = dynamic_cast<GridLineSettingWidget *>(w)) block = b;
            ASSERT_NE(block, nullptr);
            block->addColor();
            pump();
            advance(400);
            shoot(QStringLiteral("grid_picker"), name, dark);
            // Waits until the picker is gone, so the next background starts without a dialog.
            run(DialogLayer::dismissAll(false));
            advance(400);
        }
    }
}

} // namespace
