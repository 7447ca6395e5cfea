/*
 * Derives the colours of the editor chrome from the background and theme colours handed in.
 * Adaptive chrome on the normal background style takes them over almost unchanged. Otherwise a
 * surface is mixed first, pushed until the title is readable on it, and then the text colours are
 * pushed until they are readable on that surface. The remaining colours are laid over the surface
 * as opaque tints, or kept translucent in transparent mode. The order of these steps matters, as
 * each measures against the result of the one before.
 */
#include "pages/book/appearance/editor_theme_palette.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace EditorColorMath;

// NaN is caught first because its comparisons are all false: std::clamp() would hand it back
// unchanged and it would spread into every mixed colour.
double paletteUnit(double v)
{
    if (std::isnan(v)) return 0.0;
    return std::clamp(v, 0.0, 1.0);
}

// The constants of the tinted chrome, one set per appearance.
struct PaletteConstants {
    // Share of the way from the surface to the container colour; used by adaptive chrome only.
    double controlSurfaceMix;
    double dividerAlpha;
    double hoverAlpha;
    double selectedAlpha;
    double outlineAlpha;
    double trackAlpha;
    double transparentControlSurfaceAlpha;
};

// The values are positional and follow the field order of PaletteConstants, so reordering the
// fields means reordering both lines.
constexpr PaletteConstants kPaletteDarkConstants{0.2, 0.16, 0.10, 0.16, 0.20, 0.32, 0.72};
constexpr PaletteConstants kPaletteLightConstants{0.3, 0.10, 0.055, 0.12, 0.13, 0.24, 0.68};

constexpr double kPaletteSurfaceContrast = 7.0;
constexpr double kPaletteForegroundContrast = 4.5;
constexpr double kPaletteContrastStep = 0.12;

// Each move covers 12 % of the distance still left, so the candidate approaches the target without
// reaching it: after 20 moves about 8 % of the first distance remains (0.88^20). A target with
// poor contrast of its own can therefore leave the result below the threshold.
RgbaF movePaletteTowardContrast(RgbaF candidate, const RgbaF &target, const RgbaF &reference, double threshold,
                                int *moves)
{
    int count = 0;
    for (; count < EditorThemePalette::kMaxContrastMoves; ++count) {
        // Composited anew in each round, since a translucent reference looks different on each
        // moved candidate.
        const RgbaF shown = compositeOver(reference, candidate);
        const double ratio = contrastRatio(relativeLuminance(candidate), relativeLuminance(shown));
        if (ratio >= threshold) break;
        candidate = lerp(candidate, target, kPaletteContrastStep);
    }
    // 0 means the candidate was readable as given; kMaxContrastMoves means the loop ran out, and
    // the last colour was not measured again.
    if (moves) *moves = count;
    return candidate;
}

} // namespace

QString editorChromeModeName(EditorChromeMode mode)
{
    return mode == EditorChromeMode::transparent ? QStringLiteral("transparent") : QStringLiteral("adaptive");
}

std::optional<EditorChromeMode> editorChromeModeFromName(const QString &name)
{
    if (name == QLatin1String("adaptive")) return EditorChromeMode::adaptive;
    if (name == QLatin1String("transparent")) return EditorChromeMode::transparent;
    // Unknown names give no value, so the caller chooses the default.
    return std::nullopt;
}

double EditorChromeSettings::surfaceOpacityForReveal(double reveal) { return 1.0 - paletteUnit(reveal); }

QColor resolveEditorChromeModeOverlay(const EditorChromeOverlayStates &states, const QColor &color)
{
    // Pointer states win over focus: an option both focused and hovered gets no overlay.
    if (states.pressed || states.hovered) return QColor(Qt::transparent);
    if (states.focused) return color;
    return QColor(Qt::transparent);
}

RgbaF EditorThemePalette::moveSurfaceTowardContrast(const RgbaF &candidate, const RgbaF &target,
                                                    const RgbaF &reference, int *moves)
{
    return movePaletteTowardContrast(candidate, target, reference, kPaletteSurfaceContrast, moves);
}

RgbaF EditorThemePalette::moveForegroundTowardContrast(const RgbaF &candidate, const RgbaF &target,
                                                       const RgbaF &reference, int *moves)
{
    return movePaletteTowardContrast(candidate, target, reference, kPaletteForegroundContrast, moves);
}

