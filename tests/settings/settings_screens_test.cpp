// Screens for a person to look at: the four sections of the settings panel beside the
// editor over a plain and a picture background, and the font manager, in both
// appearances (build/shots/settings_*.png).

#include "settings_fixture.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace settingstest;

namespace {

// Drives the panel through its states and saves a picture of each. No picture is compared with a
// stored one, so the test fails only when a panel does not open or a file cannot be written.
class SettingsScreens : public SettingsPanelTest {
protected:
    // The suffix comes from the current appearance, so one name gives two files over the two
    // passes, such as settings_font_plain_light.png and settings_font_plain_dark.png.
    static QString shot(const QString &name)
    {
        const QString dir = QStringLiteral(SORV_SHOTS_DIR);
        QDir().mkpath(dir);
        const QString suffix = ThemeUtil::isDarkMode() ? QStringLiteral("dark") : QStringLiteral("light");
        return dir + QStringLiteral("/settings_%1_%2.png").arg(name, suffix);
    }
    // Lets time pass before grabbing, so that the picture shows the settled state. A failed
    // assertion in here leaves only this function, and the test goes on to its next picture.
    void save(QWidget *w, const QString &name)
    {
        pump();
        advance(400);
        ASSERT_TRUE(w->grab().save(shot(name))) << name.toStdString();
    }
};

TEST_F(SettingsScreens, SectionsAndFontManager)
{
    for (const bool dark : {false, true}) {
        switchAppearanceClosingPage(dark);
        // Set on every pass, because the pass before ended on picture 3.
        config->setBgType(0);
        config->setBgIndex(0);
        openEditor();
        EditorSettingLogic::addDiyFontColor(*config, QColor(0x33, 0x66, 0x99));
        // With sound on and a fee set, the sound rows appear and the fee row shows an amount.
        config->setIsEnableKeyboardSound(true);
        config->setFeePer1kWords(12.5);
        const std::pair<EditorTopBarWidget::Tile, QString> sections[] = {
            {EditorTopBarWidget::font, QStringLiteral("font")},
            {EditorTopBarWidget::layout, QStringLiteral("layout")},
            {EditorTopBarWidget::theme, QStringLiteral("theme")},
            {EditorTopBarWidget::more, QStringLiteral("more")},
        };
        for (const auto &[tile, name] : sections) {
            ASSERT_NE(openPanel(tile), nullptr);
            save(window.get(), name + QStringLiteral("_plain"));
        }
        // The more section scrolled to its end (sound rows and the aids).
        auto *panel = settingsPanel();
        panel->scrollArea()->verticalScrollBar()->setValue(panel->scrollArea()->verticalScrollBar()->maximum());
        save(sidebarView(), QStringLiteral("more_end"));

        config->setBgType(1);
        config->setBgIndex(3);
        for (const auto &[tile, name] : sections) {
            ASSERT_NE(openPanel(tile), nullptr);
            save(window.get(), name + QStringLiteral("_image"));
        }
        config->setEditorChromeMode(EditorChromeMode::transparent);
        ASSERT_NE(openPanel(EditorTopBarWidget::theme), nullptr);
        save(sidebarView(), QStringLiteral("theme_transparent"));
        config->setEditorChromeMode(EditorChromeMode::adaptive);

        // The dialog object is a temporary, so the open dialog is found by its tag when it has to
        // be closed.
        FontManageDialog([] {}).show();
        pump();
        save(window.get(), QStringLiteral("font_manager"));
        DialogLayer::find(QString::fromLatin1(FontManageDialog::kTag)).close();
        advance(400);
    }
}

} // namespace
