// A gallery of the shipped pet art in both appearances (build/shots/pet_art_<light|dark>.png):
// poster frames with no outfit, a hat, and a hat with a chest outfit, then the pet in every
// nest; with probes that the pet was drawn (not the still) and that the nests differ.

#include "await.h"
#include "virtual_time.h"

#include "pages/pet/art/pet_assets.h"
#include "pages/pet/art/pet_nests.h"
#include "pages/pet/art/pet_art.h"
#include "pages/pet/art/pet_nest_stage.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Plain text keeps Qt from reading a caption as rich text. The label has no parent until the
// caller puts it in a layout.
QLabel *caption(const QString &text, const PetScenePalette &palette)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, palette.ink());
    label->setPalette(p);
    return label;
}

// Asks for a still pose, so the gallery does not depend on how far an animation has played. The
// caller has to place the returned widget.
PetArt *poster(const char *animation, const char *head, const char *chest, double size)
{
    PetArtInputs in;
    in.animation = animation;
    in.head = head;
    in.chest = chest;
    in.still = true;
    in.size = size;
    return new PetArt(in);
}

} // namespace

TEST(PetArtScreens, PostersAndNestsInBothAppearances)
{
    auto vt = testenv::VirtualTime::install();
    // Forces animations on whatever the machine prefers; the nullopt at the end of the test lifts
    // the override.
    MotionPreferences::overrideDisableAnimations(false);
    PetAssets::release();
    const QString dir = QStringLiteral(SORV_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool dark : {false, true}) {
        // The switch flips the current mode, so it is called only when the mode is not yet the
        // wanted one. Starting from light, the first pass leaves it alone and the second flips it.
        if (ThemeUtil::isDarkMode() != dark) testenv::await(ThemeUtil::switchThemeMode());
        // Read after the switch, because the captions and the background copy their colours from
        // it.
        const PetScenePalette palette = PetScenePalette::current();
        // Lives for one pass only, so the widget pointers collected below must not be kept beyond
        // it.
        QWidget window;
        window.resize(960, 820);
        QPalette bg = window.palette();
        bg.setColor(QPalette::Window, palette.paper());
        window.setPalette(bg);
        window.setAutoFillBackground(true);
        auto *grid = new QGridLayout(&window);
        grid->setSpacing(8);
        QList<PetArt *> arts;
        grid->addWidget(caption(QStringLiteral("奎洛的装扮：无 · 帽子 · 帽子和胸饰"), palette), 0, 0, 1, 6);
        const char *looks[][3] = {{"idle", "", ""}, {"idle", "ink-beret", ""}, {"happy", "lantern-knot", "festival-bell"},
                                  {"sleep", "snow-cap", "ink-bow"}, {"sick", "", ""}, {"dead", "", ""}};
        // The bound matches both the rows of looks and the six grid columns that the captions
        // span.
        for (int i = 0; i < 6; ++i) {
            PetArt *art = poster(looks[i][0], looks[i][1], looks[i][2], 144);
            arts << art;
            grid->addWidget(art, 1, i, Qt::AlignCenter);
        }
        grid->addWidget(caption(QStringLiteral("小窝"), palette), 2, 0, 1, 6);
        const QStringList codes = PetNests::codes();
        QList<PetNestStage *> stages;
        for (int i = 0; i < codes.size(); ++i) {
            // Nests 1, 4, 7 and so on get the clip; the others show the pet bare.
            PetArt *art = poster("idle", i % 3 == 1 ? "sprout-clip" : "", "", 104);
            arts << art;
            auto *stage = new PetNestStage(codes[i], 150, false, art);
            stages << stage;
            auto *cell = new QWidget;
            auto *column = new QVBoxLayout(cell);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(stage, 0, Qt::AlignCenter);
            column->addWidget(caption(codes[i], palette));
            // Rows 0 to 2 are already taken, so nests start at row 3, six to a row: index 7 lands
            // in row 4, column 1.
            grid->addWidget(cell, 3 + i / 6, i % 6, Qt::AlignCenter);
        }
        window.show();
        // Compositions arrive asynchronously. Grabbing before all of them are there could catch a
        // pet that has nothing but its still to show.
        ASSERT_TRUE(testenv::pumpFrames(*vt, [&] {
            return std::all_of(arts.begin(), arts.end(), [](PetArt *a) { return a->hasComposition(); });
        }, 30000));
        // With no condition to wait for, this just lets more frames run between the last load and
        // the grab.
        testenv::pumpFrames(*vt, {}, 100);
        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(dir + (dark ? "/pet_art_dark.png" : "/pet_art_light.png")));
        // The nests are drawn, and differ from each other.
        const QImage first = stages[0]->grab().toImage();
        const QImage second = stages[1]->grab().toImage();
        EXPECT_NE(first, second);
    }
    // The last pass ends in dark mode, so this puts the application back to light.
    if (ThemeUtil::isDarkMode()) testenv::await(ThemeUtil::switchThemeMode());
    MotionPreferences::overrideDisableAnimations(std::nullopt);
    PetAssets::release();
}