EditorThemePalette EditorThemePalette::resolve(const Inputs &in)
{
    const RgbaF brand = RgbaF::fromArgb(kBrandArgb);
    EditorThemePalette p;

    // Clarity, dark mode and the contrast moves play no part on this path; the colours are used as
    // handed in.
    if (in.chromeMode == EditorChromeMode::adaptive && in.isNormalBgStyle) {
        p.m_surface = in.containerColor;
        p.m_controlSurface = in.containerColor;
        p.m_divider = in.separatorColor;
        p.m_hover = in.pageBgColor;
        p.m_selected = compositeOver(brand.withAlpha(0.1), in.containerColor);
        p.m_controlOutline = in.pageBgColor;
        p.m_inactiveTrack = in.containerShadowColor;
        p.m_secondaryText = in.subtitleColor;
        p.m_brandText = brand;
        p.m_brandSecondaryText = brand.withAlpha(0.55);
        return p;
    }

    const bool transparent = in.chromeMode == EditorChromeMode::transparent;
    const PaletteConstants &k = in.darkMode ? kPaletteDarkConstants : kPaletteLightConstants;
    // Transparent chrome ignores the clarity setting and computes its reference surface at full
    // clarity, that is with t at `high`.
    const double g = paletteUnit(transparent ? 1.0 : in.clarity);
    double low = 0.56;
    double high = 0.88;
    // Dark mode takes precedence over an image, and an image over a plain background, so the order
    // of these tests decides the range.
    if (in.darkMode) {
        low = 0.68;
        high = 0.94;
    } else if (in.isImageBackground) {
        low = 0.68;
        high = 0.92;
    } else if (in.hasBackground) {
        low = 0.62;
        high = 0.90;
    }
    // Light mode without a background at clarity 0.5 gives 0.56 + 0.32 * 0.5 = 0.72, so 72 % of
    // the mix is the container colour.
    const double t = low + (high - low) * g;
    const RgbaF surface0 = lerp(in.baseColor, in.containerColor, t);
    // Has to be settled before the text colours below, which are measured against it.
    const RgbaF surface = moveSurfaceTowardContrast(surface0, in.containerColor, in.titleColor);
    p.m_secondaryText = moveForegroundTowardContrast(in.mutedTextColor, in.titleColor, surface);
    p.m_brandText = moveForegroundTowardContrast(brand, in.titleColor, surface);
    // Mixes the two adjusted colours, 45 % toward the brand text, and checks the result again, as
    // a mix need not keep the contrast of its parts.
    p.m_brandSecondaryText =
        moveForegroundTowardContrast(lerp(p.m_secondaryText, p.m_brandText, 0.45), in.titleColor, surface);

    // The translucent colours keep their alpha so the page shows through; the texts above were
    // measured against `surface`, the mixed colour, and not against m_surface.
    if (transparent) {
        p.m_controlSurface = in.containerColor.withAlpha(k.transparentControlSurfaceAlpha);
        p.m_surface = in.containerColor.withAlpha(paletteUnit(in.surfaceOpacity));
        p.m_divider = in.titleColor.withAlpha(k.dividerAlpha);
        p.m_hover = in.titleColor.withAlpha(k.hoverAlpha);
        p.m_selected = brand.withAlpha(k.selectedAlpha);
    } else {
        // Here the tints are flattened onto `surface`, so an opaque surface gives opaque divider,
        // hover and selection colours.
        p.m_surface = surface;
        p.m_controlSurface = lerp(surface, in.containerColor, k.controlSurfaceMix);
        p.m_divider = compositeOver(in.titleColor.withAlpha(k.dividerAlpha), surface);
        p.m_hover = compositeOver(in.titleColor.withAlpha(k.hoverAlpha), surface);
        p.m_selected = compositeOver(brand.withAlpha(k.selectedAlpha), surface);
    }
    // Both modes meet here because outline and track lie over m_controlSurface, which each branch
    // sets differently.
    p.m_controlOutline = compositeOver(in.titleColor.withAlpha(k.outlineAlpha), p.m_controlSurface);
    p.m_inactiveTrack = compositeOver(in.titleColor.withAlpha(k.trackAlpha), p.m_controlSurface);
    return p;
}
