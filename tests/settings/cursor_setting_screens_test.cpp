// Screens for a person to look at: the caret settings dialog over a colour and a picture
// background in both appearances (build/shots/cursor_setting_*.png).

#include "settings_fixture.h"

#include "pages/book/settings/editor_cursor_setting_dialog.h"

using namespace settingstest;

namespace {

// Saves four pictures of the caret dialog, one for each pairing of light or dark with a colour or
// a picture background. The only thing asserted is that each file could be written; the look is
// left to the viewer.
class CursorSettingScreens : public SettingsPanelTest {};

TEST_F(CursorSettingScreens, DialogOverColourAndPicture)
{
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    // The folder must exist first, since saving an image does not create it.
    QDir().mkpath(dir);
    for (const bool dark : {false, true}) {
        switchAppearanceClosingPage(dark);
        // The editor is opened anew in each round because switching the appearance closes the
        // page.
        openEditor();
        const std::pair<int, QString> backgrounds[] = {{0, QStringLiteral("colour")}, {1, QStringLiteral("image")}};
        for (const auto &[type, name] : backgrounds) {
            config->setBgType(type);
            config->setBgIndex(type == 0 ? 2 : 3);
            config->setEditorCursorStroke(EditorCursorStroke::bold);
            config->setEditorCursorCorner(EditorCursorCorner::rounded);
            config->setEditorCursorColorMode(EditorCursorColorMode::custom);
            EditorCursorSettingDialog().show();
            pump();
            advance(400);
            const QString file = dir
                                 + QStringLiteral("/cursor_setting_%1_%2.png")
                                       .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"));
            ASSERT_TRUE(window->grab().save(file));
            DialogLayer::find(QString::fromLatin1(EditorCursorSettingDialog::kTag)).close();
            advance(400);
            // Each picture starts from the default caret options, whatever the round before had
            // set.
            config->resetEditorCursorConfig();
        }
    }
}

} // namespace
