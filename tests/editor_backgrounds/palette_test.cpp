// The chrome palette against the theme colours of both appearances.

#include "pages/book/appearance/editor_theme_palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using EditorColorMath::compositeOver;
using EditorColorMath::lerp;

RgbaF argb(QRgb v) { return RgbaF::fromArgb(v); }

// The application theme's colours (ThemeUtil), light and dark.
EditorThemePalette::Inputs paletteThemeInputs(bool dark)
{
    // Only the theme's share is filled in. Each test adds the background, clarity and mode; what
    // it leaves out keeps the default of Inputs.
    EditorThemePalette::Inputs in;
    in.darkMode = dark;
    in.pageBgColor = argb(dark ? 0xFF22252B : 0xFFF6F6F6);
    in.containerColor = argb(dark ? 0xFF292C33 : 0xFFFFFFFF);
    in.containerShadowColor = argb(dark ? 0xFF1E1F21 : 0x78C0C0C0);
    in.separatorColor = argb(dark ? 0x33AAAAAA : 0xFFF2F4F8);
    // The top byte is alpha, so the dark title is translucent: 0xE6 is 230 of 255, about 0.90. It
    // therefore has to be blended before its contrast can be judged.
    in.titleColor = argb(dark ? 0xE6E9E9E9 : 0xFF323232);
    in.subtitleColor = argb(dark ? 0xFF808080 : 0xFFBDBEC2);
    in.mutedTextColor = argb(dark ? 0x9ECED6E0 : 0xFF697386);
    return in;
}

// The tolerance of 1e-9 is far below one 8-bit step, 1/255 or about 0.004, so a result rounded to
// 8 bits on the way would fail.
void expectNear(const RgbaF &actual, const RgbaF &expected, const char *what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(actual.a, expected.a, 1e-9);
    EXPECT_NEAR(actual.r, expected.r, 1e-9);
    EXPECT_NEAR(actual.g, expected.g, 1e-9);
    EXPECT_NEAR(actual.b, expected.b, 1e-9);
}

// Counts the steps that the brand colour takes toward the title before it reads well enough on
// `surface`. The start value of -1 would show if the function never wrote the count.
int brandMovesOn(const RgbaF &surface, const RgbaF &title)
{
    int moves = -1;
    EditorThemePalette::moveForegroundTowardContrast(argb(EditorThemePalette::kBrandArgb), title, surface, &moves);
    return moves;
}

} // namespace

// For this background the palette takes the theme colours as they are and mixes nothing from the
// base colour.
TEST(EditorThemePalette, PlainWhitePageInAdaptiveModeUsesTheFixedThemePalette)
{
    auto in = paletteThemeInputs(false);
    in.baseColor = argb(0xFFFFFFFF);
    in.isNormalBgStyle = true;
    const auto p = EditorThemePalette::resolve(in);
    expectNear(p.surface(), in.containerColor, "surface");
    expectNear(p.controlSurface(), in.containerColor, "control surface");
    expectNear(p.divider(), in.separatorColor, "divider");
    expectNear(p.hover(), in.pageBgColor, "hover");
    // Ten percent of brand blue over white gives red 0.9, green 0.96 and blue 1.0.
    expectNear(p.selected(), compositeOver(argb(0xFF0099FF).withAlpha(0.1), in.containerColor), "selected");
    expectNear(p.controlOutline(), in.pageBgColor, "outline");
    expectNear(p.inactiveTrack(), in.containerShadowColor, "track");
    expectNear(p.secondaryText(), in.subtitleColor, "secondary");
    // The brand colour stays unmoved here although it reaches only about 3:1 on white. Outside the
    // fixed palette the same colour is moved until it reads better.
    EXPECT_EQ(p.brandTextColor().rgba(), 0xFF0099FFu);
    expectNear(p.brandSecondaryText(), argb(0xFF0099FF).withAlpha(0.55), "brand secondary");
}

// The palette is built in a chain: the base colour is mixed toward the container to get the
// surface, the control surface comes from that, and lines and states are laid over one of the two.
// An error in the surface would therefore show in nearly every value below.
TEST(EditorThemePalette, GreySolidBackgroundTintsTheSurfaceAndMovesOnlyTheBrandText)
{
    auto in = paletteThemeInputs(false);
    in.baseColor = argb(0xFFF0F1F3);
    in.clarity = 0.5;
    const auto p = EditorThemePalette::resolve(in);

    // t = 0.56 + 0.32 × 0.5 = 0.72, and the title already reads at 7:1 on it.
    const RgbaF surface0 = lerp(in.baseColor, in.containerColor, 0.72);
    // The mix is about (250.8, 251.1, 251.6) of 255: red, for instance, is 240 + 0.72 × 15. Zero
    // moves means the contrast step leaves it alone, so the expected colours can be built on it
    // directly.
    int surfaceMoves = -1;
    EditorThemePalette::moveSurfaceTowardContrast(surface0, in.containerColor, in.titleColor, &surfaceMoves);
    EXPECT_EQ(surfaceMoves, 0);
    expectNear(p.surface(), surface0, "surface");
    // The mixed palette starts from the muted text colour, whereas the fixed palette uses the
    // subtitle colour.
    EXPECT_EQ(p.secondaryTextColor().rgba(), 0xFF697386u);
    // Three moves, so the brand text is no longer the plain brand colour, while the title and the
    // muted text stay as given.
    EXPECT_EQ(brandMovesOn(p.surface(), in.titleColor), 3);
    // Red goes from 250.8 to 250.8 + 0.3 × 4.2 = 252.06, a little nearer to white than the
    // surface.
    expectNear(p.controlSurface(), lerp(surface0, in.containerColor, 0.3), "control surface");
    expectNear(p.divider(), compositeOver(in.titleColor.withAlpha(0.10), surface0), "divider");
    expectNear(p.hover(), compositeOver(in.titleColor.withAlpha(0.055), surface0), "hover");
    expectNear(p.selected(), compositeOver(argb(0xFF0099FF).withAlpha(0.12), surface0), "selected");
    // The outline and the track are drawn on controls, so they are blended over the control
    // surface and not over the surface.
    expectNear(p.controlOutline(), compositeOver(in.titleColor.withAlpha(0.13), p.controlSurface()), "outline");
    expectNear(p.inactiveTrack(), compositeOver(in.titleColor.withAlpha(0.24), p.controlSurface()), "track");
}

// The mix has a start and a range for each kind. A plain colour runs from 0.56 to 0.88, so clarity
// 0.5 gives 0.72; dark mode runs from 0.68 to 0.94 whatever the background is. Clarity is clamped
// to 0..1 first, so 7.0 acts as 1 and -3.0 as 0.
TEST(EditorThemePalette, ClarityPicksTheMixFromTheBackgroundKindTable)
{
    struct Case {
        const char *name;
        bool dark;
        bool hasBackground;
        bool image;
        double clarity;
        double expectedT;
    };
    const Case cases[] = {
        {"colour, clarity 0", false, false, false, 0.0, 0.56},
        {"colour, clarity 1", false, false, false, 1.0, 0.88},
        {"colour, clarity above 1 clamps", false, false, false, 7.0, 0.88},
        {"colour, clarity below 0 clamps", false, false, false, -3.0, 0.56},
        {"built-in picture", false, true, false, 0.5, 0.76},
        {"own or cloud picture", false, true, true, 0.0, 0.68},
        {"dark mode wins over the kind", true, true, true, 1.0, 0.94},
        {"dark mode, clarity 0", true, false, false, 0.0, 0.68},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto in = paletteThemeInputs(c.dark);
        // A mid tone that needs no contrast move in either appearance.
        in.baseColor = argb(c.dark ? 0xFF22252B : 0xFFD0D0D0);
        in.hasBackground = c.hasBackground;
        in.isImageBackground = c.image;
        in.clarity = c.clarity;
        // With the light base and a mix of 0.56 each channel is 208 + 0.56 × 47 = 234.32.
        const RgbaF surface0 = lerp(in.baseColor, in.containerColor, c.expectedT);
        int moves = -1;
        EditorThemePalette::moveSurfaceTowardContrast(surface0, in.containerColor, in.titleColor, &moves);
        // A guard for the case itself: if the contrast step moved the surface, the comparison
        // below would no longer isolate the mix.
        ASSERT_EQ(moves, 0);
        expectNear(EditorThemePalette::resolve(in).surface(), surface0, "surface");
    }
}

// Reveal says how much of the page shows through, so the opacity is 1 minus the reveal, clamped:
// 1.7 gives 0 and -1.0 gives 1.
TEST(EditorThemePalette, TransparentModeMakesTheSurfacesTranslucentByReveal)
{
    struct Case {
        double reveal;
        double surfaceAlpha;
    };
    const Case cases[] = {{0.5, 0.5}, {1.0, 0.0}, {0.0, 1.0}, {1.7, 0.0}, {-1.0, 1.0}};
    auto reference = paletteThemeInputs(false);
    reference.baseColor = argb(0xFFF0F1F3);
    // The steps toward the title have a fixed size, so the surface affects the brand text only
    // through their number. Equal colours below mean that white needs the same three moves as this
    // grey.
    const RgbaF brandOnGrey = EditorThemePalette::resolve(reference).brandText();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reveal);
        auto in = paletteThemeInputs(false);
        in.baseColor = argb(0xFFFFFFFF);
        in.chromeMode = EditorChromeMode::transparent;
        in.clarity = 0.0; // ignored in this mode
        in.surfaceOpacity = EditorChromeSettings::surfaceOpacityForReveal(c.reveal);
        in.isNormalBgStyle = true; // the fixed palette is for the adaptive mode only
        const auto p = EditorThemePalette::resolve(in);
        expectNear(p.surface(), in.containerColor.withAlpha(c.surfaceAlpha), "surface");
        // The control surface keeps 0.68 at any reveal, so at reveal 1.0, where the surface is
        // gone, controls still have a ground of their own.
        expectNear(p.controlSurface(), in.containerColor.withAlpha(0.68), "control surface");
        // Divider, hover and selection stay translucent in this mode and are not blended in
        // advance, because the colour under them depends on the page behind.
        expectNear(p.divider(), in.titleColor.withAlpha(0.10), "divider");
        expectNear(p.hover(), in.titleColor.withAlpha(0.055), "hover");
        expectNear(p.selected(), argb(0xFF0099FF).withAlpha(0.12), "selected");
        // The outline is the exception and is blended over the translucent control surface, which
        // gives it an alpha of 0.13 + 0.68 × 0.87 = 0.7216.
        expectNear(p.controlOutline(), compositeOver(in.titleColor.withAlpha(0.13), p.controlSurface()), "outline");
        // Texts are still measured against the opaque surface.
        EXPECT_EQ(p.brandTextColor().rgba(), brandOnGrey.toArgb());
        EXPECT_EQ(p.secondaryTextColor().rgba(), 0xFF697386u);
    }
}

// Dark mode has its own strengths, mostly higher than the light ones: the divider is 0.16 instead
// of 0.10 and hover 0.10 instead of 0.055. The step to the control surface is smaller, 0.2 instead
// of 0.3.
TEST(EditorThemePalette, DarkModeUsesTheDarkConstants)
{
    auto in = paletteThemeInputs(true);
    in.baseColor = in.pageBgColor;
    in.hasBackground = true;
    const auto p = EditorThemePalette::resolve(in);
    // The mix 0.81 lies halfway between the dark ends 0.68 and 0.94. The contrast step is applied
    // here as well, so the expectation holds whether or not it moves the surface.
    const RgbaF surface = EditorThemePalette::moveSurfaceTowardContrast(lerp(in.baseColor, in.containerColor, 0.81),
                                                                        in.containerColor, in.titleColor);
    expectNear(p.surface(), surface, "surface");
    expectNear(p.controlSurface(), lerp(surface, in.containerColor, 0.2), "control surface");
    expectNear(p.divider(), compositeOver(in.titleColor.withAlpha(0.16), surface), "divider");
    expectNear(p.hover(), compositeOver(in.titleColor.withAlpha(0.10), surface), "hover");
    expectNear(p.selected(), compositeOver(argb(0xFF0099FF).withAlpha(0.16), surface), "selected");
    expectNear(p.controlOutline(), compositeOver(in.titleColor.withAlpha(0.20), p.controlSurface()), "outline");
    expectNear(p.inactiveTrack(), compositeOver(in.titleColor.withAlpha(0.32), p.controlSurface()), "track");

    // The same inputs are switched to the other mode. The control surface then has a fixed alpha
    // of 0.72, against 0.68 in light mode, and the surface opacity of 0.5 does not enter into it.
    in.chromeMode = EditorChromeMode::transparent;
    in.surfaceOpacity = 0.5;
    expectNear(EditorThemePalette::resolve(in).controlSurface(), in.containerColor.withAlpha(0.72), "translucent");
}

TEST(EditorThemePalette, ContrastMovesStopAtTwenty)
{
    // A target that is the candidate itself never improves the contrast.
    int moves = -1;
    // Mixing a grey with itself gives the same grey, so the contrast with the nearly equal surface
    // stays low and only the cap ends the loop.
    const RgbaF grey = argb(0xFF808080);
    const RgbaF out = EditorThemePalette::moveForegroundTowardContrast(grey, grey, argb(0xFF888888), &moves);
    EXPECT_EQ(moves, 20);
    expectNear(out, grey, "unchanged");

    // A foreground that is moved 20 times toward black and is returned unchecked.
    const RgbaF start = argb(0xFFF8F8F8);
    // Target and surface are both white, so each move makes the contrast worse. Every step closes
    // 12% of the gap: after 20 steps about 0.078 of it is left, and a channel goes from 248 to
    // about 254.5.
    RgbaF expected = start;
    for (int i = 0; i < 20; ++i) expected = lerp(expected, argb(0xFFFFFFFF), 0.12);
    const RgbaF moved = EditorThemePalette::moveForegroundTowardContrast(start, argb(0xFFFFFFFF), argb(0xFFFFFFFF), &moves);
    EXPECT_EQ(moves, 20);
    // The last colour comes back even though it misses the contrast. A caller cannot take the
    // result as readable without looking at the move count.
    expectNear(moved, expected, "twenty moves");
}

TEST(EditorThemePalette, ColourMathKeepsRealComponents)
{
    // A translucent colour over a translucent one, by the source-over rule.
    const RgbaF top{0.5, 1.0, 0.0, 0.0};
    // The components are in the order alpha, red, green, blue, so this is half-transparent blue
    // under half-transparent red.
    const RgbaF bottom{0.5, 0.0, 0.0, 1.0};
    const RgbaF out = compositeOver(top, bottom);
    // Alpha is 0.5 + 0.5 × 0.5 = 0.75. Colours are stored unmultiplied, so the weighted sums are
    // divided by it: red is 0.5 / 0.75 and blue is 0.25 / 0.75.
    EXPECT_NEAR(out.a, 0.75, 1e-12);
    EXPECT_NEAR(out.r, 0.5 / 0.75, 1e-12);
    EXPECT_NEAR(out.b, 0.25 / 0.75, 1e-12);
    expectNear(compositeOver(RgbaF{}, bottom), bottom, "transparent top");
    // Without the clamp a factor of 2 would run past the end and give -1 in each component.
    expectNear(lerp(RgbaF{1, 1, 1, 1}, RgbaF{0, 0, 0, 0}, 2.0), RgbaF{}, "lerp clamps");
    EXPECT_NEAR(EditorColorMath::relativeLuminance(argb(0xFFFFFFFF)), 1.0, 1e-12);
    EXPECT_NEAR(EditorColorMath::relativeLuminance(argb(0x00FFFFFF)), 1.0, 1e-12); // alpha ignored
    // The formula adds 0.05 on both sides, (1.0 + 0.05) / (0.0 + 0.05) = 21, which is the largest
    // ratio possible and also keeps black from dividing by zero.
    EXPECT_NEAR(EditorColorMath::contrastRatio(1.0, 0.0), 21.0, 1e-12);
}

TEST(EditorThemePalette, ChromeModeNamesAndOverlay)
{
    EXPECT_EQ(editorChromeModeFromName(QStringLiteral("transparent")), EditorChromeMode::transparent);
    EXPECT_EQ(editorChromeModeFromName(QStringLiteral("adaptive")), EditorChromeMode::adaptive);
    // Names are matched with their case. An unknown name gives no value, so the caller has to
    // choose the fallback.
    EXPECT_FALSE(editorChromeModeFromName(QStringLiteral("Adaptive")).has_value());
    EXPECT_EQ(editorChromeModeName(EditorChromeMode::transparent), QStringLiteral("transparent"));

    const QColor selected(0, 153, 255, 30);
    // Of these combinations only the one with the third flag alone shows the colour; the first or
    // second flag suppresses it. For the others just the alpha is checked, since the colour of an
    // invisible overlay does not matter.
    EXPECT_EQ(resolveEditorChromeModeOverlay({true, true, true}, selected).alpha(), 0);
    EXPECT_EQ(resolveEditorChromeModeOverlay({false, true, true}, selected).alpha(), 0);
    EXPECT_EQ(resolveEditorChromeModeOverlay({false, false, true}, selected), selected);
    EXPECT_EQ(resolveEditorChromeModeOverlay({}, selected).alpha(), 0);
}
